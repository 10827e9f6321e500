/*
 * Walks paths with the path enumerator and checks its positions, its curve and figure lengths, and
 * its answers at either end. The first tests use paths switched to the linear form, the later ones
 * paths left in curve form, because both must answer the same calls. A walk is positioned with the
 * First and Last calls and stepped with Next and Prev; S_FALSE means there was nothing to step to,
 * and null may be passed where only the HRESULT matters.
 */
#include "GeometryTestSupport.h"

#include <cmath>
#include <numbers>
#include <vector>

using namespace GeometryTest;

namespace {

class PathEnumTest : public ::testing::Test
{
protected:
    TestEngine engine;

    Kw::ComPtr<IZNTPathEnum> Walk(IZNTPath* path)
    {
        Kw::ComPtr<IZNTPathEnum> walk;
        EXPECT_EQ(path->CreateEnum(walk.Put()), S_OK);
        return walk;
    }

    // The polyline (0,0) (3,0) (3,4), open or closed.
    Kw::ComPtr<IZNTPath> Corner(bool closed)
    {
        auto path = engine.NewPath();
        // The path is empty, so this line supplies its own start at (0, 0). The sides are 3 and 4
        // long, and closing the figure adds one of 5.
        path->LineToXY(3, 0);
        path->LineToXY(3, 4);
        if (closed)
            path->CloseFigure();
        EXPECT_EQ(path->put_Representation(tovuZNTPathRepresentationLinear), S_OK);
        return path;
    }

    static double Length(IZNTPathEnum* walk)
    {
        // No curve has a length of -1, so a call that fails without writing a result can't pass
        // for a real length.
        double length = -1;
        walk->get_CurveLength(&length);
        return length;
    }
};

} // namespace

TEST_F(PathEnumTest, PolylineOverAnEmptyPath)
{
    auto path = engine.NewPath();
    path->put_Representation(tovuZNTPathRepresentationLinear);
    auto walk = Walk(path.Get());
    VARIANT_BOOL valid = VARIANT_TRUE;
    EXPECT_EQ(walk->FirstFigure(&valid), S_FALSE);
    EXPECT_EQ(valid, VARIANT_FALSE);
    EXPECT_EQ(walk->FirstCurve(nullptr), S_FALSE);
    double length = 1, second = 1;
    EXPECT_EQ(walk->CalculateFigureLength(&length, &second), S_OK);
    EXPECT_EQ(length, 0.0);
    EXPECT_EQ(second, 0.0);
    tovuZNTCurveParams curve{};
    // Filled with junk first, to show that QueryCurveParams resets the whole record even when it
    // fails: the type becomes 1 and the points become zero.
    for (auto& point : curve.point)
        point = {5, 5};
    curve.type = 99;
    EXPECT_EQ(walk->QueryCurveParams(&curve), E_FAIL);
    EXPECT_EQ(curve.type, 1u);
    EXPECT_EQ(curve.point[3].x, 0.0);
}

TEST_F(PathEnumTest, PolylineSegmentsOfOpenAndClosedFigures)
{
    const struct
    {
        bool closed;
        std::vector<double> lengths;
    } cases[] = {{false, {3, 4}}, {true, {3, 4, 5}}};
    for (const auto& c : cases) {
        // The only pointer this test has to the path is a temporary that dies with this statement,
        // so the rest of the loop relies on the walk to keep the path alive.
        auto walk = Walk(Corner(c.closed).Get());
        ASSERT_EQ(walk->FirstCurve(nullptr), S_OK);
        EXPECT_EQ(walk->PrevCurve(nullptr), S_FALSE); // already on the first segment
        EXPECT_EQ(Length(walk.Get()), 3.0);
        for (std::size_t i = 1; i < c.lengths.size(); ++i) {
            ASSERT_EQ(walk->NextCurve(nullptr), S_OK);
            EXPECT_EQ(Length(walk.Get()), c.lengths[i]);
        }
        EXPECT_EQ(walk->IsLastCurve(nullptr), S_OK);
        EXPECT_EQ(walk->IsCurveCloseFigure(nullptr), c.closed ? S_OK : S_FALSE);
        double length = 0, second = 0;
        walk->CalculateFigureLength(&length, &second);
        // The walk stands on the last segment, yet the result covers the whole figure: 3 + 4 = 7
        // when open, and 12 with the closing side.
        EXPECT_EQ(length, c.closed ? 12.0 : 7.0);

        // Past the last segment the curve slots answer E_FAIL, the rest still work.
        EXPECT_EQ(walk->NextCurve(nullptr), S_FALSE);
        double dummy = 0;
        EXPECT_EQ(walk->get_CurveLength(&dummy), E_FAIL);
        DPoint point;
        EXPECT_EQ(walk->QueryCurveValue(0.5, &point), E_FAIL);
        EXPECT_EQ(walk->IsFigureClosed(nullptr), c.closed ? S_OK : S_FALSE);
        // One step back from past the end lands on the last segment, not on the one before it.
        ASSERT_EQ(walk->PrevCurve(nullptr), S_OK);
        EXPECT_EQ(Length(walk.Get()), c.lengths.back());
        EXPECT_EQ(walk->NextCurve(nullptr), S_FALSE);
        EXPECT_EQ(walk->FirstCurve(nullptr), S_OK);
        EXPECT_EQ(Length(walk.Get()), 3.0);
        EXPECT_EQ(walk->LastCurve(nullptr), S_OK);
        EXPECT_EQ(Length(walk.Get()), c.lengths.back());
        // Marking a curve isn't possible in the linear form and has an error code of its own.
        EXPECT_EQ(walk->MarkCurve(VARIANT_TRUE), ZNT_E_PATH_IS_LINEAR);
    }
}

TEST_F(PathEnumTest, PolylineFigures)
{
    // The first figure runs from (0, 0) to (1, 0). The second has sides of 5 and 2, so its length
    // of 7 can't be confused with the first one's 1.
    auto path = engine.NewPath();
    path->LineToXY(1, 0);
    path->MoveToXY(10, 0);
    path->LineToXY(10, 5);
    path->LineToXY(10, 7);
    path->put_Representation(tovuZNTPathRepresentationLinear);
    auto walk = Walk(path.Get());
    walk->FirstFigure(nullptr);
    ASSERT_EQ(walk->NextFigure(nullptr), S_OK);
    double length = 0, second = 0;
    walk->CalculateFigureLength(&length, &second);
    EXPECT_EQ(length, 7.0);
    EXPECT_EQ(walk->IsLastFigure(nullptr), S_OK);
    EXPECT_EQ(walk->NextFigure(nullptr), S_FALSE);
    ASSERT_EQ(walk->PrevFigure(nullptr), S_OK);
    EXPECT_EQ(walk->IsLastFigure(nullptr), S_OK);
}

TEST_F(PathEnumTest, CurvesOfACircleAddUpToItsCircumference)
{
    const double r = 7.5;
    auto path = engine.NewPath();
    const DPoint centre{2, -1};
    ASSERT_EQ(path->AddCircle(&centre, r), S_OK);
    auto walk = Walk(path.Get());
    double total = 0;
    int arcs = 0;
    VARIANT_BOOL valid = VARIANT_FALSE;
    for (walk->FirstCurve(&valid); valid; walk->NextCurve(&valid)) {
        // Added before the type is looked at, so a curve that isn't an arc would still count
        // towards the circumference.
        total += Length(walk.Get());
        ULONG type = 0;
        walk->get_CurveType(&type);
        if (type != ELEMENT_ARCTO)
            continue;
        ++arcs;
        DPoint c, radii;
        double rotation = 0;
        VARIANT_BOOL increasing = VARIANT_FALSE;
        ASSERT_EQ(walk->QueryArcProperties(&c, &radii, &rotation, &increasing), S_OK);
        EXPECT_NEAR(c.x, 2, 1e-12);
        EXPECT_NEAR(radii.x, r, 1e-12);
        DPoint mid;
        walk->QueryCurveValue(0.5, &mid);
        // A point halfway along an arc must also lie on the circle, which a correct length alone
        // wouldn't prove.
        EXPECT_NEAR(Kestrum::Distance(mid, centre), r, 1e-9);
    }
    // Without this, a walk that found no arcs would skip the checks inside the loop unnoticed.
    EXPECT_GT(arcs, 0);
    EXPECT_NEAR(total, 2 * std::numbers::pi * r, 1e-9);

    auto line = engine.NewPath();
    line->LineToXY(1, 1);
    // A curve record of no known type leaves its move-to behind; a walk drops it.
    tovuZNTCurveParams unknown{};
    unknown.point[0] = {5, 5};
    unknown.type = 3;
    EXPECT_EQ(line->AddCurve(&unknown, VARIANT_TRUE), E_INVALIDARG);
    ULONG count = 0;
    line->get_ElementCount(&count);
    // The implied move-to, the line-to and the move-to left by the refused curve. Creating the
    // walk changes the path itself and brings the count down to 2.
    EXPECT_EQ(count, 3u);
    auto lineWalk = Walk(line.Get());
    line->get_ElementCount(&count);
    EXPECT_EQ(count, 2u);
    DPoint a, b;
    double value = 0;
    VARIANT_BOOL flag = VARIANT_FALSE;
    EXPECT_EQ(lineWalk->QueryArcProperties(&a, &b, &value, &flag), E_FAIL);
}

// A figure of 200,000 segments is walked in time proportional to it (each step once
// looked for the figure's end again: tens of seconds for this one).
TEST_F(PathEnumTest, ALongFigureIsMeasuredCurveByCurve)
{
    auto path = engine.NewPath();
    constexpr LONG kSegments = 200'000;
    ASSERT_EQ(path->MoveToXY(0, 0), S_OK);
    // Each step goes 3 to the right and 4 up or down, since y is 4 for even i and 0 for odd i.
    // 200,000 steps of length 5 make 1,000,000, and the tolerance of 0.2 leaves room for rounding
    // in the sum.
    for (LONG i = 0; i < kSegments; ++i)
        ASSERT_EQ(path->LineToXY((i + 1) * 3.0, i % 2 ? 0.0 : 4.0), S_OK);
    auto walk = Walk(path.Get());
    ASSERT_EQ(walk->FirstFigure(nullptr), S_OK);
    double length = 0, second = 0;
    ASSERT_EQ(walk->CalculateFigureLength(&length, &second), S_OK);
    EXPECT_NEAR(length, 5.0 * kSegments, 1e-6 * kSegments); // every segment is a 3-4-5 triangle's side
    int curves = 0;
    // The comma makes the call first and then tests the flag it set. The break ends the outer loop
    // after one pass, so it acts as an if: a figure without curves is skipped and any other is
    // counted once.
    for (VARIANT_BOOL more = VARIANT_FALSE; walk->FirstCurve(&more), more;) {
        do
            ++curves;
        while (walk->NextCurve(&more), more);
        break;
    }
    EXPECT_EQ(curves, kSegments);
}
