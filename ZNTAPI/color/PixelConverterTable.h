// Fixed-formula pixel conversions between every pair of pixel formats that has one.
//
// A transformation that needs no colour management only re-formats its pixels, and
// does it through this table: RGB inverted into CMYK with full under-colour removal,
// RGB weighted into grey, the HSV and HSL formulas, and the CIE conversions. Every
// other model meets RGB through one 16-bit RGB pixel.
//
// Converters may run in place, also into wider pixels: each pixel is read whole
// before its result is written, and a widening conversion runs from the last pixel
// to the first.
#pragma once

#include <ZNTColor.h>

#include <cstdint>

namespace ZntColor {

using PixelConverter = void (*)(void* out, const void* in, std::uint32_t count);

// 2 x (type - 1) + (precision - 1): 0 to 15 for valid pairs, -1 otherwise.
int PixelFormatIndex(tovuZNTColorSpaceType type, tovuZNTColorPrecisionType precision) noexcept;

// Bytes of one pixel, 0 for the formats without a layout (8-bit HSV and HSL).
unsigned PixelFormatBytes(int formatIndex) noexcept;

// Fills the process-wide table; running it again gives the same table.
void BuildPixelConverterTable() noexcept;

// The converter of a pair of formats, or null for an empty cell or invalid format.
PixelConverter FindPixelConverter(tovuZNTColorSpaceType inType, tovuZNTColorPrecisionType inPrecision,
    tovuZNTColorSpaceType outType, tovuZNTColorPrecisionType outPrecision) noexcept;

} // namespace ZntColor
