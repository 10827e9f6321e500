// Whole-text operations: deep copies, scaling, the formatting at the start and the
// summaries of the drawers and fonts.
#include "FormattedTextFixture.h"

#include "text/TextFormatting.h"

#include <KwCore/Status.h>

namespace {

// Checks operations on a whole formatted text: duplication, saving a duplicate, scaling, summaries
// over drawers and fonts, and the formatting taken at the start. ProbeDrawer stands in as a text
// drawer with fixed answers and a log of scale factors, so the tests can tell what the text asked
// and how often. Whether an object was shared or copied is decided by comparing pointers, mostly
// fetched through RunObject.
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

// A drawer that reports fixed values and records what it was asked.
class ProbeDrawer final : public Kw::ComObject<ProbeDrawer, IZNTTextDraw>
{
public:
    ProbeDrawer(ULONG flags, bool active, double scale, double offset)
        : m_flags(flags)
        , m_active(active)
        , m_scale(scale)
        , m_offset(offset)
    { }

    HRESULT PrepareDraw(IZNTCanvas*) override { return S_OK; }
    HRESULT Draw(IZNTCanvas*) override { return S_OK; }
    // The comma operator stores the flags first and then yields S_OK as the returned value.
    HRESULT get_DrawFlags(ULONG* flags) override { return *flags = m_flags, S_OK; }
    HRESULT QueryInflateFactors(double* scale, double* offset) override
    {
        *scale = m_scale;
        *offset = m_offset;
        return S_OK;
    }
    // The clone gets the same fixed answers but an empty scaledBy log. Detach passes its one
    // reference to the caller, who must release it.
    HRESULT Clone(IZNTTextDraw** copy) override
    {
        *copy = Kw::MakeObject<ProbeDrawer>(m_flags, m_active, m_scale, m_offset).Detach();
        return S_OK;
    }
    // Only logs the factor and leaves m_scale and m_offset alone, so later answers do not depend
    // on earlier scaling.
    HRESULT Scale(double factor) override
    {
        scaledBy.push_back(factor);
        return S_OK;
    }
    HRESULT get_IsActive(VARIANT_BOOL* active) override
    {
        *active = Kw::ToVariantBool(m_active);
        // Gives the answer twice, in the out value and as S_OK or S_FALSE.
        return m_active ? S_OK : S_FALSE;
    }
    HRESULT putref_Color(IZNTColor*) override { return S_OK; }
    HRESULT get_Color(IZNTColor**) override { return E_NOTIMPL; }

    std::vector<double> scaledBy;

private:
    ULONG m_flags;
    bool m_active;
    double m_scale, m_offset;
};

// Calls one of the text's run getters through a member pointer and discards the start position.
// The index counts runs, not characters. The pointer returned carries no reference, so it is valid
// only while the text still holds the object.
template <class Interface> Interface* RunObject(ZNTFormattedText& text, auto getter, LONG index)
{
    LONG position = 0;
    Kw::ComPtr<Interface> object;
    EXPECT_EQ((text.*getter)(index, &position, object.Put()), S_OK);
    return object.Get(); // the text keeps it alive
}

TEST(FormattedTextCopy, ACopyOwnsClonesOfEveryRunObject)
{
    auto text = MakeText(u"copy\u2029me");
    const auto drawer = Kw::MakeObject<ProbeDrawer>(1, false, 1, 0);
    const auto shared = Kw::MakeObject<ProbeDrawer>(2, false, 1, 0); // answers no IClone
    const auto cloneable = Kw::MakeObject<ZNTParagraphFormat>();
    // Starting at character 2, the drawer opens the second run, which is why index 1 is asked for
    // later. The run object set at character 3 is found under index 1 for the same reason.
    EXPECT_EQ(text->SetTextDraw(2, drawer.Get()), S_OK);
    EXPECT_EQ(text->SetRunObject(0, shared.Get()), S_OK);
    EXPECT_EQ(text->SetRunObject(3, static_cast<IZNTParagraphFormat*>(cloneable.Get())), S_OK);
    EXPECT_EQ(text->SetMarkedRange(1, 4, 5), S_OK);
    // Moves the end after the range was set, so the copy has to carry the changed value 2.
    EXPECT_EQ(text->SetMarkedRangeEnd(2), S_OK);

    Kw::ComPtr<IZNTFormattedText> copied;
    ASSERT_EQ(text->Duplicate(copied.Put()), S_OK);
    void* data = nullptr;
    ASSERT_EQ(copied->GetInternalData(&data), S_OK);
    // The reference points into the object held by copied, which must therefore outlive it.
    auto& copy = *static_cast<ZNTFormattedText*>(data);

    EXPECT_EQ(DisplayOf(copy), u"copy\u2029me");
    EXPECT_EQ(FontPositions(copy), FontPositions(*text));
    EXPECT_NE(RunObject<IZNTFont>(copy, &ZNTFormattedText::GetFontRun, 0),
        RunObject<IZNTFont>(*text, &ZNTFormattedText::GetFontRun, 0));
    EXPECT_NE(RunObject<IZNTTextDraw>(copy, &ZNTFormattedText::GetTextDrawRun, 1), drawer.Get());
    // An object that cannot be cloned is shared: the copy holds the very same pointer.
    EXPECT_EQ(RunObject<IUnknown>(copy, &ZNTFormattedText::GetRunObject, 0), static_cast<IUnknown*>(shared.Get()));
    EXPECT_NE(RunObject<IUnknown>(copy, &ZNTFormattedText::GetRunObject, 1),
        RunObject<IUnknown>(*text, &ZNTFormattedText::GetRunObject, 1));
    LONG start = 0, end = 0;
    double a = 0, b = 0;
    EXPECT_EQ(copy.GetMarkedRange(&start, &end, &a, &b), S_OK);
    EXPECT_EQ(end, 2);
}

TEST(FormattedTextCopy, CustomisedFlagsAreSavedWithTheCopy)
{
    auto text = MakeText(u"flags");
    std::vector<ULONG> flags(text->CharFlagsInt().begin(), text->CharFlagsInt().end());
    // Changing one bit of the first character is enough to make the flags differ from the computed
    // ones. The array passed back must keep its full length.
    flags[0] |= 0x100;
    ASSERT_EQ(text->SetCharFlags(static_cast<LONG>(flags.size()), flags.data()), S_OK);
    Kw::ComPtr<IZNTFormattedText> copied;
    ASSERT_EQ(text->Duplicate(copied.Put()), S_OK);
    Kw::ComPtr<IPersistStream> persist;
    // The copy is saved, not the original, so the customised state has to survive both Duplicate
    // and the stream.
    ASSERT_EQ(copied->QueryInterface(IID_IPersistStream, persist.PutVoid()), S_OK);
    auto bytes = Saved(persist.Get());
    auto loaded = Kw::MakeObject<ZNTFormattedText>();
    ASSERT_EQ(static_cast<IPersistStream*>(loaded.Get())->Load(StreamOn(bytes).Get()), S_OK);
    EXPECT_TRUE(loaded->IsCharFlagsCustomized());
    EXPECT_EQ(loaded->CharFlagsInt(), text->CharFlagsInt());
}

TEST(FormattedTextCopy, ScalingReachesEachSharedObjectOnce)
{
    auto text = MakeText(u"abcdef");
    text->put_FontFallback(VARIANT_FALSE);
    const auto font = NewFont(u"DejaVu Sans");
    ASSERT_EQ(font->put_Size(10), S_OK);
    ASSERT_EQ(font->put_Width(10), S_OK);
    ASSERT_EQ(text->ResetFontRuns(font.Get()), S_OK);
    // The text keeps the caller's object rather than a copy, so the scaling can be read from font
    // itself later on.
    ASSERT_EQ(text->SetFont(3, font.Get()), S_OK); // a second run sharing the font
    const auto drawer = Kw::MakeObject<ProbeDrawer>(0, false, 1, 0);
    ASSERT_EQ(text->SetTextDraw(0, drawer.Get()), S_OK);
    ASSERT_EQ(text->SetTextDraw(4, drawer.Get()), S_OK);
    ASSERT_EQ(text->SetListLevel(0, 1, 0, 20.0, 1), S_OK);
    ASSERT_EQ(text->SetListMarker(0, VARIANT_TRUE, 1.5), S_OK);

    ASSERT_EQ(text->Scale(2, 4, VARIANT_TRUE), S_OK);
    double size = 0, width = 0;
    font->get_Size(&size);
    font->get_Width(&width);
    // The width takes the first factor, 10 * 2 = 20, and the size the second, 10 * 4 = 40. Scaling
    // once per run instead of once per object would have given 40 and 160.
    EXPECT_EQ(width, 20);
    EXPECT_EQ(size, 40);
    // Drawers take a single factor, the mean (2 + 4) / 2 = 3, and the log has one entry although
    // the drawer serves two runs.
    EXPECT_EQ(drawer->scaledBy, std::vector<double>{3.0});
    // List distances follow the horizontal factor: 20 * 2 = 40 here and 1.5 * 2 = 3 for the marker
    // offset.
    EXPECT_EQ(ListLevelsOf(*text).front().value3, 40.0);
    LONG position = 0;
    VARIANT_BOOL on = 0;
    double offset = 0;
    EXPECT_EQ(text->GetListMarkerRun(0, &position, &on, &offset), S_OK);
    EXPECT_EQ(offset, 3.0);

    // Without the drawers, and a factor of 0 is allowed.
    ASSERT_EQ(text->Scale(0, 1, VARIANT_FALSE), S_OK);
    // Still the one entry from the first call, because the last argument kept the drawers out.
    EXPECT_EQ(drawer->scaledBy.size(), 1u);
}

// The font box and em from the font's own head table (big-endian).
struct HeadBox
{
    double xMin, yMin, xMax, yMax, unitsPerEm;
};

// Asks for the table size with a null buffer, then reads the table into a vector of that size.
// Offsets 36 to 42 hold the box as signed 16-bit values and offset 18 the em as an unsigned one.
HeadBox ReadHead(ZNTFont& font)
{
    const ULONG tag = 'h' << 24 | 'e' << 16 | 'a' << 8 | 'd';
    ULONG size = 0;
    EXPECT_EQ(font.GetFontData(tag, 0, nullptr, &size), S_OK);
    std::vector<BYTE> head(size);
    EXPECT_EQ(font.GetFontData(tag, 0, head.data(), &size), S_OK);
    const auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(head[at] << 8 | head[at + 1]); };
    // Goes through int16_t so that the sign survives: the bytes FF 38 mean -200, not 65336.
    const auto s16 = [&](std::size_t at) { return static_cast<double>(static_cast<std::int16_t>(u16(at))); };
    return {s16(36), s16(38), s16(40), s16(42), static_cast<double>(u16(18))};
}

TEST(FormattedTextCopy, SummariesGatherTheDrawersAndFonts)
{
    auto text = MakeText(u"abcdef");
    const auto font = NewFont(u"DejaVu Sans");
    ASSERT_EQ(font->put_Size(10), S_OK);
    ASSERT_EQ(font->put_Width(12), S_OK);
    ASSERT_EQ(text->ResetFontRuns(font.Get()), S_OK);
    const auto quiet = Kw::MakeObject<ProbeDrawer>(0x4, false, 2.0, 0.5);
    const auto loud = Kw::MakeObject<ProbeDrawer>(0x10, true, 1.5, 1.0);
    ASSERT_EQ(text->SetTextDraw(0, quiet.Get()), S_OK);

    VARIANT_BOOL active = VARIANT_TRUE;
    // The drawer present is inactive, and active starts as true, so the check below also proves
    // that the out value is written.
    EXPECT_EQ(text->get_HasActiveTextDraw(&active), S_FALSE);
    EXPECT_EQ(active, VARIANT_FALSE);
    ASSERT_EQ(text->SetTextDraw(3, loud.Get()), S_OK);
    EXPECT_EQ(text->get_HasActiveTextDraw(&active), S_OK);
    ULONG flags = 0;
    EXPECT_EQ(text->get_TextDrawFlags(&flags), S_OK);
    // The flags of the two drawers are combined: 0x4 | 0x10 = 0x14.
    EXPECT_EQ(flags, 0x14u);

    const HeadBox box = ReadHead(*font);
    // The larger of the box height at size 10 and the box width at width 12, both scaled from font
    // units by the em.
    const double extent
        = std::max((box.yMax - box.yMin) * 10 / box.unitsPerEm, (box.xMax - box.xMin) * 12 / box.unitsPerEm);
    double inflate = 0;
    EXPECT_EQ(text->QueryInflateSize(&inflate), S_OK);
    // The largest scale and the largest offset are taken separately: 2.0 comes from quiet and 1.0
    // from loud. An extent of 14 would give 14 * 2.0 * 0.5 + 1.0 = 15.
    EXPECT_NEAR(inflate, extent * 2.0 * 0.5 + 1.0, 1e-9);

    auto empty = MakeText(u"");
    EXPECT_EQ(empty->QueryInflateSize(&inflate), S_OK);
    EXPECT_EQ(inflate, 0.0);
}

TEST(FormattedTextCopy, TheFormattingAtTheStartIsACopy)
{
    auto text = MakeText(u"abc", u"DejaVu Serif");
    ASSERT_EQ(text->SetLocale(0, Text(u"de"), Text(u"AT")), S_OK);
    ASSERT_EQ(text->put_BlockProgression(tovuZNTBlockProgression1), S_OK);
    Kw::ComPtr<IZNTTextFormatting> formatting;
    ASSERT_EQ(text->GetTextFormatting(formatting.Put()), S_OK);

    Kw::ComPtr<IZNTFont> font;
    ASSERT_EQ(formatting->get_Font(font.Put()), S_OK);
    // A different pointer means the caller can change the font it received without altering the
    // text.
    EXPECT_NE(font.Get(), RunObject<IZNTFont>(*text, &ZNTFormattedText::GetFontRun, 0));
    Text family;
    ASSERT_EQ(font->get_FamilyName(family.Put()), S_OK);
    EXPECT_EQ(family.Value(), u"DejaVu Serif");
    Text language, country;
    ASSERT_EQ(formatting->GetLocale(language.Put(), country.Put()), S_OK);
    // The locale was set with two-letter codes and comes back as the three-letter forms.
    EXPECT_EQ(language.Ascii(), "deu");
    EXPECT_EQ(country.Ascii(), "AUT");
    tovuZNTBlockProgression progression = tovuZNTBlockProgression0;
    ASSERT_EQ(formatting->get_BlockProgression(&progression), S_OK);
    EXPECT_EQ(progression, tovuZNTBlockProgression1);

    // A text without runs has no formatting to give.
    auto bare = Kw::MakeObject<ZNTFormattedText>();
    EXPECT_EQ(bare->GetTextFormatting(formatting.Put()), ZNT_E_VALUE_OUT_OF_RANGE);
    // The pointer still held the formatting of the first text before the call, so this shows that
    // a failure leaves no stale object behind.
    EXPECT_FALSE(formatting);
}

} // namespace
