/*
 * Divides an image into tiles that are the leaves of a quad tree, copies pixel rows into storage
 * kept per tile, and walks the tiles that meet a rectangle. BuildQuadTree comes first: it fixes
 * the tile grid, reserves the node array and has SplitQuadNode fill it recursively.
 * WriteRowToTiles then finds the tiles a row touches through a QuadEnumerator and gives a tile its
 * place in the data on first use. Nodes refer to one another, and enumerators to nodes, by raw
 * pointers into that array, so building again invalidates them.
 */
#include "raster/QuadTree.h"

#include "raster/CompatibleImage.h"

#include <ZNTErrors.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace ZNT {

// Counts the nodes of a tree over a by b tiles, halving as SplitQuadNode does, with the larger
// half first. For 2 by 1 it is 1 + 1 + 1 = 3; for 4 by 2 it is 1 + 4 * 3 = 13.
std::uint64_t CountQuadNodes(std::uint64_t a, std::uint64_t b) noexcept
{
    const std::uint64_t ha = (a + 1) / 2, hb = (b + 1) / 2;
    if (a >= 2) {
        std::uint64_t n = 1 + CountQuadNodes(ha, hb) + CountQuadNodes(a - ha, hb);
        if (b >= 2)
            n += CountQuadNodes(ha, b - hb) + CountQuadNodes(a - ha, b - hb);
        return n;
    }
    if (b >= 2)
        return 1 + CountQuadNodes(ha, hb) + CountQuadNodes(ha, b - hb);
    return 1;
}

HRESULT QuadTree::BuildQuadTree(
    std::int64_t width, std::int64_t height, int tileSize, std::uint32_t border, std::uint32_t bitsPerPixel) noexcept
{
    constexpr std::int64_t kLimit = std::int64_t{1} << 31;
    if (width < 0 || height < 0 || width >= kLimit || height >= kLimit)
        return ZNT_E_VALUE_OUT_OF_RANGE;
    // Neighbouring tiles overlap by their borders, so each advances the grid by less than its
    // size: a tile of 256 with border 2 contributes 252 pixels. The arguments are checked before
    // the old tree is cleared, so a rejected call leaves it as it was.
    const std::int64_t content = std::int64_t{tileSize} - 2 * std::int64_t{border};
    if (tileSize <= 0 || content <= 0)
        return E_INVALIDARG;
    m_Nodes.clear();
    m_TileSize = tileSize;
    m_Border = border;
    m_ImageWidth = width;
    m_ImageHeight = height;
    m_NextFreeOffset = 0;
    const std::uint64_t bits = bitsPerPixel ? bitsPerPixel : 32;

    std::uint64_t across = 1, down = 1, rowPixels = 0;
    if (width > tileSize) {
        // Rounds up: width 1000 with content 252 gives 1251 / 252 = 4 tiles.
        across = static_cast<std::uint64_t>((width - 1 + content) / content);
        m_TileWidth = content;
        rowPixels = static_cast<std::uint64_t>(tileSize) * across;
    } else {
        m_TileWidth = width;
        // An image no wider than a tile is not divided across; its row is padded to whole 32-bit
        // units and counted in pixels. At 8 bits, a width of 5 is 40 bits, padded to 64, hence 8
        // pixels.
        rowPixels = (bits * static_cast<std::uint64_t>(width) + 31) / 32 * 32 / bits;
    }
    if (height > tileSize) {
        down = static_cast<std::uint64_t>((height - 1 + content) / content);
        m_TileHeight = content;
        m_PixelCapacity = static_cast<std::uint64_t>(tileSize) * rowPixels * down;
    } else {
        m_TileHeight = height;
        m_PixelCapacity = static_cast<std::uint64_t>(height) * rowPixels;
    }

    // Rounding up to powers of two gives an upper bound: 3 by 2 tiles need 9 nodes, but 13 are
    // reserved. The reservation must precede the first node, because a reallocation would leave
    // the parent and child pointers dangling.
    const std::uint64_t count = CountQuadNodes(std::bit_ceil(across), std::bit_ceil(down));
    if (count > 0xFFFFFFFFull)
        return ZNT_E_VALUE_OUT_OF_RANGE;
    try {
        m_Nodes.reserve(count);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::length_error&) {
        return E_OUTOFMEMORY;
    }
    QuadNode& root = m_Nodes.emplace_back();
    root.width = width;
    root.height = height;
    root.deviceWidth = static_cast<std::uint32_t>(width);
    root.deviceHeight = static_cast<std::uint32_t>(height);
    m_MaxDepth = 0;
    if (across == 1 && down == 1) {
        root.leaf = 1;
        return S_OK;
    }
    return SplitQuadNode(root);
}

// Gives an undivided image the caller's own row length instead of the packed one. With dataSize
// set, WriteRowToTiles no longer allocates for this tile, so the data passed there must already
// hold dataSize bytes. A divided tree is left unchanged.
void QuadTree::SetSingleTileStorage(std::uint64_t rowBytes) noexcept
{
    if (m_Nodes.size() != 1)
        return;
    QuadNode& root = m_Nodes.front();
    root.dataOffset = 0;
    root.rowBytes = rowBytes;
    root.dataSize = root.deviceHeight * rowBytes;
    m_NextFreeOffset = root.dataSize;
}

// Sets the node's stored rectangle, then either marks it as a leaf or divides it at a tile
// boundary and recurses. Needs the grid set by BuildQuadTree and a node that lives in m_Nodes,
// since the children keep its address.
HRESULT QuadTree::SplitQuadNode(QuadNode& node) noexcept
{
    m_MaxDepth = std::max(m_MaxDepth, node.depth);
    const std::int64_t tx = (node.width - 1 + m_TileWidth) / m_TileWidth;
    const std::int64_t ty = (node.height - 1 + m_TileHeight) / m_TileHeight;
    const std::int64_t border = m_Border;

    // The stored rectangle: the node and a border round it, kept inside the image; a one-tile
    // node at the right or bottom edge moves it back so that it ends at the image's edge.
    const auto place = [border](std::int64_t at, std::int64_t size, std::int64_t tiles, std::int64_t tile,
                           std::int64_t imageSize, std::int64_t& deviceAt) {
        // With content 252, border 2 and image width 1000, the tile at 0 stores 0 to 256 and the
        // one at 252 stores 250 to 506. The last, at 756, would end at 1010 and moves back to 744,
        // keeping its 256 pixels. A two-tile node at 504 is cut instead, to 502 up to 1000.
        std::int64_t stored = (tiles == 1 ? tile : size) + 2 * border;
        deviceAt = at - border;
        if (deviceAt < 0) {
            deviceAt = 0;
            if (tiles > 1)
                stored -= border;
        }
        if (deviceAt + stored > imageSize) {
            if (tiles > 1)
                stored = imageSize - std::max<std::int64_t>(at - border, 0);
            deviceAt = imageSize - stored;
            if (deviceAt < 0) {
                stored = imageSize;
                deviceAt = 0;
            }
        }
        return stored;
    };
    node.deviceWidth
        = static_cast<std::uint32_t>(place(node.x, node.width, tx, m_TileWidth, m_ImageWidth, node.deviceX));
    node.deviceHeight
        = static_cast<std::uint32_t>(place(node.y, node.height, ty, m_TileHeight, m_ImageHeight, node.deviceY));
    if (tx == 1 && ty == 1) {
        node.leaf = 1;
        return S_OK;
    }
    node.leaf = 0;
    // The left and upper halves take the odd tile: 3 tiles split into 2 and 1. Both are whole
    // multiples of the tile size, so only the right and lower parts can hold a partial tile.
    const std::int64_t left = tx >= 2 ? (tx + 1) / 2 * m_TileWidth : node.width;
    const std::int64_t top = ty >= 2 ? (ty + 1) / 2 * m_TileHeight : node.height;
    const auto child = [&](int index, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) -> HRESULT {
        if (m_Nodes.size() == m_Nodes.capacity())
            return E_OUTOFMEMORY; // the count was reserved exactly; more would move the nodes
        QuadNode& made = m_Nodes.emplace_back();
        made.x = x, made.y = y, made.width = w, made.height = h;
        made.parent = &node;
        made.depth = node.depth + 1;
        node.children[index] = &made;
        return SplitQuadNode(made);
    };
    // Children run clockwise from the upper left: 0, 1 to its right, 2 diagonally below, 3 below.
    // A node one tile high has only 0 and 1, a node one tile wide only 0 and 3.
    HRESULT hr = child(0, node.x, node.y, left, top);
    if (SUCCEEDED(hr) && tx >= 2) {
        hr = child(1, node.x + left, node.y, node.width - left, top);
        if (SUCCEEDED(hr) && ty >= 2)
            hr = child(2, node.x + left, node.y + top, node.width - left, node.height - top);
    }
    if (SUCCEEDED(hr) && ty >= 2)
        hr = child(3, node.x, node.y + top, left, node.height - top);
    return hr;
}

// Copies one image row, starting at pixel 0, into each tile whose stored rectangle contains y. The
// query uses stored coordinates, so a row in a border reaches the tiles on both sides of it.
HRESULT QuadTree::WriteRowToTiles(
    const BYTE* row, std::int64_t y, std::int64_t width, std::uint32_t bitsPerPixel, std::vector<BYTE>& data) noexcept
{
    if (!row || bitsPerPixel == 0)
        return E_INVALIDARG;
    QuadEnumerator tiles;
    tiles.InitQuadEnumerator(*this, 0, y, width, 1, false);
    try {
        while (const QuadNode* found = tiles.GetNextQuad()) {
            auto& tile = const_cast<QuadNode&>(*found);
            // A zero dataSize marks a tile without storage. Tiles are laid out in the order they
            // are first touched, with rows packed to whole bytes: 5 pixels of 24 bits take 15
            // bytes.
            if (tile.dataSize == 0) {
                tile.dataOffset = m_NextFreeOffset;
                tile.rowBytes = (std::uint64_t{bitsPerPixel} * tile.deviceWidth + 7) / 8;
                tile.dataSize = tile.deviceHeight * tile.rowBytes;
                m_NextFreeOffset += tile.dataSize;
                if (data.size() < m_NextFreeOffset)
                    data.resize(m_NextFreeOffset);
            }
            const std::int64_t n = std::min<std::int64_t>(width - tile.deviceX, tile.deviceWidth);
            if (n <= 0)
                continue;
            // Computed anew for each tile, since the resize above may have moved the buffer.
            BYTE* to = data.data() + tile.dataOffset + static_cast<std::uint64_t>(y - tile.deviceY) * tile.rowBytes;
            const std::uint64_t firstBit = std::uint64_t{bitsPerPixel} * static_cast<std::uint64_t>(tile.deviceX);
            const std::uint64_t bitCount = std::uint64_t{bitsPerPixel} * static_cast<std::uint64_t>(n);
            if (firstBit % 8 == 0) {
                std::memcpy(to, row + firstBit / 8, (bitCount + 7) / 8);
                continue;
            }
            // A tile that starts inside a byte: its pixels move to the start of its row, high bit first.
            std::memset(to, 0, (bitCount + 7) / 8);
            // With 1 bit per pixel and deviceX 250, the first pixel is bit 2 of source byte 31
            // (mask 0x20) and lands in bit 0 of the tile row (mask 0x80).
            for (std::uint64_t i = 0; i < bitCount; ++i) {
                const std::uint64_t from = firstBit + i;
                if (row[from / 8] & (0x80u >> (from % 8)))
                    to[i / 8] |= static_cast<BYTE>(0x80u >> (i % 8));
            }
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void QuadEnumerator::InitQuadEnumerator(const QuadTree& tree, std::int64_t x, std::int64_t y, std::int64_t width,
    std::int64_t height, bool imageCoordinates)
{
    m_bImageCoordinates = imageCoordinates;
    m_X = x, m_Y = y, m_Width = width, m_Height = height;
    // One child index per level, so that GetNextQuad can tell which child of each ancestor it came
    // from.
    m_Path.assign(tree.MaxDepth() + 1, 0);
    m_pCurrent = tree.Root();
    if (!GoodQuad(m_pCurrent))
        m_pCurrent = nullptr;
    else
        FindUpperLeftQuad(m_pCurrent, 0);
}

void QuadEnumerator::InitQuadEnumerator(const ZNTCompatibleImage* image, std::int64_t x, std::int64_t y,
    std::int64_t width, std::int64_t height, bool imageCoordinates)
{
    if (!image) {
        m_pCurrent = nullptr;
        return;
    }
    InitQuadEnumerator(image->Tiles(), x, y, width, height, imageCoordinates);
}

// Tests for overlap with strict comparisons, so rectangles that merely share an edge do not meet.
// Null is accepted and fails the test, which lets callers pass empty child slots.
bool QuadEnumerator::GoodQuad(const QuadNode* node) const noexcept
{
    if (!node)
        return false;
    const std::int64_t x = m_bImageCoordinates ? node->x : node->deviceX;
    const std::int64_t y = m_bImageCoordinates ? node->y : node->deviceY;
    const std::int64_t w = m_bImageCoordinates ? node->width : node->deviceWidth;
    const std::int64_t h = m_bImageCoordinates ? node->height : node->deviceHeight;
    return x < m_X + m_Width && m_X < x + w && y < m_Y + m_Height && m_Y < y + h;
}

// Descends from node, taking at each level the first child that meets the query and noting its
// index in m_Path. It stops where no child does, as at a leaf, and makes that node current.
void QuadEnumerator::FindUpperLeftQuad(const QuadNode* node, int level) noexcept
{
    for (;;) {
        int index = 0;
        while (index < 4 && !GoodQuad(node->children[index]))
            ++index;
        if (index == 4 || static_cast<std::size_t>(level) >= m_Path.size()) {
            m_pCurrent = node;
            return;
        }
        m_Path[static_cast<std::size_t>(level)] = static_cast<std::uint32_t>(index);
        node = node->children[index];
        ++level;
    }
}

// Returns the tile found earlier and looks up the following one before leaving. m_pCurrent is
// cleared first, so when the climb reaches the root without a find, the next call returns null.
const QuadNode* QuadEnumerator::GetNextQuad() noexcept
{
    const QuadNode* result = m_pCurrent;
    if (!result)
        return nullptr;
    m_pCurrent = nullptr;
    // Up from the tile to the first ancestor with a later child that meets the query.
    for (const QuadNode* node = result; node->parent; node = node->parent) {
        const QuadNode* parent = node->parent;
        const std::size_t d = parent->depth;
        // In a row of four tiles, the path 0, 0 leads to the first and 0, 1 to the second. Then
        // the lower level is exhausted and reset, and the root's index moves to 1, leading to the
        // third.
        for (std::uint32_t index = m_Path[d] + 1; index < 4; ++index)
            if (GoodQuad(parent->children[index])) {
                m_Path[d] = index;
                for (std::size_t deeper = d + 1; deeper < m_Path.size(); ++deeper)
                    m_Path[deeper] = 0;
                FindUpperLeftQuad(parent->children[index], static_cast<int>(d) + 1);
                return result;
            }
        m_Path[d] = 0;
    }
    return result;
}

} // namespace ZNT
