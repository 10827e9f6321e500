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

// The descriptor of an output canvas whose target the host made itself: the library's
// raster descriptor, with the PNG encoder as the output target and the stream the PNG
// goes to as the output context. The engine gives such a descriptor a raster canvas that
// hands its finished tiles to the encoder.
class PngOutputDescriptor final : public IZNTCanvasDescriptor, public IZNTOutputCanvasDescriptor
{
public:
    PngOutputDescriptor(IZNTCanvasDescriptor* raster, IUnknown* encoder, IUnknown* output)
        : m_Raster(raster)
        , m_Encoder(encoder)
        , m_Output(output)
    { }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown || riid == IID_IZNTCanvasDescriptor)
            *object = static_cast<IZNTCanvasDescriptor*>(this);
        else if (riid == IID_IZNTOutputCanvasDescriptor)
            *object = static_cast<IZNTOutputCanvasDescriptor*>(this);
        else if (riid == IID_IZNTRasterCanvasDescriptor)
            return m_Raster->QueryInterface(riid, object);
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // Lives on the probe's stack, longer than the canvas.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT get_OutputContext(IUnknown** context) override { return Hand(m_Output, context); }
    HRESULT get_OutputTarget(IUnknown** target) override { return Hand(m_Encoder, target); }

    HRESULT get_CanvasType(ULONG* type) override { return m_Raster->get_CanvasType(type); }
    HRESULT GetResolution(double* x, double* y) override { return m_Raster->GetResolution(x, y); }
    HRESULT GetSize(double* width, double* height) override { return m_Raster->GetSize(width, height); }
    HRESULT get_DeviceOption(ULONG* option) override { return m_Raster->get_DeviceOption(option); }
    HRESULT get_CurveQuality(tovuZNTCurveQuality* quality) override { return m_Raster->get_CurveQuality(quality); }
    HRESULT get_ColorTransformationQuality(tovuZNTColorTransformQuality* quality) override
    {
        return m_Raster->get_ColorTransformationQuality(quality);
    }
    HRESULT get_ColorSpaceType(tovuZNTColorSpaceType* type) override { return m_Raster->get_ColorSpaceType(type); }
    HRESULT get_ColorPrecision(tovuZNTColorPrecisionType* precision) override
    {
        return m_Raster->get_ColorPrecision(precision);
    }
    HRESULT get_ColorSpace(IZNTColorSpace** space) override { return m_Raster->get_ColorSpace(space); }
    HRESULT get_ExtendedOption(ULONG* option) override { return m_Raster->get_ExtendedOption(option); }
    HRESULT get_RenderOption(ULONG* option) override { return m_Raster->get_RenderOption(option); }
    HRESULT get_OptionFlag(VARIANT_BOOL* flag) override { return m_Raster->get_OptionFlag(flag); }
    HRESULT get_SecondOptionFlag(VARIANT_BOOL* flag) override { return m_Raster->get_SecondOptionFlag(flag); }
    HRESULT GetWorkingColorSpace(IZNTColorSpace** space, tovuZNTColorRenderingIntent* intent,
        VARIANT_BOOL* compensation, tovuZNTColorConversionRule* rule) override
    {
        return m_Raster->GetWorkingColorSpace(space, intent, compensation, rule);
    }
    HRESULT GetEmulatedDeviceColorSpace(IZNTColorSpace** space, tovuZNTColorRenderingIntent* intent,
        VARIANT_BOOL* compensation, tovuZNTColorConversionRule* rule) override
    {
        return m_Raster->GetEmulatedDeviceColorSpace(space, intent, compensation, rule);
    }
    HRESULT GetDeviceColorSpace(IZNTColorSpace** space, tovuZNTColorRenderingIntent* intent, VARIANT_BOOL* compensation,
        tovuZNTColorConversionRule* rule) override
    {
        return m_Raster->GetDeviceColorSpace(space, intent, compensation, rule);
    }
    HRESULT get_LimitValue(double* value) override { return m_Raster->get_LimitValue(value); }
    HRESULT get_SizeOption(LONG* size) override { return m_Raster->get_SizeOption(size); }
    HRESULT IsCompatible(IZNTCanvasDescriptor* other, VARIANT_BOOL* compatible) override
    {
        return m_Raster->IsCompatible(other, compatible);
    }

private:
    static HRESULT Hand(IUnknown* object, IUnknown** out)
    {
        if (!out)
            return E_POINTER;
        *out = object;
        object->AddRef();
        return S_OK;
    }

    IZNTCanvasDescriptor* m_Raster;
    IUnknown* m_Encoder;
    IUnknown* m_Output;
};

// A 20,000 x 20,000 page with the country outlines scaled over it, drawn tile by tile as
// a host does into an output canvas of the PNG encoder with its default settings: the
// canvas chooses its tiles, converts each flushed tile to straight RGB and hands it, or
// the band of full rows it completes, to the encoder, which writes into memory.
int PngPage(const std::vector<Shape>& shapes)
{
    ZntSession session;
    auto setup = Create<IZNTCanvasDescriptorSetup>(CLSID_ZNTRasterizerSetup);
    Check(setup->PutSize(kPageSize, kPageSize), "the size");
    Ref<IZNTCanvasDescriptor> raster;
    Check(setup->CreateDescriptor(&raster), "the descriptor");
    Ref<IZNTClassFactoryUnk> components;
    Check(session.factory->QueryInterface(IID_IZNTClassFactoryUnk, components.Out()), "the component factory");
    Ref<IZNTPngEncoder> png;
    Check(components->CreateInstance(CLSID_ZNTPngEncoder, IID_IZNTPngEncoder, png.Out()), "the PNG encoder");
    Check(png->Initialize(kPageSize, kPageSize, tovuZNTColorSpaceTypeRGB, tovuZNTColorPrecisionType8bit), "the PNG");
    Ref<IStream> output;
    Check(session.factory->CreateZNTMemoryStream(0, &output), "the output stream");
    PngOutputDescriptor descriptor(raster.p, png.p, output.p);
    Ref<IZNTCanvas2> canvas;
    Check(session.engine->CreateCanvas(&descriptor, &canvas), "the output canvas");

    std::vector<Ref<IZNTPath>> paths;
    for (const Shape& shape : shapes)
        paths.push_back(session.MakePath(shape));
    const Ref<IZNTColor> colour = session.Rgb({0.2, 0.5, 0.3}, kAlpha);
    const Ref<IZNTColor> white = session.Rgb({1, 1, 1}, 1);
    Check(canvas->SetFirstTile(white.p), "the first tile");
    for (VARIANT_BOOL more = VARIANT_TRUE; more;) {
        Ref<IZNTFill> fill;
        Check(canvas->get_Fill(&fill), "the fill");
        Check(fill->putref_Color(colour.p), "the colour");
        Kestrum::Transformation2D scale{kPageSize / double(kWidth), 0, 0, 0, kPageSize / double(kWidth), 0};
        canvas->TransformSet(&scale);
        for (const auto& path : paths)
            canvas->DrawPath(path.p, tovuZNTPaintOpFill);
        Check(canvas->FlushAll(1, 1), "the flush");
        Check(canvas->NextTile(&more), "the next tile");
    }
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
