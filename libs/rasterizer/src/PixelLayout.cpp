/*
 * Turns caller-supplied device colours and stored pixels into additive premultiplied values and
 * back. Solid colours become integers in units of M, while pixels become floats in 0..1 with the
 * layout's XOR mask undone on loading and reapplied on storing. Both put alpha after the colour
 * channels, so RGB and ink layouts can share the same compose arithmetic.
 */
#include "PixelLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Raster {

namespace {

std::uint32_t ReadDevice(const PixelLayout& layout, const std::uint8_t* bytes, int index)
{
    if (layout.bytesPerChannel == 1)
        return bytes[index];
    std::uint16_t v;
    // Copied bytewise because the caller's colour bytes need not be aligned for 16-bit reads.
    std::memcpy(&v, bytes + 2 * index, 2);
    return v;
}

} // namespace

SolidColor ParseDeviceColor(const PixelLayout& layout, const void* deviceColor)
{
    SolidColor color;
    const auto* bytes = static_cast<const std::uint8_t*>(deviceColor);
    std::memcpy(color.device, bytes, layout.DeviceColorBytes());
    const std::uint32_t max = layout.Max();
    const int n = layout.colorChannels;
    if (layout.model == ColorModel::Rgb) {
        color.alpha = ReadDevice(layout, bytes, 3);
        for (int i = 0; i < 3; ++i)
            color.value[i] = DivideByMax(std::min(ReadDevice(layout, bytes, i), max) * color.alpha, max);
        color.namedChannels = 0x7;
    } else {
        color.alpha = ReadDevice(layout, bytes, 4);
        // The selector is a single byte at either depth, so at 16 bits it sits at byte 10.
        const std::uint8_t selector = bytes[5 * layout.bytesPerChannel];
        std::uint32_t ink[kMaxColorChannels] = {};
        if (selector >= 0xF0) {
            // Process inks; a channel outside the mask holds no ink.
            const std::uint32_t mask = selector & 0xF;
            for (int i = 0; i < 4; ++i) {
                // The mask runs from its high bit down: 0xF8 names only ink 0, 0xF1 only ink 3.
                if (mask & (8u >> i)) {
                    ink[i] = ReadDevice(layout, bytes, i);
                    color.namedChannels |= 1u << i;
                }
            }
        } else if (selector >= 4 && selector < n) {
            // A single further ink takes its amount from the fourth slot, index 3; selector 4
            // gives namedChannels 0x10.
            ink[selector] = ReadDevice(layout, bytes, 3);
            color.namedChannels = 1u << selector;
        }
        // Unnamed inks stay 0 and so come out equal to alpha. At 8 bits, ink 51 with alpha 128
        // gives 204 x 128 / 255, rounded to 102.
        for (int i = 0; i < n; ++i)
            color.value[i] = DivideByMax((max - std::min(ink[i], max)) * color.alpha, max);
    }
    color.value[n] = color.alpha;
    return color;
}

void LoadPixel(const PixelLayout& layout, const std::uint8_t* pixel, PixelValue& value)
{
    const float scale = 1.0f / static_cast<float>(layout.Max());
    for (int i = 0; i < layout.colorChannels; ++i)
        value.c[i] = static_cast<float>(ReadChannel(layout, pixel, i) ^ layout.XorMask(i)) * scale;
    value.a = static_cast<float>(ReadChannel(layout, pixel, layout.colorChannels)) * scale;
}

void StorePixel(const PixelLayout& layout, const PixelValue& value, std::uint8_t* pixel)
{
    const float max = static_cast<float>(layout.Max());
    auto quantize = [&](float v) { return static_cast<std::uint32_t>(std::clamp(v, 0.0f, 1.0f) * max + 0.5f); };
    const std::uint32_t a = quantize(value.a);
    for (int i = 0; i < layout.colorChannels; ++i) {
        // Premultiplied colour never exceeds its alpha.
        const std::uint32_t c = std::min(quantize(value.c[i]), a);
        // The limit to alpha must precede the XOR, as it holds for additive values, not
        // complemented ones.
        WriteChannel(layout, pixel, i, c ^ layout.XorMask(i));
    }
    WriteChannel(layout, pixel, layout.colorChannels, a);
}

} // namespace Raster
