/*
 * Runs the libpng calls that read and write a PNG and turns library errors into a false result.
 * Each wrapper arms setjmp on the png struct before calling libpng, and PngErrorHandler jumps back
 * to it. Writing takes WriteHeader, then WritePngRow for each row, then WritePngEnd; reading takes
 * ReadPngInfo, then ReadPngRows. After a false result the struct should only be destroyed.
 */
#include "PngErrors.h"

#include <csetjmp>

namespace codecs {

// Must not return, since libpng cannot continue after an error. The message is dropped.
void PngErrorHandler(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void PngWarningHandler(png_structp, png_const_charp) { }

bool WriteHeader(png_structp png, png_infop info, const PngHeader& header)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_IHDR(png, info, header.width, header.height, header.depth,
        header.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    if (header.pixelsPerMetreX > 0 && header.pixelsPerMetreY > 0)
        png_set_pHYs(png, info, header.pixelsPerMetreX, header.pixelsPerMetreY, PNG_RESOLUTION_METER);
    if (header.profileSize > 0) {
        // A profile that does not fit the image warns and stays out rather than failing it.
        png_set_benign_errors(png, 1);
        png_set_iCCP(png, info, header.profileName, PNG_COMPRESSION_TYPE_BASE, header.profile, header.profileSize);
    }
    png_write_info(png, info);
    return true;
}

bool WritePngRow(png_structp png, const std::uint8_t* row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_write_row(png, row);
    return true;
}

bool WritePngEnd(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_write_end(png, info);
    return true;
}

bool ReadPngInfo(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    return true;
}

bool ReadPngRows(png_structp png, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    // Reads on to the end chunk, so a file cut off after its last row still fails.
    png_read_end(png, nullptr);
    return true;
}

} // namespace codecs
