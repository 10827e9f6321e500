/*
 * Runs a list of layer effects over a float image in place, one record after another, so each
 * effect sees the result of the one before. The colour effects share one path: a 3 x 4 matrix is
 * built from the record's value and applied to the unpremultiplied colour of each pixel. Blur,
 * drop shadow and bloom share the box blur; the last two blur a copy of the image and then merge
 * it back. Pixels stay premultiplied between steps, with alpha as the last channel.
 */
#include "LayerEffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace Raster {

namespace {

// The numbers are matched against the type field of the effect records, so they must stay in step
// with whatever fills those records.
enum EffectType : std::uint32_t
{
    kBrightness = 1,
    kContrast = 2,
    kInvert = 3,
    kGrayscale = 4,
    kSaturate = 5,
    kSepia = 6,
    kHueRotate = 7,
    kBlur = 8,
    kDropShadow = 9,
    kBloom = 10,
};

// Reinterprets the bits rather than converting the number: 0x3F800000 gives 1.0. The copy avoids
// reading an integer through a float pointer.
float AsFloat(std::uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// The colour matrices of the filter-effect shorthand functions, rows red, green, blue.
void ColorMatrix(std::uint32_t effect, float a, float m[3][4])
{
    // The complement serves the effects whose full strength is a = 1: at a = 0, s is 1 and their
    // matrices become the identity.
    const float s = 1 - a;
    std::memset(m, 0, sizeof(float) * 12);
    switch (effect) {
    case kBrightness:
        m[0][0] = m[1][1] = m[2][2] = a;
        break;
    case kContrast:
        m[0][0] = m[1][1] = m[2][2] = a;
        // The offset keeps mid grey fixed. With a = 2 it is -0.5, so 0.75 becomes 1.0 and 0.25
        // becomes 0.
        m[0][3] = m[1][3] = m[2][3] = 0.5f - 0.5f * a;
        break;
    case kInvert:
        // With a = 1 this is 1 - v; with a = 0.5 the factor is 0 and every colour becomes 0.5.
        m[0][0] = m[1][1] = m[2][2] = 1 - 2 * a;
        m[0][3] = m[1][3] = m[2][3] = a;
        break;
    case kGrayscale: {
        const float g[3][3] = {{0.2126f + 0.7874f * s, 0.7152f - 0.7152f * s, 0.0722f - 0.0722f * s},
            {0.2126f - 0.2126f * s, 0.7152f + 0.2848f * s, 0.0722f - 0.0722f * s},
            {0.2126f - 0.2126f * s, 0.7152f - 0.7152f * s, 0.0722f + 0.9278f * s}};
        for (int i = 0; i < 3; ++i)
            std::copy(g[i], g[i] + 3, m[i]);
        break;
    }
    // Each row sums to 1, so greys are kept. Here a = 1 is the identity, a = 0 leaves luminance
    // alone, and a above 1 pushes colours apart.
    case kSaturate: {
        const float g[3][3] = {{0.213f + 0.787f * a, 0.715f - 0.715f * a, 0.072f - 0.072f * a},
            {0.213f - 0.213f * a, 0.715f + 0.285f * a, 0.072f - 0.072f * a},
            {0.213f - 0.213f * a, 0.715f - 0.715f * a, 0.072f + 0.928f * a}};
        for (int i = 0; i < 3; ++i)
            std::copy(g[i], g[i] + 3, m[i]);
        break;
    }
    // At full strength the rows do not sum to 1: red gets 0.393 + 0.769 + 0.189 = 1.351 for white,
    // which the clamp in ApplyColorMatrix brings back to 1.
    case kSepia: {
        const float g[3][3] = {{0.393f + 0.607f * s, 0.769f - 0.769f * s, 0.189f - 0.189f * s},
            {0.349f - 0.349f * s, 0.686f + 0.314f * s, 0.168f - 0.168f * s},
            {0.272f - 0.272f * s, 0.534f - 0.534f * s, 0.131f + 0.869f * s}};
        for (int i = 0; i < 3; ++i)
            std::copy(g[i], g[i] + 3, m[i]);
        break;
    }
    case kHueRotate: {
        float n = std::sin(a * 0.017453292f), c = std::cos(a * 0.017453292f);
        // In float, the cosine of 90 degrees comes out as a tiny non-zero value. Snapping the
        // partner of an exact 1 to 0 makes quarter turns exact.
        if (std::fabs(n) == 1)
            c = 0;
        if (std::fabs(c) == 1)
            n = 0;
        const float g[3][3]
            = {{0.213f + 0.787f * c - 0.213f * n, 0.715f - 0.715f * c - 0.715f * n, 0.072f - 0.072f * c + 0.928f * n},
                {0.213f - 0.213f * c + 0.143f * n, 0.715f + 0.285f * c + 0.140f * n, 0.072f - 0.072f * c - 0.283f * n},
                {0.213f - 0.213f * c - 0.787f * n, 0.715f - 0.715f * c + 0.715f * n, 0.072f + 0.928f * c + 0.072f * n}};
        for (int i = 0; i < 3; ++i)
            std::copy(g[i], g[i] + 3, m[i]);
        break;
    }
    default:
        break;
    }
}

// Writes just the three indexed channels; alpha and, on CMYK, black pass through unchanged.
void ApplyColorMatrix(const PixelLayout& layout, const float m[3][4], FloatImage& image)
{
    // Channel index of red, green, blue: RGB lies as blue, green, red; on CMYK the matrix
    // reads the complements of cyan, magenta and yellow, which the additive values are.
    const int red = layout.model == ColorModel::Rgb ? 2 : 0, blue = layout.model == ColorModel::Rgb ? 0 : 2;
    const int index[3] = {red, 1, blue};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            float* p = image.At(x, y);
            const float a = p[image.channels - 1];
            // Without coverage there is no colour to recover, and the divisions below would be by
            // zero.
            if (a <= 0)
                continue;
            // All three inputs are copied first, because the loop below overwrites them while
            // later rows still need the old values.
            const float rgb[3] = {p[index[0]] / a, p[index[1]] / a, p[index[2]] / a};
            for (int i = 0; i < 3; ++i) {
                const float v = m[i][0] * rgb[0] + m[i][1] * rgb[1] + m[i][2] * rgb[2] + m[i][3];
                // Clamping before multiplying by alpha keeps every channel within 0 and alpha, as
                // premultiplied pixels require.
                p[index[i]] = std::clamp(v, 0.0f, 1.0f) * a;
            }
        }
    }
}

// One pass of a box of size `size` along a line of n values with stride, the box starting
// `offset` samples left of the centre. Running sum; values outside count as 0.
void BoxLine(float* line, std::size_t stride, int n, int size, int offset, std::vector<float>& scratch)
{
    scratch.resize(n);
    // The sum starts with the first size - 1 samples of window 0; the loop adds the last one.
    // Double precision keeps the rounding left by many additions and subtractions small.
    double sum = 0;
    const double scale = 1.0 / size;
    // Window for output i: [i - offset, i - offset + size).
    for (int j = -offset; j < -offset + size - 1; ++j)
        if (j >= 0 && j < n)
            sum += line[j * stride];
    // With size 3 and offset 1, output 0 is (line[0] + line[1]) / 3: the divisor stays 3 at the
    // border, so edges fade out. Results go to scratch because samples already passed are still
    // read when they leave the window.
    for (int i = 0; i < n; ++i) {
        const int enter = i - offset + size - 1;
        if (enter >= 0 && enter < n)
            sum += line[enter * stride];
        scratch[i] = static_cast<float>(sum * scale);
        const int leave = i - offset;
        if (leave >= 0 && leave < n)
            sum -= line[leave * stride];
    }
    for (int i = 0; i < n; ++i)
        line[i * stride] = scratch[i];
}

} // namespace

bool BoxBlur(FloatImage& image, double sigma)
{
    // Written as a negated test so that a NaN sigma also returns here.
    if (!(sigma > 0) || image.width == 0 || image.height == 0)
        return true;
    // Three boxes approximate the Gaussian (the filter-effects rule for the box size).
    const int d = static_cast<int>(std::floor(sigma * 3 * std::sqrt(2 * 3.14159265358979) / 4 + 0.5));
    // A box of one sample changes nothing, so a sigma below about 0.8 leaves the image as it is.
    if (d <= 1)
        return true;
    std::vector<float> scratch;
    try {
        // Reserving the longer side here means the resize in BoxLine never allocates, so memory
        // can only run out inside this try.
        scratch.reserve(std::max(image.width, image.height));
    } catch (const std::bad_alloc&) {
        return false;
    }
    struct Pass
    {
        int size, offset;
    };
    Pass passes[3];
    // An even box has no centre sample. For sigma 2, d is 4: the first two passes cover i - 2 to i
    // + 1 and i - 1 to i + 2, whose half-pixel shifts cancel, and the third is a centred box of 5.
    if (d % 2 == 1)
        passes[0] = passes[1] = passes[2] = {d, d / 2};
    else
        passes[0] = {d, d / 2}, passes[1] = {d, d / 2 - 1}, passes[2] = {d + 1, d / 2};
    const int c = image.channels;
    for (const Pass& pass : passes) {
        for (int y = 0; y < image.height; ++y)
            for (int k = 0; k < c; ++k)
                BoxLine(image.At(0, y) + k, c, image.width, pass.size, pass.offset, scratch);
        for (int x = 0; x < image.width; ++x)
            for (int k = 0; k < c; ++k)
                BoxLine(image.At(x, 0) + k, static_cast<std::size_t>(c) * image.width, image.height, pass.size,
                    pass.offset, scratch);
    }
    return true;
}

bool ApplyLayerEffects(const PixelLayout& layout, std::span<const LayerEffectRecord> effects, FloatImage& image)
{
    // Index of alpha, and also the number of colour channels.
    const int n = image.channels - 1;
    for (const LayerEffectRecord& effect : effects) {
        switch (effect.type) {
        case kBrightness:
        case kContrast:
        case kInvert:
        case kGrayscale:
        case kSaturate:
        case kSepia:
        case kHueRotate: {
            float m[3][4];
            ColorMatrix(effect.type, effect.value, m);
            ApplyColorMatrix(layout, m, image);
            break;
        }
        case kBlur:
            if (!BoxBlur(image, effect.value))
                return false;
            break;
        case kDropShadow:
        case kBloom: {
            FloatImage layer;
            try {
                layer = image;
            } catch (const std::bad_alloc&) {
                return false;
            }
            if (effect.type == kDropShadow) {
                const SolidColor color = ParseDeviceColor(layout, effect.color);
                const float scale = 1.0f / static_cast<float>(layout.Max());
                // The shadow offsets are whole pixels and may be negative; bloom reads the same
                // two fields as float bits instead.
                const int dx = static_cast<int>(effect.first), dy = static_cast<int>(effect.second);
                // The shadow is the offset alpha in the shadow colour, blurred, beneath.
                for (int y = 0; y < image.height; ++y) {
                    for (int x = 0; x < image.width; ++x) {
                        // Looks backwards from the target: with dx = 2, column 5 takes the alpha
                        // of column 3. Reading from image lets layer be overwritten freely.
                        const int sx = x - dx, sy = y - dy;
                        const float a
                            = sx >= 0 && sy >= 0 && sx < image.width && sy < image.height ? image.At(sx, sy)[n] : 0.0f;
                        float* p = layer.At(x, y);
                        for (int k = 0; k < n; ++k)
                            p[k] = static_cast<float>(color.value[k]) * scale * a;
                        p[n] = static_cast<float>(color.alpha) * scale * a;
                    }
                }
                if (!BoxBlur(layer, effect.value))
                    return false;
                // The shadow shows only where the content lets it through: with content alpha
                // 0.25, a shadow value of 0.4 adds 0.3. The loop includes alpha, so the shadow
                // widens the coverage.
                for (std::size_t i = 0; i < image.values.size(); i += image.channels) {
                    float* s = &image.values[i];
                    const float* b = &layer.values[i];
                    const float sa = s[n];
                    for (int k = 0; k <= n; ++k)
                        s[k] = s[k] + b[k] * (1 - sa);
                }
            } else {
                const float strength = AsFloat(effect.first), threshold = AsFloat(effect.second);
                // Keeps only the light above the threshold, measured on unpremultiplied colour:
                // 0.45 at alpha 0.5 is 0.9, and a threshold of 0.8 leaves 0.1 * 0.5 = 0.05.
                for (std::size_t i = 0; i < layer.values.size(); i += layer.channels) {
                    float* p = &layer.values[i];
                    const float a = p[n];
                    for (int k = 0; k < n; ++k)
                        p[k] = a > 0 ? std::max(0.0f, p[k] / a - threshold) * a : 0.0f;
                    p[n] = 0;
                }
                if (!BoxBlur(layer, effect.value))
                    return false;
                // The glow is added but capped at the pixel's own alpha, which stays unchanged, so
                // it never spreads onto transparent pixels.
                for (std::size_t i = 0; i < image.values.size(); i += image.channels) {
                    float* s = &image.values[i];
                    for (int k = 0; k < n; ++k)
                        s[k] = std::min(s[n], s[k] + strength * layer.values[i + k]);
                }
            }
            break;
        }
        // Records of an unknown type are passed over and the rest of the list still runs.
        default:
            break;
        }
    }
    return true;
}

} // namespace Raster
