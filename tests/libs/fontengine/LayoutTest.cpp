// Shaping facts of four scripts and the line layout. Glyph ids and advances
// are hb-shape's for the same fonts (Noto Sans Arabic, Devanagari, CJK JP;
// DejaVu Sans), visual orders fribidi's.
#include "TestFormatter.h"

#include <unicode/uscript.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace {

// One font run over the whole text, at 1000 text units per em for round numbers.
TestFormatter Formatter(const std::u16string& text, const std::u16string& family, double size = 1000.0)
{
    return TestFormatter(text, {{0, Map(family, u"Regular", size)}});
}

std::vector<unsigned> Ids(const std::vector<LaidGlyph>& glyphs)
{
    std::vector<unsigned> ids;
    for (const auto& g : glyphs)
        ids.push_back(g.glyph);
    return ids;
}

} // namespace

TEST(Shaping, ArabicLettersTakeTheirJoinedForms)
{
    // hb-shape "بيت": [1266=2 | 1492=1 | 102=0]; alone: ب 100, ي 1488, ت 1265.
    const std::u16string text = u"\u0628\u064A\u062A";
    auto formatter = Formatter(text, u"Noto Sans Arabic", 1000.0);
    const Layout layout = LayOut(text, formatter, 1e300, 1);
    ASSERT_EQ(layout.result, S_OK);
    const auto glyphs = Drawn(layout);
    EXPECT_EQ(Ids(glyphs), (std::vector<unsigned>{1266, 1492, 102}));
    const auto ids = Ids(glyphs);
    for (const unsigned isolated : {100u, 1488u, 1265u})
        EXPECT_EQ(std::count(ids.begin(), ids.end(), isolated), 0);
    // Right to left: the first letter lies rightmost; every glyph has an odd level.
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(glyphs[2].position, 0u);
    EXPECT_GT(glyphs[2].matrix.tx, glyphs[1].matrix.tx);
    EXPECT_GT(glyphs[1].matrix.tx, glyphs[0].matrix.tx);
    for (const auto& g : glyphs)
        EXPECT_EQ(g.level, 1u);
    // hb-shape advances 1093, 373, 269 at 1000 units per em.
    EXPECT_NEAR(glyphs[0].advance, 1093, 1e-9);
    EXPECT_NEAR(glyphs[2].matrix.tx, 1093 + 373, 1e-9);
}

TEST(Shaping, OneRendererShapesTextAfterTextAsIfEachWereItsFirst)
{
    // hb-shape's glyphs, as in the tests above: the renderer keeps lists and HarfBuzz's
    // script and language from text to text, and none may carry over.
    const struct
    {
        std::u16string text, family;
        const char* language;
        std::vector<unsigned> ids;
    } texts[] = {{u"\u0628\u064A\u062A", u"Noto Sans Arabic", "ar", {1266, 1492, 102}},
        {u"\u0915\u093F", u"Noto Sans Devanagari", "hi", {607, 25}},
        {u"\u0628\u064A\u062A", u"Noto Sans Arabic", "ar", {1266, 1492, 102}}};
    ZNTTextRenderer renderer;
    for (const auto& t : texts) {
        SCOPED_TRACE(t.language);
        auto formatter = Formatter(t.text, t.family);
        std::strcpy(formatter.locale.language, t.language);
        ASSERT_EQ(
            renderer.Setup(t.text.data(), static_cast<std::uint32_t>(t.text.size()), 0, nullptr, 0, false, true, false),
            S_OK);
        ASSERT_EQ(renderer.ProcessCurveText(&formatter), S_OK);
        std::vector<unsigned> ids;
        ASSERT_EQ(
            renderer.Render(
                false, nullptr, nullptr, nullptr, nullptr,
                [](unsigned glyph, unsigned, unsigned, unsigned, bool, const ZNTTextFormatter*, const ZntFont::Matrix&,
                    const ZntFont::Point&, double, const ZntFont::Point&, const ZntFont::Point&, const ZntFont::Point&,
                    const ZntFont::Point&, double, void* c) -> HRESULT {
                    if (glyph != CharFlags::ContinuationGlyph && glyph != CharFlags::EmptyGlyph)
                        static_cast<std::vector<unsigned>*>(c)->push_back(glyph);
                    return S_OK;
                },
                &ids, nullptr, nullptr, 1, false, false, false, false, false),
            S_OK);
        EXPECT_EQ(ids, t.ids);
    }
}

TEST(Shaping, DevanagariIMatraGoesBeforeItsConsonant)
{
    // hb-shape "कि": [607=0 | 25=0]: the matra's glyph first, one cluster of two units.
    const std::u16string text = u"\u0915\u093F";
    auto formatter = Formatter(text, u"Noto Sans Devanagari");
    const Layout layout = LayOut(text, formatter, 1e300, 1);
    ASSERT_EQ(layout.result, S_OK);
    const auto glyphs = Drawn(layout);
    ASSERT_EQ(Ids(glyphs), (std::vector<unsigned>{607, 25}));
    EXPECT_LT(glyphs[0].matrix.tx, glyphs[1].matrix.tx);
    EXPECT_EQ(glyphs[0].position, 0u);
    EXPECT_EQ(glyphs[0].clusterLength, 2u);
    // The second unit of the cluster follows as a glyph that draws nothing.
    ASSERT_EQ(layout.glyphs.size(), 3u);
    EXPECT_EQ(layout.glyphs[1].glyph, CharFlags::ContinuationGlyph);
    EXPECT_EQ(layout.glyphs[1].position, 1u);
}

TEST(Shaping, KernedLatinAndLigaturesAsHarfbuzzPlacesThem)
{
    // hb-shape DejaVuSans "AVATAR fi": advances 1270 1270 1242 1092 1401 1423 651 1290, "fi" is glyph 5042.
    const std::u16string text = u"AVATAR fi";
    auto formatter = Formatter(text, u"DejaVu Sans", 2048.0);
    const Layout layout = LayOut(text, formatter, 1e300, 1);
    ASSERT_EQ(layout.result, S_OK);
    const auto glyphs = Drawn(layout);
    EXPECT_EQ(Ids(glyphs), (std::vector<unsigned>{36, 57, 36, 55, 36, 53, 3, 5042}));
    const double advances[] = {1270, 1270, 1242, 1092, 1401, 1423, 651, 1290};
    double pen = 0;
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        EXPECT_NEAR(glyphs[i].matrix.tx, pen, 1e-9) << i;
        EXPECT_NEAR(glyphs[i].advance, advances[i], 1e-9) << i;
        pen += advances[i];
    }
    ASSERT_EQ(layout.glyphs.back().glyph, CharFlags::ContinuationGlyph);
    EXPECT_EQ(layout.glyphs.back().position, 8u);

    // Without kerning and ligatures: nominal advances and separate f, i.
    formatter.attributes.CharacterOption1 = 0;
    formatter.attributes.CharacterOption2 = 0;
    const auto plain = Drawn(LayOut(text, formatter, 1e300, 1));
    EXPECT_NEAR(plain[0].advance, 1401, 1e-9);
    EXPECT_EQ(plain.size(), 9u);
}

TEST(Bidi, MixedTextInFribidisVisualOrder)
{
    // fribidi --nopad: "abc אבג 123 דה" -> "abc הד 123 גבא".
    const std::u16string text = u"abc \u05D0\u05D1\u05D2 123 \u05D3\u05D4";
    const std::u16string visual = u"abc \u05D4\u05D3 123 \u05D2\u05D1\u05D0";
    auto formatter = Formatter(text, u"DejaVu Sans");
    const Layout layout = LayOut(text, formatter, 1e300, 1);
    ASSERT_EQ(layout.result, S_OK);
    std::u16string seen;
    for (const auto& g : Drawn(layout))
        seen.push_back(text[g.position]);
    EXPECT_EQ(seen, visual);
}

TEST(Bidi, LevelsOfLatinTextFollowTheParagraphDirection)
{
    // The bidi algorithm's levels: left-to-right text in a left-to-right or undetermined
    // paragraph 0, in a right-to-left one 2; Arabic-Indic digits in a left-to-right one 2.
    const struct
    {
        std::u16string text;
        std::uint32_t direction; // ParagraphOption2: 0 left to right, 1 right to left, else by the text
        std::u16string levels; // per unit
    } cases[] = {{u"ab, 12", 0, u"000000"}, {u"ab, 12", 2, u"000000"}, {u"ab, 12", 1, u"222222"},
        {u"ab \u0661\u0662", 0, u"00022"}};
    for (const auto& c : cases) {
        auto formatter = Formatter(c.text, u"DejaVu Sans");
        formatter.format.ParagraphOption2 = c.direction;
        const Layout layout = LayOut(c.text, formatter, 1e300, 1);
        ASSERT_EQ(layout.result, S_OK);
        std::u16string levels(c.text.size(), u'?');
        for (const auto& g : layout.glyphs)
            levels[g.position] = static_cast<char16_t>(u'0' + g.level);
        EXPECT_EQ(levels, c.levels) << c.direction;
    }
}

TEST(LineBreaking, ThaiBreaksBetweenWordsWithoutSpaces)
{
    // "สวัสดีครับ": the words สวัสดี (6 units) and ครับ (4 units).
    const std::u16string text = u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E31\u0E1A";
    auto formatter = Formatter(text, u"Noto Sans Thai");
    const Layout whole = LayOut(text, formatter, 1e300, 3);
    ASSERT_EQ(whole.result, S_OK);
    ASSERT_EQ(whole.lineStarts.size(), 1u);
    // A width a little short of the whole text: the second word moves down.
    const double full = whole.width;
    const Layout wrapped = LayOut(text, formatter, full - 1.0, 3);
    ASSERT_EQ(wrapped.lineStarts, (std::vector<std::uint32_t>{0, 6}));
    for (const auto& g : wrapped.glyphs)
        EXPECT_EQ(g.line, g.position < 6 ? 0 : 1) << g.position;
}

TEST(LineBreaking, GreedyBreaksAtBlanksTheSameAtAnyScale)
{
    const std::u16string text = u"The quick brown fox jumps over the lazy dog, again and again and again.";
    std::vector<std::uint32_t> reference;
    for (const double scale : {1.0, 10.0, 0.37}) {
        auto formatter = Formatter(text, u"DejaVu Sans", 12.0 * scale);
        const double width = 100.0 * scale;
        const Layout layout = LayOut(text, formatter, width, 3);
        ASSERT_EQ(layout.result, S_OK);
        if (reference.empty())
            reference = layout.lineStarts;
        EXPECT_EQ(layout.lineStarts, reference) << scale;
        ASSERT_GT(layout.lineStarts.size(), 3u);
        // Each line starts after a blank, its ink fits, and the next word would not have.
        for (std::size_t line = 0; line < layout.lineStarts.size(); ++line) {
            const std::uint32_t start = layout.lineStarts[line];
            EXPECT_TRUE(start == 0 || text[start - 1] == u' ') << start;
            double right = 0, nextWord = 0, space = 0;
            for (const auto& g : layout.glyphs) {
                if (g.line == static_cast<int>(line) && text[g.position] != u' ')
                    right = std::max(right, g.matrix.tx + g.advance);
                if (g.line == static_cast<int>(line) && text[g.position] == u' ')
                    space = g.advance;
            }
            EXPECT_LE(right, width + 1e-9);
            if (line + 1 == layout.lineStarts.size())
                continue;
            for (const auto& g : layout.glyphs)
                if (g.line == static_cast<int>(line) + 1 && g.position < text.find(u' ', layout.lineStarts[line + 1]))
                    nextWord = std::max(nextWord, g.matrix.tx + g.advance);
            EXPECT_GT(right + space + nextWord, width) << line;
        }
    }
}

TEST(LineBreaking, JustifiedLinesEndAtTheRightEdge)
{
    const std::u16string text = u"one two three four five six seven eight nine ten";
    auto formatter = Formatter(text, u"DejaVu Sans", 10.0);
    formatter.format.ParagraphOption1 = 3;
    const Layout layout = LayOut(text, formatter, 80.0, 3);
    ASSERT_EQ(layout.result, S_OK);
    ASSERT_GT(layout.lineStarts.size(), 2u);
    // Every line but the last: its last ink ends at 80.
    for (int line = 0; line + 1 < static_cast<int>(layout.lineStarts.size()); ++line) {
        double right = 0;
        for (const auto& g : layout.glyphs)
            if (g.line == line && text[g.position] != u' ')
                right = std::max(right, g.matrix.tx + g.advance);
        EXPECT_NEAR(right, 80.0, 1e-9) << line;
    }
    // Centred and end alignment of a short line.
    formatter.format.ParagraphOption1 = 2;
    const auto centred = Drawn(LayOut(u"ab", formatter, 80.0, 3));
    const double width = centred.back().matrix.tx + centred.back().advance;
    EXPECT_NEAR(centred.front().matrix.tx, (80.0 - (width - centred.front().matrix.tx)) / 2, 1e-9);
}

TEST(LineBreaking, HardBreaksStartParagraphsAndOneLineIgnoresThem)
{
    const std::u16string text = u"ab\r\ncd\nef";
    auto formatter = Formatter(text, u"DejaVu Sans", 10.0);
    const Layout hard = LayOut(text, formatter, 1e300, 1);
    ASSERT_EQ(hard.lineStarts, (std::vector<std::uint32_t>{0, 4, 7}));
    // The breaks draw nothing.
    for (const auto& g : hard.glyphs) {
        if (text[g.position] == u'\r' || text[g.position] == u'\n') {
            EXPECT_EQ(g.glyph, CharFlags::EmptyGlyph);
        }
    }
    const Layout single = LayOut(text, formatter, 1e300, 0);
    EXPECT_EQ(single.lineStarts.size(), 1u);
}

TEST(LineBreaking, TabsStopEveryFourSpaces)
{
    // DejaVu Sans at 2048: space 651, "a" 1255.
    const std::u16string text = u"a\tb";
    auto formatter = Formatter(text, u"DejaVu Sans", 2048.0);
    const auto glyphs = LayOut(text, formatter, 1e300, 1).glyphs;
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_NEAR(glyphs[2].matrix.tx, 4 * 651, 1e-9);
}

TEST(Runs, EndAtAttributeChangesWithTheFormatterThere)
{
    const std::u16string text = u"abcdef";
    auto formatter = TestFormatter(text, {{0, Map(u"DejaVu Sans")}, {4, Map(u"DejaVu Serif")}});
    formatter.drawnBreaks = {2};
    const Layout layout = LayOut(text, formatter, 1e300, 1);
    ASSERT_EQ(layout.result, S_OK);
    EXPECT_EQ(layout.runEnds, (std::vector<std::size_t>{2, 2, 2}));
    EXPECT_EQ(layout.runPositions, (std::vector<std::uint32_t>{0, 2, 4}));
}

TEST(Runs, ScriptRunsOfAsciiAfterGreekAsIcuNamesTheScripts)
{
    // A unit of a script of its own starts a run; Common and Inherited ones stay in the Greek.
    for (char16_t unit = 1; unit < 0x80; ++unit) {
        UErrorCode status = U_ZERO_ERROR;
        const UScriptCode script = uscript_getScript(unit, &status);
        ASSERT_TRUE(U_SUCCESS(status));
        const bool own = script != USCRIPT_COMMON && script != USCRIPT_INHERITED;
        const char16_t text[] = {u'\u03B1', unit, u'\u03B2'};
        ScriptBlock blocks[3];
        std::uint32_t count = 0;
        ASSERT_EQ(
            ZNTTextLayoutEngine::InitScriptRunsAndLineBreaksFromText(text, 3, 3, nullptr, 0, nullptr, blocks, &count),
            S_OK);
        ASSERT_EQ(count, own ? 3u : 1u) << "U+" << std::hex << unsigned(unit);
        EXPECT_EQ(blocks[0].script, static_cast<std::uint32_t>(USCRIPT_GREEK));
        if (own) {
            EXPECT_EQ(blocks[1].script, static_cast<std::uint32_t>(script)) << "U+" << std::hex << unsigned(unit);
        }
    }
}

TEST(Vertical, JapaneseUsesVerticalFormsAndAdvances)
{
    // hb-shape --direction=ttb "「日」": [59006 | 20220 | 59007], advances 1000 down; horizontally 1408, 1409.
    const std::u16string text = u"\u300C\u65E5\u300Dab";
    auto formatter = Formatter(text, u"Noto Sans CJK JP", 1000.0);
    const Layout layout = LayOut(text, formatter, 1e300, 1, 1);
    ASSERT_EQ(layout.result, S_OK);
    const auto glyphs = Drawn(layout);
    ASSERT_EQ(glyphs.size(), 5u);
    EXPECT_EQ(Ids(glyphs).at(0), 59006u);
    EXPECT_EQ(Ids(glyphs).at(1), 20220u);
    EXPECT_EQ(Ids(glyphs).at(2), 59007u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(glyphs[i].upright) << i;
        EXPECT_NEAR(glyphs[i].advance, 1000.0, 1e-9);
        EXPECT_NEAR(glyphs[i].matrix.tx, 1000.0 * i, 1e-9);
    }
    // Latin lies sideways: shaped horizontally, without the upright flag.
    EXPECT_FALSE(glyphs[3].upright);
    EXPECT_FALSE(glyphs[4].upright);
    // The column is set on its central baseline: half an em on each side, Latin centred on it.
    ASSERT_EQ(layout.baselines.size(), 1u);
    EXPECT_NEAR(layout.baselines[0], 500.0, 1e-9); // the first baseline lies one "ascent" down
    const MappedFont font = Map(u"Noto Sans CJK JP", u"Regular", 1000.0);
    EXPECT_NEAR(glyphs[3].matrix.ty, 500.0 + (font.GetAscent() + font.GetDescent()) / 2, 1e-9);
    EXPECT_NEAR(glyphs[0].matrix.ty, 500.0, 1e-9);
    // Horizontal text keeps the horizontal forms.
    const auto horizontal = Drawn(LayOut(text, formatter, 1e300, 1, 0));
    EXPECT_EQ(Ids(horizontal).at(0), 1408u);
}

TEST(CharFlagsOfText, BreaksControlsAndGraphemes)
{
    const std::u16string text = u"a\r\nb\tc\u200Dd\u0301 e";
    std::vector<std::uint32_t> flags(text.size());
    ASSERT_EQ(ZNTTextLayoutEngine::InitCharFlagsFromText(
                  text.data(), static_cast<std::uint32_t>(text.size()), 0, 0, flags.data()),
        S_OK);
    EXPECT_TRUE(flags[0] & CharFlags::ParagraphStart);
    EXPECT_TRUE(flags[1] & CharFlags::ParagraphBreak);
    EXPECT_TRUE(flags[2] & CharFlags::ParagraphBreak);
    EXPECT_FALSE(flags[2] & CharFlags::ParagraphStart); // CR LF is one break
    EXPECT_TRUE(flags[3] & CharFlags::ParagraphStart);
    EXPECT_TRUE(flags[4] & CharFlags::Tab);
    EXPECT_TRUE(flags[4] & CharFlags::ControlWithRoom);
    EXPECT_TRUE(flags[6] & CharFlags::NoGlyphJoiner);
    EXPECT_TRUE(flags[7] & CharFlags::GraphemeStart);
    EXPECT_FALSE(flags[8] & CharFlags::GraphemeStart); // the combining accent
    EXPECT_TRUE(flags[9] & CharFlags::WhiteSpace);
    EXPECT_TRUE(flags[10] & CharFlags::BreakAllowed);
    EXPECT_TRUE(flags[0] & CharFlags::LowerCaseSource);

    const struct
    {
        const char* language;
        std::uint32_t code;
    } codes[] = {{"ar", 1}, {"hi", 6}, {"mr", 6}, {"th", 25}, {"pa", 72}, {"en", 41}, {"ja", 41}};
    for (const auto& c : codes)
        EXPECT_EQ(ZNTTextLayoutEngine::GetLanguageCode(c.language), c.code) << c.language;
}

TEST(Placement, CurveTextTurnsWithItsBaselineAndStopsAtItsEnd)
{
    // An L: 300 to the right, then 300 down (y down). DejaVu Sans "n" is 1298 units, 12.98 at 20.48.
    const std::vector<ZntFont::Point> corner{{0, 0}, {300, 0}, {300, 300}};
    const std::u16string text(60, u'n');
    auto formatter = Formatter(text, u"DejaVu Sans", 20.48);
    const Layout layout = LayOut(text, formatter, 1e300, 1, 0, {}, corner);
    ASSERT_EQ(layout.result, S_OK);
    EXPECT_FALSE(layout.fits); // 60 × 13 = 780 > 600
    const auto glyphs = Drawn(layout);
    ASSERT_EQ(glyphs.size(), 46u); // middles up to 600: (k + 0.5) × 12.98 <= 600
    for (const auto& g : glyphs) {
        // The glyph's middle lies on the baseline, turned to its tangent.
        const ZntFont::Point middle{g.matrix.tx + g.matrix.a * g.advance / 2, g.matrix.ty + g.matrix.c * g.advance / 2};
        const double along = (g.position + 0.5) * 12.98;
        if (along < 300) {
            EXPECT_NEAR(middle.x, along, 1e-9);
            EXPECT_NEAR(middle.y, 0.0, 1e-9);
            EXPECT_NEAR(g.matrix.a, 1.0, 1e-12);
        } else {
            EXPECT_NEAR(middle.x, 300.0, 1e-9);
            EXPECT_NEAR(middle.y, along - 300, 1e-9);
            EXPECT_NEAR(g.matrix.c, 1.0, 1e-12); // x axis down the page
            EXPECT_NEAR(g.matrix.b, -1.0, 1e-12);
        }
    }
    // Allowed past the end, every glyph is placed.
    RenderOptions past;
    past.mayPassEnd = true;
    EXPECT_EQ(Drawn(LayOut(text, formatter, 1e300, 1, 0, past, corner)).size(), 60u);
}

TEST(Placement, RaiseOffsetAndPageDirection)
{
    const std::u16string text = u"x";
    auto formatter = Formatter(text, u"DejaVu Sans", 10.0);
    formatter.attributes.CharacterOffset = 2.0;
    const auto down = Drawn(LayOut(text, formatter, 1e300, 1));
    RenderOptions upward;
    upward.bottomUp = true;
    upward.dx = 5;
    upward.dy = 7;
    const auto up = Drawn(LayOut(text, formatter, 1e300, 1, 0, upward));
    const double baseline = Map(u"DejaVu Sans", u"Book", 10.0).GetAscent();
    ASSERT_EQ(down.size(), 1u);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_NEAR(down[0].matrix.ty, baseline - 2.0, 1e-9); // raised: up is -y on a top-down page
    EXPECT_NEAR(up[0].matrix.ty, baseline + 2.0 + 7.0, 1e-9);
    EXPECT_NEAR(up[0].matrix.tx, 5.0, 1e-9);
    // The underline lies below the baseline: larger y top-down, smaller bottom-up.
    EXPECT_GT(down[0].underlineStart.y, baseline - 2.0);
    EXPECT_LT(up[0].underlineStart.y, baseline + 2.0 + 7.0);
    EXPECT_NEAR(down[0].underlineEnd.x - down[0].underlineStart.x, down[0].advance, 1e-12);
}

TEST(Placement, LetterSpacingAndExtent)
{
    // "ab cd" in DejaVu Sans at 2048: a 1255, b 1300, space 651, c 1126, d 1300.
    const std::u16string text = u"ab cd\nab";
    auto formatter = Formatter(text, u"DejaVu Sans", 2048.0);
    formatter.attributes.CharacterValue1 = 0.5;
    formatter.attributes.CharacterValue2 = 1.0;
    const Layout layout = LayOut(text, formatter, 1e300, 1);
    const auto glyphs = Drawn(layout);
    ASSERT_GE(glyphs.size(), 5u);
    EXPECT_NEAR(glyphs[1].matrix.tx, 1255 * 1.5, 1e-9);
    EXPECT_NEAR(glyphs[3].matrix.tx, (1255 + 1300) * 1.5 + 651 * 2.0, 1e-9);
    EXPECT_NEAR(layout.width, (1255 + 1300 + 1126 + 1300) * 1.5 + 651 * 2.0, 1e-6);
    // Two lines of DejaVu Sans: ascent 1901 and descent 483 each, no gap.
    EXPECT_NEAR(layout.height, 2 * (1901 + 483), 1e-6);
}

TEST(Placement, MeasuringGivesTheExtentOfTheDrawnLayout)
{
    // DejaVu Sans at 2048: a 1255, b 1300, space 651, c 1126, d 1300; trailing blanks do not count.
    const struct
    {
        std::u16string text;
        double width; // 0: only as wide as drawn
    } cases[] = {{u"ab cd  ", 1255 + 1300 + 651 + 1126 + 1300}, {u"ab\tcd", 0}, {u"ab \u05D0\u05D1 cd", 0},
        {u"ab\u200Dcd", 0}, {u"ab cd\nab", 0}};
    for (const auto& c : cases) {
        auto formatter = Formatter(c.text, u"DejaVu Sans", 2048.0);
        RenderOptions measure;
        measure.measureOnly = true;
        const Layout drawn = LayOut(c.text, formatter, 1e300, 1);
        const Layout measured = LayOut(c.text, formatter, 1e300, 1, 0, measure);
        ASSERT_EQ(measured.result, S_OK);
        EXPECT_TRUE(measured.glyphs.empty());
        EXPECT_EQ(measured.width, drawn.width) << static_cast<int>(c.text[2]);
        EXPECT_EQ(measured.height, drawn.height) << static_cast<int>(c.text[2]);
        if (c.width > 0) {
            EXPECT_NEAR(measured.width, c.width, 1e-6);
        }
    }
}

TEST(Placement, OneLineIsMeasuredWithoutTheLineLoopToTheBit)
{
    // Render's measuring pass is the reference: the same extent, ascent and descent to the
    // bit, on fractional advances (12 units to the em), or S_FALSE for what it cannot take.
    const struct
    {
        const char* name;
        std::u16string text;
        std::uint32_t serifFrom; // the second font run starts here (0: one run)
        double startIndent, firstLineIndent;
        bool taken;
    } cases[] = {{"plain", u"Kastaro len 42", 0, 0.0, 0.0, true}, {"two fonts", u"Kastaro len 42", 4, 0.0, 0.0, true},
        {"trailing blanks", u"ab cd   ", 0, 0.0, 0.0, true}, {"a joiner", u"ab\u200Dcd", 0, 0.0, 0.0, true},
        {"indents", u"Indented", 3, 3.25, -1.125, true}, {"a tab", u"ab\tcd", 0, 0.0, 0.0, false},
        {"Hebrew", u"ab \u05D0\u05D1", 0, 0.0, 0.0, false}, {"two paragraphs", u"ab\ncd", 0, 0.0, 0.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto size = static_cast<std::uint32_t>(c.text.size());
        std::vector<TestFormatter::Run> runs{{0, Map(u"DejaVu Sans", u"Book", 12.0)}};
        if (c.serifFrom > 0)
            runs.push_back({c.serifFrom, Map(u"DejaVu Serif", u"Book", 17.0)});
        TestFormatter formatter(c.text, runs);
        formatter.format.StartIndent = c.startIndent;
        formatter.format.FirstLineIndent = c.firstLineIndent;
        formatter.attributes.CharacterValue1 = 0.03; // letter spacing
        ZNTTextRenderer reference, single;
        for (ZNTTextRenderer* r : {&reference, &single}) {
            ASSERT_EQ(r->Setup(c.text.data(), size, 0, nullptr, 0, false, true, false), S_OK);
            ASSERT_EQ(r->ProcessCurveText(&formatter), S_OK);
        }
        int line = -1;
        ASSERT_EQ(reference.Render(
                      false,
                      [](int, bool, bool, double& width, double& offset, void* l) {
                          ++*static_cast<int*>(l);
                          width = std::numeric_limits<double>::max();
                          offset = 0.0;
                          return true;
                      },
                      &line,
                      [](double ascent, double, double, double, const ParagraphFormat*, void*,
                          const LayoutBaseline** baseline, ZntFont::Point* origin) -> HRESULT {
                          *baseline = nullptr;
                          *origin = {0.0, ascent};
                          return S_OK;
                      },
                      nullptr, nullptr, nullptr, nullptr, nullptr, 1, false, true, false, false, false),
            S_OK);
        const HRESULT hr = single.MeasureSingleLine();
        ASSERT_EQ(hr, c.taken ? S_OK : S_FALSE);
        if (!c.taken)
            continue;
        double width = 0, height = 0, expectedWidth = 0, expectedHeight = 0;
        single.GetExtent(&width, &height);
        reference.GetExtent(&expectedWidth, &expectedHeight);
        EXPECT_GT(width, 0.0);
        EXPECT_EQ(width, expectedWidth);
        EXPECT_EQ(height, expectedHeight);
        EXPECT_EQ(single.GetFirstAscent(), reference.GetFirstAscent());
        EXPECT_EQ(single.GetLastDescent(), reference.GetLastDescent());
    }
}

namespace {

struct AreaLayout
{
    std::vector<LaidGlyph> glyphs;
    bool fits = false;
    HRESULT result = E_FAIL;
};

AreaLayout LayOutArea(const std::u16string& text, TestFormatter& formatter,
    const std::vector<std::vector<ZntFont::Point>>& rings, bool bottomUp = false)
{
    AreaLayout out;
    ZNTTextRenderer renderer;
    out.result
        = renderer.Setup(text.data(), static_cast<std::uint32_t>(text.size()), 0, nullptr, 0, false, true, false);
    std::vector<AreaPolygon> polygons;
    for (const auto& ring : rings)
        polygons.push_back({ring.data(), ring.size()});
    if (SUCCEEDED(out.result))
        out.result = renderer.ProcessAreaText(&formatter, polygons.data(), polygons.size(), nullptr);
    if (SUCCEEDED(out.result))
        out.result = renderer.Render(
            bottomUp, nullptr, nullptr, nullptr, nullptr,
            [](unsigned glyph, unsigned length, unsigned level, unsigned position, bool upright,
                const ZNTTextFormatter*, const ZntFont::Matrix& matrix, const ZntFont::Point& offset, double advance,
                const ZntFont::Point& p1, const ZntFont::Point& p2, const ZntFont::Point&, const ZntFont::Point&,
                double, void* c) -> HRESULT {
                static_cast<AreaLayout*>(c)->glyphs.push_back(
                    {glyph, length, level, position, upright, matrix, offset, advance, p1, p2, 0});
                return S_OK;
            },
            &out, nullptr, nullptr, 3, false, false, false, false, false);
    bool fits = false;
    EXPECT_EQ(renderer.DoesAreaTextFullyFitInGeometry(fits), S_OK);
    out.fits = fits;
    return out;
}

} // namespace

TEST(AreaText, LinesStayOutOfTheHoleAndTheFitFlips)
{
    // A 200 × 200 square with a 60 × 60 hole in its middle (wound the other way).
    const std::vector<std::vector<ZntFont::Point>> ring{
        {{0, 0}, {200, 0}, {200, 200}, {0, 200}}, {{70, 70}, {70, 130}, {130, 130}, {130, 70}}};
    std::u16string text;
    for (int i = 0; i < 80; ++i)
        text += u"word ";
    auto formatter = Formatter(text, u"DejaVu Sans", 10.0);
    const double ascent = Map(u"DejaVu Sans", u"Book", 10.0).GetAscent();
    const double descent = -Map(u"DejaVu Sans", u"Book", 10.0).GetDescent();
    const AreaLayout layout = LayOutArea(text, formatter, ring);
    ASSERT_EQ(layout.result, S_OK);
    EXPECT_TRUE(layout.fits);
    bool besideTheHole = false;
    for (const auto& g : layout.glyphs) {
        if (g.glyph >= CharFlags::ContinuationGlyph || text[g.position] == u' ')
            continue;
        const double left = g.matrix.tx, right = g.matrix.tx + g.advance;
        const double top = g.matrix.ty - ascent, bottom = g.matrix.ty + descent;
        EXPECT_GE(left, -1e-9);
        EXPECT_LE(right, 200 + 1e-9);
        EXPECT_GE(top, -1e-9);
        EXPECT_LE(bottom, 200 + 1e-9);
        const bool overlapsHole = right > 70 && left < 130 && bottom > 70 && top < 130;
        EXPECT_FALSE(overlapsHole) << g.position;
        besideTheHole = besideTheHole || (top < 130 && bottom > 70 && right > 130);
    }
    EXPECT_TRUE(besideTheHole); // lines continue on the far side of the hole

    // Shrunk, the same text no longer fits.
    const std::vector<std::vector<ZntFont::Point>> small{{{0, 0}, {60, 0}, {60, 40}, {0, 40}}};
    EXPECT_FALSE(LayOutArea(text, formatter, small).fits);

    // One of bottom-up and upward progression: y is negated.
    const AreaLayout flipped = LayOutArea(u"word", formatter, ring, true);
    ASSERT_FALSE(flipped.glyphs.empty());
    EXPECT_NEAR(flipped.glyphs[0].matrix.ty, -ascent, 1e-9);
}

TEST(Shaping, ArabicMarksAndDevanagariConjunctsAsHarfbuzzPlacesThem)
{
    // hb-shape "بِسْم": [770=4+562 | 1217=2@301,-126+0 | 1079=2+850 | 608=0@-35,-191+0 | 102=0+269].
    const std::u16string arabic = u"\u0628\u0650\u0633\u0652\u0645";
    auto arabicFormatter = Formatter(arabic, u"Noto Sans Arabic");
    const auto marked = Drawn(LayOut(arabic, arabicFormatter, 1e300, 1));
    const struct
    {
        unsigned glyph, position;
        double pen, dx, dy;
    } expected[] = {{770, 4, 0, 0, 0}, {1217, 2, 562, 301, -126}, {1079, 2, 562, 0, 0}, {608, 0, 1412, -35, -191},
        {102, 0, 1412, 0, 0}};
    ASSERT_EQ(marked.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(marked[i].glyph, expected[i].glyph) << i;
        EXPECT_EQ(marked[i].position, expected[i].position) << i;
        EXPECT_NEAR(marked[i].matrix.tx, expected[i].pen, 1e-9) << i;
        EXPECT_NEAR(marked[i].offset.x, expected[i].dx, 1e-9) << i;
        EXPECT_NEAR(marked[i].offset.y, -expected[i].dy, 1e-9) << i; // y down on a top-down page
    }

    // hb-shape "क्षत्रिय": [179=0 | 607=3 | 269=3 | 51=7]: a conjunct of three units, the
    // i-matra before the conjunct of four it belongs to.
    const std::u16string devanagari = u"\u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F";
    auto devanagariFormatter = Formatter(devanagari, u"Noto Sans Devanagari");
    const Layout conjuncts = LayOut(devanagari, devanagariFormatter, 1e300, 1);
    std::vector<std::pair<unsigned, unsigned>> seen;
    for (const auto& g : conjuncts.glyphs)
        seen.emplace_back(g.glyph, g.position);
    const unsigned more = CharFlags::ContinuationGlyph;
    EXPECT_EQ(seen,
        (std::vector<std::pair<unsigned, unsigned>>{
            {179, 0}, {more, 1}, {more, 2}, {607, 3}, {more, 4}, {more, 5}, {more, 6}, {269, 3}, {51, 7}}));
}

TEST(Placement, ListMarkerAtItsOffsetTextAtTheListIndent)
{
    // A level-1 list paragraph of a 10-unit font: list indent 15; a marker "- " of
    // offset 0 makes the line-width callback give offset 15, so the marker starts
    // at 0 and the text resumes at 15.
    const std::u16string text = u"- item one";
    auto formatter = Formatter(text, u"DejaVu Sans", 10.0);
    const double listIndent = 15.0;
    const ListMarker marker{0.0, 2};
    formatter.m_pListIndent = &listIndent;
    formatter.m_pRangeMarker = &marker;
    const auto glyphs = Drawn(LayOut(text, formatter, 200.0, 3, 0, {}, {}, 15.0));
    ASSERT_GE(glyphs.size(), 3u);
    EXPECT_NEAR(glyphs[0].matrix.tx, 0.0, 1e-9); // the marker
    EXPECT_EQ(glyphs[2].position, 2u);
    EXPECT_NEAR(glyphs[2].matrix.tx, 15.0, 1e-9); // "i" at the list indent
}

TEST(AreaText, NarrowSpansAreSkippedRatherThanWordsSplit)
{
    // A triangle with its apex up: the first bands are too narrow for a word.
    const std::vector<std::vector<ZntFont::Point>> triangle{{{100, 0}, {200, 200}, {0, 200}}};
    const std::u16string text = u"alpha beta gamma delta epsilon zeta eta theta";
    auto formatter = Formatter(text, u"DejaVu Sans", 10.0);
    const AreaLayout layout = LayOutArea(text, formatter, triangle);
    ASSERT_EQ(layout.result, S_OK);
    EXPECT_TRUE(layout.fits);
    // Each line starts at a word: the glyph with the smallest x of every baseline.
    std::map<double, unsigned> firstOfLine;
    for (const auto& g : layout.glyphs) {
        const auto it = firstOfLine.find(g.matrix.ty);
        if (it == firstOfLine.end() || g.position < it->second)
            firstOfLine[g.matrix.ty] = g.position;
    }
    ASSERT_GT(firstOfLine.size(), 1u);
    for (const auto& [baseline, position] : firstOfLine)
        EXPECT_TRUE(position == 0 || text[position - 1] == u' ') << baseline << " " << position;
}

TEST(Placement, ListMarkerOfARightToLeftParagraphIsMirrored)
{
    // Right to left: the marker ends at the right edge (200), the text an offset (15) before it.
    const std::u16string text = u"- \u05D0\u05D1\u05D2";
    auto formatter = Formatter(text, u"DejaVu Sans", 10.0);
    formatter.format.ParagraphOption2 = 1;
    const double listIndent = 15.0;
    const ListMarker marker{0.0, 2};
    formatter.m_pListIndent = &listIndent;
    formatter.m_pRangeMarker = &marker;
    const auto glyphs = Drawn(LayOut(text, formatter, 200.0, 3, 0, {}, {}, 15.0));
    double markerRight = 0, textRight = 0;
    for (const auto& g : glyphs)
        (g.position < 2 ? markerRight : textRight)
            = std::max(g.position < 2 ? markerRight : textRight, g.matrix.tx + g.advance);
    EXPECT_NEAR(markerRight, 200.0, 1e-9);
    EXPECT_NEAR(textRight, 185.0, 1e-9);
}
