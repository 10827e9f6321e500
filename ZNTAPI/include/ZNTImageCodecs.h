// ZNTAPI: image decoders and raster encoders.
//
// Decoders are component classes registered in the category CATID_ZNTImageDecoders;
// the library finds one for an image's bytes and reads its pixels band by band as
// device pixels described by a ZNT_BitmapHeader. Encoders receive the flushed pixels
// of a raster canvas that was created for an output. The library's decoders (PNG, JPEG and
// the internal raster format) answer ZNT_E_NOT_INITIALIZED from the frame and band slots
// until Initialize succeeded.
#pragma once

#include "ZNTColor.h"
#include "ZNTComponent.h"

// ---- Device pixel description --------------------------------------------------

// How the pixels of a ZNT_BitmapHeader are stored.
enum ZNTBitmapFormat : std::uint8_t
{
    ZNTBitmapFormat1Bit = 1, // one bit per pixel, indexing a palette of two entries
    ZNTBitmapFormat8BitA = 7, // one byte per pixel, not drawn: realising it answers E_NOTIMPL
    ZNTBitmapFormat8BitB = 8, // one byte per pixel, indexing a palette of at most 256 entries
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
    // when the buffer is too small (then E_INVALIDARG).
    virtual HRESULT GetMimeType(ULONG capacity, char* buffer, ULONG* length) = 0;
};

struct IZNTImageDecoder : IUnknown
{
    // Attaches to encoded bytes at the stream's position; a failure means the bytes
    // are not of this decoder's format. E_FAIL when the stream holds no bytes.
    virtual HRESULT Initialize(IStream* stream) = 0;
    // The decoded frame (IZNTImageFrame).
    virtual HRESULT GetFrame(IUnknown** frame) = 0;
    // A fresh decoder of the same class.
    virtual HRESULT CreateInstance(IUnknown** decoder) = 0;
    // The number of encoded bytes from the stream's position; no more are read. 0 (the
    // default) reads to the end of the stream. Set it before Initialize.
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
    // The colour space the file embeds; S_FALSE and null when it embeds none. The library's
    // decoders read no embedded profiles and always answer S_FALSE.
    virtual HRESULT GetEmbeddedColorSpace(IZNTColorSpace** space, LONG* flag) = 0;
};

// The pixels of a decoded raster frame, or a host's pixels for IZNTImage::CreateFromRasterSource.
struct IZNTRasterSource : IUnknown
{
    // Header plus pixel bytes.
    virtual HRESULT get_DataSize(ULONGLONG* size) = 0;
    // The header's format value; values up to 8 may have a palette.
    virtual HRESULT get_PixelFormat(LONG* format) = 0;
    // The colour type of the pixels; reserved (optional) receives 0.
    virtual HRESULT GetColorType(tovuZNTColorSpaceType* type, LONG* reserved) = 0;
    // Palette entries in task memory (freed by the caller), S_FALSE without one.
    virtual HRESULT GetPalette(LONG* byteSize, void** entries, LONG* count) = 0;
    // size must be 64, else E_INVALIDARG.
    virtual HRESULT ReadHeader(ULONG size, ZNT_BitmapHeader* header) = 0;
    // Whether colour is premultiplied by alpha (the header's premultiplied byte).
    virtual HRESULT get_IsPremultiplied(VARIANT_BOOL* premultiplied) = 0;
};

// Band by band decoding. A band offers ISequentialStream over its rows, each
// exactly the header's stride long.
struct IZNTRasterDecoder : IUnknown
{
    // The same frame as IZNTImageDecoder::GetFrame.
    virtual HRESULT GetFrame(IUnknown** frame) = 0;
    // The number of bands DecodeNextBand delivers (64 rows each, the last one shorter).
    virtual HRESULT get_BandCount(ULONG* count) = 0;
    // Decodes the pixels (once; later calls only rewind) and starts again at the first row.
    // DecodeNextBand before it answers ZNT_E_INVALID_OPERATION.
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

// Offered by a decoder whose picture is not a raster (image kind 1).
struct IZNTImageBoundsProvider : IUnknown
{
    // The bounds of the picture, in the units Draw maps onto its destination.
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
    // Non-zero: the canvas sets rasterizer option 8 (see IZNTRasterCanvas::put_RasterizerOption),
    // which is stored only and has no effect on drawing.
    virtual HRESULT get_RasterizerOption(LONG* option) = 0;
    // Whether the page's clear colour should be dropped (cleared transparent).
    virtual HRESULT CheckClearColor(IZNTColor* color, VARIANT_BOOL* ignore) = 0;
    // The host's output object (for a file encoder: the IStream it writes).
    virtual HRESULT AttachOutput(IUnknown* output) = 0;
    // TRUE: the pixels arrive premultiplied by alpha; FALSE: straight.
    virtual HRESULT get_WantsPremultiplied(VARIANT_BOOL* wantsPremultiplied) = 0;
    // height rows of width pixels, stride bytes apart, in the output colour space.
    virtual HRESULT EncodeTile(IStream* pixels, LONG width, LONG height, LONG stride) = 0;
    // Ends the output; a failure when the output is incomplete.
    virtual HRESULT DetachOutput() = 0;
};

// The PNG encoder (CLSID_ZNTPngEncoder): RGB output at 8 or 16 bits a channel, written to
// the IStream given to AttachOutput. Initialize makes it write RGBA with straight alpha.
//
// Named to IZNTOutputCanvasDescriptorSetup::SetOutput it is an output object instead
// (IZNTOutputObject): the output context is the stream, and the page comes from the output
// handler through IZNTOutputHandlerValues: its size, its resolution (a pHYs chunk), the
// working colour space (its ICC profile, in an iCCP chunk), the precision and the output
// option, 32 for RGBA with straight alpha or 24 for RGB, the page over black (the encoder
// then asks for premultiplied pixels). Another option, a CMYK model or a handler without
// those values fails the first flush (E_INVALIDARG, E_NOINTERFACE).
struct IZNTPngEncoder : IUnknown
{
    // Fixes the image's size (pixels) and precision before the canvas is created. A size
    // below 1, another colour type or another precision is E_INVALIDARG; ZNT_E_INVALID_OPERATION
    // while an output is being written. AttachOutput before it answers ZNT_E_NOT_INITIALIZED;
    // EncodeTile takes whole-width bands, from the top, never more rows than are left
    // (E_INVALIDARG), and finishes the file with the last row.
    virtual HRESULT Initialize(LONG width, LONG height, tovuZNTColorSpaceType type, tovuZNTColorPrecisionType precision)
        = 0;
};
