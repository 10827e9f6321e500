#pragma once
// Glyph masks composed straight into 8-bit RGB frames, a whole run of text per call.
//
// A label is a dozen masks of some 8 x 12 pixels scattered over a large frame: handed over
// as coverage spans, each row cost a call, a widening to 16-bit coverage and, above all, the
// wait for its frame row, which the previous labels had pushed out of the caches. Here the
// mask bytes are the units of the blend, groups of pixels without coverage are passed over
// without reading the frame, and the rows of the masks ahead are fetched while the current
// one is composed.

#include <cstddef>
#include <cstdint>
#include <span>

namespace Raster {

// One mask on the frame: its first pixel, rows stride bytes apart; the mask's first byte,
// rows pitch bytes apart (negative for bitmaps stored bottom up).
struct MaskPlacement
{
    std::uint8_t* pixels = nullptr;
    std::ptrdiff_t stride = 0;
    const std::uint8_t* mask = nullptr;
    std::ptrdiff_t pitch = 0;
    int width = 0;
    int height = 0;
};

// Source over of one premultiplied colour of four 8-bit channels through each mask, in order,
// with the arithmetic of OverSpan4x8 for the coverage u * 257:
//   d = round(color * u / 255) + round(d * (255 - round(alpha * u / 255)) / 255).
void OverGlyphMasks4x8(std::span<const MaskPlacement> masks, const std::uint8_t* color);

} // namespace Raster
