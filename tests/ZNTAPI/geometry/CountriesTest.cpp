// The geometry objects on real outlines: 241 countries, about 98,000 points.
#include "GeometryTestSupport.h"

#include <fstream>
#include <sstream>
#include <string>

using namespace GeometryTest;

namespace {

// Reads the whole file again for every test, so a test such as the simplification may change the
// countries without affecting the others. If an assertion in SetUp fails, GoogleTest skips the
// test body.
class CountriesTest : public ::testing::Test
{
protected:
    TestEngine engine;
    Kw::ComPtr<IZNTMultiPath> world;
    // Counts the coordinate pairs read from the file, as a reference that does not depend on what
    // the paths report.
    std::size_t points = 0;

    void SetUp() override
    {
        ASSERT_EQ(engine.CreateMultiPath(world.Put()), S_OK);
        std::ifstream file(ZNT_COUNTRIES_FILE);
        ASSERT_TRUE(file) << ZNT_COUNTRIES_FILE;
        std::string line;
        // One line is one country, its rings separated by '|' and each ring a run of x y pairs.
        // The line "0 0 4 0 4 4|1 1 2 1 2 2" would give one path with two polygons and add 6 to
        // points.
        while (std::getline(file, line)) {
            auto country = engine.NewPath();
            // Under the even-odd rule a ring inside another is a hole whichever way it is wound.
            country->put_FillRuleFlag(0);
            std::istringstream rings(line);
            std::string ring;
            while (std::getline(rings, ring, '|')) {
                std::istringstream numbers(ring);
                std::vector<DPoint> outline;
                double x, y;
                // Stops at the end of the ring or at the first pair that cannot be read
                // completely.
                while (numbers >> x >> y)
                    outline.push_back({x, y});
                points += outline.size();
                country->AddPolygon(outline.data(), static_cast<LONG>(outline.size()));
            }
            world->InsertPath(-1, country.Get());
        }
    }
};

} // namespace

TEST_F(CountriesTest, TheWorldRoundTripsThroughItsStream)
{
    ULONG count = 0;
    world->get_PathCount(&count);
    ASSERT_EQ(count, 241u);
    EXPECT_GT(points, 90000u);

    auto stream = NewStream();
    ASSERT_EQ(Kw::QueryAs<IPersistStream>(world.Get())->Save(stream.Get(), TRUE), S_OK);
    ULARGE_INTEGER size{};
    Kw::QueryAs<IPersistStream>(world.Get())->GetSizeMax(&size);
    // GetSizeMax is an upper bound, so it may exceed the bytes written but never fall short of
    // them.
    EXPECT_GE(size.QuadPart, Bytes(stream.Get()).size());
    // Both Save and Bytes leave the position at the end, so Load needs the stream rewound.
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    Kw::ComPtr<IZNTMultiPath> loaded;
    engine.CreateMultiPath(loaded.Put());
    ASSERT_EQ(Kw::QueryAs<IPersistStream>(loaded.Get())->Load(stream.Get()), S_OK);
    VARIANT_BOOL equal = VARIANT_FALSE;
    EXPECT_EQ(Kw::QueryAs<IClone>(world.Get())->IsEqual(Kw::QueryAs<IClone>(loaded.Get()).Get(), &equal), S_OK);
}

TEST_F(CountriesTest, OneBigPathHoldsThemAll)
{
    auto all = engine.NewPath();
    ULONG count = 0;
    world->get_PathCount(&count);
    for (ULONG i = 0; i < count; ++i) {
        Kw::ComPtr<IZNTPath> country;
        world->get_Path(static_cast<LONG>(i), country.Put());
        ASSERT_EQ(all->AddPath(country.Get(), nullptr), S_OK);
    }
    ULONG elements = 0;
    all->get_ElementCount(&elements);
    // AddPath must neither drop nor insert elements: one per point read, across all rings.
    EXPECT_EQ(elements, points);
    EXPECT_EQ(all->IsValid(nullptr), S_OK);
    DRect bounds;
    all->QueryBounds(&bounds);
    EXPECT_GE(bounds.xmax - bounds.xmin, 2000);
}

TEST_F(CountriesTest, EveryCountrySimplifies)
{
    ULONG count = 0;
    world->get_PathCount(&count);
    for (ULONG i = 0; i < count; ++i) {
        Kw::ComPtr<IZNTPath> country;
        world->get_Path(static_cast<LONG>(i), country.Put());
        // Runs on outlines with many rings, each path being simplified in place; the index in the
        // message tells which line of the file failed.
        ASSERT_EQ(country->Simplify(Kestrum::GeomAlgorithmDefault, 0.0, VARIANT_TRUE, nullptr), S_OK) << i;
        EXPECT_EQ(country->IsValid(nullptr), S_OK) << i;
    }
}

TEST_F(CountriesTest, TheLargestCountryDicesIntoBoundedPieces)
{
    Kw::ComPtr<IZNTPath> largest;
    ULONG most = 0, count = 0;
    world->get_PathCount(&count);
    for (ULONG i = 0; i < count; ++i) {
        Kw::ComPtr<IZNTPath> country;
        world->get_Path(static_cast<LONG>(i), country.Put());
        ULONG elements = 0;
        country->get_ElementCount(&elements);
        // The strict comparison keeps the first of several equally large countries. The smart
        // pointer assignment holds the path after the loop variable is gone.
        if (elements > most) {
            most = elements;
            largest = country;
        }
    }
    Kw::ComPtr<IZNTMultiPath> pieces;
    ASSERT_EQ(largest->Dice(64, nullptr, pieces.Put()), S_OK);
    ULONG pieceCount = 0;
    pieces->get_PathCount(&pieceCount);
    // Pieces of at most 64 elements cannot hold the outline in fewer: 1000 elements would need at
    // least 16, and 1000 / 64 rounds down to 15.
    EXPECT_GT(pieceCount, most / 64);
    for (ULONG i = 0; i < pieceCount; ++i) {
        Kw::ComPtr<IZNTPath> piece;
        pieces->get_Path(static_cast<LONG>(i), piece.Put());
        ULONG elements = 0;
        piece->get_ElementCount(&elements);
        EXPECT_LE(elements, 64u);
    }
}
