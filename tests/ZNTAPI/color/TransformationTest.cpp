/*
 * Converts pixels between the embedded colour spaces and compares the results with fixed values,
 * with lcms2 called directly and with other runs of the same conversion. Transformation() obtains
 * an object from the shared Management() and Convert() sends one pixel through it; larger buffers
 * go to TransformBuffer directly. Many checks run once for each of the two colour modules, since
 * the current module decides which engine computes the result. The last tests cover which
 * transformations are shared or evicted, and which buffer types are refused.
 */
#include "ColorTestSupport.h"

#include <random>

using namespace ColorTest;

namespace {

constexpr auto RGB = tovuZNTColorSpaceTypeRGB;
constexpr auto CMYK = tovuZNTColorSpaceTypeCMYK;
constexpr auto LAB = tovuZNTColorSpaceTypeLAB;
constexpr auto XYZ = tovuZNTColorSpaceTypeXYZ;
// The numeric values matter too: the in-place test multiplies by the precision to get a size in
// bytes, so P8 counts as 1 and P16 as 2.
constexpr auto P8 = tovuZNTColorPrecisionType8bit;
constexpr auto P16 = tovuZNTColorPrecisionType16bit;
constexpr auto kRelative = tovuZNTColorRenderingIntentRelativeColorimetric;
constexpr auto kBySpace = tovuZNTColorConversionRuleByColorSpace;

// Uses the rule by colour space and, unless told otherwise, the relative colorimetric intent
// without black point compensation. Objects come from a cache, so two calls with equal arguments
// can return the same pointer.
Kw::ComPtr<IZNTColorTransformation> Transformation(tovuZNTColorSpaceType in, tovuZNTColorSpaceType out,
    tovuZNTColorTransformQuality quality, VARIANT_BOOL compensation = VARIANT_FALSE,
    tovuZNTColorRenderingIntent intent = kRelative)
{
    Kw::ComPtr<IZNTColorTransformation> transformation;
    EXPECT_EQ(Management().CreateColorTransformation(Embedded(in).Get(), Embedded(out).Get(), intent, compensation,
                  kBySpace, quality, transformation.Put()),
        S_OK);
    return transformation;
}

// In and Out must be exactly as large as one pixel of the given type and precision, alpha
// included, because TransformBuffer sees only untyped pointers. An 8-bit CMYK pixel with alpha
// needs Bytes5, an 8-bit RGB pixel Bytes4. The input is taken by value, so its address can be
// passed without touching the caller's pixel.
template <class Out, class In>
Out Convert(IZNTColorTransformation* transformation, In in, tovuZNTColorSpaceType inType,
    tovuZNTColorPrecisionType inPrecision, tovuZNTColorSpaceType outType, tovuZNTColorPrecisionType outPrecision)
{
    Out out{};
    EXPECT_EQ(transformation->TransformBuffer(reinterpret_cast<LONG*>(&in), inType, inPrecision,
                  reinterpret_cast<LONG*>(&out), outType, outPrecision, 1),
        S_OK);
    return out;
}

using Bytes4 = std::array<std::uint8_t, 4>;
using Bytes5 = std::array<std::uint8_t, 5>;
using Words5 = std::array<std::uint16_t, 5>;

} // namespace

TEST(Transformation, SrgbRedReachesLabAndXyzThroughBothModulesAndTheTable)
{
    // The fields stand in the order blue, green, red, alpha, so the third one is the full red.
    const tovuRGBA16 red{0, 0, 65535, 65535};
    for (ULONG module : {kSystemModule, kLcmsModule}) {
        UsingModule using_(module);
        for (auto quality : {tovuZNTColorTransformQualityNormal, tovuZNTColorTransformQualityNone}) {
            const auto lab = Convert<tovuLABAlpha16>(Transformation(RGB, LAB, quality).Get(), red, RGB, P16, LAB, P16);
            // L spans 0 to 100 over the 16 bits, so 35579 is about 54.3. The a and b values have
            // 257 steps per unit and an offset of 128: 53664 / 257 - 128 is about 80.8. The
            // tolerance of 64 steps is about 0.1 percent of the range.
            EXPECT_NEAR(lab.L, 35579, 64) << module << " " << quality;
            EXPECT_NEAR(lab.a, 53664, 64) << module << " " << quality;
            EXPECT_NEAR(lab.b, 50859, 64) << module << " " << quality;
            EXPECT_EQ(lab.alpha, 65535);
            const auto xyz = Convert<tovuXYZA16>(Transformation(RGB, XYZ, quality).Get(), red, RGB, P16, XYZ, P16);
            // XYZ holds 1.0 as 32768, so 14288 stands for about 0.436 and 7291 for about 0.2225.
            EXPECT_NEAR(xyz.X, 14288, 64) << module << " " << quality;
            EXPECT_NEAR(xyz.Y, 7291, 64) << module << " " << quality;
            EXPECT_NEAR(xyz.Z, 456, 64) << module << " " << quality;
        }
    }
}

TEST(Transformation, CyanInkMeetsSrgbAsLcms2ComputesIt)
{
    const Bytes5 cyan{255, 0, 0, 0, 255};
    auto managed = Transformation(CMYK, RGB, tovuZNTColorTransformQualityNormal);
    const auto rgb = Convert<Bytes4>(managed.Get(), cyan, CMYK, P8, RGB, P8);
    EXPECT_NEAR(rgb[2], 0, 2);
    EXPECT_NEAR(rgb[1], 176, 2);
    EXPECT_NEAR(rgb[0], 240, 2);
    const auto unmanaged
        = Convert<Bytes4>(Transformation(CMYK, RGB, tovuZNTColorTransformQualityNone).Get(), cyan, CMYK, P8, RGB, P8);
    // Without colour management red is just what cyan leaves over, 255 - 255 = 0, and green and
    // blue stay full. The managed result above has green near 176 and blue near 240 instead.
    EXPECT_EQ(unmanaged, (Bytes4{255, 255, 0, 255}));

    // A grid of inks against lcms2 on the same two profile files.
    const auto folder = ProfileFolder();
    cmsHPROFILE swop = cmsOpenProfileFromFile((folder / "USWebCoatedSWOP.icc").c_str(), "r");
    cmsHPROFILE srgb = cmsOpenProfileFromFile((folder / "sRGB Color Space Profile.icm").c_str(), "r");
    // The reference uses the same intent as Transformation() and no flags, so no black point
    // compensation either. Its formats have no alpha, hence four bytes in and three bytes out.
    cmsHTRANSFORM reference = cmsCreateTransform(swop, TYPE_CMYK_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_TRUE(reference);
    for (ULONG module : {kSystemModule, kLcmsModule}) {
        UsingModule using_(module);
        auto transformation = Transformation(CMYK, RGB, tovuZNTColorTransformQualityNormal);
        // Six steps of cyan and four each of magenta and black, with yellow fixed at 40, give 96
        // inks per module.
        for (int c = 0; c <= 255; c += 51)
            for (int m = 0; m <= 255; m += 85)
                for (int k = 0; k <= 255; k += 85) {
                    const std::uint8_t ink[4] = {
                        static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(m), 40, static_cast<std::uint8_t>(k)};
                    std::uint8_t expected[3];
                    cmsDoTransform(reference, ink, expected, 1);
                    const auto ours = Convert<Bytes4>(
                        transformation.Get(), Bytes5{ink[0], ink[1], ink[2], ink[3], 9}, CMYK, P8, RGB, P8);
                    // lcms2 writes red, green, blue, while our pixels start with blue, so index 2
                    // is compared with index 0 and the other way round. The alpha of 9 must pass
                    // through untouched.
                    EXPECT_NEAR(ours[2], expected[0], 2) << module << ": " << c << " " << m << " " << k;
                    EXPECT_NEAR(ours[1], expected[1], 2) << module << ": " << c << " " << m << " " << k;
                    EXPECT_NEAR(ours[0], expected[2], 2) << module << ": " << c << " " << m << " " << k;
                    EXPECT_EQ(ours[3], 9);
                }
    }
    cmsDeleteTransform(reference);
    cmsCloseProfile(swop);
    cmsCloseProfile(srgb);
}

// The system module never compensates the black point; after the change to lcms2
// the same object is rebuilt, with compensation.
TEST(Transformation, BlackPointCompensationFollowsTheCurrentModule)
{
    const Bytes5 black{0, 0, 0, 255, 255};
    // Compensation is asked for from the start, and this one object is kept across the change of
    // module. Black ink first gives about 55, 53, 53 and then the darker 35, 31, 32.
    auto transformation = Transformation(CMYK, RGB, tovuZNTColorTransformQualityNormal, VARIANT_TRUE);
    const auto system = Convert<Bytes4>(transformation.Get(), black, CMYK, P8, RGB, P8);
    EXPECT_NEAR(system[2], 55, 2);
    EXPECT_NEAR(system[1], 53, 2);
    EXPECT_NEAR(system[0], 53, 2);
    UsingModule lcms(kLcmsModule);
    const auto compensated = Convert<Bytes4>(transformation.Get(), black, CMYK, P8, RGB, P8);
    EXPECT_NEAR(compensated[2], 35, 2);
    EXPECT_NEAR(compensated[1], 31, 2);
    EXPECT_NEAR(compensated[0], 32, 2);
}

TEST(Transformation, InPlaceEqualsSeparateBuffersIntoWiderPixels)
{
    constexpr std::uint32_t count = 5000;
    // A fixed seed gives the same pixels in each run, so a failure can be repeated.
    std::mt19937 random(11);
    std::vector<std::uint8_t> input(count * 4);
    for (auto& byte : input)
        byte = static_cast<std::uint8_t>(random());
    for (ULONG module : {kSystemModule, kLcmsModule})
        for (auto quality : {tovuZNTColorTransformQualityNone, tovuZNTColorTransformQualityNormal})
            for (auto precision : {P8, P16}) {
                UsingModule using_(module);
                auto transformation = Transformation(RGB, CMYK, quality);
                // A CMYK pixel has five samples, so it takes 5 or 10 bytes against 4 for the
                // input: 25000 or 50000 bytes for 5000 pixels.
                const std::size_t outBytes = count * 5 * precision;
                std::vector<std::uint8_t> separate(outBytes);
                ASSERT_EQ(transformation->TransformBuffer(reinterpret_cast<LONG*>(input.data()), RGB, P8,
                              reinterpret_cast<LONG*>(separate.data()), CMYK, precision, count),
                    S_OK);
                // Sized for the output, with the input packed at the front. As the output is
                // wider, converting from front to back would destroy input not yet read: pixel 0
                // writes bytes 0 to 4, and byte 4 already belongs to pixel 1.
                std::vector<std::uint8_t> inPlace(outBytes);
                std::copy(input.begin(), input.end(), inPlace.begin());
                ASSERT_EQ(transformation->TransformBuffer(reinterpret_cast<LONG*>(inPlace.data()), RGB, P8,
                              reinterpret_cast<LONG*>(inPlace.data()), CMYK, precision, count),
                    S_OK);
                EXPECT_EQ(inPlace, separate) << module << " quality " << quality << " precision " << precision;
                // Alpha travels unchanged, widened when the output is.
                for (std::uint32_t i = 0; i < count; i += 97) {
                    // Alpha is the fifth sample: byte 4 of a 5-byte pixel, or bytes 8 and 9 of a
                    // 10-byte pixel, low byte first. Widening multiplies by 257, so 200 becomes
                    // 51400.
                    const std::uint32_t alpha
                        = precision == P8 ? separate[5 * i + 4] : separate[10 * i + 8] | separate[10 * i + 9] << 8;
                    EXPECT_EQ(alpha, precision == P8 ? input[4 * i + 3] : input[4 * i + 3] * 257u);
                }
            }
}

TEST(Transformation, ANewGammaCopyIsStampedReproducibleAndConverts)
{
    auto srgb = Kw::QueryAs<IZNTICCColorSpace>(Embedded(RGB).Get());
    Kw::ComPtr<IZNTICCColorSpace> linear, again, other;
    ASSERT_EQ(Management().CreateColorSpaceNewGamma(srgb.Get(), 1.0, linear.Put()), S_OK);
    ASSERT_EQ(Management().CreateColorSpaceNewGamma(srgb.Get(), 1.0, again.Put()), S_OK);
    // The same source and gamma return the same object, while a gamma of 1.8 gives another one.
    EXPECT_EQ(linear.Get(), again.Get());
    ASSERT_EQ(Management().CreateColorSpaceNewGamma(srgb.Get(), 1.8, other.Put()), S_OK);
    EXPECT_NE(linear.Get(), other.Get());
    // A gamma must be finite and above zero; NaN is refused as well, although it compares false
    // with everything.
    for (const double bad : {0.0, -1.0, std::nan(""), static_cast<double>(INFINITY)}) {
        Kw::ComPtr<IZNTICCColorSpace> refused;
        EXPECT_EQ(Management().CreateColorSpaceNewGamma(srgb.Get(), bad, refused.Put()), E_INVALIDARG) << bad;
    }
    Kw::ComPtr<IZNTICCColorSpace> notMatrix;
    EXPECT_EQ(Management().CreateColorSpaceNewGamma(
                  Kw::QueryAs<IZNTICCColorSpace>(Embedded(CMYK).Get()).Get(), 1.0, notMatrix.Put()),
        ZNT_E_INVALID_OPERATION);

    // The stored ID is what lcms2 computes from the stored bytes.
    ULONG size = 0;
    // The first call, with no buffer, only fetches the size; the second one fills a buffer of that
    // size.
    Management().SaveColorSpaceToMemory(linear.Get(), 0, nullptr, &size);
    std::vector<BYTE> bytes(size);
    ASSERT_EQ(Management().SaveColorSpaceToMemory(linear.Get(), size, bytes.data(), &size), S_OK);
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), size);
    ASSERT_TRUE(profile);
    ASSERT_TRUE(cmsMD5computeID(profile));
    cmsUInt8Number id[16];
    cmsGetHeaderProfileID(profile, id);
    cmsCloseProfile(profile);
    // The ICC header keeps the 16-byte profile ID at offset 84. lcms2 computes its own through the
    // opened profile, and the two must match.
    EXPECT_EQ(0, std::memcmp(id, bytes.data() + 84, 16));

    for (ULONG module : {kSystemModule, kLcmsModule}) {
        UsingModule using_(module);
        Kw::ComPtr<IZNTColorTransformation> transformation;
        ASSERT_EQ(Management().CreateColorTransformation(srgb.Get(), linear.Get(), kRelative, VARIANT_FALSE, kBySpace,
                      tovuZNTColorTransformQualityNormal, transformation.Put()),
            S_OK);
        const auto out
            = Convert<tovuRGBA16>(transformation.Get(), tovuRGBA16{32896, 32896, 32896, 65535}, RGB, P16, RGB, P16);
        // With gamma 1.0 the output is the linear light of the sRGB value: 32896 / 65535 is 0.502,
        // ((0.502 + 0.055) / 1.055) to the power 2.4 is about 0.2159, and that times 65535 is
        // about 14147.
        EXPECT_NEAR(out.red, 14147, 16) << module;
        EXPECT_NEAR(out.green, 14147, 16) << module;
        EXPECT_NEAR(out.blue, 14147, 16) << module;
    }
}

TEST(Transformation, CacheSharesObjectsByTheirWholeKey)
{
    auto first = Transformation(RGB, CMYK, tovuZNTColorTransformQualityNormal);
    EXPECT_EQ(first.Get(), Transformation(RGB, CMYK, tovuZNTColorTransformQualityNormal).Get());
    EXPECT_NE(first.Get(), Transformation(RGB, CMYK, tovuZNTColorTransformQualityBest).Get());
    Kw::ComPtr<IZNTColorTransformation> byModel;
    ASSERT_EQ(
        Management().CreateColorTransformation(Embedded(RGB).Get(), Embedded(CMYK).Get(), kRelative, VARIANT_FALSE,
            tovuZNTColorConversionRuleByColorModel, tovuZNTColorTransformQualityNormal, byModel.Put()),
        S_OK);
    EXPECT_NE(first.Get(), byModel.Get());

    // Drops the references so that these two entries can be evicted as well.
    first.Reset();
    byModel.Reset();
    // The intent serves only to make keys differ. The 46 values from 4 to 49 are more than the
    // cache keeps, and each result is released at once.
    const auto make = [](int intent) {
        return Transformation(RGB, LAB, tovuZNTColorTransformQualityNormal, VARIANT_FALSE,
            static_cast<tovuZNTColorRenderingIntent>(intent));
    };
    // Unheld transformations are evicted beyond 30.
    for (int intent = 4; intent < 50; ++intent)
        make(intent);
    EXPECT_EQ(Management().CachedTransformationCount(), ZntColor::ZNTColorManagement::kTransformationCapacity);
    // One in use at the least recently used end stops eviction, and stays shared.
    const auto held = make(100);
    // The cache is full when 100 is added. The next 29 intents push out the older entries, which
    // leaves 100 to 129. Then 130 finds the held 100 at the end, nothing can go, and the count
    // reaches 31.
    for (int intent = 101; intent < 131; ++intent)
        make(intent);
    EXPECT_GT(Management().CachedTransformationCount(), ZntColor::ZNTColorManagement::kTransformationCapacity);
    EXPECT_EQ(held.Get(), make(100).Get());
}

TEST(Transformation, RefusesBuffersThatDoNotFitItsSpaces)
{
    auto transformation = Transformation(RGB, CMYK, tovuZNTColorTransformQualityNormal);
    std::uint8_t buffer[16] = {};
    auto* pixels = reinterpret_cast<LONG*>(buffer);
    // HSV is refused with 8 bits but accepted with 16 bits two lines down, where it stands in for
    // the RGB input. A CMYK input does not fit the RGB source at all.
    EXPECT_EQ(transformation->TransformBuffer(pixels, tovuZNTColorSpaceTypeHSV, P8, pixels, CMYK, P8, 1), E_INVALIDARG);
    EXPECT_EQ(transformation->TransformBuffer(pixels, CMYK, P8, pixels, CMYK, P8, 1), E_INVALIDARG);
    EXPECT_EQ(transformation->TransformBuffer(pixels, tovuZNTColorSpaceTypeHSV, P16, pixels, CMYK, P8, 1), S_OK);
    EXPECT_EQ(
        transformation->TransformBuffer(pixels, RGB, static_cast<tovuZNTColorPrecisionType>(3), pixels, CMYK, P8, 1),
        E_INVALIDARG);
    Kw::ComPtr<IZNTColorTransformation> spot;
    // The null settings select the defaults. A spot space cannot be the target of a simple
    // transformation.
    EXPECT_EQ(Management().CreateSimpleColorTransformation(RGB, tovuZNTColorSpaceTypeSpot, nullptr, spot.Put()),
        E_INVALIDARG);
    Kw::ComPtr<IZNTColorTransformation> simple;
    ASSERT_EQ(
        Management().CreateSimpleColorTransformation(tovuZNTColorSpaceTypeHSV, CMYK, nullptr, simple.Put()), S_OK);
    // The default settings have quality 0: values only re-formatted.
    EXPECT_EQ(simple->get_IsPassThrough(nullptr), S_OK);
}
