// ZNTAPI: images. An image holds the encoded bytes of a picture (any format that
// an image decoder reads, or the library's internal raster format) together with
// the decoder that reads them; it never decodes pixels itself. A compatible image is
// an image realised once for one canvas, to be drawn there many times.
#pragma once

#include "ZNTColor.h"
#include "ZNTComponent.h"
#include "ZNTIdentifiers.h"

namespace Kestrum {
struct DRect;
}
struct IZNTCanvas2;
struct IZNTTextureBrush;

struct IZNTImage : IUnknown
{
    // VARIANT_TRUE and S_OK without data, VARIANT_FALSE and S_FALSE with; a null
    // pointer only gets the code.
    virtual HRESULT get_IsEmpty(VARIANT_BOOL* empty) = 0;
    // Builds internal raster data from an IZNTRasterSource. Optional outs: the encoded
    // stream, and a memory stream over the pixel area for the caller to fill.
    virtual HRESULT CreateFromRasterSource(IUnknown* rasterSource, IUnknown** sourceStream, IStream** pixelStream) = 0;
    // The same into the caller's buffer of capacity bytes, without palette.
    virtual HRESULT CreateFromRasterSourceInBuffer(
        IUnknown* rasterSource, ULONG capacity, BYTE* buffer, void** pixels, ULONG* pixelBytes)
        = 0;
    virtual HRESULT SetDirty() = 0;
    // The persisted form with its colour space. keepStream: read the bytes later
    // through a clone of the stream instead of copying them now.
    virtual HRESULT LoadPersisted(IStream* stream, VARIANT_BOOL keepStream) = 0;
    virtual HRESULT SavePersisted(IStream* stream) = 0;
    // byteCount encoded bytes at the stream's position; typeKey (such as "png") is the
    // first guess of their format.
    virtual HRESULT LoadEncoded(BSTR typeKey, IStream* stream, ULONGLONG byteCount, VARIANT_BOOL keepStream) = 0;
    // Copies the encoded bytes; S_FALSE without data.
    virtual HRESULT SaveEncoded(IStream* stream) = 0;
    virtual HRESULT LoadFromFile(BSTR path, VARIANT_BOOL keepStream) = 0;
    // Without data S_OK and no file.
    virtual HRESULT SaveToFile(BSTR path) = 0;
    virtual HRESULT get_EncodedSize(ULONGLONG* size) = 0;
    // Pixels; either pointer may be null.
    virtual HRESULT GetSize(double* width, double* height) = 0;
    // Dots per inch; either pointer may be null.
    virtual HRESULT GetResolution(double* x, double* y) = 0;
    // 0 for raster images.
    virtual HRESULT get_ImageKind(ULONG* kind) = 0;
    // The decoder as IZNTImageDecoder; ZNT_E_NO_IMAGE_DECODER without one.
    virtual HRESULT get_Decoder(IUnknown** decoder) = 0;
    // ZNT_E_INVALID_OPERATION without data.
    virtual HRESULT putref_ColorSpace(IZNTColorSpace* space, LONG flag) = 0;
    // The explicit colour space, else the one the file embeds, else the default of
    // the pixels' colour type.
    virtual HRESULT get_ColorSpace(IZNTColorSpace** space, LONG* flag) = 0;
    virtual HRESULT Clone(IZNTImage** clone) = 0;
    // Images larger than 2048 pixels either way cannot become texture brushes.
    virtual HRESULT CreateTextureBrush(IZNTColorMap* colorMap, IZNTColor* tint, IZNTTextureBrush** brush) = 0;
    virtual HRESULT get_IsPremultiplied(VARIANT_BOOL* premultiplied) = 0;
    virtual HRESULT put_IsPremultiplied(VARIANT_BOOL premultiplied) = 0;
    virtual HRESULT GetImageRect(Kestrum::DRect* rect) = 0;

protected:
    ~IZNTImage() = default;
};

struct IZNTCompatibleImage : IUnknown
{
    // The pixel size captured when the image was realised.
    virtual HRESULT GetSize(double* width, double* height) = 0;
    virtual HRESULT GetResolution(double* x, double* y) = 0;
    // Whether the image may be drawn on canvas without being realised again.
    virtual HRESULT IsCompatible(IZNTCanvas2* canvas, VARIANT_BOOL* compatible) = 0;
    virtual HRESULT GetInternalObject(void** object) = 0;

protected:
    ~IZNTCompatibleImage() = default;
};

// What a compatible image was realised from; each out may be null.
struct IZNTImageElements : IUnknown
{
    virtual HRESULT get_Image(IZNTImage** image) = 0;
    virtual HRESULT get_ColorMap(IZNTColorMap** colorMap) = 0;
    virtual HRESULT get_TintColor(IZNTColor** tint) = 0;

protected:
    ~IZNTImageElements() = default;
};
