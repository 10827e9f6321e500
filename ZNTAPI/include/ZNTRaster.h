// ZNTAPI: the raster canvas, which renders into memory, tile by tile.
//
// Frame pixels are premultiplied: RGB canvases keep blue, green, red, alpha; CMYK
// canvases keep cyan, magenta, yellow, black, one channel per spot colour, and alpha,
// inks stored in the complement (see the rasterizer). Each channel is 8 or 16 bits.
#pragma once

#include "ZNTCanvas.h"
#include "ZNTImageCodecs.h"

struct SIZE
{
    LONG cx;
    LONG cy;
};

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

struct IZNTRasterCanvas : IUnknown
{
    // Composes another raster canvas's pixels into this one.
    virtual HRESULT DrawRasterCanvas(
        IZNTCanvas2* source, POINT* destination, RECT* sourceRect, tovuZNTGroupBlendingMode mode, double opacity)
        = 0;
    // Always VARIANT_FALSE with S_FALSE.
    virtual HRESULT get_IsReservedFlag(VARIANT_BOOL* flag) = 0;
    virtual HRESULT get_RasterizerCounter(ULONG* counter) = 0;
    // The device rectangle and tile sizes; never larger than the canvas was made.
    virtual HRESULT SetDeviceSize(LONG width, LONG height) = 0;
    virtual HRESULT BracketOpenZBufferDraw(LONG* id) = 0;
    virtual HRESULT put_ZValue(ULONG value) = 0;
    virtual HRESULT get_MaxZValue(ULONG* value) = 0;
    virtual HRESULT GetTileSize(SIZE* size) = 0;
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
    // The object the encoder writes to; null detaches the output.
    virtual HRESULT putref_OutputHandler(IUnknown* handler) = 0;
    virtual HRESULT BeginOutput() = 0;
    virtual HRESULT EndOutput() = 0;

protected:
    ~IZNTOutputCanvas() = default;
};

// The pixels of the last flush. Every out is optional; the two counts are reserved.
struct IZNTRasterCanvasFlushResult : IUnknown
{
    // 32-bit blue, green, red, alpha rows of an RGB canvas.
    virtual HRESULT GetDeviceIndependentBitmap(
        BITMAPINFOHEADER** header, void** bits, ULONG* reserved1, ULONG* reserved2)
        = 0;
    // The frame memory and its header.
    virtual HRESULT GetRenderedBitmap(const ZNT_BitmapHeader** header, void** bits, ULONG* reserved1, ULONG* reserved2)
        = 0;
    // The pixels converted to the output colour space; E_FAIL before a converting flush.
    virtual HRESULT GetOutputBitmap(const ZNT_BitmapHeader** header, void** bits, ULONG* reserved1, ULONG* reserved2)
        = 0;
    virtual HRESULT ReservedFlushResult6() = 0;
    // The spot colours of the spot channels, in channel order.
    virtual HRESULT GetSpotColors(SAFEARRAY** colors) = 0;

protected:
    ~IZNTRasterCanvasFlushResult() = default;
};
