// libpng reports errors by long jumps. These wrappers keep every setjmp in a
// frame that owns no C++ object, so no destructor is ever skipped.
#pragma once

#include <png.h>

#include <cstdint>

namespace codecs {

[[noreturn]] void PngErrorHandler(png_structp png, png_const_charp message);
void PngWarningHandler(png_structp png, png_const_charp message);

// The chunks written before the rows. A zero resolution writes no pHYs chunk, an empty
// profile no iCCP chunk; a profile libpng finds unfit for the image is left out.
struct PngHeader
{
    png_uint_32 width = 0, height = 0;
    int depth = 8;
    bool alpha = true;
    png_uint_32 pixelsPerMetreX = 0, pixelsPerMetreY = 0;
    const char* profileName = "";
    const std::uint8_t* profile = nullptr;
    png_uint_32 profileSize = 0;
};

bool WriteHeader(png_structp png, png_infop info, const PngHeader& header);
bool WritePngRow(png_structp png, const std::uint8_t* row);
bool WritePngEnd(png_structp png, png_infop info);

// Decoding: reads the header, then every row into rows (an array of row pointers).
bool ReadPngInfo(png_structp png, png_infop info);
bool ReadPngRows(png_structp png, png_bytepp rows);

} // namespace codecs
