#pragma once
// Per-pixel records over the buffer, held in square blocks made on first write.
//
// First-win claims and the backdrops they keep are needed only where a bracket's paints
// fall: an image drawn across a corner of a 64 MiB tile, or a translucent stroke in its
// own bracket, touch a few hundred blocks. A plane the size of the buffer made the first
// of them pay for the whole tile (the claims and the backdrop of a 64 MiB tile are 96 MiB).

#include "ZNTRasterizer/RasterTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace Raster {

// T is the unit of a record; a pixel's record is unitsPerPixel units, and the records of a
// block row lie side by side, so a run of pixels within one block is one array.
template <class T> class PixelBlocks
{
public:
    static constexpr int kBlockShift = 6;
    static constexpr int kBlockSide = 1 << kBlockShift;

    // Forgets every block; records of unitsPerPixel units over a buffer of size. Throws
    // std::bad_alloc when the block table cannot be had.
    void Reset(PixelSize size, std::size_t unitsPerPixel)
    {
        Release();
        m_Columns = (size.cx + kBlockSide - 1) >> kBlockShift;
        m_Rows = (size.cy + kBlockSide - 1) >> kBlockShift;
        m_Blocks.clear();
        m_Blocks.resize(static_cast<std::size_t>(m_Columns) * m_Rows);
        m_Units = unitsPerPixel;
    }
    bool Ready() const { return m_Units != 0; }
    std::size_t UnitsPerPixel() const { return m_Units; }

    // The record of pixel (x, y), or null when nothing was written in its block.
    const T* Find(int x, int y) const
    {
        const T* block = m_Blocks[BlockIndex(x, y)].get();
        return block ? block + Offset(x, y) : nullptr;
    }
    // The record of pixel (x, y), its block made (all zero) on first use; null when no
    // memory can be had.
    T* Get(int x, int y)
    {
        std::unique_ptr<T[]>& block = m_Blocks[BlockIndex(x, y)];
        if (!block && !Make(block))
            return nullptr;
        return block.get() + Offset(x, y);
    }
    // How many of the count pixels from x on lie in x's block.
    static int RunInBlock(int x, int count)
    {
        const int left = kBlockSide - (x & (kBlockSide - 1));
        return count < left ? count : left;
    }

    // Zeroes the records of the blocks that meet the pixels left..right, top..bottom
    // (inclusive); blocks stay made for the next use.
    void Clear(int left, int top, int right, int bottom)
    {
        if (!Ready() || left > right || top > bottom)
            return;
        const std::size_t units = BlockUnits();
        for (int row = top >> kBlockShift; row <= bottom >> kBlockShift && row < m_Rows; ++row)
            for (int column = left >> kBlockShift; column <= right >> kBlockShift && column < m_Columns; ++column)
                if (T* block = m_Blocks[static_cast<std::size_t>(row) * m_Columns + column].get())
                    std::fill_n(block, units, T{});
    }
    // Frees every block; the plane stays ready.
    void Release()
    {
        for (auto& block : m_Blocks)
            block.reset();
        m_Made = 0;
    }
    std::size_t HeldBytes() const { return m_Made * BlockUnits() * sizeof(T); }

private:
    std::size_t BlockUnits() const { return std::size_t{kBlockSide} * kBlockSide * m_Units; }
    std::size_t BlockIndex(int x, int y) const
    {
        return static_cast<std::size_t>(y >> kBlockShift) * m_Columns + static_cast<std::size_t>(x >> kBlockShift);
    }
    std::size_t Offset(int x, int y) const
    {
        return (static_cast<std::size_t>(y & (kBlockSide - 1)) * kBlockSide + (x & (kBlockSide - 1))) * m_Units;
    }
    bool Make(std::unique_ptr<T[]>& block)
    {
        block.reset(new (std::nothrow) T[BlockUnits()]());
        if (block)
            ++m_Made;
        return block != nullptr;
    }

    int m_Columns = 0, m_Rows = 0;
    std::size_t m_Units = 0;
    std::vector<std::unique_ptr<T[]>> m_Blocks; // row by row; null until written
    std::size_t m_Made = 0;
};

} // namespace Raster
