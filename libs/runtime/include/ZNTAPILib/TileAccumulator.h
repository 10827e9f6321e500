// Collects the tiles of one tile row into a band as wide as the canvas, for encoders
// that want whole rows.
//
// BeginBand opens a band; AddTileToBand copies each tile of the row to the right of
// the previous one; EndBand hands the band to the encoder, at most bandRows rows per
// EncodeTile call, and starts the next band at column 0.
#pragma once

#include "ZNTAPILib/VirtualMemBuffer.h"

#include <ZNTImageCodecs.h>

class ZNTTileAccumulator
{
public:
    // width: the canvas width in pixels; bandRows: the most rows one EncodeTile call
    // receives (at least 1); bytesPerPixel: of the pixels that will be added.
    // E_INVALIDARG for a zero value or a band whose row would not fit in 32 bits.
    HRESULT BeginBand(ULONG width, ULONG bandRows, ULONG bytesPerPixel) noexcept;
    // Copies height rows of width pixels, stride bytes apart, at the next column.
    // All tiles of a band have the same height. E_UNEXPECTED without an open band,
    // E_INVALIDARG for a tile that passes the canvas width or a different height,
    // E_OUTOFMEMORY when the band cannot be held.
    HRESULT AddTileToBand(const BYTE* pixels, ULONG width, ULONG height, ULONG stride) noexcept;
    // Hands the band's rows to encoder; the first failure is returned. last gives the
    // band's memory back once it is sent.
    HRESULT EndBand(IZNTRasterEncoder* encoder, bool last) noexcept;

    ULONG Column() const noexcept { return m_column; }

private:
    VirtualMemBuffer m_band;
    ULONG m_width = 0;
    ULONG m_bandRows = 0;
    ULONG m_bytesPerPixel = 0;
    ULONG m_rowBytes = 0;
    ULONG m_height = 0; // rows of the tiles added so far; 0 before the first
    ULONG m_column = 0; // the next tile's first pixel
    bool m_open = false;
};
