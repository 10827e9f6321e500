// Triangles, circles, polylines, glyph bitmaps and the stored form of inks.

#include "RasterTestSupport.h"

#include <Kestrum/Pen.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <random>
#include <span>

using namespace Raster;
using RasterTest::Frame;

namespace {

// Full cover counts 1, so for an opaque colour on an empty frame the sum is the painted area in
// pixels.
double AlphaSum(Frame& frame)
{
    double sum = 0;
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x)
            sum += frame.Alpha(x, y);
    return sum;
}

// Joins an 8-bit RGB pixel into one number, channel 0 (blue) lowest and alpha highest: Rgb8(200,
// 100, 50, 255) on an empty frame reads 0xFFC86432. Channels of 16 bits would run into one
// another.
std::uint32_t Packed(Frame& frame, int x, int y)
{
    return frame.At(x, y, 0) | frame.At(x, y, 1) << 8 | frame.At(x, y, 2) << 16 | frame.At(x, y, 3) << 24;
}

} // namespace

// Draws slivers of half a degree that share their spokes. At the rim a sliver is 28 x 2 pi / 720 =
// 0.24 pixel wide, so an inside pixel is pieced together from partial covers; blended one at a
// time they would fall short of the full value.
TEST(Triangles, AFanOfThinTrianglesHasOneInteriorValue)
{
    for (const std::uint8_t alpha : {255, 128}) {
        Frame frame(64, 64);
        const auto color = RasterTest::Rgb8(200, 100, 50, alpha);
        frame.rasterizer->SetColor(color.data());
        std::vector<Point> triangles;
        const int n = 720;
        for (int i = 0; i < n; ++i) {
            const double a0 = 2 * std::numbers::pi * i / n, a1 = 2 * std::numbers::pi * (i + 1) / n;
            triangles.push_back({32.3, 31.7});
            triangles.push_back({32.3 + 28 * std::cos(a0), 31.7 + 28 * std::sin(a0)});
            triangles.push_back({32.3 + 28 * std::cos(a1), 31.7 + 28 * std::sin(a1)});
        }
        frame.rasterizer->FillTriangleList(triangles.data(), static_cast<std::uint32_t>(triangles.size()));
        frame.rasterizer->FlushPrimitives();
        // Over transparent black the pixel is the premultiplied colour.
        auto premultiplied = [&](int c) { return static_cast<std::uint32_t>(std::lround(c * alpha / 255.0)); };
        // At alpha 128 the bytes are 50 x 128 / 255 = 25, then 50, 100 and 128, which gives
        // 0x80643219.
        const std::uint32_t expected
            = premultiplied(50) | premultiplied(100) << 8 | premultiplied(200) << 16 | std::uint32_t{alpha} << 24;
        int interior = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                // A pixel's corner lies at most 0.71 from its centre, so 26.5 keeps the compared
                // pixels within 27.21, clear of the rim at 28, where cover is partial.
                if (std::hypot(x + 0.5 - 32.3, y + 0.5 - 31.7) > 26.5)
                    continue;
                ++interior;
                ASSERT_EQ(Packed(frame, x, y), expected) << x << "," << y;
            }
        }
        EXPECT_GT(interior, 2000);
    }
}

// The curve repeats after 2 pi while t runs to almost 300, so the path is drawn over itself some
// 47 times with slightly shifted points. The triangles go in as one list and must count as one
// shape: a pixel keeps the colour's own alpha however many triangles lie on it.
TEST(Triangles, ASelfCrossingStrokeIsPaintedOnce)
{
    // A zig-zag that crosses itself many times, widened into two triangles per segment as
    // a stroker would hand them over.
    std::vector<Point> triangles;
    std::vector<Point> line;
    for (int i = 0; i < 6000; ++i) {
        const double t = i * 0.05;
        line.push_back({64 + 50 * std::sin(3 * t), 64 + 50 * std::cos(5 * t)});
    }
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const Point a = line[i], b = line[i + 1];
        // The normal is scaled to 1.5, half of a stroke three pixels wide. It is divided by len,
        // so neighbouring points have to differ.
        const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
        const double nx = -dy / len * 1.5, ny = dx / len * 1.5;
        const Point q[4] = {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}};
        triangles.insert(triangles.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    }
    ASSERT_GT(triangles.size() / 3, 10000u);
    // Only the translucent round can show a second paint in alpha: 128 over 128 gives 128 + 128 x
    // 127 / 255 = 192. At 255 alpha is at its ceiling, and that round checks the single colour
    // value.
    for (const std::uint8_t alpha : {128, 255}) {
        Frame frame(128, 128);
        const auto color = RasterTest::Rgb8(0, 0, 255, alpha);
        frame.rasterizer->SetColor(color.data());
        frame.rasterizer->FillTriangleList(triangles.data(), static_cast<std::uint32_t>(triangles.size()));
        frame.rasterizer->FlushPrimitives();
        std::map<std::uint32_t, int> values;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                if (frame.At(x, y, 3) == alpha)
                    ++values[Packed(frame, x, y)];
        ASSERT_EQ(values.size(), 1u) << int(alpha);
        EXPECT_GT(values.begin()->second, 3000);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                ASSERT_LE(frame.At(x, y, 3), alpha) << "painted twice at " << x << "," << y;
    }
}

TEST(Circles, TheOutlineIsTheRingOverTheFill)
{
    Frame frame(64, 64, ColorModel::Rgb, 2);
    const auto fill = RasterTest::Rgb16(65535, 0, 0, 65535);
    const auto outline = RasterTest::Rgb16(0, 65535, 0, 65535);
    frame.rasterizer->SetColor(fill.data());
    frame.rasterizer->SetOutlineColor(outline.data());
    // The transform does not apply to circles.
    const Transform scale{3, 0, 0, 0, 3, 0};
    frame.rasterizer->SetTransform(&scale);
    frame.rasterizer->StrokeCircle({31.5, 32.25}, 20, 6);
    // The outline runs from 20 - 3 to 20 + 3, so the ring has pi x (529 - 289) = 754 pixels. Had
    // the scale of 3 been applied, the centre would lie at x = 94.5, outside the frame.
    const double ring = std::numbers::pi * (23.0 * 23.0 - 17.0 * 17.0);
    EXPECT_NEAR(AlphaSum(frame), ring, ring * 0.001);

    Frame both(64, 64, ColorModel::Rgb, 2);
    both.rasterizer->SetColor(fill.data());
    both.rasterizer->SetOutlineColor(outline.data());
    both.rasterizer->FillStrokeCircle({32, 32}, 20, 6);
    EXPECT_EQ(both.At(32, 32, 2), 65535u) << "fill colour inside";
    EXPECT_EQ(both.At(32 + 20, 32, 1), 65535u) << "outline colour on the ring";
    EXPECT_EQ(both.At(32 + 20, 32, 2), 0u);
    // Fill and outline together make one disc up to the ring's outer radius, 1662 pixels. The
    // ring's inner edge is 2 pi x 17 = 107 pixels long, so a mean loss of 0.02 along it would
    // exceed the tolerance of 1.7.
    const double disc = std::numbers::pi * 23.0 * 23.0;
    EXPECT_NEAR(AlphaSum(both), disc, disc * 0.001);
}

namespace {

// The area of the ring inner < |p - c| < outer inside the pixel at (x, y), by the midpoint
// rule over the chords of the two circles.
double RingAreaInPixel(Point c, double outer, double inner, int x, int y)
{
    // The length of the circle's vertical chord at u, cut to the pixel's row. A column beside the
    // circle has h2 <= 0 and no chord; the outer max gives 0 for a chord wholly above or below the
    // row. A radius of 0 or less counts as empty, so an inner radius of 0 makes the ring a disc.
    auto chordInRow = [&](double radius, double u) {
        const double h2 = radius * radius - (u - c.x) * (u - c.x);
        if (radius <= 0 || h2 <= 0)
            return 0.0;
        const double h = std::sqrt(h2);
        return std::max(0.0, std::min(y + 1.0, c.y + h) - std::max(double(y), c.y - h));
    };
    const int steps = 4000;
    double area = 0;
    for (int s = 0; s < steps; ++s) {
        // Each column is sampled in its middle and stands for a width of 1 / 4000; the division
        // after the loop applies that width.
        const double u = x + (s + 0.5) / steps;
        area += chordInRow(outer, u) - chordInRow(inner, u);
    }
    return area / steps;
}

} // namespace

TEST(Circles, SmallCirclesCoverEachPixelByItsArea)
{
    const struct
    {
        Point centre;
        float radius, width;
    } cases[] = {
        {{10.5, 10.5}, 4, 0}, {{10.37, 9.81}, 4, 1}, {{9.02, 11.93}, 0.7f, 0}, {{10.6, 10.1}, 1.2f, 3},
        {{10.25, 10.75}, 7.5f, 2.5f}, {{1.3, 18.6}, 5, 1}, // cut by the frame's edges
    };
    for (const auto& c : cases) {
        // Two bytes per channel resolve 1 / 65535, well under the bound of 1 / 4096 used below;
        // steps of 1 / 255 would be too coarse for it.
        Frame frame(20, 20, ColorModel::Rgb, 2);
        const auto white = RasterTest::Rgb16(65535, 65535, 65535, 65535);
        frame.rasterizer->SetColor(white.data());
        frame.rasterizer->SetOutlineColor(white.data());
        const double outer = c.width > 0 ? c.radius + c.width / 2.0 : c.radius;
        // A pen wider than the diameter closes the hole: radius 1.2 and width 3 give -0.3, which
        // RingAreaInPixel takes as no inner circle, leaving a disc of radius 2.7.
        const double inner = c.width > 0 ? c.radius - c.width / 2.0 : 0;
        if (c.width > 0)
            frame.rasterizer->StrokeCircle(c.centre, c.radius, c.width);
        else
            frame.rasterizer->FillCircle(c.centre, c.radius);
        double worst = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                worst = std::max(worst, std::fabs(frame.Alpha(x, y) - RingAreaInPixel(c.centre, outer, inner, x, y)));
        EXPECT_LT(worst, 1.0 / 4096) << c.centre.x << "," << c.centre.y << " r " << c.radius << " w " << c.width;
    }
}

// Tells the two end styles apart by area: a line of 10 pixels with half a pixel added at each end
// covers 11, without the extension 10. At zero length the two halves alone make the dot of area 1.
TEST(Polylines, AreOnePixelWideWithOptionalEndExtension)
{
    const struct
    {
        std::vector<Point> points;
        bool capsTwo;
        double area;
    } cases[] = {
        {{{2.5, 5.5}, {12.5, 5.5}}, false, 11}, // half a pixel added at each end
        {{{2.5, 5.5}, {12.5, 5.5}}, true, 10}, // no extension
        {{{4.5, 4.5}, {4.5, 4.5}}, false, 1}, // zero length: a dot
        {{{4.5, 4.5}, {4.5, 4.5}}, true, 0}, // nothing without caps
        // Doubling back is painted once (ends on pixel rows: where overlapping parts cover a
        // pixel partly, the union is approximate).
        {{{3.5, 2}, {3.5, 12}, {3.5, 2}}, true, 10},
    };
    for (const auto& c : cases) {
        Frame frame(20, 20, ColorModel::Rgb, 2);
        const auto color = RasterTest::Rgb16(65535, 65535, 65535, 65535);
        frame.rasterizer->SetColor(color.data());
        // Under a scale the width stays one pixel; the points follow the transform.
        const Transform half{0.5, 0, 0, 0, 0.5, 0};
        // Scaling by 0.5 and doubling the points below cancel out, so the line lies where the
        // table says. A width that followed the transform would give only about half the area.
        frame.rasterizer->SetTransform(&half);
        std::vector<Point> scaled;
        for (const Point& p : c.points)
            scaled.push_back({p.x * 2, p.y * 2});
        frame.rasterizer->SetPolylineStyle(c.capsTwo, true);
        EXPECT_TRUE(frame.rasterizer->DrawPolyline(scaled.data(), static_cast<std::uint32_t>(scaled.size()), false));
        frame.rasterizer->FlushPrimitives();
        EXPECT_NEAR(AlphaSum(frame), c.area, 0.01) << c.points.size() << " caps two " << c.capsTwo;
    }
}

TEST(Glyphs, BitmapsGiveTheirCoverageInPixels)
{
    Frame frame(16, 8);
    const auto white = RasterTest::Rgb8(255, 255, 255, 255);
    frame.rasterizer->SetColor(white.data());
    const Transform shift{1, 0, 100, 0, 1, 100}; // glyphs ignore the transform
    frame.rasterizer->SetTransform(&shift);
    const std::uint8_t oneBit[2 * 2] = {0xA5, 0x80, 0x0F, 0x00}; // 9 pixels wide, 2 rows, pitch 2
    const PixelPoint at{1, 1};
    const PixelSize size{9, 2};
    frame.rasterizer->DrawGlyphBitmap(&at, &size, oneBit, 2);
    // The strings spell the nine pixels of each row, the highest bit of a byte first; the seven
    // bits left over in the second byte are padding.
    const char* row0 = "101001011";
    const char* row1 = "000011110";
    for (int x = 0; x < 9; ++x) {
        EXPECT_EQ(frame.At(1 + x, 1, 3), row0[x] == '1' ? 255u : 0u) << x;
        EXPECT_EQ(frame.At(1 + x, 2, 3), row1[x] == '1' ? 255u : 0u) << x;
    }
    const std::uint8_t gray[3] = {0, 100, 255};
    const PixelPoint at2{12, 5};
    const PixelSize size2{3, 1};
    frame.rasterizer->DrawGlyphBitmap2(&at2, &size2, gray, 3);
    EXPECT_EQ(frame.At(12, 5, 3), 0u);
    EXPECT_EQ(frame.At(13, 5, 3), 100u);
    EXPECT_EQ(frame.At(14, 5, 3), 255u);
    // Clipped at the buffer's edge.
    const PixelPoint edge{14, 6};
    // At x = 14 only two of the nine columns fit the frame of 16. The other seven must be dropped
    // without touching the guards.
    frame.rasterizer->DrawGlyphBitmap(&edge, &size, oneBit, 2);
    EXPECT_TRUE(frame.GuardsIntact());
}

// A run of glyph masks gives the pixels of its glyphs drawn one by one, in every layout and
// mode: masks of every width around the vector lengths, blank stretches, overlaps, glyphs
// across the scissor and the frame's edges, a translucent colour over a backdrop.
TEST(Glyphs, ARunPaintsAsItsGlyphsOneByOne)
{
    struct Case
    {
        ColorModel model;
        int bytes, colorChannels;
        enumComposeFunc compose;
    };
    const Case cases[] = {{ColorModel::Rgb, 1, 3, ComposeFuncOver}, {ColorModel::Rgb, 1, 3, ComposeFuncCopy},
        {ColorModel::Rgb, 2, 3, ComposeFuncOver}, {ColorModel::Cmyk, 1, 4, ComposeFuncOver}};
    std::mt19937 random(7);
    std::vector<std::vector<std::uint8_t>> bits;
    std::vector<GlyphMask> glyphs;
    for (int width = 1; width <= 21; ++width) {
        // The three padding bytes of a row get random values too, so code that read past the width
        // would paint something that shows.
        const int height = 1 + width % 5, pitch = width + 3;
        std::vector<std::uint8_t> mask(static_cast<std::size_t>(pitch) * height);
        for (std::size_t i = 0; i < mask.size(); ++i) {
            const auto v = static_cast<std::uint8_t>(random());
            // Of every 15 bytes the first five are blank. They are counted through the whole mask,
            // padding included, so the blank stretch can shift from row to row: with width 4 and
            // pitch 7, row 0 is blank from column 0, while row 2 begins at byte 14 and is blank
            // from column 1.
            mask[i] = (i / 5) % 3 == 0 ? 0 : v % 4 == 0 ? 255 : v; // blank stretches, full and partial coverage
        }
        bits.push_back(std::move(mask));
        // x runs from -6 to 45 and y from -3 to 20, against a frame of 40 x 20 and the smaller
        // scissor below, so a glyph can be cut on any side or miss altogether.
        const PixelPoint at{static_cast<int>(random() % 52) - 6, static_cast<int>(random() % 24) - 3};
        glyphs.push_back({at, {width, height}, nullptr, pitch});
    }
    // GlyphMask holds a bare pointer, so it is filled in once bits has all its masks; bits has to
    // stay unchanged until the last draw.
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        glyphs[i].bits = bits[i].data();
    glyphs.push_back(glyphs[3]); // drawn twice: the second over the first
    const PixelRect scissor{2, 1, 37, 17};
    for (const Case& c : cases) {
        const auto color = c.model == ColorModel::Cmyk ? RasterTest::Cmyk8(40, 200, 0, 90, 191)
            : c.bytes == 1                             ? RasterTest::Rgb8(120, 40, 90, 191)
                                                       : RasterTest::Rgb16(30840, 10280, 23130, 49087);
        const auto backdrop = c.model == ColorModel::Cmyk ? RasterTest::Cmyk8(10, 0, 60, 0, 200)
            : c.bytes == 1                                ? RasterTest::Rgb8(10, 200, 30, 200)
                                                          : RasterTest::Rgb16(2570, 51400, 7710, 51400);
        Frame one(40, 20, c.model, c.bytes, c.colorChannels), run(40, 20, c.model, c.bytes, c.colorChannels);
        for (Frame* frame : {&one, &run}) {
            Rasterizer& r = *frame->rasterizer;
            // The clear comes before the scissor is set, so the backdrop covers the whole frame
            // and a stray pixel outside the scissor would show up in the snapshots.
            r.ClearToColor(backdrop.data());
            r.SetScissorRect(&scissor);
            r.SetComposeFunc(c.compose);
            r.SetColor(color.data());
        }
        for (const GlyphMask& g : glyphs)
            one.rasterizer->DrawGlyphBitmap2(&g.origin, &g.size, g.bits, g.pitch);
        run.rasterizer->DrawGlyphRun(glyphs);
        one.rasterizer->Flush();
        run.rasterizer->Flush();
        EXPECT_EQ(run.Snapshot(), one.Snapshot()) << static_cast<int>(c.model) << " " << c.bytes << " " << c.compose;
        EXPECT_TRUE(run.GuardsIntact());
    }
}

TEST(Inks, AreStoredPremultipliedInTheComplement)
{
    // s = M - (M - ink) x alpha; a spot's tint goes to its channel; unnamed inks stay empty.
    for (const int bytes : {1, 2}) {
        const double max = bytes == 1 ? 255 : 65535;
        Frame frame(4, 1, ColorModel::Cmyk, bytes, 5);
        EXPECT_EQ(frame.At(0, 0, 0), max) << "a new frame is transparent: no ink";
        const double a = 0.5, ink[4] = {0.8, 0, 0.2, 0.4};
        auto scaled = [&](double v) { return static_cast<std::uint16_t>(std::lround(v * max)); };
        const auto process = bytes == 1
            ? RasterTest::Cmyk8(static_cast<std::uint8_t>(scaled(ink[0])), 0, static_cast<std::uint8_t>(scaled(ink[2])),
                static_cast<std::uint8_t>(scaled(ink[3])), static_cast<std::uint8_t>(scaled(a)))
            : RasterTest::Cmyk16(scaled(ink[0]), 0, scaled(ink[2]), scaled(ink[3]), scaled(a));
        // The tint is handed over in the fourth ink's place and expected in channel 4 of the
        // frame.
        const auto spot = bytes == 1 ? RasterTest::Cmyk8(0, 0, 0, static_cast<std::uint8_t>(scaled(0.6)), scaled(1), 4)
                                     : RasterTest::Cmyk16(0, 0, 0, scaled(0.6), scaled(1), 4);
        frame.rasterizer->SetColor(process.data());
        const Rect first{0, 0, 1, 1};
        frame.rasterizer->FillRect(&first);
        frame.rasterizer->SetColor(spot.data());
        const Rect second{1, 0, 2, 1};
        frame.rasterizer->FillRect(&second);
        // The expectation uses the rounded alpha, not 0.5: in 8 bits that is 128 / 255. The ink of
        // 0.8 is 204 and is stored as 255 - 51 x 0.502 = 229, an ink of 0 as 255 - 128 = 127.
        const double alpha = scaled(a) / max;
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(frame.At(0, 0, c), max - (max - scaled(ink[c])) * alpha, 1.0) << c;
        EXPECT_NEAR(frame.At(0, 0, 4), max - max * alpha, 1.0) << "the spot channel holds no ink";
        EXPECT_NEAR(frame.At(0, 0, 5), scaled(a), 0.5);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(frame.At(1, 0, c), 0u) << "an opaque spot leaves no process ink";
        EXPECT_EQ(frame.At(1, 0, 4), scaled(0.6));
    }
}

// Both pixels get magenta first and then the same cyan; only the overprint state at the time of
// each fill differs. The colour is set once and must survive the switch.
TEST(Inks, OverprintPaintsOnlyTheNamedInks)
{
    Frame frame(2, 1, ColorModel::Cmyk, 1, 4);
    const auto magenta = RasterTest::Cmyk8(0, 200, 0, 0, 255);
    const auto cyan = RasterTest::Cmyk8(150, 0, 0, 0, 255, 0xF8);
    frame.rasterizer->SetColor(magenta.data());
    const Rect both{0, 0, 2, 1};
    frame.rasterizer->FillRect(&both);
    frame.rasterizer->SetColor(cyan.data());
    frame.rasterizer->SetOverprint(true);
    const Rect left{0, 0, 1, 1};
    frame.rasterizer->FillRect(&left);
    frame.rasterizer->SetOverprint(false);
    const Rect right{1, 0, 2, 1};
    frame.rasterizer->FillRect(&right);
    EXPECT_EQ(frame.At(0, 0, 0), 150u);
    EXPECT_EQ(frame.At(0, 0, 1), 200u) << "overprint keeps the magenta beneath";
    EXPECT_EQ(frame.At(1, 0, 0), 150u);
    EXPECT_EQ(frame.At(1, 0, 1), 0u) << "without overprint the unnamed ink knocks out";
}

TEST(GeometricLines, MapTheTextureAcrossThePenAndPaintEachPixelOnce)
{
    // One texel column, premultiplied at half alpha: red over green, so v across the pen
    // picks the colour.
    const std::uint8_t texels[2 * 4] = {0, 0, 128, 128, 0, 128, 0, 128};
    for (const bool twoPass : {false, true}) {
        Frame frame(64, 64);
        Rasterizer& r = *frame.rasterizer;
        const PixelSize size{1, 2};
        const TextureHandle handle = r.CreateTexture(true, &size, texels, 4, 1, 0, nullptr, 0);
        r.SetTexture(handle, nullptr, nullptr);
        r.SetTextureFilter(0, 0);
        // Points in units of half a pixel: the width scales with them.
        const Transform half{0.5, 0, 0, 0, 0.5, 0};
        r.SetTransform(&half);
        // Init sets the pen before Start opens the stroke, and End closes it. The width of 16 is
        // in the points' units, 8 pixels after the transform: the horizontal part covers rows 12
        // to 19 about y = 16.
        ASSERT_TRUE(r.GeometricLineInit(16, 0, 10, 1.0 / 16, 0.25));
        r.GeometricLineStart();
        r.GeometricLinePrepare();
        r.SetGeometricLineRange(-1, 1);
        // Right along y = 16, then down: the turn overlaps itself.
        const Point line[3] = {{8, 32}, {100, 32}, {100, 120}};
        // The second draw paints only where its depth equals what the first one left, so the two
        // calls must get the same points.
        if (twoPass) {
            r.SetDrawPassFlag(false);
            r.GeometricLineDraw(line, 3, false);
            r.SetDrawPassFlag(true);
            r.SetZTestMode(ZTestMode::Equal);
        }
        r.GeometricLineDraw(line, 3, false);
        r.GeometricLineEnd();
        EXPECT_EQ(frame.At(20, 13, 2), 128u) << "above the centre line: the first texel row";
        EXPECT_EQ(frame.At(20, 13, 1), 0u);
        EXPECT_EQ(frame.At(20, 18, 1), 128u) << "below it: the second";
        EXPECT_EQ(frame.At(20, 18, 2), 0u);
        // One paint gives 128, with 1 allowed for rounding; a second at the turn would give about
        // 192.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_LE(frame.At(x, y, 3), 129u) << "painted twice at " << x << "," << y << " two pass " << twoPass;
        EXPECT_EQ(frame.At(30, 30, 3), 0u) << "nothing off the pen";
        r.DeleteTexture(handle);
    }
}

namespace {

// Whether p lies within reach of the line across some segment, its foot strictly inside the
// segment: inside the pen whatever its caps and joins.
bool AcrossASegment(Point p, std::span<const Point> line, bool closed, double reach)
{
    // A closed line has one more segment, from the last point back to the first, which the modulo
    // in b picks. The line must hold a point, since size() - 1 is unsigned, and neighbouring
    // points must differ, since length divides.
    const std::size_t segments = closed ? line.size() : line.size() - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const Point a = line[i], b = line[(i + 1) % line.size()];
        const double length = Kestrum::Length(b - a);
        const Point d = (b - a) * (1 / length);
        // d has length 1, so the dot product is the distance along the segment and the cross
        // product the distance from it, signed by side. For p = (30.5, 24.5) and the segment from
        // (16, 20) to (64, 20) they are 14.5 and 4.5: inside for a reach of 7.
        const double along = Kestrum::Dot(p - a, d);
        if (along > 0 && along < length && std::fabs(Kestrum::Cross(d, p - a)) <= reach)
            return true;
    }
    return false;
}

} // namespace

TEST(GeometricLines, CapsAndJoinsAddTheirAreaAndOverlapsPaintOnce)
{
    using Kestrum::LineCap;
    using Kestrum::LineJoin;
    const double h = 8, pi = std::numbers::pi;
    // An L whose legs of 48 and 56 turn through a right angle, and a closed square of side 40.
    const Point ell[3] = {{16, 20}, {64, 20}, {64, 76}};
    const Point square[4] = {{20, 20}, {60, 20}, {60, 60}, {20, 60}};
    // The two legs' rectangles, their inner overlap counted once; the square's frame.
    const double legs = 2 * h * (48 + 56) - h * h, frame = 4 * 40 * 2 * h;
    // legs is 16 x 104 - 64 = 1600: the rectangles overlap in an 8 x 8 square inside the bend and
    // leave one of that size open outside it. A miter fills that notch with 64, a bevel with 32, a
    // round join with a quarter disc of 50.3. Two square caps add 256, two round ones a disc of
    // 201.
    const struct
    {
        const char* name;
        LineCap cap;
        LineJoin join;
        // A closed line has no ends, so its cap must make no difference. Miter joins give the full
        // frame, 56 x 56 - 24 x 24 = 2560; a bevel takes 32 off each of the four corners, a round
        // join 13.7.
        bool closed;
        double area;
    } cases[] = {
        {"butt caps, bevel join", LineCap::Butt, LineJoin::Bevel, false, legs + h * h / 2},
        {"square caps, miter join", LineCap::Square, LineJoin::Miter, false, legs + 4 * h * h + h * h},
        {"round caps, round join", LineCap::Round, LineJoin::Round, false, legs + pi * h * h + pi * h * h / 4},
        {"closed, miter joins", LineCap::Round, LineJoin::Miter, true, frame},
        {"closed, bevel joins", LineCap::Round, LineJoin::Bevel, true, frame - 4 * h * h / 2},
        {"closed, round joins", LineCap::Square, LineJoin::Round, true, frame - 4 * (h * h - pi * h * h / 4)},
    };
    for (const std::uint8_t alpha : {255, 128}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", alpha " << int{alpha});
            Frame frame(96, 96);
            Rasterizer& r = *frame.rasterizer;
            const std::uint8_t texel[4] = {0, 0, alpha, alpha};
            const PixelSize size{1, 1};
            const TextureHandle handle = r.CreateTexture(true, &size, texel, 4, 1, 0, nullptr, 0);
            r.SetTexture(handle, nullptr, nullptr);
            bool twoPass = false;
            ASSERT_TRUE(r.GetCurrentTexture(nullptr, &twoPass));
            EXPECT_EQ(twoPass, alpha != 255);
            const std::uint32_t style = static_cast<std::uint32_t>(c.cap) << Kestrum::TPenDescriptor::kCapShift
                | static_cast<std::uint32_t>(c.join) << Kestrum::TPenDescriptor::kJoinShift;
            ASSERT_TRUE(r.GeometricLineInit(2 * h, style, 10, 1, 0.05));
            r.GeometricLineStart();
            r.GeometricLinePrepare();
            const std::span<const Point> line = c.closed ? std::span<const Point>(square) : std::span<const Point>(ell);
            const auto count = static_cast<std::uint32_t>(line.size());
            // The canvas's sequence for translucent texels: depth first, then colour where it ties.
            if (twoPass) {
                r.SetDrawPassFlag(false);
                r.GeometricLineDraw(line.data(), count, c.closed);
                r.SetDrawPassFlag(true);
                r.SetZTestMode(ZTestMode::Equal);
            }
            r.GeometricLineDraw(line.data(), count, c.closed);
            r.GeometricLineEnd();
            // AlphaSum counts a pixel of alpha 128 as about half, so dividing by the opacity lets
            // both rounds share one table of areas.
            const double opacity = alpha / 255.0;
            EXPECT_NEAR(AlphaSum(frame) / opacity, c.area, 3.0);
            int inside = 0;
            for (int y = 0; y < 96; ++y) {
                for (int x = 0; x < 96; ++x) {
                    ASSERT_LE(frame.At(x, y, 3), alpha + 1u) << "painted twice at " << x << "," << y;
                    // One pixel short of the half width keeps partly covered edge pixels out of
                    // the check from below, which would take them for seams.
                    if (!AcrossASegment({x + 0.5, y + 0.5}, line, c.closed, h - 1))
                        continue;
                    ++inside;
                    ASSERT_GE(frame.At(x, y, 3), alpha - 1u) << "a seam at " << x << "," << y;
                }
            }
            EXPECT_GT(inside, 1000);
            r.DeleteTexture(handle);
        }
    }
}

TEST(GeometricLines, EachStrokeBlendsOverTheLastAsAnewWhereverTheyMeet)
{
    // Two strokes of half alpha, the second across the first and beyond it: within one stroke
    // a pixel is painted once, but the second is a paint of its own over the first.
    Frame frame(64, 64);
    Rasterizer& r = *frame.rasterizer;
    const std::uint8_t texel[4] = {0, 0, 128, 128};
    const PixelSize size{1, 1};
    const TextureHandle handle = r.CreateTexture(true, &size, texel, 4, 1, 0, nullptr, 0);
    r.SetTexture(handle, nullptr, nullptr);
    const Point lines[2][2] = {{{8, 20}, {40, 20}}, {{24, 8}, {24, 56}}};
    // Init, Start and End frame each stroke by itself; between a single Start and End the crossing
    // would count as one shape and keep 128.
    for (const auto& line : lines) {
        ASSERT_TRUE(r.GeometricLineInit(10, 0, 10, 1, 0.25));
        r.GeometricLineStart();
        r.GeometricLineDraw(line, 2, false);
        r.GeometricLineEnd();
    }
    EXPECT_EQ(frame.At(12, 20, 3), 128u) << "the first alone";
    EXPECT_EQ(frame.At(24, 50, 3), 128u) << "the second alone";
    // 128 + 128 x (255 - 128) / 255 = 191.75. The pixel lies in the first pen's rows 15 to 24 and
    // the second's columns 19 to 28.
    EXPECT_NEAR(frame.At(24, 20, 3), 192, 1) << "the second over the first";
    r.DeleteTexture(handle);
}

// No picture is laid down for the lines that hold NaN, infinities or coordinates whose squares
// overflow: the calls must return and the guards about the frame stay as they were. The single
// point has no segment at all.
TEST(GeometricLines, WildCoordinatesDrawNothingOutsideTheBuffer)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::vector<Point>> lines = {
        {{nan, 1}, {10, 10}, {1, 20}},
        {{inf, 0}, {-inf, 10}, {5, inf}},
        {{-1e30, -1e30}, {1e30, -1e30}, {1e30, 1e30}, {-1e30, 1e30}},
        {{-1e30, 5}, {1e30, 6}, {0, 1e30}},
        {{5, -1e300}, {6, 1e300}, {7, 5}},
        {{1000, 1000}, {2000, 1000}, {1500, 3000}},
        {{3, 3}},
    };
    Frame frame(32, 24);
    Rasterizer& r = *frame.rasterizer;
    const std::uint8_t texels[2 * 4] = {0, 0, 128, 128, 0, 255, 0, 255};
    const PixelSize size{2, 1};
    const TextureHandle handle = r.CreateTexture(true, &size, texels, 8, 1, 0, nullptr, 0);
    r.SetTexture(handle, nullptr, nullptr);
    r.SetTextureFilter(1, 2);
    for (const float width : {6.0f, 1e30f}) {
        for (const bool closed : {false, true}) {
            ASSERT_TRUE(r.GeometricLineInit(width, 0, 10, 1e-12, 0.25));
            r.GeometricLineStart();
            for (const auto& line : lines) {
                r.SetDrawPassFlag(false);
                r.GeometricLineDraw(line.data(), static_cast<std::uint32_t>(line.size()), closed);
                r.SetDrawPassFlag(true);
                r.SetZTestMode(ZTestMode::Equal);
                r.GeometricLineDraw(line.data(), static_cast<std::uint32_t>(line.size()), closed);
            }
            r.GeometricLineEnd();
        }
    }
    EXPECT_TRUE(frame.GuardsIntact());
    EXPECT_GT(frame.At(3, 3, 3), 0u) << "the dot is drawn";
    r.DeleteTexture(handle);
}

TEST(Inks, ASpotChannelAddedLaterPaintsLikeTheOthers)
{
    // The canvas grows the frame by one channel (new channels hold no ink: M - alpha) and
    // hands the rasterizer the new pixels.
    Frame frame(4, 1, ColorModel::Cmyk, 1, 4);
    const auto cyan = RasterTest::Cmyk8(255, 0, 0, 0, 128);
    frame.rasterizer->SetColor(cyan.data());
    const Rect all{0, 0, 4, 1};
    frame.rasterizer->FillRect(&all);
    // Four pixels of six bytes: five colour channels, then alpha. The frame has four colour
    // channels, so its index 4 is still alpha and moves to index 5.
    std::vector<std::uint8_t> grown(4 * 6);
    for (int x = 0; x < 4; ++x) {
        for (int c = 0; c < 4; ++c)
            grown[x * 6 + c] = static_cast<std::uint8_t>(frame.At(x, 0, c));
        grown[x * 6 + 4] = static_cast<std::uint8_t>(255 - frame.At(x, 0, 4));
        grown[x * 6 + 5] = static_cast<std::uint8_t>(frame.At(x, 0, 4));
    }
    // From here on the rasterizer draws into grown, so the checks below read that and not the
    // frame, and it must keep its place and size.
    ASSERT_TRUE(frame.rasterizer->UpdateChannelCount(5, grown.data()));
    EXPECT_EQ(frame.rasterizer->GetFrameBufferFormat().colorChannels, 5);
    EXPECT_FALSE(frame.rasterizer->UpdateChannelCount(3, grown.data())) << "channels never shrink";
    const auto spot = RasterTest::Cmyk8(0, 0, 0, 200, 255, 4);
    frame.rasterizer->SetColor(spot.data());
    const Rect left{0, 0, 2, 1};
    frame.rasterizer->FillRect(&left);
    EXPECT_EQ(grown[4], 200) << "the opaque spot's tint";
    EXPECT_EQ(grown[0], 0) << "and no process ink beneath it";
    EXPECT_EQ(grown[2 * 6 + 0], 255) << "the cyan beside stays";
    EXPECT_EQ(grown[2 * 6 + 4], 127) << "with no spot ink";
}

TEST(Inks, PremultiplyingRowsFollowsTheStorageRule)
{
    // RGB: c x a; inks and spot tints: M - (M - ink) x a; alpha 0 gives no ink on the way back.
    const struct
    {
        // Type 1 stores 200 x 128 / 255 = 100. Type 2 stores 255 - 55 x 128 / 255 = 227, and for
        // no ink 255 - 128 = 127. Full ink stays 255 at alpha 64, and alpha 0 stores 255 for type
        // 2 but 0 for type 1.
        int colorType;
        std::uint8_t value, alpha, premultiplied;
    } cases[] = {
        {1, 200, 128, 100},
        {1, 255, 0, 0},
        {2, 200, 128, 227},
        {2, 0, 128, 127},
        {8, 255, 64, 255},
        {2, 90, 0, 255},
    };
    for (const auto& c : cases) {
        std::uint8_t pixel[2] = {c.value, c.alpha};
        PremultiplyColors(c.colorType, 1, 1, pixel, pixel, 2, 1, 1);
        EXPECT_EQ(pixel[0], c.premultiplied) << c.colorType << " " << int(c.value) << " " << int(c.alpha);
        DepremultiplyColors(c.colorType, 1, 1, pixel, pixel, 2, 1, 1);
        // Alpha 0 keeps nothing of the colour, so 255 or 90 cannot come back. In the other rows
        // rounding costs at most 1: 100 x 255 / 128 = 199 for 200.
        const std::uint8_t back = c.alpha == 0 ? 0 : c.value; // no light, or no ink
        EXPECT_NEAR(pixel[0], back, 1) << c.colorType << " " << int(c.value) << " " << int(c.alpha);
    }
    const std::uint16_t wide[2] = {50000, 32768};
    std::uint16_t out[2];
    PremultiplyColors(2, 2, 1, wide, out, 4, 1, 1);
    // The product is rounded before it is subtracted: 15535 x 32768 / 65535 = 7767.6, so 7768 and
    // 57767.
    EXPECT_EQ(out[0], 65535 - static_cast<int>(std::lround((65535.0 - 50000) * 32768 / 65535)));
}

TEST(Triangles, MarkedSharedEdgesChangeNothing)
{
    // A fan handed over as a batch: the spokes are shared, the rim is not.
    Kestrum::TriangleList marked, plain;
    const int n = 90;
    for (int i = 0; i < n; ++i) {
        const double a0 = 2 * std::numbers::pi * i / n, a1 = 2 * std::numbers::pi * (i + 1) / n;
        // The mark 1 | 4 names the edge from the first to the second point and the one from the
        // third back to the first, both spokes. The rim, between the second and third, goes
        // unmarked in either orientation.
        const Point centre{20.2, 19.6}, p0{20.2 + 15 * std::cos(a0), 19.6 + 15 * std::sin(a0)},
            p1{20.2 + 15 * std::cos(a1), 19.6 + 15 * std::sin(a1)};
        // Alternate the orientation: the marks must follow it.
        if (i % 2)
            marked.Add(centre, p0, p1, 1 | 4), plain.Add(centre, p0, p1);
        else
            marked.Add(centre, p1, p0, 1 | 4), plain.Add(centre, p1, p0);
    }
    Frame a(40, 40), b(40, 40);
    const auto color = RasterTest::Rgb8(10, 200, 30, 200);
    a.rasterizer->SetColor(color.data());
    b.rasterizer->SetColor(color.data());
    a.rasterizer->DrawTriangleBatch(&marked, nullptr, 0);
    b.rasterizer->DrawTriangleBatch(&plain, nullptr, 0);
    a.rasterizer->FlushPrimitives();
    b.rasterizer->FlushPrimitives();
    EXPECT_EQ(a.Snapshot(), b.Snapshot());
    EXPECT_EQ(a.At(20, 20, 3), 200u);
}

TEST(Triangles, ShadedTrianglesShareTheirEdgesWithoutSeams)
{
    // Triangles in their own colours, as shaded triangle lists come: the diagonal they share
    // shows no backdrop, and after them paints blend normally again.
    Frame frame(16, 16);
    Rasterizer& r = *frame.rasterizer;
    const auto blue = RasterTest::Rgb8(0, 0, 255, 255);
    r.SetColor(blue.data());
    const Rect all{0, 0, 16, 16};
    r.FillRect(&all);
    const auto red = RasterTest::Rgb8(255, 0, 0, 255), green = RasterTest::Rgb8(0, 255, 0, 255);
    const Point lower[3] = {{1, 1}, {15, 15}, {1, 15}}, upper[3] = {{1, 1}, {15, 1}, {15, 15}};
    r.SetColor(red.data());
    // The two lists follow each other without a flush between them, so the shared edge has to hold
    // across a change of colour.
    r.FillTriangleList(lower, 3);
    r.SetColor(green.data());
    r.FillTriangleList(upper, 3);
    EXPECT_FALSE(r.GetFirstWinMode()) << "no bracket the canvas would see";
    r.FlushPrimitives();
    // Each triangle covers half of pixel (i, i). Blended independently they would leave half, then
    // a quarter of the blue, about 64; together they must leave none.
    for (int i = 1; i < 15; ++i)
        EXPECT_LE(frame.At(i, i, 0), 1u) << "no backdrop on the seam at " << i;
    const auto white = RasterTest::Rgb8(255, 255, 255, 128);
    r.SetColor(white.data());
    const Rect corner{1, 1, 2, 2};
    r.FillRect(&corner);
    EXPECT_GT(frame.At(1, 1, 0), 100u) << "a later paint is not held off by the triangles' claims";
}

TEST(GeometricLines, AButtEndInsideAnotherPartLeavesNoSeam)
{
    // A line that ends in the middle of another's pen, nearer to its own centre line there
    // than to the other's: the pixels its end crosses are the other's to fill, in either order
    // and at any place of the end within a pixel.
    const double h = 10;
    // With h = 10 this pen spans y from 20.3 to 40.3, so the rows 22 to 39 checked below lie
    // wholly inside it and must come out full whatever the other line does.
    const Point across[2] = {{10, 30.3}, {90, 30.3}};
    for (const std::uint8_t alpha : {255, 128}) {
        // The ends cover 0.6, 1 and 0.25 of the pixel row they fall in. For 33.4, row 33 would
        // read 0.6 x 255 = 153 if the ending line claimed it with its own coverage alone.
        for (const double end : {33.4, 34.0, 35.75}) {
            for (const bool endingFirst : {false, true}) {
                SCOPED_TRACE(testing::Message() << "alpha " << int{alpha} << ", end at " << end
                                                << (endingFirst ? ", drawn first" : ", drawn second"));
                Frame frame(100, 100);
                Rasterizer& r = *frame.rasterizer;
                const std::uint8_t texel[4] = {0, 0, alpha, alpha};
                const PixelSize size{1, 1};
                const TextureHandle handle = r.CreateTexture(true, &size, texel, 4, 1, 0, nullptr, 0);
                r.SetTexture(handle, nullptr, nullptr);
                const std::uint32_t butt = static_cast<std::uint32_t>(Kestrum::LineCap::Butt)
                    << Kestrum::TPenDescriptor::kCapShift;
                ASSERT_TRUE(r.GeometricLineInit(2 * h, butt, 10, 1, 0.25));
                r.GeometricLineStart();
                r.GeometricLinePrepare();
                const Point ending[2] = {{50.2, 80}, {50.2, end}};
                // In the translucent case this runs twice and must repeat the same lines, as the
                // second pass paints only where the depths are equal.
                const auto draw = [&] {
                    for (const Point* line : endingFirst ? std::array{ending, across} : std::array{across, ending})
                        r.GeometricLineDraw(line, 2, false);
                };
                if (alpha != 255) {
                    r.SetDrawPassFlag(false);
                    draw();
                    r.SetDrawPassFlag(true);
                    r.SetZTestMode(ZTestMode::Equal);
                }
                draw();
                r.GeometricLineEnd();
                for (int y = 22; y < 40; ++y)
                    for (int x = 20; x < 80; ++x)
                        ASSERT_NEAR(frame.At(x, y, 3), alpha, 1) << "at " << x << "," << y;
                r.DeleteTexture(handle);
            }
        }
    }
}
