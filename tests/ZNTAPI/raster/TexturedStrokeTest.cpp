// Texture brushes that follow the stroke: the image runs along the line and its height spans
// the pen, whatever the path's form, and overlaps of the pen paint once.
#include "ImageFixture.h"
#include "RasterFixture.h"

#include <ZNTBrushes.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

using namespace RasterTest;
using Kw::ComPtr;

namespace {

constexpr double pi = std::numbers::pi;

// 2 x 2 texels of one straight colour.
ComPtr<IZNTTextureBrush> UniformBrush(
    RasterFixture& f, std::uint8_t red, std::uint8_t green, std::uint8_t blue, BYTE alpha)
{
    std::vector<std::uint8_t> texels;
    for (int i = 0; i < 4; ++i)
        texels.insert(texels.end(), {red, green, blue, alpha});
    return BrushOf(f, 2, 2, texels);
}

// A stroke of the canvas painting brush along its line.
ComPtr<IZNTStroke> FollowingStroke(
    RasterFixture& f, IZNTBrush* brush, double width, tovuZNTCaps caps, tovuZNTJoins joins)
{
    ComPtr<IZNTStroke> stroke;
    EXPECT_EQ(f.canvas->get_Stroke(stroke.Put()), S_OK);
    EXPECT_EQ(stroke->putref_Brush(brush), S_OK);
    EXPECT_EQ(stroke->put_BrushFollowsStroke(VARIANT_TRUE), S_OK);
    EXPECT_EQ(stroke->put_Width(width), S_OK);
    EXPECT_EQ(stroke->put_Caps(caps), S_OK);
    EXPECT_EQ(stroke->put_Joins(joins), S_OK);
    return stroke;
}

} // namespace

TEST(TexturedStroke, TheImageRunsAlongACurvedStrokeAndItsHeightSpansThePen)
{
    // 8 x 4 opaque texels: red numbers the columns, green the rows.
    constexpr int kColumns = 8, kRows = 4;
    std::vector<std::uint8_t> grid;
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x)
            grid.insert(grid.end(), {std::uint8_t(16 + 32 * x), std::uint8_t(32 + 64 * y), 0, 255});
    // Half a circle of radius 70 round (110, 110) through its lower side, with a pen of 32:
    // one repeat of the image per 32 x 8 / 4 = 64 of length.
    const double radius = 70, half = 16, repeat = 2 * half * kColumns / kRows;
    for (const auto representation : {tovuZNTPathRepresentationSimple, tovuZNTPathRepresentationLinear}) {
        SCOPED_TRACE(representation == tovuZNTPathRepresentationSimple ? "curves" : "polyline");
        RasterFixture f(220, 220);
        ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
        auto brush = BrushOf(f, kColumns, kRows, grid);
        ASSERT_EQ(brush->put_Filter(tovuZNTTextureFilterNearest), S_OK);
        FollowingStroke(f, brush.Get(), 2 * half, tovuZNTCapsButt, tovuZNTJoinsRound);
        auto arc = f.Path();
        const Kestrum::DPoint centre{110, 110}, end{110 - radius, 110};
        ASSERT_EQ(arc->MoveToXY(110 + radius, 110), S_OK);
        ASSERT_EQ(arc->CircularArcTo(&centre, radius, &end, VARIANT_TRUE, Kestrum::SimplePath::ArcTypeNone), S_OK);
        if (representation == tovuZNTPathRepresentationLinear) {
            // The polyline form holds no curves: the arc within a hundredth of a pixel.
            ASSERT_EQ(arc->FlattenPath(0.01, VARIANT_TRUE, VARIANT_TRUE, VARIANT_TRUE), S_OK);
            ASSERT_EQ(arc->put_Representation(representation), S_OK);
        }
        ASSERT_EQ(f.canvas->DrawPath(arc.Get(), tovuZNTPaintOpStroke), S_OK);
        int width = 0, height = 0;
        const auto pixels = f.Pixels(width, height);
        ASSERT_EQ(pixels[(180 * 220 + 110) * 4 + 3], 255) << "the arc runs through the lower side";

        // At angle t the line has run radius x t; its left side, where v = 0, is outside. The
        // flattened arc moves texture places by up to a pixel and a half at the pen's edges, so
        // pixels that near a texel's border are not sampled.
        int sampled = 0, wrong = 0;
        for (int y = 110; y < 220; ++y) {
            for (int x = 0; x < 220; ++x) {
                const double dx = x + 0.5 - centre.x, dy = y + 0.5 - centre.y;
                const double r = std::hypot(dx, dy), t = std::atan2(dy, dx);
                const double u = radius * t / repeat * kColumns, v = (0.5 - (r - radius) / (2 * half)) * kRows;
                const double uNear = std::fabs(u - std::round(u)), vNear = std::fabs(v - std::round(v));
                if (t < 0.05 || t > pi - 0.05 || v < 0 || v > kRows || uNear < 0.25 || vNear < 0.2)
                    continue;
                ++sampled;
                const int column = static_cast<int>(std::floor(u)) % kColumns, row = static_cast<int>(std::floor(v));
                const BYTE* pixel = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
                // Where the pieces of the pen meet in a pixel, each adds its share in 8 bits.
                const bool expected = std::abs(pixel[2] - (16 + 32 * column)) <= 1
                    && std::abs(pixel[1] - (32 + 64 * row)) <= 1 && pixel[3] >= 254;
                wrong += !expected;
                if (!expected && wrong < 5)
                    ADD_FAILURE() << "at " << x << "," << y << ": red " << int{pixel[2]} << " green " << int{pixel[1]}
                                  << ", texel " << column << "," << row << " expected";
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(sampled, 2000);
        if (wrong)
            WritePicture(std::string("textured-arc-") + (representation ? "polyline" : "curves") + ".png", pixels,
                width, height);
    }
}

TEST(TexturedStroke, OverlapsAtJoinsPaintOnceAndThePenCoversWhatAColourCovers)
{
    // A zig-zag whose turns overlap the pen on their inner side, a line across it and one
    // that ends inside it, stroked once with a uniform texture that follows them and once
    // with a colour of the same texel: the pen covers the same pixels, and a translucent
    // texel (two passes) is never blended twice. Round joins and caps are flattened by the
    // two routes into different polygons of the arcs' area, which part at the rim by a sixth
    // of a pixel; the rest is the same shape.
    const struct
    {
        const char* name;
        tovuZNTCaps caps;
        tovuZNTJoins joins;
        int apart; // the largest difference of alpha in a pixel
    } pens[] = {
        {"round caps and joins", tovuZNTCapsRound, tovuZNTJoinsRound, 42},
        {"square caps, bevel joins", tovuZNTCapsSquare, tovuZNTJoinsBevel, 2},
        {"square caps, miter joins", tovuZNTCapsSquare, tovuZNTJoinsMiter, 2},
        {"butt caps, miter joins", tovuZNTCapsButt, tovuZNTJoinsMiter, 2},
    };
    const Kestrum::DPoint zigzag[] = {{20, 30}, {140, 40}, {40, 90}, {150, 130}};
    for (const BYTE alpha : {BYTE{255}, BYTE{128}}) {
        for (const auto& pen : pens) {
            SCOPED_TRACE(testing::Message() << pen.name << ", alpha " << int{alpha});
            const auto draw = [&](bool textured) {
                RasterFixture f(200, 160);
                EXPECT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
                auto brush = UniformBrush(f, 40, 120, 200, alpha);
                auto stroke = FollowingStroke(f, brush.Get(), 18, pen.caps, pen.joins);
                if (!textured) {
                    EXPECT_EQ(stroke->putref_Color(f.Rgb(40, 120, 200, alpha).Get()), S_OK);
                }
                auto path = f.Path();
                path->MoveToXY(zigzag[0].x, zigzag[0].y);
                for (int i = 1; i < 4; ++i)
                    path->LineToXY(zigzag[i].x, zigzag[i].y);
                path->MoveToXY(90, 8);
                path->LineToXY(95, 57);
                path->MoveToXY(20, 150);
                path->LineToXY(180, 70);
                EXPECT_EQ(f.canvas->DrawPath(path.Get(), tovuZNTPaintOpStroke), S_OK);
                int width = 0, height = 0;
                return f.Pixels(width, height);
            };
            const auto textured = draw(true), coloured = draw(false);
            int darker = 0, apart = 0;
            for (std::size_t i = 3; i < textured.size(); i += 4) {
                darker += textured[i] > alpha + 1;
                apart += std::abs(textured[i] - coloured[i]) > pen.apart;
            }
            EXPECT_EQ(darker, 0) << "painted twice";
            EXPECT_EQ(apart, 0);
            EXPECT_NEAR(AlphaSum(textured), AlphaSum(coloured), AlphaSum(coloured) * 0.001);
            if (darker || apart) {
                WritePicture("textured-zigzag.png", textured, 200, 160);
                WritePicture("coloured-zigzag.png", coloured, 200, 160);
            }
        }
    }
}

TEST(TexturedStroke, TheMembersOfAMultipathPaintTheirOverlapOnce)
{
    // Two crossing lines, each a path of its own: the multipath's bracket keeps the second
    // from painting over the first, in both of its passes.
    for (const BYTE alpha : {BYTE{255}, BYTE{128}}) {
        SCOPED_TRACE(testing::Message() << "alpha " << int{alpha});
        RasterFixture f(60, 60);
        ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
        auto brush = UniformBrush(f, 200, 60, 40, alpha);
        FollowingStroke(f, brush.Get(), 10, tovuZNTCapsButt, tovuZNTJoinsRound);
        ComPtr<IZNTMultiPath> multi;
        ASSERT_EQ(f.engine->CreateMultiPath(multi.Put()), S_OK);
        for (const auto& [from, to] : {std::pair{Kestrum::DPoint{5, 30}, Kestrum::DPoint{55, 30}},
                 std::pair{Kestrum::DPoint{30, 5}, Kestrum::DPoint{30, 55}}}) {
            auto line = f.Path();
            line->MoveToXY(from.x, from.y);
            line->LineToXY(to.x, to.y);
            ASSERT_EQ(multi->InsertPath(-1, line.Get()), S_OK);
        }
        ASSERT_EQ(f.canvas->DrawMultiPath(multi.Get(), tovuZNTPaintOpStroke), S_OK);
        int width = 0, height = 0;
        const auto pixels = f.Pixels(width, height);
        for (const auto& [x, y] : {std::pair{10, 30}, std::pair{30, 50}, std::pair{30, 30}})
            EXPECT_EQ(pixels[(y * width + x) * 4 + 3], alpha) << x << "," << y;
    }
}

TEST(TexturedStroke, AZBufferBracketOrdersItAmongOtherShapes)
{
    // In the host's z-buffer a red square nearer than the stroke hides it, and a green one
    // farther, drawn after it, shows only beside it: the stroke is tested and written at its
    // z value like any other shape, in one pass or in two.
    for (const BYTE alpha : {BYTE{255}, BYTE{128}}) {
        SCOPED_TRACE(testing::Message() << "alpha " << int{alpha});
        RasterFixture f(80, 40);
        ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
        auto raster = f.canvas.As<IZNTRasterCanvas>();
        LONG id = -1;
        ASSERT_EQ(raster->BracketOpenZBufferDraw(-1, &id), S_OK);
        ASSERT_EQ(raster->put_ZValue(10), S_OK);
        f.FillRect(10, 0, 30, 40, f.Rgb(255, 0, 0).Get());
        auto brush = UniformBrush(f, 0, 0, 255, alpha);
        FollowingStroke(f, brush.Get(), 10, tovuZNTCapsButt, tovuZNTJoinsRound);
        auto line = f.Path();
        line->MoveToXY(0, 20);
        line->LineToXY(80, 20);
        ASSERT_EQ(raster->put_ZValue(20), S_OK);
        ASSERT_EQ(f.canvas->DrawPath(line.Get(), tovuZNTPaintOpStroke), S_OK);
        ASSERT_EQ(raster->put_ZValue(30), S_OK);
        f.FillRect(50, 0, 70, 40, f.Rgb(0, 255, 0).Get());
        ASSERT_EQ(f.canvas->BracketClose(id), S_OK);
        int width = 0, height = 0;
        const auto pixels = f.Pixels(width, height);
        const auto at = [&](int x, int y) {
            const BYTE* p = &pixels[(y * width + x) * 4];
            return std::array<int, 4>{p[2], p[1], p[0], p[3]};
        };
        const std::array<int, 4> red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, alpha, alpha};
        const struct
        {
            int x, y;
            std::array<int, 4> expected;
        } probes[] = {{20, 20, red}, {20, 5, red}, {40, 20, blue}, {60, 20, blue}, {60, 5, green}, {5, 20, blue}};
        for (const auto& p : probes)
            EXPECT_EQ(at(p.x, p.y), p.expected) << p.x << "," << p.y;
    }
}
