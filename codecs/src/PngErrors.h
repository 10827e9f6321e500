// libpng reports errors by long jumps. These wrappers keep every setjmp in a
// frame that owns no C++ object, so no destructor is ever skipped.
#pragma once

#include <png.h>

#include <cstdint>

namespace codecs {

[[noreturn]] void PngErrorHandler(png_structp png, png_const_charp message);
void PngWarningHandler(png_structp png, png_const_charp message);

bool WriteHeader(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height, int depth);
bool WritePngRow(png_structp png, const std::uint8_t* row);
bool WritePngEnd(png_structp png, png_infop info);

// Decoding: reads the header, then every row into rows (an array of row pointers).
bool ReadPngInfo(png_structp png, png_infop info);
bool ReadPngRows(png_structp png, png_bytepp rows);

} // namespace codecs
