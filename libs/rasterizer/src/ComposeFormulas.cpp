/*
 * Computes the composed colour and alpha of one pixel from a source and a backdrop. ComposePixel
 * finishes the simple functions directly on premultiplied channels; the others divide alpha out,
 * get a blended colour from Separable or NonSeparable, and are weighted back together by one
 * shared formula. The helpers expect straight values in [0, 1] and keep no state.
 */
#include "ComposeFormulas.h"

#include <algorithm>
#include <cmath>

namespace Raster {

namespace {

float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// The order of the tests decides the corner: a zero backdrop stays 0 even under a full source. The
// second test keeps the divisor above zero. For b = 0.25, s = 0.5 the result is 0.5.
float Dodge(float b, float s)
{
    if (b <= 0)
        return 0;
    if (s >= 1)
        return 1;
    return std::min(1.0f, b / (1 - s));
}

// Mirror of Dodge: a full backdrop stays 1 even when s is 0, and the division is reached only with
// s > 0. For b = 0.75, s = 0.5 the result is 1 - 0.25 / 0.5 = 0.5.
float Burn(float b, float s)
{
    if (b >= 1)
        return 1;
    if (s <= 0)
        return 0;
    return 1 - std::min(1.0f, (1 - b) / s);
}

float HardLight(float b, float s)
{
    return s <= 0.5f ? b * 2 * s : 1 - (1 - b) * (1 - (2 * s - 1));
}

float SoftLight(float b, float s)
{
    if (s <= 0.5f)
        return b - (1 - 2 * s) * b * (1 - b);
    // The two curves meet at b = 0.25, where both give 0.5, so there is no step in the tones.
    const float d = b <= 0.25f ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
    return b + (2 * s - 1) * (d - b);
}

// Separable blend B(backdrop, source) on straight values.
float Separable(enumComposeFunc function, float b, float s)
{
    switch (function) {
    case ComposeFuncMultiply:
        return b * s;
    case ComposeFuncScreen:
        return b + s - b * s;
    case ComposeFuncOverlay:
        // Overlay is hard light with the roles exchanged: the backdrop chooses between the
        // darkening and lightening halves.
        return HardLight(s, b);
    case ComposeFuncDarken:
        return std::min(b, s);
    case ComposeFuncLighten:
        return std::max(b, s);
    case ComposeFuncColorDodge:
        return Dodge(b, s);
    case ComposeFuncColorBurn:
        return Burn(b, s);
    case ComposeFuncHardLight:
        return HardLight(b, s);
    case ComposeFuncSoftLight:
        return SoftLight(b, s);
    case ComposeFuncDifference:
        return std::fabs(b - s);
    case ComposeFuncExclusion:
        return b + s - 2 * b * s;
    case ComposeFuncLinearBurn:
        return std::max(0.0f, b + s - 1);
    case ComposeFuncLinearLight:
        return Clamp01(b + 2 * s - 1);
    case ComposeFuncPinLight:
        return s < 0.5f ? std::min(b, 2 * s) : std::max(b, 2 * s - 1);
    case ComposeFuncVividLight:
        return s < 0.5f ? Burn(b, 2 * s) : Dodge(b, 2 * s - 1);
    default:
        // With B = s the general form reduces to source-over, so an unlisted function composes as
        // normal.
        return s;
    }
}

struct Rgb
{
    float r, g, b;
};

float Lum(Rgb c)
{
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

// Scales each channel's distance from the luminosity l, which leaves l unchanged because the
// weights of Lum sum to 1. For {1.2, 0.5, 0.5}, l is 0.71 and the result about {1, 0.586, 0.586}.
Rgb ClipColor(Rgb c)
{
    const float l = Lum(c);
    const float n = std::min({c.r, c.g, c.b});
    const float x = std::max({c.r, c.g, c.b});
    if (n < 0)
        c = {l + (c.r - l) * l / (l - n), l + (c.g - l) * l / (l - n), l + (c.b - l) * l / (l - n)};
    if (x > 1)
        c = {l + (c.r - l) * (1 - l) / (x - l), l + (c.g - l) * (1 - l) / (x - l), l + (c.b - l) * (1 - l) / (x - l)};
    return c;
}

Rgb SetLum(Rgb c, float l)
{
    const float d = l - Lum(c);
    return ClipColor({c.r + d, c.g + d, c.b + d});
}

float Sat(Rgb c)
{
    return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}

Rgb SetSat(Rgb c, float s)
{
    float* v[3] = {&c.r, &c.g, &c.b};
    // Pointers are sorted, not values, so each result lands in its own channel. The middle one is
    // written first, since it needs the old extremes: {0.2, 0.6, 0.4} with s = 0.2 becomes {0,
    // 0.2, 0.1}.
    std::sort(v, v + 3, [](const float* p, const float* q) { return *p < *q; });
    if (*v[2] > *v[0]) {
        *v[1] = (*v[1] - *v[0]) * s / (*v[2] - *v[0]);
        *v[2] = s;
    } else {
        *v[1] = *v[2] = 0;
    }
    *v[0] = 0;
    return c;
}

Rgb NonSeparable(enumComposeFunc function, Rgb b, Rgb s)
{
    switch (function) {
    case ComposeFuncHue:
        return SetLum(SetSat(s, Sat(b)), Lum(b));
    case ComposeFuncSaturation:
        return SetLum(SetSat(b, Sat(s)), Lum(b));
    case ComposeFuncColor:
        return SetLum(s, Lum(b));
    default:
        return SetLum(b, Lum(s));
    }
}

bool IsNonSeparable(enumComposeFunc function)
{
    // Relies on the enumerators from Hue to Luminosity being contiguous.
    return function >= ComposeFuncHue && function <= ComposeFuncLuminosity;
}

} // namespace

bool IsBoundedByAlpha(enumComposeFunc function)
{
    return function != ComposeFuncCopy;
}

void ComposePixel(enumComposeFunc function, ColorModel model, int colorChannels, const PixelValue& source,
    const PixelValue& backdrop, PixelValue& result)
{
    // Alphas are copied first and channels are read before being written, so result may be the
    // same object as source or backdrop.
    const float sa = source.a, da = backdrop.a;
    const int n = colorChannels;
    switch (function) {
    case ComposeFuncCopy:
        result = source;
        return;
    case ComposeFuncOver:
        for (int i = 0; i < n; ++i)
            result.c[i] = source.c[i] + backdrop.c[i] * (1 - sa);
        result.a = sa + da * (1 - sa);
        return;
    case ComposeFuncAdd:
        for (int i = 0; i < n; ++i)
            result.c[i] = std::min(1.0f, source.c[i] + backdrop.c[i]);
        result.a = std::min(1.0f, sa + da);
        return;
    case ComposeFuncErase:
        for (int i = 0; i < n; ++i)
            result.c[i] = backdrop.c[i] * (1 - sa);
        result.a = da * (1 - sa);
        return;
    case ComposeFuncXor:
        for (int i = 0; i < n; ++i)
            result.c[i] = source.c[i] * (1 - da) + backdrop.c[i] * (1 - sa);
        result.a = sa + da - 2 * sa * da;
        return;
    default:
        break;
    }

    // The general form: s (1 - ab) + b (1 - as) + as ab B(Cb, Cs) on straight Cb, Cs.
    float blended[kMaxColorChannels];
    // Zero alpha yields 0, which is harmless: the blended term is multiplied by sa * da.
    auto straight = [](float v, float a) { return a > 0 ? Clamp01(v / a) : 0.0f; };
    if (IsNonSeparable(function)) {
        // RGB lies in the buffer as blue, green, red; inks as cyan, magenta, yellow, whose
        // complements are red, green, blue. Black follows the backdrop (the source for
        // luminosity) and spots blend normally, as PDF does for CMYK.
        const int ri = model == ColorModel::Rgb ? 2 : 0, bi = model == ColorModel::Rgb ? 0 : 2;
        const Rgb b{straight(backdrop.c[ri], da), straight(backdrop.c[1], da), straight(backdrop.c[bi], da)};
        const Rgb s{straight(source.c[ri], sa), straight(source.c[1], sa), straight(source.c[bi], sa)};
        const Rgb r = NonSeparable(function, b, s);
        blended[ri] = r.r, blended[1] = r.g, blended[bi] = r.b;
        for (int i = 3; i < n; ++i) {
            const bool black = i == 3;
            const bool fromBackdrop = black && function != ComposeFuncLuminosity;
            blended[i] = fromBackdrop ? straight(backdrop.c[i], da) : straight(source.c[i], sa);
        }
    } else {
        for (int i = 0; i < n; ++i)
            blended[i] = Separable(function, straight(backdrop.c[i], da), straight(source.c[i], sa));
    }
    // Multiply with source 0.2 at alpha 0.5 over an opaque 0.5: the straight source is 0.4,
    // blended is 0.2, and the sum is 0 + 0.25 + 0.1 = 0.35.
    for (int i = 0; i < n; ++i)
        result.c[i] = source.c[i] * (1 - da) + backdrop.c[i] * (1 - sa) + sa * da * blended[i];
    result.a = sa + da - sa * da;
}

} // namespace Raster
