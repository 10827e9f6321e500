// Text objects recorded, saved, loaded and played: the played picture must equal
// the direct one pixel for pixel, and the records are those of the stored format.
#include "RecordingFixture.h"

#include <KwCore/Strings.h>
#include <ZNTText.h>

namespace {

using namespace test;
using ZNT::Recording::ZNTFGroupTextObject;

// The blank, direct and recorded pages all start with this colour, so the differences counted
// against the blank page come from the text alone.
constexpr std::uint32_t kClear = 0xFFF8F4EC;

// This changes the canvas's own fill, so it holds for later draws until the next call. A failed
// ASSERT leaves only this function; the scene goes on with the old colour.
void Ink(Engine& e, IZNTCanvas2* c, std::uint32_t argb)
{
    ComPtr<IZNTFill> fill;
    ASSERT_EQ(c->get_Fill(fill.Put()), S_OK);
    fill->putref_Color(e.Rgb(argb).Get());
}

using Scene = std::function<void(Engine&, IZNTCanvas2*)>;

// Each scene runs three times, on a raster canvas and on a recording of each caching type. It must
// therefore make its own objects and do the same on every run, and take nothing from the canvas
// that only one kind could answer.
const struct
{
    const char* name;
    Scene draw;
} kScenes[] = {
    {"point text, drawn twice at offsets",
        [](Engine& e, IZNTCanvas2* c) {
            Ink(e, c, 0xFF202080);
            c->TextTransformTranslate(4, 6);
            const auto text = FormattedText(e, u"Ag\u00e9y", 18);
            EXPECT_EQ(c->TextObjectCreatePoint(text.Get()), S_OK);
            EXPECT_EQ(c->TextObjectDraw(VARIANT_FALSE), S_OK);
            // The colour changes between two draws of one text object, so the played picture is
            // right only if each draw uses the fill of its own moment, not the one from when the
            // object was created.
            Ink(e, c, 0xFFC03010);
            EXPECT_EQ(c->TextObjectDrawOffset(30, 26, 0, VARIANT_FALSE), S_OK);
        }},
    {"wrapped rectangle text under a rotated text transformation",
        [](Engine& e, IZNTCanvas2* c) {
            Ink(e, c, 0xFF106030);
            c->TextTransformTranslate(6, 2);
            c->TextTransformRotate(0.15);
            const auto text = FormattedText(e, u"Wrapped lines of text here", 11);
            EXPECT_EQ(c->TextObjectCreateRect(text.Get(), 60, 56, VARIANT_TRUE), S_OK);
            EXPECT_EQ(c->TextObjectDraw(VARIANT_FALSE), S_OK);
        }},
    {"text along a curve, drawn as geometry",
        [](Engine& e, IZNTCanvas2* c) {
            Ink(e, c, 0xFF803080);
            ComPtr<IZNTPath> curve;
            ASSERT_EQ(e.engine->CreatePath(curve.Put()), S_OK);
            curve->MoveToXY(4, 50);
            const Kestrum::DPoint bend[] = {{24, 4}, {56, 4}, {76, 50}};
            // The three points make one cubic segment: it starts at the current point (4, 50),
            // takes the first two as controls and ends at (76, 50).
            curve->PolyBezierTo(bend, 3);
            const auto text = FormattedText(e, u"Curved text", 12);
            EXPECT_EQ(c->TextObjectCreateCurve(text.Get(), curve.Get(), nullptr, VARIANT_FALSE, VARIANT_FALSE), S_OK);
            EXPECT_EQ(c->TextObjectDraw(VARIANT_TRUE), S_OK);
        }},
    {"smooth curve text under its own transformation, and area text",
        [](Engine& e, IZNTCanvas2* c) {
            Ink(e, c, 0xFF305020);
            ComPtr<IZNTPath> curve;
            ASSERT_EQ(e.engine->CreatePath(curve.Put()), S_OK);
            curve->MoveToXY(0, 20);
            // The controls lie on opposite sides of the line from (0, 20) to (60, 20), so the
            // curve bends both ways and the letters turn in both directions.
            const Kestrum::DPoint bend[] = {{20, 0}, {40, 40}, {60, 20}};
            curve->PolyBezierTo(bend, 3);
            Kestrum::Transformation2D placed{1.1, 0, 4, 0, 0.9, 2};
            const auto wave = FormattedText(e, u"Smooth wave", 10);
            EXPECT_EQ(c->TextObjectCreateCurveSmooth(wave.Get(), curve.Get(), &placed, 2.5), S_OK);
            EXPECT_EQ(c->TextObjectDraw(VARIANT_FALSE), S_OK);
            ComPtr<IZNTMultiPath> area;
            ASSERT_EQ(e.engine->CreateMultiPath(area.Put()), S_OK);
            ComPtr<IZNTPath> disc;
            ASSERT_EQ(e.engine->CreatePath(disc.Put()), S_OK);
            const Kestrum::DPoint centre{44, 40};
            // The circle reaches from 26 to 62 in x and from 22 to 58 in y, so the whole area lies
            // on the 80 x 60 page.
            disc->AddCircle(&centre, 18);
            area->AddPath(-1, disc.Get());
            const auto inside = FormattedText(e, u"Text filling a round area", 7);
            // The curve text is not destroyed first: creating a text object replaces the current
            // one.
            EXPECT_EQ(c->TextObjectCreateArea(inside.Get(), area.Get(), nullptr, VARIANT_TRUE), S_OK);
            EXPECT_EQ(c->TextObjectDraw(VARIANT_FALSE), S_OK);
        }},
    {"a text drawn, changed by one character and drawn again",
        [](Engine& e, IZNTCanvas2* c) {
            Ink(e, c, 0xFF000000);
            c->TextTransformTranslate(4, 4);
            const auto text = FormattedText(e, u"Mode", 16);
            EXPECT_EQ(c->TextObjectCreatePoint(text.Get()), S_OK);
            EXPECT_EQ(c->TextObjectDraw(VARIANT_FALSE), S_OK);
            ULONG codePoint = u'X', position = 0;
            // The same object now reads "XMode". A recording that knew texts by identity alone
            // would play "Mode" twice, so the change has to reach the stored data.
            EXPECT_EQ(text->InsertCodePoints(&codePoint, &position, 1), S_OK);
            c->TextTransformTranslate(0, 28);
            EXPECT_EQ(c->TextObjectCreatePoint(text.Get()), S_OK);
            EXPECT_EQ(c->TextObjectDraw(VARIANT_FALSE), S_OK);
        }},
    {"text objects pushed, replaced, popped and destroyed",
        [](Engine& e, IZNTCanvas2* c) {
            Ink(e, c, 0xFF2040A0);
            c->TextTransformTranslate(2, 4);
            const auto outer = FormattedText(e, u"Outer", 14), inner = FormattedText(e, u"In", 20);
            EXPECT_EQ(c->TextObjectCreatePoint(outer.Get()), S_OK);
            EXPECT_EQ(c->TextObjectPush(), S_OK);
            EXPECT_EQ(c->TextObjectCreateRect(inner.Get(), 40, 30, VARIANT_FALSE), S_OK);
            EXPECT_EQ(c->TextObjectDrawOffset(30, 24, 0, VARIANT_FALSE), S_OK);
            EXPECT_EQ(c->TextObjectPop(), S_OK);
            // The pop brought back the outer text, so this draws "Outer" although "In" was the
            // last object created.
            EXPECT_EQ(c->TextObjectDraw(VARIANT_FALSE), S_OK);
            EXPECT_EQ(c->TextObjectDestroy(), S_OK);
            // Without a text object the draw is refused on both canvases, and not recorded.
            EXPECT_EQ(c->TextObjectDraw(VARIANT_FALSE), ZNT_E_NO_TEXT_OBJECT);
        }},
};

// The pixel rectangle around every pixel that differs between two pictures of the
// page, one pixel a page unit.
Kestrum::DRect MarkedPixels(const Bytes& a, const Bytes& b)
{
    // The row length is derived from the page height: 19200 bytes over 60 rows give 320, four
    // bytes for each of 80 pixels. The check below fails if rows are padded, which would not match
    // the page.
    const std::size_t stride = a.size() / static_cast<std::size_t>(kHeight);
    EXPECT_EQ(stride, 4 * static_cast<std::size_t>(kWidth));
    Kestrum::DRect marked;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) {
            // Whole-number division comes before the conversion, so all four bytes of a pixel give
            // the same corner. Byte 1290 lies 10 bytes into row 4, which is pixel 2, and marks the
            // rectangle 2, 4 to 3, 5.
            const double x = static_cast<double>((i % stride) / 4), y = static_cast<double>(i / stride);
            marked.Include(Kestrum::DRect(x, y, x + 1, y + 1));
        }
    return marked;
}

TEST(TextRecords, EveryTextObjectPlaysAsDrawnDirectly)
{
    Engine e;
    auto blank = e.Raster();
    ASSERT_EQ(blank->SetFirstTile(e.Rgb(kClear).Get()), S_OK);
    const Bytes blankPixels = Pixels(blank.Get());
    for (const auto& scene : kScenes) {
        auto direct = e.Raster();
        ASSERT_EQ(direct->SetFirstTile(e.Rgb(kClear).Get()), S_OK);
        scene.draw(e, direct.Get());
        const Bytes directPixels = Pixels(direct.Get());
        // This guards against a scene that draws next to nothing, for which every later comparison
        // would pass. More than 200 differing bytes means at least 51 pixels.
        EXPECT_GT(CountDifferences(directPixels, blankPixels), 200) << scene.name;
        for (Scheme scheme : {Scheme::Limited, Scheme::Unlimited}) {
            const Bytes recorded = Record(
                e, kClear, [&](IZNTCanvas2* canvas) { scene.draw(e, canvas); }, scheme);
            // The recording's bounds hold every pixel the text marked (within the
            // pixel that antialiasing touches at an edge).
            auto stream = ComPtr<IStream>::Adopt(new MemoryStream(recorded));
            ComPtr<IZNTFile> file;
            ASSERT_EQ(e.engine->LoadFile(stream.Get(), file.Put()), S_OK);
            Kestrum::DRect bounds;
            ASSERT_EQ(file.As<IZNTFileHelper>()->QueryBounds(&bounds), S_OK);
            const Kestrum::DRect marked = MarkedPixels(directPixels, blankPixels);
            // An edge at 6.7 already colours pixel 6, so marked.xmin is 6 while the true bound is
            // 6.7; the extra 1 allows for that. The four checks work in one direction only: bounds
            // that are too large still pass.
            EXPECT_LE(bounds.xmin, marked.xmin + 1) << scene.name;
            EXPECT_LE(bounds.ymin, marked.ymin + 1) << scene.name;
            EXPECT_GE(bounds.xmax, marked.xmax - 1) << scene.name;
            EXPECT_GE(bounds.ymax, marked.ymax - 1) << scene.name;
            auto played = e.Raster();
            // The target starts black, not in kClear, so the pictures can match only if playback
            // also paints the recorded page colour.
            ASSERT_EQ(played->SetFirstTile(e.Rgb(0xFF000000).Get()), S_OK);
            // The rectangle is the page itself, so playback runs at scale one; only then can the
            // pixels be compared exactly with the direct drawing.
            EXPECT_EQ(Play(e, recorded, played.Get(), {0, 0, kWidth, kHeight}), S_OK) << scene.name;
            EXPECT_EQ(CountDifferences(directPixels, Pixels(played.Get())), 0) << scene.name;
        }
    }
}

// A point text is stored as itself followed by the rectangle it measures to; a
// draw without an offset is stored as one at (0, 0); a push and a pop are stored
// only when accepted, a destroy always.
TEST(TextRecords, RecordsFollowTheStoredFormat)
{
    Engine e;
    const Bytes recorded = Record(e, kClear, [&](IZNTCanvas2* c) {
        const auto text = FormattedText(e, u"Rec", 12);
        // Nothing pushed: the core refuses the pop, and nothing is stored.
        EXPECT_TRUE(FAILED(c->TextObjectPop()));
        EXPECT_EQ(c->TextObjectCreatePoint(text.Get()), S_OK);
        EXPECT_EQ(c->TextObjectPush(), S_OK);
        EXPECT_EQ(c->TextObjectPop(), S_OK);
        EXPECT_EQ(c->TextObjectDraw(VARIANT_FALSE), S_OK);
        EXPECT_EQ(c->TextObjectDestroy(), S_OK);
    });
    // The create gives 1 and 2, the text and its measured rectangle. Push, pop, draw and destroy
    // follow as 7, 8, 6 and 9. Had the refused pop been stored, an 8 would stand at the front.
    EXPECT_EQ(GroupIndices(recorded, ZNTFGroupTextObject), (std::vector<int>{1, 2, 7, 8, 6, 9}));
}

} // namespace
