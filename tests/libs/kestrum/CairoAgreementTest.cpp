// Strokes and fills agree with cairo on a grid of points away from the edges.
#include "Kestrum/Algorithms.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <numbers>

using namespace Kestrum;

namespace {

// The one-pixel surface is never drawn on; cairo just needs a target before it gives out a
// context. The in-fill and in-stroke queries work on the path geometry, so the surface size does
// not limit them. The context is created from the surface and destroyed before it.
struct Cairo
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    ~Cairo()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

    // The same elements as the store (lines and cubics only).
    void SetPath(const SimplePath& path)
    {
        cairo_new_path(cr);
        for (const PathElement* e = path.First(); e; e = e->Next()) {
            switch (e->Code()) {
            case ELEMENT_MOVETO:
                cairo_move_to(cr, e->x, e->y);
                break;
            case ELEMENT_LINETO:
                cairo_line_to(cr, e->x, e->y);
                break;
            // A cubic takes three elements in a row: two control points and the end point. Moving
            // e to the last one keeps the loop from reading the control points as elements of
            // their own, and makes the closing test below look at the end point.
            case ELEMENT_BEZIERTO: {
                const PathElement *c2 = e->Next(), *end = c2->Next();
                cairo_curve_to(cr, e->x, e->y, c2->x, c2->y, end->x, end->y);
                e = end;
                break;
            }
            default:
                FAIL() << "only lines and cubics here";
            }
            if (e->IsClosing())
                cairo_close_path(cr);
        }
    }
};

// Compares ours and theirs on a grid, skipping points whose four neighbours
// one margin away do not all agree with cairo (the edge zone).
int Disagreements(const DRect& area, double margin, const std::function<bool(DPoint)>& ours,
    const std::function<bool(DPoint)>& theirs, int* compared)
{
    int wrong = 0;
    *compared = 0;
    // Both ends of the range count, so there are 51 x 51 = 2601 points, the most that compared can
    // reach.
    for (int i = 0; i <= 50; ++i)
        for (int j = 0; j <= 50; ++j) {
            const DPoint p{area.xmin + area.Width() * i / 50, area.ymin + area.Height() * j / 50};
            const bool answer = theirs(p);
            bool clear = true;
            for (DPoint d : {DPoint{margin, 0}, DPoint{-margin, 0}, DPoint{0, margin}, DPoint{0, -margin}})
                clear = clear && theirs(p + d) == answer;
            // Cairo alone decides which points are skipped, so a wrong answer from ours cannot
            // take its own point out of the count.
            if (!clear)
                continue;
            ++*compared;
            wrong += ours(p) != answer;
        }
    return wrong;
}

} // namespace

TEST(CairoAgreement, SelfCrossingCurveWidenedWithEveryCapAndJoin)
{
    SimplePath path;
    path.MoveTo({0, 0});
    path.BezierTo({260, 220}, {-140, 220}, {110, 10}); // a loop
    path.LineTo({180, 90});
    path.LineTo({170, 40}); // a sharp turn for the joins

    // The index into each array also goes into the pen flags, so the order must follow the style
    // codes: caps 0 round, 1 square, 2 butt; joins 0 round, 1 bevel, 2 miter.
    const cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE, CAIRO_LINE_CAP_BUTT};
    const cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL, CAIRO_LINE_JOIN_MITER};
    Cairo cairo;
    cairo.SetPath(path);
    cairo_set_line_width(cairo.cr, 16);
    // The legs at (180, 90) are about 30 degrees apart, a miter ratio of 1 / sin(15°), about 3.9.
    // That is below 10, so the miter stays and is not bevelled.
    cairo_set_miter_limit(cairo.cr, 10);
    cairo_set_tolerance(cairo.cr, 0.01);
    for (std::uint32_t cap = 0; cap < 3; ++cap)
        for (std::uint32_t join = 0; join < 3; ++join) {
            TPenDescriptor pen(cap << 8, join << 12, 16);
            SimplePath outline;
            ASSERT_TRUE(WidenPath(path, pen, pen.flags, 0.01, outline));
            cairo_set_line_cap(cairo.cr, caps[cap]);
            cairo_set_line_join(cairo.cr, joins[join]);
            DRect area;
            path.GetBounds(area);
            area.Inflate(30);
            int compared = 0;
            // The last argument, false, asks for even-odd. An outline that overlapped itself where
            // the curve crosses would read as outside there and show up as a disagreement.
            const int wrong = Disagreements(
                area, 0.5, [&](DPoint p) { return IsPointInPath(outline, p, 0.0, false) == S_OK; },
                [&](DPoint p) { return cairo_in_stroke(cairo.cr, p.x, p.y) != 0; }, &compared);
            EXPECT_EQ(wrong, 0) << "cap " << cap << " join " << join;
            EXPECT_GT(compared, 2300);
        }
}

TEST(CairoAgreement, PentagramFillBeforeAndAfterSimplify)
{
    // Each step turns by 144 degrees, so the edges cross and wind twice around the middle. Only
    // there do the two fill rules differ.
    SimplePath star;
    for (int i = 0; i < 5; ++i) {
        const double a = std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
        const DPoint p{100 * std::cos(a) + 3, 100 * std::sin(a) - 7};
        i == 0 ? star.MoveTo(p) : star.LineTo(p);
    }
    star.CloseFigure();
    Cairo cairo;
    cairo.SetPath(star);
    for (bool nonZero : {false, true}) {
        // SimplifyPath takes the fill rule from the store's flags, so they must be set before it
        // runs. Cairo keeps its rule apart from the path, which therefore need not be set again.
        star.SetFlags(nonZero ? PathFlags::kNonZeroWinding : 0);
        cairo_set_fill_rule(cairo.cr, nonZero ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        SimplePath simple, again;
        ASSERT_GE(SimplifyPath(star, simple, GeomAlgorithmDefault, 0.0, nullptr), 0);
        ASSERT_GE(SimplifyPath(simple, again, GeomAlgorithmDefault, 0.0, nullptr), 0);
        EXPECT_TRUE(again.IsEqualTo(simple, false)); // a second pass changes nothing
        DRect area{-120, -120, 120, 120};
        const auto theirs = [&](DPoint p) { return cairo_in_fill(cairo.cr, p.x, p.y) != 0; };
        const SimplePath* paths[] = {&star, &simple};
        for (const SimplePath* path : paths) {
            int compared = 0;
            // The simplified rings carry no overlaps: either rule reads them alike.
            const int wrong = Disagreements(
                area, 0.25,
                [&](DPoint p) { return IsPointInPath(*path, p, 0.0, path == &star ? nonZero : false) == S_OK; }, theirs,
                &compared);
            EXPECT_EQ(wrong, 0) << nonZero;
            EXPECT_GT(compared, 2300);
        }
    }
}
