/*
 * Holds one encoded image, either as a position in a caller's stream or as a private copy of its
 * bytes, together with the decoder that reads it. Each way of loading ends in DecodeImageInfo,
 * which finds the decoder, asks its frame for size, resolution and kind, and stores the results
 * once all of those steps have succeeded. Saving and cloning work from the encoded bytes, which
 * are never re-encoded: they run for m_EncodedSize bytes from m_StartPosition in m_ipStream.
 * m_Mutex guards the explicit and the derived colour space, the latter being worked out on first
 * request. Inside a recording the explicit colour space is stored apart from the image, so
 * ItemLoad has to run before LoadReferences.
 */
#include "raster/Image.h"

#include <ZNTRecording.h>

#include "color/ColorManagement.h"
#include "color/ObjectStreams.h"
#include "frame/RecordFraming.h"
#include "raster/ImageDecoderRegistry.h"
#include "raster/TextureBrush.h"

#include <Kestrum/Geometry.h>
#include <KwCore/Stream.h>
#include <ZNTErrors.h>
#include <ZNTPlatform/Utf8.h>
#include <ZNTStreams.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

constexpr char kInternalMimeType[] = "image/x-tovu-zntb";
constexpr std::uint8_t kFlagNoColorSpace = 1;
constexpr std::uint8_t kFlagPremultiplied = 2;

HRESULT SeekTo(IStream* stream, ULONGLONG position)
{
    return stream->Seek(LARGE_INTEGER{static_cast<LONGLONG>(position)}, STREAM_SEEK_SET, nullptr);
}

// Copies exactly count bytes; anything less is a failure.
HRESULT CopyExactly(IStream* from, IStream* to, ULONGLONG count)
{
    // CopyTo may succeed although the source ended early, so the counts decide: with 5000 bytes
    // asked for and 4200 left, read is 4200 and the result is E_FAIL.
    ULARGE_INTEGER read{}, written{};
    RETURN_IF_FAILED(from->CopyTo(to, ULARGE_INTEGER{count}, &read, &written));
    return read.QuadPart == count && written.QuadPart == count ? S_OK : E_FAIL;
}

// VARIANT_TRUE is -1, not 1, so a bool must not simply be cast to VARIANT_BOOL.
VARIANT_BOOL Answer(bool value)
{
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

} // namespace

ZNTImage::ZNTImage(IUnknown* outer) noexcept
    : tovu::Unknown<ZNTImage, IZNTImage, PersistStreamForwarder, FileItemForwarder, CancelTrackerSupport,
        ZNTFTMarshaller>(outer)
{ }

ZNTImage::~ZNTImage() = default;

namespace {

// Answers QueryInterface with the object itself, for the library's own code.
constexpr GUID kImageImplementationId = {0x3B8E5F27, 0xC1D4, 0x5A69, {0x9E, 0x02, 0x4F, 0x7B, 0x13, 0xA6, 0xD8, 0x51}};

} // namespace

// Returns a borrowed pointer: the reference that QueryInterface added is given back before
// returning, so a caller that wants to keep the image must add its own. Null for a null object and
// for objects that don't know the private id.
ZNTImage* ZNTImage::FromInterface(IUnknown* object) noexcept
{
    void* found = nullptr;
    if (!object || FAILED(object->QueryInterface(kImageImplementationId, &found)) || !found)
        return nullptr;
    auto* image = static_cast<ZNTImage*>(found);
    // The caller's reference keeps the image alive.
    image->Release();
    return image;
}

HRESULT ZNTImage::QueryOtherInterface(REFIID riid, void** object)
{
    // The pointer handed out is the ZNTImage itself, not one of its interface bases, because
    // FromInterface casts the void pointer straight back to ZNTImage. An adjusted base pointer
    // here would break that cast.
    if (riid == kImageImplementationId) {
        AddRef();
        *object = this;
        return S_OK;
    }
    if (!(riid == IID_IPersist))
        return E_NOINTERFACE;
    // The cast goes by way of PersistStreamForwarder to fix which base supplies the IPersist that
    // callers get.
    auto* persist = static_cast<IPersist*>(static_cast<PersistStreamForwarder*>(this));
    persist->AddRef();
    *object = persist;
    return S_OK;
}

HRESULT ZNTImage::GetCLSID(CLSID* classId)
{
    RETURN_IF_NULL(classId);
    *classId = CLSID_ZNTImage;
    return S_OK;
}

HRESULT ZNTImage::GetClassID(CLSID* classId)
{
    return GetCLSID(classId);
}

// Returns the image to the empty state with 96 dpi. The colour spaces are not touched here;
// DecodeImageInfo drops them under the lock, and get_ColorSpace hands out none while m_bHasData is
// false.
void ZNTImage::Reset() noexcept
{
    m_ipDecoder.Reset();
    m_ipStream.Reset();
    m_bDirty = true;
    m_bHasData = false;
    m_Width = m_Height = 0;
    m_ResolutionX = m_ResolutionY = 96.0;
    m_EncodedSize = 0;
    m_bPremultiplied = false;
    m_bInternalFormat = false;
    m_StartPosition = 0;
}

// ---- Finding the decoder -----------------------------------------------------------

HRESULT ZNTImage::DecodeImageInfo(const char16_t* typeKey, IStream* stream, ULONGLONG byteCount, bool keepStream)
{
    {
        // A colour space belongs to the bytes it was set or derived for, so both go before new
        // data is looked at. A caller who wants an explicit space must therefore set it after
        // loading.
        const std::lock_guard lock(m_Mutex);
        m_ipExplicitColorSpace.Reset();
        m_ipDerivedColorSpace.Reset();
    }
    // The image counts as empty from here until the members are stored at the end, so each failure
    // in between leaves m_bHasData false. A null stream stops after this clearing and is a
    // success: it just empties the image.
    m_bInternalFormat = false;
    m_ipDecoder.Reset();
    m_ipStream.Reset();
    m_bDirty = true;
    m_bHasData = false;
    m_EncodedSize = 0;
    if (!stream)
        return S_OK;

    // With keepStream the search works on a clone with its own seek position; without it, source
    // is the caller's stream itself. A clone starts at the position of its original, so start is
    // the same in both cases.
    Kw::ComPtr<IStream> source(stream);
    if (keepStream)
        RETURN_IF_FAILED(stream->Clone(source.Put()));
    ULARGE_INTEGER start{};
    RETURN_IF_FAILED(source->Seek(LARGE_INTEGER{0}, STREAM_SEEK_CUR, &start));

    Kw::ComPtr<IUnknown> found;
    {
        // The decoder search may be long: let this image's cancel tracker reach it.
        auto support = source.As<ICancelTrackerSupport>();
        Kw::ComPtr<ICancelTracker> previous;
        if (support) {
            support->get_CancelTracker(previous.Put());
            support->putref_CancelTracker(GetCancelTrackerRef().Get());
        }
        // The result is kept rather than returned at once, so that the stream gets its previous
        // tracker back even when no decoder is found. Returning early would leave this image's
        // tracker on a stream that may be the caller's.
        const HRESULT hr = FindImageDecoder(typeKey, source.Get(), byteCount, found.Put());
        if (support)
            support->putref_CancelTracker(previous.Get());
        RETURN_IF_FAILED(hr);
    }
    auto decoderType = Kw::QueryAs<IZNTImageDecoderType>(found.Get());
    if (!decoderType)
        return E_NOINTERFACE;

    Kw::ComPtr<IStream> encoded;
    Kw::ComPtr<IZNTImageDecoderType> decoder;
    // The kept stream needs no copying: the decoder that was found stays in use, and
    // m_StartPosition remembers where in the stream the image begins.
    if (keepStream) {
        RETURN_IF_FAILED(source->Clone(encoded.Put()));
        decoder = decoderType;
        m_StartPosition = start.QuadPart;
    } else {
        // Copy the bytes, so that the caller may close its stream.
        RETURN_IF_FAILED(SeekTo(source.Get(), start.QuadPart));
        RETURN_IF_FAILED(CreateTemporaryZNTStream(byteCount, 131072, 131072, encoded.Put(), nullptr, nullptr));
        RETURN_IF_FAILED(CopyExactly(source.Get(), encoded.Get(), byteCount));
        auto original = decoderType.As<IZNTImageDecoder>();
        if (!original)
            return E_NOINTERFACE;
        // The decoder that was found was set up on the caller's stream. A fresh instance of the
        // same kind is bound to the copy instead, so nothing in this image depends on the caller's
        // stream afterwards.
        Kw::ComPtr<IUnknown> fresh;
        RETURN_IF_FAILED(original->CreateInstance(fresh.Put()));
        auto freshDecoder = Kw::QueryAs<IZNTImageDecoder>(fresh.Get());
        if (!freshDecoder)
            return E_NOINTERFACE;
        // The decoder reads through a clone of its own. CopyEncoded moves the position of encoded,
        // which becomes m_ipStream, and must not shift the decoder's place. The clone is wound
        // back because the copying left encoded at its end.
        Kw::ComPtr<IStream> reader;
        RETURN_IF_FAILED(encoded->Clone(reader.Put()));
        RETURN_IF_FAILED(SeekTo(reader.Get(), 0));
        // The size is given before Initialize; Clone keeps the same order.
        RETURN_IF_FAILED(freshDecoder->SetDataSize(byteCount));
        RETURN_IF_FAILED(freshDecoder->Initialize(reader.Get()));
        decoder = Kw::QueryAs<IZNTImageDecoderType>(fresh.Get());
        m_StartPosition = 0;
    }

    auto imageDecoder = decoder.As<IZNTImageDecoder>();
    Kw::ComPtr<IUnknown> frameObject;
    RETURN_IF_FAILED(imageDecoder->GetFrame(frameObject.Put()));
    auto frame = Kw::QueryAs<IZNTImageFrame>(frameObject.Get());
    if (!frame)
        return E_NOINTERFACE;
    char mime[128];
    ULONG mimeLength = 0;
    // A length above the buffer size means the name did not fit. The check also bounds the
    // string_view built from mime and mimeLength below, which does not look for a terminator.
    if (FAILED(decoder->GetMimeType(sizeof mime, mime, &mimeLength)) || mimeLength > sizeof mime)
        return E_FAIL;

    double width = 0, height = 0, dpiX = 0, dpiY = 0;
    ULONG kind = 0;
    RETURN_IF_FAILED(frame->GetSize(&width, &height));
    RETURN_IF_FAILED(frame->GetResolution(&dpiX, &dpiY));
    RETURN_IF_FAILED(frame->get_Kind(&kind));
    // Stays false for a frame that is no raster source and for one that cannot answer.
    bool premultiplied = false;
    if (auto raster = frame.As<IZNTRasterSource>()) {
        VARIANT_BOOL answer = VARIANT_FALSE;
        if (SUCCEEDED(raster->get_IsPremultiplied(&answer)))
            premultiplied = answer != VARIANT_FALSE;
    }

    // Nothing before this point stores a result apart from m_StartPosition, so a decoder that
    // fails halfway cannot leave a mixture of old and new data.
    m_ipDecoder = std::move(decoder);
    m_ipStream = std::move(encoded);
    m_bInternalFormat = std::string_view(mime, mimeLength) == kInternalMimeType;
    m_bHasData = true;
    m_EncodedSize = byteCount;
    m_Width = width;
    m_Height = height;
    // A frame that reports no resolution gets 96 dpi, each axis by itself: 0 by 300 becomes 96 by
    // 300.
    m_ResolutionX = dpiX == 0 ? 96.0 : dpiX;
    m_ResolutionY = dpiY == 0 ? 96.0 : dpiY;
    m_Kind = kind;
    m_bPremultiplied = premultiplied;
    // Leaves the caller's stream just behind the image, wherever the decoder or the copying left
    // it: an image of 5000 bytes that starts at 100 ends with the stream at 5100. ReadPersisted
    // relies on this to read the fields that follow the encoded bytes.
    return SeekTo(stream, start.QuadPart + byteCount);
}

HRESULT ZNTImage::LoadEncoded(BSTR typeKey, IStream* stream, ULONGLONG byteCount, VARIANT_BOOL keepStream)
{
    if (!typeKey || !stream)
        return E_POINTER;
    return Kw::Guard([&] { return DecodeImageInfo(typeKey, stream, byteCount, keepStream != VARIANT_FALSE); });
}

HRESULT ZNTImage::LoadFromFile(BSTR path, VARIANT_BOOL keepStream)
{
    if (!path || SysStringLen(path) == 0)
        return ZNT_E_EMPTY_FILE_NAME;
    return Kw::Guard([&]() -> HRESULT {
        // Emptying the image first means that a file that cannot be opened leaves no earlier image
        // behind.
        Reset();
        const std::u16string file(path, SysStringLen(path));
        // The text after the last dot is the type key for the decoder search: "scan.old.png" gives
        // "png". A name without a dot passes null, not an empty key.
        const auto dot = file.rfind(u'.');
        const std::u16string key = dot == std::u16string::npos ? std::u16string() : file.substr(dot + 1);
        Kw::ComPtr<IStream> stream;
        RETURN_IF_FAILED(
            CreateZNTFileStream(file.c_str(), tovuZNTFileStreamModeRead, 0, 131072, stream.Put(), nullptr));
        STATSTG statistics{};
        RETURN_IF_FAILED(stream->Stat(&statistics, STATFLAG_NONAME));
        return DecodeImageInfo(dot == std::u16string::npos ? nullptr : key.c_str(), stream.Get(),
            statistics.cbSize.QuadPart, keepStream != VARIANT_FALSE);
    });
}

// ---- Internal raster data ------------------------------------------------------------

HRESULT ZNTImage::BuildInternalRaster(IUnknown* rasterSource, ULONG capacity, BYTE* buffer, BYTE** pixels,
    ULONG* pixelBytes, Kw::ComPtr<IStream>* pixelStream)
{
    // Lays out header, palette and pixels in one block of memory and loads the image from it. The
    // header and palette are written here; the pixel area is handed out for the caller to fill.
    auto source = Kw::QueryAs<IZNTRasterSource>(rasterSource);
    if (!source)
        return E_POINTER;
    ULONGLONG size = 0;
    RETURN_IF_FAILED(source->get_DataSize(&size));
    // The lower bound keeps the subtraction for pixelBytes from wrapping below zero, and the upper
    // one makes the result fit its 32-bit ULONG.
    if (size < sizeof(ZNT_BitmapHeader) || size > 0xFFFFFFFFull)
        return ZNT_E_VALUE_OUT_OF_RANGE;

    Kw::ComPtr<IStream> stream;
    BYTE* data = nullptr;
    std::vector<BYTE> palette;
    // In a caller's buffer the size must fit the given capacity, and no palette is fetched; the
    // pixels then follow the header directly.
    if (buffer) {
        if (size > capacity)
            return E_INVALIDARG;
        RETURN_IF_FAILED(CreateZNTMemoryStreamOnMemory(buffer, size, false, stream.Put()));
        data = buffer;
    } else {
        LONG format = 0;
        if (SUCCEEDED(source->get_PixelFormat(&format)) && format <= 8) {
            LONG byteSize = 0, count = 0;
            void* entries = nullptr;
            // The entries come as task memory that this code has to free, so they are copied into
            // palette first.
            if (source->GetPalette(&byteSize, &entries, &count) == S_OK && entries) {
                palette.assign(static_cast<BYTE*>(entries), static_cast<BYTE*>(entries) + byteSize);
                CoTaskMemFree(entries);
                // The palette is counted in before the stream is created, to make room for it. One
                // of 1024 bytes raises size and the pixel offset by 1024 each, so pixelBytes
                // remains the source's data size less the header.
                size += palette.size();
            }
        }
        RETURN_IF_FAILED(CreateZNTMemoryStream(static_cast<LONGLONG>(size), stream.Put()));
        auto access = stream.As<IZNTMemoryStreamAccess>();
        if (!access)
            return E_NOINTERFACE;
        RETURN_IF_FAILED(access->get_DataPointer(&data));
    }
    ZNT_BitmapHeader header{};
    std::memcpy(header.magic, kZNTBitmapMagic, 4);
    RETURN_IF_FAILED(source->ReadHeader(sizeof header, &header));
    std::memcpy(data, &header, sizeof header);
    if (!palette.empty())
        std::memcpy(data + sizeof header, palette.data(), palette.size());

    // Header and palette must be in memory by now, since the decoder reads them. keepStream is
    // true so that the image goes on using this stream; a copy would take the bytes before the
    // caller has filled in the pixels.
    RETURN_IF_FAILED(DecodeImageInfo(u"zntb", stream.Get(), size, true));
    const std::size_t offset = sizeof header + palette.size();
    if (pixels)
        *pixels = data + offset;
    if (pixelBytes)
        *pixelBytes = static_cast<ULONG>(size - offset);
    if (pixelStream)
        RETURN_IF_FAILED(CreateZNTMemoryStreamOnMemory(data + offset, size - offset, false, pixelStream->Put()));
    return S_OK;
}

HRESULT ZNTImage::CreateFromRasterSource(IUnknown* rasterSource, IUnknown** sourceStream, IStream** pixelStream)
{
    Kw::ClearOut(sourceStream);
    Kw::ClearOut(pixelStream);
    return Kw::Guard([&]() -> HRESULT {
        // The pixel stream stays in a local pointer until the other output has succeeded, so a
        // failure hands out nothing the caller would have to release.
        Kw::ComPtr<IStream> pixels;
        RETURN_IF_FAILED(BuildInternalRaster(rasterSource, 0, nullptr, nullptr, nullptr, &pixels));
        if (sourceStream)
            RETURN_IF_FAILED(m_ipStream.CopyTo(reinterpret_cast<IStream**>(sourceStream)));
        if (pixelStream)
            *pixelStream = pixels.Detach();
        return S_OK;
    });
}

HRESULT ZNTImage::CreateFromRasterSourceInBuffer(
    IUnknown* rasterSource, ULONG capacity, BYTE* buffer, void** pixels, ULONG* pixelBytes)
{
    Kw::ClearOut(pixels);
    if (!buffer)
        return E_POINTER;
    return Kw::Guard([&] {
        return BuildInternalRaster(
            rasterSource, capacity, buffer, reinterpret_cast<BYTE**>(pixels), pixelBytes, nullptr);
    });
}

// ---- Simple properties ---------------------------------------------------------------

HRESULT ZNTImage::get_IsEmpty(VARIANT_BOOL* empty)
{
    if (empty)
        *empty = Answer(!m_bHasData);
    // The answer is also the return value: S_OK for empty, S_FALSE for an image with data. Both
    // are success codes, so test for S_OK and not with SUCCEEDED. The out pointer may be null.
    return m_bHasData ? S_FALSE : S_OK;
}

HRESULT ZNTImage::SetDirty()
{
    m_bDirty = true;
    return S_OK;
}

HRESULT ZNTImage::get_EncodedSize(ULONGLONG* size)
{
    RETURN_IF_NULL(size);
    *size = m_EncodedSize;
    return S_OK;
}

HRESULT ZNTImage::GetSize(double* width, double* height)
{
    if (width)
        *width = m_Width;
    if (height)
        *height = m_Height;
    return S_OK;
}

HRESULT ZNTImage::GetResolution(double* x, double* y)
{
    if (x)
        *x = m_ResolutionX;
    if (y)
        *y = m_ResolutionY;
    return S_OK;
}

HRESULT ZNTImage::get_ImageKind(ULONG* kind)
{
    RETURN_IF_NULL(kind);
    *kind = m_Kind;
    return S_OK;
}

HRESULT ZNTImage::get_Decoder(IUnknown** decoder)
{
    if (!Kw::ClearOut(decoder))
        return E_POINTER;
    if (!m_ipDecoder)
        return ZNT_E_NO_IMAGE_DECODER;
    return m_ipDecoder->QueryInterface(IID_IZNTImageDecoder, reinterpret_cast<void**>(decoder));
}

HRESULT ZNTImage::get_IsPremultiplied(VARIANT_BOOL* premultiplied)
{
    if (premultiplied)
        *premultiplied = Answer(m_bPremultiplied);
    // S_OK for yes and S_FALSE for no, as in get_IsEmpty.
    return m_bPremultiplied ? S_OK : S_FALSE;
}

HRESULT ZNTImage::put_IsPremultiplied(VARIANT_BOOL premultiplied)
{
    // Changes how the pixels are described, not the pixels. The value is saved with the image and
    // takes precedence over the decoder's when it is loaded again.
    m_bPremultiplied = premultiplied != VARIANT_FALSE;
    return S_OK;
}

HRESULT ZNTImage::GetImageRect(Kestrum::DRect* rect)
{
    RETURN_IF_NULL(rect);
    // A decoder that knows its bounds may give a rectangle that does not start at the origin;
    // otherwise it is the image's size from (0, 0).
    if (auto bounds = m_ipDecoder.As<IZNTImageBoundsProvider>())
        return bounds->GetImageRect(rect);
    *rect = Kestrum::DRect(0, 0, m_Width, m_Height);
    return S_OK;
}

HRESULT ZNTImage::putref_CancelTracker(ICancelTracker* tracker)
{
    // The tracker is kept even while the image is empty, and DecodeImageInfo lends it to the
    // stream during the next decoder search.
    SetCancelTracker(tracker);
    if (m_bHasData) {
        if (auto support = m_ipStream.As<ICancelTrackerSupport>())
            support->putref_CancelTracker(tracker);
        if (auto support = m_ipDecoder.As<ICancelTrackerSupport>())
            support->putref_CancelTracker(tracker);
    }
    return S_OK;
}

// ---- Colour space --------------------------------------------------------------------

HRESULT ZNTImage::putref_ColorSpace(IZNTColorSpace* space, LONG flag)
{
    // Loading clears the colour spaces, so one set on an empty image would be lost; it is refused
    // instead.
    if (!m_bHasData)
        return ZNT_E_INVALID_OPERATION;
    const std::lock_guard lock(m_Mutex);
    // Null takes the explicit space away, and get_ColorSpace goes back to the derived one.
    m_ipExplicitColorSpace = space;
    m_ColorSpaceFlag = flag;
    return S_OK;
}

HRESULT ZNTImage::get_ColorSpace(IZNTColorSpace** space, LONG* flag)
{
    if (!Kw::ClearOut(space))
        return E_POINTER;
    // 1 is what callers get when there is no data; an image with data overwrites it with its own
    // flag below.
    if (flag)
        *flag = 1;
    if (!m_bHasData)
        return S_OK;
    {
        const std::lock_guard lock(m_Mutex);
        // The explicit space goes before the derived one. A derived space is found here on later
        // calls, so the decoder is asked again only after the next load or LoadReferences.
        if (m_ipExplicitColorSpace || m_ipDerivedColorSpace) {
            if (flag)
                *flag = m_ColorSpaceFlag;
            return (m_ipExplicitColorSpace ? m_ipExplicitColorSpace : m_ipDerivedColorSpace).CopyTo(space);
        }
    }
    // Derived outside the lock; two threads may both derive it, and the last store wins.
    Kw::ComPtr<IZNTColorSpace> derived;
    LONG derivedFlag = 1;
    tovuZNTColorSpaceType rasterType = tovuZNTColorSpaceTypeRGB;
    Kw::ComPtr<IUnknown> frameObject;
    if (auto decoder = m_ipDecoder.As<IZNTImageDecoder>(); decoder && SUCCEEDED(decoder->GetFrame(frameObject.Put()))) {
        auto raster = Kw::QueryAs<IZNTRasterSource>(frameObject.Get());
        if (raster)
            raster->GetColorType(&rasterType, nullptr);
        if (auto frame = Kw::QueryAs<IZNTImageFrame>(frameObject.Get())) {
            Kw::ComPtr<IZNTColorSpace> embedded;
            LONG embeddedFlag = 1;
            if (frame->GetEmbeddedColorSpace(embedded.Put(), &embeddedFlag) == S_OK && embedded) {
                tovuZNTColorSpaceType embeddedType{};
                // An embedded space counts only if its type is that of the pixels: an RGB profile
                // in a CMYK raster is passed over and the default for CMYK is taken below. A frame
                // that is no raster has no pixel type to compare, so any embedded space whose type
                // can be read will do.
                if (SUCCEEDED(embedded->get_ColorSpaceType(&embeddedType)) && (!raster || embeddedType == rasterType)) {
                    derived = std::move(embedded);
                    derivedFlag = embeddedFlag;
                }
            }
        }
    }
    if (!derived)
        RETURN_IF_FAILED(ZntColor::ZNTColorManagement::Instance().QueryEmbeddedColorSpace(rasterType, derived.Put()));
    const std::lock_guard lock(m_Mutex);
    m_ipDerivedColorSpace = derived;
    // Another thread may have set an explicit space while this one was deriving. Its flag then
    // stays, and the return below hands out that space rather than the derived one.
    if (!m_ipExplicitColorSpace)
        m_ColorSpaceFlag = derivedFlag;
    if (flag)
        *flag = m_ColorSpaceFlag;
    return (m_ipExplicitColorSpace ? m_ipExplicitColorSpace : m_ipDerivedColorSpace).CopyTo(space);
}

// ---- Clone and texture brush -----------------------------------------------------------

HRESULT ZNTImage::Clone(IZNTImage** clone)
{
    if (!Kw::ClearOut(clone))
        return E_POINTER;
    return Kw::Guard([&]() -> HRESULT {
        // The copy has its own stream position and decoder instance but shares the colour space
        // objects. It is held by a smart pointer until the end, so each early return releases the
        // half-filled copy.
        auto copy = Kw::ComPtr<ZNTImage>::Adopt(new ZNTImage());
        copy->m_Kind = m_Kind;
        copy->m_Width = m_Width;
        copy->m_Height = m_Height;
        copy->m_ResolutionX = m_ResolutionX;
        copy->m_ResolutionY = m_ResolutionY;
        copy->m_EncodedSize = m_EncodedSize;
        copy->m_bPremultiplied = m_bPremultiplied;
        copy->m_bDirty = m_bDirty;
        copy->m_bHasData = m_bHasData;
        copy->m_StartPosition = m_StartPosition;
        {
            const std::lock_guard lock(m_Mutex);
            copy->m_ipExplicitColorSpace = m_ipExplicitColorSpace;
            copy->m_ipDerivedColorSpace = m_ipDerivedColorSpace;
            copy->m_ColorSpaceFlag = m_ColorSpaceFlag;
        }
        if (m_bHasData && m_ipStream && m_ipDecoder) {
            Kw::ComPtr<IStream> stream;
            // A cloned stream has its own seek position, so reading the copy does not move this
            // image's stream. It is set to the first encoded byte before the new decoder is
            // initialised on it.
            RETURN_IF_FAILED(m_ipStream->Clone(stream.Put()));
            RETURN_IF_FAILED(SeekTo(stream.Get(), m_StartPosition));
            if (auto support = stream.As<ICancelTrackerSupport>())
                support->putref_CancelTracker(GetCancelTrackerRef().Get());
            Kw::ComPtr<IUnknown> fresh;
            RETURN_IF_FAILED(m_ipDecoder.As<IZNTImageDecoder>()->CreateInstance(fresh.Put()));
            auto decoder = Kw::QueryAs<IZNTImageDecoder>(fresh.Get());
            if (!decoder)
                return E_NOINTERFACE;
            RETURN_IF_FAILED(decoder->SetDataSize(m_EncodedSize));
            RETURN_IF_FAILED(decoder->Initialize(stream.Get()));
            copy->m_ipDecoder = Kw::QueryAs<IZNTImageDecoderType>(fresh.Get());
            copy->m_ipStream = std::move(stream);
            copy->m_bInternalFormat = m_bInternalFormat;
        }
        copy->SetCancelTracker(GetCancelTrackerRef().Get());
        *clone = copy.Detach();
        return S_OK;
    });
}

HRESULT ZNTImage::CreateTextureBrush(IZNTColorMap* colorMap, IZNTColor* tint, IZNTTextureBrush** brush)
{
    if (!Kw::ClearOut(brush))
        return E_POINTER;
    if (!m_bHasData)
        return ZNT_E_IMAGE_HAS_NO_DATA;
    // The limit holds for each side and includes 2048 itself: 2048 by 2048 passes, 2049 by 1 does
    // not.
    if (m_Width > 2048.0 || m_Height > 2048.0)
        return ZNT_E_VALUE_OUT_OF_RANGE;
    return Kw::Guard([&] {
        *brush = Kw::MakeObject<ZNT::ZNTRasterTextureBrush>(this, colorMap, tint).Detach();
        return S_OK;
    });
}

// ---- Encoded bytes and files -----------------------------------------------------------

HRESULT ZNTImage::CopyEncoded(IStream* target) const
{
    // Although const, this moves the position of the shared stream object. It is wound back after
    // a failed copy too, and the copy's error is reported before one from the winding back.
    RETURN_IF_FAILED(SeekTo(m_ipStream.Get(), m_StartPosition));
    const HRESULT hr = CopyExactly(m_ipStream.Get(), target, m_EncodedSize);
    const HRESULT rewound = SeekTo(m_ipStream.Get(), m_StartPosition);
    RETURN_IF_FAILED(hr);
    return rewound;
}

HRESULT ZNTImage::SaveEncoded(IStream* stream)
{
    RETURN_IF_NULL(stream);
    // An image without encoded bytes writes nothing and says so with S_FALSE, whereas SaveToFile
    // returns S_OK and creates no file.
    if (!m_ipStream)
        return S_FALSE;
    return CopyEncoded(stream);
}

HRESULT ZNTImage::SaveToFile(BSTR path)
{
    if (!path || SysStringLen(path) == 0)
        return ZNT_E_EMPTY_FILE_NAME;
    if (!m_bHasData || !m_ipStream)
        return S_OK;
    return Kw::Guard([&]() -> HRESULT {
        const std::u16string file(path, SysStringLen(path));
        HRESULT hr;
        {
            // The block makes sure the stream is released before the file may be deleted below.
            Kw::ComPtr<IStream> stream;
            hr = CreateZNTFileStream(file.c_str(), tovuZNTFileStreamModeCreate, static_cast<LONGLONG>(m_EncodedSize),
                131072, stream.Put(), nullptr);
            if (SUCCEEDED(hr))
                hr = CopyEncoded(stream.Get());
            if (SUCCEEDED(hr))
                hr = stream->Commit(0);
        }
        // A copy that breaks off partway must not leave a truncated file that looks like an image.
        if (FAILED(hr))
            ::unlink(Platform::ToUtf8(file).c_str());
        return hr;
    });
}

// ---- The persisted form ------------------------------------------------------------------

HRESULT ZNTImage::WritePersisted(IStream* stream, bool withColorSpace) const
{
    if (!stream)
        return S_OK;
    if (!m_ipStream)
        return S_FALSE;
    // The order written is header, tagged blob size, encoded bytes, colour space flag and, if
    // asked for, the colour space. ReadPersisted reads in exactly this order, so a change here
    // needs the same change there.
    ZNTF_ImageHeader header;
    header.dataSize = m_EncodedSize;
    // The bits combine: a premultiplied image without an explicit space gives 1 | 2 = 3, a
    // straight one with an explicit space gives 0.
    header.flags = static_cast<std::uint8_t>(
        (m_ipExplicitColorSpace ? 0 : kFlagNoColorSpace) | (m_bPremultiplied ? kFlagPremultiplied : 0));
    if (auto info = m_ipDecoder.As<IZNTImageDecoderInfo>()) {
        BSTR name = nullptr;
        const HRESULT hr = info->get_TypeName(&name);
        // The name is copied so that the BSTR can be freed before any return.
        const std::u16string typeName(name ? name : u"", name ? SysStringLen(name) : 0);
        SysFreeString(name);
        if (FAILED(hr) || typeName.empty())
            return E_NOTIMPL;
        // At most size - 1 characters are taken, since ReadPersisted reads the name up to its
        // terminator. Longer names are cut.
        std::copy_n(typeName.begin(), std::min<std::size_t>(typeName.size(), header.typeName.size() - 1),
            header.typeName.begin());
    }
    Kw::StreamWriter writer(stream);
    RETURN_IF_FAILED(header.Write(writer));
    RETURN_IF_FAILED(ZNTF_Blob(m_EncodedSize).WriteTagged(writer));
    RETURN_IF_FAILED(CopyEncoded(stream));
    RETURN_IF_FAILED(writer.Write(static_cast<std::uint32_t>(m_ColorSpaceFlag)));
    if (withColorSpace)
        RETURN_IF_FAILED(ZntColor::SaveColorSpace(stream, m_ipExplicitColorSpace.Get()));
    return S_OK;
}

HRESULT ZNTImage::ReadPersisted(IStream* stream, bool keepStream, bool withColorSpace)
{
    RETURN_IF_NULL(stream);
    Reset();
    const HRESULT hr = Kw::Guard([&]() -> HRESULT {
        Kw::StreamReader reader(stream);
        ZNTF_ImageHeader header;
        RETURN_IF_FAILED(header.Read(reader));
        ZNTF_Blob blob;
        RETURN_IF_FAILED(blob.ReadTagged(reader));
        if (blob.Size() == 8)
            return E_FAIL;
        const std::u16string typeName(header.typeName.data());
        RETURN_IF_FAILED(DecodeImageInfo(typeName.c_str(), stream, header.dataSize, keepStream));
        // This has to follow DecodeImageInfo, which sets the member from the decoder. The stored
        // flag wins, so a value set through put_IsPremultiplied survives saving and loading.
        m_bPremultiplied = (header.flags & kFlagPremultiplied) != 0;
        std::uint32_t flag = 0;
        // DecodeImageInfo has left the stream right behind the encoded bytes, where the flag lies.
        RETURN_IF_FAILED(Kw::StreamReader(stream).Read(flag));
        Kw::ComPtr<IZNTColorSpace> space;
        if (withColorSpace)
            RETURN_IF_FAILED(ZntColor::LoadColorSpace(stream, true, space.Put()));
        // Stored after decoding, which would have cleared it. Without withColorSpace the space is
        // null here, and LoadReferences supplies it later.
        const std::lock_guard lock(m_Mutex);
        m_ColorSpaceFlag = static_cast<LONG>(flag);
        m_ipExplicitColorSpace = std::move(space);
        return S_OK;
    });
    // A failure after decoding, such as a stream that ends before the flag, would otherwise leave
    // a loaded image behind an error code.
    if (FAILED(hr))
        Reset();
    return hr;
}

HRESULT ZNTImage::LoadPersisted(IStream* stream, VARIANT_BOOL keepStream)
{
    return ReadPersisted(stream, keepStream != VARIANT_FALSE, true);
}

HRESULT ZNTImage::SavePersisted(IStream* stream)
{
    return Kw::Guard([&] { return WritePersisted(stream, true); });
}

HRESULT ZNTImage::IsDirty()
{
    // A freshly loaded image is dirty as well; the flag goes down on a save that is asked to clear
    // it.
    return m_bDirty ? S_OK : S_FALSE;
}

HRESULT ZNTImage::PersistLoad(IStream* stream)
{
    return ReadPersisted(stream, false, true);
}

HRESULT ZNTImage::PersistSave(IStream* stream, BOOL clearDirty)
{
    const HRESULT hr = Kw::Guard([&] { return WritePersisted(stream, true); });
    // Compared with S_OK and not tested with SUCCEEDED: S_FALSE means that there were no bytes to
    // write, and the image then stays dirty.
    if (hr == S_OK && clearDirty)
        m_bDirty = false;
    return hr;
}

HRESULT ZNTImage::GetSizeMax(ULARGE_INTEGER* size)
{
    RETURN_IF_NULL(size);
    size->QuadPart = m_EncodedSize + 69;
    return S_OK;
}

HRESULT ZNTImage::ItemLoad(IStream* stream)
{
    // The colour space is not in this form of the stream; it comes from LoadReferences, which must
    // run afterwards because loading clears the explicit space.
    return ReadPersisted(stream, false, false);
}

HRESULT ZNTImage::ItemSave(IStream* stream, BOOL clearDirty)
{
    const HRESULT hr = Kw::Guard([&] { return WritePersisted(stream, false); });
    if (hr == S_OK && clearDirty)
        m_bDirty = false;
    return hr;
}

// The explicit colour space of an image inside a recording travels through the
// recording's caches: an ICC space as a list of one, a spot space as a null ICC
// space and the spot space.
HRESULT ZNTImage::SaveReferences(IZNTFileStorage* storage, IStream* stream)
{
    if (!storage || !stream)
        return E_POINTER;
    if (auto spot = Kw::QueryAs<IZNTSpotColorSpace>(m_ipExplicitColorSpace.Get())) {
        RETURN_IF_FAILED(storage->WriteReferenceCount(2));
        RETURN_IF_FAILED(storage->WriteICCColorSpace(nullptr));
        return storage->WriteSpotColorSpace(spot.Get());
    }
    RETURN_IF_FAILED(storage->WriteReferenceCount(1));
    // With no explicit space, or one that is not an ICC space, the query gives null and a null
    // entry is written, so the count of 1 still holds.
    return storage->WriteICCColorSpace(Kw::QueryAs<IZNTICCColorSpace>(m_ipExplicitColorSpace.Get()).Get());
}

HRESULT ZNTImage::LoadReferences(IZNTFileStorage* storage, IStream* stream)
{
    if (!storage || !stream)
        return E_POINTER;
    ULONG count = 0;
    RETURN_IF_FAILED(storage->ReadReferenceCount(&count));
    if (count > 2)
        return E_FAIL;
    Kw::ComPtr<IZNTColorSpace> space;
    Kw::ComPtr<IZNTICCColorSpace> icc;
    // The ICC entry is read for a spot space too, although it is null then: it comes first, and
    // the spot entry can't be reached without reading past it.
    RETURN_IF_FAILED(storage->ReadICCColorSpace(icc.Put(), VARIANT_TRUE));
    if (count == 2) {
        Kw::ComPtr<IZNTSpotColorSpace> spot;
        RETURN_IF_FAILED(storage->ReadSpotColorSpace(spot.Put()));
        space = Kw::QueryAs<IZNTColorSpace>(spot.Get());
    } else {
        space = Kw::QueryAs<IZNTColorSpace>(icc.Get());
    }
    {
        const std::lock_guard lock(m_Mutex);
        m_ipExplicitColorSpace = space;
        // A space derived earlier is dropped, so that an image whose reference is null derives its
        // space anew on the next request.
        m_ipDerivedColorSpace.Reset();
    }
    return storage->SkipReferences();
}
