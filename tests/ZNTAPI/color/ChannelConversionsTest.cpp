/*
 * Checks the integer arithmetic that carries colour channels between 8 and 16 bits and between RGB
 * and HSV or HSL. Tables of inputs and expected outputs pin the exact rounding, and the last test
 * sends six colours there and back. Hue runs from 0 to 60000, 10000 for each sixth of the circle;
 * saturation, value and lightness run from 0 to 10000. RGB initialisers are written blue, green,
 * red, alpha, so {0, 0, 65535, 7} is red.
 */
#include "color/ChannelConversions.h"

#include <gtest/gtest.h>

using namespace ZntColor;

TEST(Precision, NarrowingFollowsItsFormula)
{
    // 128 must give 1 although 128 / 257 lies just below one half, so a division by 257 rounded to
    // nearest would fail this table.
    const struct
    {
        std::uint16_t word;
        std::uint8_t byte;
    } cases[] = {{65535, 255}, {32768, 128}, {32767, 128}, {128, 1}, {127, 0}, {0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Narrow(c.word), c.byte) << c.word;
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(Narrow(Widen(static_cast<std::uint8_t>(b))), b);
    EXPECT_EQ(Widen(255), 65535);
}

TEST(Hsv, FromRgbGivesTheStatedHues)
{
    // With blue at 1 the hue is 60000 - 10000 / 65535, which rounds to 60000 and must not wrap to
    // 0. Greys have no hue and answer 0.
    const struct
    {
        tovuRGBA16 rgb; // blue, green, red, alpha
        tovuHSVA hsv;
    } cases[] = {
        {{0, 0, 65535, 7}, {0, 10000, 10000, 7}},
        {{0, 65535, 65535, 0}, {10000, 10000, 10000, 0}},
        {{65535, 0, 0, 0}, {40000, 10000, 10000, 0}},
        {{1, 0, 65535, 0}, {60000, 10000, 10000, 0}},
        {{32768, 32768, 32768, 0}, {0, 0, 5000, 0}},
        {{0, 0, 0, 99}, {0, 0, 0, 99}},
    };
    for (const auto& c : cases) {
        const tovuHSVA hsv = RGBA16ToHSVA(c.rgb);
        EXPECT_EQ(hsv.hue, c.hsv.hue);
        EXPECT_EQ(hsv.saturation, c.hsv.saturation);
        EXPECT_EQ(hsv.value, c.hsv.value);
        EXPECT_EQ(hsv.alpha, c.hsv.alpha);
    }
}

TEST(Hsl, FromRgbGivesTheStatedValues)
{
    const tovuHSLA red = RGBA16ToHSLA({0, 0, 65535, 65535});
    EXPECT_EQ(red.hue, 0);
    EXPECT_EQ(red.saturation, 10000);
    EXPECT_EQ(red.lightness, 5000);
    const tovuHSLA white = RGBA16ToHSLA({65535, 65535, 65535, 65535});
    EXPECT_EQ(white.saturation, 0);
    EXPECT_EQ(white.lightness, 10000);
}

TEST(Hsv, ToRgbGivesTheStatedChannels)
{
    // In the last row half a sextant at half saturation leaves blue at 0.5 and green at 1 - 0.5 *
    // 0.5 = 0.75 of 65535, hence 32768 and 49151.
    const struct
    {
        tovuHSVA hsv;
        std::uint16_t red, green, blue;
    } cases[] = {
        {{60000, 10000, 10000, 0}, 65535, 0, 0},
        {{0, 10000, 10000, 0}, 65535, 0, 0},
        {{20000, 10000, 5000, 0}, 0, 32768, 0},
        {{5000, 5000, 10000, 0}, 65535, 49151, 32768},
    };
    for (const auto& c : cases) {
        const tovuRGBA16 rgb = HSVAToRGBA16(c.hsv);
        EXPECT_EQ(rgb.red, c.red) << c.hsv.hue;
        EXPECT_EQ(rgb.green, c.green) << c.hsv.hue;
        EXPECT_EQ(rgb.blue, c.blue) << c.hsv.hue;
    }
}

TEST(Hsl, ToRgbGivesTheStatedChannels)
{
    const tovuRGBA16 white = HSLAToRGBA16({60000, 10000, 10000, 3});
    EXPECT_EQ(white.red, 65535);
    EXPECT_EQ(white.green, 65535);
    EXPECT_EQ(white.blue, 65535);
    EXPECT_EQ(white.alpha, 3);
    // At lightness 0.25 and full saturation the channels span 0 to 0.5, so blue is 32767.5,
    // rounded up.
    const tovuRGBA16 navy = HSLAToRGBA16({40000, 10000, 2500, 0});
    EXPECT_EQ(navy.red, 0);
    EXPECT_EQ(navy.green, 0);
    EXPECT_EQ(navy.blue, 32768);
    for (std::uint16_t hue : {0, 12345, 60000}) {
        const tovuRGBA16 grey = HSLAToRGBA16({hue, 0, 5000, 0});
        EXPECT_EQ(grey.red, 32768);
        EXPECT_EQ(grey.green, 32768);
        EXPECT_EQ(grey.blue, 32768);
    }
}

TEST(Hsv, RoundTripKeepsEveryPrimaryAndSecondary)
{
    // These six colours have hues at multiples of 10000, so rounding to whole hue units loses
    // nothing and exact equality can be asked for.
    for (const tovuRGBA16 rgb : {tovuRGBA16{0, 0, 65535, 1}, tovuRGBA16{0, 65535, 0, 2}, tovuRGBA16{65535, 0, 0, 3},
             tovuRGBA16{65535, 65535, 0, 4}, tovuRGBA16{65535, 0, 65535, 5}, tovuRGBA16{0, 65535, 65535, 6}}) {
        const tovuRGBA16 back = HSVAToRGBA16(RGBA16ToHSVA(rgb));
        EXPECT_EQ(back.red, rgb.red);
        EXPECT_EQ(back.green, rgb.green);
        EXPECT_EQ(back.blue, rgb.blue);
        EXPECT_EQ(back.alpha, rgb.alpha);
        const tovuRGBA16 viaHsl = HSLAToRGBA16(RGBA16ToHSLA(rgb));
        EXPECT_EQ(viaHsl.red, rgb.red);
        EXPECT_EQ(viaHsl.green, rgb.green);
        EXPECT_EQ(viaHsl.blue, rgb.blue);
    }
}
