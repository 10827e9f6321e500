// The pieces beneath text objects: the complex formatter over run lists, the layout
// queries of a formatted text, the text path enumerator, the built-in drawer and the
// decoration geometry.
#include "TextDrawFixture.h"

#include "text/FormattedText.h"
#include "text/FormattedTextLayout.h"
#include "text/GlyphDrawing.h"
#include "text/SimpleTextDraw.h"

#include <ZNTText.h>

using namespace TextDrawTest;
using RasterTest::RasterFixture;

namespace {

// A font run with a case conversion and glyph state flags.
ComPtr<ZNTFont> Cased(ULONG conversion, ULONG state = 0, double size = 10)
{
    auto font = DejaVu(size);
    font->put_CaseConversion(conversion);
    font->put_GlyphStateFlags(state);
    return font;
}

// Walks the element list and collects one point per element, in order. Each move-to starts a
// figure, so counting them tells whether segments were joined; the count is reset on entry.
std::vector<Kestrum::DPoint> Points(const Kestrum::SimplePath& path, std::size_t& figures)
{
    std::vector<Kestrum::DPoint> points;
    figures = 0;
    for (const Kestrum::PathElement* e = path.First(); e; e = e->Next()) {
        figures += e->Code() == Kestrum::ELEMENT_MOVETO;
        points.push_back(e->Point());
    }
    return points;
}

} // namespace

// Each font run maps the case of its own units. Units 0 to 2 become "ab " in lower case, 3 to 5
// "CD " in upper case, and 6 to 8 "EF ", with both line breaks turned into spaces. The final break
// adds one terminator, which makes 9 units into 10.
TEST(ComplexFormatter, MapsCasePerRunTurnsBreaksIntoSpacesAndAppendsTheTerminator)
{
    const RasterFixture engine(8, 8); // starts the library
    TextSpec text(u"Ab\nCd Ef\n", Cased(1));
    auto& c = text.snapshot.content;
    c.fontRuns.push_back({Cased(2), nullptr, 3});
    c.fontRuns.push_back({Cased(1, 0x4), nullptr, 6}); // small capitals upper-case whatever the conversion
    c.paragraphBreaksAsSpaces = true;
    ZNTComplexFormatter formatter;
    ASSERT_EQ(formatter.BuildSegments(text.snapshot, true), S_OK);
    ASSERT_EQ(formatter.GetLayoutLength(), 10u);
    EXPECT_EQ(std::u16string(formatter.GetLayoutText(), 9), u"ab CD EF ");
    EXPECT_EQ(formatter.GetLayoutText()[9], u'\0');
    EXPECT_EQ(formatter.GetCharFlags()[9], 0x80001884u);
    EXPECT_EQ(text.snapshot.text, u"Ab\nCd Ef\n") << "the text itself is left alone";

    // Without case mapping or breaks the text is laid out as it is, and without a
    // final break no terminator is added.
    const TextSpec plain(u"Ab\nCd", Cased(0));
    // The same formatter is built again, so nothing of the earlier text, runs or terminator may
    // carry over.
    ASSERT_EQ(formatter.BuildSegments(plain.snapshot, true), S_OK);
    EXPECT_EQ(std::u16string(formatter.GetLayoutText(), formatter.GetLayoutLength()), u"Ab\nCd");

    const TextSpec empty(u"", Cased(0));
    // An empty text is still a successful build; callers learn from HasText or Reset that there is
    // nothing to lay out, and a link query answers -1.
    ASSERT_EQ(formatter.BuildSegments(empty.snapshot, false), S_OK);
    EXPECT_FALSE(formatter.HasText());
    EXPECT_FALSE(formatter.Reset());
    EXPECT_EQ(formatter.GetLinkIndex(0), -1);
}

TEST(ComplexFormatter, EngineRunsEndAtLayoutRunsAndDrawnChangesAreReportedApart)
{
    const RasterFixture engine(8, 8);
    TextSpec text(u"abcdefghij", Cased(0, 0, 10));
    auto& c = text.snapshot.content;
    c.fontRuns.push_back({Cased(0, 0, 12), nullptr, 0}); // the later of two runs at 0 holds
    c.fontRuns.push_back({Cased(0, 0, 14), nullptr, 6});
    // This drawer run starts inside the first font run, at unit 2, where the font stays the same.
    c.textDrawRuns.push_back({Kw::ComPtr<IZNTTextDraw>(ZNTSimpleTextDraw::GetSimpleTextDraw()), 2});
    c.linkRuns = {{false, u"", 0, 0}, {true, u"x", 0, 3}, {true, u"x", 0, 4}, {true, u"x", 0, 5}, {true, u"y", 0, 8}};
    ZNTComplexFormatter formatter;
    ASSERT_EQ(formatter.BuildSegments(text.snapshot, false), S_OK);
    // Both font runs 0 and 1 start at unit 0, and the segment names the later one by its index.
    EXPECT_EQ(formatter.GetSegment(0)->fontRun, 1u);
    ASSERT_TRUE(formatter.Reset());
    EXPECT_DOUBLE_EQ(formatter.m_pMappedFont->GetSize(), 12.0);
    EXPECT_TRUE(formatter.GetAttributeChange(2)) << "a drawer change";
    EXPECT_FALSE(formatter.GetAttributeChange(1));
    std::uint32_t next = 0;
    // Reset stands on the run covering units 0 to 5, and this step moves to the one starting at 6.
    // That run reaches the end of the text, so the next call returns false.
    ASSERT_TRUE(formatter.NextRun(&next));
    EXPECT_EQ(next, 6u) << "drawer and link changes do not end an engine run";
    EXPECT_DOUBLE_EQ(formatter.m_pMappedFont->GetSize(), 14.0);
    EXPECT_FALSE(formatter.NextRun(&next));

    // Units 0 to 2 lie in a run that is not a link. Runs 1, 2 and 3 share the target "x" and
    // follow one another, so units 3 to 7 all report the first of them, 1. Units 8 and 9 belong to
    // "y", run 4.
    const std::int32_t links[] = {-1, -1, -1, 1, 1, 1, 1, 1, 4, 4};
    for (std::uint32_t pos = 0; pos < 10; ++pos)
        EXPECT_EQ(formatter.GetLinkIndex(pos), links[pos]) << pos;
}

TEST(ComplexFormatter, ARunThatStartsLateLeavesTheUnitsBeforeItWithoutOne)
{
    // One run a list, all from the start but one: the units before that one's start have none
    // of its list (the list's size), and from the first unit the units from there on differ.
    const RasterFixture engine(8, 8);
    const struct
    {
        const char* name;
        std::uint32_t start; // of the link run
    } cases[] = {{"from the start", 0}, {"late", 3}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TextSpec text(u"abcdef", Cased(0, 0, 10));
        // The one link run starts at k.start, while the font, format, locale and drawer runs start
        // at 0. Differences between units can then come from the link list alone.
        text.snapshot.content.linkRuns = {{true, u"x", 0, k.start}};
        ZNTComplexFormatter formatter;
        ASSERT_EQ(formatter.BuildSegments(text.snapshot, false), S_OK);
        // The link list has one entry, so index 1 means no run and 0 means the run itself. In the
        // late case units 0 to 2 give 1 and units 3 to 5 give 0.
        for (std::uint32_t pos = 0; pos < 6; ++pos)
            EXPECT_EQ(formatter.GetSegment(pos)->linkRun, pos < k.start ? 1u : 0u) << pos;
        ASSERT_TRUE(formatter.Reset());
        // The change is measured against the first unit, not the previous one: in the late case it
        // holds for 3, 4 and 5, not just at 3. With a start of 0 no unit differs.
        for (std::uint32_t pos = 1; pos < 6; ++pos)
            EXPECT_EQ(formatter.GetAttributeChange(pos), k.start > 0 && pos >= k.start) << pos;
    }
}

TEST(ComplexFormatter, ListParagraphsGiveTheirIndentAndMarkerOffsets)
{
    const RasterFixture engine(8, 8);
    TextSpec text(u"- item", Cased(0, 0, 12));
    auto& c = text.snapshot.content;
    c.listLevelRuns.push_back({2, -1, 0.0, 0, 0});
    // The marker covers "- ": its run starts at 0 and the run that is not a marker takes over at
    // 2, hence the length of 2 below.
    c.listMarkerRuns = {{true, 3.0, 0}, {false, 0.0, 2}};
    ZNTComplexFormatter formatter;
    ASSERT_EQ(formatter.BuildSegments(text.snapshot, false), S_OK);
    ASSERT_TRUE(formatter.MoveTo(0));
    // Asserted before it is dereferenced, since paragraphs without a list have no indent to point
    // to.
    ASSERT_TRUE(formatter.m_pListIndent);
    EXPECT_DOUBLE_EQ(*formatter.m_pListIndent, 36.0); // level 2 × 1.5 × 12
    ASSERT_TRUE(formatter.m_pParagraphMarker);
    // One level step is 1.5 × 12 = 18, so the marker stands one step left of the indent, moved by
    // its own offset of 3.
    EXPECT_DOUBLE_EQ(formatter.m_pParagraphMarker->offset, 21.0); // 36 − 18 + 3
    ASSERT_TRUE(formatter.m_pRangeMarker);
    EXPECT_EQ(formatter.m_pRangeMarker->length, 2u);
    ASSERT_TRUE(formatter.MoveTo(3));
    EXPECT_FALSE(formatter.m_pRangeMarker) << "past the marker";
}

TEST(FormattedTextLayout, QueryLayoutPlacesGlyphsAsHarfbuzzShapesThem)
{
    RasterFixture f(8, 8);
    ComPtr<IZNTFormattedText> text;
    ASSERT_EQ(f.factory->CreateFormattedText(text.Put()), S_OK);
    // At 2048 text units per em, text units are DejaVu Sans's design units.
    auto font = DejaVu(2048);
    auto format = Kw::MakeObject<ZNTParagraphFormat>();
    Kw::BString value(u"AVAWAY");
    ASSERT_EQ(text->InitializeText(value.Get(), font.Get(), format.Get(), nullptr), S_OK);

    ULONG count = 0;
    // Starts as true so that the false expected after the first query has to be written by it.
    VARIANT_BOOL fits = VARIANT_TRUE;
    Kestrum::Transformation2D identity;
    // Sizing call: a capacity of 0 with no buffer returns S_FALSE and the needed count. The second
    // call passes a buffer of exactly that count.
    EXPECT_EQ(text->QueryLayout(VARIANT_FALSE, &identity, VARIANT_FALSE, 0, nullptr, &count, &fits), S_FALSE);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(fits, VARIANT_FALSE);
    std::vector<LayoutGlyphRecord> records(count);
    ASSERT_EQ(text->QueryLayout(VARIANT_FALSE, &identity, VARIANT_FALSE, static_cast<LONG>(count),
                  reinterpret_cast<BYTE*>(records.data()), &count, &fits),
        S_OK);
    EXPECT_EQ(fits, VARIANT_TRUE);
    ULONG none = 0;
    // A negative capacity is a caller's error, unlike 0, which asks for the size.
    EXPECT_EQ(text->QueryLayout(VARIANT_FALSE, &identity, VARIANT_FALSE, -1, nullptr, &none, &fits), E_INVALIDARG);
    // hb-shape DejaVuSans.ttf "AVAWAY": [36=0+1270|57=1+1270|36=2+1289|58=3+1913|36=4+1242|60=5+1251]
    const std::uint32_t glyphs[] = {36, 57, 36, 58, 36, 60};
    // The same letter A has advances of 1270, 1289 and 1242 here because the shaper kerns it
    // against its neighbour.
    const double advances[] = {1270, 1270, 1289, 1913, 1242, 1251};
    double pen = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(records[i].glyph, glyphs[i]) << i;
        EXPECT_EQ(records[i].position, i);
        // matrix[2] is the glyph's horizontal offset and must equal the sum of the advances before
        // it: 0, 1270, 2540, 3829 and so on.
        EXPECT_NEAR(records[i].matrix[2], pen, 1e-9) << i;
        EXPECT_NEAR(records[i].advance, advances[i], 1e-9) << i;
        pen += advances[i];
    }
    // fontTools: the glyf box of "A" (glyph 36) is 16, 0 to 1384, 1493.
    EXPECT_NEAR(records[0].boxX, 16, 1e-9);
    // The box is stored as origin and size, so the right edge of 1384 becomes a width of 1368.
    EXPECT_NEAR(records[0].boxWidth, 1384 - 16, 1e-9);
    EXPECT_NEAR(records[0].boxHeight, 1493, 1e-9);

    std::vector<ULONG> flags(6);
    // Room for 5 flags is too little for 6 units, and the call is refused instead of filling a
    // part.
    EXPECT_EQ(text->GetCharFlags(5, flags.data()), E_INVALIDARG);
    ASSERT_EQ(text->GetCharFlags(6, flags.data()), S_OK);
    EXPECT_TRUE(flags[0] & CharFlags::ParagraphStart);
}

TEST(FormattedTextLayout, ExactSpacingPutsTheSecondBaselineTwentyBelowTheFirst)
{
    RasterFixture f(8, 8);
    for (const auto progression : {tovuZNTBlockProgression0, tovuZNTBlockProgression1}) {
        ComPtr<IZNTFormattedText> text;
        ASSERT_EQ(f.factory->CreateFormattedText(text.Put()), S_OK);
        auto font = DejaVu(30);
        auto format = Kw::MakeObject<ZNTParagraphFormat>();
        // The exact distance of 20 is smaller than the font size of 30, so it holds even where the
        // lines' own heights would ask for more.
        format->SetLineSpacing(20, tovuZNTLineSpacingTypeExact);
        Kw::BString value(u"first\nsecond");
        ASSERT_EQ(text->InitializeText(value.Get(), font.Get(), format.Get(), nullptr), S_OK);
        ASSERT_EQ(text->put_BlockProgression(progression), S_OK);
        Kestrum::DRect extent;
        double first = 0, last = 0;
        ASSERT_EQ(text->GetExtent(&extent, &first, &last), S_OK);
        // With progression 1 the lines are stacked sideways, so the size across the lines is the
        // width of the extent instead of its height.
        const double height = progression == tovuZNTBlockProgression1 ? extent.Width() : extent.Height();
        // first reaches from the near edge to the first baseline and last from the final baseline
        // to the far edge; only the fixed 20 lies between them.
        EXPECT_NEAR(height, first + 20 + last, 1e-9) << progression;
    }
}

TEST(TextPathEnum, HandsOutItsPathsOnceAndAgainAfterReset)
{
    RasterFixture f(8, 8);
    auto paths = Kw::MakeObject<ZNTTextPathEnum>();
    auto a = f.Path(), b = f.Path();
    ASSERT_EQ(paths->AppendPath(a.Get()), S_OK);
    ASSERT_EQ(paths->AppendPath(b.Get()), S_OK);
    LONG count = 0;
    ASSERT_EQ(paths->GetCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    // The copy refers to the same path objects, as the pointer comparisons below show.
    const auto copy = Kw::MakeObject<ZNTTextPathEnum>(*paths.Get());
    // Drops the pointer to the original enumerator; it does not rewind it. The copy has to work on
    // its own from here.
    paths.Reset();
    for (int pass = 0; pass < 2; ++pass) {
        ComPtr<IZNTPath> path;
        VARIANT_BOOL valid = VARIANT_FALSE;
        ASSERT_EQ(copy->GetNextPath(path.Put(), &valid), S_OK);
        EXPECT_EQ(path.Get(), a.Get());
        EXPECT_EQ(valid, VARIANT_TRUE);
        // The flag pointer is optional: null is accepted and the path still comes.
        ASSERT_EQ(copy->GetNextPath(path.Put(), nullptr), S_OK);
        EXPECT_EQ(path.Get(), b.Get());
        // Asking again at the end changes nothing: both calls return S_FALSE, clear the flag and
        // leave the path pointer as it was.
        for (int end = 0; end < 2; ++end) {
            IZNTPath* untouched = nullptr;
            EXPECT_EQ(copy->GetNextPath(&untouched, &valid), S_FALSE);
            EXPECT_EQ(valid, VARIANT_FALSE);
            EXPECT_EQ(untouched, nullptr);
        }
        copy->Reset();
    }
}

TEST(SimpleTextDraw, IsOneStaticObjectThatReferenceCountingNeverFrees)
{
    IZNTTextDraw* drawer = ZNTSimpleTextDraw::GetSimpleTextDraw();
    EXPECT_EQ(ZNTSimpleTextDraw::GetSimpleTextDraw(), drawer);
    EXPECT_EQ(ZNTFormattedText::EffectiveDrawer(nullptr).Get(), drawer) << "what a run without a drawer draws with";
    ComPtr<IZNTTextDraw> clone;
    ASSERT_EQ(drawer->Clone(clone.Put()), S_OK);
    EXPECT_EQ(clone.Get(), drawer);
    // These releases have no matching references. An ordinary counted object could be destroyed by
    // them, while this one keeps answering 1.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(drawer->Release(), 1u);
    // Gives back the three references released above, so that the calls balance.
    for (int i = 0; i < 3; ++i)
        drawer->AddRef();
    // The drawer answers the marker interface by which it can be told from other drawers.
    EXPECT_TRUE(clone.As<ISimpleTextDrawInt>());
    EXPECT_EQ(drawer->PrepareDraw(nullptr), E_POINTER);
    EXPECT_EQ(drawer->Draw(nullptr), E_POINTER);
    VARIANT_BOOL active = VARIANT_TRUE;
    EXPECT_EQ(drawer->get_IsActive(&active), S_FALSE);
    EXPECT_EQ(active, VARIANT_FALSE);
}

// Segments that touch on one line become one figure, unless crossingOnly is set, when they stay
// two figures with the shared point given twice. Parallel segments that do not meet also stay
// apart, and the call still returns true.
TEST(Decorations, SegmentsOfOneLineMergeAndCrossingOnesJoinAtTheirCrossing)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<Kestrum::DPoint, Kestrum::DPoint>> segments;
        bool crossingOnly;
        std::vector<Kestrum::DPoint> expected;
        std::size_t figures;
    } cases[] = {
        {"straight", {{{0, 0}, {10, 0}}, {{10, 0}, {20, 0}}, {{20, 0}, {30, 0}}}, false,
            {{0, 0}, {10, 0}, {20, 0}, {30, 0}}, 1},
        {"straight, crossings only", {{{0, 0}, {10, 0}}, {{10, 0}, {20, 0}}}, true, {{0, 0}, {10, 0}, {10, 0}, {20, 0}},
            2},
        // The second crosses the first at x = 9.6, 96 % along it and 5 % along itself.
        {"turning", {{{0, 0}, {10, 0}}, {{9.5, -0.2}, {11.5, 3.8}}}, false, {{0, 0}, {9.6, 0}, {11.5, 3.8}}, 1},
        {"apart", {{{0, 0}, {10, 0}}, {{0, 5}, {10, 5}}}, false, {{0, 0}, {10, 0}, {0, 5}, {10, 5}}, 2},
    };
    for (const auto& c : cases) {
        Kestrum::SimplePath path;
        for (const auto& [from, to] : c.segments) {
            // Each segment enters as its own figure, so a figure count below the number of
            // segments means that some were joined.
            path.MoveTo(from);
            path.LineTo(to);
        }
        // The path is rewritten in place; its points are read back from the same object.
        EXPECT_TRUE(MakeUnderlineOrStrikethroughPathLookGood(path, c.crossingOnly));
        std::size_t figures = 0;
        const auto points = Points(path, figures);
        EXPECT_EQ(figures, c.figures) << c.name;
        ASSERT_EQ(points.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].x, c.expected[i].x, 1e-9) << c.name << " " << i;
            EXPECT_NEAR(points[i].y, c.expected[i].y, 1e-9) << c.name << " " << i;
        }
    }
}

// The step is 2 and the height 3. The line rises to half the height, 1.5, half a step in at x = 1,
// falls to -1.5 at x = 3 and is back at 0 at x = 4. The 8 units hold two such waves.
TEST(Decorations, TheErrorLineWavesEveryTwoHalfSteps)
{
    Kestrum::SimplePath path;
    path.MoveTo({0, 0});
    path.LineTo({8, 0});
    ASSERT_TRUE(MakeErrorDecorationPath(path, 2.0, 3.0));
    std::size_t figures = 0;
    const auto points = Points(path, figures);
    const Kestrum::DPoint expected[] = {{0, 0}, {1, 1.5}, {3, -1.5}, {4, 0}, {5, 1.5}, {7, -1.5}, {8, 0}};
    ASSERT_EQ(points.size(), std::size(expected));
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i].x, expected[i].x, 1e-9) << i;
        EXPECT_NEAR(points[i].y, expected[i].y, 1e-9) << i;
    }
    // A step of zero or a negative height is refused with false.
    EXPECT_FALSE(MakeErrorDecorationPath(path, 0.0, 3.0));
    EXPECT_FALSE(MakeErrorDecorationPath(path, 2.0, -1.0));
}

// The third and sixth numbers are the translation, which does not matter: the identity moved by 5
// and -7 still counts. Scaling by 2, mirroring, an all-zero matrix and a turn by 30 degrees, with
// cosine 0.8660254, do not.
TEST(Decorations, SimpleTransformsAreTheIdentityAndQuarterTurns)
{
    const struct
    {
        Kestrum::Transformation2D m;
        bool simple;
    } cases[] = {
        {{1, 0, 5, 0, 1, -7}, true},
        {{0, -1, 0, 1, 0, 0}, true},
        {{0, 1, 0, -1, 0, 0}, true},
        {{0, 0, 0, 0, 0, 0}, false},
        {{2, 0, 0, 0, 2, 0}, false},
        {{1, 0, 0, 0, -1, 0}, false},
        {{0.8660254, -0.5, 0, 0.5, 0.8660254, 0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSimpleTransform(c.m), c.simple) << c.m.a << " " << c.m.b << " " << c.m.c << " " << c.m.d;
}
