/*
 * Collects glyph masks for a run, keeping borrowed ones as plain pointers and packing the others
 * into one byte array. A copied mask is recorded with its index and byte offset, and its pointer
 * is filled in only when Masks is called, because the array may move while it grows.
 */
#include "canvas/GlyphRunBuffer.h"

#include <cstring>
#include <new>

namespace ZNT {

bool GlyphRunBuffer::AddCopyOrGrow(
    int x, int y, int width, int height, const std::uint8_t* bits, int pitch, bool oneBit, bool borrowed) noexcept
{
    if (!bits || width <= 0 || height <= 0)
        return true;
    const std::size_t count = m_Masks.size();
    if (borrowed && !oneBit) {
        try {
            m_Masks.push_back({x, y, width, height, bits, pitch});
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    // Coverage rows stored top down keep their pitch and are copied as one block.
    const bool block = !oneBit && pitch >= width;
    const std::size_t rowBytes = block ? static_cast<std::size_t>(pitch) : static_cast<std::size_t>(width);
    // The last row counts only its width, as the source may end there: width 10, pitch 12 and
    // height 3 give 12 * 2 + 10 = 34 bytes.
    const std::size_t bytes = rowBytes * static_cast<std::size_t>(height - 1) + static_cast<std::size_t>(width);
    const std::size_t offset = m_Bytes.size();
    const std::size_t copies = m_Copies.size();
    try {
        m_Bytes.resize(offset + bytes);
        m_Copies.push_back({count, offset});
        m_Masks.push_back({x, y, width, height, nullptr, static_cast<int>(rowBytes)});
    } catch (const std::bad_alloc&) {
        // m_Masks is pushed last, so a failure never leaves an entry there to undo.
        m_Bytes.resize(offset);
        m_Copies.resize(copies);
        return false;
    }
    std::uint8_t* out = m_Bytes.data() + offset;
    if (block) {
        std::memcpy(out, bits, bytes);
        return true;
    }
    for (int row = 0; row < height; ++row, out += rowBytes) {
        const std::uint8_t* line = bits + static_cast<std::ptrdiff_t>(row) * pitch;
        if (!oneBit) {
            std::memcpy(out, line, rowBytes);
            continue;
        }
        // Pixel 10 reads byte 1 shifted right by 5, the third bit from the top.
        for (int u = 0; u < width; ++u)
            out[u] = ((line[u >> 3] >> (7 - (u & 7))) & 1) ? 255 : 0;
    }
    return true;
}

std::span<const GlyphMask> GlyphRunBuffer::Masks() noexcept
{
    for (const Copy& copy : m_Copies)
        m_Masks[copy.mask].bits = m_Bytes.data() + copy.offset;
    return m_Masks;
}

void GlyphRunBuffer::Clear() noexcept
{
    m_Masks.clear();
    m_Copies.clear();
    m_Bytes.clear();
}

} // namespace ZNT
