/*
 * Checks the byte size of a pixel for each colour space and the joining of tiles into bands as
 * wide as the canvas. The accumulator is driven in a fixed order: BeginBand, then AddTileToBand
 * from left to right, then EndBand, which sends the rows to an encoder. BandEncoder records the
 * bands it gets, and Tile makes pixels that tell where they came from, so each byte can be checked
 * against its place.
 */
#include "BandEncoder.h"
#include "ZNTAPILib/PixelSize.h"
#include "ZNTAPILib/TileAccumulator.h"

#include "KwCore/ComObject.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PixelSize, CountsColourChannelsAndAlphaTimesPrecision)
{
    // Sizes at 8 bits are the colour channels plus one for alpha: RGB is 3 + 1 = 4 and CMYK is 4 +
    // 1 = 5. At 16 bits they double, so CMYK takes 10.
    const struct
    {
        tovuZNTColorSpaceType type;
        ULONG bytes8;
    } cases[] = {
        {tovuZNTColorSpaceTypeRGB, 4},
        {tovuZNTColorSpaceTypeCMYK, 5},
        {tovuZNTColorSpaceTypeHSV, 4},
        {tovuZNTColorSpaceTypeHSL, 4},
        {tovuZNTColorSpaceTypeGray, 2},
        {tovuZNTColorSpaceTypeLAB, 4},
        {tovuZNTColorSpaceTypeXYZ, 4},
        {tovuZNTColorSpaceTypeSpot, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetPixelSize(c.type, tovuZNTColorPrecisionType8bit), c.bytes8) << c.type;
        EXPECT_EQ(GetPixelSize(c.type, tovuZNTColorPrecisionType16bit), 2 * c.bytes8) << c.type;
    }
    // A colour space or precision outside the known values gives size 0.
    EXPECT_EQ(GetPixelSize(static_cast<tovuZNTColorSpaceType>(9), tovuZNTColorPrecisionType8bit), 0u);
    EXPECT_EQ(GetPixelSize(tovuZNTColorSpaceTypeRGB, static_cast<tovuZNTColorPrecisionType>(3)), 0u);
}

using test::BandEncoder;

// A tile whose every pixel (1 byte each here) names its tile and its place.
std::vector<BYTE> Tile(BYTE id, ULONG width, ULONG height, ULONG stride)
{
    // The filler marks the padding past width in each row. Its top two bits are 3, an id the tests
    // do not use, so padding copied into a band would show up as a mismatch.
    std::vector<BYTE> pixels(static_cast<std::size_t>(stride) * height, 0xEE);
    // The id takes the top two bits, y the next three and x the lowest three: tile 2, row 3,
    // column 1 gives 128 + 24 + 1 = 153. This limits id to 3 and x and y to 7.
    for (ULONG y = 0; y < height; ++y)
        for (ULONG x = 0; x < width; ++x)
            pixels[y * stride + x] = static_cast<BYTE>(id << 6 | y << 3 | x);
    return pixels;
}

TEST(TileAccumulator, JoinsATileRowIntoBandsOfTheCanvasWidth)
{
    // A canvas 10 pixels wide in tiles of 4: columns of 4, 4 and 2; rows of 5 sent 2 at a time.
    ZNTTileAccumulator accumulator;
    const auto encoder = Kw::MakeObject<BandEncoder>(1);
    ASSERT_EQ(accumulator.BeginBand(10, 2, 1), S_OK);
    const ULONG widths[] = {4, 4, 2};
    for (BYTE id = 0; id < 3; ++id) {
        // The stride of 7 is wider than any of the tiles, so the accumulator has to skip padding
        // after each row.
        const auto tile = Tile(id, widths[id], 5, 7);
        ASSERT_EQ(accumulator.AddTileToBand(tile.data(), widths[id], 5, 7), S_OK);
    }
    ASSERT_EQ(accumulator.EndBand(encoder.Get(), false), S_OK);
    EXPECT_EQ(accumulator.Column(), 0u);

    ASSERT_EQ(encoder->bands.size(), 3u);
    const LONG rows[] = {2, 2, 1};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& call = encoder->bands[i];
        EXPECT_EQ(call.width, 10);
        EXPECT_EQ(call.height, rows[i]);
        EXPECT_EQ(call.stride, 10);
        for (LONG r = 0; r < call.height; ++r) {
            // Turns a row of band i into a row of the tile. Band 2, row 0 is tile row 4, and at x
            // = 9 the pixel comes from tile 2, column 1: 128 + 32 + 1 = 161.
            const ULONG y = static_cast<ULONG>(2 * i + r);
            for (ULONG x = 0; x < 10; ++x) {
                const ULONG id = x / 4;
                const ULONG inTile = x % 4;
                EXPECT_EQ(call.rows[r * 10 + x], static_cast<BYTE>(id << 6 | y << 3 | inTile)) << x << "," << y;
            }
        }
    }
}

TEST(TileAccumulator, RefusesTilesThatDoNotFitAndPassesEncoderFailuresOn)
{
    ZNTTileAccumulator accumulator;
    // Tile counts in bytes, so a stride of 8 holds a row of 4 pixels at the 2 bytes each used
    // below.
    const auto tile = Tile(0, 4, 3, 8);
    // No band has been begun, so there is no width or pixel size to check the tile against.
    EXPECT_EQ(accumulator.AddTileToBand(tile.data(), 4, 3, 8), E_UNEXPECTED);
    EXPECT_EQ(accumulator.BeginBand(0, 2, 1), E_INVALIDARG);
    ASSERT_EQ(accumulator.BeginBand(6, 2, 2), S_OK);
    EXPECT_EQ(accumulator.AddTileToBand(tile.data(), 4, 3, 7), E_INVALIDARG); // stride below 4 × 2
    // Takes 4 of the 6 columns and sets the height to 3. A further 3 columns would reach 7, and a
    // tile of height 2 would not line up.
    ASSERT_EQ(accumulator.AddTileToBand(tile.data(), 4, 3, 8), S_OK);
    EXPECT_EQ(accumulator.AddTileToBand(tile.data(), 3, 3, 8), E_INVALIDARG); // past the width
    EXPECT_EQ(accumulator.AddTileToBand(tile.data(), 2, 2, 8), E_INVALIDARG); // another height
    EXPECT_EQ(accumulator.AddTileToBand(nullptr, 2, 3, 8), E_POINTER);

    const auto encoder = Kw::MakeObject<BandEncoder>(1);
    encoder->failWith = E_ACCESSDENIED;
    EXPECT_EQ(accumulator.EndBand(encoder.Get(), true), E_ACCESSDENIED);
    EXPECT_EQ(accumulator.EndBand(nullptr, true), E_POINTER);
}

} // namespace
