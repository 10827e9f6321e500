// The font object: defaults, dirty tracking, realisation through the engine,
// variations and the enumerator. Font values are the fonts' own (fontTools).
#include "TextFixture.h"

#include "text/FontEnumerator.h"
#include "text/FontNames.h"

#include <functional>

// Drives the font object through its defaults, change tracking, refusals, realisation, variations,
// enumeration and cloning, with the engine prepared by a global environment. Registering that
// environment in a namespace-scope initialiser puts it in place before the tests run, and
// GoogleTest takes ownership of the pointer. The tests build their own fonts, so they share no
// font state. Many calls answer in two ways at once: S_OK or S_FALSE as the result and a
// VARIANT_BOOL as the out value, and both are checked where it matters.
const auto* const g_Environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

TEST(Font, StartsAsArialRegularSixteen)
{
    const auto font = NewFont();
    Text family, style;
    double size = 0, width = 0;
    tovuZNTFontEncoding encoding{};
    VARIANT_BOOL flag = VARIANT_FALSE;
    ASSERT_EQ(font->get_FamilyName(family.Put()), S_OK);
    ASSERT_EQ(font->get_StyleName(style.Put()), S_OK);
    EXPECT_EQ(family.Ascii(), "Arial");
    EXPECT_EQ(style.Ascii(), "Regular");
    font->get_Size(&size);
    font->get_Width(&width);
    EXPECT_EQ(size, 16.0);
    EXPECT_EQ(width, 16.0);
    font->get_Encoding(&encoding);
    EXPECT_EQ(encoding, tovuZNTFontEncodingUnicode);
    EXPECT_EQ(font->get_CharacterOption1(&flag), S_OK);
    EXPECT_EQ(flag, VARIANT_TRUE);
    // A flag that is off is reported as S_FALSE, which still counts as success; SUCCEEDED alone
    // would not tell it from the S_OK above.
    EXPECT_EQ(font->get_Underline(&flag), S_FALSE);
    // A font that has not been saved yet counts as dirty.
    EXPECT_EQ(font->IsDirty(), S_OK);
    EXPECT_EQ(font->get_Size(nullptr), E_POINTER);
}

TEST(Font, SizeKeepAspect)
{
    const struct
    {
        // The expected width is width * newSize / size: 8 * 32 / 16 = 16 and 30 * 5 / 10 = 15. For
        // size 0 that division is impossible, so the new size 12 becomes the width too.
        double size, width, newSize, expectedWidth;
    } cases[] = {{16, 8, 32, 16}, {10, 30, 5, 15}, {0, 7, 12, 12}}; // a zero size has no aspect: width follows
    for (const auto& c : cases) {
        const auto font = NewFont();
        font->put_Size(c.size);
        font->put_Width(c.width);
        ASSERT_EQ(font->put_SizeKeepAspect(c.newSize), S_OK);
        double size = 0, width = 0;
        font->get_Size(&size);
        font->get_Width(&width);
        EXPECT_EQ(size, c.newSize);
        EXPECT_EQ(width, c.expectedWidth) << c.size;
    }
}

TEST(Font, EveryChangeOfPersistedStateSetsDirty)
{
    using Change = std::function<HRESULT(ZNTFont&)>;
    // The rows assume the starting font made in the loop: DejaVu Sans Book at the default size of
    // 16. Setting 16 or the same family again must therefore leave the flag alone. The variation
    // rows work on a font without axes, which shows that the setters record coordinates without
    // asking whether the font has such an axis.
    const struct
    {
        const char* name;
        Change change;
        bool dirties;
    } cases[] = {
        {"same size", [](ZNTFont& f) { return f.put_Size(16.0); }, false},
        {"same family", [](ZNTFont& f) { return f.put_FamilyName(Text(u"DejaVu Sans")); }, false},
        {"size", [](ZNTFont& f) { return f.put_Size(12.0); }, true},
        {"family", [](ZNTFont& f) { return f.put_FamilyName(Text(u"DejaVu Serif")); }, true},
        {"bold", [](ZNTFont& f) { return f.ChangeAttributes(tovuZNTTrooleanTrue, tovuZNTTrooleanKeep); }, true},
        {"rename", [](ZNTFont& f) { return f.ChangeFontName(Text(u"DejaVu Serif")); }, true},
        {"coordinates",
            [](ZNTFont& f) {
                double v[] = {700.0};
                return f.SetVariationCoordinates(1, v);
            },
            true},
        {"axis", [](ZNTFont& f) { return f.SetVariationCoordinate(0, 300.0); }, true},
        {"tag", [](ZNTFont& f) { return f.SetVariationCoordinateByTag(Text(u"wght"), 300.0); }, true},
        {"instance", [](ZNTFont& f) { return f.put_InstanceName(Text(u"Bold")); }, true},
        {"spacing", [](ZNTFont& f) { return f.put_CharacterValue1(0.25); }, true},
        {"scale", [](ZNTFont& f) { return f.ScaleSizes(2.0, 2.0); }, true},
    };
    for (const auto& c : cases) {
        // A new font for each row keeps one change from hiding the effect of the next.
        const auto font = NewFont(u"DejaVu Sans", u"Book");
        Saved(font.Get()); // clears the flag
        ASSERT_EQ(font->IsDirty(), S_FALSE) << c.name;
        // Accepts S_FALSE as well as S_OK, since only the dirty flag is under test here.
        EXPECT_TRUE(SUCCEEDED(c.change(*font))) << c.name;
        EXPECT_EQ(font->IsDirty(), c.dirties ? S_OK : S_FALSE) << c.name;
    }
    // Instance and variations cleared from a font that had them.
    const auto font = NewFont(u"Inter");
    font->SetVariationCoordinate(0, 650.0);
    // Saving after the setter clears the flag, so the S_OK below can only come from ClearInstance.
    Saved(font.Get());
    font->ClearInstance();
    EXPECT_EQ(font->IsDirty(), S_OK);
    Saved(font.Get());
    // Set and saved once more, so that ClearVariations has a coordinate to remove whatever
    // ClearInstance left behind.
    font->SetVariationCoordinate(0, 650.0);
    Saved(font.Get());
    font->ClearVariations();
    EXPECT_EQ(font->IsDirty(), S_OK);
}

TEST(Font, RefusesBadValuesAndChangesNothing)
{
    const auto font = NewFont();
    EXPECT_EQ(font->ScaleSizes(-1.0, 1.0), E_INVALIDARG);
    double size = 0;
    font->get_Size(&size);
    // The size is still the default 16, so the refused scaling did not touch it.
    EXPECT_EQ(size, 16.0);
    EXPECT_EQ(font->put_CharacterValue1(-1.0), ZNT_E_VALUE_OUT_OF_RANGE);
    double values[] = {1.0};
    // The array itself is valid; the zero count, and the negative one below, are what is refused.
    EXPECT_EQ(font->SetVariationCoordinates(0, values), E_INVALIDARG);
    EXPECT_EQ(font->SetVariationCoordinates(-2, values), E_INVALIDARG);
    EXPECT_EQ(font->put_InstanceName(Text(u"")), E_INVALIDARG);
    // A fresh font holds no coordinates, so even index 0 is out of range. The variable size merely
    // serves as a valid out pointer.
    EXPECT_EQ(font->GetVariationCoordinate(0, &size), E_INVALIDARG);
    EXPECT_EQ(font->put_FamilyName(nullptr), E_POINTER);
}

TEST(Font, RealisesThroughTheEngineAndKeepsRequestedNamesOfSubstitutes)
{
    const auto exact = NewFont(u"DejaVu Sans", u"Bold");
    VARIANT_BOOL isExact = VARIANT_FALSE;
    EXPECT_EQ(exact->Realize(&isExact), S_OK);
    EXPECT_EQ(isExact, VARIANT_TRUE);
    // Both start at the opposite of the expected answer, so a call that wrote nothing would fail
    // the checks.
    LONG bold = 0, italic = 1;
    EXPECT_EQ(exact->GetBoldItalic(&bold, &italic), S_OK);
    EXPECT_EQ(bold, 1);
    EXPECT_EQ(italic, 0);
    ZNTFontMetrics metrics;
    EXPECT_EQ(exact->GetFontMetrics(&metrics), S_OK);
    EXPECT_EQ(metrics.unitsPerEm, 2048);

    // Arial is expected to be substituted just like the invented name, so the test needs a machine
    // on which Arial is not installed.
    for (const char16_t* family : {u"Arial", u"No Such Family At All"}) {
        const auto substitute = NewFont(family);
        EXPECT_EQ(substitute->Realize(&isExact), S_FALSE);
        EXPECT_EQ(isExact, VARIANT_FALSE);
        Text name;
        substitute->get_FamilyName(name.Put());
        // The font keeps the name that was asked for, not the name of the substitute, so saving it
        // does not lose the request.
        EXPECT_EQ(name.Value(), family);
        // Metrics are still delivered for a substitute; the separate success code tells the caller
        // whose they are.
        EXPECT_EQ(substitute->GetFontMetrics(&metrics), ZNT_S_FONT_SUBSTITUTED);
    }

    const auto font = NewFont(u"DejaVu Sans", u"Book");
    ASSERT_EQ(font->ChangeAttributes(tovuZNTTrooleanTrue, tovuZNTTrooleanTrue), S_OK);
    Text style;
    font->get_StyleName(style.Put());
    // Book has become bold and slanted, and the style takes the name that this family uses for it.
    EXPECT_EQ(style.Ascii(), "Bold Oblique");
    ASSERT_EQ(font->ChangeFontName(Text(u"DejaVu Serif")), S_OK);
    Text family;
    font->get_FamilyName(family.Put());
    EXPECT_EQ(family.Ascii(), "DejaVu Serif");
    font->get_StyleName(style.Put());
    // The new family calls its slanted face Italic, not Oblique. The rename therefore carries over
    // the attributes and looks up the matching style, instead of copying the old style name.
    EXPECT_EQ(style.Ascii(), "Bold Italic");
    Text path;
    ASSERT_EQ(font->get_FilePath(path.Put()), S_OK);
    EXPECT_NE(path.Ascii().find("DejaVuSerif-BoldItalic"), std::string::npos);

    Text localised;
    EXPECT_EQ(font->GetLocalizedFamilyName(0x409, localised.Put()), S_OK);
    EXPECT_EQ(localised.Ascii(), "DejaVu Serif");
    // 0x409 is US English and 0x411 Japanese; for the latter the call succeeds only with S_FALSE.
    EXPECT_EQ(font->GetLocalizedFamilyName(0x411, localised.Put()), S_FALSE);
}

TEST(Font, VariationAxesAndNamedInstances)
{
    const auto plain = NewFont(u"DejaVu Sans", u"Book");
    Text tag, name;
    ZNTVariationAxisInfo info{};
    // A font without axes answers S_OK, with a null tag and -1 for the limits, so callers have to
    // look at the values and not only at the result.
    ASSERT_EQ(plain->GetVariationAxisInfo(0, tag.Put(), name.Put(), &info), S_OK);
    EXPECT_EQ(static_cast<BSTR>(tag), nullptr);
    EXPECT_EQ(info.Minimum, -1.0);
    EXPECT_EQ(info.Maximum, -1.0);

    const auto inter = NewFont(u"Inter");
    ULONG axes = 0, instances = 0;
    ASSERT_EQ(inter->get_VariationAxisCount(&axes), S_OK);
    ASSERT_GE(axes, 1u);
    ASSERT_EQ(inter->GetVariationAxisInfo(0, tag.Put(), name.Put(), &info), S_OK);
    EXPECT_EQ(tag.Ascii(), "wght");
    EXPECT_EQ(info.Minimum, 100.0);
    EXPECT_EQ(info.Default, 400.0);
    EXPECT_EQ(info.Maximum, 900.0);
    // The count is one past the last valid index, so it is the smallest index that must fail.
    EXPECT_EQ(inter->GetVariationAxisInfo(static_cast<LONG>(axes), tag.Put(), name.Put(), &info), E_INVALIDARG);
    ASSERT_EQ(inter->get_NamedInstanceCount(&instances), S_OK);
    ASSERT_GT(instances, 0u);
    std::vector<double> coordinates(axes);
    ASSERT_EQ(inter->GetNamedInstanceInfo(0, name.Put(), static_cast<LONG>(axes), coordinates.data()), S_OK);
    EXPECT_EQ(name.Ascii(), "Thin");
    // Thin sits at the lower end of the weight axis, the minimum of 100 read above.
    EXPECT_EQ(coordinates[0], 100.0);
    // The length given for the coordinates must match the number of axes; one too many is refused
    // although the name could still be given.
    EXPECT_EQ(
        inter->GetNamedInstanceInfo(0, name.Put(), static_cast<LONG>(axes) + 1, coordinates.data()), E_INVALIDARG);

    // A two-letter tag is padded with blanks; its value is read back.
    ASSERT_EQ(inter->SetVariationCoordinateByTag(Text(u"wg"), 5.0), S_OK);
    // The letters w and g are 0x77 and 0x67, the two blanks 0x20, packed with the first letter in
    // the highest byte.
    EXPECT_EQ(inter->Descriptor().GetVar(0).tag, 0x77672020u);
    ASSERT_EQ(inter->SetDefaultVariation(), S_OK);
    ULONG count = 0;
    inter->get_VariationCoordinateCount(&count);
    // The default variation replaces the stray wg entry: there is one coordinate per axis, and the
    // first is the weight default of 400.
    EXPECT_EQ(count, axes);
    double value = 0;
    ASSERT_EQ(inter->GetVariationCoordinate(0, &value), S_OK);
    EXPECT_EQ(value, 400.0);

    // Weight 650 changes the metrics' weight and the realised font.
    const auto semi = NewFont(u"Inter");
    semi->SetVariationCoordinateByTag(Text(u"wght"), 650.0);
    ZNTFontMetrics metrics;
    ASSERT_EQ(semi->GetFontMetrics(&metrics), S_OK);
    EXPECT_EQ(metrics.weight, 650);
}

TEST(FontEnumerator, ReportsFontsUntilTheCallbackStops)
{
    struct Callback final : Kw::ComObject<Callback, IZNTFontEnumCallback>
    {
        // Records the family first and then compares the count, so stopAfter = 1 stops at the
        // first font. The count is at least 1 by then, which is why the default 0 in stopAfter and
        // failAt means no stop and no failure.
        HRESULT OnFont(IZNTFont* font, VARIANT_BOOL* goOn) override
        {
            Text family;
            font->get_FamilyName(family.Put());
            families.push_back(family.Ascii());
            if (families.size() == stopAfter)
                *goOn = VARIANT_FALSE;
            return failAt == families.size() ? E_FAIL : S_OK;
        }
        std::vector<std::string> families;
        std::size_t stopAfter = 0;
        std::size_t failAt = 0;
    };
    const auto enumerator = Kw::MakeObject<ZNTFontEnumerator>();
    const auto scratch = NewFont();
    auto all = Kw::MakeObject<Callback>();
    ASSERT_EQ(enumerator->EnumFonts(all.Get(), scratch.Get()), S_OK);
    // Needs a machine with more than twenty fonts, DejaVu Sans among them.
    EXPECT_GT(all->families.size(), 20u);
    EXPECT_NE(std::find(all->families.begin(), all->families.end(), "DejaVu Sans"), all->families.end());
    auto one = Kw::MakeObject<Callback>();
    one->stopAfter = 1;
    EXPECT_EQ(enumerator->EnumFonts(one.Get(), scratch.Get()), S_OK);
    EXPECT_EQ(one->families.size(), 1u);
    auto failing = Kw::MakeObject<Callback>();
    failing->failAt = 2;
    // A failing callback ends the enumeration after its second font, yet the error is not passed
    // on: EnumFonts still returns S_OK.
    EXPECT_EQ(enumerator->EnumFonts(failing.Get(), scratch.Get()), S_OK);
    EXPECT_EQ(failing->families.size(), 2u);
    EXPECT_EQ(enumerator->EnumFonts(nullptr, scratch.Get()), E_POINTER);
}

TEST(FontNames, CompositeChecksNamesAndEightBitCopies)
{
    const char16_t latin[] = u"plain";
    const char16_t wide[] = u"ab\u0100";
    EXPECT_FALSE(IsCharRangeComposite(nullptr, latin, 5, nullptr, nullptr));
    // The third character, U+0100, is the first that does not fit in eight bits. With a length of
    // 2 the range stops before it and is not composite, and neither is an empty range.
    EXPECT_TRUE(IsCharRangeComposite(nullptr, wide, 3, nullptr, nullptr));
    EXPECT_FALSE(IsCharRangeComposite(nullptr, wide, 2, nullptr, nullptr));
    EXPECT_FALSE(IsCharRangeComposite(nullptr, wide, 0, nullptr, nullptr));

    MappedFont font;
    ZNTFontDescriptor descriptor;
    descriptor.SetFamilyName(u"DejaVu Sans");
    descriptor.SetStyleName(u"Book");
    ZNTFontEngine::MapFont(descriptor, 16, 16, &font);
    std::u16string name;
    GetCompositeFontName(&font, name);
    // The blank of the family name is dropped, the style is left out and _Comp is appended.
    EXPECT_EQ(name, u"DejaVuSans_Comp");

    const std::u16string text(200, u'\u0141'); // the low byte of U+0141 is 0x41
    const Convert2ANSI ansi(text.c_str());
    // Length counts the terminating zero: 200 characters and one more.
    EXPECT_EQ(ansi.Length(), 201u);
    EXPECT_EQ(std::string(ansi.GetStr()), std::string(200, 'A'));
}

TEST(Font, ClonesThroughBothInterfaces)
{
    const auto font = NewFont(u"DejaVu Serif", u"Bold");
    font->put_Size(30.0);
    font->put_CharacterValue1(0.5);
    Kw::ComPtr<IClone> generic;
    // The class has a Clone for each interface; the cast picks the one of IClone, while the call
    // further down uses the one that returns an IZNTFont.
    ASSERT_EQ(static_cast<IClone*>(font.Get())->Clone(generic.Put()), S_OK);
    VARIANT_BOOL equal = VARIANT_FALSE;
    EXPECT_EQ(generic->IsEqual(static_cast<IClone*>(font.Get()), &equal), S_OK);
    EXPECT_EQ(equal, VARIANT_TRUE);
    Kw::ComPtr<IZNTFont> copy;
    ASSERT_EQ(font->Clone(copy.Put()), S_OK);
    double value = 0;
    copy->get_CharacterValue1(&value);
    EXPECT_EQ(value, 0.5);
    copy->put_Size(31.0);
    Kw::ComPtr<IClone> changed;
    ASSERT_EQ(copy.As(&changed), S_OK);
    // Only the copy went from 30 to 31. Had the two shared their state, they would still be equal.
    EXPECT_EQ(changed->IsEqual(static_cast<IClone*>(font.Get()), &equal), S_FALSE);
}
