/*
 * Gives rasterizer tests a zeroed surface to draw into and the means to judge the result. A frame
 * owns both the memory and the rasterizer bound to its middle part, so a test draws through the
 * rasterizer and then reads stored channel values straight from the same bytes. The colour helpers
 * build byte arrays in the channel order of that memory, ready to hand to the rasterizer as device
 * colours.
 */
#pragma once
// A frame buffer with guard bytes around it and helpers to read its pixels.

#include "ZNTRasterizer/Rasterizer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace RasterTest {

inline constexpr std::uint8_t kGuard = 0xA5;
inline constexpr std::size_t kGuardBytes = 4096;

// Pixels of width x height with colorChannels + 1 channels of bytesPerChannel bytes, between
// guard zones that no draw may touch.
class Frame
{
public:
    Frame(int width, int height, Raster::ColorModel model = Raster::ColorModel::Rgb, int bytesPerChannel = 1,
        int colorChannels = 3)
        : m_Width(width)
        , m_Height(height)
        , m_Channels(colorChannels + 1)
        , m_Bytes(bytesPerChannel)
        , m_Memory(kGuardBytes * 2 + static_cast<std::size_t>(width) * height * m_Channels * m_Bytes, kGuard)
    {
        // The vector starts out filled with the guard value, so clearing the middle leaves just
        // the two outer zones marked. A 4 x 4 RGB frame at 8 bits has 64 pixel bytes within 8256.
        std::memset(Pixels(), 0, static_cast<std::size_t>(width) * height * m_Channels * m_Bytes);
        format = {model, static_cast<std::uint8_t>(bytesPerChannel), 0, static_cast<std::uint8_t>(colorChannels)};
        rasterizer = Raster::CreateRasterizer(Pixels(), {width, height}, format);
        if (rasterizer && model == Raster::ColorModel::Cmyk) {
            // A CMYK frame starts transparent: no ink, alpha 0.
            const std::uint8_t transparent[Raster::kDeviceColorBufferSize] = {};
            rasterizer->ClearToColor(transparent);
        }
    }

    std::uint8_t* Pixels() { return m_Memory.data() + kGuardBytes; }
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    int Channels() const { return m_Channels; }
    double Max() const { return m_Bytes == 1 ? 255.0 : 65535.0; }

    // Stored value of channel c at (x, y).
    std::uint32_t At(int x, int y, int c)
    {
        // With width 8 and 4 channels, channel 1 at (3, 2) is element (2 * 8 + 3) * 4 + 1 = 77, at
        // byte 154 when channels are 16 bits.
        const std::size_t i = (static_cast<std::size_t>(y) * m_Width + x) * m_Channels + c;
        if (m_Bytes == 1)
            return Pixels()[i];
        std::uint16_t v;
        std::memcpy(&v, Pixels() + 2 * i, 2);
        return v;
    }
    double Alpha(int x, int y) { return At(x, y, m_Channels - 1) / Max(); }

    bool GuardsIntact() const
    {
        // One loop covers both zones: i counts up from the front while size - 1 - i counts down
        // from the back.
        const std::size_t size = m_Memory.size();
        for (std::size_t i = 0; i < kGuardBytes; ++i)
            if (m_Memory[i] != kGuard || m_Memory[size - 1 - i] != kGuard)
                return false;
        return true;
    }

    std::vector<std::uint8_t> Snapshot() const
    {
        return {m_Memory.begin() + kGuardBytes, m_Memory.end() - kGuardBytes};
    }

    Raster::FrameBufferFormatDescriptor format;
    std::unique_ptr<Raster::Rasterizer> rasterizer;

private:
    // These must stay declared before m_Memory, because members initialise in declaration order
    // and its size is computed from m_Channels and m_Bytes.
    int m_Width, m_Height, m_Channels, m_Bytes;
    std::vector<std::uint8_t> m_Memory;
};

// Device colours.
inline std::vector<std::uint8_t> Rgb8(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    // Blue comes first, so tests read blue at channel 0 and red at channel 2.
    return {b, g, r, a};
}

inline std::vector<std::uint8_t> Rgb16(std::uint16_t r, std::uint16_t g, std::uint16_t b, std::uint16_t a)
{
    std::vector<std::uint8_t> v(8);
    const std::uint16_t c[4] = {b, g, r, a};
    std::memcpy(v.data(), c, 8);
    return v;
}

inline std::vector<std::uint8_t> Cmyk8(
    std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k, std::uint8_t a, std::uint8_t selector = 0xFF)
{
    return {c, m, y, k, a, selector};
}

inline std::vector<std::uint8_t> Cmyk16(
    std::uint16_t c, std::uint16_t m, std::uint16_t y, std::uint16_t k, std::uint16_t a, std::uint8_t selector = 0xFF)
{
    // Five 16-bit channels take 10 bytes; the selector stays a single byte at either depth.
    std::vector<std::uint8_t> v(11);
    const std::uint16_t ch[5] = {c, m, y, k, a};
    std::memcpy(v.data(), ch, 10);
    v[10] = selector;
    return v;
}

} // namespace RasterTest
