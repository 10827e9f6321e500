/*
 * Checks the triangulation and dicing of paths by area, orientation and vertex counts.
 * TriangulatePath fills a triangle list under a fill rule, and its area is compared with a formula
 * or, for country shapes, with the simplified outline. A helper confirms that the shared-edge bits
 * agree with the edges found in the list. DicePath gets a flattened ring, and its pieces are
 * checked for number, size, total area and coverage.
 */
#include "Kestrum/Algorithms.h"

#include "Countries.h"
#include "PathTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

using namespace Kestrum;
using namespace Kestrum::Testing;

namespace {

constexpr double kPi = std::numbers::pi;

// Every edge marked shared must be met by the same edge, reversed, in
// another triangle; every unmarked edge must not.
void ExpectSharedEdgesPair(const TriangleList& triangles)
{
    using Edge = std::pair<std::pair<double, double>, std::pair<double, double>>;
    // Keyed by exact coordinates, so neighbours pair up just when their common corners are bit for
    // bit the same.
    std::map<Edge, int> directed;
    for (const Triangle& t : triangles)
        for (int i = 0; i < 3; ++i) {
            const DPoint a = t.v[i], b = t.v[(i + 1) % 3];
            ++directed[{{a.x, a.y}, {b.x, b.y}}];
        }
    int mismatches = 0;
    for (const Triangle& t : triangles)
        for (int i = 0; i < 3; ++i) {
            const DPoint a = t.v[i], b = t.v[(i + 1) % 3];
            const bool reversed = directed.count({{b.x, b.y}, {a.x, a.y}}) > 0;
            // Bit i belongs to the edge from corner i to the next one.
            const bool shared = (t.sharedEdges >> i) & 1;
            mismatches += shared != reversed;
        }
    EXPECT_EQ(mismatches, 0);
}

} // namespace

TEST(Triangulate, HolesStayEmptyUnderBothRules)
{
    SimplePath ring;
    ring.AddRect({0, 0, 10, 10}, false);
    ring.AddRect({2, 2, 8, 8}, false); // same direction: a hole only under even-odd
    for (bool nonZero : {false, true}) {
        TriangleList triangles;
        ASSERT_GE(TriangulatePath(ring, nonZero, 0.0, triangles, nullptr), 0);
        // The inner square covers 36, which even-odd leaves out of the 100.
        EXPECT_NEAR(triangles.Area(), nonZero ? 100.0 : 64.0, 1e-9);
        for (const Triangle& t : triangles) {
            EXPECT_GT(t.SignedArea(), 0.0);
            // A centroid inside the inner square would mean a triangle lying over the hole.
            const DPoint c = (t.v[0] + t.v[1] + t.v[2]) * (1.0 / 3);
            if (!nonZero) {
                EXPECT_FALSE(c.x > 2 && c.x < 8 && c.y > 2 && c.y < 8);
            }
        }
        ExpectSharedEdgesPair(triangles);
    }
}

TEST(Triangulate, PentagramAreasFollowTheFillRule)
{
    const double R = 50;
    SimplePath star;
    for (int i = 0; i < 5; ++i) {
        // Steps of 4π/5 go to the next tip but one, so the outline crosses itself.
        const double a = kPi / 2 + i * 4 * kPi / 5;
        i == 0 ? star.MoveTo({R * std::cos(a), R * std::sin(a)}) : star.LineTo({R * std::cos(a), R * std::sin(a)});
    }
    star.CloseFigure();
    // Radius of the notches, about 19.1 for tips at 50.
    const double r = R * std::cos(2 * kPi / 5) / std::cos(kPi / 5);
    const double outline = 5 * R * r * std::sin(kPi / 5); // ten triangles centre, tip, notch
    const double pentagon = 2.5 * r * r * std::sin(2 * kPi / 5); // the doubly wound middle
    TriangleList evenOdd, nonZero;
    ASSERT_GE(TriangulatePath(star, false, 0.0, evenOdd, nullptr), 0);
    ASSERT_GE(TriangulatePath(star, true, 0.0, nonZero, nullptr), 0);
    // Crossings are rounded to the clipper's grid (2^-29 of the extent).
    EXPECT_NEAR(evenOdd.Area(), outline - pentagon, 1e-5);
    EXPECT_NEAR(nonZero.Area(), outline, 1e-5);
    ExpectSharedEdgesPair(nonZero);

    // Curves are flattened within the tolerance: the area of a disc.
    SimplePath disc;
    disc.AddEllipse({0, 0}, {10, 10}, 0.0, false);
    TriangleList triangles;
    ASSERT_GE(TriangulatePath(disc, true, 1e-4, triangles, nullptr), 0);
    // A boundary that is off by at most the tolerance changes the area by about circumference
    // times tolerance.
    EXPECT_NEAR(triangles.Area(), 100 * kPi, 2 * kPi * 10 * 1e-4);
}

// The time is the benchmark's to measure; here it is only recorded.
TEST(Triangulate, CountriesKeepTheirArea)
{
    const auto shapes = LoadCountries();
    ASSERT_EQ(shapes.size(), 241u);
    std::uint64_t points = 0, triangles = 0;
    double worst = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& shape : shapes) {
        TriangleList list;
        ASSERT_GE(TriangulatePath(*shape, false, 0.0, list, nullptr), 0);
        points += shape->ElementCount();
        triangles += list.Count();
        SimplePath simple;
        ASSERT_GE(SimplifyPath(*shape, simple, GeomAlgorithmDefault, 0.0, nullptr), 0);
        const double expected = PathArea(simple);
        // Relative error. The lower limit on the divisor avoids dividing by a zero area.
        worst = std::max(worst, std::fabs(list.Area() - expected) / std::max(expected, 1e-9));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(worst, 1e-9);
    // A simple polygon of n corners gives n − 2 triangles, so the totals should be close.
    EXPECT_GT(triangles, points * 9 / 10);
    RecordProperty("points", std::to_string(points));
    RecordProperty("seconds", std::to_string(seconds));
}

TEST(Dice, RingPiecesStayWithinTheLimitAndKeepTheHole)
{
    SimplePath ring;
    ring.AddEllipse({0, 0}, {10, 10}, 0.0, false);
    // Drawn the other way round, so its area is subtracted: about 75π remains.
    ring.AddEllipse({0, 0}, {5, 5}, 0.0, true);
    // Dicing refuses curves, as checked at the end, so the ring is flattened first.
    ASSERT_EQ(ring.FlattenPath(1e-3), S_OK);
    const double area = PathArea(ring); // the flattened ring itself
    SimplePath pieces;
    const std::int64_t count = DicePath(ring, 20, pieces, nullptr);
    ASSERT_GT(count, 1);
    EXPECT_EQ(static_cast<std::uint64_t>(count), pieces.FigureCount());
    std::uint64_t vertices = 0, largest = 0;
    for (const PathElement* e = pieces.First(); e; e = e->Next()) {
        // Restarts at each move-to, so it counts the corners of the current piece.
        vertices = e->Code() == ELEMENT_MOVETO ? 1 : vertices + 1;
        largest = std::max(largest, vertices);
    }
    EXPECT_LE(largest, 20u);
    EXPECT_NEAR(PathArea(pieces), area, 1e-6 * area);
    // Pieces do not overlap and none has a hole: the centre is nowhere.
    EXPECT_EQ(IsPointInPath(pieces, {0, 0}, 0.0, true), S_FALSE);
    EXPECT_EQ(IsPointInPath(pieces, {7.5, 0.1}, 0.0, false), S_OK);

    SimplePath curved;
    curved.AddEllipse({0, 0}, {1, 1}, 0.0, false);
    EXPECT_LT(DicePath(curved, 20, pieces, nullptr), 0);
    EXPECT_LT(DicePath(ring, -1, pieces, nullptr), 0);
}
