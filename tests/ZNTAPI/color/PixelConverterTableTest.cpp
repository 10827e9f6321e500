/*
 * Checks the table of pixel converters in three ways: which format pairs have an entry, exact
 * results for hand-worked pixels, and agreement with lcms2 on the CIE models. The table is built
 * once before the first test, and the tests then look up a function by model and precision and
 * call it with output, input and a pixel count. The last test compares conversion within one
 * buffer against conversion into another.
 */
#include "color/PixelConverterTable.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

using namespace ZntColor;

namespace {

constexpr auto RGB = tovuZNTColorSpaceTypeRGB;
constexpr auto CMYK = tovuZNTColorSpaceTypeCMYK;
constexpr auto GRAY = tovuZNTColorSpaceTypeGray;
constexpr auto LAB = tovuZNTColorSpaceTypeLAB;
constexpr auto XYZ = tovuZNTColorSpaceTypeXYZ;
constexpr auto HSV = tovuZNTColorSpaceTypeHSV;
constexpr auto P8 = tovuZNTColorPrecisionType8bit;
constexpr auto P16 = tovuZNTColorPrecisionType16bit;

class PixelTable : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { BuildPixelConverterTable(); }

    // Out is named by the caller and In is deduced. The converter sees only untyped pointers, so
    // both types must have the exact layout of the formats named. A missing converter is recorded
    // as a failure and gives a zeroed pixel instead of a call through null.
    template <class Out, class In>
    static Out Convert(const In& in, tovuZNTColorSpaceType inType, tovuZNTColorPrecisionType inPrecision,
        tovuZNTColorSpaceType outType, tovuZNTColorPrecisionType outPrecision)
    {
        const PixelConverter converter = FindPixelConverter(inType, inPrecision, outType, outPrecision);
        Out out{};
        EXPECT_NE(converter, nullptr);
        if (converter)
            converter(&out, &in, 1);
        return out;
    }
};

using Bytes4 = std::array<std::uint8_t, 4>;
using Bytes5 = std::array<std::uint8_t, 5>;
using Bytes2 = std::array<std::uint8_t, 2>;
using Words5 = std::array<std::uint16_t, 5>;

} // namespace

TEST_F(PixelTable, HasExactlyTheStatedCells)
{
    // Sixteen formats are eight models in two precisions, so index 5 means model 5 / 2 + 1 = 3
    // with precision 5 % 2 + 1 = 2. Of the 256 pairs half must be filled.
    int filled = 0;
    for (int in = 0; in < 16; ++in)
        for (int out = 0; out < 16; ++out)
            filled += FindPixelConverter(static_cast<tovuZNTColorSpaceType>(in / 2 + 1),
                          static_cast<tovuZNTColorPrecisionType>(in % 2 + 1),
                          static_cast<tovuZNTColorSpaceType>(out / 2 + 1),
                          static_cast<tovuZNTColorPrecisionType>(out % 2 + 1))
                != nullptr;
    EXPECT_EQ(filled, 128);
    // Samples of pairs without a converter: 8-bit LAB to RGB, a format to itself, a spot colour,
    // and model 0, which lies below the first valid value and must still give null.
    EXPECT_EQ(FindPixelConverter(LAB, P8, RGB, P8), nullptr);
    EXPECT_EQ(FindPixelConverter(HSV, P8, HSV, P8), nullptr);
    EXPECT_EQ(FindPixelConverter(RGB, P8, tovuZNTColorSpaceTypeSpot, P8), nullptr);
    EXPECT_EQ(FindPixelConverter(static_cast<tovuZNTColorSpaceType>(0), P8, RGB, P8), nullptr);
}

// Each ink is 255 minus its channel; the smallest of the three becomes black and is taken off the
// others. Grey 128 gives 127 three times, so black takes it whole and C, M and Y end at 0. Alpha
// passes through, as the 9 shows.
TEST_F(PixelTable, RgbInvertsIntoCmykWithFullUnderColourRemoval)
{
    const struct
    {
        Bytes4 bgra;
        Bytes5 cmyka;
    } cases[] = {
        {{0, 0, 255, 255}, {0, 255, 255, 0, 255}},
        {{255, 255, 255, 9}, {0, 0, 0, 0, 9}},
        {{0, 0, 0, 255}, {0, 0, 0, 255, 255}},
        {{128, 128, 128, 255}, {0, 0, 0, 127, 255}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ((Convert<Bytes5>(c.bgra, RGB, P8, CMYK, P8)), c.cmyka);
        // Widening multiplies by 257, which takes 255 to exactly 65535 and 127 to 32639.
        const auto wide = Convert<Words5>(c.bgra, RGB, P8, CMYK, P16);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(wide[i], c.cmyka[i] * 257);
    }
}

TEST_F(PixelTable, CmykSubtractsInkAndBlackFromWhite)
{
    EXPECT_EQ((Convert<Bytes4>(Bytes5{255, 0, 0, 0, 255}, CMYK, P8, RGB, P8)), (Bytes4{255, 255, 0, 255}));
    // Ink and black are both taken off 255 and the result stops at zero: cyan 200 with black 100
    // would give red -45 and gives 0, while green and blue are 255 - 100 = 155.
    EXPECT_EQ((Convert<Bytes4>(Bytes5{200, 0, 0, 100, 7}, CMYK, P8, RGB, P8)), (Bytes4{155, 155, 0, 7}));
}

TEST_F(PixelTable, RgbWeighsIntoGrey)
{
    EXPECT_EQ((Convert<Bytes2>(Bytes4{255, 255, 255, 255}, RGB, P8, GRAY, P8)), (Bytes2{255, 255}));
    EXPECT_EQ((Convert<tovuGrayA16>(Bytes4{255, 255, 255, 255}, RGB, P8, GRAY, P16)).gray, 65535);
    EXPECT_EQ((Convert<Bytes2>(Bytes4{0, 0, 255, 255}, RGB, P8, GRAY, P8))[0], 76);
    // Red weighs slightly more from 8-bit input: 19635 is 255 * 77, while 19595 below is 0.299 *
    // 65535 rounded. Both sources still give 76 in 8 bits, and white reaches the full 65535 either
    // way.
    EXPECT_EQ((Convert<tovuGrayA16>(Bytes4{0, 0, 255, 255}, RGB, P8, GRAY, P16)).gray, 19635);
    EXPECT_EQ((Convert<tovuGrayA16>(tovuRGBA16{0, 0, 65535, 0}, RGB, P16, GRAY, P16)).gray, 19595);
    EXPECT_EQ((Convert<Bytes2>(tovuRGBA16{0, 0, 65535, 0}, RGB, P16, GRAY, P8))[0], 76);
    EXPECT_EQ((Convert<tovuGrayA16>(tovuRGBA16{65535, 65535, 65535, 0}, RGB, P16, GRAY, P16)).gray, 65535);
    EXPECT_EQ((Convert<Bytes5>(Bytes2{128, 255}, GRAY, P8, CMYK, P8)), (Bytes5{0, 0, 0, 127, 255}));
}

TEST_F(PixelTable, PrecisionCellsWidenEachChannel)
{
    EXPECT_EQ((Convert<tovuLABAlpha16>(Bytes4{1, 2, 3, 4}, LAB, P8, LAB, P16)).b, 3 * 257);
    // Narrowing does not just drop the low byte: 128 becomes 1, not 0. At the top 65535 must stay
    // 255 and not round up past the byte.
    const auto narrowed = Convert<Bytes4>(tovuXYZA16{257, 514, 65535, 128}, XYZ, P16, XYZ, P8);
    EXPECT_EQ(narrowed, (Bytes4{1, 2, 255, 1}));
}

TEST_F(PixelTable, ZeroPixelsWriteNothing)
{
    Bytes5 out{1, 2, 3, 4, 5};
    const Bytes4 in{0, 0, 0, 0};
    // Called directly because Convert passes a count of one. The output starts with distinct
    // values, so a stray write would show.
    FindPixelConverter(RGB, P8, CMYK, P8)(&out, &in, 0);
    EXPECT_EQ(out, (Bytes5{1, 2, 3, 4, 5}));
}

// The other program is lcms2: its own sRGB, LAB v4 and XYZ profiles.
TEST_F(PixelTable, CieConversionsAgreeWithLcms2)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    // The flags turn off lcms2's optimisation and its one-pixel cache, so the reference is worked
    // out through the full pipeline for each colour.
    cmsHTRANSFORM toLab = cmsCreateTransform(
        srgb, TYPE_BGRA_16, lab, TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    cmsHTRANSFORM toXyz = cmsCreateTransform(
        srgb, TYPE_BGRA_16, xyz, TYPE_XYZ_16, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    cmsHTRANSFORM fromLab = cmsCreateTransform(
        lab, TYPE_Lab_16, srgb, TYPE_BGRA_16, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    ASSERT_TRUE(toLab && toXyz && fromLab);

    const tovuRGBA16 red{0, 0, 65535, 65535};
    // Fixed figures for pure red come first and do not depend on the transforms above. In the
    // 16-bit encoding L is 35579 / 65535 * 100, about 54.3, a is 53664 / 257 - 128, about 80.8,
    // and X is 14288 / 32768, about 0.436.
    const auto labRed = Convert<tovuLABAlpha16>(red, RGB, P16, LAB, P16);
    EXPECT_NEAR(labRed.L, 35579, 64);
    EXPECT_NEAR(labRed.a, 53664, 64);
    EXPECT_NEAR(labRed.b, 50859, 64);
    const auto xyzRed = Convert<tovuXYZA16>(red, RGB, P16, XYZ, P16);
    EXPECT_NEAR(xyzRed.X, 14288, 64);
    EXPECT_NEAR(xyzRed.Y, 7291, 64);
    EXPECT_NEAR(xyzRed.Z, 456, 64);

    // The fixed seed gives the same 200 colours on each run, so a failure can be repeated. The
    // casts keep the low 16 bits of each number.
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        const tovuRGBA16 rgb{static_cast<std::uint16_t>(random()), static_cast<std::uint16_t>(random()),
            static_cast<std::uint16_t>(random()), 65535};
        // Three words are enough, as the LAB and XYZ formats chosen for lcms2 carry no alpha.
        std::uint16_t expected[3];
        cmsDoTransform(toLab, &rgb, expected, 1);
        const auto ours = Convert<tovuLABAlpha16>(rgb, RGB, P16, LAB, P16);
        // 64 steps are about 0.1 in L, or a quarter of an 8-bit step in a and b.
        EXPECT_NEAR(ours.L, expected[0], 64);
        EXPECT_NEAR(ours.a, expected[1], 64);
        EXPECT_NEAR(ours.b, expected[2], 64);
        cmsDoTransform(toXyz, &rgb, expected, 1);
        const auto ourXyz = Convert<tovuXYZA16>(rgb, RGB, P16, XYZ, P16);
        EXPECT_NEAR(ourXyz.X, expected[0], 64);
        EXPECT_NEAR(ourXyz.Y, expected[1], 64);
        EXPECT_NEAR(ourXyz.Z, expected[2], 64);

        tovuRGBA16 back{};
        // Both sides start from the same LAB value, so differences from the forward step do not
        // count again here.
        cmsDoTransform(fromLab, &ours, &back, 1);
        const auto ourBack = Convert<tovuRGBA16>(ours, LAB, P16, RGB, P16);
        // lcms2 inverts the tone curve through a table, coarsest near black where
        // the curve is steepest.
        EXPECT_NEAR(ourBack.red, back.red, 128);
        EXPECT_NEAR(ourBack.green, back.green, 128);
        EXPECT_NEAR(ourBack.blue, back.blue, 128);
    }
    cmsDeleteTransform(toLab);
    cmsDeleteTransform(toXyz);
    cmsDeleteTransform(fromLab);
    cmsCloseProfile(srgb);
    cmsCloseProfile(lab);
    cmsCloseProfile(xyz);
}

// In place equals out of place, whether the output pixels are wider or narrower.
TEST_F(PixelTable, InPlaceConversionEqualsSeparateBuffers)
{
    const struct
    {
        tovuZNTColorSpaceType inType;
        tovuZNTColorPrecisionType inPrecision;
        tovuZNTColorSpaceType outType;
        tovuZNTColorPrecisionType outPrecision;
    } pairs[] = {{RGB, P8, CMYK, P8}, {RGB, P8, CMYK, P16}, {GRAY, P8, RGB, P16}, {CMYK, P16, RGB, P8},
        {RGB, P16, HSV, P16}, {RGB, P8, LAB, P16}};
    constexpr std::uint32_t count = 5000;
    std::mt19937 random(3);
    // Where output pixels are wider, a plain front-to-back pass would destroy input not yet read:
    // the first CMYKA pixel takes five bytes and so covers the first byte of the second BGRA
    // pixel.
    for (const auto& p : pairs) {
        const unsigned inBytes = PixelFormatBytes(PixelFormatIndex(p.inType, p.inPrecision));
        const unsigned outBytes = PixelFormatBytes(PixelFormatIndex(p.outType, p.outPrecision));
        std::vector<std::uint8_t> input(count * inBytes);
        for (auto& byte : input)
            byte = static_cast<std::uint8_t>(random());
        std::vector<std::uint8_t> separate(count * outBytes);
        const PixelConverter converter = FindPixelConverter(p.inType, p.inPrecision, p.outType, p.outPrecision);
        ASSERT_NE(converter, nullptr);
        converter(separate.data(), input.data(), count);
        // Sized for the wider of the two formats, since the buffer holds the input first and the
        // output afterwards.
        std::vector<std::uint8_t> inPlace(count * std::max(inBytes, outBytes));
        std::memcpy(inPlace.data(), input.data(), input.size());
        converter(inPlace.data(), inPlace.data(), count);
        // Only the output's length is compared; after a narrowing conversion the bytes beyond it
        // are left out.
        EXPECT_EQ(0, std::memcmp(inPlace.data(), separate.data(), separate.size())) << p.inType << " to " << p.outType;
    }
}
