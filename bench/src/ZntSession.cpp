/*
 * Turns plain numbers, rings and strings into the library's COM objects. The constructor makes the
 * engine and takes its class factory; canvases, paths and colour spaces are then reached through
 * the engine, and colours, fonts, texts and images through the factory. Where a result passes
 * through Check, a failure throws a runtime_error naming the step, and the Refs already filled
 * release their objects as the stack unwinds. Ref hands out the address of its bare pointer
 * without releasing what it holds, so out-parameters here go into empty Refs.
 */
#include "ZntSession.h"

#include <ZNTImageCodecs.h>
#include <ZNTStreams.h>

#include <algorithm>
#include <cmath>

namespace bench {
namespace {

BYTE Byte(double v)
{
    // Values outside 0 to 1 are clipped before scaling, so the cast cannot wrap. lround takes
    // halves away from zero: 0.5 gives 127.5, then 128.
    return static_cast<BYTE>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

// An owned BSTR.
class Bstr
{
public:
    // SysAllocStringLen copies the characters, so the string passed in may be a temporary.
    explicit Bstr(const std::u16string& text)
        : m_p(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
    { }
    ~Bstr() { SysFreeString(m_p); }
    // A copy would free the same BSTR a second time.
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator BSTR() const { return m_p; }

private:
    BSTR m_p;
};

// The scenes' texts are ASCII, LF included.
std::u16string Widen(const std::string& ascii)
{
    // Widens char by char without decoding: 'A' (0x41) becomes 0x0041, but a UTF-8 sequence would
    // come out as several wrong characters.
    return std::u16string(ascii.begin(), ascii.end());
}

} // namespace

ZntSession::ZntSession(Target target)
    : m_Target(target)
{
    // The engine has to exist first, as the factory is asked of it.
    engine = Create<IZNTEngine>(CLSID_ZNTEngine);
    Check(engine->get_ClassFactory(&factory), "the class factory");
}

Ref<IZNTCanvas2> ZntSession::CreateCanvas(double width, double height)
{
    auto setup = Create<IZNTCanvasDescriptorSetup>(CLSID_ZNTRasterizerSetup);
    Check(setup->PutSize(width, height), "the size");
    if (m_Target == Target::Rgb16)
        Check(setup->put_ColorPrecision(tovuZNTColorPrecisionType16bit), "the precision");
    // Spot channels are added on top of the CMYK model, so CmykSpots8 passes through this branch
    // and the next. Rgb8 takes none of the branches and keeps the setup's own defaults.
    if (m_Target == Target::Cmyk8 || m_Target == Target::CmykSpots8)
        Check(setup->put_ColorSpaceType(tovuZNTColorSpaceTypeCMYK), "the colour model");
    if (m_Target == Target::CmykSpots8) {
        Ref<IZNTRasterCanvasDescriptorSetup> raster;
        Check(setup->QueryInterface(IID_IZNTRasterCanvasDescriptorSetup, raster.Out()), "the raster setup");
        Check(raster->put_UseSpotColors(VARIANT_TRUE), "the spot colours");
        Check(raster->put_SpotColorComponentCount(4), "the spot channels");
    }
    Ref<IZNTCanvasDescriptor> descriptor;
    Check(setup->CreateDescriptor(&descriptor), "the descriptor");
    Ref<IZNTCanvas2> canvas;
    Check(engine->CreateCanvas(descriptor.p, &canvas), "the canvas");
    return canvas;
}

Ref<IZNTCanvas2> ZntSession::CreateRecordingCanvas(double width, double height)
{
    // Only the size is set; m_Target has no effect on a recording canvas.
    auto setup = Create<IZNTCanvasDescriptorSetup>(CLSID_ZNTFileCanvasSetup);
    Check(setup->PutSize(width, height), "the size");
    Ref<IZNTCanvasDescriptor> descriptor;
    Check(setup->CreateDescriptor(&descriptor), "the descriptor");
    Ref<IZNTCanvas2> canvas;
    Check(engine->CreateCanvas(descriptor.p, &canvas), "the recording canvas");
    return canvas;
}

Ref<IZNTPath> ZntSession::MakePath(const Shape& shape)
{
    Ref<IZNTPath> path;
    Check(engine->CreatePath(&path), "a path");
    for (const auto& ring : shape.rings) {
        // The first point opens the figure, so a ring must not be empty.
        path->MoveToXY(ring[0].x, ring[0].y);
        if (shape.cubic) {
            // After the start point, a cubic ring is read in threes: two control points and an end
            // point. Seven points give two curves, at k = 1 and k = 4; a trailing incomplete
            // triple is left out.
            for (std::size_t k = 1; k + 2 < ring.size(); k += 3) {
                const Kestrum::DPoint c1{ring[k].x, ring[k].y}, c2{ring[k + 1].x, ring[k + 1].y},
                    end{ring[k + 2].x, ring[k + 2].y};
                path->BezierTo(&c1, &c2, &end);
            }
        } else {
            for (std::size_t k = 1; k < ring.size(); ++k)
                path->LineToXY(ring[k].x, ring[k].y);
        }
        path->CloseFigure();
    }
    // With even-odd filling a ring inside another cuts a hole whichever way the two run.
    path->put_FillRuleFlag(0); // even-odd
    return path;
}

Ref<IZNTColor> ZntSession::Rgb(const Colour& c, double alpha)
{
    Ref<IZNTRGBColor> rgb;
    Check(factory->CreateRGBColor(&rgb), "a colour");
    // Packs alpha in the top byte, then red, green and blue: {0.8, 0.1, 0.2} with alpha 1 gives
    // 0xFFCC1A33. Alpha is cast before the shift because a BYTE promotes to int, where 255 << 24
    // does not fit.
    rgb->put_RGBA8(static_cast<tovuRGBA8>(Byte(alpha)) << 24 | Byte(c.red) << 16 | Byte(c.green) << 8 | Byte(c.blue));
    Ref<IZNTColor> colour;
    Check(rgb->QueryInterface(IID_IZNTColor, colour.Out()), "a colour");
    return colour;
}

Ref<IZNTColor> ZntSession::Cmyk(double c, double m, double y, double k, double alpha)
{
    Ref<IZNTColor> colour;
    Check(factory->CreateColor(tovuZNTColorSpaceTypeCMYK, &colour), "a CMYK colour");
    Ref<IZNTCMYKColor> cmyk;
    Check(colour->QueryInterface(IID_IZNTCMYKColor, cmyk.Out()), "a CMYK colour");
    const Color_CMYKA8 value{Byte(c), Byte(m), Byte(y), Byte(k), Byte(alpha)};
    Check(cmyk->put_CMYKA8(&value), "a CMYK colour");
    return colour;
}

Ref<IZNTColorSpace> ZntSession::SpotSpace(const char16_t* name)
{
    Ref<IZNTColorManagement> management;
    Check(engine->get_ColorManagement(&management), "the colour management");
    Ref<IZNTColorSpace> rgb;
    Check(management->QueryEmbeddedColorSpace(tovuZNTColorSpaceTypeRGB, &rgb), "the RGB space");
    BSTR text = SysAllocString(name);
    const Ref<IZNTColor> paper = Rgb({1, 1, 1}, 1), ink = Rgb({0.8, 0.1, 0.2}, 1);
    Ref<IZNTSpotColorSpace> spot;
    const HRESULT hr = management->CreateSpotColorSpace(text, nullptr, rgb.p, paper.p, ink.p, nullptr, &spot);
    SysFreeString(text);
    Check(hr, "a spot colour space");
    Ref<IZNTColorSpace> space;
    Check(spot->QueryInterface(IID_IZNTColorSpace, space.Out()), "a spot colour space");
    return space;
}

Ref<IZNTColor> ZntSession::Spot(IZNTColorSpace* space, double tint, double alpha)
{
    Ref<IZNTColor> colour;
    Check(factory->CreateColor(tovuZNTColorSpaceTypeSpot, &colour), "a spot colour");
    Check(colour->putref_ColorSpace(space), "a spot colour");
    Ref<IZNTSpotColor> spot;
    // The tint is set through a second interface of the same object, so the change shows in the
    // colour returned.
    Check(colour->QueryInterface(IID_IZNTSpotColor, spot.Out()), "a spot colour");
    Check(spot->put_Tint8(Byte(tint)), "a spot colour");
    Check(colour->put_Alpha8(Byte(alpha)), "a spot colour");
    return colour;
}

Ref<IZNTFont> ZntSession::LabelFont()
{
    Ref<IZNTFont> font;
    Check(factory->CreateFont(&font), "a font");
    // The temporary Bstr lives until the end of the full statement, so it outlasts the call and is
    // freed even if Check throws.
    Check(font->put_FamilyName(Bstr(Widen(kLabelFamily))), "the font family");
    Check(font->put_StyleName(Bstr(Widen(kLabelStyle))), "the font style");
    Check(font->put_SizeKeepAspect(kLabelSize), "the font size");
    return font;
}

Ref<IZNTFormattedText> ZntSession::MakeText(IZNTFont* font, const std::string& ascii)
{
    Ref<IZNTParagraphFormat> format;
    Check(factory->CreateParagraphFormat(&format), "a paragraph format");
    Ref<IZNTFormattedText> text;
    Check(factory->CreateFormattedText(&text), "a formatted text");
    Check(text->SetText(Bstr(Widen(ascii)), font, format.p, nullptr), "the text");
    return text;
}

// Expects width * 4 * height bytes with no padding between rows.
Ref<IZNTImage> ZntSession::MakeImage(const std::vector<std::uint8_t>& pixels, int width, int height)
{
    Ref<IZNTClassFactoryUnk> components;
    Check(factory->QueryInterface(IID_IZNTClassFactoryUnk, components.Out()), "the component factory");
    Ref<IZNTPngEncoder> png;
    Check(components->CreateInstance(CLSID_ZNTPngEncoder, IID_IZNTPngEncoder, png.Out()), "the PNG encoder");
    Check(png->Initialize(width, height, tovuZNTColorSpaceTypeRGB, tovuZNTColorPrecisionType8bit), "the encoder");
    Ref<IZNTRasterEncoder> encoder;
    Check(png->QueryInterface(IID_IZNTRasterEncoder, encoder.Out()), "the encoder");
    Ref<IStream> encoded, source;
    Check(factory->CreateZNTMemoryStream(0, &encoded), "a stream");
    Check(factory->CreateZNTMemoryStream(0, &source), "a stream");
    ULONG written = 0;
    Check(source->Write(pixels.data(), static_cast<ULONG>(pixels.size()), &written), "the pixels");
    // Writing left the position at the end; the encoder has to read from the first pixel.
    source->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    Check(encoder->AttachOutput(encoded.p), "the output");
    Check(encoder->EncodeTile(source.p, width, height, width * 4), "the encoding");
    Check(encoder->DetachOutput(), "the encoding");
    ULARGE_INTEGER size{};
    // A move by zero from the current position reports where the encoder stopped writing, which in
    // this fresh stream is the encoded length. The next call rewinds for LoadEncoded.
    encoded->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &size);
    encoded->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    Ref<IZNTImage> image;
    Check(factory->CreateImage(&image), "an image");
    BSTR key = SysAllocString(u"png");
    const HRESULT hr = image->LoadEncoded(key, encoded.p, size.QuadPart, VARIANT_FALSE);
    // Freed ahead of Check, whose exception would otherwise skip it.
    SysFreeString(key);
    Check(hr, "the image");
    return image;
}

} // namespace bench
