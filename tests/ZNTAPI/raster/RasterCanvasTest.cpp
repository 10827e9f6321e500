/*
 * Draws on raster canvases through the public interfaces and measures the pixels that come back.
 * Most tests make a RasterFixture, call SetFirstTile before drawing, set the canvas's live fill or
 * stroke, draw, and compare the sum of alpha with an area worked out by geometry, or single pixels
 * with known values. Others cover groups, copying from another canvas, flush callbacks, the output
 * handler and the device size. Pixels are four bytes in the order blue, green, red, alpha, so (y *
 * width + x) * 4 + 3 is the alpha of a pixel.
 */
#include "raster/RasterCanvas.h"
#include "MemoryStream.h"
#include "RasterFixture.h"
#include "canvas/Descriptors.h"

#include <codecs/Codecs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace RasterTest;
using Kw::ComPtr;

namespace {

// The canvas's stroke, set to black of the given width and caps; null when a setter fails.
ComPtr<IZNTStroke> BlackStroke(RasterFixture& f, double width, tovuZNTCaps caps)
{
    ComPtr<IZNTStroke> stroke;
    // The chain stops at the first call that does not answer S_OK, so later setters never run on a
    // stroke that was not obtained.
    const bool set = f.canvas->get_Stroke(stroke.Put()) == S_OK && stroke->putref_Color(f.Rgb(0, 0, 0).Get()) == S_OK
        && stroke->put_Width(width) == S_OK && stroke->put_Caps(caps) == S_OK;
    EXPECT_TRUE(set);
    // The failure is already recorded above; null lets the caller stop before it uses a half-set
    // stroke.
    return set ? stroke : ComPtr<IZNTStroke>();
}

} // namespace

TEST(RasterCanvas, FillsAPathWithItsColourAndArea)
{
    RasterFixture f(64, 48);
    ASSERT_TRUE(f.canvas);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    auto path = f.Path();
    // The right edge at 40.5 covers half of column 40, which gives the area 30.5 x 20 = 610 and an
    // alpha near 128 there.
    Kestrum::DRect rect(10, 8, 40.5, 28);
    ASSERT_EQ(path->AddRect(&rect), S_OK);
    ComPtr<IZNTFill> fill;
    ASSERT_EQ(f.canvas->get_Fill(fill.Put()), S_OK);
    ASSERT_EQ(fill->putref_Color(f.Rgb(200, 100, 50).Get()), S_OK);
    ASSERT_EQ(f.canvas->DrawPath(path.Get(), tovuZNTPaintOpFill), S_OK);

    int width = 0, height = 0;
    const auto pixels = f.Pixels(width, height);
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 48);
    // AlphaSum counts a fully opaque pixel as 1, so its result compares directly with an area in
    // pixels.
    EXPECT_NEAR(AlphaSum(pixels), 30.5 * 20, 0.5);
    const BYTE* inside = &pixels[(20 * 64 + 20) * 4];
    EXPECT_EQ(inside[0], 50);
    EXPECT_EQ(inside[1], 100);
    EXPECT_EQ(inside[2], 200);
    EXPECT_EQ(inside[3], 255);
    EXPECT_NEAR(pixels[(20 * 64 + 40) * 4 + 3], 128, 2); // the half-covered column
    EXPECT_EQ(pixels[(2 * 64 + 2) * 4 + 3], 0);
}

TEST(RasterCanvas, StrokesHaveTheirWidthAndCurvesTheirArea)
{
    RasterFixture f(100, 100);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    const ComPtr<IZNTStroke> stroke = BlackStroke(f, 6, tovuZNTCapsButt);
    ASSERT_TRUE(stroke);
    auto line = f.Path();
    line->MoveToXY(20, 50);
    line->LineToXY(80, 50);
    ASSERT_EQ(f.canvas->DrawPath(line.Get(), tovuZNTPaintOpStroke), S_OK);
    int width = 0, height = 0;
    // Butt ends add nothing beyond the end points: 60 long by 6 wide is 360.
    EXPECT_NEAR(AlphaSum(f.Pixels(width, height)), 60 * 6, 1.0);

    RasterFixture g(100, 100);
    ASSERT_EQ(g.canvas->SetFirstTile(nullptr), S_OK);
    auto disc = g.Path();
    const Kestrum::DPoint centre{50, 50}, radii{30, 30};
    ASSERT_EQ(disc->AddEllipse(&centre, &radii, 0), S_OK);
    ComPtr<IZNTFill> fill;
    g.canvas->get_Fill(fill.Put());
    fill->putref_Color(g.Rgb(0, 0, 255).Get());
    ASSERT_EQ(g.canvas->DrawPath(disc.Get(), tovuZNTPaintOpFill), S_OK);
    // Curves are flattened within a quarter pixel at normal quality: the inscribed polygon
    // loses about (4/3) x 0.25 / r of the area.
    const double area = std::numbers::pi * 900;
    const double flattened = AlphaSum(g.Pixels(width, height));
    // The flattened outline lies inside the true circle, so the area must come out below 2827.4,
    // yet above 2827.4 x (1 - 0.0111), about 2796.
    EXPECT_LT(flattened, area);
    EXPECT_GT(flattened, area * (1 - 4.0 / 3 * 0.25 / 30));
}

TEST(RasterCanvas, AnIsolatedGroupComposesOnceWithItsOpacity)
{
    RasterFixture f(40, 20);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    LONG group = -1;
    ASSERT_EQ(f.canvas->BracketOpenIsolatedGroup(0.5, tovuZNTGroupBlendingModeNormal, &group), S_OK);
    // A group has draw properties of its own.
    ComPtr<IZNTFill> fill;
    f.canvas->get_Fill(fill.Put());
    fill->putref_Color(f.Rgb(255, 0, 0).Get());
    // Two overlapping opaque squares: inside the group they are one opaque shape.
    for (const double left : {5.0, 15.0}) {
        // The squares span x 5 to 20 and 15 to 30, so they share the columns from 15 to 20.
        auto square = f.Path();
        Kestrum::DRect rect(left, 5, left + 15, 15);
        square->AddRect(&rect);
        ASSERT_EQ(f.canvas->DrawPath(square.Get(), tovuZNTPaintOpFill), S_OK);
    }
    int width = 0, height = 0;
    auto inside = f.Pixels(width, height);
    EXPECT_EQ(inside[(10 * 40 + 17) * 4 + 3], 0) << "nothing reaches the page before the group closes";
    ASSERT_EQ(f.canvas->BracketClose(group), S_OK);
    const auto pixels = f.Pixels(width, height);
    // Column 7 lies in the first square, 17 in both and 27 in the second. All get 0.5 x 255, about
    // 128; squares composed one by one at half opacity would reach about 191 in the overlap.
    for (const int x : {7, 17, 27}) {
        const BYTE* p = &pixels[(10 * 40 + x) * 4];
        EXPECT_NEAR(p[3], 128, 1) << x;
        EXPECT_NEAR(p[2], 128, 1) << x; // premultiplied red
        EXPECT_EQ(p[0], 0) << x;
    }
    EXPECT_EQ(pixels[(2 * 40 + 2) * 4 + 3], 0);
}

TEST(RasterCanvas, DashesCoverTheirShareOfTheLine)
{
    RasterFixture f(200, 40);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    ComPtr<IZNTStroke> stroke;
    f.canvas->get_Stroke(stroke.Put());
    stroke->putref_Color(f.Rgb(0, 0, 0).Get());
    stroke->put_Width(4);
    stroke->put_Caps(tovuZNTCapsButt);
    double dashes[] = {15, 5}; // three quarters inked
    ASSERT_EQ(stroke->SetTemplate(dashes, 2), S_OK);
    auto line = f.Path();
    line->MoveToXY(20, 20);
    line->LineToXY(180, 20); // eight whole periods
    ASSERT_EQ(f.canvas->DrawPath(line.Get(), tovuZNTPaintOpStroke), S_OK);
    int width = 0, height = 0;
    const auto pixels = f.Pixels(width, height);
    // Eight dashes of 15 x 4 pixels make 480.
    EXPECT_NEAR(AlphaSum(pixels), 160 * 0.75 * 4, 2.0);
    // The first dash runs from x = 20 to 35 and its gap to 40, so 37 is clear and 27 is inked.
    EXPECT_EQ(pixels[(20 * 200 + 37) * 4 + 3], 0); // in the gap after the first dash
    EXPECT_EQ(pixels[(20 * 200 + 27) * 4 + 3], 255); // inside the first dash
}

namespace {

// The ink of a black 4-pixel-wide dashed stroke along y = 50 from x = 20 to 80, drawn on a
// fresh 100 x 100 canvas.
double DashedLineInk(tovuZNTCaps caps, double on, double off, double offset = 0)
{
    RasterFixture f(100, 100);
    EXPECT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    const ComPtr<IZNTStroke> stroke = BlackStroke(f, 4, caps);
    // BlackStroke has already recorded the failure; this keeps the null stroke from being used.
    if (!stroke)
        return -1;
    double dashes[] = {on, off};
    EXPECT_EQ(stroke->SetTemplate(dashes, 2), S_OK);
    // The offset tells how far into the pattern the line begins.
    EXPECT_EQ(stroke->put_OffsetInTemplate(offset), S_OK);
    auto line = f.Path();
    line->MoveToXY(20, 50);
    line->LineToXY(80, 50);
    EXPECT_EQ(f.canvas->DrawPath(line.Get(), tovuZNTPaintOpStroke), S_OK);
    int width = 0, height = 0;
    return AlphaSum(f.Pixels(width, height));
}

} // namespace

TEST(RasterCanvas, DashesFinerThanAPixelDrawAtOnceWithTheirShareOfInk)
{
    // Periods of 3e-5 pixels along 60 pixels of 4-pixel line, with butt ends the
    // dashes' share of the line, with square ends the whole line and its caps.
    const struct
    {
        // Length of a dash; the gap is 3.05e-5 throughout. A dash of 1e-5 makes a period of
        // 4.05e-5, an inked share of 1 / 4.05 and about 1.5 million periods along the line.
        double on;
        tovuZNTCaps caps;
        // Square caps add 2 pixels to both ends of a dash, far more than the gap, so the dashes
        // merge into one bar 64 long and 4 wide: 256. A dash of length 0 with butt ends has no
        // area at all.
        double area;
    } cases[] = {
        {0, tovuZNTCapsButt, 0},
        {1e-5, tovuZNTCapsButt, 60 * 4 / 4.05},
        {0, tovuZNTCapsSquare, 60 * 4 + 4 * 4},
        {1e-5, tovuZNTCapsSquare, 60 * 4 + 4 * 4},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(DashedLineInk(c.caps, c.on, 3.05e-5), c.area, 1.0) << c.on << " " << c.caps;
}

TEST(RasterCanvas, ATranslucentStrokeIsOnePaintAndItsRoundCapsAreHalfDiscs)
{
    RasterFixture f(120, 120);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    ComPtr<IZNTStroke> stroke;
    f.canvas->get_Stroke(stroke.Put());
    stroke->putref_Color(f.Rgb(0, 0, 0, 128).Get());
    stroke->put_Width(10);
    stroke->put_Caps(tovuZNTCapsRound);
    stroke->put_Joins(tovuZNTJoinsRound);
    // A bow tie: the stroke crosses itself in the middle and turns at four corners.
    auto path = f.Path();
    path->MoveToXY(20, 20);
    path->LineToXY(100, 100);
    path->LineToXY(100, 20);
    path->LineToXY(20, 100);
    ASSERT_EQ(f.canvas->DrawPath(path.Get(), tovuZNTPaintOpStroke), S_OK);
    int width = 0, height = 0;
    const auto pixels = f.Pixels(width, height);
    // The crossing, the upright side, a diagonal and a corner. Paint laid twice at alpha 128 would
    // come to about 192, so equal values show that the whole stroke was painted at once.
    for (const auto& [x, y] : {std::pair{60, 60}, std::pair{100, 60}, std::pair{40, 40}, std::pair{100, 20}})
        EXPECT_EQ(pixels[(y * 120 + x) * 4 + 3], 128) << x << "," << y;

    // A lone segment with round caps covers its rectangle and one whole disc.
    RasterFixture g(120, 60);
    ASSERT_EQ(g.canvas->SetFirstTile(nullptr), S_OK);
    // From here on the pointer refers to the stroke of the second canvas; the settings made for
    // the first do not carry over.
    g.canvas->get_Stroke(stroke.Put());
    stroke->putref_Color(g.Rgb(0, 0, 0).Get());
    stroke->put_Width(20);
    stroke->put_Caps(tovuZNTCapsRound);
    auto line = g.Path();
    line->MoveToXY(30, 30);
    line->LineToXY(90, 30);
    ASSERT_EQ(g.canvas->DrawPath(line.Get(), tovuZNTPaintOpStroke), S_OK);
    // The two round ends are half discs of radius 10: 1200 + 314.2 = 1514.2. The tolerance leaves
    // room for the flattened curves.
    EXPECT_NEAR(AlphaSum(g.Pixels(width, height)), 60 * 20 + std::numbers::pi * 100, 3.0);
}

namespace {

// The share of the pixel at (x, y) within distance half of the polyline, by 8 x 8 samples:
// with round joins and caps that is what the stroke covers.
double ShareWithin(const std::vector<Kestrum::DPoint>& line, bool closed, double half, int x, int y)
{
    // A closed line has one segment more, from the last point back to the first; the modulo below
    // supplies its end point.
    const std::size_t segments = closed ? line.size() : line.size() - 1;
    const auto [left, right]
        = std::minmax_element(line.begin(), line.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    const auto [top, bottom]
        = std::minmax_element(line.begin(), line.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
    // Pixels wholly outside the bounding box, grown by half the width, skip the 64 samples, each
    // of which would test the segments.
    if (x + 1 < left->x - half || x > right->x + half || y + 1 < top->y - half || y > bottom->y + half)
        return 0;
    int inside = 0;
    for (int sy = 0; sy < 8; ++sy) {
        for (int sx = 0; sx < 8; ++sx) {
            // Samples sit at the centres of an 8 x 8 grid, from 1/16 to 15/16 of the pixel, so
            // none falls on a pixel border.
            const double px = x + (sx + 0.5) / 8, py = y + (sy + 0.5) / 8;
            bool near = false;
            for (std::size_t i = 0; i < segments && !near; ++i) {
                const Kestrum::DPoint a = line[i], b = line[(i + 1) % line.size()];
                const double dx = b.x - a.x, dy = b.y - a.y, squared = dx * dx + dy * dy;
                // The nearest point of the segment, as a fraction of its length. The clamp makes
                // the ends behave as discs, which is what gives round caps and joins. Coincident
                // points would divide by zero, so they count as the single point a.
                const double t = squared > 0 ? std::clamp(((px - a.x) * dx + (py - a.y) * dy) / squared, 0.0, 1.0) : 0;
                near = std::hypot(px - a.x - t * dx, py - a.y - t * dy) <= half;
            }
            inside += near;
        }
    }
    return inside / 64.0;
}

} // namespace

TEST(RasterCanvas, RoundStrokesCoverWhatLiesWithinHalfTheirWidth)
{
    const double pi = std::numbers::pi;
    struct Case
    {
        const char* name;
        std::vector<Kestrum::DPoint> points;
        bool closed;
        double width;
    };
    std::vector<Case> cases;
    {
        // Turns of 4 degrees each, the last of them made by closing the figure.
        Case ring{"a ring of 90 gentle turns", {}, true, 6};
        for (int i = 0; i < 90; ++i)
            ring.points.push_back({50 + 30 * std::cos(2 * pi * i / 90), 50 + 30 * std::sin(2 * pi * i / 90)});
        cases.push_back(ring);
        // The steps are much shorter than the stroke is wide, so the offsets of many neighbouring
        // segments overlap on the inner side of a bend.
        Case wave{"a wave of short segments, wide", {}, false, 12};
        for (int i = 0; i <= 50; ++i)
            wave.points.push_back({20 + 1.2 * i, 50 + 12 * std::sin(i * 0.35)});
        cases.push_back(wave);
        Case zigzag{"a zigzag of 24-degree turns", {}, false, 10};
        for (int i = 0; i <= 20; ++i)
            zigzag.points.push_back({15 + 3.5 * i, 50 + (i % 2 ? 0.75 : -0.75)});
        cases.push_back(zigzag);
        // Long and short sides by turns: the inner side of each short one would be cut back
        // from both ends past its middle.
        Case chamfered{"a chamfered octagon, wide", {}, true, 10};
        // Two points around each corner, 1/60 radian to either side: at radius 30 the short sides
        // are about 1 pixel long and the long ones about 22, against a half width of 5.
        for (int corner = 0; corner < 8; ++corner) {
            for (const double side : {-1.0, 1.0}) {
                const double angle = pi / 4 * corner + side / 60;
                chamfered.points.push_back({50 + 30 * std::cos(angle), 50 + 30 * std::sin(angle)});
            }
        }
        cases.push_back(chamfered);
        Case spiral{"a spiral turning ever faster", {}, false, 8};
        for (int i = 0; i <= 60; ++i) {
            // The angle grows with the square of i: the first step turns by 0.02 radian and the
            // last by 2.38, while the radius shrinks from 40 to 7.
            const double angle = 0.02 * i * i, radius = 40 - 0.55 * i;
            spiral.points.push_back({50 + radius * std::cos(angle), 50 + radius * std::sin(angle)});
        }
        cases.push_back(spiral);
    }
    for (const auto& c : cases) {
        RasterFixture f(100, 100);
        ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
        ComPtr<IZNTStroke> stroke;
        f.canvas->get_Stroke(stroke.Put());
        stroke->putref_Color(f.Rgb(0, 0, 0).Get());
        stroke->put_Width(c.width);
        stroke->put_Caps(tovuZNTCapsRound);
        stroke->put_Joins(tovuZNTJoinsRound);
        auto path = f.Path();
        // The figure starts at the first point, so the loop begins with the second. CloseFigure
        // supplies the final side of a closed case, so its first point is not repeated.
        path->MoveToXY(c.points[0].x, c.points[0].y);
        for (std::size_t i = 1; i < c.points.size(); ++i)
            path->LineToXY(c.points[i].x, c.points[i].y);
        if (c.closed)
            path->CloseFigure();
        ASSERT_EQ(f.canvas->DrawPath(path.Get(), tovuZNTPaintOpStroke), S_OK);
        int width = 0, height = 0;
        const auto pixels = f.Pixels(width, height);
        double expected = 0, worst = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                const double share = ShareWithin(c.points, c.closed, c.width / 2, x, y);
                expected += share;
                // The largest error of a single pixel is kept beside the total, because ink
                // missing in one place and added in another could cancel out in the sum.
                worst = std::max(worst, std::fabs(pixels[(y * 100 + x) * 4 + 3] / 255.0 - share));
            }
        }
        // The whole stroke may differ from the sampled area by half a percent.
        EXPECT_NEAR(AlphaSum(pixels), expected, expected * 0.005) << c.name;
        // Eight samples a side see an edge pixel to within 1/8; where the outline's pieces
        // overlap at an inner corner, the pixel that holds the corner counts its overlap
        // twice. A wrong outline misses or adds whole pixels.
        EXPECT_LT(worst, 0.5) << c.name;
    }
}

TEST(RasterCanvas, FineThinLinesPaintTheirPenWidthAsAlpha)
{
    const struct
    {
        // Set on the rasterizer setup through the fixture's callback, not on the finished canvas.
        ULONG deviceOption;
        double width;
        int alpha;
    } cases[] = {
        {1, 0.4, 102}, // trunc(255 x 0.4 + 0.5)
        {1, 1.0, 255}, {0, 0.4, 255}, // without the option a thin line is one full pixel
    };
    for (const auto& c : cases) {
        RasterFixture f(40, 20, [&](ZNT::ZNTRasterizerSetup& setup, IZNTEngine&) {
            EXPECT_EQ(setup.put_DeviceOption(c.deviceOption), S_OK);
        });
        ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
        ComPtr<IZNTStroke> stroke;
        ASSERT_EQ(f.canvas->get_Stroke(stroke.Put()), S_OK);
        ASSERT_EQ(stroke->putref_Color(f.Rgb(0, 0, 0).Get()), S_OK);
        ASSERT_EQ(stroke->put_Width(c.width), S_OK);
        auto line = f.Path();
        line->MoveToXY(5, 10.5);
        line->LineToXY(35, 10.5);
        ASSERT_EQ(f.canvas->DrawPath(line.Get(), tovuZNTPaintOpStroke), S_OK);
        int width = 0, height = 0;
        const auto pixels = f.Pixels(width, height);
        EXPECT_EQ(pixels[(10 * width + 20) * 4 + 3], c.alpha) << c.deviceOption << " " << c.width;
    }
}

TEST(RasterCanvas, TranslucentMultipathsPaintTheirOverlapOnce)
{
    for (const BYTE alpha : {BYTE{128}, BYTE{255}}) {
        RasterFixture f(40, 20);
        ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
        ComPtr<IZNTMultiPath> multi;
        ASSERT_EQ(f.engine->CreateMultiPath(multi.Put()), S_OK);
        // Both squares go into one multipath and are painted by a single draw; they overlap
        // between x = 15 and 20.
        for (const double left : {5.0, 15.0}) {
            auto square = f.Path();
            Kestrum::DRect rect(left, 5, left + 15, 15);
            square->AddRect(&rect);
            ASSERT_EQ(multi->InsertPath(-1, square.Get()), S_OK);
        }
        ComPtr<IZNTFill> fill;
        f.canvas->get_Fill(fill.Put());
        fill->putref_Color(f.Rgb(0, 0, 255, alpha).Get());
        ASSERT_EQ(f.canvas->DrawMultiPath(multi.Get(), tovuZNTPaintOpFill), S_OK);
        int width = 0, height = 0;
        const auto pixels = f.Pixels(width, height);
        // Column 17 lies in both squares, column 7 in the first alone. At alpha 128 a second coat
        // would raise the overlap to about 192.
        EXPECT_EQ(pixels[(10 * width + 17) * 4 + 3], pixels[(10 * width + 7) * 4 + 3]) << int{alpha};
        EXPECT_EQ(pixels[(10 * width + 7) * 4 + 3], alpha);
    }
}

TEST(RasterCanvas, DrawRasterCanvasComposesAClippedRegionOfAnother)
{
    RasterFixture source(20, 20);
    ASSERT_EQ(source.canvas->SetFirstTile(nullptr), S_OK);
    source.FillRect(0, 0, 20, 20, source.Rgb(255, 0, 0).Get());
    RasterFixture f(30, 10);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    auto raster = f.canvas.As<IZNTRasterCanvas>();

    // Source x 15..35 of a 20-pixel-wide canvas: only 5 columns exist; they land at x 22..27.
    RECT at{22, 2, 42, 7};
    auto from = source.canvas.As<IZNTRasterCanvas>();
    ASSERT_EQ(raster->DrawRasterCanvas(&at, from.Get(), 15, 0, tovuZNTGroupBlendingModeNormal, 0.5), S_OK);
    int width = 0, height = 0;
    const auto pixels = f.Pixels(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Five rows are drawn as the rectangle asks, since the source has them; in x the copy
            // ends after the source's last column, 19.
            const bool inside = x >= 22 && x < 27 && y >= 2 && y < 7;
            const BYTE* p = &pixels[(y * width + x) * 4];
            ASSERT_NEAR(p[3], inside ? 128 : 0, 1) << x << ", " << y;
            ASSERT_NEAR(p[2], inside ? 128 : 0, 1) << x << ", " << y;
        }

    // Bad arguments are refused one by one: no source, no rectangle, an opacity above 1. The
    // remaining arguments stay valid, so the code belongs to the one that was changed.
    EXPECT_EQ(raster->DrawRasterCanvas(&at, nullptr, 15, 0, tovuZNTGroupBlendingModeNormal, 1), E_POINTER);
    EXPECT_EQ(raster->DrawRasterCanvas(nullptr, from.Get(), 15, 0, tovuZNTGroupBlendingModeNormal, 1), E_POINTER);
    EXPECT_EQ(raster->DrawRasterCanvas(&at, from.Get(), 15, 0, tovuZNTGroupBlendingModeNormal, 1.5), E_INVALIDARG);
    RasterFixture cmyk(20, 20, [](ZNT::ZNTRasterizerSetup& setup, IZNTEngine&) {
        EXPECT_EQ(setup.put_ColorSpaceType(tovuZNTColorSpaceTypeCMYK), S_OK);
    });
    EXPECT_EQ(raster->DrawRasterCanvas(
                  &at, cmyk.canvas.As<IZNTRasterCanvas>().Get(), 15, 0, tovuZNTGroupBlendingModeNormal, 1),
        E_INVALIDARG)
        << "another pixel layout";
    // This has to come last, because the source loses its pixels here. The interface pointer is
    // still alive afterwards, and drawing from it must fail rather than read a buffer that is
    // gone.
    ASSERT_EQ(source.canvas->FreeResources(), S_OK);
    EXPECT_EQ(raster->DrawRasterCanvas(&at, from.Get(), 15, 0, tovuZNTGroupBlendingModeNormal, 1), E_FAIL);
}

TEST(RasterCanvas, DashedStrokesPaintOnlyTheirDashes)
{
    const struct
    {
        double offset;
        double area; // of 4-pixel-wide butt dashes along x 20..80
    } cases[] = {
        {0, 3 * 10 * 4}, // dashes at 20, 40, 60
        {5, (5 + 10 + 10 + 5) * 4}, // half a dash first, then 35, 55, and half of 75
    };
    // With offset 5 the dashes cover 20 to 25, 35 to 45, 55 to 65 and 75 to 80: again 30 pixels of
    // length, or an area of 120.
    for (const auto& c : cases)
        EXPECT_NEAR(DashedLineInk(tovuZNTCapsButt, 10, 10, c.offset), c.area, 1.0) << c.offset;
}

TEST(RasterCanvas, ANearlySingularPageDrawsAtOnce)
{
    // A page that squeezes x to almost nothing: every shape is degenerate in device
    // space, and no drawing may loop on it.
    RasterFixture f(100, 100);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    // The factor is not zero, but its square, 1e-356, is below what a double can hold. A squared
    // length along x becomes 0 in device space, although the points differ before the transform.
    ASSERT_EQ(f.canvas->PageTransformScale(-1e-178, 0.75), S_OK);
    ComPtr<IZNTStroke> stroke;
    ASSERT_EQ(f.canvas->get_Stroke(stroke.Put()), S_OK);
    ASSERT_EQ(stroke->putref_Color(f.Rgb(0, 0, 0).Get()), S_OK);
    auto wedge = f.Path();
    wedge->MoveToXY(10, 50);
    wedge->LineToXY(70, 40);
    wedge->LineToXY(40, 10);
    wedge->CloseFigure();
    auto disc = f.Path();
    const Kestrum::DPoint centre{30, 30}, radii{14, 9};
    disc->AddEllipse(&centre, &radii, 0.3);
    ASSERT_EQ(f.canvas->TransformTranslate(55, 35), S_OK);
    ASSERT_EQ(f.canvas->TransformRotate(0.5), S_OK);
    ASSERT_EQ(stroke->put_Width(4), S_OK);
    ASSERT_EQ(stroke->put_Caps(tovuZNTCapsRound), S_OK);
    // The plain stroke goes first, since the dash template stays on the stroke once it is set.
    for (const bool dashed : {false, true}) {
        double dashes[] = {7, 3.5};
        if (dashed) {
            ASSERT_EQ(stroke->SetTemplate(dashes, 2), S_OK);
        }
        // A path of straight sides and one of curves, so both kinds of outline meet the squeezed
        // transform, filled and stroked.
        for (IZNTPath* path : {wedge.Get(), disc.Get()}) {
            // Any success code will do: what matters is that the call returns, and no pixels are
            // expected of a shape this thin.
            EXPECT_TRUE(SUCCEEDED(f.canvas->DrawPath(path, tovuZNTPaintOpFillAndStroke)));
            EXPECT_TRUE(SUCCEEDED(f.canvas->DrawPath(path, tovuZNTPaintOpStroke)));
        }
    }
    int width = 0, height = 0;
    // The values are not looked at; the call shows that the canvas can still deliver its pixels
    // after such draws.
    f.Pixels(width, height);
}

TEST(RasterCanvas, StrokeOutlinesCoverTheirPiecesOnceWhicheverWayTheyTurn)
{
    // Width 8 (half 4). Areas from the pieces: segment rectangles, their overlap, and the
    // join's wedge beyond them (miter square 16, bevel triangle 8, round quarter disc 4 pi).
    const double pi = std::numbers::pi;
    // Outside minus hole is 2304 - 1024 = 1280. A bevel takes 8 from each corner, leaving 1248; a
    // round join takes 16 - 4 pi from each, leaving about 1266.3.
    const double square = 48.0 * 48 - 32.0 * 32; // a closed 40 x 40 square, outside minus hole
    // The rectangles share a 4 x 4 patch at the corner, counted once: 624. A round join adds 4 pi,
    // about 12.6, and a miter adds 16.
    const double ell = 320 + 320 - 16; // two 40 x 8 segments meeting at a right angle
    struct Case
    {
        const char* name;
        std::vector<std::pair<double, double>> points;
        bool closed;
        tovuZNTJoins joins;
        bool mirrored;
        double area;
        // Has a default, so just the cases about caps name it. A dot has no length and is all cap:
        // a disc of radius 4, about 50.3, or an 8 x 8 square, 64.
        tovuZNTCaps caps = tovuZNTCapsButt;
    } cases[] = {
        {"closed square, miter", {{30, 30}, {70, 30}, {70, 70}, {30, 70}}, true, tovuZNTJoinsMiter, false, square},
        {"closed square, bevel", {{30, 30}, {70, 30}, {70, 70}, {30, 70}}, true, tovuZNTJoinsBevel, false,
            square - 4 * 8},
        {"closed square, round", {{30, 30}, {70, 30}, {70, 70}, {30, 70}}, true, tovuZNTJoinsRound, false,
            square - 4 * 16 * (1 - pi / 4)},
        {"closed square the other way, mirrored", {{30, 30}, {30, 70}, {70, 70}, {70, 30}}, true, tovuZNTJoinsMiter,
            true, square},
        {"right turn, round", {{20, 20}, {60, 20}, {60, 60}}, false, tovuZNTJoinsRound, false, ell + 4 * pi},
        {"left turn, round", {{20, 60}, {60, 60}, {60, 20}}, false, tovuZNTJoinsRound, false, ell + 4 * pi},
        {"left turn, miter, mirrored", {{20, 60}, {60, 60}, {60, 20}}, false, tovuZNTJoinsMiter, true, ell + 16},
        {"turning back, round", {{20, 50}, {80, 50}, {40, 50}}, false, tovuZNTJoinsRound, false, 60 * 8 + 8 * pi},
        {"square caps", {{30, 50}, {70, 50}}, false, tovuZNTJoinsRound, false, 48 * 8, tovuZNTCapsSquare},
        {"a dot, round", {{50, 50}, {50, 50}}, false, tovuZNTJoinsRound, false, 16 * pi, tovuZNTCapsRound},
        {"a dot, square, mirrored", {{50, 50}, {50, 50}}, false, tovuZNTJoinsRound, true, 64, tovuZNTCapsSquare},
    };
    for (const auto& c : cases) {
        RasterFixture f(100, 100);
        ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
        if (c.mirrored) {
            // Takes x to 100 - x, so the shapes stay on the canvas but turn the other way in
            // device space. The area must not depend on that.
            Kestrum::Transformation2D mirror{-1, 0, 100, 0, 1, 0};
            ASSERT_EQ(f.canvas->TransformSet(&mirror), S_OK);
        }
        ComPtr<IZNTStroke> stroke;
        ASSERT_EQ(f.canvas->get_Stroke(stroke.Put()), S_OK);
        stroke->putref_Color(f.Rgb(0, 0, 0, 128).Get());
        stroke->put_Width(8);
        stroke->put_Caps(c.caps);
        stroke->put_Joins(c.joins);
        auto path = f.Path();
        path->MoveToXY(c.points[0].first, c.points[0].second);
        for (std::size_t i = 1; i < c.points.size(); ++i)
            path->LineToXY(c.points[i].first, c.points[i].second);
        if (c.closed)
            path->CloseFigure();
        ASSERT_EQ(f.canvas->DrawPath(path.Get(), tovuZNTPaintOpStroke), S_OK);
        int width = 0, height = 0;
        const auto pixels = f.Pixels(width, height);
        // At alpha 128 each covered pixel counts 128 / 255: a piece painted twice would count more.
        EXPECT_NEAR(AlphaSum(pixels) * 255 / 128, c.area, 3.0) << c.name;
        double most = 0;
        // Starts at the first alpha byte and goes on in steps of one pixel.
        for (std::size_t i = 3; i < pixels.size(); i += 4)
            most = std::max<double>(most, pixels[i]);
        // The area check tolerates 3 pixels, so a small patch painted twice could pass it; the
        // highest alpha would still give it away.
        EXPECT_EQ(most, 128) << c.name << ": one paint, however the pieces overlap";
    }
}

// The page's buffer is flushed whatever group is open, even one that has no buffer of its
// own because nothing in it can be seen: the caller of an asynchronous flush still hears.
TEST(RasterCanvas, AFlushInsideAnEmptyGroupFlushesThePage)
{
    struct Caller final : Kw::ComObject<Caller, IZNTAsyncCallback>
    {
        HRESULT OnFlushCompleted() override
        {
            ++completed;
            return S_OK;
        }
        // Counts the calls rather than noting one, so a second notification for the same flush
        // would show.
        int completed = 0;
    };
    RasterFixture f(20, 20);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    // Painted before the brackets open, so the page has something to flush while nothing drawn
    // inside them could be seen.
    f.FillRect(0, 0, 10, 10, f.Rgb(255, 0, 0).Get());
    LONG hidden = -1, group = -1;
    ASSERT_EQ(f.canvas->BracketOpenClippingState(tovuZNTClippingStateNothingVisible, &hidden), S_OK);
    ASSERT_EQ(f.canvas->BracketOpenIsolatedGroup(1.0, tovuZNTGroupBlendingModeNormal, &group), S_OK);
    const auto caller = Kw::MakeObject<Caller>();
    EXPECT_EQ(f.canvas->FlushRectAsync(nullptr, 1, caller.Get()), S_OK);
    // The callback has already run by the time the call returns; the test does not wait.
    EXPECT_EQ(caller->completed, 1);
    int width = 0, height = 0;
    const auto pixels = f.Pixels(width, height);
    EXPECT_EQ(pixels[(5 * width + 5) * 4 + 3], 255);
    // Brackets close in the reverse of the order they were opened, the group before the clipping
    // state.
    ASSERT_EQ(f.canvas->BracketClose(group), S_OK);
    ASSERT_EQ(f.canvas->BracketClose(hidden), S_OK);
}

// An asynchronous flush tells the canvas's watcher, then the caller, in that order,
// after the pixels are final.
TEST(RasterCanvas, AsynchronousFlushesTellTheWatcherThenTheCaller)
{
    // Both callbacks write into this one list, which is what makes their order visible. They hold
    // it by reference, so it has to outlive them.
    struct Log
    {
        std::vector<std::string> calls;
    } log;
    struct Caller final : Kw::ComObject<Caller, IZNTAsyncCallback>
    {
        explicit Caller(Log& log)
            : log(log)
        { }
        HRESULT OnFlushCompleted() override
        {
            log.calls.push_back("caller");
            return S_OK;
        }
        Log& log;
    };
    struct Watcher final : Kw::ComObject<Watcher, IZNTFlushCallback>
    {
        Watcher(Log& log, IZNTCanvas2* canvas, IZNTAsyncCallback* caller)
            : log(log)
            , canvas(canvas)
            , caller(caller)
        { }
        HRESULT OnFlush(IZNTCanvas2* flushed, IZNTAsyncCallback* callback, LONG reserved) override
        {
            if (flushed != canvas || reserved != 0)
                log.calls.push_back("wrong canvas");
            else
                log.calls.push_back(callback == caller ? "watcher with caller" : callback ? "wrong caller" : "watcher");
            return S_OK;
        }
        Log& log;
        // This pointer and the next are plain ones, kept to compare identities. They own nothing,
        // so the canvas and the caller must live as long as flushes can reach the watcher.
        IZNTCanvas2* canvas;
        IZNTAsyncCallback* caller;
    };

    RasterFixture f(16, 16);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    f.FillRect(0, 0, 16, 16, f.Rgb(10, 20, 30).Get());
    const auto caller = Kw::MakeObject<Caller>(log);
    const auto watcher = Kw::MakeObject<Watcher>(log, f.canvas.Get(), caller.Get());
    ASSERT_EQ(f.canvas->putref_FlushCallback(watcher.Get()), S_OK);
    EXPECT_EQ(f.canvas->FlushRectAsync(nullptr, 1, caller.Get()), S_OK);
    // Without a caller the watcher is still told, with a null callback, which adds the third and
    // last entry.
    EXPECT_EQ(f.canvas->FlushRectAsync(nullptr, 1, nullptr), S_OK);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"watcher with caller", "caller", "watcher"}));
    // Taken off while everything is still alive: the local pointers to watcher and caller go
    // before the fixture does.
    ASSERT_EQ(f.canvas->putref_FlushCallback(nullptr), S_OK);
}

// A new output handler of an encoding canvas becomes its descriptor's output context;
// taking it away detaches the encoder's output.
TEST(RasterCanvas, AnOutputHandlerBecomesTheDescriptorsOutputContext)
{
    RasterFixture f(8, 8);
    ComPtr<IZNTCanvasDescriptor> descriptor;
    ASSERT_EQ(f.canvas->get_Descriptor(descriptor.Put()), S_OK);
    ComPtr<IZNTPngEncoder> png;
    ASSERT_EQ(codecs::CreatePngEncoder(IID_IZNTPngEncoder, png.PutVoid()), S_OK);
    ComPtr<IZNTCanvas2> encoding;
    // The encoding canvas is built on the descriptor of the fixture's canvas, so what it does to
    // its output context can be read from that descriptor.
    ASSERT_EQ(ZNT::ZNTRasterCanvas::Make(f.engine.Get(), descriptor.Get(), png.Get(), nullptr, encoding.Put()), S_OK);
    auto* base = ZNT::ZNTCanvasDescriptorBase::FromInterface(descriptor.Get());
    ASSERT_TRUE(base);

    const auto handler = Kw::MakeObject<test::MemoryStream>();
    ASSERT_EQ(encoding.As<IZNTOutputCanvas>()->putref_OutputHandler(handler.Get()), S_OK);
    ComPtr<IUnknown> context;
    ASSERT_EQ(base->get_OutputContext(context.Put()), S_OK);
    // The casts go through IStream to pick one particular IUnknown base. An object with several
    // interfaces has several such bases, and their addresses can differ.
    EXPECT_EQ(context.Get(), static_cast<IUnknown*>(static_cast<IStream*>(handler.Get())));
    EXPECT_EQ(encoding.As<IZNTOutputCanvas>()->putref_OutputHandler(nullptr), S_OK);
    ASSERT_EQ(base->get_OutputContext(context.Put()), S_OK);
    // The same pointer held the handler a moment ago, so finding it null shows that the context
    // was really cleared.
    EXPECT_FALSE(context);
}

// A smaller device size is the tile and the active area from then on; the frame keeps the
// size it was made with, so larger sizes are refused.
TEST(RasterCanvas, ASmallerDeviceSizeBecomesTheTileAndTheDrawnArea)
{
    RasterFixture f(32, 24);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    const auto raster = f.canvas.As<IZNTRasterCanvas>();
    // One column more than the frame, then a width of zero: both are refused before the valid size
    // is set.
    EXPECT_EQ(raster->SetDeviceSize(33, 24), ZNT_E_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(raster->SetDeviceSize(0, 8), ZNT_E_VALUE_OUT_OF_RANGE);
    ASSERT_EQ(raster->SetDeviceSize(16, 8), S_OK);
    // The values start out different from the expected ones, so an output left untouched would
    // fail the comparison.
    LONG x = -1, y = -1, width = 0, height = 0;
    ASSERT_EQ(f.canvas->GetTileRectInDevicePixels(&x, &y, &width, &height), S_OK);
    EXPECT_EQ(std::vector<LONG>({x, y, width, height}), std::vector<LONG>({0, 0, 16, 8}));
    // Covers the whole frame, so whatever stays clear below was cut by the device size and not by
    // the shape.
    f.FillRect(0, 0, 32, 24, f.Rgb(10, 20, 30).Get());
    int frameWidth = 0, frameHeight = 0;
    const auto pixels = f.Pixels(frameWidth, frameHeight);
    ASSERT_EQ(frameWidth, 32);
    // The last pixel of the 16 x 8 area. Rows are still 32 pixels apart, because the frame keeps
    // its size.
    EXPECT_EQ(pixels[(7 * 32 + 15) * 4 + 3], 255);
    // The scissor keeps its half-pixel margin beyond the area.
    EXPECT_EQ(pixels[(10 * 32 + 15) * 4 + 3], 0);
    // Like the row tested before, column 18 lies past the margin: a check right at the area's
    // edge, at column 16, could meet ink from it.
    EXPECT_EQ(pixels[(7 * 32 + 18) * 4 + 3], 0);
}
