// List paragraphs: items made and indented over a range, outdented, continued by a
// typed break, ended in an empty item, and kept sound when characters go.
#include "FormattedTextFixture.h"

namespace {

const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

constexpr char16_t kBullet = 0x2022;
constexpr char16_t kWhiteBullet = 0x25E6;
constexpr char16_t kBreak = 0x2029;

Kw::ComPtr<ZNTFormattedText> ListText(const char16_t* units)
{
    auto text = MakeText(units);
    text->put_FontFallback(VARIANT_FALSE);
    return text;
}

// Makes every paragraph of text a first-level item.
void MakeList(ZNTFormattedText& text)
{
    ULONG start = 0, end = static_cast<ULONG>(text.DisplayText().size());
    ASSERT_EQ(text.GetParagraphRange(&start, &end), S_OK);
}

std::vector<LONG> NumbersOf(ZNTFormattedText& text)
{
    std::vector<LONG> numbers;
    for (const auto& run : ListLevelsOf(text))
        if (run.level >= 1)
            numbers.push_back(run.number);
    return numbers;
}

TEST(FormattedTextLists, AParagraphBecomesAFirstLevelItemWithABullet)
{
    auto text = ListText(u"Hello\u2029World");
    ULONG start = 0, end = 5;
    ASSERT_EQ(text->GetParagraphRange(&start, &end), S_OK);
    EXPECT_EQ(DisplayOf(*text), u"\u2022Hello\u2029World");
    EXPECT_EQ(ListLevelsOf(*text), (std::vector<ListLevel>{{0, 1, 0, 20.0, 1}, {7, -1, -1, 0.0, 0}}));
    EXPECT_EQ(MarkersOf(*text), (std::vector<std::pair<LONG, bool>>{{0, true}, {1, false}}));
    EXPECT_EQ(start, 1u);
    EXPECT_EQ(end, 6u);

    // Once more: the second level, with its own marker.
    start = end = 1;
    ASSERT_EQ(text->GetParagraphRange(&start, &end), S_OK);
    EXPECT_EQ(DisplayOf(*text), u"\u25E6Hello\u2029World");
    EXPECT_EQ(ListLevelsOf(*text).front(), (ListLevel{0, 2, 0, 20.0, 2}));

    // Outdenting twice gives a plain paragraph without a marker; a third time changes nothing.
    start = end = 1;
    ASSERT_EQ(text->EditParagraphRange(&start, &end), S_OK);
    EXPECT_EQ(DisplayOf(*text), u"\u2022Hello\u2029World");
    start = end = 1;
    ASSERT_EQ(text->EditParagraphRange(&start, &end), S_OK);
    EXPECT_EQ(DisplayOf(*text), u"Hello\u2029World");
    EXPECT_EQ(ListLevelsOf(*text).front().level, 0);
    start = end = 0;
    EXPECT_EQ(text->EditParagraphRange(&start, &end), S_FALSE);
    EXPECT_EQ(DisplayOf(*text), u"Hello\u2029World");
}

TEST(FormattedTextLists, ARangeNumbersItsItemsAndSkipsBlankParagraphs)
{
    auto text = ListText(u"one\u2029 \u2029two\u2029three");
    MakeList(*text);
    EXPECT_EQ(DisplayOf(*text), u"\u2022one\u2029 \u2029\u2022two\u2029\u2022three");
    EXPECT_EQ(NumbersOf(*text), (std::vector<LONG>{0, 1, 2}));
}

TEST(FormattedTextLists, ALaterItemCopiesTheMarkerOfItsSibling)
{
    auto text = ListText(u"a\u2029b\u2029c");
    MakeList(*text);
    // The first item shows a marker of the host's own.
    ASSERT_EQ(text->ReplaceCharacters(Text(u"*a\u2029\u2022b\u2029\u2022c")), S_OK);
    ULONG codePoint = kBreak, at = static_cast<ULONG>(text->DisplayText().size());
    ASSERT_EQ(text->InsertCodePoints(&codePoint, &at, 1), S_OK);
    EXPECT_EQ(DisplayOf(*text), u"*a\u2029\u2022b\u2029\u2022c\u2029*");
    EXPECT_EQ(NumbersOf(*text), (std::vector<LONG>{0, 1, 2, 3}));
}

TEST(FormattedTextLists, TypingABreakContinuesTheListAndEndsItInAnEmptyItem)
{
    auto text = ListText(u"a\u2029b\u2029c");
    MakeList(*text);
    ASSERT_EQ(DisplayOf(*text), u"\u2022a\u2029\u2022b\u2029\u2022c");

    // A break at the end of item 3 makes item 4 with the same marker.
    ULONG codePoint = kBreak, at = static_cast<ULONG>(text->DisplayText().size());
    ASSERT_EQ(text->InsertCodePoints(&codePoint, &at, 1), S_OK);
    EXPECT_EQ(DisplayOf(*text), u"\u2022a\u2029\u2022b\u2029\u2022c\u2029\u2022");
    EXPECT_EQ(NumbersOf(*text), (std::vector<LONG>{0, 1, 2, 3}));

    // A break in that empty item ends the list there and inserts nothing.
    at = static_cast<ULONG>(text->DisplayText().size());
    ASSERT_EQ(text->InsertCodePoints(&codePoint, &at, 1), S_OK);
    EXPECT_EQ(DisplayOf(*text), u"\u2022a\u2029\u2022b\u2029\u2022c\u2029");
    EXPECT_EQ(NumbersOf(*text), (std::vector<LONG>{0, 1, 2}));

    // Without list editing the break is only a break.
    at = 2;
    ASSERT_EQ(text->InsertCodePointsEx(&codePoint, &at, 1, VARIANT_FALSE), S_OK);
    EXPECT_EQ(DisplayOf(*text), u"\u2022a\u2029\u2029\u2022b\u2029\u2022c\u2029");
}

TEST(FormattedTextLists, ABreakInsideAnItemSplitsItAndRenumbersTheRest)
{
    auto text = ListText(u"a\u2029bc\u2029d");
    MakeList(*text);
    ASSERT_EQ(DisplayOf(*text), u"\u2022a\u2029\u2022bc\u2029\u2022d");
    ULONG codePoint = kBreak, at = 5; // between b and c
    ASSERT_EQ(text->InsertCodePoints(&codePoint, &at, 1), S_OK);
    EXPECT_EQ(DisplayOf(*text), u"\u2022a\u2029\u2022b\u2029\u2022c\u2029\u2022d");
    EXPECT_EQ(NumbersOf(*text), (std::vector<LONG>{0, 1, 2, 3}));
    // Each item's marker is its own range at its paragraph start.
    EXPECT_EQ(MarkersOf(*text),
        (std::vector<std::pair<LONG, bool>>{
            {0, true}, {1, false}, {3, true}, {4, false}, {6, true}, {7, false}, {9, true}, {10, false}}));
}

TEST(FormattedTextLists, ABackspaceBeforeAnUnmarkedItemOutdentsIt)
{
    auto text = ListText(u"a\u2029b");
    ASSERT_EQ(text->SetListLevel(2, 1, 0, 20.0, 0), S_OK);
    // The caret at the start of "b": the backspace would remove the break at 1.
    ULONG at = 1;
    ASSERT_EQ(text->RemoveCharacters(&at, 1, VARIANT_TRUE), S_OK);
    EXPECT_EQ(DisplayOf(*text), u"a\u2029b");
    EXPECT_EQ(NumbersOf(*text), std::vector<LONG>{});
    // Without list editing the break goes.
    ASSERT_EQ(text->RemoveCharacters(&at, 1, VARIANT_FALSE), S_OK);
    EXPECT_EQ(DisplayOf(*text), u"ab");
}

TEST(FormattedTextLists, RemovingAMarkerCharacterLeavesSoundRuns)
{
    auto text = ListText(u"a\u2029b");
    MakeList(*text);
    ASSERT_EQ(DisplayOf(*text), u"\u2022a\u2029\u2022b");
    // Removing the break merges the second item into the first: its marker character
    // no longer starts a paragraph and goes too.
    ULONG at = 2;
    ASSERT_EQ(text->RemoveCharacters(&at, 1, VARIANT_FALSE), S_OK);
    EXPECT_EQ(DisplayOf(*text), u"\u2022ab");
    for (const auto& run : ListLevelsOf(*text))
        EXPECT_TRUE(text->CharFlagsInt()[static_cast<std::size_t>(run.position)] & 2) << run.position;
    EXPECT_EQ(MarkersOf(*text), (std::vector<std::pair<LONG, bool>>{{0, true}, {1, false}}));

    // The whole text saves and loads: every run lies within it.
    auto bytes = Saved(static_cast<IPersistStream*>(text.Get()));
    auto loaded = Kw::MakeObject<ZNTFormattedText>();
    EXPECT_EQ(static_cast<IPersistStream*>(loaded.Get())->Load(StreamOn(bytes).Get()), S_OK);
}

TEST(FormattedTextLists, BadRangesAreRefused)
{
    auto text = ListText(u"abc");
    ULONG start = 0, end = 4;
    EXPECT_EQ(text->GetParagraphRange(nullptr, &end), E_POINTER);
    EXPECT_EQ(text->GetParagraphRange(&start, &end), E_INVALIDARG);
    auto empty = ListText(u"");
    end = 0;
    EXPECT_EQ(empty->EditParagraphRange(&start, &end), E_FAIL);
    EXPECT_EQ(DisplayOf(*text), u"abc");
}

} // namespace
