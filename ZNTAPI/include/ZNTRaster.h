// ZNTAPI: the raster canvas, which renders into memory, tile by tile.
//
// Frame pixels are premultiplied: RGB canvases keep blue, green, red, alpha; CMYK
// canvases keep cyan, magenta, yellow, black, one channel per spot colour, and alpha,
// inks stored in the complement (see the rasterizer). Each channel is 8 or 16 bits.
// Slots that touch drawing state answer E_FAIL after FreeResources, as on IZNTCanvas.
#pragma once

#include "ZNTCanvas.h"
#include "ZNTImageCodecs.h"

// A size in pixels.
struct SIZE
{
    LONG cx;
    LONG cy;
};

// A point in pixels.
struct POINT
{
    LONG x;
    LONG y;
};

// The header of a 32-bit device-independent bitmap, as the flush result hands it out.
#pragma pack(push, 2)
struct BITMAPINFOHEADER
{
    DWORD biSize;
    LONG biWidth;
    LONG biHeight; // negative: rows run top-down
    USHORT biPlanes;
    USHORT biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// The slots a raster canvas adds to IZNTCanvas2.
struct IZNTRasterCanvas : IUnknown
{
    // Composes a region of another raster canvas with the same pixel layout into this one:
    // destination is the rectangle it covers (pixels of this tile, right and bottom
    // exclusive), and the region has its size and starts at (sourceX, sourceY) in pixels of
    // source's current tile. Mode and opacity 0..1 apply, through the clip in force. Null
    // pointers: E_POINTER; a mode above 21, an opacity outside 0..1, a canvas of another
    // layout, or this canvas itself: E_INVALIDARG. Inside a colour substitution or a clipping
    // draw the destination rectangle is filled instead.
    virtual HRESULT DrawRasterCanvas(RECT* destination, IZNTRasterCanvas* source, LONG sourceX, LONG sourceY,
        tovuZNTGroupBlendingMode mode, double opacity)
        = 0;
    // Always VARIANT_FALSE with S_FALSE.
    virtual HRESULT get_IsReservedFlag(VARIANT_BOOL* flag) = 0;
    // How many primitives the rasterizer has drawn and composed; only for comparing two
    // readings. E_FAIL without a rasterizer.
    virtual HRESULT get_RasterizerCounter(ULONG* counter) = 0;
    // The device rectangle and tile sizes, pixels; never larger than the canvas was made
    // (else, or below 1, ZNT_E_VALUE_OUT_OF_RANGE). Sets the active rectangle to (0, 0, width,
    // height).
    virtual HRESULT SetDeviceSize(LONG width, LONG height) = 0;
    // Opens a depth-tested bracket: a pixel is painted only where its z value is at most the
    // depth stored there, and painting stores it. The depth of the bracket's area starts at
    // clearZ: a negative value means 65534, a value above 65535 means 65535. Until put_ZValue
    // the z value is 65535, which paints only where the depth starts at 65535. S_FALSE,
    // inactive, inside a wire, halo, colour substitution, clipping draw, first-win or z-buffer
    // bracket, or inside an empty isolated group.
    virtual HRESULT BracketOpenZBufferDraw(LONG clearZ, LONG* id) = 0;
    // The z value of what is drawn next, 0 (nearest) to get_MaxZValue; a larger value becomes
    // 65535 and paints nothing. S_FALSE and no change outside an active z-buffer draw.
    virtual HRESULT put_ZValue(ULONG value) = 0;
    // 65534, the largest z value a host may give.
    virtual HRESULT get_MaxZValue(ULONG* value) = 0;
    // The tile size in pixels.
    virtual HRESULT GetTileSize(SIZE* size) = 0;
    // Stored in the rasterizer only; it has no effect on drawing.
    virtual HRESULT put_RasterizerOption(LONG option) = 0;
    // VARIANT_TRUE and S_OK at the last column of the last row.
    virtual HRESULT get_IsLastTile(VARIANT_BOOL* last) = 0;
    // The index is also the status: the first column answers S_OK.
    virtual HRESULT get_TileColumn(LONG* column) = 0;
    virtual HRESULT get_TileRow(LONG* row) = 0;

protected:
    ~IZNTRasterCanvas() = default;
};

// Offered when the canvas was made for an output (with an encoder).
struct IZNTOutputCanvas : IUnknown
{
    // The object the encoder writes to, attached to the encoder at the next flush; null
    // detaches the encoder's output at once (its status is the answer). The canvas's descriptor
    // answers the new handler from then on: as its output context on a raster canvas, as its
    // output handler on a recording canvas.
    virtual HRESULT putref_OutputHandler(IUnknown* handler) = 0;
    // A raster canvas starts its output at the first flush and ends it after the last tile:
    // both answer E_NOTIMPL there. A recording canvas passes them to its file encoder (E_FAIL
    // without one), BeginOutput with the canvas and the host's value, which the library does
    // not read.
    virtual HRESULT BeginOutput(std::intptr_t value) = 0;
    virtual HRESULT EndOutput() = 0;

protected:
    ~IZNTOutputCanvas() = default;
};

// The pixels of the last flush. Every out is optional; the two counts are reserved and
// receive 0. The memory belongs to the canvas and stays valid until the next flush or
// FreeResources.
struct IZNTRasterCanvasFlushResult : IUnknown
{
    // 32-bit blue, green, red, alpha rows of an RGB canvas, from the output pixels after a
    // converting flush, else from the frame. E_NOTIMPL for other colour types.
    virtual HRESULT GetDeviceIndependentBitmap(
        BITMAPINFOHEADER** header, void** bits, ULONG* reserved1, ULONG* reserved2)
        = 0;
    // The frame memory and its header.
    virtual HRESULT GetRenderedBitmap(const ZNT_BitmapHeader** header, void** bits, ULONG* reserved1, ULONG* reserved2)
        = 0;
    // The pixels converted to the output colour space; E_FAIL before a converting flush.
    virtual HRESULT GetOutputBitmap(const ZNT_BitmapHeader** header, void** bits, ULONG* reserved1, ULONG* reserved2)
        = 0;
    // E_NOTIMPL.
    virtual HRESULT ReservedFlushResult6() = 0;
    // A new array (VT_UNKNOWN, lower bound 0) of the spot colour spaces of the spot channels,
    // in channel order.
    virtual HRESULT GetSpotColors(SAFEARRAY** colors) = 0;

protected:
    ~IZNTRasterCanvasFlushResult() = default;
};
