#pragma once
// Plain value types of the rasterizer's interface. The pixel types have the layouts of the
// host's RECT, POINT and SIZE, so the canvas can hand its own values over without conversion.

#include <Kestrum/Geometry.h>

#include <cstdint>

namespace Raster {

// Pixels of the rasterizer's buffer; right and bottom are exclusive.
struct PixelRect
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    bool IsEmpty() const { return right <= left || bottom <= top; }
};

struct PixelPoint
{
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct PixelSize
{
    std::int32_t cx = 0;
    std::int32_t cy = 0;
};

// An 8-bit coverage mask (a glyph image) placed in pixels: size.cy rows of size.cx bytes,
// pitch bytes apart, its top left pixel at origin.
struct GlyphMask
{
    PixelPoint origin;
    PixelSize size;
    const std::uint8_t* bits = nullptr;
    std::int32_t pitch = 0;
};

// Points, rectangles and transformations are the geometry library's: a point in the units of
// the current transformation (pixels under the identity), x' = a x + b y + tx,
// y' = c x + d y + ty.
using Point = Kestrum::DPoint;
using Rect = Kestrum::DRect;
using Transform = Kestrum::Transformation2D;

// Colour model of a frame buffer.
enum class ColorModel : std::uint8_t
{
    Rgb = 0, // blue, green, red, alpha; stored premultiplied
    Cmyk = 1, // cyan, magenta, yellow, black, spots..., alpha; stored as M - (M - ink) x alpha
};

// The 4 bytes that describe the pixels of a frame buffer. colorChannels counts the channels
// without alpha: 3 for RGB, 4 + spot count for CMYK (at most 31).
struct FrameBufferFormatDescriptor
{
    ColorModel model = ColorModel::Rgb;
    std::uint8_t bytesPerChannel = 1; // 1 (8-bit) or 2 (16-bit)
    std::uint8_t reserved = 0;
    std::uint8_t colorChannels = 3;
};
static_assert(sizeof(FrameBufferFormatDescriptor) == 4);

inline constexpr int kMaxColorChannels = 31;

// Device colours as the colour objects realise them for a canvas, all values straight
// (not premultiplied) and as ink amounts for CMYK (0 = no ink):
//   RGB 8-bit:   u8 blue, green, red, alpha                          (4 bytes)
//   RGB 16-bit:  u16 blue, green, red, alpha                         (8 bytes)
//   CMYK 8-bit:  u8 cyan, magenta, yellow, black, alpha, u8 selector (6 bytes)
//   CMYK 16-bit: u16 cyan, magenta, yellow, black, alpha, u8 selector (11 bytes)
// The selector is 0xF0 | mask of the process inks painted (8 cyan, 4 magenta, 2 yellow,
// 1 black), or a spot channel index 4..30 whose tint sits in the black position.
inline constexpr int kDeviceColorBufferSize = 32;

// Pixel codes of textures and images: the low byte says how the pixels are stored, the high
// byte carries the spot channel index for codes 9 and 10.
enum class PixelCode : std::uint16_t
{
    Rgb8 = 1,
    Rgb16 = 2,
    Cmyk8 = 3,
    Cmyk16 = 4,
    SpotTint8 = 9, // two 8-bit channels per pixel: tint, alpha
    SpotTint16 = 10 // two 16-bit channels per pixel: tint, alpha
};

// How texture and image pixels are arranged.
enum class SourceFormat : std::uint16_t
{
    Direct = 0, // pixels of the pixel code
    OneBit = 6, // one bit per pixel, high bit first, indexing a two-entry palette
    Indexed = 7, // one byte per pixel indexing the palette
};

// One layer effect for the next composition, 32 bytes: the effect's type and parameters as
// the canvas keeps them, and for a drop shadow its colour as a device colour.
// Types: 1 brightness, 2 contrast, 3 invert, 4 grayscale, 5 saturate, 6 sepia, 7 hue rotate
// (value = amount), 8 blur (value = radius in pixels), 9 drop shadow (value = radius, first and
// second = offsets in pixels as i32), 10 bloom (value = radius, first = strength, second =
// threshold as float). Other types are ignored.
struct LayerEffectRecord
{
    std::uint32_t type = 0;
    float value = 0;
    std::uint32_t first = 0; // i32 or float bits, by type
    std::uint32_t second = 0; // i32 or float bits, by type
    std::uint8_t color[16] = {};
};
static_assert(sizeof(LayerEffectRecord) == 32);

using TextureHandle = std::uint64_t; // 0 is no texture

} // namespace Raster
