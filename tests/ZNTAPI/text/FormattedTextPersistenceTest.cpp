// The formatted-text stream: its bytes, round trips, older versions and damaged input.
#include "text/FormattedTextContent.h"

#include "TextFixture.h"

#include <cstring>
#include <functional>

namespace {

// Checks the stream format from both sides: bytes laid down by hand are compared with what saving
// writes, and saved, patched or shortened bytes are given to the loader. The small writers build a
// frame of size, opening marker, size, payload, closing marker, payload size and size. Comparing
// the saved bytes of two contents also serves as the test for equality, which is how a refused
// load is shown to have left its target alone. Offsets into the saved bytes depend on this frame
// and on the sample text of 11 units.
void Put(std::vector<BYTE>& bytes, const void* data, std::size_t size)
{
    const auto* p = static_cast<const BYTE*>(data);
    bytes.insert(bytes.end(), p, p + size);
}

// The template argument sets the width, so callers name it: Put<std::uint16_t>(bytes, 15) adds 0F
// 00, while a plain 15 would add four bytes.
template <class T> void Put(std::vector<BYTE>& bytes, T value)
{
    Put(bytes, &value, sizeof value); // the test machines are little-endian
}

// A marker takes 8 bytes, the fixed word and then the record id: 12 opens the payload and 13
// closes it.
void PutMarker(std::vector<BYTE>& bytes, std::uint32_t record)
{
    Put<std::uint32_t>(bytes, 0x00FFFFFF);
    Put(bytes, record);
}

std::vector<BYTE> SavedContent(const FormattedTextContent& content)
{
    Kw::ComPtr<IStream> stream;
    EXPECT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
    EXPECT_EQ(SaveFormattedText(content, stream.Get(), TRUE), S_OK);
    ULARGE_INTEGER end{};
    // Origin 2 is the end of the stream, so the position returned is its size; origin 0 then goes
    // back to the start for reading.
    stream->Seek(LARGE_INTEGER{0}, 2, &end);
    stream->Seek(LARGE_INTEGER{0}, 0, nullptr);
    std::vector<BYTE> bytes(end.QuadPart);
    ULONG read = 0;
    stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    return bytes;
}

HRESULT LoadContent(std::vector<BYTE> bytes, FormattedTextContent& content)
{
    return LoadFormattedText(StreamOn(bytes).Get(), content);
}

// A built-in drawer stand-in: streams never carry it.
class MarkedDrawer final : public Kw::ComObject<MarkedDrawer, IZNTTextDraw, ISimpleTextDrawInt>
{
public:
    HRESULT PrepareDraw(IZNTCanvas*) override { return S_OK; }
    HRESULT Draw(IZNTCanvas*) override { return S_OK; }
    HRESULT get_DrawFlags(ULONG* flags) override { return *flags = 0, S_OK; }
    HRESULT QueryInflateFactors(double* scale, double*) override { return *scale = 1, S_OK; }
    HRESULT Clone(IZNTTextDraw** copy) override
    {
        // The drawer has no state, so it can hand out itself as its copy. The caller releases what
        // it gets, hence the added reference.
        AddRef();
        *copy = this;
        return S_OK;
    }
    HRESULT Scale(double) override { return S_OK; }
    HRESULT get_IsActive(VARIANT_BOOL* active) override { return *active = VARIANT_FALSE, S_FALSE; }
    HRESULT putref_Color(IZNTColor*) override { return S_OK; }
    HRESULT get_Color(IZNTColor**) override { return E_NOTIMPL; }
};

// "Hello\nWorld" with two fonts (the second drawn for a requested one), two paragraphs,
// two locales, a built-in and a null drawer, and every small list filled.
FormattedTextContent Rich()
{
    FormattedTextContent c;
    c.sourceText = u"Hello\nWorld";
    // The bit above the low 16 is set on purpose: it is not saved, so the value comes back as 1.
    c.layoutOptions = 0x10001;
    c.fontRuns.push_back({NewFont(u"Liberation Sans"), nullptr, 0});
    c.fontRuns.push_back({NewFont(u"DejaVu Sans"), NewFont(u"Arial", u"Bold"), 6});
    c.paragraphFormatRuns.push_back({Kw::MakeObject<ZNTParagraphFormat>(), 0});
    // Values other than the defaults, so that a format lost on the way would show when the records
    // are compared.
    c.paragraphFormatRuns.push_back({Kw::MakeObject<ZNTParagraphFormat>(ParagraphFormat{1, 2, 3, 4, 2, 1, 0, 3}), 6});
    c.localeRuns.push_back({"en_US", 0});
    c.localeRuns.push_back({"sr_Latn_RS", 6});
    c.textDrawRuns.push_back({Kw::MakeObject<MarkedDrawer>(), 0});
    c.textDrawRuns.push_back({nullptr, 3});
    c.secondaryTextDrawRuns.push_back({nullptr, 0});
    c.blockProgression = tovuZNTBlockProgression2;
    c.fontFallback = false;
    c.renderFlagA = true;
    c.paragraphBreaksAsSpaces = true;
    c.errorDecorationRuns = {{false, 0}, {true, 2}, {false, 4}};
    c.linksEnabled = true;
    c.linkRuns = {{false, u"", 0, 0}, {true, u"https://example.org/a", 3, 6}, {true, u"", 1, 8}};
    c.listLevelRuns = {{-1, -1, 0.0, 0, 0}, {2, 5, 7.5, 9, 6}};
    c.listMarkerRuns = {{false, 0.0, 0}, {true, -3.25, 6}};
    return c;
}

std::u16string FamilyOf(ZNTFont* font)
{
    Text name;
    font->get_FamilyName(name.Put());
    return name.Value();
}

TEST(FormattedTextStream, EmptyTextHasTheDocumentedBytes)
{
    FormattedTextContent c;
    c.layoutOptions = 0x10001;
    c.renderFlagB = true;
    // An empty text may still have runs at 0 in the small lists, and needs no font, paragraph,
    // locale or drawer run.
    c.errorDecorationRuns = {{true, 0}};
    c.linksEnabled = true;
    c.linkRuns = {{true, u"", 7, 0}};
    c.listLevelRuns = {{3, 4, 0.5, 6, 0}};
    c.listMarkerRuns = {{true, 2.0, 0}};

    std::vector<BYTE> expected;
    Put<std::uint64_t>(expected, 8);
    PutMarker(expected, 12);
    Put<std::uint64_t>(expected, 8);
    // The payload starts here at offset 24, after 8 bytes of size, 8 of marker and 8 of size.
    // Tests that patch bytes count from this offset.
    const std::size_t start = expected.size();
    Put<std::uint16_t>(expected, 15);
    Put<std::uint32_t>(expected, 0); // no text
    Put<std::uint32_t>(expected, 1); // the low 16 bits of the layout options
    Put<std::uint8_t>(expected, 0); // flags not customised
    Put<std::uint32_t>(expected, 0); // fonts
    Put<std::uint32_t>(expected, 0); // paragraph formats
    Put<std::uint32_t>(expected, 0); // locales
    Put<std::uint32_t>(expected, 0); // drawers
    expected.insert(expected.end(), 16, 0); // the default drawer: the null object
    Put<std::uint32_t>(expected, 0); // secondary drawers
    Put<std::uint32_t>(expected, 0); // block progression
    const BYTE switches[] = {1, 1, 0, 0, 1}; // fallback, renderer option, breaks as spaces, A, B
    Put(expected, switches, sizeof switches);
    Put<std::uint32_t>(expected, 1);
    Put<std::uint32_t>(expected, 0);
    Put<std::uint8_t>(expected, 1);
    Put<std::uint8_t>(expected, 1); // links enabled
    Put<std::uint32_t>(expected, 1);
    Put<std::uint32_t>(expected, 0);
    Put<std::uint8_t>(expected, 1);
    Put<std::uint32_t>(expected, 7);
    Put<std::uint32_t>(expected, 1); // an empty target: its terminator counted, no units
    Put<std::uint32_t>(expected, 1);
    Put<std::uint32_t>(expected, 0);
    Put<std::int32_t>(expected, 3);
    Put<std::int32_t>(expected, 4);
    Put<double>(expected, 0.5);
    Put<std::int32_t>(expected, 6);
    Put<std::uint32_t>(expected, 1);
    Put<std::uint32_t>(expected, 0);
    Put<std::uint8_t>(expected, 1);
    Put<double>(expected, 2.0);
    // The payload is measured before the closing marker is added, from the version up to the last
    // list: 128 bytes here.
    const std::uint64_t payload = expected.size() - start;
    PutMarker(expected, 13);
    Put(expected, payload);
    Put<std::uint64_t>(expected, 8);

    EXPECT_EQ(SavedContent(c), expected);

    FormattedTextContent loaded;
    ASSERT_EQ(LoadContent(expected, loaded), S_OK);
    EXPECT_EQ(loaded.layoutOptions, 1u);
    EXPECT_TRUE(loaded.renderFlagB);
    ASSERT_EQ(loaded.linkRuns.size(), 1u);
    EXPECT_TRUE(loaded.linkRuns[0].isLink);
    EXPECT_EQ(loaded.linkRuns[0].target, u"");
    EXPECT_EQ(loaded.linkRuns[0].kind, 7u);
    EXPECT_EQ(loaded.listLevelRuns[0].value3, 0.5);
    EXPECT_EQ(loaded.listMarkerRuns[0].offset, 2.0);
}

TEST(FormattedTextStream, RoundTripKeepsTextRunsAndSwitches)
{
    const auto source = Rich();
    const auto bytes = SavedContent(source);
    FormattedTextContent c;
    ASSERT_EQ(LoadContent(bytes, c), S_OK);

    EXPECT_EQ(c.sourceText, source.sourceText);
    EXPECT_EQ(c.layoutOptions, 1u);
    ASSERT_EQ(c.fontRuns.size(), 2u);
    EXPECT_EQ(FamilyOf(c.fontRuns[0].font.Get()), u"Liberation Sans");
    // The requested font is stored apart from the one drawn, and stays null where none was given.
    EXPECT_FALSE(c.fontRuns[0].requested);
    EXPECT_EQ(c.fontRuns[1].position, 6u);
    EXPECT_EQ(FamilyOf(c.fontRuns[1].font.Get()), u"DejaVu Sans");
    ASSERT_TRUE(c.fontRuns[1].requested);
    EXPECT_EQ(FamilyOf(c.fontRuns[1].requested.Get()), u"Arial");
    ASSERT_EQ(c.paragraphFormatRuns.size(), 2u);
    EXPECT_EQ(c.paragraphFormatRuns[1].format->Record(), source.paragraphFormatRuns[1].format->Record());
    ASSERT_EQ(c.localeRuns.size(), 2u);
    EXPECT_EQ(c.localeRuns[1].name, "sr_Latn_RS");
    // The built-in drawer comes back as the null drawer that stands for it.
    ASSERT_EQ(c.textDrawRuns.size(), 2u);
    EXPECT_FALSE(c.textDrawRuns[0].drawer);
    EXPECT_EQ(c.textDrawRuns[1].position, 3u);
    EXPECT_EQ(c.secondaryTextDrawRuns.size(), 1u);
    EXPECT_EQ(c.blockProgression, tovuZNTBlockProgression2);
    EXPECT_FALSE(c.fontFallback);
    EXPECT_TRUE(c.rendererOption);
    EXPECT_TRUE(c.paragraphBreaksAsSpaces);
    EXPECT_TRUE(c.renderFlagA);
    EXPECT_FALSE(c.renderFlagB);
    ASSERT_EQ(c.errorDecorationRuns.size(), 3u);
    EXPECT_TRUE(c.errorDecorationRuns[1].on);
    ASSERT_EQ(c.linkRuns.size(), 3u);
    EXPECT_EQ(c.linkRuns[1].target, u"https://example.org/a");
    EXPECT_EQ(c.linkRuns[1].kind, 3u);
    EXPECT_EQ(c.listLevelRuns[1].value3, 7.5);
    EXPECT_EQ(c.listMarkerRuns[1].offset, -3.25);
    EXPECT_EQ(c.streamVersion, 15.0);
    // Saving what was read gives the same bytes.
    EXPECT_EQ(SavedContent(c), bytes);
}

TEST(FormattedTextStream, CustomisedFlagsTravelWithTheText)
{
    auto source = Rich();
    source.charFlagsCustomized = true;
    source.charFlags.assign(source.sourceText.size(), 0x6);
    // One value that differs, at the line break, shows that the flags keep their places and not
    // just their number.
    source.charFlags[5] = 0x2040;
    FormattedTextContent c;
    ASSERT_EQ(LoadContent(SavedContent(source), c), S_OK);
    EXPECT_TRUE(c.charFlagsCustomized);
    EXPECT_EQ(c.charFlags, source.charFlags);
}

TEST(FormattedTextStream, VersionsOutsideTheKnownRangeAreRefused)
{
    auto bytes = SavedContent(Rich());
    // 16 is one above the version that is written, 0 and -1 lie below the known range.
    const std::int16_t versions[] = {16, 0, -1};
    for (const std::int16_t version : versions) {
        auto changed = bytes;
        // The version is the first field of the payload, two bytes at offset 24.
        std::memcpy(changed.data() + 24, &version, 2);
        FormattedTextContent c = Rich();
        EXPECT_EQ(LoadContent(changed, c), ZNT_E_UNSUPPORTED_VERSION) << version;
        // The refused load must leave the filled target as it was.
        EXPECT_EQ(SavedContent(c), bytes);
    }
}

// The payload of a version-6 stream, which has no flags after RendererOption's
// neighbours, no links and no lists: they keep the values the content held.
TEST(FormattedTextStream, OlderStreamsKeepWhatTheyLack)
{
    std::vector<BYTE> bytes;
    Put<std::uint64_t>(bytes, 8);
    PutMarker(bytes, 12);
    Put<std::uint64_t>(bytes, 8);
    const std::size_t start = bytes.size();
    Put<std::uint16_t>(bytes, 6);
    Put<std::uint32_t>(bytes, 0);
    Put<std::uint32_t>(bytes, 0);
    Put<std::uint8_t>(bytes, 0);
    for (int list = 0; list < 4; ++list)
        Put<std::uint32_t>(bytes, 0); // fonts, paragraphs, locales, drawers
    // Version 6 goes straight from the drawer count to the secondary drawers, without the 16 bytes
    // of the default drawer that version 15 has between them.
    Put<std::uint32_t>(bytes, 0); // secondary drawers (version 6)
    Put<std::uint32_t>(bytes, 1); // block progression
    const BYTE switches[] = {0, 0, 1}; // fallback, renderer option, breaks as spaces
    Put(bytes, switches, sizeof switches);
    Put<std::uint32_t>(bytes, 0); // error decorations (version 3)
    const std::uint64_t payload = bytes.size() - start;
    PutMarker(bytes, 13);
    Put(bytes, payload);
    Put<std::uint64_t>(bytes, 8);

    FormattedTextContent c;
    // Set beforehand to values the stream does not carry, so that the checks can tell kept from
    // reset.
    c.renderFlagA = true;
    c.renderFlagB = true;
    c.linksEnabled = true;
    c.linkRuns = {{true, u"x", 0, 0}};
    c.listMarkerRuns = {{true, 1.0, 0}};
    ASSERT_EQ(LoadContent(bytes, c), S_OK);
    EXPECT_EQ(c.streamVersion, 6.0);
    EXPECT_EQ(c.blockProgression, tovuZNTBlockProgression1);
    EXPECT_FALSE(c.fontFallback);
    EXPECT_FALSE(c.rendererOption);
    EXPECT_TRUE(c.paragraphBreaksAsSpaces);
    EXPECT_TRUE(c.renderFlagA);
    EXPECT_TRUE(c.renderFlagB);
    EXPECT_TRUE(c.linksEnabled);
    // Switches missing from the stream keep their values, but missing run lists come back empty,
    // so no run of the former text is left on the loaded one.
    EXPECT_TRUE(c.linkRuns.empty());
    EXPECT_TRUE(c.listMarkerRuns.empty());
}

TEST(FormattedTextStream, DamagedStreamsFailAndChangeNothing)
{
    const std::vector<BYTE> good = SavedContent(Rich());
    struct Case
    {
        const char* what;
        std::vector<BYTE> bytes;
    };
    std::vector<Case> cases;
    // Overwrites four bytes in a copy. Offset 12 is the opening record id and 26 the text count
    // behind the version; counted from the end, 20 is the closing record id and 16 the low half of
    // the payload size.
    const auto Patched = [&](std::size_t offset, std::uint32_t value) {
        auto bytes = good;
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    // Saving does not check positions or flag counts, so damaged content can be written as it
    // stands and must be caught on loading.
    const auto Saved = [](const std::function<void(FormattedTextContent&)>& damage) {
        auto c = Rich();
        damage(c);
        return SavedContent(c);
    };
    cases.push_back({"header size 7", Patched(0, 7)});
    cases.push_back({"open record id", Patched(12, 11)});
    // The count has to be checked against the bytes left before it is used as a size.
    cases.push_back({"text count beyond the bytes left", Patched(26, 0x7FFFFFFF)});
    cases.push_back({"payload size", Patched(good.size() - 16, 1)});
    cases.push_back({"close record id", Patched(good.size() - 20, 12)});
    cases.push_back({"falling font positions", Saved([](auto& c) { std::swap(c.fontRuns[0], c.fontRuns[1]); })});
    cases.push_back({"two runs at one position", Saved([](auto& c) { c.localeRuns[1].position = 0; })});
    // The text has 11 units, so 11 would still be allowed and 12 is the first position refused.
    cases.push_back({"position beyond the text", Saved([](auto& c) { c.linkRuns[2].position = 12; })});
    cases.push_back({"flag count", Saved([](auto& c) {
                         c.charFlagsCustomized = true;
                         c.charFlags.assign(3, 0);
                     })});
    cases.push_back({"flag count beyond the bytes left", Saved([](auto& c) {
                         c.charFlagsCustomized = true;
                         c.charFlags.assign(c.sourceText.size(), 0);
                     })});
    // Offset 57 is the flag count: 30 is where the text starts, 22 bytes are its 11 units, and 5
    // are the layout options and the byte saying flags follow. This patches the case just added,
    // so it must stay directly behind it.
    std::memset(cases.back().bytes.data() + 30 + 22 + 5, 0xFF, 4);
    // A text with units needs at least one run in each of these four lists, unlike the empty text,
    // which loads without them.
    cases.push_back({"no font run", Saved([](auto& c) { c.fontRuns.clear(); })});
    cases.push_back({"no paragraph run", Saved([](auto& c) { c.paragraphFormatRuns.clear(); })});
    cases.push_back({"no locale run", Saved([](auto& c) { c.localeRuns.clear(); })});
    cases.push_back({"no drawer run", Saved([](auto& c) { c.textDrawRuns.clear(); })});
    // The cuts are taken with iterator arithmetic, so the good stream must have at least 400
    // bytes.
    for (std::size_t length : {0, 10, 30, 60, 200, 400})
        cases.push_back({"cut", std::vector<BYTE>(good.begin(), good.begin() + length)});
    cases.push_back({"cut before the last byte", std::vector<BYTE>(good.begin(), good.end() - 1)});

    for (const auto& c : cases) {
        // The target holds just enough to show a change, and its bytes are taken before the load
        // for comparison.
        FormattedTextContent target;
        target.sourceText = u"keep";
        target.fontRuns.push_back({NewFont(u"Liberation Mono"), nullptr, 0});
        target.localeRuns.push_back({"de", 0});
        const auto before = SavedContent(target);
        EXPECT_EQ(LoadContent(c.bytes, target), ZNT_E_INVALID_STREAM_DATA) << c.what;
        EXPECT_EQ(SavedContent(target), before) << c.what;
    }
}

TEST(FormattedTextStream, EveryCutFails)
{
    const auto good = SavedContent(Rich());
    // The full length is left out, since that stream loads.
    for (std::size_t length = 0; length < good.size(); ++length) {
        FormattedTextContent target;
        EXPECT_TRUE(FAILED(LoadContent(std::vector<BYTE>(good.begin(), good.begin() + length), target))) << length;
        // The fonts come early in the payload, so most later cuts happen after they were read;
        // they must not reach the target before the whole stream has been accepted.
        EXPECT_TRUE(target.fontRuns.empty()) << length;
    }
}

TEST(FormattedTextStream, SavingARunWithoutItsObjectFails)
{
    auto c = Rich();
    // A missing format or font is an error, unlike a null drawer, which the sample content
    // contains and which saves well.
    c.paragraphFormatRuns[1].format = nullptr;
    Kw::ComPtr<IStream> stream;
    ASSERT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
    EXPECT_EQ(SaveFormattedText(c, stream.Get(), FALSE), E_FAIL);
    // Starts from fresh content so that the missing font is the only reason for the second
    // failure. What the first attempt left in the stream does not matter, as just the result is
    // checked.
    c = Rich();
    c.fontRuns[0].font = nullptr;
    EXPECT_EQ(SaveFormattedText(c, stream.Get(), FALSE), E_FAIL);
}

} // namespace
