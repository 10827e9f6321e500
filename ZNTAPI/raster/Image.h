// ZNTImage: encoded bytes, the decoder that reads them, and what it found.
#pragma once

#include "frame/ObjectBase.h"
#include <ZNTAPILib/PersistForwarders.h>

#include <KwCore/Locks.h>
#include <ZNTAPILib/CancelTrackerSupport.h>
#include <ZNTAPILib/FTMarshaller.h>
#include <ZNTImage.h>
#include <ZNTImageCodecs.h>

class ZNTImage final : public tovu::Unknown<ZNTImage, IZNTImage, PersistStreamForwarder, FileItemForwarder,
                           CancelTrackerSupport, ZNTFTMarshaller>
{
public:
    explicit ZNTImage(IUnknown* outer = nullptr) noexcept;
    ~ZNTImage();

    const WCHAR* GetClassNameW() override { return u"ZNTImage"; }
    // IPersist, reached through IPersistStream.
    HRESULT QueryOtherInterface(REFIID riid, void** object);

    // The object behind an interface, or null when it is not an image of this library.
    static ZNTImage* FromInterface(IUnknown* object) noexcept;
    // Held while the image's decoder decodes: one decoder serves every realisation of the
    // image, on any thread.
    Thread::recursive_mutex& DecoderMutex() const noexcept { return m_Mutex; }
    HRESULT GetCLSID(CLSID* classId) override;

    // IZNTImage
    HRESULT get_IsEmpty(VARIANT_BOOL* empty) override;
    HRESULT CreateFromRasterSource(IUnknown* rasterSource, IUnknown** sourceStream, IStream** pixelStream) override;
    HRESULT CreateFromRasterSourceInBuffer(
        IUnknown* rasterSource, ULONG capacity, BYTE* buffer, void** pixels, ULONG* pixelBytes) override;
    HRESULT SetDirty() override;
    HRESULT LoadPersisted(IStream* stream, VARIANT_BOOL keepStream) override;
    HRESULT SavePersisted(IStream* stream) override;
    HRESULT LoadEncoded(BSTR typeKey, IStream* stream, ULONGLONG byteCount, VARIANT_BOOL keepStream) override;
    HRESULT SaveEncoded(IStream* stream) override;
    HRESULT LoadFromFile(BSTR path, VARIANT_BOOL keepStream) override;
    HRESULT SaveToFile(BSTR path) override;
    HRESULT get_EncodedSize(ULONGLONG* size) override;
    HRESULT GetSize(double* width, double* height) override;
    HRESULT GetResolution(double* x, double* y) override;
    HRESULT get_ImageKind(ULONG* kind) override;
    HRESULT get_Decoder(IUnknown** decoder) override;
    HRESULT putref_ColorSpace(IZNTColorSpace* space, LONG flag) override;
    HRESULT get_ColorSpace(IZNTColorSpace** space, LONG* flag) override;
    HRESULT Clone(IZNTImage** clone) override;
    HRESULT CreateTextureBrush(IZNTColorMap* colorMap, IZNTColor* tint, IZNTTextureBrush** brush) override;
    HRESULT get_IsPremultiplied(VARIANT_BOOL* premultiplied) override;
    HRESULT put_IsPremultiplied(VARIANT_BOOL premultiplied) override;
    HRESULT GetImageRect(Kestrum::DRect* rect) override;

    // IPersistStream
    HRESULT GetClassID(CLSID* classId) override;
    HRESULT IsDirty() override;
    HRESULT PersistLoad(IStream* stream) override;
    HRESULT PersistSave(IStream* stream, BOOL clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

    // IZNTFileItem: the persisted form without the colour space, which travels as a reference.
    HRESULT ItemLoad(IStream* stream) override;
    HRESULT ItemSave(IStream* stream, BOOL clearDirty) override;
    HRESULT LoadReferences(IZNTFileStorage* storage, IStream* stream) override;
    HRESULT SaveReferences(IZNTFileStorage* storage, IStream* stream) override;

    // ICancelTrackerSupport: the tracker also reaches the encoded stream and the decoder.
    HRESULT putref_CancelTracker(ICancelTracker* tracker) override;

    // Whether the encoded bytes are the library's internal raster format.
    bool IsInternalFormat() const noexcept { return m_bInternalFormat; }
    // The encoded stream and where the bytes start in it; null without data.
    IStream* EncodedStream() const noexcept { return m_ipStream.Get(); }
    ULONGLONG StartPosition() const noexcept { return m_StartPosition; }

private:
    void Reset() noexcept;
    HRESULT DecodeImageInfo(const char16_t* typeKey, IStream* stream, ULONGLONG byteCount, bool keepStream);
    HRESULT BuildInternalRaster(IUnknown* rasterSource, ULONG capacity, BYTE* buffer, BYTE** pixels, ULONG* pixelBytes,
        Kw::ComPtr<IStream>* pixelStream);
    HRESULT CopyEncoded(IStream* target) const;
    HRESULT WritePersisted(IStream* stream, bool withColorSpace) const;
    HRESULT ReadPersisted(IStream* stream, bool keepStream, bool withColorSpace);

    Kw::ComPtr<IZNTColorSpace> m_ipExplicitColorSpace;
    Kw::ComPtr<IZNTColorSpace> m_ipDerivedColorSpace;
    LONG m_ColorSpaceFlag = 1;
    ULONG m_Kind = 0;
    double m_Width = 0;
    double m_Height = 0;
    ULONGLONG m_EncodedSize = 0;
    double m_ResolutionX = 96.0;
    double m_ResolutionY = 96.0;
    bool m_bDirty = true;
    bool m_bHasData = false;
    bool m_bPremultiplied = false;
    bool m_bInternalFormat = false;
    // Every object of this process is free-threaded, so both are held directly.
    Kw::ComPtr<IZNTImageDecoderType> m_ipDecoder;
    Kw::ComPtr<IStream> m_ipStream;
    ULONGLONG m_StartPosition = 0;
    mutable Thread::recursive_mutex m_Mutex; // guards the derived colour space and decoding
};
