/*
 * Joins tiles lying side by side into one contiguous band and passes it to a raster encoder in
 * slices. BeginBand sets the row layout and must come first, AddTileToBand places tiles from left
 * to right, and EndBand encodes them and either keeps the accumulator open for the next band or
 * closes it. The first tile of a band fixes its height.
 */
#include "ZNTAPILib/TileAccumulator.h"

#include "KwCore/ComPtr.h"
#include "KwCore/Status.h"

#include <ZNTStreams.h>

#include <algorithm>
#include <cstring>
#include <limits>

HRESULT ZNTTileAccumulator::BeginBand(ULONG width, ULONG bandRows, ULONG bytesPerPixel) noexcept
{
    if (width == 0 || bandRows == 0 || bytesPerPixel == 0)
        return E_INVALIDARG;
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * bytesPerPixel;
    // The encoder takes the row size as a LONG. A pixel has at least one byte, so the width then
    // fits a LONG as well.
    if (rowBytes > std::numeric_limits<LONG>::max())
        return E_INVALIDARG;
    m_width = width;
    m_bandRows = bandRows;
    m_bytesPerPixel = bytesPerPixel;
    m_rowBytes = static_cast<ULONG>(rowBytes);
    m_height = 0;
    m_column = 0;
    m_open = true;
    return S_OK;
}

HRESULT ZNTTileAccumulator::AddTileToBand(const BYTE* pixels, ULONG width, ULONG height, ULONG stride) noexcept
{
    if (!m_open)
        return E_UNEXPECTED;
    if (!pixels)
        return E_POINTER;
    const std::uint64_t tileBytes = static_cast<std::uint64_t>(width) * m_bytesPerPixel;
    // m_column never exceeds m_width, so the subtraction cannot wrap.
    if (width == 0 || height == 0 || width > m_width - m_column || stride < tileBytes)
        return E_INVALIDARG;
    if (m_height != 0 && height != m_height)
        return E_INVALIDARG;
    // Memory is replaced only before the first tile of a band, when no placed pixels can be lost.
    if (m_height == 0) {
        const std::uint64_t bandBytes = static_cast<std::uint64_t>(m_rowBytes) * height;
        if (bandBytes > std::numeric_limits<std::size_t>::max() / 2)
            return E_OUTOFMEMORY;
        if (m_band.GetSize() < bandBytes && !m_band.Allocate(static_cast<std::size_t>(bandBytes)))
            return E_OUTOFMEMORY;
        m_height = height;
    }
    // At 4 bytes a pixel, a tile placed after 256 columns starts 1024 bytes into each row.
    auto* target = static_cast<BYTE*>(m_band.GetPtr()) + static_cast<std::size_t>(m_column) * m_bytesPerPixel;
    for (ULONG row = 0; row < height; ++row)
        std::memcpy(target + static_cast<std::size_t>(row) * m_rowBytes,
            pixels + static_cast<std::size_t>(row) * stride, static_cast<std::size_t>(tileBytes));
    m_column += width;
    return S_OK;
}

HRESULT ZNTTileAccumulator::EndBand(IZNTRasterEncoder* encoder, bool last) noexcept
{
    if (!m_open)
        return E_UNEXPECTED;
    if (!encoder)
        return E_POINTER;
    auto* band = static_cast<BYTE*>(m_band.GetPtr());
    for (ULONG first = 0; first < m_height; first += m_bandRows) {
        // A height of 100 with m_bandRows at 32 gives slices of 32, 32, 32 and 4 rows; a band
        // without tiles gives none.
        const ULONG rows = std::min(m_bandRows, m_height - first);
        Kw::ComPtr<IStream> pixels;
        RETURN_IF_FAILED(CreateZNTMemoryStreamOnMemory(band + static_cast<std::size_t>(first) * m_rowBytes,
            static_cast<ULONGLONG>(rows) * m_rowBytes, true, pixels.Put()));
        RETURN_IF_FAILED(encoder->EncodeTile(
            pixels.Get(), static_cast<LONG>(m_width), static_cast<LONG>(rows), static_cast<LONG>(m_rowBytes)));
    }
    m_column = 0;
    m_height = 0;
    if (last) {
        m_band.Free();
        m_open = false;
    } else {
        // The next band of the same row layout reuses the memory; stale bytes are
        // overwritten by its tiles, and a short last column is cleared here.
        if (band)
            std::memset(band, 0, m_band.GetSize());
    }
    return S_OK;
}
