#pragma once
// The hot loops of solid painting, written once over the channel type and compiled for every
// instruction set the processor may have; the best one is chosen at run time.
//
// A run of pixels is handled as a flat array of channels. Per-channel values repeat with the
// pixel, so they are passed as a pattern of kPatternPixels pixels that the loop reads in step
// with the row; kPatternPixels is a multiple of every vector length.

#include <cstddef>
#include <cstdint>

namespace Raster {

inline constexpr std::size_t kPatternPixels = 64;

// Source over on a run of constant coverage, in the store domain:
//   d = x ^ (source + round((x ^ d) * inverse / M))
// with x the complement mask of the channel (M for inks, 0 otherwise), source the
// premultiplied source times coverage (complement domain) and inverse = M - source alpha.
// Patterns hold channels x kPatternPixels entries of the wide type (u16 for 8-bit channels,
// u32 for 16-bit ones).
// patternElements = channels x kPatternPixels.
void OverRun8(std::uint8_t* row, std::size_t elements, const std::uint16_t* sourcePattern,
    const std::uint16_t* xorPattern, std::uint16_t inverse, std::size_t patternElements);
void OverRun16(std::uint16_t* row, std::size_t elements, const std::uint32_t* sourcePattern,
    const std::uint32_t* xorPattern, std::uint32_t inverse, std::size_t patternElements);

} // namespace Raster
