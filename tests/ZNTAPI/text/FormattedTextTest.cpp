// The formatted text object: fresh texts, the run setters, editing through the object,
// the dirty flag, native digits and its two persisted forms.
#include "FormattedTextFixture.h"

#include "text/TextFormatting.h"

#include <KwCore/DebugOutput.h>
#include <ZNTFontEngine/FontTypes.h>
#include <ZNTRecording.h>

namespace {

// The initializer runs during static initialization, so the environment is registered before any
// test starts. GoogleTest takes ownership of the object and deletes it itself, so the pointer kept
// here must not be deleted.
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

// Takes a pointer to a member, so one helper serves the count getter of each run list. It returns
// a value, which rules out the ASSERT macros, since those need a void function; a failed getter is
// reported and the count still goes back to the caller.
LONG CountOf(ZNTFormattedText& text, HRESULT (ZNTFormattedText::*count)(LONG*))
{
    // Starts at -1, a count no list can have, so a getter that returns S_OK without writing its
    // result fails the comparison in the caller.
    LONG n = -1;
    EXPECT_EQ((text.*count)(&n), S_OK);
    return n;
}

TEST(FormattedText, ANewTextHasOneRunOfEachListAndItsParagraphStarts)
{
    auto text = MakeText(u"ab\u2029cd");
    EXPECT_EQ(DisplayOf(*text), u"ab\u2029cd");
    for (auto count : {&ZNTFormattedText::get_FontRunCount, &ZNTFormattedText::get_ParagraphFormatRunCount,
             &ZNTFormattedText::get_LocaleRunCount, &ZNTFormattedText::get_TextDrawRunCount,
             &ZNTFormattedText::get_ErrorDecorationRunCount, &ZNTFormattedText::get_ListLevelRunCount,
             &ZNTFormattedText::get_ListMarkerRunCount})
        EXPECT_EQ(CountOf(*text, count), 1);
    // Links are disabled on a new text, and the second drawer list starts empty.
    EXPECT_EQ(CountOf(*text, &ZNTFormattedText::get_LinkRunCount), 0);
    EXPECT_EQ(CountOf(*text, &ZNTFormattedText::get_SecondaryTextDrawRunCount), 0);

    const auto& flags = text->CharFlagsInt();
    // Stops the test here if the size is wrong, because the loop below indexes both flags and the
    // five-element array by it.
    ASSERT_EQ(flags.size(), 5u);
    // The break is the unit at 2 and belongs to the paragraph it ends, so the second paragraph
    // starts at 3, on the c, and not on the break itself.
    const bool starts[] = {true, false, false, true, false};
    for (std::size_t i = 0; i < flags.size(); ++i)
        EXPECT_EQ((flags[i] & CharFlags::ParagraphStart) != 0, starts[i]) << i;
    EXPECT_TRUE(flags[2] & CharFlags::ParagraphBreak);
    // Setting the text already counts as a change, so tests about the dirty flag have to call
    // MarkClean first.
    EXPECT_TRUE(IsDirty(*text));

    // An empty text keeps only the lists that accept position 0 of an empty text.
    auto empty = MakeText(u"");
    EXPECT_EQ(CountOf(*empty, &ZNTFormattedText::get_FontRunCount), 1);
    EXPECT_EQ(CountOf(*empty, &ZNTFormattedText::get_TextDrawRunCount), 1);
    EXPECT_EQ(CountOf(*empty, &ZNTFormattedText::get_ErrorDecorationRunCount), 0);
    EXPECT_EQ(CountOf(*empty, &ZNTFormattedText::get_ListLevelRunCount), 0);
    // The answer travels in the HRESULT, S_OK for content and S_FALSE for none, so the out-pointer
    // may be null. SUCCEEDED would be true for both.
    EXPECT_EQ(empty->get_HasContent(nullptr), S_FALSE);
    EXPECT_EQ(text->get_HasContent(nullptr), S_OK);
}

TEST(FormattedText, ClearingTurnsFontFallbackBackOn)
{
    auto text = MakeText(u"abc");
    // Turns the switch off first; with the default value still in force the check at the end would
    // prove nothing.
    EXPECT_EQ(text->put_FontFallback(VARIANT_FALSE), S_OK);
    const auto font = NewFont(u"DejaVu Sans");
    const auto format = Kw::MakeObject<ZNTParagraphFormat>();
    EXPECT_EQ(text->SetText(Text(u"xyz"), font.Get(), format.Get(), nullptr), S_OK);
    // Preset to the opposite of the expected value, so the getter has to write it.
    VARIANT_BOOL on = VARIANT_FALSE;
    EXPECT_EQ(text->get_FontFallback(&on), S_OK);
    EXPECT_EQ(on, VARIANT_TRUE);
}

// Positions are given out of order on purpose: 6 is appended, 3 has to be inserted before it, and
// the second call for 6 has to replace the font there. Inserting again would give {0, 3, 6, 6}.
TEST(FormattedText, ASetterReplacesTheRunAtItsPositionOrInsertsInOrder)
{
    auto text = MakeText(u"0123456789");
    const auto bold = NewFont(u"DejaVu Sans", u"Bold");
    const auto serif = NewFont(u"DejaVu Serif");
    EXPECT_EQ(text->SetFont(6, bold.Get()), S_OK);
    EXPECT_EQ(text->SetFont(3, serif.Get()), S_OK);
    EXPECT_EQ(text->SetFont(6, serif.Get()), S_OK);
    EXPECT_EQ(FontPositions(*text), (std::vector<LONG>{0, 3, 6}));
    LONG position = 0;
    Kw::ComPtr<IZNTFont> font;
    // Run 2 is the one at 6, which held the bold font until the third call. The comparison is by
    // pointer, so the getter must hand back the very object that was set, not an equal copy.
    EXPECT_EQ(text->GetEffectiveFontRun(2, &position, font.Put()), S_OK);
    EXPECT_EQ(font.Get(), static_cast<IZNTFont*>(serif.Get()));
}

TEST(FormattedText, PositionsSnapToPairsAndParagraphStarts)
{
    // U+1F600 takes the units 1 and 2; the paragraph after U+2029 starts at 5.
    auto text = MakeText(u"a\U0001F600b\u2029cdef");
    const auto font = NewFont(u"DejaVu Serif");
    // Unit 2 is the low half of the pair, so the run moves back to 1. A run starting at 2 would
    // split one character between two fonts.
    EXPECT_EQ(text->SetFont(2, font.Get()), S_OK);
    EXPECT_EQ(FontPositions(*text), (std::vector<LONG>{0, 1}));
    const auto format = Kw::MakeObject<ZNTParagraphFormat>();
    // The units are a at 0, the pair at 1 and 2, b at 3, the break at 4 and c at 5. Position 7
    // lies inside the second paragraph, so the format moves back to 5 and covers the paragraph
    // from its start.
    EXPECT_EQ(text->SetParagraphFormat(7, format.Get()), S_OK);
    EXPECT_EQ(ParagraphPositions(*text), (std::vector<LONG>{0, 5}));
    EXPECT_EQ(text->CorrectPosition(2), 1);
    // Position 3 is the b just after the pair; a whole character is left where it is.
    EXPECT_EQ(text->CorrectPosition(3), 3);

    // A lone low surrogate stays where it is.
    auto lone = MakeText(u"a\xDC00z");
    EXPECT_EQ(lone->CorrectPosition(1), 1);
}

TEST(FormattedText, OnlyMinusOneSwitchesDecorationsAndLinksOn)
{
    auto text = MakeText(u"abcdef");
    // Needed before any SetLink: while links are disabled the call returns S_FALSE and sets
    // nothing.
    EXPECT_EQ(text->put_LinksEnabled(VARIANT_TRUE), S_OK);
    // Makes sure the link list has a run at 0, so the link set at 2 in the loop is run 1, the same
    // index the decoration has.
    EXPECT_EQ(text->SetLink(0, VARIANT_FALSE, nullptr, 0), S_OK);
    const struct
    {
        VARIANT_BOOL value;
        bool on;
    } cases[] = {{VARIANT_TRUE, true}, {1, false}, {0, false}};
    // Each pass sets position 2 again, which replaces the run there, so index 1 stays right for
    // all three values.
    for (const auto& c : cases) {
        LONG position = 0;
        VARIANT_BOOL on = 0;
        LONG kind = 0;
        EXPECT_EQ(text->SetErrorDecoration(2, c.value), S_OK);
        EXPECT_EQ(text->GetErrorDecorationRun(1, &position, &on), S_OK);
        // VARIANT_TRUE is -1, so the value 1, true in plain C++, must read back as off. Comparing
        // with VARIANT_TRUE instead of testing for non-zero keeps the two apart.
        EXPECT_EQ(on == VARIANT_TRUE, c.on) << c.value;
        EXPECT_EQ(text->SetLink(2, c.value, Text(u"t"), 4), S_OK);
        EXPECT_EQ(text->GetLinkRun(1, &position, &on, nullptr, &kind), S_OK);
        EXPECT_EQ(on == VARIANT_TRUE, c.on) << c.value;
    }
    // A list marker is on for any non-zero value.
    EXPECT_EQ(text->SetListMarker(0, 1, 2.5), S_OK);
    EXPECT_EQ(MarkersOf(*text).front(), (std::pair<LONG, bool>{0, true}));
}

// A paragraph format of another maker: its internal data is nothing this library knows.
class ForeignFormat final : public Kw::ComObject<ForeignFormat, IZNTParagraphFormat>
{
public:
    // The members exist to make the class concrete: setters accept and ignore their values,
    // getters report E_NOTIMPL. What matters to the test is GetInternalData below.
    HRESULT SetLineSpacing(double, tovuZNTLineSpacingType) override { return S_OK; }
    HRESULT get_LineSpacing(double*) override { return E_NOTIMPL; }
    HRESULT get_LineSpacingType(tovuZNTLineSpacingType*) override { return E_NOTIMPL; }
    HRESULT get_ParagraphOption2(ULONG*) override { return E_NOTIMPL; }
    HRESULT put_ParagraphOption2(ULONG) override { return S_OK; }
    HRESULT get_ParagraphOption1(ULONG*) override { return E_NOTIMPL; }
    HRESULT put_ParagraphOption1(ULONG) override { return S_OK; }
    HRESULT get_ParagraphOption3(ULONG*) override { return E_NOTIMPL; }
    HRESULT put_ParagraphOption3(ULONG) override { return S_OK; }
    HRESULT get_StartIndent(double*) override { return E_NOTIMPL; }
    HRESULT put_StartIndent(double) override { return S_OK; }
    HRESULT get_EndIndent(double*) override { return E_NOTIMPL; }
    HRESULT put_EndIndent(double) override { return S_OK; }
    HRESULT get_FirstLineIndent(double*) override { return E_NOTIMPL; }
    HRESULT put_FirstLineIndent(double) override { return S_OK; }
    HRESULT Clone(IZNTParagraphFormat**) override { return E_NOTIMPL; }
    HRESULT Scale(double, double) override { return S_OK; }
    // Succeeds and hands out a valid pointer, so SetParagraphFormat cannot refuse the object
    // because of a failed call; it has to notice that the data is not its own. The comma
    // expression stores the pointer and then yields S_OK.
    HRESULT GetInternalData(void** data) override { return *data = &m_bytes, S_OK; }

private:
    // A member and not a local, so the pointer given out stays valid as long as the object lives.
    char m_bytes[8] = {};
};

// The calls in the table run one after another on the same three-unit text, and its state is
// checked once at the end. A call that is refused but still changes the text, its font runs or the
// links switch shows up there.
TEST(FormattedText, BadArgumentsAreRefusedAndChangeNothing)
{
    auto text = MakeText(u"abc");
    const auto font = NewFont(u"DejaVu Sans");
    const Text longLanguage(std::u16string(100, u'a').c_str());
    ULONG flags[2] = {};
    OLECHAR buffer[3] = {};
    // 0x110000 is one above 0x10FFFF, the highest Unicode code point.
    ULONG tooHigh = 0x110000, at = 1;
    LONG position = 0;
    Kw::ComPtr<IZNTFont> out;
    VARIANT_BOOL on = 0;
    // The lambdas capture by reference, so the arguments they use are declared before the table
    // and outlive the loop. The text has three units: positions 0 to 2 are inside it, 3 is its
    // end, and 4 is beyond even that.
    const struct
    {
        const char* what;
        std::function<HRESULT()> call;
        // The code is compared exactly, because refusals differ in kind: a decoration at the end
        // or a link while links are disabled gives S_FALSE, which SUCCEEDED accepts, while the
        // other rows give real errors.
        HRESULT expected;
    } cases[] = {
        {"font before the text", [&] { return text->SetFont(-1, font.Get()); }, ZNT_E_VALUE_OUT_OF_RANGE},
        {"font at the end", [&] { return text->SetFont(3, font.Get()); }, ZNT_E_VALUE_OUT_OF_RANGE},
        {"null font", [&] { return text->SetFont(0, nullptr); }, E_POINTER},
        {"foreign format", [&] { return text->SetParagraphFormat(0, Kw::MakeObject<ForeignFormat>().Get()); },
            E_INVALIDARG},
        {"long language", [&] { return text->SetLocale(0, longLanguage, nullptr); }, ZNT_E_MALFORMED_ARGUMENT},
        {"decoration at the end", [&] { return text->SetErrorDecoration(3, VARIANT_TRUE); }, S_FALSE},
        {"level beyond the end", [&] { return text->SetListLevel(4, 1, 0, 0, 1); }, ZNT_E_VALUE_OUT_OF_RANGE},
        {"link while disabled", [&] { return text->SetLink(0, VARIANT_TRUE, nullptr, 0); }, S_FALSE},
        {"run index", [&] { return text->GetFontRun(1, &position, out.Put()); }, ZNT_E_VALUE_OUT_OF_RANGE},
        {"flag count", [&] { return text->SetCharFlags(2, flags); }, E_INVALIDARG},
        {"small buffer", [&] { return text->GetTextBuffer(3, buffer); }, E_INVALIDARG},
        {"switch out-pointer", [&] { return text->get_FontFallback(nullptr); }, E_INVALIDARG},
        {"code point", [&] { return text->InsertCodePoints(&tooHigh, &at, 1); }, E_INVALIDARG},
        {"negative count", [&] { return text->RemoveCharacters(&at, -1, VARIANT_FALSE); }, E_INVALIDARG},
        {"negative scale", [&] { return text->Scale(-1, 1, VARIANT_FALSE); }, E_INVALIDARG},
        {"replacement length", [&] { return text->ReplaceCharacters(Text(u"ab")); }, E_INVALIDARG},
        {"marked end", [&] { return text->SetMarkedRangeEnd(3); }, ZNT_E_VALUE_OUT_OF_RANGE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.what;
    EXPECT_EQ(DisplayOf(*text), u"abc");
    EXPECT_EQ(FontPositions(*text), (std::vector<LONG>{0}));
    EXPECT_EQ(text->get_LinksEnabled(&on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE);

    // The buffer of exactly length + 1 units is enough.
    OLECHAR exact[4] = {1, 1, 1, 1};
    // Three units and the terminator need four. The buffer was filled with ones, so the string
    // built from it below ends at the right place only if the terminator was written.
    EXPECT_EQ(text->GetTextBuffer(4, exact), S_OK);
    EXPECT_EQ(std::u16string(exact), u"abc");

    // A formatting whose language cannot be a locale part sets the text, then refuses.
    auto formatting = Kw::MakeObject<ZNTTextFormatting>();
    // The formatting object accepts the overlong language; the refusal comes later, when a text
    // splits it into a locale.
    ASSERT_EQ(formatting->SetLocale(longLanguage, nullptr), S_OK);
    auto formatted = Kw::MakeObject<ZNTFormattedText>();
    EXPECT_EQ(formatted->SetTextWithFormatting(Text(u"12"), formatting.Get()), ZNT_E_MALFORMED_ARGUMENT);
    EXPECT_EQ(formatted->SetTextWithFormatting(Text(u"12"), nullptr), E_POINTER);

    auto empty = MakeText(u"");
    ULONG cp = u'x', zero = 0;
    // Even position 0 is no place to insert in an empty text, so its first content has to come
    // from a call that sets the text. Replacing nothing with nothing is no error, just S_FALSE.
    EXPECT_EQ(empty->InsertCodePoints(&cp, &zero, 1), E_FAIL);
    EXPECT_EQ(empty->RemoveCharacters(&zero, 1, VARIANT_FALSE), E_FAIL);
    EXPECT_EQ(empty->ReplaceCharacters(Text(u"")), S_FALSE);
}

TEST(FormattedText, AMarkerTakesTheAttributesOfTheTextAfterIt)
{
    // The marker range [10, 13) begins the second paragraph; a font run starts at 13.
    auto text = MakeText(u"012345678\u2029abcdefgh");
    const auto serif = NewFont(u"DejaVu Serif");
    // The nine digits and the break take 0 to 9, so the second paragraph starts at 10 and this
    // font first covers d and what follows.
    EXPECT_EQ(text->SetFont(13, serif.Get()), S_OK);
    // The marker range is half open and made by two calls: on at 10, off at 13, where the text
    // proper begins.
    EXPECT_EQ(text->SetListMarker(10, VARIANT_TRUE, 0.0), S_OK);
    EXPECT_EQ(text->SetListMarker(13, VARIANT_FALSE, 0.0), S_OK);
    const auto sans = NewFont(u"DejaVu Sans");
    EXPECT_EQ(text->SetFont(2, sans.Get()), S_OK);
    // The run set at 13 is now found at 10, so the marker is drawn in the serif font of the text
    // behind it and not in the font of the paragraph before.
    EXPECT_EQ(FontPositions(*text), (std::vector<LONG>{0, 2, 10}));
}

TEST(FormattedText, TheMarkedRangeNeedsAnEndAtOrAfterItsStart)
{
    auto text = MakeText(u"abcdef");
    LONG start = 0, end = 0;
    double a = 0, b = 0;
    // Sets the start and the two numbers but no end, so the range does not count yet and the
    // getter answers S_FALSE.
    EXPECT_EQ(text->SetMarkedRange(3, 1.5, 2.5), S_OK);
    EXPECT_EQ(text->GetMarkedRange(&start, &end, &a, &b), S_FALSE);
    // An end before the start is accepted with S_OK, since the setter checks the position against
    // the text and not against the start. It is GetMarkedRange that reports such a range as
    // absent.
    EXPECT_EQ(text->SetMarkedRangeEnd(2), S_OK);
    EXPECT_EQ(text->GetMarkedRange(&start, &end, &a, &b), S_FALSE);
    // A second end replaces the first, and the start and numbers from SetMarkedRange are still
    // there, so the range becomes valid without being set again.
    EXPECT_EQ(text->SetMarkedRangeEnd(5), S_OK);
    EXPECT_EQ(text->GetMarkedRange(&start, &end, &a, &b), S_OK);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 5);
    EXPECT_EQ(a, 1.5);
    EXPECT_EQ(b, 2.5);
}

TEST(FormattedText, EditsMoveRunsAndRecomputeTextAndFlags)
{
    auto text = MakeText(u"HelloWorld");
    // With the switch off, the font runs are those set here. The emoji inserted below could
    // otherwise get a fallback run of its own and change the expected positions.
    EXPECT_EQ(text->put_FontFallback(VARIANT_FALSE), S_OK);
    const auto bold = NewFont(u"DejaVu Sans", u"Bold");
    EXPECT_EQ(text->SetFont(5, bold.Get()), S_OK);
    // Gives the text caller-made flags, so the check after the insertion can show that an edit
    // drops them and computes new ones. The temporary vector lives until the end of the statement,
    // long enough for the call.
    EXPECT_EQ(text->SetCharFlags(10, std::vector<ULONG>(10, 0).data()), S_OK);

    // A paragraph break typed at the end of the bold run goes into the run before it.
    ULONG codePoints[] = {0x2029, 0x1F600};
    // Both positions count in the text before the insertion: 10 is its end and means append. Were
    // the second counted after the first insertion, appending would need 11.
    ULONG positions[] = {5, 10};
    EXPECT_EQ(text->InsertCodePoints(codePoints, positions, 2), S_OK);
    EXPECT_EQ(DisplayOf(*text), u"Hello\u2029World\U0001F600");
    // The break at 5 joins the run before it, which pushes the bold run from 5 to 6, so bold still
    // begins at the W.
    EXPECT_EQ(FontPositions(*text), (std::vector<LONG>{0, 6}));
    EXPECT_FALSE(text->IsCharFlagsCustomized());
    // Ten units, one for the break and two for the emoji outside the BMP make 13; the flags count
    // UTF-16 units, not characters.
    ASSERT_EQ(text->CharFlagsInt().size(), 13u);
    EXPECT_TRUE(text->CharFlagsInt()[6] & CharFlags::ParagraphStart);

    // Removing both units of the pair and the break.
    ULONG removed[] = {5, 11, 12};
    // The positions refer to the text as it stands before the call: the break at 5, the pair at 11
    // and 12. The bold run falls back from 6 to 5, and the W stops being a paragraph start since
    // the two paragraphs are one again.
    EXPECT_EQ(text->RemoveCharacters(removed, 3, VARIANT_FALSE), S_OK);
    EXPECT_EQ(DisplayOf(*text), u"HelloWorld");
    EXPECT_EQ(FontPositions(*text), (std::vector<LONG>{0, 5}));
    EXPECT_EQ(text->CharFlagsInt().size(), 10u);
    EXPECT_FALSE(text->CharFlagsInt()[5] & CharFlags::ParagraphStart);
}

TEST(FormattedText, ReplacingAndPuttingTextKeepTheirRuns)
{
    auto text = MakeText(u"abcdef");
    const auto serif = NewFont(u"DejaVu Serif");
    EXPECT_EQ(text->SetFont(3, serif.Get()), S_OK);
    EXPECT_EQ(text->SetSecondaryTextDraw(0, nullptr), E_POINTER);
    // The new text must have as many units as the old; that is why the runs can stay exactly where
    // they are. The table of refusals above has the case of a wrong length.
    EXPECT_EQ(text->ReplaceCharacters(Text(u"ABCDEF")), S_OK);
    EXPECT_EQ(DisplayOf(*text), u"ABCDEF");
    EXPECT_EQ(FontPositions(*text), (std::vector<LONG>{0, 3}));

    // put_Text keeps the first run of each list only.
    EXPECT_EQ(text->put_Text(Text(u"xy")), S_OK);
    // The font run at 3 is dropped, not clamped, as only first runs survive a text whose length
    // may differ.
    EXPECT_EQ(DisplayOf(*text), u"xy");
    EXPECT_EQ(FontPositions(*text), (std::vector<LONG>{0}));
    EXPECT_EQ(text->CharFlagsInt().size(), 2u);

    // A run that would begin on the low unit of a pair clears the text.
    auto pairs = MakeText(u"abcd");
    EXPECT_EQ(pairs->SetFont(2, serif.Get()), S_OK);
    // The length fits, four units for four, but the run at 2 would now begin in the middle of the
    // pair at 1 and 2. Unlike the refusals above, this failure loses the old text and its runs, so
    // a caller cannot count on the content after E_INVALIDARG here.
    EXPECT_EQ(pairs->ReplaceCharacters(Text(u"a\U0001F600d")), E_INVALIDARG);
    EXPECT_EQ(DisplayOf(*pairs), u"");
    // Zero font runs, whereas a text set to an empty string keeps one.
    EXPECT_EQ(CountOf(*pairs, &ZNTFormattedText::get_FontRunCount), 0);
}

TEST(FormattedText, EveryChangeOfWhatIsSavedMarksTheTextDirty)
{
    const auto font = NewFont(u"DejaVu Serif");
    ULONG flags[4] = {};
    ULONG cp = u'x', at = 1;
    const struct
    {
        const char* what;
        // Takes the text as a parameter, because each case gets a new one and cannot capture it.
        std::function<HRESULT(ZNTFormattedText&)> change;
    } cases[] = {
        {"fallback switch", [](ZNTFormattedText& t) { return t.put_FontFallback(VARIANT_TRUE); }},
        {"renderer option", [](ZNTFormattedText& t) { return t.put_RendererOption(VARIANT_FALSE); }},
        {"links switch", [](ZNTFormattedText& t) { return t.put_LinksEnabled(VARIANT_TRUE); }},
        {"render flag A", [](ZNTFormattedText& t) { return t.put_RenderFlagA(VARIANT_TRUE); }},
        {"render flag B", [](ZNTFormattedText& t) { return t.put_RenderFlagB(VARIANT_TRUE); }},
        {"breaks as spaces", [](ZNTFormattedText& t) { return t.put_ParagraphBreaksAsSpaces(VARIANT_TRUE); }},
        {"layout options", [](ZNTFormattedText& t) { return t.put_LayoutOptions(3); }},
        {"progression", [](ZNTFormattedText& t) { return t.put_BlockProgression(tovuZNTBlockProgression2); }},
        {"font runs reset", [&](ZNTFormattedText& t) { return t.ResetFontRuns(font.Get()); }},
        {"flags", [&](ZNTFormattedText& t) { return t.SetCharFlags(4, flags); }},
        {"insertion", [&](ZNTFormattedText& t) { return t.InsertCodePoints(&cp, &at, 1); }},
        {"removal", [&](ZNTFormattedText& t) { return t.RemoveCharacters(&at, 1, VARIANT_FALSE); }},
        {"scale", [](ZNTFormattedText& t) { return t.Scale(2, 2, VARIANT_FALSE); }},
        {"font setter", [&](ZNTFormattedText& t) { return t.SetFont(1, font.Get()); }},
        {"decorations cleared", [](ZNTFormattedText& t) { return t.ClearErrorDecorations(); }},
    };
    for (const auto& c : cases) {
        auto text = MakeText(u"abcd");
        // Two reasons for switching off: the first case then makes a real change, and the order
        // matters, since this call itself dirties the text and so must come before MarkClean.
        text->put_FontFallback(VARIANT_FALSE);
        // Without this the check below would pass for any call, as a new text is dirty from the
        // start.
        MarkClean(*text);
        EXPECT_EQ(c.change(*text), S_OK) << c.what;
        EXPECT_TRUE(IsDirty(*text)) << c.what;
    }

    // A font of a run that changes makes the text dirty too.
    auto text = MakeText(u"abcd");
    MarkClean(*text);
    Kw::ComPtr<IZNTFont> used;
    LONG position = 0;
    // Asserted because the next step calls through the pointer.
    ASSERT_EQ(text->GetFontRun(0, &position, used.Put()), S_OK);
    // The getter hands out the run's own font and not a copy, so the text has to notice a change
    // made behind its back, with no setter of the text involved.
    EXPECT_EQ(used->put_Size(33), S_OK);
    EXPECT_TRUE(IsDirty(*text));
    VARIANT_BOOL dirty = VARIANT_FALSE;
    EXPECT_EQ(text->put_IsDirty(VARIANT_FALSE), S_OK);
    // As with get_HasContent, the answer is the HRESULT, S_FALSE for clean. Clearing the flag also
    // covers the changed font, which would otherwise keep the text dirty.
    EXPECT_EQ(text->get_IsDirty(&dirty), S_FALSE);
}

TEST(FormattedText, ALocaleOfAnotherLanguageShowsItsNativeDigits)
{
    auto text = MakeText(u"Tel 123");
    EXPECT_EQ(text->SetLocale(0, Text(u"ar"), Text(u"EG")), S_OK);
    // The text is put again after the locale so that its digits are substituted with the locale in
    // force. put_Text keeps the first run of each list, so the locale at 0 survives the call.
    EXPECT_EQ(text->put_Text(Text(u"Tel 123")), S_OK);
    // The Arabic-Indic digits begin at U+0660, so 1, 2 and 3 become U+0661 to U+0663. The letters
    // and the space stay, and each digit is still one unit, so positions do not shift.
    EXPECT_EQ(DisplayOf(*text), u"Tel \u0661\u0662\u0663");
    EXPECT_EQ(text->Content().sourceText, u"Tel 123");

    // The stream keeps the ASCII digits; a loaded text shows the native ones again.
    auto bytes = Saved(static_cast<IPersistStream*>(text.Get()));
    auto loaded = Kw::MakeObject<ZNTFormattedText>();
    ASSERT_EQ(static_cast<IPersistStream*>(loaded.Get())->Load(StreamOn(bytes).Get()), S_OK);
    EXPECT_EQ(DisplayOf(*loaded), u"Tel \u0661\u0662\u0663");
    EXPECT_EQ(loaded->Content().sourceText, u"Tel 123");

    // Two locales: no substitution at all.
    EXPECT_EQ(text->SetLocale(2, Text(u"th"), Text(u"TH")), S_OK);
    EXPECT_EQ(text->ReplaceCharacters(Text(u"Tel 456")), S_OK);
    EXPECT_EQ(DisplayOf(*text), u"Tel 456");

    // A text formatting's locale chooses the digits of the text it sets; Thai digits
    // start at U+0E50.
    auto formatting = Kw::MakeObject<ZNTTextFormatting>();
    EXPECT_EQ(formatting->SetLocale(Text(u"th"), Text(u"TH")), S_OK);
    auto thai = Kw::MakeObject<ZNTFormattedText>();
    EXPECT_EQ(thai->SetTextWithFormatting(Text(u"2024"), formatting.Get()), S_OK);
    // Each digit is added to U+0E50: 2 gives U+0E52, 0 gives U+0E50 and 4 gives U+0E54.
    EXPECT_EQ(DisplayOf(*thai), u"\u0E52\u0E50\u0E52\u0E54");
    Text language, country;
    LONG position = 0;
    EXPECT_EQ(thai->GetLocaleRun(0, &position, language.Put(), country.Put()), S_OK);
    // The parts went in as two-letter codes and come back as three-letter ones, so a caller must
    // not compare the getter's answer with the string it set.
    EXPECT_EQ(language.Ascii(), "tha");
    EXPECT_EQ(country.Ascii(), "THA");
}

// Every run list and switch that the stream carries, read back through the getters.
struct Observed
{
    std::u16string text;
    std::vector<LONG> fonts, paragraphs, links;
    std::vector<ListLevel> levels;
    std::vector<std::pair<LONG, bool>> markers;
    std::vector<std::uint32_t> flags;
    // Kept beside the flags themselves, because equal flags could be either computed or set by a
    // caller, and the next edit or load must know which.
    bool customized;
    // Compares all members, so a member added here is checked by the round trips below as soon as
    // Observe fills it.
    bool operator==(const Observed&) const = default;
};

// The braces fill the members by position, so their order must follow the declaration of Observed.
Observed Observe(ZNTFormattedText& text)
{
    return {DisplayOf(text), FontPositions(text), ParagraphPositions(text), LinkPositions(text), ListLevelsOf(text),
        MarkersOf(text), text.CharFlagsInt(), text.IsCharFlagsCustomized()};
}

TEST(FormattedText, AnEditedTextComesBackFromBothStreamForms)
{
    auto text = MakeText(u"first\u2029second\u2029third");
    text->put_FontFallback(VARIANT_FALSE);
    text->put_LinksEnabled(VARIANT_TRUE);
    const auto serif = NewFont(u"DejaVu Serif");
    const auto format = Kw::MakeObject<ZNTParagraphFormat>();
    EXPECT_EQ(text->SetFont(8, serif.Get()), S_OK);
    // The third paragraph starts at 13, after two breaks at 5 and 12, so this format lands there
    // and not at 14.
    EXPECT_EQ(text->SetParagraphFormat(14, format.Get()), S_OK);
    EXPECT_EQ(text->SetLink(2, VARIANT_TRUE, Text(u"https://example.org/"), 0), S_OK);
    // Ends the link begun at 2, which leaves it covering units 2 and 3.
    EXPECT_EQ(text->SetLink(4, VARIANT_FALSE, nullptr, 0), S_OK);
    EXPECT_EQ(text->SetListLevel(6, 2, 1, 20.0, 2), S_OK);
    ULONG cp[] = {u'!', u'?'}, at[] = {0, 7};
    // The edits come after the runs are set, so what gets saved are runs already moved by an
    // insertion and a removal, not just the positions passed to the setters.
    EXPECT_EQ(text->InsertCodePoints(cp, at, 2), S_OK);
    ULONG gone = 3;
    EXPECT_EQ(text->RemoveCharacters(&gone, 1, VARIANT_FALSE), S_OK);
    // A copy, since the accessor gives the text's own flags, and SetCharFlags wants ULONG values
    // for exactly as many units as the text has now.
    std::vector<ULONG> flags(text->CharFlagsInt().begin(), text->CharFlagsInt().end());
    flags[1] |= CharFlags::ForceVisible;
    EXPECT_EQ(text->SetCharFlags(static_cast<LONG>(flags.size()), flags.data()), S_OK);
    // Taken after the last change; both stream checks compare with this snapshot.
    const Observed before = Observe(*text);

    auto bytes = Saved(static_cast<IPersistStream*>(text.Get()));
    auto loaded = Kw::MakeObject<ZNTFormattedText>();
    ASSERT_EQ(static_cast<IPersistStream*>(loaded.Get())->Load(StreamOn(bytes).Get()), S_OK);
    // Equality includes the customized mark, so the flag forced above must come back as the
    // caller's and must not be computed anew.
    EXPECT_EQ(Observe(*loaded), before);
    // Loading leaves the text dirty, even though it matches the stream it came from.
    EXPECT_TRUE(IsDirty(*loaded));

    // The recording form carries the font positions without the fonts.
    Kw::ComPtr<IStream> stream;
    ASSERT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
    ASSERT_EQ(static_cast<IZNTFileItem*>(text.Get())->Save(stream.Get(), TRUE), S_OK);
    // Saving leaves the stream position behind the written data, so it must go back to the start
    // before Load reads.
    stream->Seek(LARGE_INTEGER{0}, 0, nullptr);
    auto item = Kw::MakeObject<ZNTFormattedText>();
    ASSERT_EQ(static_cast<IZNTFileItem*>(item.Get())->Load(stream.Get()), S_OK);
    EXPECT_EQ(DisplayOf(*item), before.text);
    EXPECT_EQ(item->Content().fontRuns.size(), before.fonts.size());
    // The runs are there but hold no font until LoadReferences supplies them, so after Load alone
    // the fonts must not be used.
    EXPECT_FALSE(item->Content().fontRuns.back().font);

    // A damaged stream leaves the loaded text as it was.
    bytes[bytes.size() - 20] ^= 0x40;
    // One bit near the end is flipped and the target already holds a text. The damage has to be
    // found before any of that content is replaced, which the comparison with the snapshot
    // confirms.
    EXPECT_EQ(static_cast<IPersistStream*>(loaded.Get())->Load(StreamOn(bytes).Get()), ZNT_E_INVALID_STREAM_DATA);
    EXPECT_EQ(Observe(*loaded), before);
}

TEST(FormattedText, RangesAreGroupedByName)
{
    auto text = MakeText(u"a");
    VARIANT_BOOL goOn = VARIANT_FALSE;
    // The third argument is a count and not a last code point: 0x41 with 3 stands for 0x41, 0x42
    // and 0x43.
    EXPECT_EQ(text->OnUnicodeRange(nullptr, 0x41, 3, Text(u"Latin"), &goOn), S_OK);
    EXPECT_EQ(goOn, VARIANT_TRUE);
    // Neither the name nor the out-pointer is required. Ranges without a name form a group of
    // their own, whose name stays null.
    EXPECT_EQ(text->OnUnicodeRange(nullptr, 0x391, 2, nullptr, nullptr), S_OK);
    // Joins the first group although another one was added in between, so groups are looked up by
    // name and keep the order in which they first appeared.
    EXPECT_EQ(text->OnUnicodeRange(nullptr, 0x61, 1, Text(u"Latin"), &goOn), S_OK);
    const auto& groups = text->UnicodeRangeGroups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].name, Kw::String(u"Latin"));
    EXPECT_EQ(groups[0].codePoints, (std::vector<std::uint32_t>{0x41, 0x42, 0x43, 0x61}));
    EXPECT_FALSE(groups[1].name);
    EXPECT_EQ(groups[1].codePoints, (std::vector<std::uint32_t>{0x391, 0x392}));
    Kw::ComPtr<IZNTUnicodeRangesEnumCallback> callback;
    // The callback method can be called on the object, but QueryInterface does not offer its
    // interface, so a client cannot obtain it that way.
    EXPECT_EQ(text->QueryInterface(IID_IZNTUnicodeRangesEnumCallback, callback.PutVoid()), E_NOINTERFACE);
    Kw::ComPtr<IZNTFormattedTextEx> ex;
    EXPECT_EQ(text->QueryInterface(IID_IZNTFormattedTextEx, ex.PutVoid()), S_OK);
    Kw::ComPtr<IZNTFormattedText> plain;
    EXPECT_EQ(text->QueryInterface(IID_IZNTFormattedText, plain.PutVoid()), S_OK);
    // Both queries must lead to the same interface pointer, the extended interface being derived
    // from the plain one.
    EXPECT_EQ(static_cast<IZNTFormattedText*>(ex.Get()), plain.Get());
}

} // namespace

namespace {

// The family of each font run in force, and of the font that was set for it.
std::vector<std::pair<std::u16string, std::u16string>> FontFamiliesOf(ZNTFormattedText& text)
{
    std::vector<std::pair<std::u16string, std::u16string>> families;
    LONG n = 0;
    EXPECT_EQ(text.get_FontRunCount(&n), S_OK);
    // If the count getter fails, n stays 0 and the loop adds nothing; the mismatch then shows in
    // the caller's comparison.
    for (LONG i = 0; i < n; ++i) {
        LONG position = 0;
        Kw::ComPtr<IZNTFont> used, requested;
        EXPECT_EQ(text.GetFontRun(i, &position, used.Put()), S_OK);
        // Despite its name this getter returns the font that was asked for, while GetFontRun
        // returns the one in use after fallback. The pairs therefore hold the used family first
        // and the requested one second.
        EXPECT_EQ(text.GetEffectiveFontRun(i, &position, requested.Put()), S_OK);
        Text a, b;
        used->get_FamilyName(a.Put());
        requested->get_FamilyName(b.Put());
        families.emplace_back(a.Value(), b.Value());
    }
    return families;
}

TEST(FormattedTextFallback, ACharacterTheFontLacksGetsAFontThatHasIt)
{
    // Both routes: the system's fallback (switch on) and the link fonts of the script.
    for (const VARIANT_BOOL system : {VARIANT_TRUE, VARIANT_FALSE}) {
        auto text = MakeText(u"ab\u4E2D\u6587cd");
        // The switch chooses the route and does not disable the pass: ApplyFontFallback called by
        // hand still repairs the runs with the switch off.
        EXPECT_EQ(text->put_FontFallback(system), S_OK);
        EXPECT_EQ(text->ApplyFontFallback(), S_OK);
        // Two Latin units, two CJK units and two Latin units give runs at 0, 2 and 4; neighbouring
        // characters that need the same fallback share one run.
        EXPECT_EQ(FontPositions(*text), (std::vector<LONG>{0, 2, 4})) << system;
        const auto families = FontFamiliesOf(*text);
        ASSERT_EQ(families.size(), 3u);
        EXPECT_EQ(families[0], (std::pair<std::u16string, std::u16string>{u"DejaVu Sans", u"DejaVu Sans"}));
        // The new family is not named, because it depends on the fonts installed. It is enough
        // that it differs and, as checked below, has the glyphs.
        EXPECT_NE(families[1].first, u"DejaVu Sans");
        EXPECT_EQ(families[1].second, u"DejaVu Sans");
        EXPECT_EQ(families[2], families[0]);

        // The fallback font has the characters it stands for.
        Kw::ComPtr<IZNTFont> fallback;
        LONG position = 0;
        ASSERT_EQ(text->GetFontRun(1, &position, fallback.Put()), S_OK);
        void* data = nullptr;
        // The internal data of this library's fonts is the ZNTFont itself, which is what makes the
        // cast valid. A font of another maker would not allow it.
        fallback->GetInternalData(&data);
        MappedFont mapped;
        ASSERT_TRUE(SUCCEEDED(static_cast<ZNTFont*>(data)->MapUnderTransform(Kestrum::Transformation2D(), &mapped)));
        // Glyph 0 is the missing glyph, so any other index means the font really has the
        // character.
        EXPECT_NE(mapped.MapCharToGlyph(0x4E2D), 0u);
        EXPECT_NE(mapped.MapCharToGlyph(0x6587), 0u);

        // Saving keeps the font that was asked for.
        auto bytes = Saved(static_cast<IPersistStream*>(text.Get()));
        auto loaded = Kw::MakeObject<ZNTFormattedText>();
        ASSERT_EQ(static_cast<IPersistStream*>(loaded.Get())->Load(StreamOn(bytes).Get()), S_OK);
        // Compares used and requested families alike, so the loaded text must show the same
        // fallback and still know the font it replaces.
        EXPECT_EQ(FontFamiliesOf(*loaded), families);
    }
}

// At namespace scope so the sink lambda can append to it without capturing anything. The test
// clears it before it installs the sink.
std::string g_DebugLines;

TEST(FormattedTextFallback, TheLogNamesTheOldAndNewFontOfEachRun)
{
    g_DebugLines.clear();
    Kw::SetDebugSink([](std::string_view text) { g_DebugLines += text; });
    // A text whose font has all its characters logs nothing at all, not even the BEGIN and END
    // lines.
    auto covered = MakeText(u"plain");
    EXPECT_EQ(g_DebugLines, "");
    auto text = MakeText(u"ab\u4E2Dcd");
    // Taken out before the fonts are examined, so that later calls add nothing to the expected
    // lines and no later test writes here.
    Kw::SetDebugSink(nullptr);
    Kw::ComPtr<IZNTFont> fallback;
    LONG position = 0;
    // The name of the fallback font is read back from the text to build the expected line, since
    // it varies with the installed fonts.
    ASSERT_EQ(text->GetFontRun(1, &position, fallback.Put()), S_OK);
    Text family, style;
    fallback->get_FamilyName(family.Put());
    fallback->get_StyleName(style.Put());
    const std::string lines[]
        = {"Font Fallback/Repair BEGIN\n", "Font Fallback: DejaVu Sans, Regular =====> DejaVu Sans, Regular  pos=0\n",
            "Font Fallback: DejaVu Sans, Regular =====> " + family.Ascii() + ", " + style.Ascii() + "  pos=2\n",
            "Font Fallback: DejaVu Sans, Regular =====> DejaVu Sans, Regular  pos=3\n", "Font Fallback/Repair END\n"};
    // Each line goes to the debugger and, as a warning, to the event log, which the
    // same sink receives.
    std::string expected;
    // Every line already ends in a newline, so the five lines become ten: each one plain and then
    // once more behind the warning prefix.
    for (const auto& line : lines)
        expected += line + "Warning: " + line;
    EXPECT_EQ(g_DebugLines, expected);
}

TEST(FormattedTextFallback, ACoveredTextKeepsItsRunsAndTypingRunsThePass)
{
    auto text = MakeText(u"plain text");
    MarkClean(*text);
    EXPECT_EQ(text->ApplyFontFallback(), S_OK);
    EXPECT_EQ(FontPositions(*text), (std::vector<LONG>{0}));
    // A pass that finds nothing to repair must not count as a change, or merely running it would
    // make the text need saving.
    EXPECT_FALSE(IsDirty(*text));

    // Typing a CJK character with the switch on repairs the runs at once.
    ULONG cp = 0x4E2D, at = 5;
    EXPECT_EQ(text->InsertCodePoints(&cp, &at, 1), S_OK);
    // The inserted character at 5 gets a run of its own and the rest goes back to the first font
    // at 6, with no call to ApplyFontFallback.
    EXPECT_EQ(FontPositions(*text), (std::vector<LONG>{0, 5, 6}));
}

TEST(FormattedTextFallback, ARunStartingWithACharacterNoFontHasIsKept)
{
    // U+0378 is unassigned: no font covers it. The serif run that starts with it
    // still starts there, while the CJK character at the end gets a fallback font.
    auto text = MakeText(u"ab\u0378cd\u4E2D");
    const auto serif = NewFont(u"DejaVu Serif");
    // The pass run by MakeText has already made a run at 5 for the CJK character, so this font
    // covers units 2 to 4 and leaves that run as it is.
    EXPECT_EQ(text->SetFont(2, serif.Get()), S_OK);
    EXPECT_EQ(text->ApplyFontFallback(), S_OK);
    EXPECT_EQ(FontPositions(*text), (std::vector<LONG>{0, 2, 5}));
    const auto families = FontFamiliesOf(*text);
    ASSERT_EQ(families.size(), 3u);
    EXPECT_EQ(families[1].first, u"DejaVu Serif");
    // The CJK run came from the pass that setting the text ran, for the sans font.
    EXPECT_NE(families[2].first, u"DejaVu Serif");
    EXPECT_EQ(families[2].second, u"DejaVu Sans");
}

} // namespace

namespace {

// A recording's storage that keeps the fonts it is given, in order.
class FontShelf final : public Kw::ComObject<FontShelf, IZNTFileStorage>
{
public:
    HRESULT WriteReferenceCount(ULONG count) override { return written = count, S_OK; }
    // Reports what the test put into available, not what was written, so a stored count that
    // disagrees with the runs can be simulated.
    HRESULT ReadReferenceCount(ULONG* count) override { return *count = available, S_OK; }
    HRESULT SkipReferences() override { return ++skipped, S_OK; }
    HRESULT WriteFont(IZNTFont* font) override
    {
        fonts.emplace_back(font);
        return S_OK;
    }
    HRESULT ReadFont(IZNTFont** font, double containerVersion) override
    {
        // Recorded before the bounds check, so even a read that fails leaves its trace and the
        // test can count the attempts.
        versions.push_back(containerVersion);
        if (next >= fonts.size())
            return E_FAIL;
        // Hands out clones, so the loaded text gets fonts of its own and the shelf's stay as they
        // were saved. next moves on with each read and is not reset between loads.
        return fonts[next++]->Clone(font);
    }
    // A formatted text needs just the count and the fonts; the remaining kinds report E_NOTIMPL,
    // so using one of them by mistake would not pass as success.
    HRESULT WriteColor(IZNTColor*) override { return E_NOTIMPL; }
    HRESULT ReadColor(IZNTColor**, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT WriteBrush(IZNTBrush*) override { return E_NOTIMPL; }
    HRESULT ReadBrush(IZNTBrush**) override { return E_NOTIMPL; }
    HRESULT WriteImage(IZNTImage*) override { return E_NOTIMPL; }
    HRESULT ReadImage(IZNTImage**) override { return E_NOTIMPL; }
    HRESULT WriteCompatibleImage(IZNTCompatibleImage*) override { return E_NOTIMPL; }
    HRESULT ReadCompatibleImage(IZNTCompatibleImage**) override { return E_NOTIMPL; }
    HRESULT WriteColorMap(IZNTColorMap*) override { return E_NOTIMPL; }
    HRESULT ReadColorMap(IZNTColorMap**) override { return E_NOTIMPL; }
    HRESULT WritePath(IZNTPath*) override { return E_NOTIMPL; }
    HRESULT ReadPath(IZNTPath**) override { return E_NOTIMPL; }
    HRESULT WriteMultiPath(IZNTMultiPath*) override { return E_NOTIMPL; }
    HRESULT ReadMultiPath(IZNTMultiPath**) override { return E_NOTIMPL; }
    HRESULT WriteFormattedText(IZNTFormattedText*) override { return E_NOTIMPL; }
    HRESULT ReadFormattedText(IZNTFormattedText**) override { return E_NOTIMPL; }
    HRESULT WriteICCColorSpace(IZNTICCColorSpace*) override { return E_NOTIMPL; }
    HRESULT ReadICCColorSpace(IZNTICCColorSpace**, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT WriteSpotColorSpace(IZNTSpotColorSpace*) override { return E_NOTIMPL; }
    HRESULT ReadSpotColorSpace(IZNTSpotColorSpace**) override { return E_NOTIMPL; }

    std::vector<Kw::ComPtr<IZNTFont>> fonts;
    std::vector<double> versions;
    ULONG written = 0, available = 0;
    std::size_t next = 0;
    int skipped = 0;
};

TEST(FormattedText, TheRecordingFormHandsItsFontsToTheStorage)
{
    auto text = MakeText(u"serif and sans");
    // Without fallback there are just the two runs set here, which the counts of 2 below rely on.
    text->put_FontFallback(VARIANT_FALSE);
    const auto serif = NewFont(u"DejaVu Serif");
    ASSERT_EQ(text->SetFont(10, serif.Get()), S_OK);
    Kw::ComPtr<IStream> stream;
    ASSERT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
    auto* item = static_cast<IZNTFileItem*>(text.Get());
    ASSERT_EQ(item->Save(stream.Get(), TRUE), S_OK);
    const auto shelf = Kw::MakeObject<FontShelf>();
    // Follows Save on the same stream: the item itself first, then its references, and loading
    // keeps that order.
    ASSERT_EQ(item->SaveReferences(shelf.Get(), stream.Get()), S_OK);
    EXPECT_EQ(shelf->written, 2u);
    ASSERT_EQ(shelf->fonts.size(), 2u);

    // Fewer stored fonts than runs: refused, and the runs keep no font.
    stream->Seek(LARGE_INTEGER{0}, 0, nullptr);
    auto loaded = Kw::MakeObject<ZNTFormattedText>();
    auto* loadedItem = static_cast<IZNTFileItem*>(loaded.Get());
    // Has to come before LoadReferences, because the loaded runs determine how many fonts are
    // expected.
    ASSERT_EQ(loadedItem->Load(stream.Get()), S_OK);
    shelf->available = 1;
    // The count is compared before any font is read. The shelf never rewinds, so a font consumed
    // here would be missing from the second attempt, which needs both.
    EXPECT_EQ(loadedItem->LoadReferences(shelf.Get(), stream.Get()), E_FAIL);
    EXPECT_FALSE(loaded->Content().fontRuns.front().font);

    shelf->available = 2;
    ASSERT_EQ(loadedItem->LoadReferences(shelf.Get(), stream.Get()), S_OK);
    // Two entries for two runs: the refused attempt read nothing, and each read was passed the
    // same container version.
    EXPECT_EQ(shelf->versions, (std::vector<double>{15.0, 15.0}));
    // Counted over both attempts, so the references are skipped once in total.
    EXPECT_EQ(shelf->skipped, 1);
    EXPECT_EQ(FontFamiliesOf(*loaded), FontFamiliesOf(*text));
    EXPECT_EQ(FontPositions(*loaded), (std::vector<LONG>{0, 10}));
}

} // namespace
