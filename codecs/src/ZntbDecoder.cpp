// The internal raster format: a ZNT_BitmapHeader, an optional palette and the
// rows as stored. Nothing in it is trusted: the sizes must be positive, a row
// must fit its stride, and the bytes must hold every row.
#include "DecodedRaster.h"

#include <ZNTErrors.h>
#include <ZNTIdentifiers.h>

#include <cstring>
#include <optional>

namespace codecs {
namespace {

// Bytes of one pixel of a colour type, or nothing for an unknown type.
std::optional<std::int64_t> PixelBytes(std::uint8_t type, std::uint8_t precision)
{
    // The precision itself serves as the bytes of one component, so it multiplies the number of
    // components, which is one more than the colour model has: at a precision of 1, RGB takes 4
    // bytes and CMYK 5.
    switch (type) {
    case tovuZNTColorSpaceTypeRGB:
    case tovuZNTColorSpaceTypeHSV:
    case tovuZNTColorSpaceTypeHSL:
    case tovuZNTColorSpaceTypeLAB:
    case tovuZNTColorSpaceTypeXYZ:
        return 4 * precision;
    case tovuZNTColorSpaceTypeCMYK:
        return 5 * precision;
    case tovuZNTColorSpaceTypeGray:
    case tovuZNTColorSpaceTypeSpot:
        return 2 * precision;
    default:
        return std::nullopt;
    }
}

// The least bytes a row can take. Only device rows hold whole colours; the other formats ignore
// pixelBytes. A 1-bit row rounds up: 9 pixels need (9 + 7) / 8 = 2 bytes.
std::optional<std::int64_t> RowBytes(const ZNT_BitmapHeader& h, std::int64_t pixelBytes)
{
    switch (h.format) {
    case ZNTBitmapFormatDevice:
        return h.width * pixelBytes;
    case ZNTBitmapFormat1Bit:
        return (h.width + 7) / 8;
    case ZNTBitmapFormat8BitA:
    case ZNTBitmapFormat8BitB:
        return h.width;
    default:
        return std::nullopt;
    }
}

// Writes to info only after the last check, so a failure leaves it as it was.
HRESULT ReadInfo(std::span<const std::uint8_t> bytes, RasterInfo& info)
{
    ZNT_BitmapHeader h;
    if (bytes.size() < sizeof h)
        return ZNT_E_INVALID_RECORDED_FILE;
    std::memcpy(&h, bytes.data(), sizeof h);
    if (std::memcmp(h.magic, kZNTBitmapMagic, 4) != 0)
        return ZNT_E_INVALID_RECORDED_FILE;
    if (h.precision != tovuZNTColorPrecisionType8bit && h.precision != tovuZNTColorPrecisionType16bit)
        return ZNT_E_INVALID_STREAM_DATA;
    const auto pixelBytes = PixelBytes(h.colorType, h.precision);
    if (!pixelBytes || h.width <= 0 || h.height <= 0 || h.width > kMaxDimension || h.height > kMaxDimension)
        return ZNT_E_INVALID_STREAM_DATA;
    const auto rowBytes = RowBytes(h, *pixelBytes);
    // A row may carry padding, but at most 64 pixels' worth: 10 device pixels of 4 bytes allow a
    // stride from 40 to 296.
    if (!rowBytes || h.stride < *rowBytes || h.stride > *rowBytes + 64 * *pixelBytes)
        return ZNT_E_INVALID_STREAM_DATA;
    const auto pixelArea = static_cast<std::uint64_t>(h.stride) * static_cast<std::uint64_t>(h.height);
    // The subtraction cannot wrap, because the size was compared with the header's at the start.
    if (pixelArea > kMaxPixelBytes || bytes.size() - sizeof h < pixelArea)
        return ZNT_E_INVALID_STREAM_DATA;

    // The palette has no length field: it is whatever lies between the header and the rows. 1024
    // spare bytes at 4 bytes a colour make 256 entries.
    const std::size_t paletteBytes = bytes.size() - sizeof h - static_cast<std::size_t>(pixelArea);
    if (paletteBytes != 0) {
        const bool indexed = h.format != ZNTBitmapFormatDevice;
        if (!indexed || paletteBytes % static_cast<std::size_t>(*pixelBytes) != 0)
            return ZNT_E_INVALID_STREAM_DATA;
        info.palette.assign(
            bytes.begin() + sizeof h, bytes.begin() + static_cast<std::ptrdiff_t>(sizeof h + paletteBytes));
        info.paletteCount = static_cast<LONG>(paletteBytes / static_cast<std::size_t>(*pixelBytes));
    }
    info.header = h;
    return S_OK;
}

HRESULT DecodeRows(std::span<const std::uint8_t> bytes, const RasterInfo& info, std::uint8_t* rows)
{
    // The palette size found by ReadInfo places the rows, so info must come from these same bytes.
    // The caller's buffer must hold stride times height bytes, as padding is copied too.
    const std::size_t offset = sizeof(ZNT_BitmapHeader) + info.palette.size();
    const auto size = static_cast<std::size_t>(info.header.stride) * static_cast<std::size_t>(info.header.height);
    if (bytes.size() < offset + size)
        return ZNT_E_INVALID_STREAM_DATA;
    std::memcpy(rows, bytes.data() + offset, size);
    return S_OK;
}

} // namespace

const DecoderFormat kZntbFormat{CLSID_ZNTZntbDecoder, "image/x-tovu-zntb", u"zntb", u"ZNTB", ReadInfo, DecodeRows};

} // namespace codecs
