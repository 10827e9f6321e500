// Point in path, centroids and cutting outlines into pieces.
#include "Kestrum/Algorithms.h"
#include "Kestrum/Offset.h"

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

// The x intervals that the open pieces of a store along the x axis cover.
std::vector<std::pair<double, double>> Intervals(const SimplePath& path)
{
    std::vector<std::pair<double, double>> result;
    for (const PathElement* e = path.First(); e; e = e->Next()) {
        if (e->Code() == ELEMENT_MOVETO)
            result.push_back({e->x, e->x});
        else
            result.back().second = e->x;
    }
    return result;
}

void Line(SimplePath& path, double x0, double x1)
{
    path.MoveTo({x0, 0});
    path.LineTo({x1, 0});
}

} // namespace

TEST(PointInPath, PentagramUnderBothRulesAndCirclesExactly)
{
    SimplePath star;
    for (int i = 0; i < 5; ++i) {
        const double a = kPi / 2 + i * 4 * kPi / 5;
        const DPoint p{100 * std::cos(a), 100 * std::sin(a)};
        if (i == 0)
            star.MoveTo(p);
        else
            star.LineTo(p);
    }
    star.CloseFigure();
    // The winding number of the star's centre is 2, of a tip 1, beyond it 0.
    const struct
    {
        DPoint p;
        int winding;
    } probes[] = {{{0, 0}, 2}, {{0, 90}, 1}, {{0, 101}, 0}, {{0, -70}, 0}, {{50, -70}, 1}};
    for (const auto& probe : probes) {
        EXPECT_EQ(IsPointInPath(star, probe.p, 0.0, true), probe.winding != 0 ? S_OK : S_FALSE);
        EXPECT_EQ(IsPointInPath(star, probe.p, 0.0, false), probe.winding % 2 ? S_OK : S_FALSE);
    }

    // Curves are followed, not their flattening: just inside and outside r.
    SimplePath circle;
    circle.AddEllipse({3, 4}, {10, 10}, 0.3, false);
    for (double angle : {0.1, 1.3, 2.9, 4.4, 5.9}) {
        const DPoint d{std::cos(angle), std::sin(angle)};
        EXPECT_EQ(IsPointInPath(circle, DPoint{3, 4} + d * (10 - 1e-9), 0.0, false), S_OK) << angle;
        EXPECT_EQ(IsPointInPath(circle, DPoint{3, 4} + d * (10 + 1e-9), 0.0, false), S_FALSE) << angle;
        EXPECT_EQ(IsPointInPath(circle, DPoint{3, 4} + d * 10.5, 0.6, false), S_OK) << angle; // within tolerance
    }

    LinearPath polyline;
    const DPoint square[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    ASSERT_EQ(polyline.AddFigure(square, 4, false), S_OK);
    EXPECT_EQ(IsPointInPath(polyline, {2, 2}, 0.0, false), S_OK); // open figures count as closed
    EXPECT_EQ(IsPointInPath(polyline, {5, 2}, 0.0, false), S_FALSE);
    EXPECT_EQ(IsPointInPath(polyline, {NAN, 2}, 1.0, false), S_FALSE);
}

TEST(PointInPath, OnTheStroke)
{
    SimplePath line;
    Line(line, 0, 10);
    TPenDescriptor pen(2u << 8, 0, 2.0); // butt caps
    EXPECT_EQ(IsPointInPathOutline(line, {5, 0.9}, pen, 1e-3), S_OK);
    EXPECT_EQ(IsPointInPathOutline(line, {5, 1.1}, pen, 1e-3), S_FALSE);
    EXPECT_EQ(IsPointInPathOutline(line, {10.5, 0}, pen, 1e-3), S_FALSE);
    pen.flags = 0; // round caps reach past the end
    EXPECT_EQ(IsPointInPathOutline(line, {10.5, 0}, pen, 1e-3), S_OK);
}

TEST(Centroid, AreaAndLengthWeights)
{
    // An L of a 4 x 1 bar and a 1 x 3 post: area 7, centroid ((2·4 + 0.5·3) / 7, (0.5·4 + 2.5·3) / 7).
    SimplePath l;
    const DPoint points[] = {{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}};
    l.MoveTo(points[0]);
    l.PolylineTo(points + 1, 5);
    l.CloseFigure();
    DPoint c;
    EXPECT_NEAR(QueryPathCentroid(l, true, c), 7.0, 1e-12);
    EXPECT_NEAR(c.x, 9.5 / 7, 1e-12);
    EXPECT_NEAR(c.y, 9.5 / 7, 1e-12);

    SimplePath circle;
    circle.AddEllipse({1e6, -5}, {2, 2}, 0.0, true);
    EXPECT_NEAR(QueryPathCentroid(circle, false, c), 4 * kPi, 1e-4);
    EXPECT_NEAR(c.x, 1e6, 1e-6);
    EXPECT_NEAR(c.y, -5, 1e-6);

    SimplePath dot;
    dot.MoveTo({1, 1});
    EXPECT_EQ(QueryPathCentroid(dot, true, c), 0.0);
    EXPECT_EQ(QueryPathCentroid(dot, false, c), 0.0);
}

TEST(Dashes, TwoCallsCarryingThePhaseEqualOne)
{
    const double pattern[] = {7, 3, 1, 4};
    SimplePath whole, first, second, out;
    Line(whole, 0, 100);
    Line(first, 0, 37);
    Line(second, 37, 100);
    double end = 0;
    ASSERT_TRUE(OutlineToUserStyle(whole, pattern, 4, 2.5, 0, true, false, nullptr, out, end));
    const auto expected = Intervals(out);
    EXPECT_NEAR(end, std::fmod(2.5 + 100, 15), 1e-12);

    double phase = 0;
    ASSERT_TRUE(OutlineToUserStyle(first, pattern, 4, 2.5, 0, true, false, nullptr, out, phase));
    auto pieces = Intervals(out);
    ASSERT_TRUE(OutlineToUserStyle(second, pattern, 4, phase, 0, true, false, nullptr, out, end));
    for (const auto& piece : Intervals(out)) {
        if (!pieces.empty() && pieces.back().second == piece.first && piece.first == 37)
            pieces.back().second = piece.second; // a dash that spans the break
        else
            pieces.push_back(piece);
    }
    ASSERT_EQ(pieces.size(), expected.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_NEAR(pieces[i].first, expected[i].first, 1e-12);
        EXPECT_NEAR(pieces[i].second, expected[i].second, 1e-12);
    }
    // The dashes start at 7 − 2.5 = 4.5 into the first off gap.
    EXPECT_NEAR(expected[0].second, 4.5, 1e-12);
    EXPECT_NEAR(expected[1].first, 7.5, 1e-12);
}

TEST(Dashes, ClipCullsWithoutShiftingAndSpecialTemplates)
{
    const double pattern[] = {5, 5};
    SimplePath line, all, clipped;
    Line(line, 0, 100);
    double end;
    ASSERT_TRUE(OutlineToUserStyle(line, pattern, 2, 0, 0, false, false, nullptr, all, end));
    const DRect right{60, -1, 200, 1};
    ASSERT_TRUE(OutlineToUserStyle(line, pattern, 2, 0, 0, false, false, &right, clipped, end));
    std::vector<std::pair<double, double>> kept;
    for (const auto& piece : Intervals(all))
        if (piece.second >= 60)
            kept.push_back(piece);
    EXPECT_EQ(Intervals(clipped), kept);
    EXPECT_EQ(Intervals(all).size(), 10u);

    const double zeros[] = {0, 0};
    ASSERT_TRUE(OutlineToUserStyle(line, zeros, 2, 0, 0, false, false, nullptr, all, end));
    EXPECT_EQ(Intervals(all), (std::vector<std::pair<double, double>>{{0, 100}})); // solid

    const double dots[] = {0, 10};
    ASSERT_TRUE(OutlineToUserStyle(line, dots, 2, 0, 0, false, false, nullptr, all, end));
    EXPECT_EQ(all.FigureCount(), 11u); // dots at 0, 10, ..., 100
    EXPECT_EQ(all.ElementCount(), 11u);

    // Stretched, a 30-long pattern fits 100 as three periods of 33.3.
    const double longer[] = {20, 10};
    ASSERT_TRUE(OutlineToUserStyle(line, longer, 2, 0, 0, false, true, nullptr, all, end));
    const auto stretched = Intervals(all);
    ASSERT_EQ(stretched.size(), 3u);
    EXPECT_NEAR(stretched[2].second, 200.0 / 3 + 20 * 100.0 / 90, 1e-9);

    // delta moves length from each gap to its dash.
    ASSERT_TRUE(OutlineToUserStyle(line, pattern, 2, 0, 2, false, false, nullptr, all, end));
    EXPECT_NEAR(Intervals(all)[0].second, 7, 1e-12);
}

TEST(Dashes, PatternsFinerThanTheDeviceKeepTheirShareAndFloodsFail)
{
    // A period of 3.05e-5 along 60 units would be two million dots.
    SimplePath line, out;
    Line(line, 0, 60);
    double end = 0;
    const double dots[] = {0, 3.05e-5};
    EXPECT_FALSE(OutlineToUserStyle(line, dots, 2, 0, 0, false, false, nullptr, out, end));
    ASSERT_TRUE(OutlineToUserStyle(line, dots, 2, 0, 0, false, false, nullptr, out, end, 0.25));
    EXPECT_EQ(out.FigureCount(), 241u); // a dot every quarter, at both ends too

    // A quarter inked stays a quarter, and the carried phase is in the template's units.
    const double fine[] = {1e-5, 3e-5};
    ASSERT_TRUE(OutlineToUserStyle(line, fine, 2, 1e-5, 0, true, false, nullptr, out, end, 0.25));
    const auto pieces = Intervals(out);
    double inked = 0;
    for (const auto& [from, to] : pieces)
        inked += to - from;
    EXPECT_EQ(pieces.size(), 240u);
    EXPECT_NEAR(inked, 15, 1e-6);
    EXPECT_NEAR(end, 1e-5, 1e-12);

    // Off the clip the pattern is passed by length: a long line through a small clip
    // cuts only the pieces on it, with the phase they would have had.
    SimplePath longLine, all;
    Line(longLine, -1e7, 100);
    const double pattern[] = {5, 5};
    const DRect clip{10, -1, 40, 1};
    ASSERT_TRUE(OutlineToUserStyle(longLine, pattern, 2, 2, 0, true, false, &clip, out, end));
    const auto onClip = Intervals(out);
    ASSERT_EQ(onClip.size(), 4u);
    for (std::size_t i = 0; i < onClip.size(); ++i) {
        EXPECT_NEAR(onClip[i].first, 8 + 10.0 * i, 1e-6);
        EXPECT_NEAR(onClip[i].second, 13 + 10.0 * i, 1e-6);
    }
    EXPECT_NEAR(end, 2, 1e-6);
    EXPECT_FALSE(OutlineToUserStyle(longLine, pattern, 2, 2, 0, true, false, nullptr, all, end));
}

TEST(Trims, OffsetsAndSplitSegments)
{
    SimplePath line;
    Line(line, 0, 10);
    ASSERT_EQ(ApplyOffsetsToOutline(line, 2, false, 0.25, true), S_OK);
    EXPECT_EQ(Intervals(line), (std::vector<std::pair<double, double>>{{2, 7.5}}));
    EXPECT_EQ(ApplyOffsetsToOutline(line, -1, false, 0, false), E_INVALIDARG);
    EXPECT_EQ(ApplyOffsetsToOutline(line, 0, false, 1.5, true), E_INVALIDARG);
    ASSERT_EQ(ApplyOffsetsToOutline(line, 3, false, 3, false), S_OK); // 5.5 long: trimmed away
    EXPECT_TRUE(line.IsEmpty());

    SimplePath square, pieces;
    square.AddRect({0, 0, 4, 4}, false);
    ASSERT_EQ(SplitVertexManipulatorHelper(square, 1, 1, 0, pieces), S_OK);
    EXPECT_EQ(pieces.FigureCount(), 4u);
    EXPECT_NEAR(PathLength(pieces), 8.0, 1e-12);
    ASSERT_EQ(SplitVertexManipulatorHelper(square, 0.25, 0.5, 1, pieces), S_OK);
    EXPECT_NEAR(PathLength(pieces), 4.0, 1e-12);
}

TEST(Offset, RunsBesideTheSourceAtTheDistance)
{
    // An L turning left: offset 1 to the right runs outside the corner (round
    // join), offset 1 to the left cuts inside it.
    SimplePath source, target;
    source.MoveTo({0, 0});
    source.LineTo({10, 0});
    source.LineTo({10, 10});
    CConstructOffset offset;
    ASSERT_TRUE(offset.Load(1e-3, source, target, true));
    ASSERT_TRUE(offset.BuildOffset(1.0, 0, 0x200, 10.0, 2));
    EXPECT_EQ(target.First()->Point(), (DPoint{0, -1}));
    EXPECT_EQ(target.Last()->Point(), (DPoint{11, 10}));
    EXPECT_NEAR(PathLength(target), 10 + 10 + std::numbers::pi / 2, 1e-3); // chords within 1e-3 of the arc
    for (const PathElement* e = target.First(); e; e = e->Next()) {
        SimplePathCurve leg0, leg1;
        leg0.InitSegment({0, 0}, 0, {10, 0}, 0);
        leg1.InitSegment({10, 0}, 0, {10, 10}, 0);
        EXPECT_NEAR(std::min(leg0.DistanceTo(e->Point()), leg1.DistanceTo(e->Point())), 1.0, 1e-6);
    }
    ASSERT_TRUE(offset.BuildOffset(-1.0, 0, 0x200, 10.0, 2));
    EXPECT_EQ(target.ElementCount(), 3u);
    EXPECT_EQ(target.First()->Next()->Point(), (DPoint{9, 1}));
    EXPECT_FALSE(offset.Load(0.0, source, target, true));

    SimplePath a, b, c;
    a.AddRect({0, 0, 2, 2}, false);
    b.AddRect({1, 1, 3, 3}, false);
    c.AddRect({2, 0, 4, 2}, false); // shares an edge with a only
    EXPECT_EQ(AreasIntersect(a, b, 0.0, nullptr), 1);
    EXPECT_EQ(AreasIntersect(a, c, 0.0, nullptr), 0);
}
