// Figures that a scene cannot give: the time from process start to the first picture, and
// the peak memory of a very large page through the PNG encoder. Each runs in a process of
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

// A 20,000 x 20,000 page with the country outlines scaled over it, drawn tile by tile as
// a host does, each finished band of tiles handed to the PNG encoder with its default
// settings, into memory.
int PngPage(const std::vector<Shape>& shapes)
{
    ZntSession session;
    Ref<IZNTCanvas2> canvas = session.CreateCanvas(kPageSize, kPageSize);
    Ref<IZNTClassFactoryUnk> components;
    Check(session.factory->QueryInterface(IID_IZNTClassFactoryUnk, components.Out()), "the component factory");
    Ref<IZNTPngEncoder> png;
    Check(components->CreateInstance(CLSID_ZNTPngEncoder, IID_IZNTPngEncoder, png.Out()), "the PNG encoder");
    Check(png->Initialize(kPageSize, kPageSize, tovuZNTColorSpaceTypeRGB, tovuZNTColorPrecisionType8bit), "the PNG");
    Ref<IZNTRasterEncoder> encoder;
    Check(png->QueryInterface(IID_IZNTRasterEncoder, encoder.Out()), "the encoder");
    Ref<IStream> output;
    Check(session.factory->CreateZNTMemoryStream(0, &output), "the output stream");
    Check(encoder->AttachOutput(output.p), "the output");

    std::vector<Ref<IZNTPath>> paths;
    for (const Shape& shape : shapes)
        paths.push_back(session.MakePath(shape));
    const Ref<IZNTColor> colour = session.Rgb({0.2, 0.5, 0.3}, kAlpha);
    const Ref<IZNTColor> white = session.Rgb({1, 1, 1}, 1);
    Ref<IZNTRasterCanvasFlushResult> flushed;
    Check(canvas->QueryInterface(IID_IZNTRasterCanvasFlushResult, flushed.Out()), "the flush result");
    // Tiles narrower than the page are gathered into a band of full rows.
    std::vector<std::uint8_t> band;
    Check(canvas->SetFirstTile(white.p), "the first tile");
    for (;;) {
        Ref<IZNTFill> fill;
        Check(canvas->get_Fill(&fill), "the fill");
        Check(fill->putref_Color(colour.p), "the colour");
        Kestrum::Transformation2D scale{kPageSize / double(kWidth), 0, 0, 0, kPageSize / double(kWidth), 0};
        canvas->TransformSet(&scale);
        for (const auto& path : paths)
            canvas->DrawPath(path.p, tovuZNTPaintOpFill);
        Check(canvas->FlushAll(1, 0), "the flush");
        LONG x = 0, y = 0, width = 0, height = 0;
        Check(canvas->GetTileRectInDevicePixels(&x, &y, &width, &height), "the tile");
        const ZNT_BitmapHeader* header = nullptr;
        void* bits = nullptr;
        Check(flushed->GetRenderedBitmap(&header, &bits, nullptr, nullptr), "the pixels");
        const std::size_t rowBytes = std::size_t{kPageSize} * 4;
        auto* tile = static_cast<BYTE*>(bits);
        BYTE* rows = tile;
        if (width < kPageSize) {
            band.resize(rowBytes * static_cast<std::size_t>(height));
            for (LONG row = 0; row < height; ++row)
                std::memcpy(band.data() + row * rowBytes + std::size_t(x) * 4, tile + row * header->stride,
                    std::size_t(width) * 4);
            rows = band.data();
        }
        if (x + width >= kPageSize) {
            const std::size_t stride = rows == tile ? static_cast<std::size_t>(header->stride) : rowBytes;
            Ref<IStream> pixels;
            Check(session.factory->CreateZNTMemoryStreamOnMemory(rows, stride * height, VARIANT_TRUE, &pixels),
                "the band");
            Check(encoder->EncodeTile(pixels.p, kPageSize, height, static_cast<LONG>(stride)), "the band");
        }
        VARIANT_BOOL more = VARIANT_FALSE;
        if (FAILED(canvas->NextTile(&more)) || !more)
            break;
    }
    Check(encoder->DetachOutput(), "the PNG");
    ULARGE_INTEGER size{};
    output->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &size);
    std::printf("%llu %.0f\n", static_cast<unsigned long long>(size.QuadPart), PeakResidentBytes());
    return size.QuadPart > 0 ? 0 : 1;
}

} // namespace

int RunProbe(const std::string& probe, const std::vector<Shape>& shapes, double since)
{
    try {
        if (probe == "first-picture")
            return FirstPicture(since);
        if (probe == "png-page")
            return PngPage(shapes);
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
