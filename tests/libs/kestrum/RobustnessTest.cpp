// Every algorithm ends, without fault, on empty, non-finite, tiny and huge input.
#include "Kestrum/Algorithms.h"
#include "Kestrum/Offset.h"
#include "Kestrum/PathEnum.h"

#include "PathTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

using namespace Kestrum;
using namespace Kestrum::Testing;

namespace {

void RunEverything(const SimplePath& path)
{
    SimplePath out;
    TriangleList triangles;
    double end = 0;
    DPoint c;
    const double dashes[] = {1, 0.5};
    const TPenDescriptor pen(1u << 8, 2u << 12, 2.0);
    (void)WidenPath(path, pen, pen.flags, 0.01, out);
    (void)SimplifyPath(path, out, GeomAlgorithmDefault, 0.0, nullptr);
    (void)SimplifyPath(path, out, static_cast<GeomAlgorithm>(7), 0.5, nullptr);
    (void)CombinePaths(path, path, GeometricCombineXor, GeomAlgorithmDefault, 0.0, out, nullptr);
    (void)TriangulatePath(path, true, 0.0, triangles, nullptr);
    (void)DicePath(path, 8, out, nullptr);
    (void)OutlineToUserStyle(path, dashes, 2, 0.25, 0, true, true, nullptr, out, end);
    (void)IsPointInPath(path, {0.5, 0.5}, 0.1, true);
    (void)IsPointInPathOutline(path, {0.5, 0.5}, pen, 0.01);
    (void)QueryPathCentroid(path, true, c);
    (void)QueryPathCentroid(path, false, c);
    (void)SplitVertexManipulatorHelper(path, 0.1, 0.1, 1, out);
    DRect bounds;
    path.GetBounds(bounds);
    (void)path.QueryTransformedBounds(Transformation2D{2, 1, 0, 0, 1, 3}, bounds);
    SimplePath copy;
    path.CopyTo(copy);
    (void)copy.FlattenPath(0.01);
    (void)copy.Clip({0, 0, 1, 1}, false);
    copy.Reverse();
    (void)ApplyOffsetsToOutline(copy, 0.1, true, 0.1, true);
    CConstructOffset offset;
    if (offset.Load(0.01, path, out, false))
        (void)offset.BuildOffset(0.5, 0, 0, 10, 2);
    SimplePathEnum walk;
    if (walk.Init(copy) == S_OK) {
        double length, length3D;
        (void)walk.CalculateFigureLength(length, length3D);
    }
}

} // namespace

TEST(Robustness, DegenerateInputEnds)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const DPoint cases[][4] = {
        {{nan, 0}, {1, nan}, {2, 2}, {0, 1}},
        {{inf, 0}, {-inf, 1}, {1, inf}, {0, 0}},
        {{0, 0}, {1e-300, 0}, {1e-300, 1e-300}, {0, 1e-300}},
        {{-1e300, -1e300}, {1e300, -1e300}, {1e300, 1e300}, {-1e300, 1e300}},
        {{1, 1}, {1, 1}, {1, 1}, {1, 1}},
        {{0, 0}, {1, 1}, {2, 2}, {3, 3}},
    };
    for (const auto& points : cases) {
        SimplePath lines, curves;
        lines.MoveTo(points[0]);
        lines.PolylineTo(points + 1, 3);
        lines.CloseFigure();
        curves.MoveTo(points[0]);
        curves.BezierTo(points[1], points[2], points[3]);
        curves.NURBSArcTo(0.7, points[1], points[0]);
        curves.ArcTo(points[2], points[3], points[1], 0.3, true, SimplePath::ArcTypeFullTurn);
        RunEverything(lines);
        RunEverything(curves);
    }
    RunEverything(SimplePath{});
    SimplePath lone;
    lone.MoveTo({3, 3});
    RunEverything(lone);
}

TEST(Robustness, RandomScribblesKeepTheirInvariants)
{
    std::mt19937 random(20261229);
    std::uniform_real_distribution<double> coordinate(-50, 50);
    for (int round = 0; round < 120; ++round) {
        SimplePath path;
        const int figures = 1 + round % 3;
        for (int f = 0; f < figures; ++f) {
            path.MoveTo({coordinate(random), coordinate(random)});
            for (int i = 0; i < 12; ++i) {
                const DPoint a{coordinate(random), coordinate(random)}, b{coordinate(random), coordinate(random)};
                if (i % 4 == 3)
                    path.Bezier2To(a, b);
                else
                    path.LineTo(a);
            }
            path.CloseFigure();
        }
        path.SetFlags(round % 2 ? PathFlags::kNonZeroWinding : 0);
        const bool nonZero = round % 2 != 0;
        SimplePath simple;
        ASSERT_GE(SimplifyPath(path, simple, GeomAlgorithmDefault, 1e-3, nullptr), 0);
        TriangleList triangles;
        ASSERT_GE(TriangulatePath(path, nonZero, 1e-3, triangles, nullptr), 0);
        const double area = PathArea(simple);
        EXPECT_NEAR(triangles.Area(), area, 1e-6 * std::max(1.0, area)) << round;
        // Points inside the simplified area are inside the scribble, and the reverse.
        for (int k = 0; k < 50; ++k) {
            const DPoint p{coordinate(random), coordinate(random)};
            const bool inSimple = IsPointInPath(simple, p, 0.0, true) == S_OK;
            const bool inPath = IsPointInPath(path, p, 0.0, nonZero) == S_OK;
            if (inSimple != inPath) {
                // Only where the flattening of a curve decides.
                EXPECT_EQ(IsPointInPath(path, p, 2e-3, nonZero), S_OK) << round;
            }
        }
        SimplePath outline;
        ASSERT_TRUE(WidenPath(path, TPenDescriptor(0, 0, 1.5), 0, 1e-3, outline));
        EXPECT_GT(PathArea(outline), 0);
    }
}

TEST(PathElementAllocatorThreads, StoresGrowOnOneHeapFromManyThreads)
{
    PathElementAllocator heap;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&heap, t] {
            for (int round = 0; round < 50; ++round) {
                SimplePath path(&heap);
                path.AddEllipse({double(t), 0}, {3, 2}, 0.1, false);
                path.FlattenPath(0.01);
                SimplePath other(&heap);
                path.CopyTo(other);
                other.MovePathToEnd(path);
                EXPECT_TRUE(path.IsEmpty());
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(heap.LiveElements(), 0u);
}

TEST(Robustness, GridScribblesTriangulateAndDiceToTheirArea)
{
    // Vertices on a coarse integer grid: collinear overlaps everywhere.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> grid(0, 10);
    for (int round = 0; round < 150; ++round) {
        SimplePath path;
        for (int f = 0; f < 1 + round % 4; ++f) {
            path.MoveTo({double(grid(random)), double(grid(random))});
            for (int i = 0; i < 10; ++i)
                path.LineTo({double(grid(random)), double(grid(random))});
            path.CloseFigure();
        }
        const bool nonZero = round % 2 != 0;
        path.SetFlags(nonZero ? PathFlags::kNonZeroWinding : 0);
        SimplePath simple;
        ASSERT_GE(SimplifyPath(path, simple, GeomAlgorithmDefault, 0.0, nullptr), 0);
        TriangleList triangles;
        ASSERT_GE(TriangulatePath(path, nonZero, 0.0, triangles, nullptr), 0);
        const double area = PathArea(simple);
        EXPECT_NEAR(triangles.Area(), area, 1e-9 * std::max(1.0, area)) << round;
        SimplePath pieces;
        ASSERT_GE(DicePath(path, 6, pieces, nullptr), 0);
        EXPECT_NEAR(PathArea(pieces), area, 1e-8 * std::max(1.0, area)) << round;
        std::uint64_t vertices = 0, largest = 0;
        for (const PathElement* e = pieces.First(); e; e = e->Next()) {
            vertices = e->Code() == ELEMENT_MOVETO ? 1 : vertices + 1;
            largest = std::max(largest, vertices);
        }
        EXPECT_LE(largest, 6u) << round;
    }
}

// A curve to an infinite point is dropped by flattening. Its infinite extent must not
// set the flattening tolerance: at the finest one, the finite curve beside it becomes
// tens of thousands of points on the clipper's grid, and a union takes seconds. The same
// path without that curve gives the same result.
TEST(Robustness, AnInfinitePointLeavesTheBooleanFlatteningAsItWas)
{
    const SimplePath empty;
    std::uint64_t elements[2] = {};
    for (const bool withInfinity : {false, true}) {
        SimplePath path, out;
        path.MoveTo({0, 0});
        path.Bezier2To({0, -20}, {24, -32});
        if (withInfinity)
            path.Bezier2To({0, -27.5}, {40, -std::numeric_limits<double>::infinity()});
        ASSERT_GE(CombinePaths(path, empty, GeometricCombineUnion, GeomAlgorithmDefault, 0.0, out, nullptr), 0);
        elements[withInfinity] = out.ElementCount();
    }
    EXPECT_GT(elements[0], 3u);
    EXPECT_EQ(elements[1], elements[0]);
}

// A quadratic whose control point sits on its start is a straight line. At the finest
// tolerance it used to flatten into tens of thousands of collinear points, which the
// clipper's grid turned into as many crossings (seconds of edge joining). A triangle with
// such a side unites into the triangle of three lines.
TEST(Robustness, AStraightCurveStaysOneLineAtTheFinestTolerance)
{
    SimplePath curved, straight, empty;
    curved.MoveTo({0, 0});
    curved.Bezier2To({0, std::numeric_limits<double>::denorm_min()}, {24, -32});
    straight.MoveTo({0, 0});
    straight.LineTo({24, -32});
    for (SimplePath* path : {&curved, &straight}) {
        path->LineTo({24, 0});
        path->CloseFigure();
    }
    SimplePath fromCurve, fromLines;
    ASSERT_GE(CombinePaths(curved, empty, GeometricCombineUnion, GeomAlgorithmDefault, 1e-300, fromCurve, nullptr), 0);
    ASSERT_GE(
        CombinePaths(straight, empty, GeometricCombineUnion, GeomAlgorithmDefault, 1e-300, fromLines, nullptr), 0);
    EXPECT_EQ(fromCurve.ElementCount(), fromLines.ElementCount());
    EXPECT_NEAR(PathArea(fromCurve), 24 * 32 / 2.0, 1e-9);
}

// Sixty-three curves of each operand crossing one another, asked at a tolerance below the
// clipper's grid: a million points at the grid's resolution. The boolean eases the
// tolerance until the curves fit its budget of points, and the area stays that of the
// usual tolerance.
TEST(Robustness, CrossingCurvesAskedTooFineKeepToAPointBudget)
{
    SimplePath a, b;
    a.MoveTo({0, 0});
    b.MoveTo({1, 1});
    for (int i = 0; i < 63; ++i) {
        a.Bezier2To({(i % 7) * 9.0 - 30, (i % 5) * 13.0 - 30}, {(i % 3) * 20.0 - 30, (i % 11) * 6.0 - 30});
        b.Bezier2To({(i % 5) * 9.0 - 30, (i % 7) * 13.0 - 30}, {(i % 11) * 6.0 - 30, (i % 3) * 20.0 - 30});
    }
    SimplePath usual, fine;
    ASSERT_GE(CombinePaths(a, b, GeometricCombineUnion, GeomAlgorithmDefault, 0.0, usual, nullptr), 0);
    ASSERT_GE(CombinePaths(a, b, GeometricCombineUnion, GeomAlgorithmDefault, std::numeric_limits<double>::denorm_min(),
                  fine, nullptr),
        0);
    EXPECT_GT(fine.ElementCount(), usual.ElementCount());
    EXPECT_LT(fine.ElementCount(), 1u << 18);
    EXPECT_NEAR(PathArea(fine), PathArea(usual), 1e-4 * PathArea(usual));
}

// Coincident circles that start at different angles: their vertices used to be near but
// not equal, so that their chords crossed at every step and the clipper sorted k² crossings
// a step (64 rings took seconds). They now unite into one ring with the vertices of one
// circle and the joints of the others.
TEST(Robustness, CoincidentCirclesTurnedByAnyAngleUniteIntoOneRing)
{
    const double r = 1, turns[] = {0.0, 0.3, 1e-7, 2.5};
    SimplePath one, all, unitedOne, unitedAll;
    one.AddEllipse({0, 0}, {r, r}, 0.0, false);
    for (const double turn : turns)
        all.AddEllipse({0, 0}, {r, r}, turn, false);
    all.SetFlags(PathFlags::kNonZeroWinding);
    ASSERT_EQ(SimplifyPath(one, unitedOne, GeomAlgorithmDefault, 0.0, nullptr), 1);
    ASSERT_EQ(SimplifyPath(all, unitedAll, GeomAlgorithmDefault, 0.0, nullptr), 1);
    EXPECT_LE(unitedAll.ElementCount(), unitedOne.ElementCount() + 4 * (std::size(turns) - 1));
    EXPECT_NEAR(PathArea(unitedAll), PathArea(unitedOne), 1e-6);
}

// A find of the path fuzzer: a figure that goes twice round one circle between two arcs of
// it, under even-odd. The turns' edges coincide, and the clipper joined them pairwise for
// 45 seconds. The two turns cancel: the figure covers what it covers without them.
TEST(Robustness, TwoTurnsRoundOneCircleCancelPromptly)
{
    const DPoint centre{72, 72}, radii{72, 72};
    const auto figure = [&](int turns) {
        auto path = std::make_unique<SimplePath>();
        path->ArcTo(centre, radii, centre, 72, false, SimplePath::ArcTypeFullTurn);
        for (int i = 0; i < turns; ++i)
            path->ArcTo(centre, radii, centre, 72, false, SimplePath::ArcTypeFullTurn);
        path->ArcTo(centre, radii, {-32, 0}, 29, false, SimplePath::ArcTypeNone);
        path->CloseFigure();
        return path;
    };
    const auto plain = figure(0), twice = figure(2);
    SimplePath empty, united;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_GE(CombinePaths(*twice, empty, GeometricCombineUnion, GeomAlgorithmDefault, 0.0, united, nullptr), 0);
    // The time is recorded, not judged: timing belongs in the benchmark (it took 48 s when
    // the clipper joined the coincident edges pair by pair).
    RecordProperty(
        "seconds", std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()));
    EXPECT_NEAR(PathArea(united), std::fabs(PathArea(*plain)), 1e-4 * std::fabs(PathArea(*plain)));
}

// A find of the path fuzzer: a step of a denormal along an axis in a widened line. Its
// direction came out as (∞, not-a-number), the reciprocal of its length being infinite,
// and so did the round join's turn and the count of its steps: the join was lost. The
// step is a piece like any other. With butt caps the outline is the two strips of width
// 2h that turn by θ = 45°, less the kite h²·tan(θ/2) where they overlap inside the turn,
// and the join's sector h²·θ/2 outside it.
TEST(Robustness, ADenormalStepWidensIntoAJoinLikeAnyOther)
{
    const double tiny = std::numeric_limits<double>::denorm_min(), h = 0.25, turn = std::numbers::pi / 4;
    SimplePath line, outline;
    line.MoveTo({-1, 0});
    line.LineTo({0, 0});
    line.LineTo({tiny, 0});
    line.LineTo({1, 1});
    const std::uint32_t flags
        = static_cast<std::uint32_t>(LineCap::Butt) << 8 | static_cast<std::uint32_t>(LineJoin::Round) << 12;
    ASSERT_TRUE(WidenPath(line, TPenDescriptor(0, 0, 2 * h), flags, 1e-6, outline));
    for (const PathElement* e = outline.First(); e; e = e->Next())
        ASSERT_TRUE(std::isfinite(e->x) && std::isfinite(e->y));
    const double strips = (1 + std::sqrt(2.0)) * 2 * h;
    EXPECT_NEAR(PathArea(outline), strips - h * h * std::tan(turn / 2) + h * h * turn / 2, 1e-5);
}

// A find of the path fuzzer: circles flattened to a billionth of their size and widened by a
// pen far wider than their chords. Every chord's piece overlapped thousands of others and the
// union ran for minutes or out of memory; the widening now fails at once. The same circle
// flattened as usual, and a dense zigzag under a thin pen, still widen into their band.
TEST(Robustness, ChordsFarShorterThanThePenWidenOrFailPromptly)
{
    const double r = 10, width = 4;
    SimplePath circle, outline;
    circle.AddEllipse({0, 0}, {r, r}, 0.0, false);
    EXPECT_FALSE(WidenPath(circle, TPenDescriptor(0, 0, width), 0, 1e-8, outline));
    ASSERT_TRUE(WidenPath(circle, TPenDescriptor(0, 0, width), 0, 1e-3, outline));
    EXPECT_NEAR(PathArea(outline), 2 * std::numbers::pi * r * width, 1e-2 * r * width);

    // A ring of 20,000 points whose radius wanders by up to 4 a step, stroked 2 wide.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> wobble(-4, 4);
    constexpr int kPoints = 20000;
    std::vector<DPoint> ring(kPoints);
    double radius = 400;
    for (int i = 0; i < kPoints; ++i) {
        radius = std::clamp(radius + wobble(random), 250.0, 500.0);
        const double angle = 2 * std::numbers::pi * i / kPoints;
        ring[static_cast<std::size_t>(i)] = {radius * std::cos(angle), radius * std::sin(angle)};
    }
    SimplePath zigzag;
    zigzag.MoveTo(ring[0]);
    zigzag.PolylineTo(ring.data() + 1, kPoints - 1);
    zigzag.CloseFigure();
    ASSERT_TRUE(WidenPath(zigzag, TPenDescriptor(0, 0, 2.0), 0, 0.01, outline));
    EXPECT_GT(PathArea(outline), 0.0);
}
