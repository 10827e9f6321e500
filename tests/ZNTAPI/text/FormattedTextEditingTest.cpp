// Editing formatted-text content: runs follow the text and stay consistent.
#include "text/FormattedTextEditing.h"

#include "TextFixture.h"

#include <KwCore/Status.h>

#include <random>

namespace {

// "Hello World": a bold run at 6, a link over "World" ending at 11, an error
// decoration over "Hello".
FormattedTextContent Sample()
{
    // Every list but the secondary drawers starts with a run at 0, so each unit has a font,
    // paragraph format, locale and drawer. The null drawer is a valid entry, not a gap.
    FormattedTextContent c;
    c.sourceText = u"Hello World";
    c.fontRuns = {{NewFont(u"Liberation Sans"), nullptr, 0}, {NewFont(u"Liberation Sans", u"Bold"), nullptr, 6}};
    c.paragraphFormatRuns = {{Kw::MakeObject<ZNTParagraphFormat>(), 0}};
    c.localeRuns = {{"en_US", 0}};
    c.textDrawRuns = {{nullptr, 0}};
    c.errorDecorationRuns = {{true, 0}, {false, 5}};
    c.linksEnabled = true;
    // A run lasts until the next one in its list, so the run without a link at 11 is what closes
    // the link. Its position equals the text length, which a run may have.
    c.linkRuns = {{false, u"", 0, 0}, {true, u"w", 0, 6}, {false, u"", 0, 11}};
    c.listLevelRuns = {{-1, -1, 0.0, 0, 0}};
    c.listMarkerRuns = {{false, 0.0, 0}};
    return c;
}

// Comparing the whole position list also catches a run that was added or lost, not just one that
// moved.
template <class Run> std::vector<std::uint32_t> Positions(const std::vector<Run>& runs)
{
    std::vector<std::uint32_t> positions;
    for (const auto& run : runs)
        positions.push_back(run.position);
    return positions;
}

std::vector<bool> Links(const FormattedTextContent& c)
{
    std::vector<bool> links;
    for (const auto& run : c.linkRuns)
        links.push_back(run.isLink);
    return links;
}

// What the stream reader accepts is what every user of the runs relies on.
HRESULT Consistent(const FormattedTextContent& c)
{
    Kw::ComPtr<IStream> stream;
    EXPECT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
    RETURN_IF_FAILED(SaveFormattedText(c, stream.Get(), FALSE));
    // Saving leaves the stream position behind the last byte, so without going back to the start
    // the load would find nothing to read.
    stream->Seek(LARGE_INTEGER{0}, 0, nullptr);
    FormattedTextContent read;
    return LoadFormattedText(stream.Get(), read);
}

// A run that starts exactly at the insertion point moves behind the new unit. So 6 becomes 7 for
// the bold run and the link, 11 becomes 12, and the decoration's end at 5 stays, being before the
// insertion.
TEST(FormattedTextEditing, InsertedTextContinuesTheRunBeforeIt)
{
    auto c = Sample();
    const ULONG x = u'x', at = 6; // "Hello x|World": typed at the start of the bold run
    ASSERT_EQ(InsertCodePoints(c, &x, &at, 1), S_OK);
    EXPECT_EQ(c.sourceText, u"Hello xWorld");
    EXPECT_EQ(Positions(c.fontRuns), (std::vector<std::uint32_t>{0, 7}));
    EXPECT_EQ(Positions(c.linkRuns), (std::vector<std::uint32_t>{0, 7, 12}));
    EXPECT_EQ(Positions(c.errorDecorationRuns), (std::vector<std::uint32_t>{0, 5}));
    EXPECT_EQ(Consistent(c), S_OK);
}

// The character decides at the end of a link: after a blank the closing run stays at 11 and the
// blank is outside, after a letter it moves to 12 and the letter joins the link.
TEST(FormattedTextEditing, ABlankTypedAfterALinkDoesNotExtendIt)
{
    auto c = Sample();
    const ULONG space = u' ', end = 11;
    ASSERT_EQ(InsertCodePoints(c, &space, &end, 1), S_OK);
    EXPECT_EQ(Positions(c.linkRuns), (std::vector<std::uint32_t>{0, 6, 11}));
    auto typed = Sample();
    const ULONG letter = u's';
    ASSERT_EQ(InsertCodePoints(typed, &letter, &end, 1), S_OK);
    EXPECT_EQ(Positions(typed.linkRuns), (std::vector<std::uint32_t>{0, 6, 12}));
}

// At 0 there is no earlier run to continue. The font run simply stays at 0 and covers the new
// unit, but the link must not, so a run without a link is added at 0 and the link moves to 1.
TEST(FormattedTextEditing, TextInsertedBeforeALinkAtTheStartIsNoLink)
{
    auto c = Sample();
    c.linkRuns = {{true, u"w", 0, 0}, {false, u"", 0, 5}};
    const ULONG x = u'x', start = 0;
    ASSERT_EQ(InsertCodePoints(c, &x, &start, 1), S_OK);
    EXPECT_EQ(Positions(c.linkRuns), (std::vector<std::uint32_t>{0, 1, 6}));
    EXPECT_EQ(Links(c), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(Positions(c.fontRuns), (std::vector<std::uint32_t>{0, 7}));
}

// U+1F600 is a surrogate pair in UTF-16, so the bold run moves from 6 to 8.
TEST(FormattedTextEditing, ACodePointBeyondTheBmpTakesTwoUnits)
{
    auto c = Sample();
    const ULONG smile = 0x1F600, at = 2;
    ASSERT_EQ(InsertCodePoints(c, &smile, &at, 1), S_OK);
    EXPECT_EQ(c.sourceText, u"He\U0001F600llo World");
    EXPECT_EQ(Positions(c.fontRuns), (std::vector<std::uint32_t>{0, 8}));
    EXPECT_EQ(Consistent(c), S_OK);
}

TEST(FormattedTextEditing, BadArgumentsChangeNothing)
{
    // Positions must rise strictly and may go up to the text length: 11 appends, 12 is refused.
    // The second code point's bad position must also keep the first from being inserted.
    const struct
    {
        const char* what;
        std::vector<ULONG> codePoints, positions;
        HRESULT expected;
    } cases[] = {
        {"beyond U+10FFFF", {0x110000}, {0}, E_INVALIDARG},
        {"beyond the text", {u'a'}, {12}, E_INVALIDARG},
        {"falling positions", {u'a', u'b'}, {3, 2}, E_INVALIDARG},
        {"one position twice", {u'a', u'b'}, {3, 3}, E_INVALIDARG},
    };
    for (const auto& k : cases) {
        auto c = Sample();
        EXPECT_EQ(InsertCodePoints(c, k.codePoints.data(), k.positions.data(), LONG(k.codePoints.size())), k.expected)
            << k.what;
        EXPECT_EQ(c.sourceText, u"Hello World") << k.what;
        EXPECT_EQ(Positions(c.fontRuns), (std::vector<std::uint32_t>{0, 6})) << k.what;
    }
    auto c = Sample();
    // Position 11 is good for an insertion but not for a removal, since the last unit is at 10.
    const ULONG at = 11;
    EXPECT_EQ(RemoveCharacters(c, &at, 1), E_INVALIDARG);
    EXPECT_EQ(InsertCodePoints(c, nullptr, &at, 1), E_POINTER);
    EXPECT_EQ(RemoveCharacters(c, &at, -1), E_INVALIDARG);
    // Content without any runs gives E_FAIL, even for an insertion at 0 that would fit its empty
    // text.
    FormattedTextContent empty;
    const ULONG zero = 0;
    EXPECT_EQ(InsertCodePoints(empty, &zero, &zero, 1), E_FAIL);
    EXPECT_EQ(RemoveCharacters(empty, &zero, 1), E_FAIL);
}

// The fonts start at 0, 6 and 7. With unit 6 gone the last run moves to 6, where the bold run now
// covers nothing and has to go, as two runs may not share a position.
TEST(FormattedTextEditing, RemovingTheOnlyUnitOfARunRemovesTheRun)
{
    auto c = Sample();
    c.fontRuns.push_back({NewFont(u"DejaVu Sans"), nullptr, 7}); // "W" alone, then "orld"
    c.fontRuns[2].position = 7;
    const ULONG w = 6;
    ASSERT_EQ(RemoveCharacters(c, &w, 1), S_OK);
    EXPECT_EQ(c.sourceText, u"Hello orld");
    EXPECT_EQ(Positions(c.fontRuns), (std::vector<std::uint32_t>{0, 6}));
    // The positions alone would not tell which of the two runs survived at 6.
    Text family;
    c.fontRuns[1].font->get_FamilyName(family.Put());
    EXPECT_EQ(family.Value(), u"DejaVu Sans");
    EXPECT_EQ(Positions(c.linkRuns), (std::vector<std::uint32_t>{0, 6, 10}));
    EXPECT_EQ(Consistent(c), S_OK);
}

// The decoration is switched off in place: both runs remain, and the end of the word moves from 5
// to 3.
TEST(FormattedTextEditing, RemovingInsideADecoratedWordSwitchesItOff)
{
    auto c = Sample();
    const ULONG positions[] = {1, 2}; // "Hlo World"
    ASSERT_EQ(RemoveCharacters(c, positions, 2), S_OK);
    EXPECT_EQ(c.sourceText, u"Hlo World");
    ASSERT_EQ(c.errorDecorationRuns.size(), 2u);
    EXPECT_FALSE(c.errorDecorationRuns[0].on);
    EXPECT_EQ(c.errorDecorationRuns[1].position, 3u);
}

TEST(FormattedTextEditing, RandomEditsKeepEveryRunListConsistent)
{
    // The fixed seed repeats the same edits in each run, so the step number printed on failure
    // leads back to the same edit.
    std::mt19937 random(7);
    auto c = Sample();
    // A run at every unit, so that removals keep meeting run boundaries.
    c.errorDecorationRuns.clear();
    for (std::uint32_t at = 0; at < c.sourceText.size(); ++at)
        c.errorDecorationRuns.push_back({at % 2 == 0, at});
    for (int step = 0; step < 400; ++step) {
        const auto length = static_cast<ULONG>(c.sourceText.size());
        // Below two units an insertion is forced, so a removal never takes the only unit left.
        if (random() % 5 < 2 || length < 2) {
            const char16_t typed[] = {u' ', u'\n', 0x2029, u'a', u'b'};
            const ULONG codePoints[] = {typed[random() % 5], static_cast<ULONG>(0x10000 + random() % 0x1000)};
            ULONG positions[] = {static_cast<ULONG>(random() % (length + 1)), 0};
            // The second position lies between the first and the text length. When both are equal
            // only one code point is sent, because equal positions are refused; with the first at
            // the very end this is always so.
            positions[1] = positions[0] + random() % (length + 1 - positions[0]);
            const LONG count = positions[1] > positions[0] ? 2 : 1;
            ASSERT_EQ(InsertCodePoints(c, codePoints, positions, count), S_OK) << step;
        } else {
            const ULONG at = random() % length;
            ASSERT_EQ(RemoveCharacters(c, &at, 1), S_OK) << step;
        }
        ASSERT_EQ(Consistent(c), S_OK) << step;
    }
}

} // namespace
