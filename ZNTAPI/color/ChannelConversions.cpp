/*
 * Converts 16-bit RGB to and from HSV and HSL, and whole runs of channels between 8 and 16 bits.
 * Saturation, value and lightness are integers in units of 1/10000, and hue runs from 0 to 60000.
 * The forward conversions find the largest and smallest channel and share Hue; the backward ones
 * split the hue into sector and remainder, compute three levels and let BySector hand them out.
 * Alpha passes through unchanged.
 */
#include "ChannelConversions.h"

#include <algorithm>

namespace ZntColor {
namespace {

// Adding a half and truncating rounds halves up, 2.5 to 3, but holds only for values that are not
// negative.
std::uint16_t Round(double value) noexcept
{
    return static_cast<std::uint16_t>(static_cast<std::int64_t>(value + 0.5));
}

// Hue in units of 1/10000 sector; ties go to red before green before blue, so a red
// whose blue lies slightly above its green gives 60000.
std::uint16_t Hue(int r, int g, int b, int max, int min) noexcept
{
    // Never zero, since both callers return early when max equals min. The smallest channel then
    // picks one of two sectors beside the largest: magenta (65535, 0, 65535) counts as red with
    // blue above green, giving (0 + 5) * 10000 = 50000.
    const double d = max - min;
    if (r == max)
        return b == min ? Round((1.0 - (max - g) / d) * 10000.0) : Round(((max - b) / d + 5.0) * 10000.0);
    if (g == max)
        return r == min ? Round((3.0 - (max - b) / d) * 10000.0) : Round(((max - r) / d + 1.0) * 10000.0);
    return g == min ? Round((5.0 - (max - r) / d) * 10000.0) : Round(((max - g) / d + 3.0) * 10000.0);
}

// The six hue sectors, each giving which of the three levels red, green and blue take.
tovuRGBA16 BySector(unsigned sector, std::uint16_t top, std::uint16_t mid, std::uint16_t low, std::uint16_t alpha)
{
    tovuRGBA16 rgb{};
    rgb.alpha = alpha;
    switch (sector) {
    case 1:
        rgb.red = mid, rgb.green = top, rgb.blue = low;
        break;
    case 2:
        rgb.red = low, rgb.green = top, rgb.blue = mid;
        break;
    case 3:
        rgb.red = low, rgb.green = mid, rgb.blue = top;
        break;
    case 4:
        rgb.red = mid, rgb.green = low, rgb.blue = top;
        break;
    case 5:
        rgb.red = top, rgb.green = low, rgb.blue = mid;
        break;
    default: // 0 and 6: a hue of 60000 is the hue of 0
        rgb.red = top, rgb.green = mid, rgb.blue = low;
        break;
    }
    return rgb;
}

} // namespace

void Channels8To16(std::uint16_t* out, const std::uint8_t* in, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = Widen(in[i]);
}

void Channels16To8(std::uint8_t* out, const std::uint16_t* in, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = Narrow(in[i]);
}

tovuHSVA RGBA16ToHSVA(const tovuRGBA16& rgb) noexcept
{
    const int r = rgb.red, g = rgb.green, b = rgb.blue;
    const int max = std::max({r, g, b}), min = std::min({r, g, b});
    tovuHSVA hsv{};
    hsv.alpha = rgb.alpha;
    // The factor is 10000 / 65535; the one for lightness below is half of it, because it scales a
    // sum of two channels.
    hsv.value = Round(max * 0.15259021896696423);
    // Greys keep hue and saturation 0. Returning here also keeps black from dividing by a max of
    // 0.
    if (max == min)
        return hsv;
    hsv.saturation = Round((max - min) * 10000.0 / max);
    hsv.hue = Hue(r, g, b, max, min);
    return hsv;
}

tovuHSLA RGBA16ToHSLA(const tovuRGBA16& rgb) noexcept
{
    const int r = rgb.red, g = rgb.green, b = rgb.blue;
    const int max = std::max({r, g, b}), min = std::min({r, g, b});
    const double sum = max + min, d = max - min;
    tovuHSLA hsl{};
    hsl.alpha = rgb.alpha;
    hsl.lightness = Round(sum * 0.07629510948348212);
    if (max == min)
        return hsl;
    // The branch goes by the rounded lightness, not the exact sum. Channels of 65535 and 32768
    // give lightness 7500 and 32767 / (131070 - 98303) = 1, full saturation.
    const double s = hsl.lightness >= 5000 ? d / (131070 - min - max) : d / sum;
    hsl.saturation = Round(s * 10000.0);
    hsl.hue = Hue(r, g, b, max, min);
    return hsl;
}

tovuRGBA16 HSVAToRGBA16(const tovuHSVA& hsv) noexcept
{
    const double vf = hsv.value * 6.5535;
    const std::uint16_t v = Round(vf);
    if (hsv.saturation == 0)
        return tovuRGBA16{v, v, v, hsv.alpha};
    const double s = hsv.saturation * 0.0001;
    const unsigned sector = hsv.hue / 10000, f = hsv.hue % 10000;
    // The middle level rises through even sectors and falls through odd ones. Hue 12500 at full
    // saturation and value is sector 1 with w = 2500, so x is 0.75 * 65535, or 49151, which
    // becomes red beside a full green.
    const unsigned w = sector % 2 ? f : 10000 - f;
    // Taken from the unrounded vf, so the rounding of v does not carry over into the other two
    // levels.
    const std::uint16_t p = Round((1.0 - s) * vf);
    const std::uint16_t x = Round((1.0 - w * 0.0001 * s) * vf);
    return BySector(sector, v, x, p, hsv.alpha);
}

tovuRGBA16 HSLAToRGBA16(const tovuHSLA& hsl) noexcept
{
    if (hsl.saturation == 0) {
        const std::uint16_t grey = Round(hsl.lightness * 6.5535);
        return tovuRGBA16{grey, grey, grey, hsl.alpha};
    }
    const double s = hsl.saturation * 0.0001, l = hsl.lightness * 0.0001;
    const unsigned sector = hsl.hue / 10000, f = hsl.hue - sector * 10000;
    // Runs opposite to the weight in HSVAToRGBA16, because here it is added upwards from the low
    // level p.
    const double w = sector % 2 ? (10000 - f) * 0.0001 : f * 0.0001;
    // q is the top level and p mirrors it about the lightness: l = 0.25 with s = 0.5 gives q =
    // 0.375 and p = 0.125.
    const double q = hsl.lightness < 5000 ? (s + 1.0) * l : (l + s) - l * s;
    const double p = l + l - q;
    const double x = (q - p) * w + p;
    return BySector(sector, Round(q * 65535.0), Round(x * 65535.0), Round(p * 65535.0), hsl.alpha);
}

} // namespace ZntColor
