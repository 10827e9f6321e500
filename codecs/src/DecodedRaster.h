// What every decoder of this folder produces: a header and its rows of device
// pixels, decoded on demand and handed out band by band.
//
// A decoder class only knows its format: it checks and measures the bytes
// (ReadInfo) and later fills the rows (DecodeRows). Everything the library sees
// of a decoder, frame or band is written once here.
#pragma once

#include <KwCore/ComObject.h>
#include <ZNTImageCodecs.h>

#include <cstdint>
#include <span>
#include <vector>

namespace codecs {

// Limits that keep hostile headers from asking for absurd amounts of memory.
inline constexpr std::int64_t kMaxDimension = 1 << 20;
inline constexpr std::uint64_t kMaxPixelBytes = std::uint64_t{1} << 31;
inline constexpr std::uint64_t kMaxEncodedBytes = std::uint64_t{1} << 31;

struct RasterInfo
{
    ZNT_BitmapHeader header{};
    std::vector<std::uint8_t> palette; // entries of the header's colour type and precision
    LONG paletteCount = 0;
};

// Fills a device-format header; false when the size is out of the limits.
bool MakeDeviceHeader(ZNT_BitmapHeader& header, std::int64_t width, std::int64_t height, tovuZNTColorSpaceType type,
    tovuZNTColorPrecisionType precision, int channels, double resolutionX, double resolutionY);

// One image format.
struct DecoderFormat
{
    const CLSID& classId;
    const char* mimeType;
    const char16_t* typeKeys;
    const char16_t* typeName;
    // Accepts or refuses the bytes and describes the image.
    HRESULT (*ReadInfo)(std::span<const std::uint8_t> bytes, RasterInfo& info);
    // Fills height rows of header.stride bytes.
    HRESULT (*DecodeRows)(std::span<const std::uint8_t> bytes, const RasterInfo& info, std::uint8_t* rows);
};

// A decoder object of the given format (IZNTImageDecoderType first).
HRESULT CreateDecoder(const DecoderFormat& format, REFIID riid, void** object);

extern const DecoderFormat kPngFormat;
extern const DecoderFormat kJpegFormat;
extern const DecoderFormat kZntbFormat;

} // namespace codecs
