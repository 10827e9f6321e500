/*
 * Checks a path store and its curve segments against closed formulas, exact element counts and
 * independent recomputation. Paths are built or edited through the store, then read back by
 * walking First() and Next() or by visiting their curves with ForEachCurve. FlattenPath, Transform
 * and Reverse change a path in place, so tests that need the former shape copy it first. The tests
 * share no state, but within a test the steps build on one another, and an expected count holds
 * just at its place in the sequence.
 */
#include "Kestrum/SimplePath.h"
#include "Kestrum/Curve.h"

#include "PathTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace Kestrum;
using namespace Kestrum::Testing;

// Runs one path through a chain of edits and checks after them that the type flags, the figure
// count and the open-figure count still match the elements. Inserting a step changes the numbers
// expected further down.
TEST(SimplePathStore, CodesAndOpenFiguresFollowEveryEdit)
{
    SimplePath path;
    path.LineTo({1, 1}); // an empty store takes just the point
    EXPECT_EQ(path.ElementCount(), 1u);
    EXPECT_EQ(path.First()->type, ELEMENT_MOVETO);
    path.MoveTo({2, 2}); // replaces the lone move-to
    EXPECT_EQ(path.ElementCount(), 1u);
    EXPECT_EQ(path.First()->x, 2.0);

    path.LineTo({3, 2});
    path.Bezier2To({4, 3}, {5, 2});
    // The types are a union of the codes present, so a quadratic shows up as one bit although it
    // takes two elements.
    EXPECT_EQ(path.ElementTypes(), ELEMENT_MOVETO | ELEMENT_LINETO | ELEMENT_BEZIER2TO);
    EXPECT_EQ(path.OpenFigureCount(), 1u);
    path.CloseFigure();
    EXPECT_EQ(path.OpenFigureCount(), 0u);

    // A segment after a closed figure starts its own figure at that figure's start.
    path.BezierTo({6, 6}, {7, 7}, {8, 6});
    EXPECT_EQ(path.OpenFigureCount(), 1u);
    EXPECT_EQ(path.FigureCount(), 2u);
    // Four elements so far, then an implied move-to and the three of the cubic.
    EXPECT_EQ(path.ElementCount(), 8u);
    // Three steps back from the cubic's end is the implied move-to, placed at the start (2, 2) of
    // the closed figure.
    EXPECT_EQ(path.Last()->Prev()->Prev()->Prev()->Point(), (DPoint{2, 2}));

    path.AddElement(ELEMENT_MOVETO, {0, 0});
    path.AddElement(ELEMENT_ARCTO | ELEMENT_CLOSEFIGURE, {1, 0});
    // The raw elements form a figure that closes itself, so the cubic's figure is the one still
    // open.
    EXPECT_EQ(path.OpenFigureCount(), 1u);
    EXPECT_TRUE(path.ElementTypes() & ELEMENT_ARCTO);
    path.EraseElement(path.Last());
    // Erasing the last arc element has to take the arc bit out of the union again, not just lower
    // the count.
    EXPECT_EQ(path.ElementTypes() & ELEMENT_ARCTO, 0u);
    // The erased element carried the close flag. What is left of its figure is a bare move-to,
    // which counts as open.
    EXPECT_EQ(path.OpenFigureCount(), 2u);
    EXPECT_TRUE(path.RemoveLastMoveTo());
    EXPECT_EQ(path.OpenFigureCount(), 1u);
    path.CloseAllOpenFigures();
    EXPECT_EQ(path.OpenFigureCount(), 0u);
    EXPECT_TRUE(path.IsEveryFigureClosed());

    path.Clear();
    EXPECT_EQ(path.GetFlags(), 0u);
    // Starts as a non-empty box so that the check below fails if GetBounds leaves its argument
    // untouched.
    DRect bounds{0, 0, 1, 1};
    path.GetBounds(bounds);
    EXPECT_TRUE(bounds.IsEmpty());
    try {
        path.LastPoint();
        ADD_FAILURE() << "an empty store has no last point";
    } catch (HRESULT status) {
        EXPECT_EQ(status, E_POINTER);
    }
}

TEST(SimplePathStore, SelfAppendMovesAndCopiesAcrossHeaps)
{
    // Declared before the stores that use it, so it is destroyed after them.
    PathElementAllocator otherHeap;
    SimplePath a, b(&otherHeap);
    a.AddRect({0, 0, 2, 1}, false);
    a.AddPath(a); // appends its own four elements once
    EXPECT_EQ(a.ElementCount(), 8u);
    EXPECT_EQ(a.FigureCount(), 2u);

    const Transformation2D shift = Transformation2D::Translation(10, 0);
    b.AddPath(a, &shift);
    // The order of contents is the shifted 8 elements, then the 8 taken from the first store.
    b.MovePathToEnd(a); // different heaps: copied, then a emptied
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(b.ElementCount(), 16u);
    EXPECT_EQ(b.OpenFigureCount(), 0u);
    // The elements came from another heap, so 16 live here means that the last 8 were allocated
    // anew in this one.
    EXPECT_EQ(otherHeap.LiveElements(), 16u);

    SimplePath c(&otherHeap);
    c.MoveAndClear(b); // same heap: relinked
    // The count stays at 16: the move leaves no second copy behind and drops nothing.
    EXPECT_EQ(otherHeap.LiveElements(), 16u);
    EXPECT_TRUE(b.IsEmpty());
    // Four rectangles of area 2. The shift does not change an area.
    EXPECT_NEAR(PathArea(c), 4 * 2.0, 1e-12);
    // A move clears its target first, so moving a store into itself has to be told apart or it
    // would lose its elements.
    c.MoveAndClear(c);
    EXPECT_EQ(c.ElementCount(), 16u);

    SimplePath d;
    c.CopyTo(d);
    // Equality goes by content: the two stores keep their elements in different heaps.
    EXPECT_TRUE(d.IsEqualTo(c, true));
}

TEST(SimplePathCurves, CircleHasLengthTwoPiRAndFlattensWithinTolerance)
{
    const double r = 3.0;
    SimplePath path;
    // With equal radii the turn of 0.4 moves the joints but neither length nor area.
    ASSERT_TRUE(path.AddEllipse({1, -2}, {r, r}, 0.4, false));
    EXPECT_NEAR(PathLength(path), 2 * std::numbers::pi * r, 1e-12);
    EXPECT_NEAR(PathArea(path), std::numbers::pi * r * r, 1e-9);

    const double tolerance = 0.01;
    ASSERT_EQ(path.FlattenPath(tolerance), S_OK);
    EXPECT_FALSE(path.HasCurves());
    std::vector<DPoint> points;
    for (const PathElement* e = path.First(); e; e = e->Next())
        points.push_back(e->Point());
    // Makes sure that there are enough vertices for the checks in the loop to mean something.
    ASSERT_GT(points.size(), 8u);
    double worst = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Vertices lie on the circle itself, so the flattening error sits entirely between them.
        EXPECT_NEAR(Distance(points[i], {1, -2}), r, 1e-12);
        // The index wraps round so that the closing chord from the last point to the first is
        // measured too. A chord is farthest from its arc at its middle, which makes this distance
        // the error of the chord.
        const DPoint mid = (points[i] + points[(i + 1) % points.size()]) * 0.5;
        worst = std::max(worst, r - Distance(mid, {1, -2}));
    }
    EXPECT_LE(worst, tolerance);
    // Halving a chord's angle cuts its error to about a quarter. An eighth therefore leaves room
    // for one needless doubling of a just sufficient count, but not for two.
    EXPECT_GT(worst, tolerance / 8); // no wasteful over-refinement
}

// Arcs of one ellipse flatten onto the same points wherever they start: a circle turned by
// any angle, or an ellipse drawn as one arc from a point of its own, keeps every vertex of
// the plain ellipse and adds only its own joints. Points that differ by a rounding make
// chords that cross at every step, which a boolean of coincident rings pays for in
// crossings. Z follows the arc: each vertex has the Z of the curve's point where it lies.
TEST(SimplePathCurves, ArcsOfOneEllipseFlattenOntoTheSamePoints)
{
    constexpr double kPi = std::numbers::pi;
    const DPoint centre{1, -2};
    const struct
    {
        DPoint radii;
        double turn; // of the ellipse, as AddEllipse takes it
        double from; // the angle where a full-turn arc starts instead, or NaN
        // A turned circle has its four quarter joints at new angles. An ellipse turned by π maps
        // its joints onto each other, so it adds none.
        std::size_t joints; // the vertices that the plain ellipse does not have
    } cases[] = {
        {{3, 3}, 0.3, NAN, 4},
        {{3, 3}, 1e-7, NAN, 4},
        {{3, 3}, -2.5, NAN, 4},
        {{5, 2}, kPi, NAN, 0},
        {{5, 2}, 0.0, 0.7, 4},
    };
    // Flattens in place and returns copies of the elements, Z included. EXPECT is used because
    // ASSERT needs a function that returns void.
    const auto flattened = [](SimplePath& path) {
        EXPECT_EQ(path.FlattenPath(1e-3), S_OK);
        std::vector<PathElement> points;
        for (const PathElement* e = path.First(); e; e = e->Next())
            points.push_back(*e);
        return points;
    };
    for (const auto& c : cases) {
        SimplePath plain, other;
        plain.AddEllipse(centre, c.radii, 0.0, false);
        // NaN is unequal to itself, so the marker can be found with isnan but not by comparing.
        if (std::isnan(c.from)) {
            other.AddEllipse(centre, c.radii, c.turn, false);
        } else {
            // The store has to carry Z before the ends of the arcs can be given one.
            other.AddZs(true, 0.0);
            // For radii 5 and 2 at 0.7 the start is about (4.82, −0.71), between the joints of the
            // plain ellipse.
            const DPoint start = centre + DPoint{c.radii.x * std::cos(c.from), c.radii.y * std::sin(c.from)};
            other.MoveTo(start);
            // Start and end coincide, so the full-turn type is needed: without it the arc would be
            // empty.
            other.ArcTo(centre, c.radii, start, 0.0, true, SimplePath::ArcTypeFullTurn);
            // Each arc record is five elements, its end the last: Z counts the ends.
            int elements = 0;
            // Integer division gives elements 1 to 4 a Z of 0 and the fifth, an arc end, 1. The
            // tenth gets 2, and so on up to 4 at the end of the turn.
            for (PathElement* e = other.First(); e; e = e->Next())
                if (e->Code() == ELEMENT_ARCTO)
                    e->z = static_cast<double>(++elements / 5);
        }
        // Keeps the curves for the Z check below, as flattening replaces them.
        SimplePath curves;
        other.CopyTo(curves);
        const std::vector<PathElement> reference = flattened(plain), turned = flattened(other);
        // Sharing the vertices is not enough: the count also rules out near-duplicates beside the
        // shared points.
        EXPECT_EQ(turned.size(), reference.size() + c.joints) << c.turn << " " << c.from;
        for (const PathElement& p : reference) {
            const bool shared = std::any_of(turned.begin(), turned.end(),
                [&](const PathElement& q) { return Distance(p.Point(), q.Point()) < 1e-12; });
            ASSERT_TRUE(shared) << c.turn << " " << c.from << ": " << p.x << ", " << p.y;
        }
        if (std::isnan(c.from))
            continue;
        // Z rises by 1 along each quarter; the vertex sits where the curve has its Z.
        ForEachCurve(curves, [&](const SimplePathCurve& arc) {
            for (const PathElement& q : turned) {
                // Inverts the linear Z of the arc: a vertex with Z 1.25 on the quarter from 1 to 2
                // belongs at t = 0.25.
                const double t = (q.z - arc.StartZ()) / (arc.EndZ() - arc.StartZ());
                // Keeps the vertices strictly inside this quarter. Those of the other quarters
                // fall out by their Z, and the joints by t being 0 or 1.
                if (t > 0.0 && t < 1.0 && arc.DistanceTo(q.Point()) < 1e-12) {
                    EXPECT_LT(Distance(arc.Value(t), q.Point()), 1e-9) << t;
                }
            }
        });
    }
}

// A find of the path fuzzer: a widening asked at a denormal tolerance flattened every arc
// of a path of many into 2^17 points first. Finer than a billionth of the extent nothing
// later tells the points apart: a denormal flattens as that limit does.
TEST(SimplePathCurves, FlatteningGoesNoFinerThanABillionthOfTheExtent)
{
    // The circle is 2 wide, which puts the finest useful tolerance at 2e-9.
    const double r = 1, extent = 2 * r;
    SimplePath atLimit, finer;
    atLimit.AddEllipse({0, 0}, {r, r}, 0.0, false);
    atLimit.CopyTo(finer);
    ASSERT_EQ(atLimit.FlattenPath(extent * 1e-9), S_OK);
    ASSERT_EQ(finer.FlattenPath(std::numeric_limits<double>::denorm_min()), S_OK);
    EXPECT_EQ(finer.ElementCount(), atLimit.ElementCount());
    // A chord over angle a strays by about a²/8 on the unit circle, so 2e-9 needs about 50,000
    // chords for the whole turn, well below 2^17 = 131,072.
    EXPECT_LT(atLimit.ElementCount(), 1u << 17);
}

// Sends a turned ellipse through a shear, a reversal and a copy, then maps its points back to test
// them against the original equation. An error in any of the steps would push them off it.
TEST(SimplePathCurves, RotatedEllipseKeepsItsEquationThroughShearReverseAndCopy)
{
    const double a = 5, b = 2, theta = 0.6;
    SimplePath path;
    ASSERT_TRUE(path.AddEllipse({0, 0}, {a, b}, theta, true));
    DRect bounds;
    path.GetBounds(bounds);
    // The extent of a turned ellipse is √(a²cos²θ + b²sin²θ) across and the same with sine and
    // cosine exchanged upwards. The box of the arcs' end points alone would be smaller.
    const double halfWidth
        = std::sqrt(a * a * std::cos(theta) * std::cos(theta) + b * b * std::sin(theta) * std::sin(theta));
    const double halfHeight
        = std::sqrt(a * a * std::sin(theta) * std::sin(theta) + b * b * std::cos(theta) * std::cos(theta));
    EXPECT_NEAR(bounds.Width() / 2, halfWidth, 1e-12);
    EXPECT_NEAR(bounds.Height() / 2, halfHeight, 1e-12);
    EXPECT_NEAR(PathArea(path), -std::numbers::pi * a * b, 1e-9);

    // Moves the centre to (3, −1). Its determinant is 1, so the area stays 10π and the direction
    // of turn is kept.
    const Transformation2D shear{1.0, 0.7, 3.0, 0.0, 1.0, -1.0};
    path.Transform(shear);
    path.Reverse();
    SimplePath copy;
    path.CopyTo(copy);

    Transformation2D back;
    shear.Invert(back);
    // Every path point and every curve point maps back onto the ellipse.
    const auto onEllipse = [&](DPoint p) {
        // Undoes the shear. The next two lines undo the turn by θ and divide by the radii, which
        // leaves a unit circle: the sum of squares must be 1.
        const DPoint q = back.Apply(p);
        const double u = (q.x * std::cos(theta) + q.y * std::sin(theta)) / a;
        const double v = (-q.x * std::sin(theta) + q.y * std::cos(theta)) / b;
        return u * u + v * v;
    };
    ForEachCurve(copy, [&](const SimplePathCurve& c) {
        // Includes both ends, where the curve must meet the stored path points, as well as uneven
        // parameters between them.
        for (double t : {0.0, 0.21, 0.5, 0.77, 1.0})
            EXPECT_NEAR(onEllipse(c.Value(t)), 1.0, 1e-12);
        DPoint centre, radii;
        double rotation;
        bool increasing;
        ASSERT_TRUE(c.GetArcProperties(centre, radii, rotation, increasing));
        EXPECT_NEAR(centre.x, 3.0, 1e-9);
        EXPECT_NEAR(centre.y, -1.0, 1e-9);
        // The shear gives the ellipse new axes, so the separate radii are no longer 5 and 2, but
        // their product still is the area over π.
        EXPECT_NEAR(radii.x * radii.y, a * b * shear.Determinant(), 1e-9); // area scales by the determinant
        EXPECT_TRUE(increasing); // negative area, reversed: positive turn
    });
    EXPECT_NEAR(PathArea(copy), std::numbers::pi * a * b, 1e-9);
}

TEST(SimplePathCurves, ReverseTurnsEachSegmentAndTwiceRestores)
{
    SimplePath path;
    path.MoveTo({0, 0});
    path.LineTo({1, 0});
    path.BezierTo({2, 0}, {3, 1}, {3, 2});
    // A quarter circle about (3, 3), from the cubic's end (3, 2) to (4, 3).
    path.ArcTo({3, 3}, {1, 1}, {4, 3}, 0.0, true, SimplePath::ArcTypeNone);
    path.Bezier2To({5, 5}, {6, 3});
    path.CloseFigure();
    // Has to be taken before the first reversal, as the final comparison needs the untouched
    // order.
    SimplePath original;
    path.CopyTo(original);
    const double length = PathLength(path), area = PathArea(path);

    path.Reverse();
    // The last point becomes the first.
    EXPECT_EQ(path.First()->Point(), (DPoint{6, 3}));
    EXPECT_EQ(path.Last()->Point(), (DPoint{0, 0}));
    // The close flag belongs to the last element of a figure, so it must move to the new last one
    // and not travel with its old point.
    EXPECT_TRUE(path.Last()->IsClosing());
    EXPECT_NEAR(PathLength(path), length, 1e-12);
    // The area is signed, so running the other way negates it while the length stays.
    EXPECT_NEAR(PathArea(path), -area, 1e-12);
    EXPECT_EQ(path.GetFlags() & PathFlags::kOrientationTurned, PathFlags::kOrientationTurned);

    path.Reverse();
    EXPECT_TRUE(path.IsEqualTo(original, true));
}

// The quick bounds of a path without curves are the box of its points after any edit,
// whether the store answers from the box it keeps or walks its points.
TEST(SimplePathStore, QuickBoundsFollowEveryEditOfThePoints)
{
    // The reference: a plain walk over the elements that uses nothing the store may have kept.
    const auto boxOfPoints = [](const SimplePath& path) {
        DRect box;
        for (const PathElement* e = path.First(); e; e = e->Next())
            box.Include(e->Point());
        return box;
    };
    // Box x 10..20, y 10..30. The edits below mostly reach beyond it or shrink it, so a box that
    // is not brought up to date differs.
    const auto triangle = [](SimplePath& path) {
        path.MoveTo({10, 10});
        path.LineTo({20, 10});
        path.LineTo({15, 30});
        path.CloseFigure();
    };
    const struct
    {
        const char* edit;
        // The lambdas capture nothing and therefore convert to plain function pointers.
        void (*apply)(SimplePath&);
    } cases[] = {
        {"append",
            [](SimplePath& p) {
                p.LineTo({-5, 40});
            }},
        {"replace a lone move-to",
            [](SimplePath& p) {
                // (90, 90) is replaced before anything is drawn from it, so it must not remain in
                // the box.
                p.MoveTo({90, 90});
                p.MoveTo({12, 12});
            }},
        {"erase the extreme",
            [](SimplePath& p) {
                p.LineTo({50, 50});
                // Removing (50, 50) has to shrink the box back. A box that can merely grow would
                // keep 50.
                p.EraseElement(p.Last());
            }},
        {"insert before the first",
            [](SimplePath& p) {
                p.InsertElement(p.First(), ELEMENT_LINETO, {-7, 3});
            }},
        {"write in place",
            [](SimplePath& p) {
                // The store cannot see a write through an element pointer. The call that follows
                // tells it that its kept box no longer holds.
                p.First()->Next()->x = 0;
                p.PointsMovedInPlace();
            }},
        {"write the last point", [](SimplePath& p) { p.LastPoint()[1] = 1; }},
        {"transform",
            [](SimplePath& p) {
                p.Transform({2, 0, 1, 0, 0.5, -3});
            }},
        {"reverse", [](SimplePath& p) { p.Reverse(); }},
        {"move another store's points to the end",
            [](SimplePath& p) {
                // Shares the heap of the target, so its elements are relinked instead of added one
                // by one, and the box has to take in the new points all the same.
                SimplePath other(p.ForceGetPathElementAllocatorPtr());
                other.MoveTo({-40, 5});
                other.LineTo({0, 70});
                p.MovePathToEnd(other);
            }},
        {"move a store in",
            [](SimplePath& p) {
                SimplePath other(p.ForceGetPathElementAllocatorPtr());
                other.MoveTo({3, 4});
                other.LineTo({5, 6});
                // The triangle goes and so must its box: what remains is 3..5 by 4..6.
                p.MoveAndClear(other);
            }},
        {"swap",
            [](SimplePath& p) {
                SimplePath other(p.ForceGetPathElementAllocatorPtr());
                other.MoveTo({-1, -2});
                other.LineTo({1, 2});
                // The kept boxes have to change places along with the points.
                p.Swap(other);
            }},
        {"copy of a store written in place",
            [](SimplePath& p) {
                SimplePath other(p.ForceGetPathElementAllocatorPtr());
                // Written in place after this copy and then copied back: the box that comes with
                // the second copy must include y = 99.
                p.CopyTo(other);
                other.Last()->y = 99;
                other.PointsMovedInPlace();
                other.CopyTo(p);
            }},
        {"flatten a curve",
            [](SimplePath& p) {
                // The control points at y = 60 and −20 lie off the curve. Once flattened they are
                // gone, so they must not count any longer.
                p.BezierTo({30, 60}, {40, -20}, {50, 10});
                p.FlattenPath(0.01);
            }},
        {"clip",
            [](SimplePath& p) {
                p.Clip({12, 0, 18, 20}, false);
            }},
        {"clear and build again",
            [](SimplePath& p) {
                // Clearing has to forget the box too, or the new points would be added to the
                // triangle's extent.
                p.Clear();
                p.MoveTo({1, 1});
                p.LineTo({2, 3});
            }},
    };
    for (const auto& c : cases) {
        SimplePath path;
        triangle(path);
        c.apply(path);
        // An append may simply widen a kept box, so a stale one would survive this line and show
        // in the comparison.
        path.LineTo({14, 14}); // later appends keep to the edited points
        ASSERT_FALSE(path.HasCurves()) << c.edit;
        DRect quick;
        path.QuickGetBounds(quick);
        const DRect expected = boxOfPoints(path);
        // Both boxes are made of the same stored coordinates without arithmetic, so they are
        // compared exactly.
        EXPECT_EQ(quick.xmin, expected.xmin) << c.edit;
        EXPECT_EQ(quick.ymin, expected.ymin) << c.edit;
        EXPECT_EQ(quick.xmax, expected.xmax) << c.edit;
        EXPECT_EQ(quick.ymax, expected.ymax) << c.edit;
    }
}

TEST(SimplePathCurves, BoundsAreExactAtExtrema)
{
    SimplePath path;
    path.MoveTo({0, 0});
    path.BezierTo({0, 1}, {1, 1}, {1, 0}); // y peaks at t = 1/2: 3/4
    path.Bezier2To({2, -2}, {3, 0}); // y dips at t = 1/2: -1
    DRect exact, quick;
    path.GetBounds(exact);
    path.QuickGetBounds(quick);
    EXPECT_DOUBLE_EQ(exact.ymax, 0.75);
    EXPECT_DOUBLE_EQ(exact.ymin, -1.0);
    // The quick bounds take the control points as they are, here y = 1 and −2, so they contain the
    // curve but need not touch it.
    EXPECT_DOUBLE_EQ(quick.ymax, 1.0);
    EXPECT_DOUBLE_EQ(quick.ymin, -2.0);

    Transformation2D rotation;
    rotation.SetRotation(std::numbers::pi / 2);
    DRect turned;
    ASSERT_EQ(path.QueryTransformedBounds(rotation, turned), S_OK);
    // A quarter turn sends (x, y) to (−y, x): the y range −1 to 0.75 becomes the x range −0.75 to
    // 1.
    EXPECT_NEAR(turned.xmin, -0.75, 1e-15);
    EXPECT_NEAR(turned.xmax, 1.0, 1e-15);

    // The path reaches x = 3 and y = −1, outside this box, so it is not accepted as cached bounds.
    path.SetCachedBounds({0, 0, 1, 1});
    EXPECT_FALSE(path.AreCachedBoundsValid());
    // A box that contains the path is accepted even though it is loose, and GetBounds then answers
    // from it instead of the exact extent.
    path.SetCachedBounds({-5, -5, 5, 5});
    EXPECT_TRUE(path.AreCachedBoundsValid());
    path.GetBounds(exact);
    EXPECT_EQ(exact.xmin, -5.0);
}

TEST(CurveIntersection, CrossingsAtComputedRootsContactsAtJoints)
{
    DPoint points[20], z[20];
    CurveContacts contacts;

    // y = 0.1 against the cubic y(t) = 3t(1−t) of the controls below: 3t² − 3t + 0.1 = 0.
    SimplePathCurve line, cubic;
    line.InitSegment({-1, 0.1}, 0, {2, 0.1}, 0);
    cubic.InitBezier3({0, 0}, 0, {0, 1}, {1, 1}, {1, 0}, 0);
    ASSERT_EQ(SimplePathCurve::FindIntersection(line, cubic, points, z, contacts), 2);
    for (int i = 0; i < 2; ++i) {
        // The roots are t ≈ 0.035 and 0.965. The side of x = 0.5 picks the one to compare, so the
        // order of the results does not matter.
        const double t = (3 + (points[i].x < 0.5 ? -1 : 1) * std::sqrt(9 - 1.2)) / 6;
        const DPoint expected = cubic.Value(t);
        EXPECT_NEAR(points[i].x, expected.x, 1e-9);
        EXPECT_NEAR(points[i].y, 0.1, 1e-12);
    }

    // A unit circle arc against x = 0.6: y = 0.8.
    SimplePath circle;
    circle.AddEllipse({0, 0}, {1, 1}, 0.0, false);
    SimplePathCurve vertical;
    vertical.InitSegment({0.6, -2}, 0, {0.6, 2}, 0);
    // Summed over the arcs of the circle, as a single arc meets the line at one of the two points
    // or not at all.
    int crossings = 0;
    ForEachCurve(circle, [&](const SimplePathCurve& arc) {
        const int n = SimplePathCurve::FindIntersection(arc, vertical, points, z, contacts);
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(std::fabs(points[i].y), 0.8, 1e-9);
            EXPECT_NEAR(points[i].x, 0.6, 1e-12);
        }
        crossings += n;
    });
    EXPECT_EQ(crossings, 2);

    SimplePathCurve first, second, tee, overlap;
    first.InitSegment({0, 0}, 0, {1, 0}, 0);
    second.InitSegment({1, 0}, 0, {1, 1}, 0);
    // Two segments that merely share an end do not cross. The joint is reported as a contact, with
    // flags for the ends that meet.
    EXPECT_EQ(SimplePathCurve::FindIntersection(first, second, points, z, contacts), 0);
    ASSERT_EQ(contacts.count, 1);
    EXPECT_TRUE(contacts.items[0].atEndA && contacts.items[0].atStartB);

    tee.InitSegment({0.5, 0}, 4, {0.5, 1}, 6);
    first.InitSegment({0, 0}, 0, {1, 0}, 2);
    // The tee's start lies inside the other segment, which counts as a crossing, not as a contact
    // of ends.
    ASSERT_EQ(SimplePathCurve::FindIntersection(first, tee, points, z, contacts), 1);
    // x holds the Z on the first curve, halfway from 0 to 2, and y the Z on the second, 4 at its
    // start.
    EXPECT_NEAR(z[0].x, 1.0, 1e-12);
    EXPECT_NEAR(z[0].y, 4.0, 1e-12);

    overlap.InitSegment({0.25, 0}, 0, {2, 0}, 0);
    // Collinear segments that overlap from 0.25 to 1 have no single crossing point, so none is
    // reported.
    EXPECT_EQ(SimplePathCurve::FindIntersection(first, overlap, points, z, contacts), 0);
}

TEST(CurveIntersection, AllPairsOfTypesAgreeWithDensePolylines)
{
    // Each pair's crossings against those of fine polylines of both curves.
    SimplePathCurve curves[4];
    curves[0].InitSegment({-1, 0.3}, 0, {3, 0.5}, 0);
    curves[1].InitBezier3({0, -1}, 0, {1, 3}, {2, -3}, {3, 1}, 0);
    curves[2].InitBezier2({-0.5, 1.5}, 0, {1.5, -2.5}, {3.2, 1.2}, 0);
    SimplePath circle;
    circle.MoveTo({2.5, 0});
    circle.ArcTo({1, 0}, {1.5, 1.5}, {1, 1.5}, 0.0, true, SimplePath::ArcTypeNone);
    ForEachCurve(circle, [&](const SimplePathCurve& c) {
        // A slot without a type is still unfilled, so this keeps the first curve of the path and
        // ignores later ones.
        if (curves[3].Type() == CurveTypeNone)
            curves[3] = c;
    });
    const auto polyline = [](const SimplePathCurve& c) {
        std::vector<DPoint> points;
        // Both ends are included: 1501 points for 1500 chords.
        for (int i = 0; i <= 1500; ++i)
            points.push_back(c.Value(i / 1500.0));
        return points;
    };
    std::size_t total = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            const auto a = polyline(curves[i]), b = polyline(curves[j]);
            std::vector<DPoint> expected;
            for (std::size_t s = 0; s + 1 < a.size(); ++s)
                for (std::size_t t = 0; t + 1 < b.size(); ++t) {
                    DPoint p;
                    double u, v;
                    // A crossing at a vertex is found by two neighbouring chords. Crossings turn
                    // up in order along the first curve, so comparing with the last one found
                    // removes the repeat.
                    if (IntersectSegmentSegment(a[s], a[s + 1], b[t], b[t + 1], p, u, v))
                        if (expected.empty() || Distance(expected.back(), p) > 1e-3)
                            expected.push_back(p);
                }
            DPoint points[20], z[20];
            CurveContacts contacts;
            const int n = SimplePathCurve::FindIntersection(curves[i], curves[j], points, z, contacts);
            ASSERT_EQ(static_cast<std::size_t>(n), expected.size()) << i << " x " << j;
            total += expected.size();
            for (const DPoint& e : expected) {
                // The order of the results is left open, so each expected crossing looks for its
                // nearest one.
                double nearest = INFINITY;
                for (int k = 0; k < n; ++k)
                    nearest = std::min(nearest, Distance(points[k], e));
                // Allows for the distance between a chord and its curve, which shrinks with the
                // square of the 1500 steps.
                EXPECT_LT(nearest, 1e-5) << i << " x " << j;
            }
        }
    // Guards against curves that hardly meet, for which the agreement would prove little.
    EXPECT_GE(total, 8u);
}

TEST(SimplePathCurves, TangentsAndParametersByLength)
{
    SimplePathCurve cubic;
    cubic.InitBezier3({0, 0}, 0, {0, 0}, {1, 1}, {2, 0}, 3); // a control on its start
    // The derivative is zero here because the first control lies on the start, so the direction
    // cannot come from it.
    const DPoint t0 = cubic.Tangent(0.0);
    EXPECT_NEAR(t0.x, std::sqrt(0.5), 1e-12); // towards the next distinct control
    EXPECT_NEAR(t0.y, std::sqrt(0.5), 1e-12);
    for (double t : {0.1, 0.5, 0.9}) {
        const DPoint tangent = cubic.Tangent(t), d = cubic.Derivative(t);
        EXPECT_NEAR(Length(tangent), 1.0, 1e-12);
        // A zero cross product would also accept a tangent pointing backwards, which the dot
        // product excludes.
        EXPECT_NEAR(Cross(tangent, d), 0.0, 1e-12);
        EXPECT_GT(Dot(tangent, d), 0.0);
    }
    // The parameter at half the length, in general not 0.5 as speed varies along the curve.
    const double half = cubic.ParameterAtLength(cubic.Length() / 2);
    SimplePathCurve first, second;
    cubic.Split(half, first, second);
    EXPECT_NEAR(first.Length(), second.Length(), 1e-9);
    // Z runs linearly in the parameter from 0 to 3, not in the length.
    EXPECT_NEAR(first.EndZ(), 3 * half, 1e-12);
    double length3D;
    const double length = cubic.Length(&length3D);
    // The length in space is that of an even ramp: the plane length and the total rise of 3 as the
    // two legs.
    EXPECT_NEAR(length3D, std::hypot(length, 3.0), 1e-12);
}

TEST(SimplePathCurves, FlatteningInterpolatesZAndKeepsLoneFigures)
{
    SimplePath path;
    path.AddZs(true, 0.0);
    path.MoveTo({0, 0});
    // Index 2 is the Z of the last element. It has to be set before the next segment is added,
    // while this point is still the last.
    path.LastPoint()[2] = 1.0;
    // The controls are evenly spaced in x, so the x of a flattened point reveals its parameter.
    path.BezierTo({1, 2}, {2, 2}, {3, 0}); // x(t) = 3t exactly
    path.LastPoint()[2] = 5.0;
    path.LineTo({3, 0}); // a repeated point
    path.LineTo({4, 0});
    path.MoveTo({9, 9}); // a figure of one point
    // MoveTo would replace the lone move-to at (9, 9). Adding the raw element keeps it as a figure
    // of its own.
    path.AddElement(ELEMENT_MOVETO, {10, 10});
    ASSERT_EQ(path.FlattenPath(1e-3), S_OK);
    EXPECT_FALSE(path.HasCurves());
    EXPECT_EQ(path.FigureCount(), 3u);
    EXPECT_EQ(path.OpenFigureCount(), 3u);
    int inner = 0;
    // Ends at (4, 0), beyond the curve. At x = 1.5 the Z expected is 1 + 4 × 0.5 = 3.
    for (const PathElement* e = path.First(); e && e->x <= 3.0; e = e->Next()) {
        EXPECT_NEAR(e->z, 1.0 + 4.0 * e->x / 3.0, 1e-12) << e->x; // z linear in t
        inner += e->x > 0.0 && e->x < 3.0;
        if (e->Next() && e->Next()->Code() == ELEMENT_LINETO) {
            EXPECT_FALSE(e->Next()->Point() == e->Point()); // no repeated points
        }
    }
    // Shows that the curve really was divided, so the Z check had inner points to look at.
    EXPECT_GT(inner, 10);
    EXPECT_EQ(path.Last()->Point(), (DPoint{10, 10}));
    EXPECT_EQ(path.FlattenPath(0.0), E_INVALIDARG);
}
