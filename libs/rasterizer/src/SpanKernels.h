#pragma once
// The hot loops of solid painting, written once over the channel type and compiled for every
// instruction set the processor may have; the best one is chosen at run time.
//
// A run of pixels is handled as a flat array of channels. Per-channel values repeat with the
// pixel, so they are passed as a pattern of whole pixels that the loop reads in step with the
// row; its length, lcm(channels, 32) elements, is a multiple of every vector length.

#include "ZNTRasterizer/Rasterizer.h"

#include <cstddef>
#include <cstdint>

namespace Raster {

inline constexpr std::size_t kVectorElements = 32;

// Elements of a pattern for pixels of the given channel count: lcm(channels, 32).
std::size_t PatternElements(int channels);

// The coverage of count consecutive cells of an accumulation row (CoverageRasterizer.h):
// coverage[i] is CoverageDetail::CoverageOf the running sum acc + cells[0] + ... + cells[i],
// to the bit. The cells are cleared; the answer is the running sum after the last one.
std::int32_t CellCoverage(
    std::int32_t* cells, int count, std::int32_t acc, FillRule rule, bool hardEdges, std::uint16_t* coverage);

// Source over on a run of constant coverage, in the store domain:
//   d = x ^ (source + round((x ^ d) * inverse / M))
// with x the complement mask of the channel (M for inks, 0 otherwise), source the
// premultiplied source times coverage (complement domain) and inverse = M - source alpha.
// Patterns hold PatternElements(channels) entries of the wide type (u16 for 8-bit channels,
// u32 for 16-bit ones).
// patternElements = PatternElements(channels).
void OverRun8(std::uint8_t* row, std::size_t elements, const std::uint16_t* sourcePattern,
    const std::uint16_t* xorPattern, std::uint16_t inverse, std::size_t patternElements);
void OverRun16(std::uint16_t* row, std::size_t elements, const std::uint32_t* sourcePattern,
    const std::uint32_t* xorPattern, std::uint32_t inverse, std::size_t patternElements);

// Source over with a coverage per pixel, expanded to one units value per channel:
//   d = x ^ (round(color * u / M) + round((x ^ d) * (M - round(alpha * u / M)) / M))
// color is the premultiplied colour pattern (complement domain), u the coverage in units of M.
void OverSpan8(std::uint8_t* row, std::size_t elements, const std::uint16_t* units, const std::uint16_t* colorPattern,
    const std::uint16_t* xorPattern, std::uint16_t alpha, std::size_t patternElements);
void OverSpan16(std::uint16_t* row, std::size_t elements, const std::uint32_t* units, const std::uint32_t* colorPattern,
    const std::uint32_t* xorPattern, std::uint32_t alpha, std::size_t patternElements);

// Bilinear sampling of a premultiplied 8-bit texture of four channels, repeated (wrap 0),
// clamped (1) or mirrored (2) beyond its edges, composed over (or copied onto) a row of the same layout. The texel
// coordinates of the first pixel centre are (tx, ty), texel centres at integers, stepping by (dx, dy) per pixel;
// coverage per pixel (0..65535), or the constant when coverage is null. xorMask complements
// the ink channels (4 bytes).
struct BilinearRow
{
    std::uint8_t* row;
    int count;
    const std::uint8_t* texels;
    std::size_t texelRowBytes;
    int width, height;
    double tx, ty, dx, dy;
    const std::uint16_t* coverage;
    std::uint16_t constant;
    std::uint32_t xorMask;
    bool copy;
    int wrapX = 1, wrapY = 1;
};
void BilinearRow4x8(const BilinearRow& job);

// Source over of one premultiplied colour (four 8-bit channels, xor masks applied) with a
// coverage per pixel (0..65535), one pixel per vector.
void OverSpan4x8(std::uint8_t* row, int count, const std::uint16_t* coverage, const std::uint8_t* color);

// OverSpan4x8 with the coverage of CellCoverage, in one pass: the cells are cleared and the
// running sum after the last one is the answer. The kernel of the best instruction set for one
// fill rule and edge mode, chosen once a draw, so that its stretches need no dispatch each.
using OverCellsKernel
    = std::int32_t (*)(std::uint8_t* row, std::int32_t* cells, int count, std::int32_t acc, const std::uint8_t* color);
OverCellsKernel ChooseOverCells4x8(FillRule rule, bool hardEdges);

// Over (1), multiply (2) or screen (3) of a row of premultiplied 8-bit RGB pixels onto another,
// the source scaled by opacity (0..255) and by the clip coverage when clip is not null.
void ComposeRow4x8(int function, const std::uint8_t* source, std::uint8_t* target, int count, std::uint32_t opacity,
    const std::uint16_t* clip);

} // namespace Raster
