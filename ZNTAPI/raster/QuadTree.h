// The tile tree of a compatible image.
//
// Large images are stored as square tiles that overlap by a border, so that a tile can be
// sampled with its neighbourhood without touching the others. The tiles are the leaves of
// a quad tree whose nodes split their rectangle at a power-of-two count of tiles; the
// nodes live in one array reserved to its exact size, so that their links never move.
#pragma once

#include <ZNTBase.h>

#include <cstdint>
#include <vector>

namespace ZNT {

class ZNTCompatibleImage;

struct QuadNode
{
    std::uint64_t dataOffset = 0; // first byte of the tile's pixels in the device data
    std::uint64_t dataSize = 0; // 0 while the tile has no storage
    std::uint64_t rowBytes = 0;
    // The stored rectangle (tile and border), image pixels.
    std::int64_t deviceX = 0, deviceY = 0;
    std::uint32_t deviceWidth = 0, deviceHeight = 0;
    // The node's own rectangle, image pixels.
    std::int64_t x = 0, y = 0, width = 0, height = 0;
    QuadNode* parent = nullptr;
    QuadNode* children[4] = {}; // top-left, top-right, bottom-right, bottom-left
    std::uint32_t depth = 0;
    std::uint32_t leaf = 0;
};

// The nodes of a tree of 2^k x 2^m leaves (a and b the leaf counts across and down).
std::uint64_t CountQuadNodes(std::uint64_t a, std::uint64_t b) noexcept;

class QuadTree
{
public:
    // Nodes link to each other: a tree moves, never copies.
    QuadTree() = default;
    QuadTree(const QuadTree&) = delete;
    QuadTree& operator=(const QuadTree&) = delete;
    QuadTree(QuadTree&&) noexcept = default;
    QuadTree& operator=(QuadTree&&) noexcept = default;

    // Lays out tiles of tileSize pixels (content tileSize - 2 border) over width x height
    // and builds the tree. bitsPerPixel sizes the rows of a one-tile-wide layout.
    // ZNT_E_VALUE_OUT_OF_RANGE for sides of 2^31 or more; E_OUTOFMEMORY.
    HRESULT BuildQuadTree(std::int64_t width, std::int64_t height, int tileSize, std::uint32_t border,
        std::uint32_t bitsPerPixel) noexcept;
    // Copies image row y (width pixels of bitsPerPixel bits) into every tile whose stored
    // rectangle holds it, giving tiles their storage in data when a row first reaches them
    // (data grows as needed). Bit-exact for pixels of fewer than 8 bits.
    HRESULT WriteRowToTiles(const BYTE* row, std::int64_t y, std::int64_t width, std::uint32_t bitsPerPixel,
        std::vector<BYTE>& data) noexcept;

    // Gives the one tile of a single-tile tree the whole device data, rows of rowBytes.
    void SetSingleTileStorage(std::uint64_t rowBytes) noexcept;

    const QuadNode* Root() const noexcept { return m_Nodes.empty() ? nullptr : &m_Nodes.front(); }
    std::size_t NodeCount() const noexcept { return m_Nodes.size(); }
    std::uint32_t MaxDepth() const noexcept { return m_MaxDepth; }
    std::int64_t TileWidth() const noexcept { return m_TileWidth; }
    std::int64_t TileHeight() const noexcept { return m_TileHeight; }
    std::uint64_t PixelCapacity() const noexcept { return m_PixelCapacity; }

private:
    HRESULT SplitQuadNode(QuadNode& node) noexcept;

    std::vector<QuadNode> m_Nodes;
    std::int64_t m_ImageWidth = 0, m_ImageHeight = 0;
    std::int64_t m_TileWidth = 0, m_TileHeight = 0;
    int m_TileSize = 0;
    std::uint32_t m_Border = 0;
    std::uint32_t m_MaxDepth = 0;
    std::uint64_t m_PixelCapacity = 0;
    std::uint64_t m_NextFreeOffset = 0;
};

// Visits the tiles that meet a rectangle, depth first, children in the order top-left,
// top-right, bottom-right, bottom-left. Copies continue the same walk.
class QuadEnumerator
{
public:
    QuadEnumerator() = default;

    // imageCoordinates: meet the nodes' own rectangles; else their stored rectangles.
    void InitQuadEnumerator(const QuadTree& tree, std::int64_t x, std::int64_t y, std::int64_t width,
        std::int64_t height, bool imageCoordinates);
    void InitQuadEnumerator(const ZNTCompatibleImage* image, std::int64_t x, std::int64_t y, std::int64_t width,
        std::int64_t height, bool imageCoordinates);
    // The next tile, or null when the walk is over.
    const QuadNode* GetNextQuad() noexcept;

private:
    bool GoodQuad(const QuadNode* node) const noexcept;
    void FindUpperLeftQuad(const QuadNode* node, int level) noexcept;

    std::int64_t m_X = 0, m_Y = 0, m_Width = 0, m_Height = 0;
    const QuadNode* m_pCurrent = nullptr;
    std::vector<std::uint32_t> m_Path; // child index per depth
    bool m_bImageCoordinates = true;
};

} // namespace ZNT
