// Images for raster tests: PNG bytes written by libpng from RGBA texels, loaded as images,
// PNG files read back by libpng as they are stored, and pictures written out for a look
// when a comparison fails.
#pragma once

#include "Pictures.h"
#include "RasterFixture.h"

#include <KwCore/ComPtr.h>
#include <ZNTImage.h>
#include <ZNTStreams.h>

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace RasterTest {

// PNG bytes of width x height straight RGBA texels, row by row.
inline std::vector<std::uint8_t> PngOf(int width, int height, const std::uint8_t* rgba)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&png, nullptr, &size, 0, rgba, 0, nullptr);
    std::vector<std::uint8_t> bytes(size);
    png_image_write_to_memory(&png, bytes.data(), &size, 0, rgba, 0, nullptr);
    return bytes;
}

inline Kw::ComPtr<IZNTImage> LoadImage(RasterFixture& f, const std::vector<std::uint8_t>& bytes)
{
    Kw::ComPtr<IZNTImage> image;
    EXPECT_EQ(f.factory->CreateImage(image.Put()), S_OK);
    Kw::ComPtr<IStream> stream;
    EXPECT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
    ULONG written = 0;
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    BSTR key = SysAllocString(u"png");
    EXPECT_EQ(image->LoadEncoded(key, stream.Get(), bytes.size(), VARIANT_FALSE), S_OK);
    SysFreeString(key);
    return image;
}

// A texture brush of width x height straight RGBA texels.
inline Kw::ComPtr<IZNTTextureBrush> BrushOf(
    RasterFixture& f, int width, int height, const std::vector<std::uint8_t>& rgba)
{
    auto image = LoadImage(f, PngOf(width, height, rgba.data()));
    Kw::ComPtr<IZNTTextureBrush> brush;
    EXPECT_EQ(image->CreateTextureBrush(nullptr, nullptr, brush.Put()), S_OK);
    return brush;
}

using test::WritePicture;

// A PNG as libpng reads it, untransformed: samples in file order (red, green, blue and
// alpha when present), 16-bit samples as their values.
struct StoredPng
{
    png_uint_32 width = 0, height = 0;
    int depth = 0, channels = 0;
    std::vector<std::uint16_t> samples; // width x channels per row, rows from the top
    bool hasResolution = false;
    png_uint_32 pixelsPerMetreX = 0, pixelsPerMetreY = 0;
    std::vector<std::uint8_t> profile; // the iCCP chunk's profile, empty without one
};

namespace detail {
struct PngBytes
{
    const std::uint8_t* data;
    std::size_t size, position;
};
inline void ReadPngBytes(png_structp png, png_bytep to, png_size_t count)
{
    auto* from = static_cast<PngBytes*>(png_get_io_ptr(png));
    if (count > from->size - from->position)
        png_error(png, "truncated");
    std::memcpy(to, from->data + from->position, count);
    from->position += count;
}
// Every object that outlives a long jump is made before the setjmp.
inline bool ReadStoredPng(png_structp png, png_infop info, StoredPng& out, std::vector<std::uint8_t>& row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.depth = png_get_bit_depth(png, info);
    out.channels = png_get_channels(png, info);
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    out.hasResolution = png_get_pHYs(png, info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER;
    out.pixelsPerMetreX = x;
    out.pixelsPerMetreY = y;
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileSize = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileSize))
        out.profile.assign(profile, profile + profileSize);
    row.resize(png_get_rowbytes(png, info));
    const std::size_t perRow = static_cast<std::size_t>(out.width) * out.channels;
    out.samples.resize(perRow * out.height);
    for (png_uint_32 r = 0; r < out.height; ++r) {
        png_read_row(png, row.data(), nullptr);
        for (std::size_t i = 0; i < perRow; ++i)
            out.samples[r * perRow + i]
                = out.depth == 16 ? static_cast<std::uint16_t>(row[2 * i] << 8 | row[2 * i + 1]) : row[i];
    }
    png_read_end(png, nullptr);
    return true;
}
} // namespace detail

// The file's image and chunks; false when libpng refuses it.
inline bool ReadStoredPng(const std::vector<std::uint8_t>& bytes, StoredPng& out)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    detail::PngBytes source{bytes.data(), bytes.size(), 0};
    png_set_read_fn(png, &source, detail::ReadPngBytes);
    std::vector<std::uint8_t> row;
    const bool read = detail::ReadStoredPng(png, info, out, row);
    png_destroy_read_struct(&png, &info, nullptr);
    return read;
}

} // namespace RasterTest
