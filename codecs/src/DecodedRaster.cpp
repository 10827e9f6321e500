/*
 * Serves encoded images as COM objects, with the format-specific work left to the ReadInfo and
 * DecodeRows of a DecoderFormat. Initialize reads the encoded bytes and the image's description,
 * which is enough for GetFrame and get_BandCount. BeginDecode then decodes the whole image into
 * one buffer, and repeated DecodeNextBand calls hand out slices of it as streams. Frames and bands
 * share this data through shared_ptr to const, so they stay valid when the decoder is initialized
 * again or released.
 */
#include "DecodedRaster.h"

#include <KwCore/Status.h>
#include <ZNTErrors.h>
#include <ZNTIdentifiers.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace codecs {

// Returns false for an empty or oversized image and leaves the header untouched in that case.
bool MakeDeviceHeader(ZNT_BitmapHeader& header, std::int64_t width, std::int64_t height, tovuZNTColorSpaceType type,
    tovuZNTColorPrecisionType precision, int channels, double resolutionX, double resolutionY)
{
    // Tested before any multiplication, so the products below work on bounded values.
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension)
        return false;
    // The numeric value of the precision serves as the bytes per channel, and rows are not padded:
    // 100 pixels of 4 channels at a value of 1 take 400 bytes.
    const std::int64_t stride = width * channels * precision;
    if (static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height) > kMaxPixelBytes)
        return false;
    header = {};
    std::memcpy(header.magic, kZNTBitmapMagic, 4);
    header.format = ZNTBitmapFormatDevice;
    header.precision = static_cast<std::uint8_t>(precision);
    header.one = 1;
    header.colorType = static_cast<std::uint8_t>(type);
    header.stride = stride;
    header.width = width;
    header.height = height;
    // A missing or negative resolution falls back to 96; each axis is decided on its own.
    header.resolutionX = resolutionX > 0 ? resolutionX : 96.0;
    header.resolutionY = resolutionY > 0 ? resolutionY : 96.0;
    return true;
}

namespace {

// The decoded rows, shared by the decoder and the bands it hands out.
struct Pixels
{
    std::vector<std::uint8_t> bytes;
};

// Rows [first, first + count) of the image, read as one stream.
class Band final : public Kw::ComObject<Band, ISequentialStream>
{
public:
    // begin and end are byte offsets into the shared buffer, with begin <= end <= its size; Read
    // relies on this when it subtracts.
    Band(std::shared_ptr<const Pixels> pixels, std::size_t begin, std::size_t end)
        : m_Pixels(std::move(pixels))
        , m_Position(begin)
        , m_End(end)
    { }

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        if (!buffer && count)
            return E_POINTER;
        // A read past the end is cut short and answered with S_FALSE. With 100 bytes left, two
        // reads of 64 give 64 with S_OK, then 36 with S_FALSE.
        const std::size_t n = std::min<std::size_t>(count, m_End - m_Position);
        // The buffer may be null when count is 0, so memcpy is skipped then.
        if (n)
            std::memcpy(buffer, m_Pixels->bytes.data() + m_Position, n);
        m_Position += n;
        if (read)
            *read = static_cast<ULONG>(n);
        return n == count ? S_OK : S_FALSE;
    }

    HRESULT Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }

private:
    // Keeps the whole decoded image alive for as long as one band exists.
    std::shared_ptr<const Pixels> m_Pixels;
    std::size_t m_Position;
    std::size_t m_End;
};

// Describes the image from its header and palette alone, so it works before any pixel has been
// decoded.
class Frame final : public Kw::ComObject<Frame, IZNTImageFrame, IZNTRasterSource>
{
public:
    explicit Frame(std::shared_ptr<const RasterInfo> info)
        : m_Info(std::move(info))
    { }

    HRESULT get_Kind(ULONG* kind) override
    {
        RETURN_IF_NULL(kind);
        *kind = 0;
        return S_OK;
    }

    HRESULT GetResolution(double* x, double* y) override
    {
        // Either pointer may be null when the caller wants only one value; GetSize follows the
        // same rule.
        if (x)
            *x = m_Info->header.resolutionX;
        if (y)
            *y = m_Info->header.resolutionY;
        return S_OK;
    }

    HRESULT GetSize(double* width, double* height) override
    {
        if (width)
            *width = static_cast<double>(m_Info->header.width);
        if (height)
            *height = static_cast<double>(m_Info->header.height);
        return S_OK;
    }

    HRESULT GetEmbeddedColorSpace(IZNTColorSpace** space, LONG* flag) override
    {
        // Embedded profiles are not read: the image takes the colour space of its type.
        if (space)
            *space = nullptr;
        if (flag)
            *flag = 0;
        // S_FALSE still counts as success, so callers have to look at the null space rather than
        // at FAILED.
        return S_FALSE;
    }

    HRESULT get_DataSize(ULONGLONG* size) override
    {
        RETURN_IF_NULL(size);
        // The size the decoded image takes as header, palette and rows, computed rather than
        // measured: a stride of 400 and 10 rows add 4000 bytes to the other two.
        const auto& h = m_Info->header;
        *size = sizeof(ZNT_BitmapHeader) + m_Info->palette.size() + static_cast<ULONGLONG>(h.stride) * h.height;
        return S_OK;
    }

    HRESULT get_PixelFormat(LONG* format) override
    {
        RETURN_IF_NULL(format);
        *format = m_Info->header.format;
        return S_OK;
    }

    HRESULT GetColorType(tovuZNTColorSpaceType* type, LONG* reserved) override
    {
        RETURN_IF_NULL(type);
        *type = static_cast<tovuZNTColorSpaceType>(m_Info->header.colorType);
        if (reserved)
            *reserved = 0;
        return S_OK;
    }

    HRESULT GetPalette(LONG* byteSize, void** entries, LONG* count) override
    {
        if (!byteSize || !entries || !count)
            return E_POINTER;
        *byteSize = 0;
        *entries = nullptr;
        *count = 0;
        // The outputs are already zeroed here, so an image without a palette and a failed
        // allocation both leave them empty.
        if (m_Info->palette.empty())
            return S_FALSE;
        // The caller owns this copy and frees it with CoTaskMemFree.
        void* copy = CoTaskMemAlloc(m_Info->palette.size());
        if (!copy)
            return E_OUTOFMEMORY;
        std::memcpy(copy, m_Info->palette.data(), m_Info->palette.size());
        *byteSize = static_cast<LONG>(m_Info->palette.size());
        *entries = copy;
        *count = m_Info->paletteCount;
        return S_OK;
    }

    HRESULT ReadHeader(ULONG size, ZNT_BitmapHeader* header) override
    {
        RETURN_IF_NULL(header);
        // The size must match exactly, so a caller built with a different header layout is refused
        // before the struct is written.
        if (size != sizeof(ZNT_BitmapHeader))
            return E_INVALIDARG;
        *header = m_Info->header;
        return S_OK;
    }

    HRESULT get_IsPremultiplied(VARIANT_BOOL* premultiplied) override
    {
        RETURN_IF_NULL(premultiplied);
        *premultiplied = Kw::ToVariantBool(m_Info->header.premultiplied != 0);
        return S_OK;
    }

private:
    std::shared_ptr<const RasterInfo> m_Info;
};

// Used by both get_BandCount and DecodeNextBand, whose results must agree.
constexpr ULONG kRowsPerBand = 64;

class Decoder final
    : public Kw::ComObject<Decoder, IZNTImageDecoderType, IZNTImageDecoder, IZNTRasterDecoder, IZNTImageDecoderInfo>
{
public:
    explicit Decoder(const DecoderFormat& format)
        : m_Format(format)
    { }

    HRESULT get_UseClassObject(BOOL* useClassObject) override
    {
        RETURN_IF_NULL(useClassObject);
        *useClassObject = TRUE;
        return S_OK;
    }

    HRESULT GetMimeType(ULONG capacity, char* buffer, ULONG* length) override
    {
        RETURN_IF_NULL(length);
        // The length excludes a terminator, and none is written. It is stored before the capacity
        // test, so a caller can ask with a null buffer first and then allocate.
        const auto size = static_cast<ULONG>(std::strlen(m_Format.mimeType));
        *length = size;
        if (!buffer || capacity < size)
            return E_INVALIDARG;
        std::memcpy(buffer, m_Format.mimeType, size);
        return S_OK;
    }

    HRESULT get_TypeKeys(BSTR* keys) override { return CopyString(m_Format.typeKeys, keys); }
    HRESULT get_TypeName(BSTR* name) override { return CopyString(m_Format.typeName, name); }

    // Takes effect in the next Initialize, so it has to be called before it. Zero means no size
    // was given.
    HRESULT SetDataSize(ULONGLONG byteCount) override
    {
        m_DataSize = byteCount;
        return S_OK;
    }

    HRESULT Initialize(IStream* stream) override
    {
        RETURN_IF_NULL(stream);
        return Kw::Guard([&]() -> HRESULT {
            std::vector<std::uint8_t> bytes;
            RETURN_IF_FAILED(ReadAll(*stream, bytes));
            // Bytes and description are built in locals and moved into the members only once both
            // steps succeed; a stream that fails leaves the previous image in place.
            auto info = std::make_shared<RasterInfo>();
            RETURN_IF_FAILED(m_Format.ReadInfo(bytes, *info));
            m_Bytes = std::move(bytes);
            m_Info = std::move(info);
            // Drops the old image's pixels, so DecodeNextBand refuses to run until BeginDecode is
            // called again.
            m_Pixels.reset();
            m_NextRow = 0;
            return S_OK;
        });
    }

    HRESULT GetFrame(IUnknown** frame) override
    {
        if (!Kw::ClearOut(frame))
            return E_POINTER;
        if (!m_Info)
            return ZNT_E_NOT_INITIALIZED;
        return Kw::CreateObject<Frame>(reinterpret_cast<IZNTImageFrame**>(frame), m_Info);
    }

    HRESULT CreateInstance(IUnknown** decoder) override
    {
        if (!Kw::ClearOut(decoder))
            return E_POINTER;
        // The new decoder shares only the format; the image and the data size are not carried
        // over.
        return CreateDecoder(m_Format, IID_IUnknown, reinterpret_cast<void**>(decoder));
    }

    HRESULT get_BandCount(ULONG* count) override
    {
        RETURN_IF_NULL(count);
        if (!m_Info)
            return ZNT_E_NOT_INITIALIZED;
        *count = static_cast<ULONG>((m_Info->header.height + kRowsPerBand - 1) / kRowsPerBand);
        return S_OK;
    }

    HRESULT BeginDecode() override
    {
        if (!m_Info)
            return ZNT_E_NOT_INITIALIZED;
        return Kw::Guard([&]() -> HRESULT {
            // Decoding happens once per Initialize; a later call only rewinds to the first row.
            // m_Pixels is set after DecodeRows succeeds, so a failed attempt is not mistaken for a
            // finished image.
            if (!m_Pixels) {
                auto pixels = std::make_shared<Pixels>();
                const auto& h = m_Info->header;
                pixels->bytes.resize(static_cast<std::size_t>(h.stride) * static_cast<std::size_t>(h.height));
                RETURN_IF_FAILED(m_Format.DecodeRows(m_Bytes, *m_Info, pixels->bytes.data()));
                m_Pixels = std::move(pixels);
            }
            m_NextRow = 0;
            return S_OK;
        });
    }

    // Slices the buffer that BeginDecode filled. After the last row it returns S_FALSE with rows
    // at 0.
    HRESULT DecodeNextBand(IUnknown** band, ULONG* rows) override
    {
        if (!Kw::ClearOut(band) || !rows)
            return E_POINTER;
        *rows = 0;
        if (!m_Pixels)
            return ZNT_E_INVALID_OPERATION;
        const auto& h = m_Info->header;
        if (m_NextRow >= h.height)
            return S_FALSE;
        const auto count = static_cast<ULONG>(std::min<std::int64_t>(kRowsPerBand, h.height - m_NextRow));
        // For 130 rows with a stride of 400, the third band starts at 128 * 400 = 51200, holds 2
        // rows and ends at 52000.
        const auto begin = static_cast<std::size_t>(m_NextRow * h.stride);
        const auto end = begin + static_cast<std::size_t>(count) * static_cast<std::size_t>(h.stride);
        RETURN_IF_FAILED(Kw::CreateObject<Band>(reinterpret_cast<ISequentialStream**>(band), m_Pixels, begin, end));
        // Advanced only once the band exists, so a failed creation does not skip rows.
        m_NextRow += count;
        *rows = count;
        return S_OK;
    }

private:
    // Returns a new BSTR that the caller frees.
    static HRESULT CopyString(const char16_t* text, BSTR* out)
    {
        RETURN_IF_NULL(out);
        *out = SysAllocString(text);
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    // The encoded bytes from the stream's position, at most the data size when one was set.
    HRESULT ReadAll(IStream& stream, std::vector<std::uint8_t>& bytes) const
    {
        // A given size can lower the limit but not raise it above kMaxEncodedBytes.
        const std::uint64_t limit = m_DataSize ? std::min(m_DataSize, kMaxEncodedBytes) : kMaxEncodedBytes;
        std::uint8_t chunk[65536];
        while (bytes.size() < limit) {
            // Asks for no more than the limit still allows: a data size of 100000 is read as 65536
            // and then 34464 bytes.
            const auto want = static_cast<ULONG>(std::min<std::uint64_t>(sizeof chunk, limit - bytes.size()));
            ULONG read = 0;
            const HRESULT hr = stream.Read(chunk, want, &read);
            if (FAILED(hr))
                return hr;
            bytes.insert(bytes.end(), chunk, chunk + read);
            // A short read is taken as the end of the stream.
            if (read < want)
                break;
        }
        return bytes.empty() ? E_FAIL : S_OK;
    }

    // Held by reference, so the format must outlive the decoder.
    const DecoderFormat& m_Format;
    ULONGLONG m_DataSize = 0;
    std::vector<std::uint8_t> m_Bytes;
    std::shared_ptr<const RasterInfo> m_Info;
    std::shared_ptr<const Pixels> m_Pixels;
    // The first row of the next band, from 0 up to the image height.
    std::int64_t m_NextRow = 0;
};

} // namespace

// The object is null unless the decoder answers riid.
HRESULT CreateDecoder(const DecoderFormat& format, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    return Kw::Guard([&] {
        auto decoder = Kw::MakeObject<Decoder>(format);
        return decoder->QueryInterface(riid, object);
    });
}

} // namespace codecs
