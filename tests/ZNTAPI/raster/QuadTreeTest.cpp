#include "raster/QuadTree.h"

#include <ZNTErrors.h>
#include <gtest/gtest.h>

#include <vector>

using ZNT::QuadEnumerator;
using ZNT::QuadNode;
using ZNT::QuadTree;

namespace {

std::vector<const QuadNode*> Walk(QuadEnumerator& walk)
{
    std::vector<const QuadNode*> tiles;
    while (const QuadNode* tile = walk.GetNextQuad())
        tiles.push_back(tile);
    return tiles;
}

} // namespace

TEST(QuadTree, ASmallImageIsOneLeafOverItsWholeRectangle)
{
    QuadTree tree;
    ASSERT_EQ(tree.BuildQuadTree(300, 200, 512, 8, 32), S_OK);
    ASSERT_EQ(tree.NodeCount(), 1u);
    const QuadNode& root = *tree.Root();
    EXPECT_EQ(root.leaf, 1u);
    EXPECT_EQ(root.deviceX, 0);
    EXPECT_EQ(root.deviceY, 0);
    EXPECT_EQ(root.deviceWidth, 300u);
    EXPECT_EQ(root.deviceHeight, 200u);
    EXPECT_EQ(tree.BuildQuadTree(std::int64_t{1} << 31, 1, 512, 8, 32), ZNT_E_VALUE_OUT_OF_RANGE);
}

TEST(QuadTree, CountsNodesOfAPowerOfTwoGrid)
{
    // A grid of 2^k x 2^k leaves has (4^(k+1) - 1) / 3 nodes; one row of 2^k leaves 2^(k+1) - 1.
    EXPECT_EQ(ZNT::CountQuadNodes(1, 1), 1u);
    EXPECT_EQ(ZNT::CountQuadNodes(2, 2), 5u);
    EXPECT_EQ(ZNT::CountQuadNodes(8, 8), (4u * 4 * 4 * 4 - 1) / 3);
    EXPECT_EQ(ZNT::CountQuadNodes(16, 1), 31u);
    EXPECT_EQ(ZNT::CountQuadNodes(1, 4), 7u);
}

// 1025 pixels in tiles of 512 with a border of 8: content 496, three tiles across, the last
// one stored from 1025 - 512 so that it ends at the image's edge.
TEST(QuadTree, TilesOverlapByTheirBorderAndTheLastEndsAtTheEdge)
{
    QuadTree tree;
    ASSERT_EQ(tree.BuildQuadTree(1025, 10, 512, 8, 32), S_OK);
    QuadEnumerator walk;
    walk.InitQuadEnumerator(tree, 0, 0, 1025, 10, true);
    const auto tiles = Walk(walk);
    ASSERT_EQ(tiles.size(), 3u);
    const struct
    {
        std::int64_t x, width, deviceX;
        std::uint32_t deviceWidth;
    } expected[] = {{0, 496, 0, 512}, {496, 496, 488, 512}, {992, 33, 513, 512}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tiles[i]->leaf, 1u);
        EXPECT_EQ(tiles[i]->x, expected[i].x) << i;
        EXPECT_EQ(tiles[i]->width, expected[i].width) << i;
        EXPECT_EQ(tiles[i]->deviceX, expected[i].deviceX) << i;
        EXPECT_EQ(tiles[i]->deviceWidth, expected[i].deviceWidth) << i;
    }
    // Touching a tile along its edge does not meet it; stored rectangles overlap.
    walk.InitQuadEnumerator(tree, 0, 0, 496, 10, true);
    EXPECT_EQ(Walk(walk), (std::vector<const QuadNode*>{tiles[0]}));
    walk.InitQuadEnumerator(tree, 490, 0, 1, 10, false);
    EXPECT_EQ(Walk(walk), (std::vector<const QuadNode*>{tiles[0], tiles[1]}));
}

TEST(QuadTree, WalksInQuadrantOrderAndACopyContinuesTheWalk)
{
    QuadTree tree;
    ASSERT_EQ(tree.BuildQuadTree(1000, 1000, 256, 0, 32), S_OK); // 4 x 4 tiles of 256
    QuadEnumerator walk;
    walk.InitQuadEnumerator(tree, 0, 0, 1000, 1000, true);
    std::vector<std::pair<std::int64_t, std::int64_t>> corners;
    for (int i = 0; i < 5; ++i) {
        const QuadNode* tile = walk.GetNextQuad();
        ASSERT_TRUE(tile);
        corners.emplace_back(tile->x, tile->y);
    }
    // Top-left quadrant first, in the order top-left, top-right, bottom-right, bottom-left.
    EXPECT_EQ(corners,
        (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 0}, {256, 0}, {256, 256}, {0, 256}, {512, 0}}));
    QuadEnumerator copy = walk;
    const auto rest = Walk(walk);
    EXPECT_EQ(rest.size(), 11u);
    EXPECT_EQ(Walk(copy), rest);
}

// One-bit rows: a tile that starts inside a byte gets its pixels from the first bit on.
TEST(QuadTree, RowsReachEveryTileThatStoresThemBitForBit)
{
    QuadTree tree;
    ASSERT_EQ(tree.BuildQuadTree(1025, 2, 512, 8, 1), S_OK);
    std::vector<BYTE> row((1025 + 7) / 8);
    for (std::size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<BYTE>(i * 37 + 11);
    const auto bit = [&](const BYTE* bytes, std::int64_t i) { return (bytes[i / 8] >> (7 - i % 8)) & 1; };
    std::vector<BYTE> data;
    ASSERT_EQ(tree.WriteRowToTiles(row.data(), 1, 1025, 1, data), S_OK);
    QuadEnumerator walk;
    walk.InitQuadEnumerator(tree, 0, 0, 1025, 2, true);
    const auto tiles = Walk(walk);
    ASSERT_EQ(tiles.size(), 3u);
    std::uint64_t offset = 0;
    for (const QuadNode* tile : tiles) {
        EXPECT_EQ(tile->dataOffset, offset); // in the order the row reached them
        EXPECT_EQ(tile->rowBytes, (tile->deviceWidth + 7u) / 8);
        offset += tile->dataSize;
        const BYTE* stored = data.data() + tile->dataOffset + tile->rowBytes; // row 1
        for (std::int64_t i = 0; i < tile->deviceWidth; ++i)
            ASSERT_EQ(bit(stored, i), bit(row.data(), tile->deviceX + i)) << tile->deviceX << "+" << i;
    }
    EXPECT_EQ(data.size(), offset);
}
