/*
 * Covers the eight kinds of colour object: starting values, typed channel access, the spaces they
 * accept, conversion, realisation for a device, and persistence. Colours come from one factory by
 * type and are then reached through several interfaces of the same object. Values are checked both
 * through the typed getters and as raw memory, whose order is blue, green, red, alpha for RGB. The
 * persistence tests save to a memory stream, then load it whole, altered or cut short, and compare
 * the objects with IsEqual.
 */
#include "ColorTestSupport.h"
#include "color/ColorLifetime.h"
#include "color/ColorObjectBase.h"

#include <ZNTRuntime.h>

using namespace ColorTest;

namespace {

template <class Interface> Kw::ComPtr<Interface> NewColor(tovuZNTColorSpaceType type)
{
    Kw::ComPtr<Interface> color;
    EXPECT_EQ(ZntColor::CreateColor(type, IID_OF<Interface>, color.PutVoid()), S_OK);
    return color;
}

// Uses IPersistStream, whose output includes a record of the colour space.
std::vector<std::uint8_t> Saved(IUnknown* object)
{
    auto stream = NewStream();
    EXPECT_EQ(Kw::QueryAs<IPersistStream>(object)->Save(stream.Get(), TRUE), S_OK);
    return stream->Bytes();
}

// Uses IZNTFileItem, which writes the version and the channels but no record of the space.
std::vector<std::uint8_t> SavedItem(IUnknown* object)
{
    auto stream = NewStream();
    EXPECT_EQ(Kw::QueryAs<IZNTFileItem>(object)->Save(stream.Get(), TRUE), S_OK);
    return stream->Bytes();
}

// Takes ints so that expected bytes above 127 can be listed without a cast on each.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<std::uint8_t> bytes;
    for (int value : values)
        bytes.push_back(static_cast<std::uint8_t>(value));
    return bytes;
}

constexpr tovuZNTColorSpaceType kAllTypes[]
    = {tovuZNTColorSpaceTypeRGB, tovuZNTColorSpaceTypeCMYK, tovuZNTColorSpaceTypeHSV, tovuZNTColorSpaceTypeHSL,
        tovuZNTColorSpaceTypeGray, tovuZNTColorSpaceTypeLAB, tovuZNTColorSpaceTypeXYZ, tovuZNTColorSpaceTypeSpot};

} // namespace

TEST(ColorObjects, StartInTheirStatedValuesAndSpaces)
{
    const struct
    {
        tovuZNTColorSpaceType type;
        LONG channels;
        // Holds the raw 16-bit words of the buffer. CMYK lists six words for five channels: the
        // last is the ink mask byte 0xFF followed by a zero byte, read as a little-endian word.
        std::vector<std::uint16_t> value;
    } cases[] = {
        {tovuZNTColorSpaceTypeRGB, 4, {0, 0, 0, 65535}},
        {tovuZNTColorSpaceTypeCMYK, 5, {0, 0, 0, 65535, 65535, 0x00FF}},
        {tovuZNTColorSpaceTypeHSV, 4, {60000, 10000, 10000, 65535}},
        {tovuZNTColorSpaceTypeHSL, 4, {60000, 10000, 10000, 65535}},
        {tovuZNTColorSpaceTypeGray, 2, {65535, 65535}},
        {tovuZNTColorSpaceTypeLAB, 4, {65535, 0, 0, 65535}},
        {tovuZNTColorSpaceTypeXYZ, 4, {0, 0, 0, 65535}},
        {tovuZNTColorSpaceTypeSpot, 2, {65535, 65535}},
    };
    for (const auto& c : cases) {
        auto color = NewColor<IZNTColor>(c.type);
        void* buffer = nullptr;
        tovuZNTColorSpaceType type{};
        LONG channels = 0;
        tovuZNTColorPrecisionType precision{};
        ASSERT_EQ(color->QueryBuffer(&buffer, &type, &channels, &precision), S_OK);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(precision, tovuZNTColorPrecisionType16bit);
        // Compares all the listed words, so the CMYK mask is covered although it does not count as
        // a channel.
        EXPECT_EQ(0, std::memcmp(buffer, c.value.data(), c.value.size() * 2)) << c.type;
        Kw::ComPtr<IZNTColorSpace> space;
        color->get_ColorSpace(space.Put());
        EXPECT_EQ(ZntColor::ZNTColorSpace::Identity(space.Get()).Get(),
            ZntColor::ZNTColorSpace::Identity(Embedded(c.type).Get()).Get())
            << c.type;
        // A new colour counts as changed from the start, since it has never been saved.
        EXPECT_EQ(Kw::QueryAs<IPersistStream>(color.Get())->IsDirty(), S_OK);
    }
}

TEST(ColorObjects, TypedSlotsStoreAndAnswerTheirChannels)
{
    auto rgb = NewColor<IZNTRGBColor>(tovuZNTColorSpaceTypeRGB);
    // The packed value holds alpha, red, green and blue from the high byte down. Alpha 0x80 widens
    // to 128 * 257 = 32896.
    ASSERT_EQ(rgb->put_RGBA8(0x80FF0000u), S_OK);
    tovuRGBA16 wide{};
    rgb->get_RGBA16(&wide);
    EXPECT_EQ(wide.red, 65535);
    EXPECT_EQ(wide.green, 0);
    EXPECT_EQ(wide.alpha, 32896);
    tovuRGBA8 narrow = 0;
    rgb->get_RGBA8(&narrow);
    EXPECT_EQ(narrow, 0x80FF0000u);

    auto cmyk = NewColor<IZNTCMYKColor>(tovuZNTColorSpaceTypeCMYK);
    // Ink bits run from black at 1 to magenta at 4, so 0x5 switches on black and magenta. Cyan and
    // yellow are then stored as 0, whatever is written.
    ASSERT_EQ(cmyk->put_ChannelMask(0x5), S_OK);
    const Color_CMYKA16 full{65535, 65535, 65535, 65535, 65535, 0x12, 0x34};
    cmyk->put_CMYKA16(&full);
    // The fields start with values the getter could not produce by chance, which shows which of
    // them it writes.
    Color_CMYKA16 read{1, 1, 1, 1, 1, 0xAB, 0xCD};
    cmyk->get_CMYKA16(&read);
    EXPECT_EQ(read.cyan, 0);
    EXPECT_EQ(read.magenta, 65535);
    EXPECT_EQ(read.yellow, 0);
    EXPECT_EQ(read.black, 65535);
    EXPECT_EQ(read.channelMask, 0xAB) << "the caller's mask byte is not touched";
    LONG mask = 0;
    cmyk->get_ChannelMask(&mask);
    EXPECT_EQ(mask, 5);
    // 0x100 has no ink bit set, so the mask becomes 0 and the inks that were still on are cleared
    // too.
    cmyk->put_ChannelMask(0x100);
    cmyk->get_ChannelMask(&mask);
    EXPECT_EQ(mask, 0);
    cmyk->get_CMYKA16(&read);
    EXPECT_EQ(read.magenta + read.black, 0);

    auto gray = NewColor<IZNTGrayColor>(tovuZNTColorSpaceTypeGray);
    // Alpha is in the high byte and grey in the low byte.
    gray->put_GrayA8(0x8040);
    tovuGrayA16 grey{};
    gray->get_GrayA16(&grey);
    EXPECT_EQ(grey.gray, 0x40 * 257);
    EXPECT_EQ(grey.alpha, 0x80 * 257);
}

TEST(ColorObjects, HsvAndHslKeepTheirRgbView)
{
    auto hsv = NewColor<IZNTHSVColor>(tovuZNTColorSpaceTypeHSV);
    // The limit is inclusive: 60000 is valid and 60001 is not. A refused write leaves the earlier
    // value in place, as the next read shows.
    EXPECT_EQ(hsv->put_HSVA16({60001, 10000, 10000, 65535}), E_INVALIDARG);
    tovuHSVA value{};
    hsv->get_HSVA16(&value);
    EXPECT_EQ(value.hue, 60000);
    tovuRGBA16 rgb{};
    // The starting hue of 60000 is a full turn, which in RGB is pure red.
    hsv->get_RGBA16(&rgb);
    EXPECT_EQ(rgb.red, 65535);
    EXPECT_EQ(rgb.green + rgb.blue, 0);
    // Writing RGB recomputes the hue, so red now reads as 0 and no longer as 60000.
    hsv->put_RGBA16({0, 0, 65535, 65535});
    hsv->get_HSVA16(&value);
    EXPECT_EQ(value.hue, 0);
    EXPECT_EQ(value.saturation, 10000);
    // Alpha exists in both views, and setting it once must change both of them.
    hsv->put_Alpha16(0);
    hsv->get_HSVA16(&value);
    hsv->get_RGBA16(&rgb);
    EXPECT_EQ(value.alpha + rgb.alpha, 0);
    EXPECT_TRUE(Kw::QueryAs<IZNTRGBColor>(hsv.Get()));

    auto hsl = NewColor<IZNTHSLColor>(tovuZNTColorSpaceTypeHSL);
    // Saturation has the inclusive limit 10000, so 10001 is the first value refused.
    EXPECT_EQ(hsl->put_HSLA16({0, 10001, 0, 0}), E_INVALIDARG);
}

TEST(ColorObjects, SpacesMustFitTheModel)
{
    auto rgb = NewColor<IZNTColor>(tovuZNTColorSpaceTypeRGB);
    EXPECT_EQ(rgb->putref_ColorSpace(Embedded(tovuZNTColorSpaceTypeCMYK).Get()), E_INVALIDARG);
    EXPECT_EQ(rgb->putref_ColorSpace(nullptr), E_POINTER);
    auto hsv = NewColor<IZNTColor>(tovuZNTColorSpaceTypeHSV);
    // HSV and HSL have no profile of their own and live in an RGB space, so an RGB space is
    // accepted here.
    EXPECT_EQ(hsv->putref_ColorSpace(Embedded(tovuZNTColorSpaceTypeRGB).Get()), S_OK);
    auto spot = NewColor<IZNTColor>(tovuZNTColorSpaceTypeSpot);
    // A spot colour takes no RGB space, although both types have valid defaults.
    EXPECT_EQ(spot->putref_ColorSpace(Embedded(tovuZNTColorSpaceTypeRGB).Get()), E_INVALIDARG);
    Kw::ComPtr<IZNTColor> converted;
    EXPECT_EQ(rgb->ConvertTo(static_cast<tovuZNTColorSpaceType>(0), converted.Put()), ZNT_E_INVALID_COLOR_SPACE);
}

TEST(ColorObjects, ConvertThroughTheirDefaultSpaces)
{
    auto rgb = NewColor<IZNTRGBColor>(tovuZNTColorSpaceTypeRGB);
    rgb->put_RGBA8(0xFFFF0000u);
    // Quality 0: the pixel table's inversion into CMYK.
    Kw::ComPtr<IZNTColor> converted;
    ASSERT_EQ(rgb->ConvertTo(tovuZNTColorSpaceTypeCMYK, converted.Put()), S_OK);
    Color_CMYKA16 cmyk{};
    Kw::QueryAs<IZNTCMYKColor>(converted.Get())->get_CMYKA16(&cmyk);
    // Inverting red gives cyan 65535 - 65535 = 0 and magenta and yellow 65535 - 0 = 65535. Black
    // stays at 0.
    EXPECT_EQ(cmyk.cyan, 0);
    EXPECT_EQ(cmyk.magenta, 65535);
    EXPECT_EQ(cmyk.yellow, 65535);
    EXPECT_EQ(cmyk.black, 0);
    ASSERT_EQ(rgb->ConvertTo(tovuZNTColorSpaceTypeLAB, converted.Put()), S_OK);
    tovuLABAlpha16 lab{};
    Kw::QueryAs<IZNTLABColor>(converted.Get())->get_LABA16(&lab);
    // On a scale where 65535 stands for 100, 35579 is a lightness of about 54.3, that of sRGB red;
    // 64 is a tolerance of about 0.1.
    EXPECT_NEAR(lab.L, 35579, 64);

    auto hsv = NewColor<IZNTColor>(tovuZNTColorSpaceTypeHSV);
    ASSERT_EQ(hsv->ConvertToColorSpace(Embedded(tovuZNTColorSpaceTypeRGB).Get(),
                  tovuZNTColorRenderingIntentRelativeColorimetric, VARIANT_FALSE,
                  tovuZNTColorConversionRuleByColorSpace, tovuZNTColorTransformQualityNone, converted.Put()),
        S_OK);
    tovuZNTColorSpaceType type{};
    converted->get_ColorSpaceType(&type);
    // The target space is RGB, but an HSV colour can live in it, so the result keeps the HSV
    // model.
    EXPECT_EQ(type, tovuZNTColorSpaceTypeHSV);
}

TEST(ColorObjects, RealiseOnceAndAnswerFromTheirCache)
{
    // Space, model and precision together describe the output wanted, so the three have to agree.
    ZntColor::DeviceTarget target;
    target.space = Embedded(tovuZNTColorSpaceTypeCMYK);
    target.model = tovuZNTColorSpaceTypeCMYK;
    target.precision = tovuZNTColorPrecisionType16bit;
    auto rgb = NewColor<IZNTColor>(tovuZNTColorSpaceTypeRGB);
    // Twelve bytes is exactly six 16-bit words, the largest result requested in this test.
    BYTE buffer[12] = {};
    LONG count = 0;
    ASSERT_EQ(ZntColor::RealizeColor(rgb.Get(), target, sizeof buffer, buffer, &count), S_OK);
    EXPECT_EQ(count, 12);
    // Black in RGB is full black ink, alpha full, and the ink selector 0x00FF.
    const std::uint16_t expected[6] = {0, 0, 0, 65535, 65535, 0x00FF};
    EXPECT_EQ(0, std::memcmp(buffer, expected, sizeof expected));
    // With no buffer the call reports the size alone and still succeeds.
    LONG sizeOnly = 0;
    EXPECT_EQ(ZntColor::RealizeColor(rgb.Get(), target, 0, nullptr, &sizeOnly), S_OK);
    EXPECT_EQ(sizeOnly, 12);
    // The same colour is now realised for another target, so the stored CMYK result must not be
    // returned.
    target.model = tovuZNTColorSpaceTypeRGB;
    target.space = Embedded(tovuZNTColorSpaceTypeRGB);
    target.precision = tovuZNTColorPrecisionType8bit;
    ASSERT_EQ(ZntColor::RealizeColor(rgb.Get(), target, sizeof buffer, buffer, &count), S_OK);
    EXPECT_EQ(count, 4);
    // The length is given explicitly because the expected bytes contain zeros, at which a string
    // comparison would stop.
    EXPECT_EQ(0, std::memcmp(buffer, "\0\0\0\xFF", 4));
}

// The persisted bytes of every class, and the file-item payloads.
TEST(ColorPersistence, WritesTheStatedLayouts)
{
    const auto rgb = Saved(NewColor<IZNTColor>(tovuZNTColorSpaceTypeRGB).Get());
    // Version, channels, then the record of the default RGB space (tag 1, type 1).
    EXPECT_EQ(rgb, Bytes({2, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 1, 1}));
    // The payload is two version bytes and the six words of the CMYK value. The mask ends it as
    // 0xFF, 0, and no space record follows.
    EXPECT_EQ(SavedItem(NewColor<IZNTColor>(tovuZNTColorSpaceTypeCMYK).Get()),
        Bytes({2, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}));
    const auto cmyk = Saved(NewColor<IZNTColor>(tovuZNTColorSpaceTypeCMYK).Get());
    // The IPersistStream form has a second word before the channels, which the file item lacks, so
    // cyan starts at byte 4 here and at byte 2 there.
    EXPECT_EQ(std::vector<std::uint8_t>(cmyk.begin(), cmyk.begin() + 4), Bytes({2, 0, 2, 0}));
    EXPECT_EQ(SavedItem(NewColor<IZNTColor>(tovuZNTColorSpaceTypeSpot).Get()), Bytes({2, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    const auto hsv = Saved(NewColor<IZNTColor>(tovuZNTColorSpaceTypeHSV).Get());
    // The total is 22 bytes. The channels start at byte 4, which the test of an out-of-range
    // saturation below relies on.
    EXPECT_EQ(hsv.size(), 4u + 8 + 2 + 8);
}

TEST(ColorPersistence, RoundTripsAndClonesAsEqual)
{
    for (const auto type : kAllTypes) {
        auto color = NewColor<IZNTColor>(type);
        // An alpha that differs from the starting 0xFF makes the comparison fail if Load succeeds
        // without reading anything.
        color->put_Alpha8(0x42);
        auto stream = NewStream();
        ASSERT_EQ(Kw::QueryAs<IPersistStream>(color.Get())->Save(stream.Get(), TRUE), S_OK);
        // Passing TRUE to Save clears the changed state.
        EXPECT_EQ(Kw::QueryAs<IPersistStream>(color.Get())->IsDirty(), S_FALSE);
        stream->Rewind();
        auto loaded = NewColor<IZNTColor>(type);
        ASSERT_EQ(Kw::QueryAs<IPersistStream>(loaded.Get())->Load(stream.Get()), S_OK) << type;
        EXPECT_EQ(Kw::QueryAs<IPersistStream>(loaded.Get())->IsDirty(), S_FALSE);
        auto clone = Kw::QueryAs<IClone>(color.Get());
        VARIANT_BOOL equal = VARIANT_FALSE;
        EXPECT_EQ(clone->IsEqual(Kw::QueryAs<IClone>(loaded.Get()).Get(), &equal), S_OK) << type;
        Kw::ComPtr<IClone> copy;
        ASSERT_EQ(clone->Clone(copy.Put()), S_OK) << type;
        EXPECT_EQ(clone->IsEqual(copy.Get(), &equal), S_OK) << type;
        EXPECT_EQ(equal, VARIANT_TRUE);
        Kw::ComPtr<IZNTColor> duplicate;
        ASSERT_EQ(color->Duplicate(duplicate.Put()), S_OK);
        EXPECT_EQ(clone->IsEqual(Kw::QueryAs<IClone>(duplicate.Get()).Get(), nullptr), S_OK) << type;
        // Changing the duplicate must not reach the original, so from here on the two compare as
        // different.
        duplicate->put_Alpha8(1);
        EXPECT_EQ(clone->IsEqual(Kw::QueryAs<IClone>(duplicate.Get()).Get(), nullptr), S_FALSE) << type;
    }
}

TEST(ColorPersistence, RefusesBadVersionsValuesAndShortStreams)
{
    auto hsv = NewColor<IZNTColor>(tovuZNTColorSpaceTypeHSV);
    auto bytes = Saved(hsv.Get());
    auto persist = Kw::QueryAs<IPersistStream>(hsv.Get());
    // The versions on either side of 2 are refused; an older one is not converted.
    for (int version : {1, 3}) {
        auto wrong = bytes;
        wrong[0] = static_cast<std::uint8_t>(version);
        EXPECT_EQ(persist->Load(NewStream(wrong).Get()), ZNT_E_UNSUPPORTED_VERSION);
    }
    auto outOfRange = bytes;
    // The largest 16-bit value is far above the limit of 10000, so Load has to check the range as
    // the setters do.
    outOfRange[6] = 0xFF, outOfRange[7] = 0xFF; // saturation 65535
    EXPECT_EQ(persist->Load(NewStream(outOfRange).Get()), ZNT_E_INVALID_STREAM_DATA);
    // Every shorter length is tried, including zero, so a cut inside any field is covered.
    for (std::size_t length = 0; length < bytes.size(); ++length)
        EXPECT_TRUE(FAILED(persist->Load(NewStream({bytes.begin(), bytes.begin() + length}).Get()))) << length;

    // A loaded CMYK mask always keeps its marker bits and clears its unused inks.
    auto cmyk = NewColor<IZNTCMYKColor>(tovuZNTColorSpaceTypeCMYK);
    auto cmykBytes = Saved(cmyk.Get());
    cmykBytes[4] = 0x11; // cyan low byte
    // Five 16-bit channels follow the four leading bytes, which puts the mask at 4 + 10 = 14.
    cmykBytes[14] = 0x01; // mask: black only
    ASSERT_EQ(Kw::QueryAs<IPersistStream>(cmyk.Get())->Load(NewStream(cmykBytes).Get()), S_OK);
    void* buffer = nullptr;
    // The raw buffer is read because get_CMYKA16 leaves the caller's mask byte alone and so could
    // not show the stored one.
    cmyk->QueryBuffer(&buffer, nullptr, nullptr, nullptr);
    const auto* value = static_cast<const Color_CMYKA16*>(buffer);
    // The stream said 0x01; the upper four bits are set on loading, which gives 0xF1. Cyan's bit
    // is off, so the 0x11 written to it is dropped.
    EXPECT_EQ(value->channelMask, 0xF1);
    EXPECT_EQ(value->cyan, 0);
}

TEST(ColorPersistence, ACustomProfileSpaceComesBackAsTheSameObject)
{
    auto srgb = Kw::QueryAs<IZNTICCColorSpace>(Embedded(tovuZNTColorSpaceTypeRGB).Get());
    Kw::ComPtr<IZNTICCColorSpace> linear;
    // A new gamma yields a space that is not the RGB default, so the record in the stream has to
    // identify this one and cannot merely name the type.
    ASSERT_EQ(Management().CreateColorSpaceNewGamma(srgb.Get(), 1.0, linear.Put()), S_OK);
    auto color = NewColor<IZNTColor>(tovuZNTColorSpaceTypeRGB);
    ASSERT_EQ(color->putref_ColorSpace(linear.Get()), S_OK);
    auto stream = NewStream();
    ASSERT_EQ(Kw::QueryAs<IPersistStream>(color.Get())->Save(stream.Get(), FALSE), S_OK);
    stream->Rewind();
    auto loaded = NewColor<IZNTColor>(tovuZNTColorSpaceTypeRGB);
    ASSERT_EQ(Kw::QueryAs<IPersistStream>(loaded.Get())->Load(stream.Get()), S_OK);
    Kw::ComPtr<IZNTColorSpace> space;
    loaded->get_ColorSpace(space.Put());
    // Equal identities show that loading found the space already in memory and did not build a
    // second one from the stream.
    EXPECT_EQ(
        ZntColor::ZNTColorSpace::Identity(space.Get()).Get(), ZntColor::ZNTColorSpace::Identity(linear.Get()).Get());
}
