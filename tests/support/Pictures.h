// Pictures of failed comparisons, for a look.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// Writes premultiplied BGRA pixels as a PNG into the test's output folder (the
// working directory).
inline void WritePicture(const std::string& name, const std::vector<std::uint8_t>& bgra, int width, int height)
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

} // namespace test
