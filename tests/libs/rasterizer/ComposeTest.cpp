// The compose functions against their formulas in double precision, in both precisions
// and both colour models, and against cairo's operators for RGB.

#include "RasterTestSupport.h"

#include <cairo.h>
#include <hwy/targets.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

using namespace Raster;
using RasterTest::Frame;

namespace {

// One pixel in the form the formulas work on: premultiplied and additive, each number from 0 to 1,
// so more means more light even for CMYK. Colours fill c from index 0 and the rest stay zero;
// alpha is kept apart in a, not as the last channel as in a Frame.
struct Value
{
    std::array<double, 8> c{};
    double a = 0;
};

// Multiply by 2s in the lower half, screen with 2s - 1 in the upper; both give b at s = 0.5. For b
// = 0.4 and s = 0.75 the result is 1 - 2 * 0.6 * 0.25 = 0.7.
double HardLight(double b, double s)
{
    return s <= 0.5 ? b * 2 * s : 1 - 2 * (1 - b) * (1 - s);
}

double Dodge(double b, double s)
{
    // The order of the tests decides the corner: a zero backdrop stays 0 even under s = 1, and s =
    // 1 is caught before it can divide by zero. Otherwise b = 0.2 under s = 0.5 gives 0.4.
    return b == 0 ? 0 : s >= 1 ? 1 : std::min(1.0, b / (1 - s));
}

double Burn(double b, double s)
{
    // Mirror of Dodge: a full backdrop stays 1 even under s = 0, which is caught next because it
    // would be the divisor. Otherwise b = 0.8 under s = 0.5 gives 1 - 0.2 / 0.5 = 0.6.
    return b == 1 ? 1 : s <= 0 ? 0 : 1 - std::min(1.0, (1 - b) / s);
}

double SoftLight(double b, double s)
{
    if (s <= 0.5)
        return b - (1 - 2 * s) * b * (1 - b);
    // The polynomial stands in for the root where the root is steep near zero. The two meet at b =
    // 0.25, where both give 0.5, so the curve has no jump.
    const double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
    return b + (2 * s - 1) * (d - b);
}

// Blends one channel on its own, with straight (not premultiplied) values and the backdrop first.
// Reference deals with copy, add, erase, xor, over and the four hue-to-luminosity functions before
// it gets here, since those need alpha or several channels at once.
double Blend(int f, double b, double s)
{
    switch (f) {
    case ComposeFuncMultiply:
        return b * s;
    case ComposeFuncScreen:
        return b + s - b * s;
    case ComposeFuncOverlay:
        // Overlay is hard light with the roles swapped: the backdrop, not the source, chooses
        // between multiply and screen.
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
        return std::max(0.0, b + s - 1);
    case ComposeFuncLinearLight:
        return std::clamp(b + 2 * s - 1, 0.0, 1.0);
    case ComposeFuncPinLight:
        return s < 0.5 ? std::min(b, 2 * s) : std::max(b, 2 * s - 1);
    case ComposeFuncVividLight:
        // Each half of the source range is stretched to 0..1 before use. At s = 0.5 the dodge gets
        // 0 and returns b, so mid grey leaves the backdrop alone.
        return s < 0.5 ? Burn(b, 2 * s) : Dodge(b, 2 * s - 1);
    default:
        return s;
    }
}

using Rgb = std::array<double, 3>;

double Lum(const Rgb& c)
{
    // The weights add up to 1, so adding d to all three channels raises the luminosity by exactly
    // d. SetLum depends on this.
    return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
}

// Shifts the colour to luminosity l, then pulls channels that left 0..1 back towards the grey of
// that luminosity, which keeps l. Pure red taken to 0.8 becomes 1.5, 0.5, 0.5 after the shift and
// about 1, 0.714, 0.714 after the pull, still 0.8 in luminosity. With l in 0..1 neither divisor
// can be zero where its branch is taken.
Rgb SetLum(Rgb c, double l)
{
    const double d = l - Lum(c);
    for (double& v : c)
        v += d;
    const double lum = Lum(c), n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
    for (double& v : c) {
        if (n < 0)
            v = lum + (v - lum) * lum / (lum - n);
    }
    // Measured again because the loop above may have drawn the largest channel in; the maximum
    // from before it would scale too far.
    const double x2 = std::max({c[0], c[1], c[2]});
    for (double& v : c) {
        if (x2 > 1)
            v = lum + (v - lum) * (1 - lum) / (x2 - lum);
    }
    (void)x;
    return c;
}

double Sat(const Rgb& c)
{
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

// Stretches the colour so that its lowest channel is 0 and its highest s, with the middle one in
// proportion: 0.2, 0.6, 0.4 at s = 0.8 becomes 0, 0.8, 0.4.
Rgb SetSat(const Rgb& c, double s)
{
    int order[3] = {0, 1, 2};
    // Sorts channel indices rather than values, so that each result can go back to the channel it
    // came from.
    std::sort(order, order + 3, [&](int i, int j) { return c[i] < c[j]; });
    Rgb r{};
    const double lo = c[order[0]], mid = c[order[1]], hi = c[order[2]];
    // A grey has no spread to divide by; it skips this and comes out as all zeros, to which SetLum
    // then gives the brightness.
    if (hi > lo) {
        r[order[1]] = (mid - lo) * s / (hi - lo);
        r[order[2]] = s;
    }
    return r;
}

// The reference: premultiplied additive values; channels 0-2 are (red, green, blue) in
// the order rgbIndex gives; 3 is black and 4 a spot for CMYK.
Value Reference(int f, bool cmyk, int n, const Value& s, const Value& b)
{
    // n counts the colour channels without alpha; entries from n on stay zero.
    Value r;
    switch (f) {
    case ComposeFuncCopy:
        return s;
    case ComposeFuncAdd:
        for (int i = 0; i < n; ++i)
            r.c[i] = std::min(1.0, s.c[i] + b.c[i]);
        r.a = std::min(1.0, s.a + b.a);
        return r;
    case ComposeFuncErase:
        for (int i = 0; i < n; ++i)
            r.c[i] = b.c[i] * (1 - s.a);
        r.a = b.a * (1 - s.a);
        return r;
    case ComposeFuncXor:
        for (int i = 0; i < n; ++i)
            r.c[i] = s.c[i] * (1 - b.a) + b.c[i] * (1 - s.a);
        // Sum of the two parts that do not overlap, s.a * (1 - b.a) + b.a * (1 - s.a), multiplied
        // out.
        r.a = s.a + b.a - 2 * s.a * b.a;
        return r;
    default:
        break;
    }
    // Undoes the premultiplication. A transparent pixel gives 0 instead of a NaN, which would
    // survive even the multiplication by a zero alpha in the final sum. The limit of 1 absorbs
    // rounding in the division.
    auto straight = [](double v, double a) { return a > 0 ? std::min(1.0, v / a) : 0.0; };
    std::array<double, 8> blended{};
    // Relies on hue, saturation, colour and luminosity lying in one unbroken run of the enum. The
    // last else below takes whatever remains in that run as luminosity.
    if (f >= int{ComposeFuncHue} && f <= int{ComposeFuncLuminosity}) {
        // Red, green, blue: RGB lies as blue, green, red; CMYK's complements of cyan,
        // magenta, yellow are red, green, blue.
        const int idx[3] = {cmyk ? 0 : 2, 1, cmyk ? 2 : 0};
        // These functions mix three channels, so the pixel is gathered as red, green, blue first;
        // the weights in Lum would otherwise fall on the wrong colours. The same index table puts
        // the result back.
        Rgb cb, cs;
        for (int k = 0; k < 3; ++k)
            cb[k] = straight(b.c[idx[k]], b.a), cs[k] = straight(s.c[idx[k]], s.a);
        Rgb out;
        if (f == ComposeFuncHue)
            out = SetLum(SetSat(cs, Sat(cb)), Lum(cb));
        else if (f == ComposeFuncSaturation)
            out = SetLum(SetSat(cb, Sat(cs)), Lum(cb));
        else if (f == ComposeFuncColor)
            out = SetLum(cs, Lum(cb));
        else
            out = SetLum(cb, Lum(cs));
        for (int k = 0; k < 3; ++k)
            blended[idx[k]] = out[k];
        if (cmyk) {
            // Black and spots have no place in the three-channel formulas. Black follows the side
            // that supplies the luminosity: the source for luminosity, the backdrop for the other
            // three. Spots take the source's value as in a plain over.
            blended[3] = f == ComposeFuncLuminosity ? straight(s.c[3], s.a) : straight(b.c[3], b.a);
            for (int i = 4; i < n; ++i)
                blended[i] = straight(s.c[i], s.a);
        }
    } else {
        for (int i = 0; i < n; ++i)
            blended[i]
                = f == ComposeFuncOver ? straight(s.c[i], s.a) : Blend(f, straight(b.c[i], b.a), straight(s.c[i], s.a));
    }
    // Three shares of the pixel: source alone, backdrop alone, and both, where the blend applies.
    // With over the sum shrinks to s + b * (1 - s.a): s = 0.3 at alpha 0.5 on an opaque 0.8 gives
    // 0 + 0.4 + 0.5 * 0.6 = 0.7.
    for (int i = 0; i < n; ++i)
        r.c[i] = s.c[i] * (1 - b.a) + b.c[i] * (1 - s.a) + s.a * b.a * blended[i];
    r.a = s.a + b.a - s.a * b.a;
    return r;
}

// Random premultiplied pixels, written in the stored form.
void FillRandom(Frame& frame, std::mt19937& random, bool cmyk)
{
    const double max = frame.Max();
    std::uniform_real_distribution<double> unit(0, 1);
    for (int x = 0; x < frame.Width(); ++x) {
        // Of every five pixels one is fully transparent and one opaque, so the ends of the alpha
        // range, where divisions and shortcuts matter, turn up in each frame and not just by luck.
        const int kind = x % 5;
        const double a = kind == 0 ? 0 : kind == 1 ? 1 : unit(random);
        const auto alpha = static_cast<std::uint32_t>(std::lround(a * max));
        for (int c = 0; c < frame.Channels(); ++c) {
            std::uint32_t v = alpha;
            if (c < frame.Channels() - 1) {
                // Scaling by the rounded alpha keeps each colour at or below it, as premultiplied
                // data requires. CMYK stores the complement: light 50 under alpha 200 is written
                // as 205 in 8 bits, and a transparent pixel has 255 in its colour channels.
                const auto light = static_cast<std::uint32_t>(std::lround(unit(random) * alpha));
                v = cmyk ? static_cast<std::uint32_t>(max) - light : light;
            }
            // Counts channels, not bytes, and covers the first row alone, so the tests use frames
            // one row high.
            const std::size_t i = static_cast<std::size_t>(x) * frame.Channels() + c;
            if (max == 255)
                frame.Pixels()[i] = static_cast<std::uint8_t>(v);
            else
                reinterpret_cast<std::uint16_t*>(frame.Pixels())[i] = static_cast<std::uint16_t>(v);
        }
    }
}

// Inverse of FillRandom for one pixel of the first row: scales to 0..1 and turns CMYK back into
// light, so that Reference needs no knowledge of the stored form. Alpha is not complemented.
Value Read(Frame& frame, int x, bool cmyk)
{
    Value v;
    const int n = frame.Channels() - 1;
    for (int c = 0; c < n; ++c) {
        const double stored = frame.At(x, 0, c) / frame.Max();
        v.c[c] = cmyk ? 1 - stored : stored;
    }
    v.a = frame.At(x, 0, n) / frame.Max();
    return v;
}

} // namespace

// Runs each compose function in both colour models, both depths and two opacities, and compares
// the worst channel error with Reference. One generator with a fixed seed feeds all the cases in
// turn, so adding a case changes the pixels of those after it.
TEST(Compose, EveryFunctionMatchesItsFormula)
{
    constexpr int kPixels = 200;
    std::mt19937 random(3);
    for (const bool cmyk : {false, true}) {
        for (const int bytes : {1, 2}) {
            const ColorModel model = cmyk ? ColorModel::Cmyk : ColorModel::Rgb;
            const int colorChannels = cmyk ? 5 : 3; // CMYK with one spot
            for (int f = 0; f < int{ComposeFuncCount}; ++f) {
                for (const float opacity : {1.0f, 0.6f}) {
                    Frame source(kPixels, 1, model, bytes, colorChannels);
                    Frame target(kPixels, 1, model, bytes, colorChannels);
                    FillRandom(source, random, cmyk);
                    FillRandom(target, random, cmyk);
                    // The backdrop has to be read now, since composing overwrites the target in
                    // place.
                    std::vector<Value> before;
                    for (int x = 0; x < kPixels; ++x)
                        before.push_back(Read(target, x, cmyk));
                    target.rasterizer->SetComposeSource(source.rasterizer.get());
                    const PixelPoint origin{0, 0};
                    const PixelRect all{0, 0, kPixels, 1};
                    ASSERT_TRUE(
                        target.rasterizer->ComposeFromSource(&origin, &all, static_cast<enumComposeFunc>(f), opacity));
                    double worst = 0;
                    for (int x = 0; x < kPixels; ++x) {
                        Value s = Read(source, x, cmyk);
                        // Opacity scales the premultiplied colour and the alpha together, ahead of
                        // the formula. Copy at 0.6 therefore replaces the backdrop with a weakened
                        // source; it does not mix the two.
                        for (double& c : s.c)
                            c *= opacity;
                        s.a *= opacity;
                        const Value expected = Reference(f, cmyk, colorChannels, s, before[x]);
                        const Value got = Read(target, x, cmyk);
                        for (int c = 0; c < colorChannels; ++c)
                            worst = std::max(worst, std::fabs(got.c[c] - expected.c[c]));
                        worst = std::max(worst, std::fabs(got.a - expected.a));
                    }
                    // The error is on a 0..1 scale, so the limit is one 8-bit step at either
                    // depth; for 16 bits that is 257 stored steps.
                    EXPECT_LE(worst * 255, 1.0) << "function " << f << (cmyk ? " CMYK" : " RGB") << " " << bytes * 8
                                                << "-bit, opacity " << opacity;
                }
            }
        }
    }
}

TEST(Compose, CoverageMixesTheResultWithTheBackdrop)
{
    // Half of the pixel covered: backdrop + 0.5 (result - backdrop), copy included.
    for (const enumComposeFunc f : {ComposeFuncCopy, ComposeFuncOver, ComposeFuncMultiply, ComposeFuncDifference}) {
        Frame frame(2, 1, ColorModel::Rgb, 2);
        const auto backdrop = RasterTest::Rgb16(40000, 20000, 60000, 65535);
        // Lays an opaque backdrop by copy, then paints the function under test over the left half
        // of pixel 0. Pixel 1 is there to show that copy does not reach beyond the shape.
        frame.rasterizer->SetComposeFunc(ComposeFuncCopy);
        frame.rasterizer->SetColor(backdrop.data());
        const Rect whole{0, 0, 2, 1};
        frame.rasterizer->FillRect(&whole);
        const auto paint = RasterTest::Rgb16(10000, 50000, 30000, 40000);
        frame.rasterizer->SetComposeFunc(f);
        frame.rasterizer->SetColor(paint.data());
        const Rect half{0, 0, 0.5, 1};
        frame.rasterizer->FillRect(&half);
        Value s, b;
        s.a = 40000 / 65535.0, b.a = 1;
        // Blue, green, red, the order in which the frame stores them, whereas Rgb16 above takes
        // red first. The paint's colours are straight, so they are multiplied by its alpha below;
        // the backdrop is opaque and needs no such step.
        const double sRgb[3] = {30000, 50000, 10000}, bRgb[3] = {60000, 20000, 40000};
        for (int c = 0; c < 3; ++c)
            s.c[c] = sRgb[c] / 65535.0 * s.a, b.c[c] = bRgb[c] / 65535.0;
        const Value r = Reference(f, false, 3, s, b);
        // For copy in blue the source is 0.458 * 0.610 = 0.279 and the backdrop 0.916, so half
        // coverage must give about 0.597.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(frame.At(0, 0, c) / 65535.0, b.c[c] + 0.5 * (r.c[c] - b.c[c]), 1.0 / 4096) << f;
        EXPECT_NEAR(frame.At(0, 0, 3) / 65535.0, b.a + 0.5 * (r.a - b.a), 1.0 / 4096) << f;
        EXPECT_EQ(frame.At(1, 0, 0), 60000u) << "the uncovered pixel keeps its value";
    }
}

TEST(Compose, RgbAgreesWithCairoOperators)
{
    // Linear burn, linear light, pin light and vivid light are left out because cairo has no
    // operator for them; EveryFunctionMatchesItsFormula covers those. Erase pairs with DEST_OUT,
    // which keeps the backdrop times 1 - source alpha.
    const std::pair<enumComposeFunc, cairo_operator_t> pairs[] = {
        {ComposeFuncCopy, CAIRO_OPERATOR_SOURCE},
        {ComposeFuncOver, CAIRO_OPERATOR_OVER},
        {ComposeFuncMultiply, CAIRO_OPERATOR_MULTIPLY},
        {ComposeFuncScreen, CAIRO_OPERATOR_SCREEN},
        {ComposeFuncOverlay, CAIRO_OPERATOR_OVERLAY},
        {ComposeFuncDarken, CAIRO_OPERATOR_DARKEN},
        {ComposeFuncLighten, CAIRO_OPERATOR_LIGHTEN},
        {ComposeFuncColorDodge, CAIRO_OPERATOR_COLOR_DODGE},
        {ComposeFuncColorBurn, CAIRO_OPERATOR_COLOR_BURN},
        {ComposeFuncHardLight, CAIRO_OPERATOR_HARD_LIGHT},
        {ComposeFuncSoftLight, CAIRO_OPERATOR_SOFT_LIGHT},
        {ComposeFuncDifference, CAIRO_OPERATOR_DIFFERENCE},
        {ComposeFuncExclusion, CAIRO_OPERATOR_EXCLUSION},
        {ComposeFuncHue, CAIRO_OPERATOR_HSL_HUE},
        {ComposeFuncSaturation, CAIRO_OPERATOR_HSL_SATURATION},
        {ComposeFuncColor, CAIRO_OPERATOR_HSL_COLOR},
        {ComposeFuncLuminosity, CAIRO_OPERATOR_HSL_LUMINOSITY},
        {ComposeFuncAdd, CAIRO_OPERATOR_ADD},
        {ComposeFuncErase, CAIRO_OPERATOR_DEST_OUT},
        {ComposeFuncXor, CAIRO_OPERATOR_XOR},
    };
    constexpr int kPixels = 256;
    std::mt19937 random(5);
    for (const auto& [function, op] : pairs) {
        Frame source(kPixels, 1), target(kPixels, 1);
        FillRandom(source, random, false);
        FillRandom(target, random, false);
        // cairo works on a copy of the same bytes: ARGB32 is blue, green, red, alpha in memory.
        std::vector<std::uint8_t> theirs(target.Pixels(), target.Pixels() + kPixels * 4);
        std::vector<std::uint8_t> theirSource(source.Pixels(), source.Pixels() + kPixels * 4);
        // The surface draws straight into the vector's memory without taking it over, so both
        // vectors must outlive their surfaces and must not be resized meanwhile.
        cairo_surface_t* dst
            = cairo_image_surface_create_for_data(theirs.data(), CAIRO_FORMAT_ARGB32, kPixels, 1, kPixels * 4);
        cairo_surface_t* src
            = cairo_image_surface_create_for_data(theirSource.data(), CAIRO_FORMAT_ARGB32, kPixels, 1, kPixels * 4);
        cairo_t* cr = cairo_create(dst);
        cairo_set_operator(cr, op);
        cairo_set_source_surface(cr, src, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        // Makes cairo finish any pending drawing before the bytes in theirs are read.
        cairo_surface_flush(dst);
        cairo_surface_destroy(src);
        cairo_surface_destroy(dst);

        target.rasterizer->SetComposeSource(source.rasterizer.get());
        const PixelPoint origin{0, 0};
        const PixelRect all{0, 0, kPixels, 1};
        ASSERT_TRUE(target.rasterizer->ComposeFromSource(&origin, &all, function, 1.0f));
        // Compares the stored bytes, alpha included. The margin of 2 leaves room for the two sides
        // rounding at different steps.
        int worst = 0;
        for (int i = 0; i < kPixels * 4; ++i)
            worst = std::max(worst, std::abs(static_cast<int>(target.Pixels()[i]) - theirs[i]));
        EXPECT_LE(worst, 2) << "function " << function;
    }
}

TEST(Compose, SolidOverFollowsItsFormulaPixelByPixel)
{
    // A zigzag top edge gives every pixel of a long row its own coverage, 1 - (h[x] + h[x+1]) / 2,
    // over a backdrop that differs in every channel of every pixel: a vector loop that hands a
    // pixel its neighbour's coverage or channel shows at once. Widths around the vector lengths.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_real_distribution<double> unit(0, 1);
    for (const int width : {1, 3, 4, 7, 8, 9, 16, 33, 203}) {
        Frame frame(width, 1);
        std::vector<double> backdrop(static_cast<std::size_t>(width) * 4);
        for (int x = 0; x < width; ++x) {
            const int a = byte(random);
            for (int c = 0; c < 4; ++c) {
                // Colours are drawn from 0 to the pixel's own alpha, which keeps the backdrop
                // validly premultiplied.
                const int v = c == 3 ? a : std::uniform_int_distribution<int>(0, a)(random);
                frame.Pixels()[4 * x + c] = static_cast<std::uint8_t>(v);
                backdrop[4 * x + c] = v / 255.0;
            }
        }
        // One more height than pixels, because neighbouring pixels share the height on their
        // common border.
        std::vector<double> heights(static_cast<std::size_t>(width) + 1);
        for (double& h : heights)
            h = unit(random);
        // Goes from the bottom left along the zigzag to the bottom right, and closes along y = 1.
        // As y runs downwards, a height of 0 means full cover and 1 none.
        std::vector<Point> outline{{0, 1}};
        for (int x = 0; x <= width; ++x)
            outline.push_back({static_cast<double>(x), heights[x]});
        outline.push_back({static_cast<double>(width), 1});
        const auto paint = RasterTest::Rgb8(200, 90, 30, 191);
        frame.rasterizer->SetColor(paint.data());
        ASSERT_TRUE(frame.rasterizer->FillPolygon({outline, {}, FillRule::NonZero}));
        const double alpha = 191 / 255.0, straight[3] = {30 / 255.0, 90 / 255.0, 200 / 255.0};
        for (int x = 0; x < width; ++x) {
            // Heights of 0.2 and 0.6 cover 0.6 of the pixel, so k is 0.749 * 0.6 = 0.449. A blue
            // of 100 in the backdrop then becomes 30 * 0.449 + 100 * 0.551, about 68.5.
            const double k = alpha * (1 - (heights[x] + heights[x + 1]) / 2);
            for (int c = 0; c < 4; ++c) {
                // Alpha follows the same mix as the colours, with a source value of 1.
                const double s = c == 3 ? 1 : straight[c];
                const double expected = s * k + backdrop[4 * x + c] * (1 - k);
                EXPECT_NEAR(frame.At(x, 0, c), expected * 255, 1.5)
                    << "width " << width << ", pixel " << x << ", channel " << c;
            }
        }
        EXPECT_TRUE(frame.GuardsIntact());
    }
}

TEST(Compose, ATransparentPaintKeepsPixelsUnlessItReplacesOrClaimsThem)
{
    // Over leaves the backdrop; copy puts the transparent colour in; the first paint of a
    // first-win bracket owns its pixels, so a later opaque paint of the bracket shows nowhere.
    const auto backdrop = RasterTest::Rgb8(200, 100, 50, 255), none = RasterTest::Rgb8(0, 0, 0, 0),
               red = RasterTest::Rgb8(255, 0, 0, 255);
    const struct
    {
        enumComposeFunc compose;
        bool firstWin;
        // Expected blue and alpha tell the outcomes apart: 50 and 255 are the backdrop, 0 and 0
        // the transparent copy, and 0 and 255 would be the red paint showing through.
        std::uint32_t blue, alpha;
    } cases[] = {{ComposeFuncOver, false, 50, 255}, {ComposeFuncCopy, false, 0, 0}, {ComposeFuncOver, true, 50, 255}};
    for (const auto& c : cases) {
        Frame frame(8, 4);
        Raster::Rasterizer& r = *frame.rasterizer;
        const Rect whole{0, 0, 8, 4};
        r.SetColor(backdrop.data());
        r.FillRect(&whole);
        // Starts after the backdrop is painted; inside the bracket the backdrop itself would claim
        // the pixels and the transparent paint would no longer be the first.
        if (c.firstWin)
            r.BeginFirstWinMode(nullptr);
        r.SetComposeFunc(c.compose);
        r.SetColor(none.data());
        r.FillRect(&whole);
        if (c.firstWin) {
            r.SetColor(red.data());
            r.FillRect(&whole);
            r.EndFirstWinMode(nullptr);
        }
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                ASSERT_EQ(frame.At(x, y, 0), c.blue) << c.compose << (c.firstWin ? " first-win" : "") << " at " << x;
                ASSERT_EQ(frame.At(x, y, 3), c.alpha) << c.compose << (c.firstWin ? " first-win" : "") << " at " << x;
            }
    }
}

TEST(Compose, EveryInstructionSetPaintsTheSameBytes)
{
    // The span kernels are compiled for every instruction set and the best one runs, so the
    // others would go untried: each one this processor has paints a translucent self-crossing
    // shape with rows of every stretch and run length over an irregular backdrop, in 8 and 16
    // bits a channel and under both rules, and must give the bytes of the best one.
    constexpr int kWidth = 300, kHeight = 40;
    std::mt19937 random(3);
    // The points may lie up to 5 pixels outside the frame, so the shape also has edges cut off at
    // all four sides.
    std::uniform_real_distribution<double> x(-5, kWidth + 5), y(-5, kHeight + 5);
    std::vector<Point> shape(60);
    for (Point& p : shape)
        p = {x(random), y(random)};
    // Paints the shape on a new frame and returns a copy of its bytes. The backdrop generator is
    // seeded anew in each call, so two calls with the same arguments start from identical pixels
    // and differ only through the kernels in use.
    auto paint = [&](int bytesPerChannel, FillRule rule) {
        Frame frame(kWidth, kHeight, ColorModel::Rgb, bytesPerChannel);
        std::mt19937 backdrop(9);
        const std::size_t bytes = static_cast<std::size_t>(kWidth) * kHeight * 4 * bytesPerChannel;
        for (std::size_t i = 0; i < bytes; ++i)
            frame.Pixels()[i] = static_cast<std::uint8_t>(backdrop() & 0x7F);
        // The 16-bit paint is the 8-bit one times 257, as in 200 * 257 = 51400, so both depths get
        // the same colour.
        const auto colour
            = bytesPerChannel == 1 ? RasterTest::Rgb8(200, 90, 30, 191) : RasterTest::Rgb16(51400, 23130, 7710, 49087);
        frame.rasterizer->SetColor(colour.data());
        EXPECT_TRUE(frame.rasterizer->FillPolygon({shape, {}, rule}));
        EXPECT_TRUE(frame.GuardsIntact());
        return std::vector<std::uint8_t>(frame.Pixels(), frame.Pixels() + bytes);
    };
    // Has to be read before the first override below, because an override changes what this call
    // returns.
    const auto targets = hwy::SupportedTargets();
    for (const int bytesPerChannel : {1, 2}) {
        for (const FillRule rule : {FillRule::NonZero, FillRule::EvenOdd}) {
            // Zero lifts the override that the previous round left on its last target, so that the
            // best kernel is chosen again.
            hwy::SetSupportedTargetsForTest(0);
            const auto best = paint(bytesPerChannel, rule);
            // Takes the set bits one by one from the lowest: 1100 in binary gives 0100, then 1000,
            // then stops. Each target is thus forced alone.
            for (std::int64_t remaining = targets; remaining; remaining &= remaining - 1) {
                const std::int64_t target = remaining & -remaining;
                hwy::SetSupportedTargetsForTest(target);
                EXPECT_TRUE(paint(bytesPerChannel, rule) == best)
                    << hwy::TargetName(target) << ", " << bytesPerChannel << " bytes a channel, rule "
                    << static_cast<int>(rule);
            }
        }
    }
    // The override is global to the process; left in place, it would hold later tests to the last
    // target tried.
    hwy::SetSupportedTargetsForTest(0);
}
