// Whole figures, splines, polyline stores and clipping, measured by formula.
#include "Kestrum/Algorithms.h"
#include "Kestrum/LinearPath.h"

#include "PathTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

using namespace Kestrum;
using namespace Kestrum::Testing;

namespace {
constexpr double kPi = std::numbers::pi;
}

// Builds each figure in both directions from one table. The flag must flip the sign of the area
// and nothing else, so the rectangle gives 8 and then -8.
TEST(Shapes, AreasAndOrientationOfWholeFigures)
{
    const struct
    {
        const char* name;
        void (*build)(SimplePath&, bool);
        double area;
    } shapes[] = {
        {"rect",
            [](SimplePath& p, bool n) {
                p.AddRect({1, 2, 5, 4}, n);
            },
            8},
        {"ellipse",
            [](SimplePath& p, bool n) {
                // The area is π × 2 × 5. The turn of 0.3 must not change it.
                p.AddEllipse({1, 1}, {2, 5}, 0.3, n);
            },
            kPi * 10}, // radii in either order
        {"pie",
            [](SimplePath& p, bool n) {
                // The last angle is a sweep, not an end: radius 3 gives 0.5 × 9 × 2.0 = 9, while
                // an end angle of 2.0 would leave 6.75.
                p.AddPie({-3, -3, 3, 3}, 0.5, 2.0, n);
            },
            0.5 * 9 * 2.0},
        {"round rect",
            [](SimplePath& p, bool n) {
                // 4 and 2 are the full width and height of the corner ellipse, so its radii are 2
                // and 1. The four corners together take (4 − π) × 2 × 1 from the box of 60.
                p.AddRoundRect({0, 0, 10, 6}, 4, 2, n);
            },
            60 - (4 - kPi) * 2 * 1},
    };
    for (const auto& s : shapes)
        for (bool negative : {false, true}) {
            SimplePath path;
            s.build(path, negative);
            EXPECT_NEAR(PathArea(path), negative ? -s.area : s.area, 1e-9) << s.name;
            EXPECT_TRUE(path.IsEveryFigureClosed()) << s.name;
            EXPECT_EQ(path.GetFlags() & PathFlags::kShapeBits, 0u);
        }

    SimplePath none;
    // One zero radius is enough to refuse the ellipse, and a refused figure must leave nothing
    // behind in the store.
    EXPECT_FALSE(none.AddEllipse({0, 0}, {0, 1}, 0, false));
    EXPECT_TRUE(none.IsEmpty());
    // Degenerate radii draw a line and answer false.
    none.MoveTo({1, 0});
    EXPECT_FALSE(none.ArcTo({0, 0}, {1, 0}, {0, 1}, 0, true, SimplePath::ArcTypeNone));
    EXPECT_EQ(none.Last()->Code(), ELEMENT_LINETO);
}

TEST(Shapes, ArcsRunBetweenTheirEnds)
{
    // From (2, 0) about the origin to the ray towards (0, 5): a quarter of
    // radius 2 increasing, three quarters decreasing; equal ends: nothing or a turn.
    const struct
    {
        // Gives a direction from the centre, not a point on the arc: (0, 5) ends the arc at (0,
        // 2), and (4, 0) ends it at its start (2, 0).
        DPoint end;
        bool increasing;
        SimplePath::enumArcType type;
        double length;
    } arcs[] = {{{0, 5}, true, SimplePath::ArcTypeNone, kPi}, {{0, 5}, false, SimplePath::ArcTypeNone, 3 * kPi},
        {{4, 0}, true, SimplePath::ArcTypeNone, 0}, {{4, 0}, false, SimplePath::ArcTypeFullTurn, 4 * kPi}};
    for (const auto& a : arcs) {
        SimplePath path;
        path.MoveTo({2, 0});
        // An arc of no length still answers true, unlike one with a zero radius.
        EXPECT_TRUE(path.ArcTo({0, 0}, {2, 2}, a.end, 0.0, a.increasing, a.type));
        EXPECT_NEAR(PathLength(path), a.length, 1e-12);
        ForEachCurve(path, [&](const SimplePathCurve& c) {
            DPoint centre, radii;
            double rotation;
            bool increasing;
            // A failed ASSERT leaves just this lambda, so the remaining curves are still visited.
            ASSERT_TRUE(c.GetArcProperties(centre, radii, rotation, increasing));
            EXPECT_EQ(increasing, a.increasing);
            EXPECT_NEAR(radii.x, 2.0, 1e-12);
        });
    }
}

TEST(Shapes, CardinalSplinePassesThroughItsKnotsWithTheirTangents)
{
    const DPoint knots[] = {{0, 0}, {3, 4}, {7, 1}, {10, 5}};
    const double tension = 0.5;
    SimplePath path;
    path.CardinalSplineTo(knots, 4, tension, false, false);
    // One move-to, then three elements for each of the three cubics between four knots: 10.
    ASSERT_EQ(path.ElementCount(), 1u + 3 * 3);
    // Counts the segments visited. It doubles as the index of the knot where the current segment
    // starts, which relies on visiting in path order.
    int i = 0;
    ForEachCurve(path, [&](const SimplePathCurve& c) {
        EXPECT_EQ(c.Start(), knots[i]);
        EXPECT_EQ(c.End(), knots[i + 1]);
        // The first knot has no previous one, so the formula starts at knot 1: ((7, 1) − (0, 0)) ×
        // 0.5 = (3.5, 0.5).
        if (i > 0) {
            // B'(0) = 3 (c1 − p) = tension × (next − previous).
            const DPoint expected = (knots[i + 1] - knots[i - 1]) * tension;
            EXPECT_NEAR(c.Derivative(0).x, expected.x, 1e-12);
            EXPECT_NEAR(c.Derivative(0).y, expected.y, 1e-12);
        }
        ++i;
    });
    // Without this the checks above would also pass if no curve were visited.
    EXPECT_EQ(i, 3);

    SimplePath closed;
    closed.MoveTo({0, 0});
    // Three knots are passed and the current point makes four. Closing adds a segment back to the
    // first, hence 4 × 3 elements after the move-to.
    closed.CardinalSplineTo(knots + 1, 3, tension, true, true); // the current point is the first knot
    EXPECT_EQ(closed.ElementCount(), 1u + 4 * 3);
    EXPECT_TRUE(closed.IsEveryFigureClosed());
}

TEST(LinearPathStore, CallerArraysConversionsAndFiltering)
{
    DPoint points[8];
    std::uint32_t starts[2];
    std::uint8_t closed[2];
    // Works on the caller's arrays with room for 8 points and 2 figures. It cannot grow past them.
    LinearPath fixed(points, 8, starts, closed, 2);
    SimplePath source;
    source.AddRect({0, 0, 4, 3}, false);
    source.MoveTo({10, 10});
    source.LineTo({10.001, 10});
    source.LineTo({12, 10});
    ASSERT_EQ(fixed.AssignSimplePath(source), S_OK);
    EXPECT_EQ(fixed.PointCount(), 7u);
    // Assigning copies the points as they are: the step of 0.001 stays until a filter is asked
    // for.
    EXPECT_EQ(fixed.GetFigurePointCount(1), 3u);
    EXPECT_TRUE(fixed.IsFigureClosed(0));
    EXPECT_FALSE(fixed.IsEveryFigureClosed());
    // The rectangle takes indices 0 to 3, so the second figure starts at 4.
    EXPECT_EQ(points[4].x, 10.0); // the caller's arrays hold the points

    source.LineTo({13, 10});
    source.LineTo({14, 10});
    EXPECT_EQ(fixed.AssignSimplePath(source), E_OUTOFMEMORY); // 9 points do not fit
    SimplePath curved;
    curved.Bezier2To({1, 1}, {2, 0});
    // A polyline store has no place for curves, and assigning refuses them instead of flattening.
    EXPECT_EQ(fixed.AssignSimplePath(curved), E_FAIL);

    LinearPath owned;
    ASSERT_EQ(owned.AssignSimplePath(source), S_OK);
    // The source grows while it is read, so the append has to stop at the 9 points and 2 figures
    // held at the start.
    ASSERT_EQ(owned.AddPath(owned), S_OK); // itself, once
    EXPECT_EQ(owned.FigureCount(), 4u);
    SimplePath back;
    ASSERT_EQ(owned.CopyTo(back), S_OK);
    EXPECT_EQ(back.ElementCount(), 18u);
    EXPECT_EQ(back.OpenFigureCount(), 2u);

    // Mapped by 10 and filtered at 1: the 0.01 step goes, the rest stays.
    LinearPath filtered;
    // The second figure maps to x = 100, 100.01, 120, 130, 140. The point 0.01 from its neighbour
    // is dropped and four are left, with 120 now second.
    ASSERT_EQ(owned.TransformAndFilterClosePoints(Transformation2D::Scaling(10, 10), 1.0, false, filtered), S_OK);
    EXPECT_EQ(filtered.GetFigurePointCount(1), 4u);
    EXPECT_EQ(filtered.Points()[filtered.FigureStart(1) + 1].x, 120.0);

    DRect rect;
    EXPECT_TRUE(source.IsEveryFigureOpen() == false);
    SimplePath box;
    box.AddRect({1, 1, 3, 2}, true);
    Transformation2D turn;
    turn.SetRotation(kPi / 2);
    // A quarter turn sends (x, y) to (−y, x), so x 1..3, y 1..2 becomes x −2..−1, y 1..3. The
    // tolerance absorbs the rounding of cos(π/2), which is not exactly 0.
    ASSERT_TRUE(box.IsRectangle(turn, 1e-12, 1e-12, rect));
    EXPECT_NEAR(rect.xmin, -2, 1e-12);
    EXPECT_NEAR(rect.ymax, 3, 1e-12);
    Transformation2D tilt;
    tilt.SetRotation(0.1);
    // At 0.1 radians the side of length 2 leans by about 0.2, far beyond the tolerance.
    EXPECT_FALSE(box.IsRectangle(tilt, 1e-3, 1e-3, rect));
}

// Owned stores keep their first point and figure inline: growing out of that room and
// swapping must carry what it holds, as much as what lies on the heap.
TEST(LinearPathStore, GrowthAndSwapKeepInlineContent)
{
    // Point values encode figure and index, and closed flags alternate, so a point or flag that
    // lands in the wrong slot shows up.
    const auto fill = [](LinearPath& path, int figures, int points) {
        for (int f = 0; f < figures; ++f) {
            std::vector<DPoint> figure;
            for (int i = 0; i < points; ++i)
                figure.push_back({f * 100.0 + i, f + 0.5});
            ASSERT_EQ(path.AddFigure(figure.data(), points, f % 2 == 0), S_OK);
        }
    };
    const auto expect = [](const LinearPath& path, int figures, int points, const char* what) {
        ASSERT_EQ(path.FigureCount(), static_cast<std::uint32_t>(figures)) << what;
        for (int f = 0; f < figures; ++f) {
            EXPECT_EQ(path.FigureStart(f), static_cast<std::uint32_t>(f * points)) << what;
            EXPECT_EQ(path.IsFigureClosed(f), f % 2 == 0) << what;
            for (int i = 0; i < points; ++i)
                EXPECT_EQ(path.Points()[f * points + i], (DPoint{f * 100.0 + i, f + 0.5})) << what;
        }
    };
    LinearPath grown;
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(grown.AddPoint({1.0 * i, 0.5}), S_OK);
    // The checker expects figures with an even number to be closed.
    grown.SetFigureClosed(0, true);
    expect(grown, 1, 5, "point by point");
    LinearPath figures;
    fill(figures, 12, 2); // past the inline starts and closed flags
    expect(figures, 12, 2, "figure by figure");

    // The pairs cover inline content against a small store, inline against heap, and heap against
    // inline. Three points per figure push the second store's points out of the inline room even
    // with one figure.
    for (const auto& [small, large] : {std::pair{1, 1}, std::pair{1, 40}, std::pair{40, 1}}) {
        LinearPath a, b;
        fill(a, small, 1); // one figure of one point: all of it inline
        fill(b, large, 3);
        ASSERT_EQ(a.Swap(b), S_OK);
        expect(a, large, 3, "swapped in");
        expect(b, small, 1, "swapped out");
        // Swapping back shows that the first swap left both stores usable, not merely readable.
        ASSERT_EQ(a.Swap(b), S_OK);
        expect(a, small, 1, "swapped back");
    }
}

TEST(Clip, AreasAndOpenLinesToARectangle)
{
    SimplePath square;
    square.AddRect({0, 0, 10, 10}, false);
    // The overlap is x 5..10 by y 0..4. Failure codes are negative, so the check accepts any
    // success code.
    ASSERT_GE(square.Clip({5, -1, 20, 4}, false), 0);
    EXPECT_NEAR(PathArea(square), 5 * 4, 1e-9);

    SimplePath line;
    line.MoveTo({-5, 5});
    line.LineTo({15, 5});
    line.LineTo({15, 20});
    // Passing true cuts the path as lines: the stretch from x = 0 to 10 at y = 5 remains, and the
    // rise at x = 15 lies outside.
    ASSERT_GE(line.Clip({0, 0, 10, 10}, true), 0);
    EXPECT_NEAR(PathLength(line), 10, 1e-9);
    EXPECT_TRUE(line.IsEveryFigureOpen());

    SimplePath curved;
    curved.AddEllipse({0, 0}, {1, 1}, 0, false);
    // Clipping takes straight segments, so a path with curves has to be flattened first.
    EXPECT_LT(curved.Clip({0, 0, 1, 1}, false), 0);
}
