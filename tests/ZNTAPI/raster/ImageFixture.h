// Images for raster tests: PNG bytes written by libpng from RGBA texels, loaded as images,
// and pictures written out for a look when a comparison fails.
#pragma once

#include "RasterFixture.h"

#include <KwCore/ComPtr.h>
#include <ZNTBrushes.h>
#include <ZNTImage.h>
#include <ZNTStreams.h>

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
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

// Writes premultiplied BGRA pixels of the canvas as a PNG into the test's output folder
// (the working directory), for a look at a failed comparison.
inline void WritePicture(const std::string& name, const std::vector<BYTE>& bgra, int width, int height)
{
    std::vector<std::uint8_t> rgba(bgra.size());
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) {
        const int a = bgra[i + 3];
        const auto straight = [a](int v) { return static_cast<std::uint8_t>(a ? (v * 255 + a / 2) / a : 0); };
        rgba[i] = straight(bgra[i + 2]);
        rgba[i + 1] = straight(bgra[i + 1]);
        rgba[i + 2] = straight(bgra[i]);
        rgba[i + 3] = static_cast<std::uint8_t>(a);
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGBA;
    png_image_write_to_file(&png, name.c_str(), 0, rgba.data(), 0, nullptr);
}

} // namespace RasterTest
