// Figures that a scene cannot give: the time from process start to the first picture, and
// the peak memory of very large pages through the PNG encoder. Each runs in a process of
// its own, started afresh by the benchmark, so that nothing is warm but the system's caches.
#include "Probes.h"

#include "ZntSession.h"

#include <ZNTImageCodecs.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {
namespace {

constexpr int kPageSize = 20000;

// The steady clock in seconds, which parent and child share.
double MonotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The peak resident memory of this process since it started its program: a child spawned
// from a large parent inherits nothing of the parent's figure here, unlike in its rusage.
double PeakResidentBytes()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    double kilobytes = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kilobytes = std::strtod(line + 6, nullptr);
    }
    std::fclose(status);
    return kilobytes * 1024.0;
}

// A small canvas, one translucent triangle, a flush: the first picture a host would see.
int FirstPicture(double since)
{
    ZntSession session;
    Ref<IZNTCanvas2> canvas = session.CreateCanvas(256, 256);
    Ref<IZNTFill> fill;
    Check(canvas->get_Fill(&fill), "the fill");
    const Ref<IZNTColor> colour = session.Rgb({0.9, 0.3, 0.1}, kAlpha);
    Check(fill->putref_Color(colour.p), "the colour");
    Shape triangle;
    triangle.rings.push_back({{20, 20}, {230, 60}, {90, 240}});
    const Ref<IZNTPath> path = session.MakePath(triangle);
    Check(canvas->SetFirstTile(nullptr), "the tile");
    Check(canvas->DrawPath(path.p, tovuZNTPaintOpFill), "the triangle");
    Check(canvas->FlushAll(1, 0), "the flush");
    std::printf("%.6f %.0f\n", MonotonicSeconds() - since, PeakResidentBytes());
    return 0;
}

// An output canvas of the PNG encoder, as a host makes one: the setup names the encoder's
// class and the stream the PNG goes to; the canvas chooses its tiles (64 MiB each at most),
// converts each flushed tile to RGB and hands it, or the band of full rows it completes, to
// the encoder.
Ref<IZNTCanvas2> PngCanvas(ZntSession& session, int width, int height, IStream* output)
{
    auto setup = Create<IZNTCanvasDescriptorSetup>(CLSID_ZNTOutputCanvasSetup);
    Check(setup->PutSize(width, height), "the size");
    Ref<IZNTOutputCanvasDescriptorSetup> outputSetup;
    Check(setup->QueryInterface(IID_IZNTOutputCanvasDescriptorSetup, outputSetup.Out()), "the output setup");
    Check(outputSetup->SetOutput(output, &CLSID_ZNTPngEncoder, nullptr), "the PNG encoder");
    Ref<IZNTCanvasDescriptor> descriptor;
    Check(setup->CreateDescriptor(&descriptor), "the descriptor");
    Ref<IZNTCanvas2> canvas;
    Check(session.engine->CreateCanvas(descriptor.p, &canvas), "the output canvas");
    return canvas;
}

// Draws the page tile by tile, then prints the PNG's size and the peak memory.
template <class Draw> int WritePage(ZntSession& session, IZNTCanvas2* canvas, IStream* output, Draw draw)
{
    const Ref<IZNTColor> white = session.Rgb({1, 1, 1}, 1);
    Check(canvas->SetFirstTile(white.p), "the first tile");
    for (VARIANT_BOOL more = VARIANT_TRUE; more;) {
        draw();
        Check(canvas->FlushAll(1, 1), "the flush");
        Check(canvas->NextTile(&more), "the next tile");
    }
    ULARGE_INTEGER size{};
    output->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &size);
    std::printf("%llu %.0f\n", static_cast<unsigned long long>(size.QuadPart), PeakResidentBytes());
    return size.QuadPart > 0 ? 0 : 1;
}

// A 20,000 x 20,000 page with the country outlines scaled over it, written into memory.
int PngPage(const std::vector<Shape>& shapes)
{
    ZntSession session;
    Ref<IStream> output;
    Check(session.factory->CreateZNTMemoryStream(0, &output), "the output stream");
    const Ref<IZNTCanvas2> canvas = PngCanvas(session, kPageSize, kPageSize, output.p);
    std::vector<Ref<IZNTPath>> paths;
    for (const Shape& shape : shapes)
        paths.push_back(session.MakePath(shape));
    const Ref<IZNTColor> colour = session.Rgb({0.2, 0.5, 0.3}, kAlpha);
    return WritePage(session, canvas.p, output.p, [&] {
        Ref<IZNTFill> fill;
        Check(canvas->get_Fill(&fill), "the fill");
        Check(fill->putref_Color(colour.p), "the colour");
        Kestrum::Transformation2D scale{kPageSize / double(kWidth), 0, 0, 0, kPageSize / double(kWidth), 0};
        canvas->TransformSet(&scale);
        for (const auto& path : paths)
            canvas->DrawPath(path.p, tovuZNTPaintOpFill);
    });
}

// A 20,000 x 3,000 page (four tiles of full rows) with an image of 1,100 pixels drawn
// rotated across a tile's edge: what an image costs beyond the tile it lands on.
int ImagePage()
{
    constexpr int kWidePage = 20000, kShortPage = 3000, kSide = 1100;
    ZntSession session;
    Ref<IStream> output;
    Check(session.factory->CreateZNTMemoryStream(0, &output), "the output stream");
    const Ref<IZNTCanvas2> canvas = PngCanvas(session, kWidePage, kShortPage, output.p);
    std::vector<std::uint8_t> pixels(std::size_t{kSide} * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            std::uint8_t* p = &pixels[(std::size_t{kSide} * y + x) * 4];
            p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>((x / 50 + y / 50) % 2 ? 230 : 40), p[3] = 255;
        }
    const Ref<IZNTImage> image = session.MakeImage(pixels, kSide, kSide);
    Ref<IZNTCompatibleImage> drawable;
    Check(canvas->CreateCompatibleImage(image.p, nullptr, nullptr, VARIANT_FALSE, &drawable), "the image");
    return WritePage(session, canvas.p, output.p, [&] {
        canvas->TransformRotate(0.3);
        Kestrum::DRect target(9000, -1500, 9000 + kSide, -1500 + kSide);
        canvas->DrawCompatibleImage(drawable.p, 0, 0, kSide, kSide, &target, tovuZNTTextureFilterBilinear);
        canvas->TransformReset();
    });
}

} // namespace

int RunProbe(const std::string& probe, const std::vector<Shape>& shapes, double since)
{
    try {
        if (probe == "first-picture")
            return FirstPicture(since);
        if (probe == "png-page")
            return PngPage(shapes);
        if (probe == "image-page")
            return ImagePage();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "znt_bench: no probe %s\n", probe.c_str());
    return 2;
}

ProbeResult SpawnProbe(const char* self, const std::string& probe, const std::string& shapes)
{
    ProbeResult result;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return result;
    const double start = MonotonicSeconds();
    char since[64];
    std::snprintf(since, sizeof since, "--since=%.9f", start);
    const std::string probeArgument = "--probe=" + probe, shapesArgument = "--shapes=" + shapes;
    char* argv[] = {const_cast<char*>(self), const_cast<char*>(probeArgument.c_str()),
        const_cast<char*>(shapesArgument.c_str()), since, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t child = 0;
    const bool spawned = posix_spawn(&child, self, &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned) {
        char buffer[256];
        ssize_t n;
        while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
            result.report.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeEnds[0]);
    if (!spawned)
        return result;
    int status = 0;
    const bool waited = waitpid(child, &status, 0) == child;
    result.seconds = MonotonicSeconds() - start;
    result.ok = waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

} // namespace bench
