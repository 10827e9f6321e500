// A sheet of what the raster canvas draws: fills, caps, joins, dashes, clips, blending
// modes, a group, layer effects, a soft edge, an emboss, a texture brush, a stroke whose
// texture follows it and an image; once in RGB and once rendered in CMYK with an overprinting
// spot ink. A second sheet sets text: at a point,
// justified in a rectangle, inside a ring, along an arc, and in Arabic, Devanagari, Thai and
// vertical Japanese.
//
//     sampler [OUT_DIR]   writes OUT_DIR/sampler.png, OUT_DIR/sampler-cmyk.png and OUT_DIR/sampler-text.png
#include "../common/ExampleHost.h"

#include <ZNTBrushes.h>
#include <ZNTCanvas.h>
#include <ZNTColor.h>
#include <ZNTDescriptors.h>
#include <ZNTFrame.h>
#include <ZNTGeometry.h>
#include <ZNTIdentifiers.h>
#include <ZNTImage.h>
#include <ZNTImageCodecs.h>
#include <ZNTRaster.h>
#include <ZNTStreams.h>
#include <ZNTText.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

extern "C" HRESULT DllGetClassObject(REFCLSID classId, REFIID riid, void** object);

namespace {

const double kPi = 3.141592653589793;
// MakeCanvas sizes the canvas with these and SavePng encodes with them, so the two always agree.
// The coordinates in the drawing functions are absolute and laid out for this size.
const LONG kWidth = 640, kHeight = 420;

// Releases an interface pointer when it goes out of scope.
template <class T> struct Ref
{
    // The one reference held, or null. Calls that take a raw pointer are given p directly, which
    // leaves this reference in place.
    T* p = nullptr;
    Ref() = default;
    // A plain copy would release the same reference twice, so a Ref can only be moved.
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    // Emptying the source leaves a single destructor to release the pointer. This is what lets
    // Sheet's helpers return a Ref by value.
    Ref(Ref&& other) noexcept
        : p(std::exchange(other.p, nullptr))
    { }
    ~Ref()
    {
        if (p)
            p->Release();
    }
    T* operator->() const { return p; }
    // Gives the slot for an out-parameter, not the address of the Ref. Neither this nor Out
    // releases a pointer already held, so only an empty Ref may be filled.
    T** operator&() { return &p; }
    void** Out() { return reinterpret_cast<void**>(&p); }
};

// Reports a failure but does not stop the program, so a caller can leave out one figure and go on
// with the rest of the sheet.
bool Check(HRESULT hr, const char* what)
{
    if (FAILED(hr))
        std::fprintf(stderr, "sampler: %s failed (0x%08X)\n", what, static_cast<unsigned>(hr));
    return SUCCEEDED(hr);
}

template <class T> HRESULT Create(REFCLSID classId, Ref<T>& object)
{
    // The class object is needed only to make the instance and is released on return; the new
    // object stays in the caller's Ref.
    Ref<IClassFactory> classObject;
    HRESULT hr = DllGetClassObject(classId, IID_IClassFactory, classObject.Out());
    if (SUCCEEDED(hr))
        hr = classObject->CreateInstance(nullptr, IID_OF<T>, object.Out());
    return hr;
}

// Writes rows of straight blue, green, red, alpha bytes as a PNG into stream.
HRESULT EncodePng(IStream* stream, const BYTE* pixels, LONG width, LONG height, LONG stride)
{
    // Each step runs only if the ones before it succeeded, and the first failure is what the
    // caller gets. The Refs release whatever was made by then.
    Ref<IZNTPngEncoder> png;
    Ref<IZNTRasterEncoder> encoder;
    Ref<IStream> rows;
    HRESULT hr = CoCreateInstance(CLSID_ZNTPngEncoder, nullptr, CLSCTX_INPROC_SERVER, IID_IZNTPngEncoder, png.Out());
    if (SUCCEEDED(hr))
        hr = png->Initialize(width, height, tovuZNTColorSpaceTypeRGB, tovuZNTColorPrecisionType8bit);
    if (SUCCEEDED(hr))
        hr = png->QueryInterface(IID_IZNTRasterEncoder, encoder.Out());
    if (SUCCEEDED(hr))
        hr = encoder->AttachOutput(stream);
    // The stride is widened before the multiplication, so the byte count is worked out in 64 bits.
    if (SUCCEEDED(hr))
        hr = CreateZNTMemoryStreamOnMemory(
            const_cast<BYTE*>(pixels), static_cast<ULONGLONG>(stride) * height, true, &rows);
    // The whole picture goes in as a single tile, between attaching the output and detaching it.
    if (SUCCEEDED(hr))
        hr = encoder->EncodeTile(rows.p, width, height, stride);
    if (SUCCEEDED(hr))
        hr = encoder->DetachOutput();
    return hr;
}

// Converts the canvas's pixels to straight RGB and saves them as a PNG file.
HRESULT SavePng(IZNTCanvas2* canvas, const std::string& out)
{
    // The canvas is flushed before its bitmap is asked for, so that the drawing is finished when
    // the pixels are read.
    HRESULT hr = canvas->FlushAll(1, 1);
    Ref<IZNTRasterCanvasFlushResult> result;
    if (SUCCEEDED(hr))
        hr = canvas->QueryInterface(IID_IZNTRasterCanvasFlushResult, result.Out());
    // Both are filled by GetOutputBitmap and not freed here. The result object they came from is
    // held until the encoding is over.
    const ZNT_BitmapHeader* header = nullptr;
    void* bits = nullptr;
    if (SUCCEEDED(hr))
        hr = result->GetOutputBitmap(&header, &bits, nullptr, nullptr);
    const std::u16string path(out.begin(), out.end());
    Ref<IStream> file;
    if (SUCCEEDED(hr))
        hr = CreateZNTFileStream(path.c_str(), tovuZNTFileStreamModeCreate, 0, 0, &file, nullptr);
    // The stride is taken from the bitmap because its rows may be longer than their pixels. The
    // header is read only when every call so far succeeded, as it is null otherwise.
    if (SUCCEEDED(hr))
        hr = EncodePng(file.p, static_cast<const BYTE*>(bits), kWidth, kHeight, static_cast<LONG>(header->stride));
    return hr;
}

// What every drawing needs: the engine, its factory and the canvas. The fill and stroke
// are read afresh each time: an isolated group has draw properties of its own.
struct Sheet
{
    // Plain pointers without references of their own: Render owns the canvas and main the other
    // two, and both outlive the Sheet.
    IZNTEngine* engine;
    IZNTClassFactory* factory;
    IZNTCanvas2* canvas;

    Ref<IZNTFill> Fill()
    {
        Ref<IZNTFill> fill;
        canvas->get_Fill(&fill);
        return fill;
    }
    Ref<IZNTStroke> Stroke()
    {
        Ref<IZNTStroke> stroke;
        canvas->get_Stroke(&stroke);
        return stroke;
    }

    // An RGB colour 0xAARRGGBB.
    Ref<IZNTColor> Rgb(tovuRGBA8 value)
    {
        // The colour is set through one interface and returned through another of the same object.
        // The returned reference keeps it alive when rgb is released.
        Ref<IZNTRGBColor> rgb;
        factory->CreateRGBColor(&rgb);
        rgb->put_RGBA8(value);
        Ref<IZNTColor> color;
        rgb->QueryInterface(IID_IZNTColor, color.Out());
        return color;
    }
    // Both temporaries live until the end of the statement, so the colour is still held while the
    // fill takes it. The setting stays for all later drawing until it is changed.
    void FillWith(tovuRGBA8 value) { Fill()->putref_Color(Rgb(value).p); }
    void StrokeWith(tovuRGBA8 value, double width)
    {
        Ref<IZNTStroke> stroke = Stroke();
        stroke->putref_Color(Rgb(value).p);
        stroke->put_Width(width);
    }
    // A drawing that fails is reported and the sheet goes on, so one bad figure does not lose the
    // others.
    void Draw(IZNTPath* path, tovuZNTPaintOp op) { Check(canvas->DrawPath(path, op), "a drawing"); }
    void Rect(double left, double top, double right, double bottom, tovuZNTPaintOp op = tovuZNTPaintOpFill)
    {
        Kestrum::DRect rect(left, top, right, bottom);
        Check(canvas->DrawRectangle(&rect, op), "a rectangle");
    }
    void Circle(double x, double y, double radius, tovuZNTPaintOp op = tovuZNTPaintOpFill)
    {
        Kestrum::DPoint centre{x, y};
        Check(canvas->DrawCircle(&centre, radius, op), "a circle");
    }
    void Star(IZNTPath* path, double x, double y, double radius)
    {
        // Each step turns 144 degrees, so the line goes to every second tip and crosses itself. At
        // (60, 60) with radius 45 it starts at the top, (60, 15), and goes on to about (86.5,
        // 96.4).
        for (int i = 0; i < 5; ++i) {
            const double angle = -kPi / 2 + i * 4 * kPi / 5;
            const Kestrum::DPoint point{x + radius * std::cos(angle), y + radius * std::sin(angle)};
            if (i == 0)
                path->MoveTo(&point);
            else
                path->LineTo(&point);
        }
        // Only four lines are drawn between the five tips; closing the figure adds the fifth.
        path->CloseFigure();
    }
};

// An image of width x height straight blue, green, red, alpha pixels, made through the PNG encoder.
HRESULT MakeImage(
    IZNTClassFactory* factory, LONG width, LONG height, const std::vector<BYTE>& pixels, IZNTImage** image)
{
    // The pixels take a round trip through memory: EncodePng writes a PNG into the stream, and the
    // image then loads it as it would load a file.
    Ref<IStream> stream;
    HRESULT hr = CreateZNTMemoryStream(0, &stream);
    if (SUCCEEDED(hr))
        hr = EncodePng(stream.p, pixels.data(), width, height, width * 4);
    // Holds the length of the encoded PNG, which LoadEncoded needs and which is known only once
    // the encoder has finished.
    STATSTG statistics{};
    if (SUCCEEDED(hr))
        hr = stream->Stat(&statistics, STATFLAG_NONAME);
    // Writing left the position at the end of the data, so it goes back to the start before the
    // image reads.
    if (SUCCEEDED(hr))
        hr = stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(hr))
        hr = factory->CreateImage(image);
    // Allocated and freed outside the checks, so the string is released on the failing paths as
    // well.
    BSTR key = SysAllocString(u"png");
    if (SUCCEEDED(hr))
        hr = (*image)->LoadEncoded(key, stream.p, statistics.cbSize.QuadPart, VARIANT_FALSE);
    SysFreeString(key);
    return hr;
}

// A checkerboard of two colours.
HRESULT MakeChecker(IZNTClassFactory* factory, IZNTImage** image)
{
    const LONG size = 16;
    std::vector<BYTE> pixels(static_cast<std::size_t>(size * size * 4));
    for (LONG y = 0; y < size; ++y)
        for (LONG x = 0; x < size; ++x) {
            BYTE* p = &pixels[static_cast<std::size_t>((y * size + x) * 4)];
            // The squares are 4 pixels wide, four to a side. The pixel (5, 2) gives 1 + 0, odd and
            // so light; (5, 6) gives 1 + 1, even and so dark.
            const bool dark = ((x / 4) + (y / 4)) % 2 == 0;
            p[0] = dark ? 0x60 : 0xF0; // blue
            p[1] = dark ? 0x30 : 0xD0; // green
            p[2] = dark ? 0x20 : 0x90; // red
            p[3] = 0xFF;
        }
    return MakeImage(factory, size, size, pixels, image);
}

// The texture of an emboss: the side of the square an edge faces gives its colour, lit from
// the top left, with a flat middle.
HRESULT MakeBevel(IZNTClassFactory* factory, IZNTImage** image)
{
    const LONG size = 64;
    std::vector<BYTE> pixels(static_cast<std::size_t>(size * size * 4));
    for (LONG y = 0; y < size; ++y)
        for (LONG x = 0; x < size; ++x) {
            // The pixel's centre on a scale from -1 to 1 across the square: column 0 gives about
            // -0.98 and column 63 about 0.98, so the two sides mirror each other.
            const double u = (x + 0.5) / size * 2 - 1, v = (y + 0.5) / size * 2 - 1;
            // Towards the edge the surface slopes; its light is the slope's direction against the light's.
            const double slope = std::max(std::fabs(u), std::fabs(v));
            // The larger coordinate tells which side the pixel belongs to, which splits the square
            // along its diagonals. The sign makes the left and top sides positive, so lit, and the
            // right and bottom negative, so shaded.
            const double facing = std::fabs(u) > std::fabs(v) ? -u : -v;
            // Stays between 0.1 and 1: about 0.99 in the middle of the left edge, 0.11 on the
            // right and 0.55 at the centre. The factor 1.4 brings the slope to full strength
            // before the edge.
            const double light = 0.55 + 0.45 * facing * std::min(1.0, slope * 1.4);
            BYTE* p = &pixels[static_cast<std::size_t>((y * size + x) * 4)];
            // With the light at most 1, the three channels reach no more than 210, 210 and 220, so
            // they fit a byte without clamping.
            p[0] = static_cast<BYTE>(std::lround(90 + 120 * light));
            p[1] = static_cast<BYTE>(std::lround(60 + 150 * light));
            p[2] = static_cast<BYTE>(std::lround(40 + 180 * light));
            p[3] = 0xFF;
        }
    return MakeImage(factory, size, size, pixels, image);
}

// The texture of a soft edge: white whose alpha falls from 1 at the outline to 0 at the radius.
HRESULT MakeRamp(IZNTClassFactory* factory, IZNTImage** image)
{
    const LONG width = 4, height = 32;
    // Every byte starts at 0xFF, which is already opaque white, so the loop has only the alpha to
    // write.
    std::vector<BYTE> pixels(static_cast<std::size_t>(width * height * 4), 0xFF);
    // All columns are alike; only the row changes the alpha. Sampling at row centres, it runs from
    // 251 in the first row to 4 in the last, and never quite reaches 255 or 0.
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>((y * width + x) * 4 + 3)]
                = static_cast<BYTE>(std::lround(255 * (1 - (y + 0.5) / height)));
    return MakeImage(factory, width, height, pixels, image);
}

// The texture of a stroke that it follows: bands along the line, lit across it like a ribbon,
// its edges translucent.
HRESULT MakeRibbon(IZNTClassFactory* factory, IZNTImage** image)
{
    const LONG width = 16, height = 8;
    std::vector<BYTE> pixels(static_cast<std::size_t>(width * height * 4));
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) {
            // Runs from -0.875 in the first row to 0.875 in the last. The square below makes the
            // light fall evenly to both sides, from about 0.99 in the middle rows to 0.66 in the
            // outer ones.
            const double across = (y + 0.5) / height * 2 - 1;
            const double light = 1 - 0.45 * across * across;
            // Bands are 4 pixels long. The shift by 2 puts half a band at each end, columns 0 and
            // 1 and columns 14 and 15, so repeated copies join into one full band without a seam.
            const bool band = ((x + 2) / 4) % 2 == 0;
            BYTE* p = &pixels[static_cast<std::size_t>((y * width + x) * 4)];
            p[0] = static_cast<BYTE>(std::lround((band ? 0x51 : 0x8F) * light)); // blue
            p[1] = static_cast<BYTE>(std::lround((band ? 0x6F : 0x9D) * light)); // green
            p[2] = static_cast<BYTE>(std::lround((band ? 0xE7 : 0x2A) * light)); // red
            // Only the first and last rows are translucent, at 112 of 255.
            p[3] = y == 0 || y == height - 1 ? 0x70 : 0xFF;
        }
    return MakeImage(factory, width, height, pixels, image);
}

// A formatted text of one font, one paragraph format and the built-in drawer.
struct TextSpec
{
    // The strings are not owned. The callers pass literals, which last as long as the program.
    const char16_t* text;
    const char16_t* family;
    // MakeText sets this as both the size and the width of the font.
    double size;
    ULONG alignment = 0; // 0 start, 1 end, 2 centre, 3 justify
    tovuZNTBlockProgression progression = tovuZNTBlockProgression0;
};

HRESULT MakeText(Sheet& s, const TextSpec& spec, IZNTFormattedText** text)
{
    Ref<IZNTFont> font;
    Ref<IZNTParagraphFormat> format;
    // The font and the paragraph format are completely set up before the text receives them, so
    // nothing depends on whether later changes to them would reach the text.
    HRESULT hr = s.factory->CreateFont(&font);
    BSTR family = SysAllocString(spec.family);
    if (SUCCEEDED(hr))
        hr = font->put_FamilyName(family);
    // Freed whether or not the font took the name, so no path leaks it; value below is handled the
    // same way.
    SysFreeString(family);
    if (SUCCEEDED(hr))
        hr = font->put_Size(spec.size);
    if (SUCCEEDED(hr))
        hr = font->put_Width(spec.size);
    if (SUCCEEDED(hr))
        hr = s.factory->CreateParagraphFormat(&format);
    if (SUCCEEDED(hr))
        hr = format->put_ParagraphOption1(spec.alignment);
    if (SUCCEEDED(hr))
        hr = s.factory->CreateFormattedText(text);
    BSTR value = SysAllocString(spec.text);
    if (SUCCEEDED(hr))
        hr = (*text)->InitializeText(value, font.p, format.p, nullptr);
    SysFreeString(value);
    if (SUCCEEDED(hr))
        hr = (*text)->put_BlockProgression(spec.progression);
    return hr;
}

// Text at (x, y): the top left corner of its extent.
void PointText(Sheet& s, const TextSpec& spec, double x, double y)
{
    // Draws in the canvas's current fill, so the caller sets the colour first. If the text cannot
    // be made, it returns before touching the canvas.
    Ref<IZNTFormattedText> text;
    if (!Check(MakeText(s, spec, &text), "a text"))
        return;
    // The translation adds to whatever transform is there, so it starts from a clean one. The
    // reset at the end gives the next text the same start.
    s.canvas->TextTransformReset();
    s.canvas->TextTransformTranslate(x, y);
    // The text becomes the canvas's current text object, which the draw and destroy calls work on
    // without naming it. The destroy call also runs when a step here has failed.
    if (Check(s.canvas->TextObjectCreatePoint(text.p), "point text"))
        Check(s.canvas->TextObjectDraw(VARIANT_FALSE), "drawing text");
    s.canvas->TextObjectDestroy();
    s.canvas->TextTransformReset();
}

// Small captions in the gaps of the sheet.
void DrawCaptions(Sheet& s)
{
    // The positions are matched by hand to the figures in DrawSheet, so moving a figure means
    // moving its caption. The even-odd star's lowest tips lie at about y = 96, and its caption
    // starts at 100.
    const struct
    {
        const char16_t* text;
        double x, y;
    } captions[]
        = {{u"even-odd", 35, 100}, {u"non-zero", 142, 100}, {u"fill and stroke", 240, 102}, {u"translucent", 365, 110},
            {u"caps", 75, 184}, {u"joins", 255, 192}, {u"dashes", 432, 198}, {u"texture brush", 45, 312},
            {u"blending modes", 245, 317}, {u"group", 460, 316}, {u"textured stroke", 543, 316}};
    s.FillWith(0xFF4A4A5A);
    for (const auto& caption : captions)
        PointText(s, {caption.text, u"DejaVu Sans", 10}, caption.x, caption.y);
}

void DrawSheet(Sheet& s, IZNTImage* checker)
{
    // Combining two enumerators gives an integer, which has to be cast back to the enumeration.
    const auto fillAndStroke = static_cast<tovuZNTPaintOp>(tovuZNTPaintOpFill | tovuZNTPaintOpStroke);

    // Row 1: fill rules, a curve, translucent overlaps.
    {
        Ref<IZNTPath> evenOdd, nonZero;
        s.engine->CreatePath(&evenOdd);
        s.engine->CreatePath(&nonZero);
        // The two stars have the same shape. The line winds twice round the inner pentagon, so
        // even-odd leaves it empty and non-zero fills it.
        s.Star(evenOdd.p, 60, 60, 45);
        s.Star(nonZero.p, 170, 60, 45);
        nonZero->put_FillRuleFlag(0x40000); // non-zero winding
        s.FillWith(0xFF3A78D8);
        s.StrokeWith(0xFF1A1A2E, 2);
        s.Draw(evenOdd.p, fillAndStroke);
        s.Draw(nonZero.p, fillAndStroke);
        s.FillWith(0xFFE07A2E);
        s.Circle(280, 60, 40, fillAndStroke);
        // Three discs of radius 28 stand 120 degrees apart round (390, 62). Their centres are
        // about 38 apart, so each pair overlaps and all three cover the middle. An alpha of 0x99
        // is 0.6, which lets the colours mix.
        for (int i = 0; i < 3; ++i) {
            const tovuRGBA8 colours[] = {0x99E0303A, 0x9930A050, 0x993050E0};
            s.FillWith(colours[i]);
            s.Circle(390 + 22 * std::cos(i * 2 * kPi / 3), 62 + 22 * std::sin(i * 2 * kPi / 3), 28);
        }
    }

    // Row 2: caps, joins, dashes.
    {
        // The lines are 22 apart and 12 wide, at y = 130, 152 and 174, so a gap of 10 stays
        // between them. All share the same end points, which makes the longer caps show.
        const tovuZNTCaps caps[] = {tovuZNTCapsButt, tovuZNTCapsSquare, tovuZNTCapsRound};
        for (int i = 0; i < 3; ++i) {
            s.StrokeWith(0xFF2E7D32, 12);
            s.Stroke()->put_Caps(caps[i]);
            Kestrum::DPoint from{30, 130.0 + 22 * i}, to{150, 130.0 + 22 * i};
            s.canvas->DrawLine(&from, &to);
        }
        // Stroke properties stay on the canvas, so the round cap of the last line would otherwise
        // carry over to the open zigzags below.
        s.Stroke()->put_Caps(tovuZNTCapsButt);
        const tovuZNTJoins joins[] = {tovuZNTJoinsMiter, tovuZNTJoinsBevel, tovuZNTJoinsRound};
        for (int i = 0; i < 3; ++i) {
            Ref<IZNTPath> zigzag;
            s.engine->CreatePath(&zigzag);
            const double left = 180 + 70 * i;
            zigzag->MoveToXY(left, 190);
            zigzag->LineToXY(left + 25, 130);
            zigzag->LineToXY(left + 50, 190);
            s.StrokeWith(0xFF6A1B9A, 10);
            s.Stroke()->put_Joins(joins[i]);
            s.Draw(zigzag.p, tovuZNTPaintOpStroke);
        }
        // Dash and gap lengths by turns, long and short: 14 and 6, then 3 and 6, a pattern of 29
        // that repeats round the circle.
        double dashes[] = {14, 6, 3, 6};
        s.StrokeWith(0xFFC62828, 4);
        s.Stroke()->SetTemplate(dashes, 4);
        s.Circle(450, 160, 35, tovuZNTPaintOpStroke);
        // Without this, every later outline would be dashed too.
        s.Stroke()->ClearTemplate();
    }

    // Row 3: a clip of two circles, blending modes, a group at half opacity.
    {
        // Each opening call returns a number that the matching close needs. The brackets nest, so
        // both drawing brackets close before the clipping state that holds them.
        LONG clip = -1;
        s.canvas->BracketOpenClippingState(tovuZNTClippingStateKeep, &clip);
        LONG draw = -1;
        // What is drawn inside this bracket shapes the clip instead of painting the page. The
        // first circle replaces the clip and the second is combined by exclusive or. They overlap,
        // as their centres are 40 apart with a radius of 40, and the overlap drops out.
        s.canvas->BracketOpenClippingDraw(tovuZNTClipCombineModeReplace, &draw);
        s.Circle(60, 270, 40);
        s.canvas->BracketClose(draw);
        s.canvas->BracketOpenClippingDraw(tovuZNTClipCombineModeXor, &draw);
        s.Circle(100, 270, 40);
        s.canvas->BracketClose(draw);
        // Twelve bars of width 12 cover x from 10 to 154 and y from 220 to 320, more than both
        // circles, so only the clip gives the visible outline.
        for (int i = 0; i < 12; ++i) {
            s.FillWith(i % 2 ? 0xFF00897B : 0xFFFFB300);
            s.Rect(10 + 12.0 * i, 220, 22 + 12.0 * i, 320);
        }
        // Ends the clip; the figures after it would otherwise show only inside the two circles.
        s.canvas->BracketClose(clip);

        // The backdrop for the blending modes: all four discs lie fully inside it, so each one
        // blends with the same blue.
        s.FillWith(0xFF90CAF9);
        s.Rect(170, 225, 410, 315);
        const tovuZNTBlendingMode modes[] = {tovuZNTBlendingModeMultiply, tovuZNTBlendingModeScreen,
            tovuZNTBlendingModeDifference, tovuZNTBlendingModeOverlay};
        for (int i = 0; i < 4; ++i) {
            s.canvas->put_BlendingMode(modes[i]);
            s.FillWith(0xFFD84315);
            s.Circle(200 + 60.0 * i, 270, 26);
        }
        // The mode holds for everything drawn later, so it goes back to normal before the group.
        s.canvas->put_BlendingMode(tovuZNTBlendingModeNormal);

        LONG group = -1;
        // The discs are opaque inside the group and the half opacity applies once to the result,
        // so their overlap is no darker than the rest. The fill is set after opening, because the
        // group has its own.
        s.canvas->BracketOpenIsolatedGroup(0.5, tovuZNTGroupBlendingModeNormal, &group);
        s.FillWith(0xFF283593);
        s.Circle(460, 260, 30);
        s.Circle(490, 285, 30);
        s.canvas->BracketClose(group);
    }

    // Layer effects: each applies to its group as the group is composed into the page.
    {
        Ref<IZNTLayerEffectList> effects;
        if (Check(Create(CLSID_ZNTLayerEffectList, effects), "the layer-effect list")) {
            for (int i = 0; i < 3; ++i) {
                // One list object serves all three rounds: each makes it one effect long and fills
                // entry 0 with another kind.
                effects->put_Count(1);
                if (i == 0)
                    effects->SetDropShadow(0, 5, 6, 6, s.Rgb(0xA0000000).p);
                else if (i == 1)
                    effects->SetBlur(0, 3);
                else
                    effects->SetColorEffect(0, tovuZNTLayerEffectSepia, 1.0f);
                // The list is set before the group opens and taken away after it closes, so it
                // covers the whole group and does not touch later ones.
                s.canvas->put_LayerEffectList(effects.p);
                LONG group = -1;
                // The opacity is 1, so this group changes nothing by itself; it is there to give
                // the effect a layer to work on.
                s.canvas->BracketOpenIsolatedGroup(1.0, tovuZNTGroupBlendingModeNormal, &group);
                Ref<IZNTPath> star;
                s.engine->CreatePath(&star);
                s.Star(star.p, 560, 40 + 65.0 * i, 28);
                s.FillWith(0xFF2A9D8F);
                s.Draw(star.p, tovuZNTPaintOpFill);
                s.FillWith(0xFFE9C46A);
                s.Circle(560, 42 + 65.0 * i, 10);
                s.canvas->BracketClose(group);
                s.canvas->put_LayerEffectList(nullptr);
            }
        }
    }

    // Row 4: a texture brush and an image, turned.
    if (checker) {
        // A null checker leaves out everything in this block, the soft edge, the emboss and the
        // ribbon included, though those make their own textures.
        Ref<IZNTTextureBrush> brush;
        if (Check(checker->CreateTextureBrush(nullptr, nullptr, &brush), "the texture brush")) {
            Kestrum::Transformation2D scale = Kestrum::Transformation2D::Scaling(32, 32);
            brush->put_Transform(&scale);
            // Nearest sampling keeps the edges of the enlarged squares hard. The image drawn
            // further down uses the same texture with bilinear sampling, for comparison.
            brush->put_Filter(tovuZNTTextureFilterNearest);
            s.Fill()->putref_Brush(brush.p);
            Ref<IZNTPath> rounded;
            s.engine->CreatePath(&rounded);
            s.StrokeWith(0xFF1A1A2E, 2);
            Kestrum::DRect box(20, 340, 120, 410);
            Kestrum::DPoint radii{16, 16};
            s.canvas->DrawRoundRect(&box, &radii, fillAndStroke);
            // Puts a plain colour back in place of the brush, which would otherwise fill the later
            // figures.
            s.FillWith(0xFF000000);
        }
        // A soft edge round a disc, and an embossed square.
        Ref<IZNTImage> ramp, bevel;
        Ref<IZNTTextureBrush> rampBrush, bevelBrush;
        // The second call runs only if the first worked. A failure of either is reported and only
        // this figure is left out.
        if (Check(MakeRamp(s.factory, &ramp), "the soft-edge texture")
            && Check(ramp->CreateTextureBrush(nullptr, nullptr, &rampBrush), "the soft-edge brush")) {
            // The effect's settings belong to the canvas's own fill, seen through a second
            // interface, so they apply to the next Circle call without being passed to it.
            Ref<IZNTFill> fill = s.Fill();
            Ref<IZNTSimpleFillEffect> effect;
            fill->QueryInterface(IID_IZNTSimpleFillEffect, effect.Out());
            s.FillWith(0xFFE76F51);
            fill->put_Effect(tovuZNTFillEffectTypeSoftedge);
            // The soft edge lies outside the outline, so the disc of radius 18 fades out at 18 +
            // 14 = 32 from its centre.
            effect->put_Radius(14);
            effect->putref_EffectBrush(rampBrush.p);
            s.Circle(170, 375, 18);
            // The effect stays with the fill until it is turned off, so each figure with an effect
            // ends this way.
            fill->put_Effect(tovuZNTFillEffectTypeNone);
        }
        if (Check(MakeBevel(s.factory, &bevel), "the emboss texture")
            && Check(bevel->CreateTextureBrush(nullptr, nullptr, &bevelBrush), "the emboss brush")) {
            Ref<IZNTFill> fill = s.Fill();
            Ref<IZNTSimpleFillEffect> effect;
            // An emboss is set through two interfaces of the same fill: the radius and brush
            // through the general one, its options through this one.
            Ref<IZNTEmbossFillEffect> emboss;
            fill->QueryInterface(IID_IZNTSimpleFillEffect, effect.Out());
            fill->QueryInterface(IID_IZNTEmbossFillEffect, emboss.Out());
            fill->put_Effect(tovuZNTFillEffectTypeEmboss);
            effect->put_Radius(10);
            effect->putref_EffectBrush(bevelBrush.p);
            emboss->put_EmbossOptions(static_cast<tovuZNTEmbossOptions>(1));
            Kestrum::DRect box(368, 342, 424, 408);
            Kestrum::DPoint radii{10, 10};
            Check(s.canvas->DrawRoundRect(&box, &radii, tovuZNTPaintOpFill), "the embossed square");
            fill->put_Effect(tovuZNTFillEffectTypeNone);
        }
        // A curl whose texture runs along it: where it crosses itself, the nearer line shows.
        Ref<IZNTImage> ribbon;
        Ref<IZNTTextureBrush> ribbonBrush;
        if (Check(MakeRibbon(s.factory, &ribbon), "the ribbon texture")
            && Check(ribbon->CreateTextureBrush(nullptr, nullptr, &ribbonBrush), "the ribbon brush")) {
            Ref<IZNTStroke> stroke = s.Stroke();
            stroke->putref_Brush(ribbonBrush.p);
            // Makes the texture run along the line, so the bands of MakeRibbon lie across it and
            // its translucent rows fall on the two edges.
            stroke->put_BrushFollowsStroke(VARIANT_TRUE);
            stroke->put_Width(16);
            stroke->put_Caps(tovuZNTCapsRound);
            Ref<IZNTPath> curl;
            s.engine->CreatePath(&curl);
            // The first control point lies far to the right and the second far to the left, so the
            // curve crosses itself and forms a loop. Its highest point is y = 225, halfway along.
            const Kestrum::DPoint start{536, 300}, controls[3] = {{700, 200}, {460, 200}, {628, 300}};
            curl->MoveTo(&start);
            curl->PolyBezierTo(controls, 3);
            s.Draw(curl.p, tovuZNTPaintOpStroke);
            // Undoes each setting that a later stroke would inherit. StrokeWith also replaces the
            // ribbon brush with a plain colour.
            stroke->put_BrushFollowsStroke(VARIANT_FALSE);
            stroke->put_Caps(tovuZNTCapsButt);
            s.StrokeWith(0xFF000000, 1);
        }
        Ref<IZNTCompatibleImage> compatible;
        if (Check(
                s.canvas->CreateCompatibleImage(checker, nullptr, nullptr, VARIANT_FALSE, &compatible), "the image")) {
            // The destination is centred on the origin, so the image turns about its own middle,
            // which the translation puts at (300, 375). The angle is in radians, about 17 degrees.
            s.canvas->TransformTranslate(300, 375);
            s.canvas->TransformRotate(0.3);
            Kestrum::DRect destination(-60, -30, 60, 30);
            Check(s.canvas->DrawCompatibleImage(compatible.p, 0, 0, 16, 16, &destination, tovuZNTTextureFilterBilinear),
                "drawing the image");
            // The captions are drawn after this and count on an untransformed canvas.
            s.canvas->TransformReset();
        }
    }
}

void DrawTextSheet(Sheet& s)
{
    const TextSpec caption{u"Text at a point, in a rectangle, in a ring and along an arc", u"DejaVu Sans", 15};
    s.FillWith(0xFF1A1A2E);
    PointText(s, caption, 20, 14);

    // Justified in a framed rectangle.
    {
        const TextSpec body{u"Sphinx of black quartz, judge my vow. The five boxing wizards jump quickly; "
                            u"pack my box with five dozen liquor jugs.",
            u"DejaVu Serif", 14, 3};
        Ref<IZNTFormattedText> text;
        s.StrokeWith(0xFF9AA5B1, 1);
        // The frame is 2 units larger than the text area on each side: the text fills 20 to 220 by
        // 50 to 210.
        s.Rect(18, 48, 222, 212, tovuZNTPaintOpStroke);
        s.FillWith(0xFF1A1A2E);
        if (Check(MakeText(s, body, &text), "a text")) {
            // There is no reset before this translation: it relies on PointText having left the
            // text transform clean.
            s.canvas->TextTransformTranslate(20, 50);
            if (Check(s.canvas->TextObjectCreateRect(text.p, 200, 160, VARIANT_TRUE), "rectangle text"))
                Check(s.canvas->TextObjectDraw(VARIANT_FALSE), "drawing text");
            s.canvas->TextTransformReset();
        }
    }

    // Inside a ring: the text keeps out of the hole.
    {
        // The ring is built twice from the same two ellipses: as a multi-path that bounds the text
        // and as a single path that is painted.
        Ref<IZNTMultiPath> ring;
        Ref<IZNTPath> outer, hole;
        s.engine->CreateMultiPath(&ring);
        s.engine->CreatePath(&outer);
        s.engine->CreatePath(&hole);
        const Kestrum::DPoint centre{330, 130}, big{85, 85}, small{32, 32};
        outer->AddEllipse(&centre, &big, 0);
        hole->AddEllipse(&centre, &small, 0);
        // Turning the hole round makes its winding cancel the outer one, 1 - 1 = 0, so the
        // non-zero rule leaves it empty. Without this the count would be 2 and the hole would be
        // painted.
        hole->Reverse();
        ring->InsertPath(0, outer.p);
        ring->InsertPath(1, hole.p);
        // The ring drawn as one path, its hole by winding.
        Ref<IZNTPath> shape;
        s.engine->CreatePath(&shape);
        shape->AddPath(outer.p, nullptr);
        shape->AddPath(hole.p, nullptr);
        shape->put_FillRuleFlag(0x40000);
        s.FillWith(0xFFEAF1FB);
        s.Draw(shape.p, tovuZNTPaintOpFill);
        s.FillWith(0xFF3A78D8);
        const TextSpec body{u"Round and round the text goes, inside the ring and never into its hole; "
                            u"the lines are cut where the area is. Round and round the text goes.",
            u"DejaVu Sans", 11};
        Ref<IZNTFormattedText> text;
        // No text transform is needed here, since the ring is already given in page coordinates.
        if (Check(MakeText(s, body, &text), "a text")
            && Check(s.canvas->TextObjectCreateArea(text.p, ring.p, nullptr, VARIANT_TRUE), "area text"))
            Check(s.canvas->TextObjectDraw(VARIANT_FALSE), "drawing text");
    }

    // Along an arc.
    {
        Ref<IZNTPath> arc;
        s.engine->CreatePath(&arc);
        // The arc is approximated by 48 short lines. With y pointing down, the angles from 1.1 to
        // 1.9 pi pass over the top of the circle from left to right: from about (435, 169) through
        // (530, 100) to (625, 169). The text runs in the order of the points, so this direction
        // matters.
        for (int i = 0; i <= 48; ++i) {
            const double angle = kPi * (1.1 + 0.8 * i / 48.0);
            const Kestrum::DPoint point{530 + 100 * std::cos(angle), 200 + 100 * std::sin(angle)};
            if (i == 0)
                arc->MoveTo(&point);
            else
                arc->LineTo(&point);
        }
        // The thin line shows the curve that the text is set on. The outline takes the stroke
        // colour and the text the fill colour.
        s.StrokeWith(0xFFE07A2E, 1);
        s.Draw(arc.p, tovuZNTPaintOpStroke);
        s.FillWith(0xFF8A3B12);
        const TextSpec body{u"Text follows its curve", u"DejaVu Sans", 16};
        Ref<IZNTFormattedText> text;
        if (Check(MakeText(s, body, &text), "a text")
            && Check(
                s.canvas->TextObjectCreateCurve(text.p, arc.p, nullptr, VARIANT_FALSE, VARIANT_FALSE), "curve text"))
            Check(s.canvas->TextObjectDraw(VARIANT_FALSE), "drawing text");
    }

    // Four scripts: joined Arabic, reordered Devanagari, Thai and Japanese set vertically.
    s.FillWith(0xFF1A1A2E);
    PointText(s,
        {u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645", u"Noto Naskh Arabic", 26}, 20,
        240);
    PointText(s,
        {u"\u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E", u"Noto Sans Devanagari", 24}, 20,
        300);
    PointText(s, {u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E0A\u0E32\u0E27\u0E42\u0E25\u0E01", u"Noto Sans Thai", 24},
        20, 360);
    // The alignment is written out only because the fields are filled in order and the progression
    // comes after it.
    PointText(s, {u"\u7E26\u66F8\u304D\u300C\u62EC\u5F27\u300D", u"Noto Sans CJK JP", 22, 0, tovuZNTBlockProgression1},
        600, 230);
}

// A canvas of the sheet's size; CMYK canvases render with spot colours and output RGB.
HRESULT MakeCanvas(IZNTEngine* engine, bool cmyk, IZNTCanvas2** canvas)
{
    Ref<IZNTCanvasDescriptorSetup> setup;
    Ref<IZNTCanvasDescriptor> descriptor;
    HRESULT hr = Create(CLSID_ZNTRasterizerSetup, setup);
    if (SUCCEEDED(hr))
        hr = setup->PutSize(kWidth, kHeight);
    // These settings must be complete before CreateDescriptor below, because the canvas is made
    // from the descriptor and not from the setup.
    if (SUCCEEDED(hr) && cmyk) {
        Ref<IZNTColorManagement> management;
        Ref<IZNTColorSpace> rgb;
        Ref<IZNTRasterCanvasDescriptorSetup> raster;
        hr = engine->get_ColorManagement(&management);
        if (SUCCEEDED(hr))
            hr = management->QueryEmbeddedColorSpace(tovuZNTColorSpaceTypeRGB, &rgb);
        // The canvas works in CMYK while its device space is the embedded RGB one, so SavePng can
        // encode both kinds of canvas as RGB.
        if (SUCCEEDED(hr))
            hr = setup->put_ColorSpaceType(tovuZNTColorSpaceTypeCMYK);
        if (SUCCEEDED(hr))
            hr = setup->SetDeviceColorSpace(rgb.p, tovuZNTColorRenderingIntentRelativeColorimetric, VARIANT_FALSE,
                tovuZNTColorConversionRuleByColorModel);
        if (SUCCEEDED(hr))
            hr = setup->QueryInterface(IID_IZNTRasterCanvasDescriptorSetup, raster.Out());
        if (SUCCEEDED(hr))
            hr = raster->put_UseSpotColors(VARIANT_TRUE);
        // One component is enough for the single spot ink that DrawSpot uses.
        if (SUCCEEDED(hr))
            hr = raster->put_SpotColorComponentCount(1);
    }
    if (SUCCEEDED(hr))
        hr = setup->CreateDescriptor(&descriptor);
    if (SUCCEEDED(hr))
        hr = engine->CreateCanvas(descriptor.p, canvas);
    return hr;
}

// A spot ink over cyan, overprinting on the left and knocking out on the right.
void DrawSpot(Sheet& s)
{
    Ref<IZNTColorManagement> management;
    Ref<IZNTColorSpace> rgb;
    Ref<IZNTSpotColorSpace> spot;
    s.engine->get_ColorManagement(&management);
    management->QueryEmbeddedColorSpace(tovuZNTColorSpaceTypeRGB, &rgb);
    const Ref<IZNTColor> white = s.Rgb(0xFFFFFFFF), gold = s.Rgb(0xFFD4A017);
    BSTR name = SysAllocString(u"Sampler Gold");
    // The result is kept aside so that the name is freed before a failure can return. That return
    // comes before anything is drawn.
    const HRESULT hr = management->CreateSpotColorSpace(name, nullptr, rgb.p, white.p, gold.p, nullptr, &spot);
    SysFreeString(name);
    if (!Check(hr, "the spot ink"))
        return;
    Ref<IZNTColor> cyan, ink;
    s.factory->CreateColor(tovuZNTColorSpaceTypeCMYK, &cyan);
    Ref<IZNTCMYKColor> cmyk;
    cyan->QueryInterface(IID_IZNTCMYKColor, cmyk.Out());
    // Full cyan without magenta, yellow or black, and opaque.
    const Color_CMYKA8 value{255, 0, 0, 0, 255};
    cmyk->put_CMYKA8(&value);
    s.Fill()->putref_Color(cyan.p);
    s.Rect(430, 340, 620, 410);
    s.factory->CreateColor(tovuZNTColorSpaceTypeSpot, &ink);
    // A colour made as a spot colour does not yet name its ink. It is tied to the new space first
    // and then given its tint, 255 being the full strength.
    ink->putref_ColorSpace(spot.p);
    Ref<IZNTSpotColor> tint;
    ink->QueryInterface(IID_IZNTSpotColor, tint.Out());
    tint->put_Tint8(255);
    s.Fill()->putref_Color(ink.p);
    // Only the first gold rectangle is inside the bracket, so the cyan stays under its ink. The
    // second is drawn after the close with the same fill and removes the cyan beneath it.
    LONG overprint = -1;
    s.canvas->BracketOpenOverprint(&overprint);
    s.Rect(450, 350, 520, 400);
    s.canvas->BracketClose(overprint);
    s.Rect(530, 350, 600, 400);
}

bool Render(
    IZNTEngine* engine, IZNTClassFactory* factory, IZNTImage* checker, bool cmyk, bool text, const std::string& out)
{
    Ref<IZNTCanvas2> canvas;
    if (!Check(MakeCanvas(engine, cmyk, &canvas), "the canvas"))
        return false;
    Sheet sheet{engine, factory, canvas.p};
    // The page has to be started, here in white, before anything can be drawn on it.
    const HRESULT hr = canvas->SetFirstTile(sheet.Rgb(0xFFFFFFFF).p);
    if (!Check(hr, "the page"))
        return false;
    if (text)
        DrawTextSheet(sheet);
    else {
        DrawSheet(sheet, checker);
        DrawCaptions(sheet);
    }
    // The ink needs the spot component that MakeCanvas adds only for CMYK. It is drawn last, over
    // the finished sheet, so its fill colour need not be put back.
    if (cmyk)
        DrawSpot(sheet);
    // The result depends on the canvas, the page and the saving. A single figure that fails is
    // printed by Check but does not turn it false.
    if (!Check(SavePng(canvas.p, out), "saving"))
        return false;
    std::printf("%s\n", out.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : ".";
    // Declared before every Ref, so it is destroyed after them, on the early returns too. Declared
    // later, it would still find the engine and the images alive and end with an error.
    const example::Session session; // shuts down at the end; fails if an object outlived the run
    Ref<IZNTEngine> engine;
    if (!Check(Create(CLSID_ZNTEngine, engine), "the engine"))
        return 1;
    Ref<IZNTClassFactory> factory;
    engine->get_ClassFactory(&factory);
    Ref<IZNTImage> checker;
    if (!Check(MakeChecker(factory.p, &checker), "the checkerboard"))
        return 1;
    // The three sheets share the engine, factory and checkerboard, but each has its own canvas.
    // The results are stored first and combined afterwards, so one failed sheet does not keep the
    // others from being written.
    const bool rgb = Render(engine.p, factory.p, checker.p, false, false, folder + "/sampler.png");
    const bool cmyk = Render(engine.p, factory.p, checker.p, true, false, folder + "/sampler-cmyk.png");
    const bool text = Render(engine.p, factory.p, checker.p, false, true, folder + "/sampler-text.png");
    return rgb && cmyk && text ? 0 : 1;
}
