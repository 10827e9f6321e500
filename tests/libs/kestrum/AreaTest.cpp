// Strokes and booleans measured against geometry.
#include "Kestrum/Algorithms.h"

#include "PathTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace Kestrum;
using namespace Kestrum::Testing;

namespace {

constexpr double kPi = std::numbers::pi;

std::uint32_t PenFlags(LineCap cap, LineJoin join)
{
    return static_cast<std::uint32_t>(cap) << 8 | static_cast<std::uint32_t>(join) << 12;
}

// A store cannot be copied: circles are built in place.
struct Circle : SimplePath
{
    Circle(DPoint centre, double r) { AddEllipse(centre, {r, r}, 0.0, false); }
};

} // namespace

TEST(Stroke, CapsAddTheirArea)
{
    const double length = 200, width = 10, tolerance = 1e-3;
    const struct
    {
        LineCap cap;
        double extra;
    } cases[] = {{LineCap::Butt, 0}, {LineCap::Square, width * width}, {LineCap::Round, kPi * width * width / 4}};
    for (const auto& c : cases) {
        SimplePath line, outline;
        line.MoveTo({3, 7});
        line.LineTo({3 + length * 0.6, 7 + length * 0.8});
        const TPenDescriptor pen(0, 0, width);
        ASSERT_TRUE(WidenPath(line, pen, PenFlags(c.cap, LineJoin::Round), tolerance, outline));
        EXPECT_NEAR(PathArea(outline), length * width + c.extra, 0.05) << static_cast<int>(c.cap);
        EXPECT_TRUE(outline.GetFlags() & PathFlags::kAlgorithmResult);
    }
}

TEST(Stroke, JoinsFollowTheirGeometry)
{
    // A right angle of two 100-long legs, width 10 (h = 5): the legs give
    // 2·100·10 less the doubly counted inner square h², the outer corner adds
    // h² for a miter, h²/2 for a bevel and πh²/4 for a round join.
    const double h = 5;
    const struct
    {
        LineJoin join;
        double corner;
    } cases[] = {{LineJoin::Miter, h * h}, {LineJoin::Bevel, h * h / 2}, {LineJoin::Round, kPi * h * h / 4}};
    for (const auto& c : cases) {
        SimplePath path, outline;
        path.MoveTo({0, 0});
        path.LineTo({100, 0});
        path.LineTo({100, 100});
        ASSERT_TRUE(WidenPath(path, TPenDescriptor(0, 0, 2 * h), PenFlags(LineCap::Butt, c.join), 1e-3, outline));
        EXPECT_NEAR(PathArea(outline), 2 * 100 * 2 * h - h * h + c.corner, 0.02) << static_cast<int>(c.join);
    }

    // A miter of a sharp turn beyond the limit is bevelled.
    SimplePath sharp, outline;
    sharp.MoveTo({0, 0});
    sharp.LineTo({100, 0});
    sharp.LineTo({0, 10});
    TPenDescriptor pen(0, 0, 2.0);
    pen.miterLimit = 4.0f;
    ASSERT_TRUE(WidenPath(sharp, pen, PenFlags(LineCap::Butt, LineJoin::Miter), 1e-3, outline));
    DRect bounds;
    outline.GetBounds(bounds);
    EXPECT_LT(bounds.xmax, 100 + 1.0 + 1e-9);
}

TEST(Stroke, ClosedCurvesCuspsAndDotsAreCovered)
{
    // A circle of radius 20 stroked 4 wide: the ring between radii 18 and 22.
    Circle circle({0, 0}, 20);
    SimplePath outline;
    ASSERT_TRUE(WidenPath(circle, TPenDescriptor(0, 0, 4), PenFlags(LineCap::Butt, LineJoin::Miter), 1e-4, outline));
    EXPECT_NEAR(PathArea(outline), kPi * (22 * 22 - 18 * 18), 0.05);
    EXPECT_EQ(outline.FigureCount(), 2u);

    // Back and forth along a line: a cusp. Butt caps, round join: a 100 x 2
    // strip and a half disc of radius 1 at the turn.
    SimplePath cusp;
    cusp.MoveTo({0, 0});
    cusp.LineTo({100, 0});
    cusp.LineTo({0, 0});
    ASSERT_TRUE(WidenPath(cusp, TPenDescriptor(0, 0, 2), PenFlags(LineCap::Butt, LineJoin::Round), 1e-4, outline));
    EXPECT_NEAR(PathArea(outline), 200 + kPi / 2, 0.01);

    // A zero-length figure: a dot for round and square caps, nothing for butt.
    const struct
    {
        LineCap cap;
        double area;
    } dots[] = {{LineCap::Round, kPi * 9}, {LineCap::Square, 36}, {LineCap::Butt, 0}};
    for (const auto& d : dots) {
        SimplePath dot;
        dot.MoveTo({5, 5});
        dot.LineTo({5, 5});
        ASSERT_TRUE(WidenPath(dot, TPenDescriptor(0, 0, 6), PenFlags(d.cap, LineJoin::Round), 1e-4, outline));
        EXPECT_NEAR(PathArea(outline), d.area, 0.01) << static_cast<int>(d.cap);
    }
}

TEST(Boolean, UnitCirclesOneApartFollowInclusionExclusion)
{
    // Lens of two unit circles at distance 1: 2π/3 − √3/2, also far from the origin.
    const double lens = 2 * kPi / 3 - std::sqrt(3.0) / 2;
    for (double shift : {0.0, 1e7}) {
        const Circle a({shift, shift}, 1), b({shift + 1, shift}, 1);
        SimplePath both, either, onlyA, exclusive;
        const double tolerance = 1e-7;
        ASSERT_GE(CombinePaths(a, b, GeometricCombineIntersection, GeomAlgorithmDefault, tolerance, both, nullptr), 0);
        ASSERT_GE(CombinePaths(a, b, GeometricCombineUnion, GeomAlgorithmDefault, tolerance, either, nullptr), 0);
        // The operations by the values the interfaces pass: 2 xor, 3 first minus the other.
        const auto op = [](int value) { return static_cast<GeometricCombineOp>(value); };
        ASSERT_GE(CombinePaths(a, b, op(3), GeomAlgorithmDefault, tolerance, onlyA, nullptr), 0);
        ASSERT_GE(CombinePaths(a, b, op(2), GeomAlgorithmDefault, tolerance, exclusive, nullptr), 0);
        EXPECT_NEAR(PathArea(both), lens, 1e-5) << shift;
        EXPECT_NEAR(PathArea(either) + PathArea(both), 2 * kPi, 1e-5) << shift;
        EXPECT_NEAR(PathArea(onlyA), kPi - lens, 1e-5) << shift;
        EXPECT_NEAR(PathArea(exclusive), 2 * kPi - 2 * lens, 1e-5) << shift;
    }
}

TEST(Boolean, AToleranceFinerThanTheGridAddsNoPoints)
{
    // Below a billionth of the extent the clipper's grid takes nothing more: the result
    // is as fine as at that limit, not made of millions of collapsing points.
    const Circle a({0, 0}, 1), b({1, 0}, 1);
    SimplePath fine, finest;
    ASSERT_GE(CombinePaths(a, b, GeometricCombineUnion, GeomAlgorithmDefault, 2e-9, fine, nullptr), 0);
    ASSERT_GE(CombinePaths(a, b, GeometricCombineUnion, GeomAlgorithmDefault, 1e-300, finest, nullptr), 0);
    EXPECT_EQ(finest.ElementCount(), fine.ElementCount());
    EXPECT_NEAR(PathArea(finest), 2 * kPi - (2 * kPi / 3 - std::sqrt(3.0) / 2), 1e-8);
}

TEST(Boolean, CoincidentCopiesCountByTheFillRule)
{
    // Copies of one ring, some turned the other way, with a smaller ring inside them.
    // Under even-odd two copies cancel; under non-zero only copies of opposite turn do,
    // and two copies over a reversed inner ring still cover it.
    const double r = 10, inner = 4;
    const struct
    {
        bool nonZero;
        std::vector<bool> copies; // reversed or not
        bool withInner; // a reversed ring of radius inner
        double area;
    } cases[] = {
        {false, {false, false}, false, 0.0},
        {false, {false, true, false}, false, kPi * r * r},
        {false, {false, false}, true, kPi * inner * inner},
        {true, {false, true}, false, 0.0},
        {true, {false, false}, true, kPi * r * r},
        {true, {false, false, true}, true, kPi * (r * r - inner * inner)},
    };
    for (const auto& c : cases) {
        SimplePath path, simple;
        for (const bool reversed : c.copies)
            path.AddEllipse({0, 0}, {r, r}, 0.0, reversed);
        if (c.withInner)
            path.AddEllipse({0, 0}, {inner, inner}, 0.0, true);
        path.SetFlags(c.nonZero ? PathFlags::kNonZeroWinding : 0);
        ASSERT_GE(SimplifyPath(path, simple, GeomAlgorithmDefault, 0.0, nullptr), 0);
        // The flattening cuts each ring inside by at most its tolerance.
        EXPECT_NEAR(PathArea(simple), c.area, 2 * kPi * r * 1e-4) << c.nonZero << " " << c.copies.size();
    }
}

TEST(Boolean, DegenerateInputComesOutClean)
{
    // Two squares sharing an edge, a third overlapping it collinearly, and a
    // repeated vertex: the union is one 3 x 1 rectangle.
    SimplePath a, b;
    a.AddRect({0, 0, 1, 1}, false);
    a.AddRect({1, 0, 2, 1}, true);
    b.MoveTo({1.5, 0});
    b.LineTo({3, 0});
    b.LineTo({3, 0});
    b.LineTo({3, 1});
    b.LineTo({1.5, 1});
    b.CloseFigure();
    SimplePath result;
    a.SetFlags(PathFlags::kNonZeroWinding);
    ASSERT_GE(CombinePaths(a, b, GeometricCombineUnion, GeomAlgorithmDefault, 0.0, result, nullptr), 0);
    EXPECT_NEAR(PathArea(result), 3.0, 1e-12);
    EXPECT_EQ(result.FigureCount(), 1u);

    SimplePath none;
    ASSERT_GE(CombinePaths(a, none, GeometricCombineIntersection, GeomAlgorithmDefault, 0.0, result, nullptr), 0);
    EXPECT_TRUE(result.IsEmpty());

    // A self-combination works from the operands as they were.
    Circle self({0, 0}, 2);
    ASSERT_GE(self.Combine(self, GeometricCombineUnion, GeomAlgorithmDefault, 1e-6, nullptr), 0);
    EXPECT_NEAR(PathArea(self), 4 * kPi, 1e-4);
}

TEST(Boolean, CancelAndNonFiniteInput)
{
    Circle a({0, 0}, 1);
    SimplePath out;
    CancelTracker* tracker = CancelTracker::Create([](void*) { return true; }, nullptr);
    ASSERT_NE(tracker, nullptr);
    EXPECT_EQ(SimplifyPath(a, out, GeomAlgorithmDefault, 0.0, tracker), kResultCanceled);
    tracker->Release();

    SimplePath wild;
    wild.MoveTo({NAN, 0});
    wild.LineTo({INFINITY, 1});
    wild.LineTo({1, 1e-300});
    wild.LineTo({0, 1});
    wild.CloseFigure();
    EXPECT_GE(SimplifyPath(wild, out, GeomAlgorithmDefault, 0.0, nullptr), 0);
    SimplePath tiny;
    tiny.AddRect({0, 0, 1e-300, 1e-300}, false);
    EXPECT_GE(SimplifyPath(tiny, out, GeomAlgorithmDefault, 0.0, nullptr), 0);
}
