/*
 * Drives spot colour spaces, spot colours, policies, descriptors, settings and the enumeration of
 * embedded spaces through their COM interfaces, and checks results, HRESULTs and saved bytes.
 * Small helpers build the inputs: strings freed at the end of a scope, RGB colours, and spot
 * spaces that run from white to red. The tests go through the shared Management() object, which
 * finds a spot space again by its name and library, so they keep to ink names of their own. The
 * persistence tests save an object, alter chosen bytes of the record and load it again, which pins
 * down the stored layouts and the versions accepted.
 */
#include "ColorTestSupport.h"
#include "color/ColorLifetime.h"
#include "color/Policy.h"

#include <ZNTRuntime.h>

using namespace ColorTest;

namespace {

// Owns one BSTR for the length of a scope. Copying is deleted because two owners would free the
// same string. A null text gives a null value, since SysAllocString returns null for null and
// SysFreeString ignores it; MakeSpot needs this to pass a missing library.
struct Bstr
{
    explicit Bstr(const char16_t* text)
        : value(SysAllocString(text))
    { }
    ~Bstr() { SysFreeString(value); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR value;
};

// The value is packed with alpha in the top byte, then red, green and blue: 0xFFFF0000 is opaque
// red. The tests pass Rgb(0) where the call must be refused whatever the colour is.
Kw::ComPtr<IZNTColor> Rgb(tovuRGBA8 value)
{
    Kw::ComPtr<IZNTRGBColor> color;
    EXPECT_EQ(ZntColor::CreateColor(tovuZNTColorSpaceTypeRGB, IID_IZNTRGBColor, color.PutVoid()), S_OK);
    color->put_RGBA8(value);
    return Kw::ComPtr<IZNTColor>(color.Get());
}

// The first colour is what a tint of 0 looks like (white), the second what full tint looks like
// (red). The mixing and transformation tests take their expected values from this pair, so
// changing it changes them. Without a CMYK colour the space has no CMYK equivalent to report.
Kw::ComPtr<IZNTSpotColorSpace> MakeSpot(const char16_t* name, const char16_t* library, IZNTCMYKColor* cmyk = nullptr)
{
    const Bstr spotName(name), libraryName(library);
    Kw::ComPtr<IZNTSpotColorSpace> spot;
    EXPECT_EQ(
        Management().CreateSpotColorSpace(spotName.value, libraryName.value, Embedded(tovuZNTColorSpaceTypeRGB).Get(),
            Rgb(0xFFFFFFFFu).Get(), Rgb(0xFFFF0000u).Get(), cmyk, spot.Put()),
        S_OK);
    return spot;
}

// The caller owns the BSTR that get_Name hands out, so the text is copied before the string is
// freed.
std::u16string NameOf(IZNTColorManagementPolicyDescriptor* descriptor)
{
    BSTR name = nullptr;
    descriptor->get_Name(&name);
    std::u16string text = ZntColor::FromBstr(name);
    SysFreeString(name);
    return text;
}

} // namespace

TEST(SpotColorSpaces, AreOnePerNameAndLibraryAndRefuseProcessNames)
{
    // Held to the end of the test, so that later creations and lookups with the same name and
    // library have a living space to be compared with.
    auto first = MakeSpot(u"Sky Blue", u"Inks");
    EXPECT_EQ(first.Get(), MakeSpot(u"Sky Blue", u"Inks").Get());
    EXPECT_NE(first.Get(), MakeSpot(u"Sky Blue", u"Other").Get());
    // These names are refused as spot names with ZNT_E_INVALID_COLOR_SPACE. The comparison
    // respects case: "Black" fails here, while "black" is accepted after the loop.
    for (const char16_t* reserved : {u"Cyan", u"Magenta", u"Yellow", u"Black", u"UNKNOWNCS"}) {
        const Bstr name(reserved);
        Kw::ComPtr<IZNTSpotColorSpace> spot;
        EXPECT_EQ(Management().CreateSpotColorSpace(name.value, nullptr, Embedded(tovuZNTColorSpaceTypeRGB).Get(),
                      Rgb(0).Get(), Rgb(0).Get(), nullptr, spot.Put()),
            ZNT_E_INVALID_COLOR_SPACE);
    }
    EXPECT_TRUE(MakeSpot(u"black", nullptr));
    const Bstr name(u"Sky Blue"), library(u"Inks");
    Kw::ComPtr<IZNTSpotColorSpace> found;
    // Without a library the name alone decides, and the name was used with two libraries above, so
    // only success is checked. The pointer is compared after the second lookup, which gives the
    // library too.
    EXPECT_EQ(Management().FindSpotColorSpace(name.value, nullptr, found.Put()), S_OK);
    EXPECT_EQ(Management().FindSpotColorSpace(name.value, library.value, found.Put()), S_OK);
    EXPECT_EQ(found.Get(), first.Get());
    const Bstr missing(u"No Such Ink");
    // A name that is not found gives S_FALSE. SUCCEEDED counts that as success, so a caller must
    // compare with S_OK to know that a space was found.
    EXPECT_EQ(Management().FindSpotColorSpace(missing.value, nullptr, found.Put()), S_FALSE);
    // A non-ICC alternative is refused.
    Kw::ComPtr<IZNTSpotColorSpace> nested;
    EXPECT_EQ(Management().CreateSpotColorSpace(
                  name.value, nullptr, first.Get(), Rgb(0).Get(), Rgb(0).Get(), nullptr, nested.Put()),
        E_INVALIDARG);
}

TEST(SpotColors, MixTheirAlternativeColourAndKeepTheirOwn)
{
    auto space = MakeSpot(u"Warm Red", u"Inks");
    tovuCMYKEquivalent equivalent{};
    // Starts as VARIANT_TRUE so that the check below proves that the call wrote VARIANT_FALSE.
    VARIANT_BOOL present = VARIANT_TRUE;
    EXPECT_EQ(space->GetCMYKEquivalent(&equivalent, &present), S_FALSE);
    EXPECT_EQ(present, VARIANT_FALSE);

    Kw::ComPtr<IZNTSpotColor> spot;
    ASSERT_EQ(ZntColor::CreateColor(tovuZNTColorSpaceTypeSpot, IID_IZNTSpotColor, spot.PutVoid()), S_OK);
    ASSERT_EQ(spot->putref_ColorSpace(space.Get()), S_OK);
    // An 8-bit tint is widened by 257, so that 255 would reach 65535 exactly: 128 x 257 = 32896.
    spot->put_Tint8(128);
    unsigned short tint = 0;
    spot->get_Tint16(&tint);
    EXPECT_EQ(tint, 32896);
    Kw::ComPtr<IZNTColor> alternative;
    ASSERT_EQ(spot->get_AlternativeColor(alternative.Put()), S_OK);
    tovuRGBA16 mixed{};
    Kw::QueryAs<IZNTRGBColor>(alternative.Get())->get_RGBA16(&mixed);
    // Halfway between white and red: (65535 - 65535) and (0 - 65535) x 32896/65535.
    EXPECT_EQ(mixed.red, 65535);
    // Green and blue fall from 65535 towards 0 by the share of the tint and end at 65535 - 32896 =
    // 32639. Red is 65535 at both ends and does not move.
    EXPECT_EQ(mixed.green, 65535 - 32896);
    EXPECT_EQ(mixed.blue, 65535 - 32896);

    // A duplicate's alpha changes stay its own.
    Kw::ComPtr<IZNTColor> duplicate;
    ASSERT_EQ(spot->Duplicate(duplicate.Put()), S_OK);
    duplicate->put_Alpha8(7);
    // Fetched from the original after the duplicate's alpha was set. A value of 7 x 257 = 1799
    // here would mean that both colours work on one alternative colour object.
    Kw::ComPtr<IZNTColor> again;
    spot->get_AlternativeColor(again.Put());
    unsigned short alpha = 0;
    again->get_Alpha16(&alpha);
    EXPECT_EQ(alpha, 65535);

    BSTR name = nullptr;
    ASSERT_EQ(spot->get_Name(&name), S_OK);
    EXPECT_EQ(ZntColor::FromBstr(name), u"Warm Red");
    SysFreeString(name);
}

TEST(SpotColors, PersistWithTheirDefinitionAndReturnTheSameSpace)
{
    // Stays alive while the record is loaded, so the load has an existing space to lead back to.
    auto space = MakeSpot(u"Persisted Green", u"Inks");
    Kw::ComPtr<IZNTSpotColor> spot;
    ASSERT_EQ(ZntColor::CreateColor(tovuZNTColorSpaceTypeSpot, IID_IZNTSpotColor, spot.PutVoid()), S_OK);
    spot->putref_ColorSpace(space.Get());
    spot->put_Tint16(1234);
    auto stream = NewStream();
    ASSERT_EQ(Kw::QueryAs<IPersistStream>(spot.Get())->Save(stream.Get(), FALSE), S_OK);
    // Loaded whole first, then cut to prefixes of 0, 3, 6 and so on bytes. Each prefix is shorter
    // than the record, and each must fail to load.
    const auto bytes = stream->Bytes();

    Kw::ComPtr<IZNTColor> loaded;
    ASSERT_EQ(ZntColor::CreateColor(tovuZNTColorSpaceTypeSpot, IID_IZNTColor, loaded.PutVoid()), S_OK);
    ASSERT_EQ(Kw::QueryAs<IPersistStream>(loaded.Get())->Load(NewStream(bytes).Get()), S_OK);
    Kw::ComPtr<IZNTColorSpace> loadedSpace;
    loaded->get_ColorSpace(loadedSpace.Put());
    // The two pointers are of different interface types, so both are reduced to one identity
    // before they are compared.
    EXPECT_EQ(ZntColor::ZNTColorSpace::Identity(loadedSpace.Get()).Get(),
        ZntColor::ZNTColorSpace::Identity(space.Get()).Get());
    // Every truncation of the record fails cleanly.
    for (std::size_t length = 0; length < bytes.size(); length += 3)
        EXPECT_TRUE(FAILED(
            Kw::QueryAs<IPersistStream>(loaded.Get())->Load(NewStream({bytes.begin(), bytes.begin() + length}).Get())))
            << length;
}

TEST(Policies, StartWithTheDefaultsAndCheckTheirSpaces)
{
    Kw::ComPtr<IZNTColorManagementPolicy> policy;
    ASSERT_EQ(ZntColor::CreatePolicy(policy.Put()), S_OK);
    tovuZNTColorTransformQuality quality{};
    tovuZNTColorConversionRule rule{};
    tovuZNTColorRenderingIntent intent{};
    VARIANT_BOOL compensation{};
    policy->get_ColorTransformationQuality(&quality);
    policy->get_ColorConversionRule(&rule);
    policy->get_ColorRenderingIntent(&intent);
    policy->get_BlackPointCompensation(&compensation);
    EXPECT_EQ(quality, tovuZNTColorTransformQualityNone);
    EXPECT_EQ(rule, tovuZNTColorConversionRuleByColorModel);
    EXPECT_EQ(intent, tovuZNTColorRenderingIntentRelativeColorimetric);
    EXPECT_EQ(compensation, VARIANT_TRUE);
    Kw::ComPtr<IZNTColorSpace> rgb;
    policy->get_RGBColorSpace(rgb.Put());
    // Equal pointers: a new policy refers to the embedded RGB space itself, not to a copy of it.
    EXPECT_EQ(rgb.Get(), Embedded(tovuZNTColorSpaceTypeRGB).Get());
    // The slot for the RGB space checks the type of what it is given, so a CMYK space is turned
    // away.
    EXPECT_EQ(policy->putref_RGBColorSpace(Embedded(tovuZNTColorSpaceTypeCMYK).Get()), E_INVALIDARG);
    // An assignment that released its own spaces before reading those of the source would empty
    // the policy when both are the same object.
    EXPECT_EQ(policy->Assign(policy.Get()), S_OK);
    policy->get_RGBColorSpace(rgb.Put());
    EXPECT_TRUE(rgb) << "assigning a policy to itself keeps its spaces";
    // IClone says nothing about the type behind it, so Assign can be handed a colour and has to
    // refuse it.
    EXPECT_EQ(Kw::QueryAs<IClone>(policy.Get())->Assign(Kw::QueryAs<IClone>(Rgb(0).Get()).Get()), E_INVALIDARG);
}

TEST(Policies, PersistAndRefuseNewerVersions)
{
    Kw::ComPtr<IZNTColorManagementPolicy> policy;
    ASSERT_EQ(ZntColor::CreatePolicy(policy.Put()), S_OK);
    // The number is stored as given: it must stand at byte 6 of the record and come back from Load
    // unchanged.
    policy->put_ColorRenderingIntent(static_cast<tovuZNTColorRenderingIntent>(9));
    auto stream = NewStream();
    ASSERT_EQ(Kw::QueryAs<IPersistStream>(policy.Get())->Save(stream.Get(), TRUE), S_OK);
    auto bytes = stream->Bytes();
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[6], 9);
    Kw::ComPtr<IZNTColorManagementPolicy> loaded;
    ASSERT_EQ(ZntColor::CreatePolicy(loaded.Put()), S_OK);
    auto persist = Kw::QueryAs<IPersistStream>(loaded.Get());
    ASSERT_EQ(persist->Load(NewStream(bytes).Get()), S_OK);
    tovuZNTColorRenderingIntent intent{};
    loaded->get_ColorRenderingIntent(&intent);
    EXPECT_EQ(intent, 9);
    // The record starts with its version, which Save writes as 3. Version 4 is refused as too new,
    // while 2 is accepted with the same bytes behind it, so a change of the format must keep that
    // older version loading.
    bytes[0] = 4;
    EXPECT_EQ(persist->Load(NewStream(bytes).Get()), ZNT_E_UNSUPPORTED_VERSION);
    bytes[0] = 2;
    EXPECT_EQ(persist->Load(NewStream(bytes).Get()), S_OK);
    Kw::ComPtr<IClone> copy;
    ASSERT_EQ(Kw::QueryAs<IClone>(policy.Get())->Clone(copy.Put()), S_OK);
    VARIANT_BOOL equal = VARIANT_FALSE;
    EXPECT_EQ(Kw::QueryAs<IClone>(policy.Get())->IsEqual(copy.Get(), &equal), S_OK);
}

TEST(PolicyCollection, HoldsTheThreeStandardPolicies)
{
    Kw::ComPtr<IZNTColorManagementPolicyCollection> collection;
    ASSERT_EQ(ZntColor::GetPolicyCollection(collection.Put()), S_OK);
    LONG count = 0;
    collection->get_Count(&count);
    // A lower bound, because the collection may hold further policies. The loop below relies on
    // the standard ones standing first, in this order.
    ASSERT_GE(count, 3);
    const char16_t* names[] = {u"Disable Color Management", u"Prepress", u"Web Publishing"};
    for (LONG i = 0; i < 3; ++i) {
        Kw::ComPtr<IZNTColorManagementPolicyDescriptor> descriptor;
        ASSERT_EQ(collection->get_Item(i, descriptor.Put()), S_OK);
        EXPECT_EQ(NameOf(descriptor.Get()), names[i]);
    }
    // "Prepress" has its own wide-gamut RGB space.
    Kw::ComPtr<IZNTColorManagementPolicyDescriptor> prepress;
    collection->get_Item(1, prepress.Put());
    Kw::ComPtr<IZNTColorManagementPolicy> policy;
    prepress->get_Policy(policy.Put());
    Kw::ComPtr<IZNTColorSpace> rgb;
    policy->get_RGBColorSpace(rgb.Put());
    BSTR description = nullptr;
    rgb->get_Name(&description);
    EXPECT_EQ(ZntColor::FromBstr(description), u"Wide-gamut RGB, 1998 primaries, gamma 2.2");
    SysFreeString(description);

    Kw::ComPtr<IZNTColorManagementPolicyDescriptor> outOfRange;
    // Valid indices run from 0 to count - 1, so count is the first one too far.
    EXPECT_EQ(collection->get_Item(count, outOfRange.Put()), E_INVALIDARG);
    EXPECT_EQ(collection->get_Item(-1, outOfRange.Put()), E_INVALIDARG);

    Kw::ComPtr<IZNTColorManagementPolicyDescriptor> same, other;
    ZntColor::CreatePolicyDescriptor(same.Put());
    const Bstr prepressName(u"Prepress"), lower(u"prepress");
    same->put_Name(prepressName.value);
    LONG index = 0;
    // A second "Prepress" is not added. This is reported by S_FALSE and an index of -1, not by a
    // failure code, so a caller that tests only with SUCCEEDED would miss it.
    EXPECT_EQ(collection->Add(same.Get(), &index), S_FALSE);
    EXPECT_EQ(index, -1);
    ZntColor::CreatePolicyDescriptor(other.Put());
    EXPECT_EQ(NameOf(other.Get()), u"Custom");
    other->put_Name(lower.value);
    // Names are compared with regard to case, so "prepress" can stand beside "Prepress". It is
    // appended, so its index is the old count: with three policies it gets 3.
    EXPECT_EQ(collection->Add(other.Get(), &index), S_OK);
    EXPECT_EQ(index, count);
    // Takes the added entry out again, so that the collection does not keep the test's descriptor.
    EXPECT_EQ(collection->Remove(index), S_OK);
}

TEST(PolicyDescriptors, PersistNameAndPolicyAndSettingsTheirMode)
{
    Kw::ComPtr<IZNTColorManagementPolicyDescriptor> descriptor;
    ASSERT_EQ(ZntColor::CreatePolicyDescriptor(descriptor.Put()), S_OK);
    const std::u16string longName(16384, u'n');
    const Bstr name(longName.c_str());
    descriptor->put_Name(name.value);
    auto stream = NewStream();
    ASSERT_EQ(Kw::QueryAs<IPersistStream>(descriptor.Get())->Save(stream.Get(), TRUE), S_OK);
    // The length starts at byte 2 with its lowest byte first: 16385 is 0x4001, so bytes 2, 3 and 4
    // hold 0x01, 0x40 and 0x00. It counts UTF-16 units, not bytes.
    auto bytes = stream->Bytes();
    // 16385 units with the terminator: a check word follows the count.
    EXPECT_EQ(bytes[2] | bytes[3] << 8 | bytes[4] << 16, 16385);
    Kw::ComPtr<IZNTColorManagementPolicyDescriptor> loaded;
    ZntColor::CreatePolicyDescriptor(loaded.Put());
    ASSERT_EQ(Kw::QueryAs<IPersistStream>(loaded.Get())->Load(NewStream(bytes).Get()), S_OK);
    EXPECT_EQ(NameOf(loaded.Get()), longName);
    auto damaged = bytes;
    // Flips one bit of the check word. The length and the text are still whole, yet the load has
    // to fail.
    damaged[6] ^= 1;
    EXPECT_EQ(Kw::QueryAs<IPersistStream>(loaded.Get())->Load(NewStream(damaged).Get()), E_FAIL);
    // Version 2 is too new for a descriptor and gives ZNT_E_UNSUPPORTED_VERSION. Settings of
    // version 2, at the end of this test, give E_FAIL instead.
    bytes[0] = 2;
    EXPECT_EQ(Kw::QueryAs<IPersistStream>(loaded.Get())->Load(NewStream(bytes).Get()), ZNT_E_UNSUPPORTED_VERSION);

    Kw::ComPtr<IZNTColorManagementSettings> settings;
    ASSERT_EQ(ZntColor::CreateSettings(settings.Put()), S_OK);
    settings->put_Mode(7);
    auto settingsStream = NewStream();
    ASSERT_EQ(Kw::QueryAs<IPersistStream>(settings.Get())->Save(settingsStream.Get(), TRUE), S_OK);
    EXPECT_EQ(settingsStream->Bytes().size(), 6u);
    ULARGE_INTEGER size{};
    // GetSizeMax must agree with what Save wrote, which is six bytes here.
    EXPECT_EQ(Kw::QueryAs<IPersistStream>(settings.Get())->GetSizeMax(&size), S_OK);
    EXPECT_EQ(size.QuadPart, 6u);
    Kw::ComPtr<IClone> copy;
    ASSERT_EQ(Kw::QueryAs<IClone>(settings.Get())->Clone(copy.Put()), S_OK);
    ULONG mode = 0;
    Kw::QueryAs<IZNTColorManagementSettings>(copy.Get())->get_Mode(&mode);
    EXPECT_EQ(mode, 7u);
    VARIANT_BOOL equal = VARIANT_FALSE;
    EXPECT_EQ(Kw::QueryAs<IClone>(settings.Get())->IsEqual(copy.Get(), &equal), S_OK);
    auto newer = settingsStream->Bytes();
    newer[0] = 2;
    EXPECT_EQ(Kw::QueryAs<IPersistStream>(settings.Get())->Load(NewStream(newer).Get()), E_FAIL);
}

TEST(DefaultSettings, UseTheWebPublishingPolicyAndOnlyEmbeddedSpaces)
{
    Kw::ComPtr<IZNTColorManagementSettings> settings;
    ASSERT_EQ(Management().get_DefaultColorManagementSettings(settings.Put()), S_OK);
    Kw::ComPtr<IZNTColorManagementPolicy> policy;
    settings->get_Policy(policy.Put());
    ASSERT_TRUE(policy);
    Kw::ComPtr<IZNTColorSpace> cmyk;
    policy->get_CMYKColorSpace(cmyk.Put());
    EXPECT_EQ(cmyk.Get(), Embedded(tovuZNTColorSpaceTypeCMYK).Get());

    Kw::ComPtr<IZNTColorManagementSettings> custom;
    ZntColor::CreateSettings(custom.Put());
    Kw::ComPtr<IZNTColorManagementPolicy> withLoose;
    ZntColor::CreatePolicy(withLoose.Put());
    Kw::ComPtr<IZNTICCColorSpace> linear;
    // Makes a space that is derived from the embedded RGB space but is not itself embedded. That
    // alone must keep settings whose policy uses it from becoming the default.
    Management().CreateColorSpaceNewGamma(
        Kw::QueryAs<IZNTICCColorSpace>(Embedded(tovuZNTColorSpaceTypeRGB).Get()).Get(), 1.4, linear.Put());
    withLoose->putref_RGBColorSpace(linear.Get());
    custom->putref_Policy(withLoose.Get());
    EXPECT_EQ(Management().putref_DefaultColorManagementSettings(custom.Get()), E_INVALIDARG);
}

// Tints become the alternative space's colours before any engine sees them.
TEST(SpotTransformations, ExpandTintsBetweenTheTintColours)
{
    auto space = MakeSpot(u"Expanded Red", u"Inks");
    for (ULONG module : {kSystemModule, kLcmsModule}) {
        UsingModule using_(module);
        Kw::ComPtr<IZNTColorTransformation> transformation;
        ASSERT_EQ(Management().CreateColorTransformation(space.Get(), Embedded(tovuZNTColorSpaceTypeRGB).Get(),
                      tovuZNTColorRenderingIntentRelativeColorimetric, VARIANT_FALSE,
                      tovuZNTColorConversionRuleByColorSpace, tovuZNTColorTransformQualityNormal, transformation.Put()),
            S_OK);
        // The answer is the HRESULT, so the out pointer may be null. S_FALSE means that values are
        // really converted and not just re-formatted.
        EXPECT_EQ(transformation->get_IsPassThrough(nullptr), S_FALSE);
        // No ink is white, full ink red; alpha widens with the pixel.
        const std::uint8_t tints[4] = {0, 200, 255, 100};
        // Room for two pixels, each blue, green, red, alpha. An input pixel is a tint and an
        // alpha, so (0, 200) becomes white with alpha 200 and (255, 100) red with alpha 100. The
        // colours may be off by one through the engine's rounding; alpha must be exact.
        std::uint8_t rgb[8] = {};
        ASSERT_EQ(transformation->TransformBuffer(reinterpret_cast<LONG*>(const_cast<std::uint8_t*>(tints)),
                      tovuZNTColorSpaceTypeSpot, tovuZNTColorPrecisionType8bit, reinterpret_cast<LONG*>(rgb),
                      tovuZNTColorSpaceTypeRGB, tovuZNTColorPrecisionType8bit, 2),
            S_OK);
        EXPECT_NEAR(rgb[0], 255, 1) << module;
        EXPECT_NEAR(rgb[1], 255, 1) << module;
        EXPECT_NEAR(rgb[2], 255, 1) << module;
        EXPECT_EQ(rgb[3], 200);
        EXPECT_NEAR(rgb[4], 0, 1) << module;
        EXPECT_NEAR(rgb[5], 0, 1) << module;
        EXPECT_NEAR(rgb[6], 255, 1) << module;
        EXPECT_EQ(rgb[7], 100);
    }
    // Into another spot only from a spot of the same name.
    Kw::ComPtr<IZNTColorTransformation> refused;
    // The source is plain RGB and has no spot name to match, so no transformation is made.
    EXPECT_EQ(Management().CreateColorTransformation(Embedded(tovuZNTColorSpaceTypeRGB).Get(), space.Get(),
                  tovuZNTColorRenderingIntentRelativeColorimetric, VARIANT_FALSE,
                  tovuZNTColorConversionRuleByColorSpace, tovuZNTColorTransformQualityNormal, refused.Put()),
        E_INVALIDARG);
}

TEST(SpotDescriptors, FindKnownSpotsAndSubstituteUnknownOnes)
{
    auto space = MakeSpot(u"Described Ink", u"Inks");
    auto stream = NewStream();
    ASSERT_EQ(Management().SaveColorSpaceDescriptorToStream(space.Get(), stream.Get()), S_OK);
    Kw::ComPtr<IZNTColorSpace> found;
    ASSERT_EQ(
        Management().LoadColorSpaceDescriptorFromStream(NewStream(stream->Bytes()).Get(), VARIANT_FALSE, found.Put()),
        S_OK);
    EXPECT_EQ(
        ZntColor::ZNTColorSpace::Identity(found.Get()).Get(), ZntColor::ZNTColorSpace::Identity(space.Get()).Get());

    // Version 2 has no definition byte; an unknown name is substituted or not found.
    auto unknown = stream->Bytes();
    // The version and the length of the record have to change together: version 2 ends one byte
    // earlier.
    unknown[0] = 2;
    unknown.pop_back();
    // Overwrites the low byte of the UTF-16 unit, so "Described Ink" becomes "Xescribed Ink", a
    // name that no test here creates. The high byte is already zero.
    unknown[3 + 4 + 2] = u'X'; // the first unit of the name
    EXPECT_EQ(Management().LoadColorSpaceDescriptorFromStream(NewStream(unknown).Get(), VARIANT_FALSE, found.Put()),
        ZNT_E_COLOR_SPACE_NOT_FOUND);
    // The same bytes that were not found a moment ago succeed once substitution is allowed, and
    // the embedded spot space stands in for the unknown ink.
    ASSERT_EQ(
        Management().LoadColorSpaceDescriptorFromStream(NewStream(unknown).Get(), VARIANT_TRUE, found.Put()), S_OK);
    EXPECT_EQ(found.Get(), Embedded(tovuZNTColorSpaceTypeSpot).Get());
}

TEST(ColorSpaceRecords, RefuseSpotsNestedWithoutEnd)
{
    // A spot record whose tint colours are spot colours whose records are spots ...
    // built by hand: tag 3, name, library, CMYK, then a spot colour object, and so on.
    std::vector<std::uint8_t> bytes;
    // Appends the raw memory of a value, so numbers of several bytes land in the byte order of the
    // machine.
    const auto put = [&](const void* data, std::size_t size) {
        bytes.insert(
            bytes.end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    };
    // The length of a string includes its terminator, so an empty string is a length of 1 followed
    // by one zero unit.
    const std::uint32_t one = 1;
    const char16_t nul = 0;
    const std::uint8_t tenZeros[10] = {};
    // One level takes 1 + 6 + 6 + 10 + 16 + 6 = 45 bytes, so the 40 levels make 1800 bytes.
    for (int depth = 0; depth < 40; ++depth) {
        const std::uint8_t tag = 3;
        put(&tag, 1);
        put(&one, 4), put(&nul, 2); // name ""
        put(&one, 4), put(&nul, 2); // library ""
        put(tenZeros, 10);
        put(&CLSID_ZNTSpotColor, 16);
        const std::uint16_t head[3] = {2, 65535, 65535};
        put(head, 6);
    }
    Kw::ComPtr<IZNTColor> spot;
    ASSERT_EQ(ZntColor::CreateColor(tovuZNTColorSpaceTypeSpot, IID_IZNTColor, spot.PutVoid()), S_OK);
    // The outermost colour has the same head as the nested ones but no class ID before it, because
    // Load is called on an object that already exists.
    const std::uint16_t head[3] = {2, 65535, 65535};
    std::vector<std::uint8_t> stream(
        reinterpret_cast<const std::uint8_t*>(head), reinterpret_cast<const std::uint8_t*>(head) + 6);
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    EXPECT_TRUE(FAILED(Kw::QueryAs<IPersistStream>(spot.Get())->Load(NewStream(stream).Get())));
}

TEST(EmbeddedSpaces, EnumerationStopsWhenTheCallbackSaysSo)
{
    // Counts the spaces it is shown and can ask for a stop. Both instances live on the stack, so
    // AddRef and Release return a fixed 1 and never delete anything.
    struct Callback final : IZNTColorSpaceCallback
    {
        HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 1; }
        HRESULT OnColorSpace(IZNTColorSpace* space, VARIANT_BOOL* goOn) override
        {
            ++calls;
            // Once one space fails the test the flag stays false, so a single check after the
            // enumeration covers them all.
            embedded = embedded && space->get_IsEmbedded(nullptr) == S_OK;
            *goOn = stopAt == calls ? VARIANT_FALSE : VARIANT_TRUE;
            return S_OK;
        }
        // calls is raised before it is compared, so it is at least 1 and a stopAt of 0 never
        // matches: all runs to the end, while first, with stopAt 1, stops at the first space.
        int calls = 0, stopAt = 0;
        bool embedded = true;
    } all, first;
    VARIANT_BOOL completed = VARIANT_FALSE;
    EXPECT_EQ(Management().EnumerateEmbeddedColorSpaces(&all, &completed), S_OK);
    EXPECT_EQ(completed, VARIANT_TRUE);
    EXPECT_GE(all.calls, 5);
    EXPECT_TRUE(all.embedded);
    first.stopAt = 1;
    // A stop by the callback is no failure: S_FALSE and a completed value of VARIANT_FALSE both
    // report it.
    EXPECT_EQ(Management().EnumerateEmbeddedColorSpaces(&first, &completed), S_FALSE);
    EXPECT_EQ(completed, VARIANT_FALSE);
    EXPECT_EQ(first.calls, 1);
}
