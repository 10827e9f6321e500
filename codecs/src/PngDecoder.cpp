// PNG files as RGB device pixels with straight alpha: 16-bit files keep their
// precision, everything else (palette, grey, no alpha, low bit depths) is
// expanded to 8-bit blue, green, red, alpha.
#include "DecodedRaster.h"
#include "PngErrors.h"

#include <ZNTErrors.h>
#include <ZNTIdentifiers.h>

#include <cstring>
#include <memory>
#include <vector>

namespace codecs {
namespace {

struct MemoryReader
{
    std::span<const std::uint8_t> bytes;
    // Never passes bytes.size(), which keeps the subtraction in ReadFromMemory from wrapping.
    std::size_t position = 0;
};

void ReadFromMemory(png_structp png, png_bytep target, png_size_t length)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // With 100 bytes and position 90, a request for 11 fails. png_error does not return, so the
    // copy below is not reached.
    if (length > reader->bytes.size() - reader->position)
        png_error(png, "truncated");
    std::memcpy(target, reader->bytes.data() + reader->position, length);
    reader->position += length;
}

// A libpng read session over the bytes, with its transforms set up.
class PngReader
{
public:
    // A failed creation leaves m_pInfo null, which Ready reports; check it before calling the
    // other methods. libpng keeps a pointer to m_Reader, so the object must stay at its address.
    explicit PngReader(std::span<const std::uint8_t> bytes)
        : m_Reader{bytes}
    {
        m_pPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorHandler, PngWarningHandler);
        if (m_pPng)
            m_pInfo = png_create_info_struct(m_pPng);
        if (m_pInfo) {
            png_set_read_fn(m_pPng, &m_Reader, ReadFromMemory);
            // A side above 1,048,576 pixels makes ReadPngInfo fail while the header is being read.
            png_set_user_limits(
                m_pPng, static_cast<png_uint_32>(kMaxDimension), static_cast<png_uint_32>(kMaxDimension));
        }
    }
    ~PngReader() { png_destroy_read_struct(&m_pPng, m_pInfo ? &m_pInfo : nullptr, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    bool Ready() const { return m_pInfo != nullptr; }

    // Reads the header and sets the expansion to blue, green, red, alpha.
    bool ReadInfo()
    {
        if (!ReadPngInfo(m_pPng, m_pInfo))
            return false;
        const int colorType = png_get_color_type(m_pPng, m_pInfo);
        const int depth = png_get_bit_depth(m_pPng, m_pInfo);
        if (colorType == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(m_pPng);
        if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8)
            png_set_expand_gray_1_2_4_to_8(m_pPng);
        if (png_get_valid(m_pPng, m_pInfo, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(m_pPng);
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(m_pPng);
        // A tRNS chunk already yields an alpha channel, so only images with neither get a filler.
        // 0xFFFF is opaque at 8 bits as well as at 16.
        if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(m_pPng, m_pInfo, PNG_INFO_tRNS))
            png_set_add_alpha(m_pPng, 0xFFFF, PNG_FILLER_AFTER);
        png_set_bgr(m_pPng);
        // PNG stores 16-bit samples high byte first; after the swap 0x1234 lies in memory as 34
        // 12.
        if (depth == 16)
            png_set_swap(m_pPng);
        // Has to precede png_read_update_info so that png_read_image can merge the passes of an
        // interlaced file into full rows.
        png_set_interlace_handling(m_pPng);
        png_read_update_info(m_pPng, m_pInfo);
        return true;
    }

    std::uint32_t Width() const { return png_get_image_width(m_pPng, m_pInfo); }
    std::uint32_t Height() const { return png_get_image_height(m_pPng, m_pInfo); }
    int Depth() const { return png_get_bit_depth(m_pPng, m_pInfo); }
    std::size_t RowBytes() const { return png_get_rowbytes(m_pPng, m_pInfo); }

    // pHYs counts pixels per metre: 3780 gives 3780 * 0.0254 = 96.012 per inch. A missing chunk,
    // an unknown unit or a zero density gives 96.
    double Resolution() const
    {
        png_uint_32 x = 0, y = 0;
        int unit = 0;
        if (png_get_pHYs(m_pPng, m_pInfo, &x, &y, &unit) && unit == PNG_RESOLUTION_METER && x > 0)
            return x * 0.0254;
        return 96.0;
    }

    // Interlaced passes revisit the rows, so libpng needs the pointers to all of them at once. The
    // vector lives outside the frame that holds the setjmp and is freed after a failed read too.
    bool ReadRows(std::uint8_t* rows, std::size_t stride, std::size_t height)
    {
        std::vector<png_bytep> pointers(height);
        for (std::size_t y = 0; y < height; ++y)
            pointers[y] = rows + y * stride;
        return ReadPngRows(m_pPng, pointers.data());
    }

private:
    MemoryReader m_Reader;
    png_structp m_pPng = nullptr;
    png_infop m_pInfo = nullptr;
};

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

HRESULT ReadInfo(std::span<const std::uint8_t> bytes, RasterInfo& info)
{
    if (bytes.size() < sizeof kSignature || std::memcmp(bytes.data(), kSignature, sizeof kSignature) != 0)
        return E_FAIL;
    PngReader reader(bytes);
    if (!reader.Ready())
        return E_OUTOFMEMORY;
    if (!reader.ReadInfo())
        return E_FAIL;
    const auto precision = reader.Depth() == 16 ? tovuZNTColorPrecisionType16bit : tovuZNTColorPrecisionType8bit;
    const double dpi = reader.Resolution();
    if (!MakeDeviceHeader(
            info.header, reader.Width(), reader.Height(), tovuZNTColorSpaceTypeRGB, precision, 4, dpi, dpi))
        return ZNT_E_VALUE_OUT_OF_RANGE;
    // libpng writes RowBytes for each row, so the stride must match it exactly: 100 pixels take
    // 400 bytes at 8 bits a channel and 800 at 16.
    if (reader.RowBytes() != static_cast<std::size_t>(info.header.stride))
        return E_FAIL;
    return S_OK;
}

// Starts a new session from the first byte; only info carries over from the free ReadInfo. The
// transforms are therefore set again and the row size is compared again before anything is written
// to rows.
HRESULT DecodeRows(std::span<const std::uint8_t> bytes, const RasterInfo& info, std::uint8_t* rows)
{
    PngReader reader(bytes);
    if (!reader.Ready())
        return E_OUTOFMEMORY;
    if (!reader.ReadInfo() || reader.RowBytes() != static_cast<std::size_t>(info.header.stride))
        return E_FAIL;
    if (!reader.ReadRows(
            rows, static_cast<std::size_t>(info.header.stride), static_cast<std::size_t>(info.header.height)))
        return E_FAIL;
    return S_OK;
}

} // namespace

const DecoderFormat kPngFormat{CLSID_ZNTPngDecoder, "image/png", u"png", u"PNG", ReadInfo, DecodeRows};

} // namespace codecs
