// ZNTAPI: image decoders and raster encoders.
//
// Decoders are component classes registered in the category CATID_ZNTImageDecoders;
// the library finds one for an image's bytes and reads its pixels band by band as
// device pixels described by a ZNT_BitmapHeader. Encoders receive the flushed pixels
// of a raster canvas that was created for an output.
#pragma once

#include "ZNTColor.h"
#include "ZNTComponent.h"

// ---- Device pixel description --------------------------------------------------

enum ZNTBitmapFormat : std::uint8_t
{
    ZNTBitmapFormat1Bit = 1,
    ZNTBitmapFormat8BitA = 7,
    ZNTBitmapFormat8BitB = 8,
    // Pixels of the header's colour type and precision.
    ZNTBitmapFormatDevice = 24,
};

// The 64-byte little-endian header of internal raster data ("zntb"), of raster
// sources and of device pixel buffers. RGB pixels are blue, green, red, alpha;
// CMYK pixels are cyan, magenta, yellow, black, the spot channels, alpha.
#pragma pack(push, 1)
struct ZNT_BitmapHeader
{
    std::uint8_t magic[4]; // "ZNTB"
    std::uint8_t format; // ZNTBitmapFormat
    std::uint8_t precision; // tovuZNTColorPrecisionType: bytes per channel
    std::uint8_t one; // always 1
    std::uint8_t colorType; // tovuZNTColorSpaceType
    std::int64_t stride; // bytes per row
    std::int64_t width; // pixels
    std::int64_t height; // pixels
    double resolutionX; // dots per inch
    double resolutionY;
    // Spot channels of a frame buffer; for a spot image realised into a spot
    // channel, that channel's index.
    std::uint8_t spot;
    std::uint8_t premultiplied; // 0 or 1
    std::uint8_t reserved[14];
};
#pragma pack(pop)
static_assert(sizeof(ZNT_BitmapHeader) == 64);

inline constexpr std::uint8_t kZNTBitmapMagic[4] = {'Z', 'N', 'T', 'B'};

// ---- Decoders ------------------------------------------------------------------

// The interface under which decoder classes are created from their category.
struct IZNTImageDecoderType : IUnknown
{
    // TRUE: the registry keeps this class's class object for later creations.
    virtual HRESULT get_UseClassObject(BOOL* useClassObject) = 0;
    // The MIME type in 8-bit characters, without a terminator; length is set even
    // when the buffer is too small.
    virtual HRESULT GetMimeType(ULONG capacity, char* buffer, ULONG* length) = 0;
};

struct IZNTImageDecoder : IUnknown
{
    // Attaches to encoded bytes at the stream's position; a failure means the bytes
    // are not of this decoder's format.
    virtual HRESULT Initialize(IStream* stream) = 0;
    // The decoded frame (IZNTImageFrame).
    virtual HRESULT GetFrame(IUnknown** frame) = 0;
    // A fresh decoder of the same class.
    virtual HRESULT CreateInstance(IUnknown** decoder) = 0;
    // The number of encoded bytes from the stream's position; no more are read.
    virtual HRESULT SetDataSize(ULONGLONG byteCount) = 0;
};

struct IZNTImageFrame : IUnknown
{
    // 0 for a raster image.
    virtual HRESULT get_Kind(ULONG* kind) = 0;
    // Dots per inch.
    virtual HRESULT GetResolution(double* x, double* y) = 0;
    // Pixels.
    virtual HRESULT GetSize(double* width, double* height) = 0;
    // The colour space the file embeds; S_FALSE and null when it embeds none.
    virtual HRESULT GetEmbeddedColorSpace(IZNTColorSpace** space, LONG* flag) = 0;
};

struct IZNTRasterSource : IUnknown
{
    // Header plus pixel bytes.
    virtual HRESULT get_DataSize(ULONGLONG* size) = 0;
    // The header's format value; values up to 8 may have a palette.
    virtual HRESULT get_PixelFormat(LONG* format) = 0;
    virtual HRESULT GetColorType(tovuZNTColorSpaceType* type, LONG* reserved) = 0;
    // Palette entries in task memory (freed by the caller), S_FALSE without one.
    virtual HRESULT GetPalette(LONG* byteSize, void** entries, LONG* count) = 0;
    // size must be 64.
    virtual HRESULT ReadHeader(ULONG size, ZNT_BitmapHeader* header) = 0;
    virtual HRESULT get_IsPremultiplied(VARIANT_BOOL* premultiplied) = 0;
};

// Band by band decoding. A band offers ISequentialStream over its rows, each
// exactly the header's stride long.
struct IZNTRasterDecoder : IUnknown
{
    virtual HRESULT GetFrame(IUnknown** frame) = 0;
    virtual HRESULT get_BandCount(ULONG* count) = 0;
    virtual HRESULT BeginDecode() = 0;
    // S_FALSE with no band once every row was delivered.
    virtual HRESULT DecodeNextBand(IUnknown** band, ULONG* rows) = 0;
};

struct IZNTImageDecoderInfo : IUnknown
{
    // The file-type keys, separated by "|".
    virtual HRESULT get_TypeKeys(BSTR* keys) = 0;
    // The type name written into persisted images.
    virtual HRESULT get_TypeName(BSTR* name) = 0;
};

namespace Kestrum {
struct DRect;
}

struct IZNTCanvas2;

struct IZNTImageBoundsProvider : IUnknown
{
    virtual HRESULT GetImageRect(Kestrum::DRect* rect) = 0;
    // Draws the image of a decoder that has no raster onto canvas, into destination (world units).
    virtual HRESULT Draw(IZNTCanvas2* canvas, Kestrum::DRect* destination) = 0;
};

// ---- Encoders ------------------------------------------------------------------

// Receives the pixels that a raster canvas flushes, in the order the canvas asks.
struct IZNTRasterEncoder : IUnknown
{
    // TRUE: tiles narrower than the canvas are collected into full-width bands.
    virtual HRESULT get_WantsBands(VARIANT_BOOL* wantsBands) = 0;
    // TRUE: rows are visited from the last to the first.
    virtual HRESULT get_IsBottomUp(VARIANT_BOOL* bottomUp) = 0;
    // Non-zero: the canvas renders with hard edges.
    virtual HRESULT get_RasterizerOption(LONG* option) = 0;
    // Whether the page's clear colour should be dropped (cleared transparent).
    virtual HRESULT CheckClearColor(IZNTColor* color, VARIANT_BOOL* ignore) = 0;
    // The host's output object (for a file encoder: the IStream it writes).
    virtual HRESULT AttachOutput(IUnknown* output) = 0;
    virtual HRESULT get_WantsPremultiplied(VARIANT_BOOL* wantsPremultiplied) = 0;
    // height rows of width pixels, stride bytes apart, in the output colour space.
    virtual HRESULT EncodeTile(IStream* pixels, LONG width, LONG height, LONG stride) = 0;
    // Ends the output; a failure when the output is incomplete.
    virtual HRESULT DetachOutput() = 0;
};

// The PNG encoder (CLSID_ZNTPngEncoder): RGB output at 8 or 16 bits a channel,
// straight alpha, written to the IStream given to AttachOutput.
struct IZNTPngEncoder : IUnknown
{
    // Fixes the image before the canvas is created. Only RGB is accepted.
    virtual HRESULT Initialize(LONG width, LONG height, tovuZNTColorSpaceType type, tovuZNTColorPrecisionType precision)
        = 0;
};
