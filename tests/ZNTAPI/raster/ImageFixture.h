// Images for raster tests: PNG bytes written by libpng from RGBA texels, loaded as images,
// and pictures written out for a look when a comparison fails.
#pragma once

#include "Pictures.h"
#include "RasterFixture.h"

#include <KwCore/ComPtr.h>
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

using test::WritePicture;

} // namespace RasterTest
