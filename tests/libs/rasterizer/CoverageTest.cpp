// Coverage against exact pixel areas, against cairo for self-crossing shapes, and on
// geometry that must not reach outside the buffer.

#include "RasterTestSupport.h"

#include <cairo.h>

#include <cmath>
#include <numbers>
#include <random>

using namespace Raster;
using RasterTest::Frame;

namespace {

// Area of polygon inside the pixel [x, x+1] x [y, y+1], by clipping to its four sides.
double PixelArea(const std::vector<Point>& polygon, int x, int y)
{
    std::vector<Point> poly = polygon, next;
    auto clip = [&](auto inside, auto cut) {
        next.clear();
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const Point a = poly[i], b = poly[(i + 1) % poly.size()];
            if (inside(a))
                next.push_back(a);
            if (inside(a) != inside(b))
                next.push_back(cut(a, b));
        }
        poly.swap(next);
    };
    auto cutX = [](double side) {
        return [side](Point a, Point b) { return Point{side, a.y + (b.y - a.y) * (side - a.x) / (b.x - a.x)}; };
    };
    auto cutY = [](double side) {
        return [side](Point a, Point b) { return Point{a.x + (b.x - a.x) * (side - a.y) / (b.y - a.y), side}; };
    };
    clip([&](Point p) { return p.x >= x; }, cutX(x));
    clip([&](Point p) { return p.x <= x + 1; }, cutX(x + 1));
    clip([&](Point p) { return p.y >= y; }, cutY(y));
    clip([&](Point p) { return p.y <= y + 1; }, cutY(y + 1));
    double area = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const Point a = poly[i], b = poly[(i + 1) % poly.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return std::fabs(area) / 2;
}

std::vector<std::uint8_t> OpaqueWhite16()
{
    return RasterTest::Rgb16(65535, 65535, 65535, 65535);
}

} // namespace

TEST(Coverage, RandomSimplePolygonsMatchExactPixelAreas)
{
    // Small shapes are swept with all their rows at once, large ones (of over a million pixels
    // of rows) band by band.
    const struct
    {
        int width, height, rounds, minVertices;
        double minRadius, maxRadius;
    } sizes[] = {{48, 40, 40, 3, 3, 33}, {2000, 1100, 2, 9, 700, 1100}};
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    for (const auto& size : sizes) {
        const int w = size.width, h = size.height;
        Frame frame(w, h, ColorModel::Rgb, 2);
        for (int round = 0; round < size.rounds; ++round) {
            // Star-shaped about a centre, so simple; it may reach past the buffer's sides.
            const Point centre{unit(random) * w, unit(random) * h};
            const int n = size.minVertices + round % 9;
            std::vector<double> angles(n);
            for (double& a : angles)
                a = unit(random) * 2 * std::numbers::pi;
            std::sort(angles.begin(), angles.end());
            std::vector<Point> polygon;
            for (const double a : angles) {
                const double r = size.minRadius + unit(random) * (size.maxRadius - size.minRadius);
                polygon.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
            }
            const auto white = OpaqueWhite16();
            frame.rasterizer->SetColor(white.data());
            for (const FillRule rule : {FillRule::NonZero, FillRule::EvenOdd}) {
                std::memset(frame.Pixels(), 0, static_cast<std::size_t>(w) * h * 8);
                ASSERT_TRUE(frame.rasterizer->FillPolygon({polygon, {}, rule}));
                double worst = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        worst = std::max(worst, std::fabs(frame.Alpha(x, y) - PixelArea(polygon, x, y)));
                // Fixed point moves a vertex by at most 1/2048 pixel.
                EXPECT_LT(worst, 0.002) << w << " x " << h << ", round " << round;
            }
        }
    }
}

TEST(Coverage, RowsCrossedManyTimesMatchExactPixelAreas)
{
    // A comb of slanted teeth: each row crosses dozens of edges, with gaps of every width
    // from none to beyond forty pixels between them, so cells close together are summed
    // together and farther ones leave runs between; every stretch length meets every tail.
    // 8-bit RGB, the frame of plain solid draws, where opaque white leaves the coverage in
    // alpha to half a step of each of its two roundings.
    constexpr int kWidth = 700, kHeight = 12;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> gap(0, 44), slant(0, 9), top(0.2, 3);
    for (int round = 0; round < 4; ++round) {
        std::vector<Point> comb{{-2, kHeight + 1.0}, {-2, kHeight - 0.5}};
        for (double x = 0; x < kWidth;) {
            const double foot = x + gap(random), rise = slant(random), crest = gap(random) / 4, fall = slant(random);
            const double peak = top(random);
            comb.push_back({foot, kHeight - 0.5});
            comb.push_back({foot + rise, peak});
            comb.push_back({foot + rise + crest, peak});
            comb.push_back({foot + rise + crest + fall, kHeight - 0.5});
            x = foot + rise + crest + fall;
        }
        comb.push_back({comb.back().x + 2, kHeight + 1.0});
        for (const FillRule rule : {FillRule::NonZero, FillRule::EvenOdd}) {
            Frame frame(kWidth, kHeight);
            const auto white = RasterTest::Rgb8(255, 255, 255, 255);
            frame.rasterizer->SetColor(white.data());
            ASSERT_TRUE(frame.rasterizer->FillPolygon({comb, {}, rule}));
            double worst = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    worst = std::max(worst, std::fabs(frame.At(x, y, 3) - 255 * PixelArea(comb, x, y)));
            EXPECT_LT(worst, 1.0) << "round " << round << " rule " << static_cast<int>(rule);
            EXPECT_TRUE(frame.GuardsIntact());
        }
    }
}

TEST(Coverage, AScissorCutsNoEdge)
{
    // Pixels inside a scissor are those of the same draw without it, to the last bit of 16:
    // tiles of a page meet without a seam. Small shapes and large ones (swept in bands).
    const struct
    {
        int width, height;
    } sizes[] = {{64, 64}, {2000, 700}};
    std::mt19937 random(11);
    for (const auto& size : sizes) {
        const int w = size.width, h = size.height;
        std::uniform_real_distribution<double> x(-0.3 * w, 1.3 * w), y(-0.3 * h, 1.3 * h);
        Frame whole(w, h, ColorModel::Rgb, 2), cut(w, h, ColorModel::Rgb, 2);
        const auto white = OpaqueWhite16();
        whole.rasterizer->SetColor(white.data());
        cut.rasterizer->SetColor(white.data());
        for (int round = 0; round < 6; ++round) {
            std::vector<Point> polygon(5 + round);
            for (Point& p : polygon)
                p = {x(random), y(random)};
            const PixelRect scissor{w / 5 + round, h / 7, w - w / 3 + round, h - h / 4 - round};
            cut.rasterizer->SetScissorRect(&scissor);
            for (const FillRule rule : {FillRule::NonZero, FillRule::EvenOdd}) {
                std::memset(whole.Pixels(), 0, static_cast<std::size_t>(w) * h * 8);
                std::memset(cut.Pixels(), 0, static_cast<std::size_t>(w) * h * 8);
                ASSERT_TRUE(whole.rasterizer->FillPolygon({polygon, {}, rule}));
                ASSERT_TRUE(cut.rasterizer->FillPolygon({polygon, {}, rule}));
                for (int py = scissor.top; py < scissor.bottom; ++py)
                    for (int px = scissor.left; px < scissor.right; ++px)
                        ASSERT_EQ(cut.At(px, py, 3), whole.At(px, py, 3))
                            << w << " x " << h << ", round " << round << " at " << px << "," << py;
            }
        }
    }
}

TEST(Coverage, DiscSumsToItsArea)
{
    for (const double radius : {3.3, 17.25, 45.7}) {
        Frame frame(100, 100, ColorModel::Rgb, 2);
        const auto white = OpaqueWhite16();
        frame.rasterizer->SetColor(white.data());
        frame.rasterizer->FillCircle({50.3, 49.6}, static_cast<float>(radius));
        double sum = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                sum += frame.Alpha(x, y);
        const double area = std::numbers::pi * static_cast<float>(radius) * static_cast<float>(radius);
        EXPECT_NEAR(sum, area, area * 0.001) << radius;
    }
}

TEST(Coverage, SelfCrossingShapesAgreeWithCairoUnderBothRules)
{
    constexpr int kSize = 64;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-4, kSize + 4);
    for (int round = 0; round < 12; ++round) {
        std::vector<Point> polygon(5 + round);
        for (Point& p : polygon)
            p = {coordinate(random), coordinate(random)};
        // Where two edges share a pixel (a crossing, or two edges close together) the winding
        // varies inside the pixel; both rasterizers approximate there, differently.
        const std::size_t n = polygon.size();
        std::vector<int> edgesInPixel(kSize * kSize, 0);
        for (std::size_t i = 0; i < n; ++i) {
            const Point a = polygon[i], b = polygon[(i + 1) % n];
            std::vector<bool> touched(kSize * kSize, false);
            const int steps = 4000;
            for (int s = 0; s <= steps; ++s) {
                const double t = static_cast<double>(s) / steps;
                const int x = static_cast<int>(std::floor(a.x + t * (b.x - a.x)));
                const int y = static_cast<int>(std::floor(a.y + t * (b.y - a.y)));
                for (int yy = y - 1; yy <= y + 1; ++yy)
                    for (int xx = x - 1; xx <= x + 1; ++xx)
                        if (xx >= 0 && yy >= 0 && xx < kSize && yy < kSize)
                            touched[yy * kSize + xx] = true;
            }
            for (int p = 0; p < kSize * kSize; ++p)
                edgesInPixel[p] += touched[p] ? 1 : 0;
        }
        for (const FillRule rule : {FillRule::NonZero, FillRule::EvenOdd}) {
            Frame frame(kSize, kSize);
            const auto white = RasterTest::Rgb8(255, 255, 255, 255);
            frame.rasterizer->SetColor(white.data());
            ASSERT_TRUE(frame.rasterizer->FillPolygon({polygon, {}, rule}));

            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
            cairo_t* cr = cairo_create(surface);
            cairo_set_fill_rule(cr, rule == FillRule::NonZero ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
            cairo_move_to(cr, polygon[0].x, polygon[0].y);
            for (std::size_t i = 1; i < n; ++i)
                cairo_line_to(cr, polygon[i].x, polygon[i].y);
            cairo_close_path(cr);
            cairo_set_source_rgba(cr, 1, 1, 1, 1);
            cairo_fill(cr);
            cairo_surface_flush(surface);
            const unsigned char* theirs = cairo_image_surface_get_data(surface);
            const int stride = cairo_image_surface_get_stride(surface);
            int worst = 0;
            for (int y = 0; y < kSize; ++y) {
                for (int x = 0; x < kSize; ++x) {
                    if (edgesInPixel[y * kSize + x] > 1)
                        continue;
                    const int diff = std::abs(static_cast<int>(frame.At(x, y, 3)) - theirs[y * stride + 4 * x + 3]);
                    worst = std::max(worst, diff);
                }
            }
            // cairo samples 15 rows per pixel, so its edge coverage may be off by about 1/15.
            EXPECT_LE(worst, 17) << "round " << round << " rule " << static_cast<int>(rule);
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
        }
    }
}

TEST(Coverage, WildCoordinatesDrawNothingOutsideTheBuffer)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<Point>> shapes = {
        {{nan, 1}, {10, 10}, {1, 20}},
        {{inf, 0}, {-inf, 10}, {5, inf}},
        {{-1e30, -1e30}, {1e30, -1e30}, {1e30, 1e30}, {-1e30, 1e30}},
        {{-1e30, 5}, {1e30, 6}, {0, 1e30}},
        {{1000, 1000}, {2000, 1000}, {1500, 3000}},
        {{-50, -50}, {-10, -50}, {-30, -10}},
        {{5, -1e300}, {6, 1e300}, {7, 5}},
    };
    for (const int bytes : {1, 2}) {
        Frame frame(32, 24, ColorModel::Cmyk, bytes, 6);
        const auto ink = bytes == 1 ? RasterTest::Cmyk8(255, 0, 0, 0, 200) : RasterTest::Cmyk16(65535, 0, 0, 0, 50000);
        frame.rasterizer->SetColor(ink.data());
        for (const auto& shape : shapes) {
            frame.rasterizer->FillPolygon({shape, {}, FillRule::NonZero});
            frame.rasterizer->DrawTriangles(shape.data(), static_cast<std::uint32_t>(shape.size()));
            frame.rasterizer->FillTriangleList(shape.data(), 3);
            frame.rasterizer->DrawPolyline(shape.data(), static_cast<std::uint32_t>(shape.size()), false);
            frame.rasterizer->FillCircle(shape[0], 1e30f);
        }
        frame.rasterizer->FlushPrimitives();
        EXPECT_TRUE(frame.GuardsIntact());
        // The huge square covers everything; the coverage is full, not wrapped around.
        EXPECT_EQ(frame.At(16, 12, 0), bytes == 1 ? 255u : 65535u);
    }
}

TEST(Coverage, HardEdgesAndTheScissorCutWhole)
{
    Frame frame(32, 32);
    const auto white = RasterTest::Rgb8(255, 255, 255, 255);
    frame.rasterizer->SetColor(white.data());
    frame.rasterizer->SetOption(8);
    // The scissor reaches past the buffer and is clamped to it.
    const PixelRect scissor{4, -100, 1000, 20};
    frame.rasterizer->SetScissorRect(&scissor);
    EXPECT_EQ(frame.rasterizer->GetScissorRect().right, 32);
    EXPECT_EQ(frame.rasterizer->GetScissorRect().top, 0);
    frame.rasterizer->FillCircle({16.3, 16.7}, 11.2f);
    double sum = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const std::uint32_t a = frame.At(x, y, 3);
            ASSERT_TRUE(a == 0 || a == 255) << x << "," << y;
            if (x < 4 || y >= 20) {
                ASSERT_EQ(a, 0u) << "outside the scissor at " << x << "," << y;
            }
            sum += a / 255.0;
        }
    }
    // Whole pixels where more than half is covered: close to the clipped disc's area.
    double clipped = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 4; x < 32; ++x)
            clipped += std::hypot(x + 0.5 - 16.3, y + 0.5 - 16.7) < 11.2 ? 1 : 0;
    EXPECT_NEAR(sum, clipped, 6);
}

TEST(Coverage, PathStoresFillByTheirRuleThroughTheTransform)
{
    // A circle of four cubic arcs in a curve store, and two nested squares in a polyline
    // store whose flag word picks the rule: even-odd leaves the hole, non-zero fills it.
    const double k = 0.5522847498 * 10; // cubic control distance for a quarter circle of radius 10
    Kestrum::SimplePath circle;
    circle.MoveTo({10, 0});
    circle.BezierTo({10, k}, {k, 10}, {0, 10});
    circle.BezierTo({-k, 10}, {-10, k}, {-10, 0});
    circle.BezierTo({-10, -k}, {-k, -10}, {0, -10});
    circle.BezierTo({k, -10}, {10, -k}, {10, 0});
    circle.CloseFigure();
    Frame frame(64, 64, ColorModel::Rgb, 2);
    const auto white = OpaqueWhite16();
    frame.rasterizer->SetColor(white.data());
    const Transform placed{2, 0, 32, 0, 2, 32}; // radius 20 in pixels
    frame.rasterizer->SetTransform(&placed);
    ASSERT_TRUE(frame.rasterizer->FillSimplePath(circle));
    double sum = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            sum += frame.Alpha(x, y);
    EXPECT_NEAR(sum, std::numbers::pi * 400, std::numbers::pi * 400 * 0.001) << "cubic arcs are that close";

    for (const bool nonZero : {false, true}) {
        Kestrum::LinearPath squares;
        ASSERT_EQ(squares.ReserveMemory(8, 2), S_OK);
        const Point outer[4] = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
        const Point inner[4] = {{4, 4}, {12, 4}, {12, 12}, {4, 12}};
        ASSERT_EQ(squares.AddFigure(outer, 4, true), S_OK);
        ASSERT_EQ(squares.AddFigure(inner, 4, true), S_OK);
        squares.SetFlags(nonZero ? Kestrum::PathFlags::kNonZeroWinding : 0);
        Frame f(40, 40, ColorModel::Rgb, 2);
        f.rasterizer->SetColor(white.data());
        const Transform doubled{2, 0, 4, 0, 2, 4};
        f.rasterizer->SetTransform(&doubled);
        ASSERT_TRUE(f.rasterizer->FillLinearPath(squares));
        EXPECT_EQ(f.At(20, 20, 3), nonZero ? 65535u : 0u) << "the middle, non-zero " << nonZero;
        EXPECT_EQ(f.At(6, 6, 3), 65535u);
        EXPECT_EQ(f.At(37, 37, 3), 0u);
    }
}

TEST(Coverage, CurveStoresFillAsThePolygonsOfTheirPoints)
{
    // Figures inside the clip, leaving it, long enough to outgrow the shape's first room, and
    // ended by a move or by a closing element: a store's fill equals the polygon's fill of the
    // same points, to the bit, and a NaN anywhere draws nothing either way.
    std::vector<std::vector<Point>> figures;
    figures.push_back({{3.3, 2.1}, {28.7, 9.4}, {6.2, 29.8}});
    figures.push_back({{-9.5, 12.25}, {20.5, -4.75}, {35.1, 30.2}, {14, 40.6}});
    std::vector<Point> wavy;
    for (int i = 0; i < 6000; ++i) {
        const double a = 2 * std::numbers::pi * i / 6000;
        wavy.push_back(
            {16 + (11 + 2 * std::sin(37 * a)) * std::cos(a), 16 + (11 + 2 * std::sin(37 * a)) * std::sin(a)});
    }
    figures.push_back(wavy);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Transform tilted{0.9, 0.3, 1.5, -0.2, 1.1, 2.25};
    const auto white = RasterTest::Rgb8(255, 255, 255, 255);
    for (const bool transformed : {false, true}) {
        for (const bool poisoned : {false, true}) {
            Kestrum::SimplePath store;
            std::vector<Point> points;
            std::vector<std::uint32_t> counts;
            for (std::size_t f = 0; f < figures.size(); ++f) {
                std::vector<Point> figure = figures[f];
                if (poisoned && f == 1)
                    figure[2].x = nan;
                store.MoveTo(figure[0]);
                for (std::size_t k = 1; k < figure.size(); ++k)
                    store.LineTo(figure[k]);
                if (f % 2 == 0)
                    store.CloseFigure();
                points.insert(points.end(), figure.begin(), figure.end());
                counts.push_back(static_cast<std::uint32_t>(figure.size()));
            }
            Frame byStore(32, 32), byPolygon(32, 32);
            for (Frame* frame : {&byStore, &byPolygon}) {
                frame->rasterizer->SetColor(white.data());
                if (transformed)
                    frame->rasterizer->SetTransform(&tilted);
            }
            ASSERT_TRUE(byStore.rasterizer->FillSimplePath(store));
            byPolygon.rasterizer->FillPolygon({points, counts, FillRule::EvenOdd});
            int inked = 0;
            for (int y = 0; y < 32; ++y) {
                for (int x = 0; x < 32; ++x) {
                    ASSERT_EQ(byStore.At(x, y, 0), byPolygon.At(x, y, 0))
                        << x << "," << y << " transformed " << transformed << " poisoned " << poisoned;
                    inked += byStore.At(x, y, 0) != 0;
                }
            }
            EXPECT_EQ(inked == 0, poisoned) << "transformed " << transformed;
        }
    }
}
