/*
 * Walks hand-built paths with SimplePathEnum and checks the status of each step. The enumerator
 * keeps a current figure and curve, so each expectation depends on the moves before it. S_FALSE
 * means "no" or "nothing further", while reading a curve where there is none gives E_FAIL.
 */
#include "Kestrum/PathEnum.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Kestrum;

TEST(PathEnum, WalksCurvesWithTheSynthesisedClosingLine)
{
    SimplePath path;
    path.MoveTo({0, 0});
    path.LineTo({3, 0});
    path.Bezier2To({3, 4}, {0, 4});
    path.CloseFigure(); // closing line (0, 4) -> (0, 0)
    path.MoveTo({9, 9}); // a lone move-to: a figure without curve
    path.AddElement(ELEMENT_MOVETO, {5, 5});
    path.AddElement(ELEMENT_LINETO | ELEMENT_CLOSEFIGURE, {5, 5}); // closes onto itself: no closing line

    SimplePathEnum walk;
    ASSERT_EQ(walk.Init(path), S_OK);
    SimplePathCurve curve;
    const CurveType expected[] = {CurveTypeLine, CurveTypeQuadratic, CurveTypeLine};
    int n = 0;
    // Init already stands on the first curve, so the body reads before it moves.
    do {
        ASSERT_EQ(walk.CurrentCurve(curve), S_OK);
        // Must stay fatal and precede the lookup: a fourth curve would index past expected[].
        ASSERT_LT(n, 3);
        EXPECT_EQ(curve.Type(), expected[n]);
        EXPECT_EQ(walk.IsFirstCurve(), n == 0 ? S_OK : S_FALSE);
        EXPECT_EQ(walk.IsLastCurve(), n == 2 ? S_OK : S_FALSE);
        ++n;
    } while (walk.NextCurve() == S_OK);
    EXPECT_EQ(n, 3);
    // The failed NextCurve ended the loop without another read, so curve still holds the closing
    // line.
    EXPECT_EQ(curve.Start(), (DPoint{0, 4}));
    EXPECT_EQ(walk.IsCurveCloseFigure(), S_OK);
    ASSERT_EQ(walk.PrevCurve(), S_OK);
    ASSERT_EQ(walk.CurrentCurve(curve), S_OK);
    EXPECT_EQ(curve.Type(), CurveTypeQuadratic);

    double length, length3D;
    ASSERT_EQ(walk.CalculateFigureLength(length, length3D), S_OK);
    SimplePathCurve quadratic;
    quadratic.InitBezier2({3, 0}, 0, {3, 4}, {0, 4}, 0);
    // 3 for the line (0, 0) to (3, 0), 4 for the closing line (0, 4) to (0, 0).
    EXPECT_NEAR(length, 3 + quadratic.Length() + 4, 1e-12);

    ASSERT_EQ(walk.NextFigure(), S_OK);
    EXPECT_EQ(walk.FirstCurve(), S_FALSE);
    EXPECT_EQ(walk.CurrentCurve(curve), E_FAIL);
    ASSERT_EQ(walk.NextFigure(), S_OK);
    EXPECT_EQ(walk.IsLastFigure(), S_OK);
    EXPECT_EQ(walk.IsFigureClosed(), S_OK);
    ASSERT_EQ(walk.FirstCurve(), S_OK);
    EXPECT_EQ(walk.NextCurve(), S_FALSE);
    // The failed moves leave the position alone, so MarkCurve still reaches this figure's only
    // line.
    EXPECT_EQ(walk.NextFigure(), S_FALSE);
    ASSERT_EQ(walk.MarkCurve(true), S_OK);
    // The mark shows up in path itself: the walk works on the caller's elements, not a copy.
    EXPECT_EQ(path.Last()->type, ELEMENT_LINETO | ELEMENT_CLOSEFIGURE | ELEMENT_MARKED);
    EXPECT_EQ(walk.IsCurveMarked(), S_OK);
    ASSERT_EQ(walk.FirstFigure(), S_OK);
    EXPECT_EQ(walk.IsFirstFigure(), S_OK);
}

TEST(PathEnum, StoreWithoutCurveAnswersPositive)
{
    SimplePath empty, lone;
    lone.MoveTo({1, 2});
    SimplePathEnum walk;
    // S_FALSE is a success code, so callers must compare with S_OK to learn whether a curve
    // exists.
    EXPECT_EQ(walk.Init(empty), S_FALSE);
    EXPECT_EQ(walk.NextCurve(), S_FALSE);
    EXPECT_EQ(walk.Init(lone), S_FALSE);
    SimplePathCurve curve;
    EXPECT_EQ(walk.CurrentCurve(curve), E_FAIL);
}
