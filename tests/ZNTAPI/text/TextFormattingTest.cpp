// Text formatting: defaults, cloning, and its stored form with the objects it keeps.
#include "text/TextFormatting.h"
#include "text/ParagraphFormat.h"

#include "TextFixture.h"

#include <ZNTPlatform/ComponentRuntime.h>

#include <cstring>

namespace {

// Checks text formatting by saving it to bytes, altering or cutting them, and loading them into
// another object. The stream names the font and paragraph format by class, so the fixture
// registers a Maker for each with the component runtime before the tests and revokes both
// afterwards. Sample supplies a formatting whose values differ from the defaults, and MarkedDrawer
// plays the drawer that must stay out of the stream. Family and LocaleOf read back the values that
// most tests compare.
template <class T> class Maker final : public Kw::ComObject<Maker<T>, IClassFactory>
{
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // The temporary's reference ends with this statement; the one QueryInterface hands out
        // keeps the object alive. If the interface is not supported, the object is destroyed and
        // the error is returned.
        return Kw::MakeObject<T>()->QueryInterface(riid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

// The classes that the stream names, made known to the component runtime.
class TextFormattingTest : public ::testing::Test
{
protected:
    // Each maker is a temporary that gives up its own reference when the statement ends. From then
    // on it lives through what the runtime holds.
    static void SetUpTestSuite()
    {
        Register(CLSID_ZNTFont, Kw::MakeObject<Maker<ZNTFont>>().Get());
        Register(CLSID_ZNTParagraphFormat, Kw::MakeObject<Maker<ZNTParagraphFormat>>().Get());
    }
    static void TearDownTestSuite()
    {
        for (const DWORD cookie : s_cookies)
            Platform::RevokeRuntimeClass(cookie);
        // Emptied so that a repeated run of the suite does not revoke old cookies again.
        s_cookies.clear();
    }
    // Returns void because ASSERT_EQ leaves the function with a plain return. A failed
    // registration therefore adds no cookie.
    static void Register(REFCLSID classId, IClassFactory* maker)
    {
        DWORD cookie = 0;
        ASSERT_EQ(Platform::RegisterRuntimeClass(classId, maker, {}, &cookie), S_OK);
        s_cookies.push_back(cookie);
    }
    // Static because the suite's set-up and tear-down functions are static too.
    static inline std::vector<DWORD> s_cookies;
};

// A drawer that stands for the built-in one: it answers the marker interface.
class MarkedDrawer final : public Kw::ComObject<MarkedDrawer, IZNTTextDraw, ISimpleTextDrawInt>
{
public:
    HRESULT PrepareDraw(IZNTCanvas*) override { return S_OK; }
    HRESULT Draw(IZNTCanvas*) override { return S_OK; }
    HRESULT get_DrawFlags(ULONG* flags) override { return *flags = 0, S_OK; }
    HRESULT QueryInflateFactors(double* scale, double*) override { return *scale = 1, S_OK; }
    // Hands out the same object with one more reference instead of a new one. The clone test
    // depends on this to recognise the drawer by its pointer.
    HRESULT Clone(IZNTTextDraw** copy) override
    {
        AddRef();
        *copy = this;
        return S_OK;
    }
    HRESULT Scale(double) override { return S_OK; }
    HRESULT get_IsActive(VARIANT_BOOL* active) override { return *active = VARIANT_FALSE, S_FALSE; }
    HRESULT putref_Color(IZNTColor*) override { return S_OK; }
    HRESULT get_Color(IZNTColor**) override { return E_NOTIMPL; }
};

// Gives an empty string when the formatting has no font, as the name is then not queried.
std::u16string Family(IZNTTextFormatting* formatting)
{
    Kw::ComPtr<IZNTFont> font;
    EXPECT_EQ(formatting->get_Font(font.Put()), S_OK);
    Text name;
    if (font)
        font->get_FamilyName(name.Put());
    return name.Value();
}

struct Locale
{
    std::u16string language, country;
    // The defaulted comparison checks both texts and lets EXPECT_EQ work on whole locales.
    bool operator==(const Locale&) const = default;
};

Locale LocaleOf(IZNTTextFormatting* formatting)
{
    Text language, country;
    EXPECT_EQ(formatting->GetLocale(language.Put(), country.Put()), S_OK);
    return {language.Value(), country.Value()};
}

// A formatting with every field away from its default.
Kw::ComPtr<ZNTTextFormatting> Sample()
{
    auto formatting = Kw::MakeObject<ZNTTextFormatting>();
    // The new font's temporary pointer is gone after this line, so the formatting has to hold its
    // own reference.
    formatting->putref_Font(NewFont(u"Liberation Serif", u"Bold").Get());
    formatting->putref_ParagraphFormat(
        Kw::MakeObject<ZNTParagraphFormat>(ParagraphFormat{2, 1, 3, 4, tovuZNTLineSpacingTypeMultiple, 3, 1, 2}).Get());
    formatting->SetLocale(Text(u"de"), Text(u"AT"));
    formatting->put_BlockProgression(tovuZNTBlockProgression1);
    // One bit lies in the low 16 and one above them, so a test can tell whether the high part was
    // kept.
    formatting->put_LayoutOptions(0x10001);
    return formatting;
}

// Offset of the two locale texts in a saved stream: after the version and the three objects.
std::size_t LocaleOffset(const std::vector<BYTE>& bytes)
{
    // country count 3 ("AT" + zero), then 'A'
    for (std::size_t i = 2; i + 6 <= bytes.size(); ++i)
        if (bytes[i] == 3 && bytes[i + 1] == 0 && bytes[i + 2] == 0 && bytes[i + 3] == 0 && bytes[i + 4] == 'A'
            && bytes[i + 6] == 'T')
            return i;
    // 0 means not found. A real match cannot be there, since the search starts at 2, behind the
    // version; callers assert a result above 0.
    return 0;
}

TEST_F(TextFormattingTest, StartsWithDefaultObjectsAndNoDrawer)
{
    const auto formatting = Kw::MakeObject<ZNTTextFormatting>();
    EXPECT_EQ(Family(formatting.Get()), u"Arial");
    Kw::ComPtr<IZNTFont> font;
    ASSERT_EQ(formatting->get_Font(font.Put()), S_OK);
    double size = 0;
    Text style;
    font->get_Size(&size);
    font->get_StyleName(style.Put());
    EXPECT_EQ(size, 16.0);
    EXPECT_EQ(style.Value(), u"Regular");

    Kw::ComPtr<IZNTParagraphFormat> format;
    ASSERT_EQ(formatting->get_ParagraphFormat(format.Put()), S_OK);
    void* data = nullptr;
    format->GetInternalData(&data);
    // The comparison is with a value-initialised record, so the object a formatting starts with
    // has to hold the record's own defaults.
    EXPECT_EQ(static_cast<ZNTParagraphFormat*>(data)->Record(), ParagraphFormat{});

    Kw::ComPtr<IZNTTextDraw> drawer;
    // Having no drawer is a success with a null pointer, not an error.
    EXPECT_EQ(formatting->get_TextDraw(drawer.Put()), S_OK);
    EXPECT_FALSE(drawer);
    EXPECT_EQ(LocaleOf(formatting.Get()), Locale{});
}

TEST_F(TextFormattingTest, RoundTripKeepsEverythingButTheHighLayoutBits)
{
    const auto source = Sample();
    auto bytes = Saved(source.Get());
    ASSERT_GE(bytes.size(), 2u);
    // The version is a little-endian 16-bit 2, checked as its two bytes.
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[1], 0);
    // The tail: country "AT", language "de", progression 1, options 0x10001 stored as 1.
    const std::vector<BYTE> tail{
        3, 0, 0, 0, 'A', 0, 'T', 0, 0, 0, 3, 0, 0, 0, 'd', 0, 'e', 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // Guards the subtraction from end() below, which would run before the start of a shorter
    // buffer.
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - tail.size()));

    const auto loaded = Kw::MakeObject<ZNTTextFormatting>();
    ASSERT_EQ(loaded->Load(StreamOn(bytes).Get()), S_OK);
    EXPECT_EQ(Family(loaded.Get()), u"Liberation Serif");
    EXPECT_EQ(LocaleOf(loaded.Get()), (Locale{u"de", u"AT"}));
    tovuZNTBlockProgression progression{};
    LONG options = 0;
    loaded->get_BlockProgression(&progression);
    loaded->get_LayoutOptions(&options);
    EXPECT_EQ(progression, tovuZNTBlockProgression1);
    EXPECT_EQ(options, 1);
    // The high layout bit was already dropped by the first save, so saving the loaded object gives
    // identical bytes.
    EXPECT_EQ(Saved(loaded.Get()), bytes);
}

TEST_F(TextFormattingTest, TheBuiltInDrawerIsNeverWritten)
{
    const auto plain = Sample();
    const auto marked = Sample();
    marked->putref_TextDraw(Kw::MakeObject<MarkedDrawer>().Get());
    // Two separate samples have equal content, so the drawer is the one difference between them,
    // and it must leave no trace in the bytes.
    EXPECT_EQ(Saved(marked.Get()), Saved(plain.Get()));

    auto bytes = Saved(marked.Get());
    const auto loaded = Kw::MakeObject<ZNTTextFormatting>();
    ASSERT_EQ(loaded->Load(StreamOn(bytes).Get()), S_OK);
    Kw::ComPtr<IZNTTextDraw> drawer;
    EXPECT_EQ(loaded->get_TextDraw(drawer.Put()), S_OK);
    EXPECT_FALSE(drawer);
}

TEST_F(TextFormattingTest, VersionsDecideTheLayoutOptions)
{
    auto bytes = Saved(Sample().Get());
    auto older = bytes;
    older[0] = 1;
    // The layout options are the last four bytes. Cutting them and setting the version to 1 gives
    // a complete stream of the older form.
    older.resize(older.size() - 4);
    // The target starts with options 0x10001, so the 0 read back shows that loading version 1
    // resets them.
    const auto loaded = Sample();
    ASSERT_EQ(loaded->Load(StreamOn(older).Get()), S_OK);
    LONG options = -1;
    loaded->get_LayoutOptions(&options);
    EXPECT_EQ(options, 0);

    auto newer = bytes;
    newer[0] = 3;
    // A version above 2 has its own error code, distinct from the one for damaged data.
    EXPECT_EQ(loaded->Load(StreamOn(newer).Get()), ZNT_E_UNSUPPORTED_VERSION);
}

TEST_F(TextFormattingTest, DamagedStreamsFailAndChangeNothing)
{
    const auto bytes = Saved(Sample().Get());
    const std::size_t locale = LocaleOffset(bytes);
    ASSERT_GT(locale, 0u);
    const struct
    {
        const char* what;
        std::size_t offset;
        std::uint32_t value; // written as a u32 at offset
    } counts[] = {
        {"country count beyond the bytes left", locale, 0x7FFFFFFF},
        {"language count beyond the bytes left", locale + 10, 1000},
    };
    // The stream holds Liberation Serif and de/AT while the targets hold Arial and en/US. A font
    // taken over before the locale proved bad would be caught here.
    const auto Unchanged = [](ZNTTextFormatting* f) {
        EXPECT_EQ(Family(f), u"Arial");
        EXPECT_EQ(LocaleOf(f), (Locale{u"en", u"US"}));
    };
    for (const auto& c : counts) {
        auto damaged = bytes;
        std::memcpy(damaged.data() + c.offset, &c.value, 4);
        auto target = Kw::MakeObject<ZNTTextFormatting>();
        target->SetLocale(Text(u"en"), Text(u"US"));
        EXPECT_EQ(target->Load(StreamOn(damaged).Get()), ZNT_E_INVALID_STREAM_DATA) << c.what;
        Unchanged(target.Get());
    }
    // Every cut fails, whether inside an object or in the fields after them.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        auto cut = std::vector<BYTE>(bytes.begin(), bytes.begin() + length);
        auto target = Kw::MakeObject<ZNTTextFormatting>();
        target->SetLocale(Text(u"en"), Text(u"US"));
        // Any failure code will do, because a cut inside a stored object may surface as that
        // object's own error.
        EXPECT_TRUE(FAILED(target->Load(StreamOn(cut).Get()))) << length;
        Unchanged(target.Get());
    }
}

TEST_F(TextFormattingTest, StoredTerminatorIsForced)
{
    auto bytes = Saved(Sample().Get());
    const std::size_t locale = LocaleOffset(bytes);
    ASSERT_GT(locale, 0u);
    // Offset 8 is the third unit of the country: 4 bytes of count, then two units for "AT". The
    // load has to replace it with zero whatever the stream says.
    bytes[locale + 8] = 'X'; // the country's terminator
    const auto loaded = Kw::MakeObject<ZNTTextFormatting>();
    ASSERT_EQ(loaded->Load(StreamOn(bytes).Get()), S_OK);
    EXPECT_EQ(LocaleOf(loaded.Get()).country, u"AT");
}

TEST_F(TextFormattingTest, CloneCopiesTheObjectsItKeeps)
{
    const auto source = Sample();
    const auto drawer = Kw::MakeObject<MarkedDrawer>();
    source->putref_TextDraw(drawer.Get());
    Kw::ComPtr<IZNTTextFormatting> copy;
    ASSERT_EQ(source->Clone(copy.Put()), S_OK);

    Kw::ComPtr<IZNTFont> sourceFont, copyFont;
    source->get_Font(sourceFont.Put());
    copy->get_Font(copyFont.Put());
    // The font is cloned as well: a different object with the same family.
    EXPECT_NE(sourceFont.Get(), copyFont.Get());
    EXPECT_EQ(Family(copy.Get()), u"Liberation Serif");
    Kw::ComPtr<IZNTTextDraw> copyDrawer;
    copy->get_TextDraw(copyDrawer.Put());
    // Equal pointers still fit a cloned drawer, since MarkedDrawer's Clone returns itself.
    EXPECT_EQ(copyDrawer.Get(), static_cast<IZNTTextDraw*>(drawer.Get()));
    EXPECT_EQ(LocaleOf(copy.Get()), (Locale{u"de", u"AT"}));
    LONG options = 0;
    copy->get_LayoutOptions(&options);
    // A clone keeps the full options, unlike the stream, which stores 0x10001 as 1.
    EXPECT_EQ(options, 0x10001);

    // Without kept objects the copy keeps its own defaults.
    source->putref_Font(nullptr);
    ASSERT_EQ(source->Clone(copy.Put()), S_OK);
    EXPECT_EQ(Family(copy.Get()), u"Arial");
}

} // namespace
