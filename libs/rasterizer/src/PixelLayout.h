#pragma once
// How one frame buffer lays out its pixels, and the conversions between stored channels,
// device colours and the additive premultiplied values the compose formulas use.

#include "ComposeFormulas.h"
#include "ZNTRasterizer/RasterTypes.h"

#include <cstddef>
#include <cstdint>

namespace Raster {

struct PixelLayout
{
    ColorModel model = ColorModel::Rgb;
    int bytesPerChannel = 1;
    int colorChannels = 3; // without alpha; alpha is the last channel

    int Channels() const { return colorChannels + 1; }
    std::uint32_t Max() const { return bytesPerChannel == 1 ? 255u : 65535u; }
    std::size_t PixelBytes() const { return static_cast<std::size_t>(Channels()) * bytesPerChannel; }
    // Inks are stored complemented: M - (M - ink) x alpha.
    bool IsComplemented(int channel) const { return model == ColorModel::Cmyk && channel < colorChannels; }
    std::uint32_t XorMask(int channel) const { return IsComplemented(channel) ? Max() : 0u; }
    std::size_t DeviceColorBytes() const
    {
        return model == ColorModel::Rgb ? 4u * bytesPerChannel : 5u * bytesPerChannel + 1u;
    }
};

// A colour ready to paint: additive premultiplied values in units of M, one per channel,
// alpha last, and the channels it names (every channel unless overprint restricts it).
struct SolidColor
{
    std::uint32_t value[kMaxColorChannels + 1] = {};
    std::uint32_t alpha = 0;
    std::uint32_t namedChannels = 0; // bit per colour channel the colour names
    std::uint8_t device[kDeviceColorBufferSize] = {};
};

// Reads a device colour (straight, inks as amounts) into a paintable colour.
SolidColor ParseDeviceColor(const PixelLayout& layout, const void* deviceColor);

inline std::uint32_t ReadChannel(const PixelLayout& layout, const std::uint8_t* pixel, int channel)
{
    if (layout.bytesPerChannel == 1)
        return pixel[channel];
    return reinterpret_cast<const std::uint16_t*>(pixel)[channel];
}

inline void WriteChannel(const PixelLayout& layout, std::uint8_t* pixel, int channel, std::uint32_t value)
{
    if (layout.bytesPerChannel == 1)
        pixel[channel] = static_cast<std::uint8_t>(value);
    else
        reinterpret_cast<std::uint16_t*>(pixel)[channel] = static_cast<std::uint16_t>(value);
}

// Stored pixel to additive premultiplied floats and back (rounded, limited to [0, M]).
void LoadPixel(const PixelLayout& layout, const std::uint8_t* pixel, PixelValue& value);
void StorePixel(const PixelLayout& layout, const PixelValue& value, std::uint8_t* pixel);

// Rounded x / M for x <= M x M.
inline std::uint32_t DivideByMax(std::uint32_t x, std::uint32_t max)
{
    if (max == 255) {
        x += 128;
        return (x + (x >> 8)) >> 8;
    }
    const std::uint64_t t = static_cast<std::uint64_t>(x) + 32768;
    return static_cast<std::uint32_t>((t + (t >> 16)) >> 16);
}

// Coverage (0 .. 65535) in units of M.
inline std::uint32_t CoverageToUnits(std::uint32_t coverage, std::uint32_t max)
{
    return max == 65535 ? coverage : (coverage * 255 + 32767) / 65535;
}

} // namespace Raster
