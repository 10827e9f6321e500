// The algorithms on real outlines: all countries at once, about 98,000 points.
// Each test checks a fact of geometry and records its time (see the test
// report's properties) so that a quadratic slide shows.
#include "Kestrum/Algorithms.h"

#include "Countries.h"
#include "PathTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

using namespace Kestrum;
using namespace Kestrum::Testing;

namespace {

// Loads the outlines once for the whole suite, because reading them for each test would be slow.
// The tests share the stores and must only read them. Shapes are dealt out by index, 0, 2, 4 to
// s_Even and 1, 3, 5 to s_Odd, so the two together cover what s_All holds.
class Countries : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Shapes = LoadCountries();
        s_All = new SimplePath;
        s_Even = new SimplePath;
        s_Odd = new SimplePath;
        for (std::size_t i = 0; i < s_Shapes.size(); ++i) {
            s_All->AddPath(*s_Shapes[i]);
            (i % 2 ? s_Odd : s_Even)->AddPath(*s_Shapes[i]);
        }
    }
    static void TearDownTestSuite()
    {
        delete s_All;
        delete s_Even;
        delete s_Odd;
        s_Shapes.clear();
    }

    // An ASSERT inside the callable leaves only the callable, so the test goes on with the lines
    // after the timing. The steady clock keeps a change of system time out of the result.
    template <typename F> static double Seconds(F&& f)
    {
        const auto start = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Simplifying first makes overlaps count as the fill rule says. The check is an EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    static double SimpleArea(const SimplePath& path)
    {
        SimplePath simple;
        EXPECT_GE(SimplifyPath(path, simple, GeomAlgorithmDefault, 0.0, nullptr), 0);
        return PathArea(simple);
    }

    static std::vector<std::unique_ptr<SimplePath>> s_Shapes;
    static SimplePath* s_All;
    static SimplePath* s_Even;
    static SimplePath* s_Odd;
};

std::vector<std::unique_ptr<SimplePath>> Countries::s_Shapes;
SimplePath* Countries::s_All = nullptr;
SimplePath* Countries::s_Even = nullptr;
SimplePath* Countries::s_Odd = nullptr;

} // namespace

TEST_F(Countries, BooleansFollowInclusionExclusion)
{
    // Unreadable data gives empty stores, for which the area sums below would agree as 0 = 0. This
    // check stops that.
    ASSERT_GT(s_All->ElementCount(), 90000u);
    SimplePath both, either;
    const double t1 = Seconds([&] {
        ASSERT_GE(CombinePaths(*s_Even, *s_Odd, GeometricCombineUnion, GeomAlgorithmDefault, 0.0, either, nullptr), 0);
    });
    const double t2 = Seconds([&] {
        ASSERT_GE(
            CombinePaths(*s_Even, *s_Odd, GeometricCombineIntersection, GeomAlgorithmDefault, 0.0, both, nullptr), 0);
    });
    // Areas of 3 and 2 that share 1 have a union of 4 and an intersection of 1, and 4 + 1 = 3 + 2.
    const double a = SimpleArea(*s_Even), b = SimpleArea(*s_Odd);
    EXPECT_NEAR(PathArea(either) + PathArea(both), a + b, 1e-9 * (a + b));
    EXPECT_LT(PathArea(both), 1e-3 * (a + b)); // neighbours only touch
    RecordProperty("union_seconds", std::to_string(t1));
    RecordProperty("intersection_seconds", std::to_string(t2));
}

TEST_F(Countries, TriangulationAndDiceKeepTheArea)
{
    const double area = SimpleArea(*s_All);
    TriangleList triangles;
    const double t1 = Seconds([&] { ASSERT_GE(TriangulatePath(*s_All, false, 0.0, triangles, nullptr), 0); });
    EXPECT_NEAR(triangles.Area(), area, 1e-9 * area);
    SimplePath pieces;
    std::int64_t count = 0;
    const double t2 = Seconds([&] { count = DicePath(*s_All, 64, pieces, nullptr); });
    // Pieces that were never cut would keep the area too, so the count shows that the dicing took
    // place.
    ASSERT_GT(count, 1000);
    // Every cut rounds its crossings onto the grid.
    EXPECT_NEAR(PathArea(pieces), area, 1e-8 * area);
    RecordProperty("triangulate_seconds", std::to_string(t1));
    RecordProperty("dice_seconds", std::to_string(t2));
    RecordProperty("triangles", std::to_string(triangles.Count()));
}

TEST_F(Countries, StrokesAndDashesOfEveryOutline)
{
    const double width = 0.5, length = PathLength(*s_All);
    SimplePath outline;
    const double t1 = Seconds([&] { ASSERT_TRUE(WidenPath(*s_All, TPenDescriptor(0, 0, width), 0, 0.01, outline)); });
    // Overlaps at sharp turns and between neighbours only take area away.
    const double area = PathArea(outline);
    // With h = 0.25, a right-angle turn gains πh²/4, about 0.049, from its round join and loses
    // h², about 0.063, where the legs overlap. Turns therefore never push the area above length
    // times width.
    EXPECT_LT(area, length * width + 1e-6);
    EXPECT_GT(area, 0.5 * length * width);

    const double pattern[] = {3, 2};
    SimplePath dashes;
    double end = 0;
    const double t2 = Seconds(
        [&] { ASSERT_TRUE(OutlineToUserStyle(*s_All, pattern, 2, 0, 0, true, false, nullptr, dashes, end)); });
    // Three of every five units are inked. A pattern starting afresh on a figure 7 long inks 0 to
    // 3 and 5 to 7, which is 5 instead of 4.2; the tolerance allows one whole dash per figure.
    EXPECT_NEAR(PathLength(dashes), length * 3 / 5, 3.0 * s_All->FigureCount());

    // Counts triangles without storing them, and answers a batch above the size it asked for with
    // E_FAIL.
    struct Counter : TriangleProcessor
    {
        std::uint64_t triangles = 0;
        std::uint32_t GetMaxBatchSize() override { return 10000; }
        HRESULT ProcessBatch(TriangleList* batch) override
        {
            triangles += batch->Count();
            return batch->Count() <= 10000 ? S_OK : E_FAIL;
        }
    } counter;
    const double t3
        = Seconds([&] { ASSERT_EQ(OutlineToTriangles(*s_All, TPenDescriptor(0, 0, width), 0, 0.01, counter), S_OK); });
    EXPECT_GT(counter.triangles, s_All->ElementCount());
    RecordProperty("widen_seconds", std::to_string(t1));
    RecordProperty("dash_seconds", std::to_string(t2));
    RecordProperty("stroke_triangles_seconds", std::to_string(t3));
}
