// Premultiplying and un-premultiplying rows by the storage rule: RGB c x alpha, inks and spot
// tints M - (M - ink) x alpha.

#include "ZNTRasterizer/Rasterizer.h"

#include <algorithm>
#include <cstring>

namespace Raster {

namespace {

// These values are compared with the plain int that callers pass, so they must stay as the callers
// know them. Only kRgb is scaled as light; the other two share the ink formula.
enum ColorType : int
{
    kRgb = 1,
    kCmyk = 2,
    kSpot = 8,
};

// Pixels are interleaved with alpha after the color channels, and the stride is in bytes for both
// buffers. Each sample is read before its place is written, so source and destination may be the
// same buffer.
template <typename T>
void Convert(int colorType, int channels, const void* source, void* destination, std::int64_t stride,
    std::int64_t width, std::int64_t rows, bool premultiply)
{
    constexpr std::uint32_t max = sizeof(T) == 1 ? 255u : 65535u;
    const bool ink = colorType != kRgb;
    for (std::int64_t y = 0; y < rows; ++y) {
        const auto* in = reinterpret_cast<const T*>(static_cast<const std::uint8_t*>(source) + y * stride);
        auto* out = reinterpret_cast<T*>(static_cast<std::uint8_t*>(destination) + y * stride);
        for (std::int64_t x = 0; x < width; ++x, in += channels + 1, out += channels + 1) {
            const std::uint32_t a = in[channels];
            for (int c = 0; c < channels; ++c) {
                const std::uint32_t v = in[c];
                std::uint32_t r;
                if (premultiply) {
                    const std::uint64_t light = ink ? max - v : v;
                    // Adding max / 2 rounds to nearest. In 8 bits, an ink of 200 at alpha 128 has
                    // light 55, scaled to 7167 / 255 = 28, and is stored as 227.
                    const auto scaled = static_cast<std::uint32_t>((light * a + max / 2) / max);
                    r = ink ? max - scaled : scaled;
                } else if (a == 0) {
                    // This also keeps a zero alpha out of the division below.
                    r = 0; // transparent: no light, no ink
                } else {
                    const std::uint64_t light = ink ? max - v : v;
                    // Light greater than alpha would pass full scale, so it is capped: light 200
                    // at alpha 100 gives 510, cut to 255.
                    const auto straight
                        = static_cast<std::uint32_t>(std::min<std::uint64_t>(max, (light * max + a / 2) / a));
                    r = ink ? max - straight : straight;
                }
                out[c] = static_cast<T>(r);
            }
            out[channels] = static_cast<T>(a);
        }
    }
}

void Run(int colorType, int precision, int channels, const void* source, void* destination, std::int64_t stride,
    std::int64_t width, std::int64_t rows, bool premultiply)
{
    if (!source || !destination || width <= 0 || rows <= 0 || channels <= 0 || channels > kMaxColorChannels)
        return;
    // Convert takes everything but kRgb for ink, so unknown types must stop here.
    if (colorType != kRgb && colorType != kCmyk && colorType != kSpot)
        return;
    // Precision is bytes per sample; other values leave the destination untouched.
    if (precision == 1)
        Convert<std::uint8_t>(colorType, channels, source, destination, stride, width, rows, premultiply);
    else if (precision == 2)
        Convert<std::uint16_t>(colorType, channels, source, destination, stride, width, rows, premultiply);
}

} // namespace

void PremultiplyColors(int colorType, int precision, int channels, const void* source, void* destination,
    std::int64_t stride, std::int64_t width, std::int64_t rows)
{
    Run(colorType, precision, channels, source, destination, stride, width, rows, true);
}

// Inverts PremultiplyColors only up to rounding, and color lost under zero alpha does not come
// back.
void DepremultiplyColors(int colorType, int precision, int channels, const void* source, void* destination,
    std::int64_t stride, std::int64_t width, std::int64_t rows)
{
    Run(colorType, precision, channels, source, destination, stride, width, rows, false);
}

} // namespace Raster
