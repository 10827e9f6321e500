// A process of its own for the persistence test: "save FILE" writes a colour in a
// custom profile space and a spot colour; "load FILE" reads them back. Both print the
// device bytes the colours realise for a managed 8-bit CMYK output.
#include "color/ColorLifetime.h"
#include "color/ColorManagement.h"
#include "color/ColorObjectBase.h"

#include <KwCore/ComObject.h>
#include <ZNTStreams.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace ZntColor;

// Writes to stderr because the parent test reads stdout and compares it as text. The result is
// meant as the exit code; 1 marks a failed call, 2 wrong arguments.
int Fail(const char* what, HRESULT hr)
{
    std::fprintf(stderr, "%s failed: 0x%08X\n", what, static_cast<unsigned>(hr));
    return 1;
}

// The alternative colour of a spot is what a canvas without a spot channel paints.
std::string Realised(IZNTColor* color)
{
    // A colour that is not a spot stays as it is; for a spot this pointer is replaced by the
    // alternative colour. The word "none" returned on failure is what the parent test searches
    // for.
    Kw::ComPtr<IZNTColor> process(color);
    if (auto spot = Kw::QueryAs<IZNTSpotColor>(color))
        if (FAILED(spot->get_AlternativeColor(process.Put())))
            return "none";
    // Filled by hand in place of a canvas descriptor. Precision is not set here and stays as
    // DeviceTarget initialises it.
    DeviceTarget target;
    ZNTColorManagement::Instance().QueryEmbeddedColorSpace(tovuZNTColorSpaceTypeCMYK, target.space.Put());
    target.model = tovuZNTColorSpaceTypeCMYK;
    target.quality = tovuZNTColorTransformQualityNormal;
    target.rule = tovuZNTColorConversionRuleByColorSpace;
    // Twelve bytes would also hold a 16-bit CMYK colour; the 8-bit form takes six, and count says
    // how many to print.
    BYTE bytes[12] = {};
    LONG count = 0;
    if (FAILED(RealizeColor(process.Get(), target, sizeof bytes, bytes, &count)))
        return "none";
    std::string text;
    for (LONG i = 0; i < count; ++i)
        text += std::to_string(bytes[i]) + " ";
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    // "hold" needs a second argument too, although it ignores it: the parent passes "hold none".
    if (argc != 3)
        return 2;
    const std::string mode = argv[1], file = argv[2];
    auto& management = ZNTColorManagement::Instance();
    if (HRESULT hr = management.LifetimeInitializer(); FAILED(hr))
        return Fail("start-up", hr);
    Kw::ComPtr<IZNTColor> colors[2];
    Kw::ComPtr<IStream> stream;
    if (mode == "hold") {
        // A hundred transformations, a module change, and objects let go only after
        // colour management has stopped.
        Kw::ComPtr<IZNTColorSpace> rgb, cmyk;
        management.QueryEmbeddedColorSpace(tovuZNTColorSpaceTypeRGB, rgb.Put());
        management.QueryEmbeddedColorSpace(tovuZNTColorSpaceTypeCMYK, cmyk.Put());
        Kw::ComPtr<IZNTColorTransformation> kept;
        // The counter doubles as the rendering intent, so no two rounds make the same request.
        // Only the first transformation outlives its round; it stays referenced through the other
        // 99, the module change and the shutdown.
        for (int i = 0; i < 100; ++i) {
            Kw::ComPtr<IZNTColorTransformation> transformation;
            if (HRESULT hr = management.CreateColorTransformation(rgb.Get(), cmyk.Get(),
                    static_cast<tovuZNTColorRenderingIntent>(i), VARIANT_TRUE, tovuZNTColorConversionRuleByColorSpace,
                    tovuZNTColorTransformQualityNormal, transformation.Put());
                FAILED(hr))
                return Fail("transformation", hr);
            // Five bytes because the conversion is in place: four BGRA bytes go in, five CMYKA
            // bytes come out.
            std::uint8_t pixel[5] = {10, 20, 30, 255, 0};
            transformation->TransformBuffer(reinterpret_cast<LONG*>(pixel), tovuZNTColorSpaceTypeRGB,
                tovuZNTColorPrecisionType8bit, reinterpret_cast<LONG*>(pixel), tovuZNTColorSpaceTypeCMYK,
                tovuZNTColorPrecisionType8bit, 1);
            if (i == 0)
                kept = transformation;
        }
        Kw::ComPtr<IZNTColorManagementModuleEnumerator> modules;
        Kw::ComPtr<IZNTColorManagementModule> module;
        management.GetColorManagementModuleEnumerator(modules.Put());
        // Next is called twice and the second result is kept, so the change goes to the second
        // module of the enumeration.
        modules->Next(module.Put());
        modules->Next(module.Put());
        if (HRESULT hr = management.putref_CurrentColorManagementModule(module.Get()); FAILED(hr))
            return Fail("module change", hr);
        Kw::ComPtr<IZNTColor> color;
        CreateColor(tovuZNTColorSpaceTypeRGB, IID_IZNTColor, color.PutVoid());
        Kw::ComPtr<IZNTColor> converted;
        color->ConvertToColorSpace(cmyk.Get(), tovuZNTColorRenderingIntentPerceptual, VARIANT_TRUE,
            tovuZNTColorConversionRuleByColorSpace, tovuZNTColorTransformQualityBest, converted.Put());
        // Stopping before the releases is the point of this mode: the transformation, colours,
        // module, enumerator and spaces must each still release cleanly. Moving this call below
        // the resets would leave nothing tested.
        management.LifetimeUninitializer();
        kept.Reset();
        converted.Reset();
        color.Reset();
        module.Reset();
        modules.Reset();
        rgb.Reset();
        cmyk.Reset();
        // Printed after the last release, so the parent sees the word only if none of them brought
        // the process down.
        std::printf("held\n");
        return 0;
    }
    if (mode == "save") {
        Kw::ComPtr<IZNTColorSpace> srgb;
        Kw::ComPtr<IZNTICCColorSpace> custom;
        management.QueryEmbeddedColorSpace(tovuZNTColorSpaceTypeRGB, srgb.Put());
        // The changed gamma gives a profile that differs from the embedded one, so a loader can
        // match the device bytes only if the profile itself came through the stream.
        if (HRESULT hr
            = management.CreateColorSpaceNewGamma(Kw::QueryAs<IZNTICCColorSpace>(srgb.Get()).Get(), 1.6, custom.Put());
            FAILED(hr))
            return Fail("gamma copy", hr);
        Kw::ComPtr<IZNTRGBColor> rgb;
        CreateColor(tovuZNTColorSpaceTypeRGB, IID_IZNTRGBColor, rgb.PutVoid());
        rgb->put_RGBA8(0xFF3080C0u);
        rgb->putref_ColorSpace(custom.Get());

        Kw::ComPtr<IZNTColor> low, high;
        CreateColor(tovuZNTColorSpaceTypeRGB, IID_IZNTColor, low.PutVoid());
        CreateColor(tovuZNTColorSpaceTypeRGB, IID_IZNTColor, high.PutVoid());
        Kw::QueryAs<IZNTRGBColor>(low.Get())->put_RGBA8(0xFFFFFFFFu);
        Kw::QueryAs<IZNTRGBColor>(high.Get())->put_RGBA8(0xFF008040u);
        Kw::ComPtr<IZNTSpotColorSpace> spotSpace;
        BSTR name = SysAllocString(u"Process Green Test");
        // The result is kept so that the name can be freed before the failure return. No CMYK
        // equivalent is given, so the spot is described by its two RGB colours alone.
        const HRESULT created = management.CreateSpotColorSpace(
            name, nullptr, srgb.Get(), low.Get(), high.Get(), nullptr, spotSpace.Put());
        SysFreeString(name);
        if (FAILED(created))
            return Fail("spot space", created);
        Kw::ComPtr<IZNTSpotColor> spot;
        CreateColor(tovuZNTColorSpaceTypeSpot, IID_IZNTSpotColor, spot.PutVoid());
        spot->putref_ColorSpace(spotSpace.Get());
        spot->put_Tint8(150);

        // These pointers hold the objects through the common code below, after the typed pointers
        // of this branch have gone.
        colors[0] = Kw::ComPtr<IZNTColor>(rgb.Get());
        colors[1] = Kw::ComPtr<IZNTColor>(spot.Get());
        std::vector<std::uint8_t> bytes;
        CreateZNTMemoryStream(0, stream.Put());
        // The colours are written back to back with nothing added between them, RGB first and spot
        // second. Loading must go in the same order, as each Load starts where the one before
        // stopped.
        for (const auto& color : colors)
            if (HRESULT hr = Kw::QueryAs<IPersistStream>(color.Get())->Save(stream.Get(), TRUE); FAILED(hr))
                return Fail("save", hr);
        // Leaving out the name spares an allocation that would have to be freed here.
        STATSTG statistics{};
        stream->Stat(&statistics, STATFLAG_NONAME);
        bytes.resize(statistics.cbSize.QuadPart);
        // Saving left the position at the end; without the rewind the read would return no bytes.
        stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
        ULONG read = 0;
        stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before the process ends and the loading process starts.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    } else {
        std::ifstream input(file, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
        CreateZNTMemoryStream(0, stream.Put());
        ULONG written = 0;
        stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
        // The kinds are fixed here and not read from the file. Both colours start without the
        // saved spaces or values, so matching output has to come from Load.
        CreateColor(tovuZNTColorSpaceTypeRGB, IID_IZNTColor, colors[0].PutVoid());
        CreateColor(tovuZNTColorSpaceTypeSpot, IID_IZNTColor, colors[1].PutVoid());
        for (const auto& color : colors)
            if (HRESULT hr = Kw::QueryAs<IPersistStream>(color.Get())->Load(stream.Get()); FAILED(hr))
                return Fail("load", hr);
    }
    for (const auto& color : colors)
        std::printf("%s\n", Realised(color.Get()).c_str());
    // Here the objects go before colour management stops, the reverse of "hold".
    for (auto& color : colors)
        color.Reset();
    stream.Reset();
    management.LifetimeUninitializer();
    return 0;
}
