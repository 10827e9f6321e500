// ZNTAPI: images. An image holds the encoded bytes of a picture (any format that
// an image decoder reads, or the library's internal raster format) together with
// the decoder that reads them; it never decodes pixels itself. A compatible image is
// an image realised once for one canvas, to be drawn there many times.
//
// Sizes are pixels, resolutions dots per inch (96 when the file states none). Every
// load starts the image over: after a failed one it holds no data.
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
    // The same into the caller's buffer of capacity bytes, without palette. E_POINTER for a
    // null buffer or something that is not a raster source; E_INVALIDARG when the header and
    // pixels need more than capacity; ZNT_E_VALUE_OUT_OF_RANGE for a source of fewer than 64 or
    // more than 2^32 - 1 bytes (also in CreateFromRasterSource). pixels and pixelBytes
    // (optional) receive the pixel area.
    virtual HRESULT CreateFromRasterSourceInBuffer(
        IUnknown* rasterSource, ULONG capacity, BYTE* buffer, void** pixels, ULONG* pixelBytes)
        = 0;
    // Marks the image changed for persistence (IPersistStream::IsDirty answers S_OK).
    virtual HRESULT SetDirty() = 0;
    // The persisted form with its colour space. keepStream: read the bytes later
    // through a clone of the stream instead of copying them now. ZNT_E_INVALID_STREAM_DATA for
    // damaged bytes; ZNT_E_NO_IMAGE_DECODER when no decoder reads the picture.
    virtual HRESULT LoadPersisted(IStream* stream, VARIANT_BOOL keepStream) = 0;
    // S_FALSE and nothing written without data. E_NOTIMPL when the decoder names no type for
    // the bytes. A null stream answers S_OK and writes nothing.
    virtual HRESULT SavePersisted(IStream* stream) = 0;
    // byteCount encoded bytes at the stream's position; typeKey (such as "png") is the
    // first guess of their format; the stream is left after the bytes. Null key or stream:
    // E_POINTER; ZNT_E_NO_IMAGE_DECODER when no registered decoder reads them.
    virtual HRESULT LoadEncoded(BSTR typeKey, IStream* stream, ULONGLONG byteCount, VARIANT_BOOL keepStream) = 0;
    // Copies the encoded bytes; S_FALSE without data.
    virtual HRESULT SaveEncoded(IStream* stream) = 0;
    // The whole file, its extension the first guess of the format. ZNT_E_EMPTY_FILE_NAME for a
    // null or empty path; the system's error when the file cannot be opened.
    virtual HRESULT LoadFromFile(BSTR path, VARIANT_BOOL keepStream) = 0;
    // Writes the encoded bytes to a new file (removed again on failure). Without data S_OK and
    // no file; ZNT_E_EMPTY_FILE_NAME for a null or empty path.
    virtual HRESULT SaveToFile(BSTR path) = 0;
    // Bytes of encoded data; 0 without data.
    virtual HRESULT get_EncodedSize(ULONGLONG* size) = 0;
    // Pixels; either pointer may be null.
    virtual HRESULT GetSize(double* width, double* height) = 0;
    // Dots per inch; either pointer may be null.
    virtual HRESULT GetResolution(double* x, double* y) = 0;
    // 0 for raster images; 1 for pictures that a decoder draws itself (IZNTImageBoundsProvider).
    virtual HRESULT get_ImageKind(ULONG* kind) = 0;
    // The decoder as IZNTImageDecoder; ZNT_E_NO_IMAGE_DECODER without one.
    virtual HRESULT get_Decoder(IUnknown** decoder) = 0;
    // Replaces the colour space the pixels are converted from; null goes back to the derived
    // one. flag is kept and saved with the space; it has no effect on drawing.
    // ZNT_E_INVALID_OPERATION without data.
    virtual HRESULT putref_ColorSpace(IZNTColorSpace* space, LONG flag) = 0;
    // The explicit colour space, else the one the file embeds, else the default of
    // the pixels' colour type. flag (optional) receives the kept flag, 1 unless one was set
    // or the file gave one. Without data S_OK with a null space.
    virtual HRESULT get_ColorSpace(IZNTColorSpace** space, LONG* flag) = 0;
    // A new image on the same bytes (a clone of the encoded stream and a fresh decoder) with
    // the same colour spaces, flags and cancel tracker.
    virtual HRESULT Clone(IZNTImage** clone) = 0;
    // A new texture brush on this image, the colour map and the tint (each kept by reference,
    // may be null). ZNT_E_IMAGE_HAS_NO_DATA without data; ZNT_E_VALUE_OUT_OF_RANGE for an
    // image larger than 2048 pixels either way.
    virtual HRESULT CreateTextureBrush(IZNTColorMap* colorMap, IZNTColor* tint, IZNTTextureBrush** brush) = 0;
    // Whether the decoded colour is premultiplied by alpha; taken from the decoder on loading,
    // saved, and used when the image is realised. The getter answers S_OK for yes and S_FALSE
    // for no; its pointer is optional.
    virtual HRESULT get_IsPremultiplied(VARIANT_BOOL* premultiplied) = 0;
    virtual HRESULT put_IsPremultiplied(VARIANT_BOOL premultiplied) = 0;
    // The decoder's bounds for a picture it draws itself, else (0, 0, width, height) in pixels.
    virtual HRESULT GetImageRect(Kestrum::DRect* rect) = 0;

protected:
    ~IZNTImage() = default;
};

// Made by IZNTCanvas::CreateCompatibleImage. Both pointers of a pair are required (E_POINTER).
struct IZNTCompatibleImage : IUnknown
{
    // The pixel size captured when the image was realised.
    virtual HRESULT GetSize(double* width, double* height) = 0;
    // The source's resolution, dots per inch.
    virtual HRESULT GetResolution(double* x, double* y) = 0;
    // Whether the image may be drawn on canvas without being realised again: the canvas that
    // realised it, or one whose descriptor is compatible with that canvas's. S_FALSE and
    // VARIANT_FALSE when the realising canvas is gone. A picture that its decoder draws is
    // compatible with every canvas.
    virtual HRESULT IsCompatible(IZNTCanvas2* canvas, VARIANT_BOOL* compatible) = 0;
    // The implementing object, for the library's own canvases; no reference.
    virtual HRESULT GetInternalObject(void** object) = 0;

protected:
    ~IZNTCompatibleImage() = default;
};

// What a compatible image was realised from, with a reference, or null; each out may be
// null, and each answers S_OK.
struct IZNTImageElements : IUnknown
{
    virtual HRESULT get_Image(IZNTImage** image) = 0;
    virtual HRESULT get_ColorMap(IZNTColorMap** colorMap) = 0;
    virtual HRESULT get_TintColor(IZNTColor** tint) = 0;

protected:
    ~IZNTImageElements() = default;
};
