// Text objects drawn and enumerated on a raster canvas.
#include "CancelTracker.h"
#include "TextDrawFixture.h"

#include <ZNTText.h>

#include <map>
#include <numbers>

using namespace TextDrawTest;
using RasterTest::RasterFixture;

namespace {

constexpr char16_t kPangram[] = u"Sphinx of black quartz, judge my vow";

// An enumeration of the current text object.
ComPtr<IZNTTextPathEnum> Enumerate(IZNTCanvas2* canvas, tovuZNTTextPathEnumOpts options)
{
    // A failure is recorded but does not stop the test, so the result may be null and callers that
    // walk it have to check.
    ComPtr<IZNTTextPathEnum> paths;
    EXPECT_EQ(canvas->TextObjectPathEnum(options, paths.Put()), S_OK);
    return paths;
}

// One character's advance box in the units of the text layout, with the index of that character in
// the snapshot's text. The tests use the index to recognise blanks.
struct TaggedBox
{
    Kestrum::DRect box;
    std::uint32_t position;
};

// The advance boxes of the current text object, with the position of each character.
std::vector<TaggedBox> AdvanceBoxes(IZNTCanvas2* canvas)
{
    std::vector<TaggedBox> boxes;
    const auto paths = Enumerate(canvas, tovuZNTTextPathEnumOptsAdvanceBoxes);
    ComPtr<IZNTPath> path;
    // GetNextPath answers S_OK for each path and something else once the set is used up. A null
    // enumeration gives an empty list.
    while (paths && paths->GetNextPath(path.Put(), nullptr) == S_OK) {
        TaggedBox tagged{};
        double gid = -1;
        path->QueryBounds(&tagged.box);
        path->get_GID(&gid);
        // With the advance box option the GID does not name a glyph: it carries the character's
        // position as a double. Link enumeration uses the same field for a run index.
        tagged.position = static_cast<std::uint32_t>(gid);
        boxes.push_back(tagged);
    }
    return boxes;
}

// Boxes grouped by line (their bottom edge), top line first.
std::vector<std::vector<TaggedBox>> Lines(const std::vector<TaggedBox>& boxes)
{
    // The key is the bottom edge in thousandths, rounded, so boxes whose edges differ by floating
    // point noise share a line: 20.0 and 20.0000001 both become 20000. The map sorts ascending,
    // which puts the top line first where y grows downward. Within a line the order of enumeration
    // is kept.
    std::map<long, std::vector<TaggedBox>> byBottom;
    for (const auto& b : boxes)
        byBottom[std::lround(b.box.ymax * 1000)].push_back(b);
    std::vector<std::vector<TaggedBox>> lines;
    for (auto& [bottom, line] : byBottom)
        lines.push_back(std::move(line));
    return lines;
}

} // namespace

TEST(TextObjects, BitmapAndOutlineGlyphsAgreeWithinAPixel)
{
    const struct
    {
        const char* name;
        double angle; // degrees, of the text transformation
        bool bottomUp;
    } cases[] = {{"upright", 0, false}, {"rotated", 30, false}, {"bottom-up", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Coverage> pictures;
        // Pass 0 draws glyph bitmaps and pass 1 draws outlines, each on a fresh canvas, so
        // pictures[0] and pictures[1] differ in nothing but the way of drawing.
        for (int geometry = 0; geometry < 2; ++geometry) {
            RasterFixture f(480, 240);
            ZNT::ZNTCanvas& canvas = Core(f.canvas.Get());
            if (c.bottomUp) {
                // Maps y to 240 - y, so the page counts upward from the bottom edge. The origin of
                // 160 set below falls on pixel row 80.
                Kestrum::Transformation2D flip{1, 0, 0, 0, -1, 240};
                ASSERT_EQ(f.canvas->PageTransformSet(&flip), S_OK);
                ASSERT_EQ(f.canvas->put_BottomUpPage(VARIANT_TRUE), S_OK);
                ASSERT_EQ(f.canvas->TextTransformTranslate(40, 160), S_OK);
            } else {
                ASSERT_EQ(f.canvas->TextTransformTranslate(40, 40), S_OK);
            }
            ASSERT_EQ(f.canvas->TextTransformRotate(c.angle * std::numbers::pi / 180), S_OK);
            ComPtr<IZNTFill> fill;
            ASSERT_EQ(f.canvas->get_Fill(fill.Put()), S_OK);
            ASSERT_EQ(fill->putref_Color(f.Rgb(0, 0, 0).Get()), S_OK);
            const TextSpec text(u"Hamburgefonstiv", DejaVu(36));
            // The snapshot goes straight to the canvas core here, without a formatted text object
            // in between.
            ASSERT_EQ(canvas.InitializeTextRenderer(
                          TextObjectTypeRect, text.Get(), nullptr, nullptr, nullptr, 400, 60, false, false, false, 0),
                S_OK);
            ASSERT_EQ(f.canvas->TextObjectDraw(geometry ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
            pictures.emplace_back(f);
        }
        const Coverage& bitmap = pictures[0];
        const Coverage& outline = pictures[1];
        // Makes sure there is enough ink for the comparisons to mean something: two blank pictures
        // would agree as well.
        ASSERT_GT(outline.Sum(), 500.0);
        const auto a = bitmap.Centroid(), b = outline.Centroid();
        const auto boxA = bitmap.InkBounds(), boxB = outline.InkBounds();
        // The centroid averages over all the ink and so can be held to half a pixel. The bounds
        // hang on single rows and columns at the edge and get a whole one.
        EXPECT_NEAR(a.x, b.x, 0.5);
        EXPECT_NEAR(a.y, b.y, 0.5);
        EXPECT_NEAR(boxA.xmin, boxB.xmin, 1.0);
        EXPECT_NEAR(boxA.ymin, boxB.ymin, 1.0);
        EXPECT_NEAR(boxA.xmax, boxB.xmax, 1.0);
        EXPECT_NEAR(boxA.ymax, boxB.ymax, 1.0);
        // The amount of ink may differ by 3 percent, since the two ways need not cover the edge
        // pixels alike.
        EXPECT_NEAR(bitmap.Sum(), outline.Sum(), 0.03 * outline.Sum());
        // ZNT_TEST_PICTURES=1 writes them for a look.
        if (::testing::Test::HasFailure() || std::getenv("ZNT_TEST_PICTURES"))
            WritePictures(std::string("glyphs-") + c.name, bitmap, outline);
    }
}

TEST(TextObjects, JustifiedLinesEndAtTheRightEdge)
{
    RasterFixture f(400, 400);
    TextSpec text(u"Sphinx of black quartz, judge my vow. Pack my box with five dozen liquor jugs.", DejaVu(16));
    // Set before the text is laid out. Of the paragraph options, 3 is the one under which full
    // lines reach both edges.
    text.format->put_ParagraphOption1(3);
    constexpr double kWidth = 180;
    ASSERT_EQ(Core(f.canvas.Get())
                  .InitializeTextRenderer(
                      TextObjectTypeRect, text.Get(), nullptr, nullptr, nullptr, kWidth, 400, false, true, false, 0),
        S_OK);
    const auto lines = Lines(AdvanceBoxes(f.canvas.Get()));
    // The last line is not justified, so three lines leave at least two to check.
    ASSERT_GE(lines.size(), 3u);
    const std::u16string& s = text.snapshot.text;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        // Start values beyond any box, so the first character that is not a blank sets both. A
        // line of blanks alone would fail the checks.
        double left = 1e9, right = -1e9;
        for (const auto& b : lines[i]) {
            if (s[b.position] == u' ')
                continue; // blanks at the line's end hang
            left = std::min(left, b.box.xmin);
            right = std::max(right, b.box.xmax);
        }
        EXPECT_NEAR(left, 0.0, 1e-6) << "line " << i;
        EXPECT_NEAR(right, kWidth, 1e-6) << "line " << i;
    }
    double lastRight = 0;
    for (const auto& b : lines.back())
        lastRight = std::max(lastRight, b.box.xmax);
    // A whole unit short of the edge, so a last line that had been stretched to 180 would fail.
    EXPECT_LT(lastRight, kWidth - 1) << "the last line keeps its start alignment";
}

TEST(TextObjects, ExactLineSpacingPutsBaselinesThatFarApartAndBreaksIgnoreTheZoom)
{
    RasterFixture f(400, 400);
    TextSpec text(kPangram, DejaVu(14));
    // Exact spacing takes the place of the font's own line height, so the distance checked below
    // is 20 whatever the font measures.
    text.format->SetLineSpacing(20, tovuZNTLineSpacingTypeExact);
    std::vector<std::vector<std::uint32_t>> breaks;
    // The zoom is set on the page before the object is made, so the layout could see it. Text and
    // width stay the same, and the breaks must not move at ten times the size.
    for (const double zoom : {1.0, 10.0}) {
        Kestrum::Transformation2D page = Kestrum::Transformation2D::Scaling(zoom, zoom);
        ASSERT_EQ(f.canvas->PageTransformSet(&page), S_OK);
        ASSERT_EQ(Core(f.canvas.Get())
                      .InitializeTextRenderer(
                          TextObjectTypeRect, text.Get(), nullptr, nullptr, nullptr, 120, 400, false, true, false, 0),
            S_OK);
        const auto lines = Lines(AdvanceBoxes(f.canvas.Get()));
        ASSERT_GE(lines.size(), 3u);
        breaks.emplace_back();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // A line is known by the position of its first character. Two layouts with equal lists
            // have the same number of lines and break at the same places.
            breaks.back().push_back(lines[i].front().position);
            if (i > 0) {
                // The first line has no predecessor. The distance is 20 at both zooms, which also
                // shows that the boxes come in text units and not in pixels.
                EXPECT_NEAR(lines[i].front().box.ymax - lines[i - 1].front().box.ymax, 20.0, 1e-9);
            }
        }
    }
    EXPECT_EQ(breaks[0], breaks[1]);
}

TEST(TextObjects, UnderlinedGlyphsOnAStraightBaselineGetOneUnderline)
{
    // The font may be underlined after the text object is made: the draw follows the font.
    for (const bool afterwards : {false, true}) {
        SCOPED_TRACE(afterwards ? "underlined after the object is made" : "underlined before");
        RasterFixture f(400, 100);
        auto font = DejaVu(40);
        // The font object is shared with the text, so the flag can be set on either side of the
        // creation and must give the same outlines.
        if (!afterwards)
            font->put_Underline(VARIANT_TRUE);
        const TextSpec text(u"one two", font);
        ASSERT_EQ(Core(f.canvas.Get())
                      .InitializeTextRenderer(
                          TextObjectTypeRect, text.Get(), nullptr, nullptr, nullptr, 400, 100, false, false, false, 0),
            S_OK);
        if (afterwards)
            font->put_Underline(VARIANT_TRUE);
        const auto outlines = PathBounds(Enumerate(f.canvas.Get(), tovuZNTTextPathEnumOptsDefault).Get());
        // Seven glyphs (the blank's outline is empty) and one underline below them.
        ASSERT_EQ(outlines.size(), 8u);
        // The underline is enumerated after the glyphs, so it is the last path. The loop below
        // stops one short of it.
        const Kestrum::DRect underline = outlines.back();
        double left = 1e9, right = -1e9, bottom = -1e9;
        for (std::size_t i = 0; i + 1 < outlines.size(); ++i) {
            // The blank between the words has an empty box that must not take part in the minimum
            // and maximum.
            if (outlines[i].IsEmpty())
                continue;
            left = std::min(left, outlines[i].xmin);
            right = std::max(right, outlines[i].xmax);
            bottom = std::max(bottom, outlines[i].ymax);
        }
        // One line has to span both words and the blank between them.
        EXPECT_LE(underline.xmin, left);
        EXPECT_GE(underline.xmax, right);
        // y grows downward. Round letters such as "o" reach slightly below the baseline, hence the
        // allowance of one unit.
        EXPECT_GT(underline.ymin, bottom - 1) << "below the baseline";
        // The post table's thickness: 90 of 2048 units.
        EXPECT_NEAR(underline.ymax - underline.ymin, 90.0 * 40 / 2048, 1e-6);
    }
}

TEST(TextObjects, TextInARingStaysOutOfTheHoleAndTheFitAnswerFlips)
{
    for (const bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        RasterFixture f(400, 400);
        if (bottomUp) {
            // Maps y to 400 - y. The ring is centred at 200, so it lies in the same place in both
            // passes.
            Kestrum::Transformation2D flip{1, 0, 0, 0, -1, 400};
            ASSERT_EQ(f.canvas->PageTransformSet(&flip), S_OK);
            ASSERT_EQ(f.canvas->put_BottomUpPage(VARIANT_TRUE), S_OK);
        }
        const TextSpec text(kPangram, DejaVu(12));
        // Lays the text out in a ring around (200, 200), checks the four corners of each
        // character's box against both radii and returns the canvas's answer on the fit. The
        // placement is checked whether or not the text fits, so text that is too long must not
        // spill over either.
        const auto fitsIn = [&](double outer, double inner) {
            ComPtr<IZNTMultiPath> ring;
            EXPECT_EQ(f.engine->CreateMultiPath(ring.Put()), S_OK);
            auto outside = f.Path(), hole = f.Path();
            Kestrum::DPoint centre{200, 200}, r1{outer, outer}, r2{inner, inner};
            outside->AddEllipse(&centre, &r1, 0);
            hole->AddEllipse(&centre, &r2, 0);
            hole->Reverse(); // a hole by winding
            ring->InsertPath(0, outside.Get());
            ring->InsertPath(1, hole.Get());
            EXPECT_EQ(Core(f.canvas.Get())
                          .InitializeTextRenderer(TextObjectTypeArea, text.Get(), nullptr, ring.Get(), nullptr, 0, 0,
                              false, true, false, 0),
                S_OK);
            for (const auto& b : AdvanceBoxes(f.canvas.Get())) {
                if (text.snapshot.text[b.position] == u' ')
                    continue;
                for (const Kestrum::DPoint p : {Kestrum::DPoint{b.box.xmin, b.box.ymin}, {b.box.xmax, b.box.ymin},
                         {b.box.xmin, b.box.ymax}, {b.box.xmax, b.box.ymax}}) {
                    // Distance of the corner from the ring's centre. A corner at (200, 350) gives
                    // 150, which is just allowed for an outer radius of 150.
                    const double r = std::hypot(p.x - 200, p.y - 200);
                    EXPECT_LE(r, outer + 1e-6);
                    EXPECT_GE(r, inner - 1e-6);
                }
            }
            VARIANT_BOOL fits = VARIANT_FALSE;
            // Asked without drawing: the layout made for the enumeration is enough to answer.
            EXPECT_EQ(f.canvas->DoesTextFullyFitsInGeometry(&fits), S_OK);
            return fits != VARIANT_FALSE;
        };
        // The same text at the same size in both calls, so the room in the ring alone decides the
        // answer.
        EXPECT_TRUE(fitsIn(150, 40));
        EXPECT_FALSE(fitsIn(50, 20));
    }
}

TEST(TextObjects, OnACircleGlyphMiddlesLieOnTheRadius)
{
    RasterFixture f(400, 400);
    auto circle = f.Path();
    Kestrum::DPoint centre{200, 200}, radii{120, 120};
    ASSERT_EQ(circle->AddEllipse(&centre, &radii, 0), S_OK);
    const TextSpec text(u"round and round", DejaVu(16));
    // The processor is driven directly, without the canvas's text object. Text and path have to be
    // set before PrepareForDrawing, which makes the lines that Draw then walks.
    ZNTTextProcessor processor(f.engine.Get());
    ASSERT_EQ(processor.SetFormattedText(text.Get(), false), S_OK);
    ASSERT_EQ(processor.SetPath(circle.Get()), S_OK);
    const Kestrum::Transformation2D identity;
    ASSERT_EQ(
        processor.PrepareForDrawing(TextObjectTypeCurve, 0.01, nullptr, &identity, false, false, false, false), S_OK);
    // The state of the callback. The lambda captures nothing, so whatever it needs travels through
    // the context pointer.
    struct Middles
    {
        ZNTTextProcessor* processor;
        std::vector<double> radii;
    } middles{&processor, {}};
    ASSERT_EQ(processor.Draw(
                  f.canvas.Get(), identity,
                  [](const ZNTTextFormatter*, void* context, int, std::size_t& count) -> HRESULT {
                      auto& m = *static_cast<Middles*>(context);
                      // Reports how many glyphs of the line info were taken, the skipped ones
                      // included.
                      count = m.processor->GetLineInfoSize();
                      for (std::uint32_t i = 0; i < count; ++i) {
                          const GlyphInfo& g = m.processor->GetLineInfoGlyph(i);
                          // Values from ContinuationGlyph upward mark entries that have no glyph
                          // of their own, so they have no middle to measure.
                          if (g.glyph >= CharFlags::ContinuationGlyph)
                              continue;
                          // Half the advance along the glyph's turned x axis from its pen.
                          const double x = g.transform.tx + g.realAdvance / 2 * g.transform.a;
                          // (a, c) is the direction of the glyph's x axis. At the top of the
                          // circle it is (1, 0), so a pen at (195, 80) with an advance of 10 has
                          // its middle at (200, 80), which is 120 from the centre.
                          const double y = g.transform.ty + g.realAdvance / 2 * g.transform.c;
                          m.radii.push_back(std::hypot(x - 200, y - 200));
                      }
                      // Emptied once the glyphs are read, so the next run does not collect them a
                      // second time.
                      m.processor->ClearLineInfo();
                      return S_OK;
                  },
                  &middles, true, nullptr, tovuZNTTextPathEnumOptsDefault, nullptr, 0, 0),
        S_OK);
    // The loop below would pass on an empty list, so this shows that the callback ran and saw the
    // glyphs.
    ASSERT_GT(middles.radii.size(), 10u);
    for (const double r : middles.radii)
        EXPECT_NEAR(r, 120.0, 0.02);
}

namespace {

// The pens of every drawn glyph of a prepared processor, as its runs end.
struct Pens
{
    // Not owned. The processor has to outlive the draw that calls Collect.
    ZNTTextProcessor* processor;
    std::vector<GlyphInfo> glyphs;

    // Static, so it can be passed as a plain callback. The Pens object comes back through the
    // context pointer.
    static HRESULT Collect(const ZNTTextFormatter*, void* context, int, std::size_t& count)
    {
        auto& self = *static_cast<Pens*>(context);
        // Counts each entry of the line info, while the list below keeps those that stand for a
        // glyph.
        count = self.processor->GetLineInfoSize();
        for (std::uint32_t i = 0; i < count; ++i)
            if (self.processor->GetLineInfoGlyph(i).glyph < CharFlags::ContinuationGlyph)
                self.glyphs.push_back(self.processor->GetLineInfoGlyph(i));
        // Comes last because the loop above still reads the line info. The copies in the list stay
        // valid afterwards.
        self.processor->ClearLineInfo();
        return S_OK;
    }
};

} // namespace

TEST(TextObjects, ASmoothCurvesOffsetMovesAStraightBaselineSideways)
{
    RasterFixture f(400, 200);
    auto line = f.Path();
    const Kestrum::DPoint from{20, 100}, to{380, 100};
    ASSERT_EQ(line->MoveTo(&from), S_OK);
    ASSERT_EQ(line->LineTo(&to), S_OK);
    const TextSpec text(u"level", DejaVu(20));
    for (const double offset : {0.0, 5.0}) {
        ZNTTextProcessor processor(f.engine.Get());
        ASSERT_EQ(processor.SetFormattedText(text.Get(), false), S_OK);
        ASSERT_EQ(processor.SetPath(line.Get()), S_OK);
        processor.SetSmoothCurveText(true);
        // For this line the direction is (360, 0), so an offset of 5 gives (0, 360) * 5 / 360 =
        // (0, 5) and the pens lie at y = 105. The pass with 0 is the control: the pens stay on the
        // line at 100. Offset and smooth mode are set before PrepareForDrawing.
        processor.SetBaselineOffset(offset);
        const Kestrum::Transformation2D identity;
        ASSERT_EQ(processor.PrepareForDrawing(TextObjectTypeCurve, 0.01, nullptr, &identity, true, false, false, false),
            S_OK);
        Pens pens{&processor, {}};
        ASSERT_EQ(processor.Draw(f.canvas.Get(), identity, Pens::Collect, &pens, true, nullptr,
                      tovuZNTTextPathEnumOptsDefault, nullptr, 0, 0),
            S_OK);
        // One glyph for each letter of "level", so no letter was dropped at an end of the line.
        ASSERT_EQ(pens.glyphs.size(), 5u);
        // (−dy, dx) × offset / length for the segment's direction (1, 0): down by the offset.
        for (const auto& g : pens.glyphs)
            EXPECT_NEAR(g.transform.ty, 100 + offset, 1e-9) << offset;
    }
}

TEST(TextObjects, RectangleTextReportsWhetherItFitsAndItsRuns)
{
    RasterFixture f(400, 400);
    const TextSpec text(kPangram, DejaVu(14));
    // At a width of 100 the sentence needs several lines: 200 has room for them, 20 for hardly
    // more than one.
    for (const double height : {200.0, 20.0}) {
        ASSERT_EQ(Core(f.canvas.Get())
                      .InitializeTextRenderer(TextObjectTypeRect, text.Get(), nullptr, nullptr, nullptr, 100, height,
                          false, true, false, 0),
            S_OK);
        ASSERT_EQ(f.canvas->TextObjectDraw(VARIANT_TRUE), S_OK);
        VARIANT_BOOL fits = VARIANT_FALSE;
        ASSERT_EQ(f.canvas->DoesTextFullyFitsInGeometry(&fits), S_OK);
        // The 100 merely separates the two heights, so the expected answer is yes for 200 and no
        // for 20.
        EXPECT_EQ(fits != VARIANT_FALSE, height > 100) << height;
    }
    // Read from the object made last, the one that does not fit. One font, one script and one
    // paragraph give one run of each kind, however many lines the text is broken into.
    LONG runs = 0, scripts = 0, paragraphs = 0;
    EXPECT_EQ(f.canvas->get_TextRunCount(&runs), S_OK);
    EXPECT_EQ(f.canvas->get_TextScriptRunCount(&scripts), S_OK);
    EXPECT_EQ(f.canvas->get_TextParagraphRunCount(&paragraphs), S_OK);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(scripts, 1);
    EXPECT_EQ(paragraphs, 1);
    EXPECT_EQ(f.canvas->TextObjectDestroy(), S_OK);
    VARIANT_BOOL fits = VARIANT_FALSE;
    // The answer belongs to the object, so without one the call is refused instead of repeating
    // the last result.
    EXPECT_EQ(f.canvas->DoesTextFullyFitsInGeometry(&fits), ZNT_E_NO_TEXT_OBJECT);
}

TEST(TextObjects, VerticalJapaneseRunsInColumnsLeftward)
{
    RasterFixture f(400, 400);
    auto font = Kw::MakeObject<ZNTFont>();
    Kw::BString family(u"Noto Sans CJK JP");
    font->put_FamilyName(family.Get());
    font->put_Size(20);
    font->put_Width(20);
    TextSpec text(u"縦書きの日本語は右から左へ列を進めます", font);
    // The progression is changed in the snapshot itself, before the text is laid out.
    text.snapshot.content.blockProgression = tovuZNTBlockProgression1;
    ASSERT_EQ(Core(f.canvas.Get())
                  .InitializeTextRenderer(
                      TextObjectTypeRect, text.Get(), nullptr, nullptr, nullptr, 300, 100, false, true, false, 0),
        S_OK);
    const auto boxes = AdvanceBoxes(f.canvas.Get());
    // One box per character, so the loop below compares neighbours in reading order.
    ASSERT_EQ(boxes.size(), text.snapshot.text.size());
    const auto centre = [](const TaggedBox& b) {
        return Kestrum::DPoint{(b.box.xmin + b.box.xmax) / 2, (b.box.ymin + b.box.ymax) / 2};
    };
    // Within a column characters go down; the next column lies to the left.
    int columns = 1;
    for (std::size_t i = 1; i < boxes.size(); ++i) {
        const auto a = centre(boxes[i - 1]), b = centre(boxes[i]);
        if (std::fabs(a.x - b.x) < 1e-6) {
            EXPECT_GT(b.y, a.y) << i;
        } else {
            // A new column starts one line advance to the left, which is 20 for this font.
            EXPECT_NEAR(b.x, a.x - 20, 1e-6) << i;
            ++columns;
        }
    }
    // The text has 19 characters, so the columns hold 5, 5, 5 and 4.
    EXPECT_EQ(columns, 4); // five characters of 20 units in a column 100 long
}

TEST(TextObjects, ErrorDecorationsWaveInRedUnderTheMarkedCharacters)
{
    // Draws the text in black, with or without a marked range, and returns the number of red
    // pixels with the leftmost column that has one. With no red at all that column is the
    // picture's width.
    const auto redPixels = [](bool marked) {
        RasterFixture f(300, 80);
        ComPtr<IZNTFill> fill;
        EXPECT_EQ(f.canvas->get_Fill(fill.Put()), S_OK);
        EXPECT_EQ(fill->putref_Color(f.Rgb(0, 0, 0).Get()), S_OK);
        EXPECT_EQ(f.canvas->TextTransformTranslate(10, 10), S_OK);
        TextSpec text(u"speling misteak", DejaVu(24));
        if (marked)
            text.snapshot.content.errorDecorationRuns = {{true, 8}};
        EXPECT_EQ(Core(f.canvas.Get())
                      .InitializeTextRenderer(
                          TextObjectTypeRect, text.Get(), nullptr, nullptr, nullptr, 280, 60, false, false, false, 0),
            S_OK);
        EXPECT_EQ(f.canvas->TextObjectDraw(VARIANT_FALSE), S_OK);
        int width = 0, height = 0;
        const auto pixels = f.Pixels(width, height);
        // Taken from the buffer's size, so rows may be longer than width * 4 bytes.
        const std::size_t stride = pixels.size() / height;
        int red = 0, leftmost = width;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const BYTE* p = &pixels[y * stride + x * 4]; // blue, green, red, alpha
                // Counts pixels more than half opaque with strong red and little green. Black
                // glyphs fail on red, and the untouched background is not counted either, as the
                // unmarked text shows.
                if (p[3] > 128 && p[2] > 128 && p[1] < 64) {
                    ++red;
                    leftmost = std::min(leftmost, x);
                }
            }
        return std::pair{red, leftmost};
    };
    // The control: without a marked range nothing red is drawn, so the red counted next comes from
    // the decoration.
    EXPECT_EQ(redPixels(false).first, 0);
    const auto [red, leftmost] = redPixels(true);
    EXPECT_GT(red, 40);
    // "speling " is 8 characters of about 14 units: the wave starts under the second word.
    EXPECT_GT(leftmost, 10 + 7 * 12);
}

TEST(TextObjects, LinkEnumerationKeepsTheLinkedGlyphsAndTagsTheirArea)
{
    RasterFixture f(400, 100);
    TextSpec text(u"see the manual here", DejaVu(20));
    auto& c = text.snapshot.content;
    c.linksEnabled = true;
    // The last number of each run is its first character: "manual" covers 8 to 13, and the run at
    // 14 ends the link.
    c.linkRuns = {{false, u"", 0, 0}, {true, u"https://example.org/manual", 0, 8}, {false, u"", 0, 14}};
    ASSERT_EQ(Core(f.canvas.Get())
                  .InitializeTextRenderer(
                      TextObjectTypeRect, text.Get(), nullptr, nullptr, nullptr, 400, 100, false, false, false, 0),
        S_OK);
    ComPtr<IZNTTextPathEnum> paths;
    ComPtr<IZNTPath> area;
    // One call gives two results: the outlines of the linked glyphs and a path for the area they
    // take up.
    ASSERT_EQ(f.canvas->TextObjectPathEnumLinks(0, 0, paths.Put(), area.Put()), S_OK);
    LONG count = 0;
    ASSERT_EQ(paths->GetCount(&count), S_OK);
    EXPECT_EQ(count, 6) << "the six characters of \"manual\"";
    ComPtr<IZNTPath> path;
    while (paths->GetNextPath(path.Put(), nullptr) == S_OK) {
        // Starts at a value the check does not accept, so a path without a GID fails.
        double gid = -2;
        path->get_GID(&gid);
        // Here the GID is an index into the link runs, where the link is number 1, and not the
        // character position 8.
        EXPECT_EQ(gid, 1.0) << "the link's first run";
    }
    ASSERT_TRUE(area);
    VARIANT_BOOL zAware = VARIANT_FALSE;
    area->get_ZAware(&zAware);
    EXPECT_EQ(zAware, VARIANT_TRUE);
    Kestrum::DRect bounds;
    ASSERT_EQ(area->QueryBounds(&bounds), S_OK);
    EXPECT_FALSE(bounds.IsEmpty());
}

TEST(TextObjects, ObjectsWithoutGeometryOrRoomDrawNothing)
{
    RasterFixture f(200, 100);
    const TextSpec text(u"nowhere", DejaVu(20));
    ZNT::ZNTCanvas& canvas = Core(f.canvas.Get());
    // A curve without a path and an area without a multipath have no lines.
    for (const auto type : {TextObjectTypeCurve, TextObjectTypeArea}) {
        // Creation succeeds without a geometry: the object exists and has nothing to draw.
        ASSERT_EQ(
            canvas.InitializeTextRenderer(type, text.Get(), nullptr, nullptr, nullptr, 0, 0, false, true, false, 0),
            S_OK);
        ASSERT_EQ(f.canvas->TextObjectDraw(VARIANT_FALSE), S_OK);
        EXPECT_TRUE(PathBounds(Enumerate(f.canvas.Get(), tovuZNTTextPathEnumOptsDefault).Get()).empty());
    }
    // Checked before the next object is made, so it covers both draws above.
    EXPECT_EQ(Coverage(f).Sum(), 0.0);
    // A singular text transformation draws nothing and enumerates an empty set.
    ASSERT_EQ(f.canvas->TextTransformScale(0, 0), S_OK);
    ASSERT_EQ(canvas.InitializeTextRenderer(
                  TextObjectTypeRect, text.Get(), nullptr, nullptr, nullptr, 200, 100, false, false, false, 0),
        S_OK);
    ComPtr<IZNTTextPathEnum> paths;
    ASSERT_EQ(f.canvas->TextObjectPathEnum(tovuZNTTextPathEnumOptsDefault, paths.Put()), S_OK);
    // Unlike the enumeration of an empty text, this one hands out an enumerator. It counts 0 and
    // answers S_FALSE at the first request. The count starts at -1, so the zero has to come from
    // the call.
    ASSERT_TRUE(paths);
    LONG count = -1;
    ASSERT_EQ(paths->GetCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    ComPtr<IZNTPath> none;
    EXPECT_EQ(paths->GetNextPath(none.Put(), nullptr), S_FALSE);
}

TEST(TextObjects, ACancelledDrawStopsAndTheCanvasDrawsTheTextAfterwards)
{
    // Some 2,000 glyphs: the draw asks its tracker every hundred of them.
    std::u16string words;
    // The sentence has 38 characters with its closing blank, so the loop stops after 53 of them,
    // at 2,014.
    while (words.size() < 2000)
        words += u"Sphinx of black quartz, judge my vow. ";
    const TextSpec text(words, DejaVu(10));
    // Creates the object anew on the given canvas and returns the draw's result unchecked, because
    // the callers expect different ones. With a tracker set, the creation still has to succeed and
    // only the draw may be cancelled.
    const auto draw = [&text](RasterFixture& f, bool geometry) {
        ZNT::ZNTCanvas& canvas = Core(f.canvas.Get());
        // Each call starts again at the first tile, so the redraw on a canvas that was stopped
        // halfway can be compared with a picture drawn once.
        EXPECT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
        ComPtr<IZNTFill> fill;
        EXPECT_EQ(f.canvas->get_Fill(fill.Put()), S_OK);
        fill->putref_Color(f.Rgb(20, 30, 90).Get());
        EXPECT_EQ(canvas.InitializeTextRenderer(
                      TextObjectTypeRect, text.Get(), nullptr, nullptr, nullptr, 600, 1000, false, true, false, 0),
            S_OK);
        return f.canvas->TextObjectDraw(geometry ? VARIANT_TRUE : VARIANT_FALSE);
    };
    // Glyph bitmaps, and glyph outlines drawn as paths (whose draws ask the tracker too).
    for (const bool geometry : {false, true}) {
        // Bitmaps and outlines do not give identical pixels, so each way of drawing gets its own
        // reference.
        RasterFixture reference(600, 400);
        ASSERT_EQ(draw(reference, geometry), S_OK);
        const Coverage expected(reference);
        // Stopping at the first question tests a draw that has hardly begun, at the fourth one
        // that is under way. With a question every hundred glyphs the fourth comes by about glyph
        // 400 of 2,014, a fifth of the text and well below the half allowed.
        for (const int from : {1, 4}) {
            SCOPED_TRACE(testing::Message() << (geometry ? "outlines" : "bitmaps") << ", from question " << from);
            RasterFixture f(600, 400);
            auto tracker = Kw::MakeObject<test::CancelTracker>();
            ASSERT_EQ(f.canvas.As<ICancelTrackerSupport>()->putref_CancelTracker(tracker.Get()), S_OK);
            tracker->CancelFromQuestion(from);
            EXPECT_EQ(draw(f, geometry), ZNT_E_CANCELED);
            const Coverage stopped(f);
            // It stopped where it was asked to: part of the text is drawn, not all of it.
            EXPECT_LT(stopped.Sum(), 0.5 * expected.Sum());

            // The same canvas, asked again without a stop, draws the whole text.
            tracker->Reset();
            // The tracker stays on the canvas and is merely reset, so this draw is asked about as
            // before but not stopped.
            ASSERT_EQ(draw(f, geometry), S_OK);
            const Coverage redrawn(f);
            // Compared exactly: any glyph left out, drawn twice or kept from the stopped draw
            // would show.
            EXPECT_TRUE(redrawn.alpha == expected.alpha);
            if (::testing::Test::HasFailure())
                WritePictures("cancelled-text", expected, redrawn);
        }
    }
}
