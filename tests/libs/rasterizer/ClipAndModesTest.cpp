// Clip operations, first-win, depth and visibility queries.

#include "HeapPeak.h"
#include "RasterTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>

using namespace Raster;
using RasterTest::Frame;

namespace {

constexpr int kSize = 16;

struct Box
{
    int x0, y0, x1, y1;
    bool Contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    Rect AsRect() const { return {double(x0), double(y0), double(x1), double(y1)}; }
};

void Fill(Rasterizer& r, const Box& box)
{
    const Rect rect = box.AsRect();
    r.FillRect(&rect);
}

void PaintEverything(Frame& frame)
{
    const auto white = RasterTest::Rgb8(255, 255, 255, 255);
    frame.rasterizer->SetColor(white.data());
    Fill(*frame.rasterizer, {0, 0, kSize, kSize});
}

void ExpectPainted(Frame& frame, const std::function<bool(int, int)>& inside, const char* what)
{
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            ASSERT_EQ(frame.At(x, y, 3), inside(x, y) ? 255u : 0u) << what << " at " << x << "," << y;
}

// The clip becomes A, then B is drawn into it as the canvas does for each public mode.
void ClipToA(Rasterizer& r, const Box& a)
{
    r.SetClipDrawMode(true);
    r.ResetClip(ResetClipOp::Invisible);
    r.SetClipCombine(ClipCombine::Add);
    Fill(r, a);
    r.SetClipDrawMode(false);
}

} // namespace

TEST(Clip, CombineModesMatchSetAlgebra)
{
    const Box a{2, 2, 10, 10}, b{6, 4, 14, 12};
    const struct
    {
        const char* name;
        std::function<void(Rasterizer&)> drawB;
        std::function<bool(bool, bool)> expected;
    } modes[] = {
        {"intersect",
            [&](Rasterizer& r) {
                ASSERT_TRUE(r.BeginClipIntersect(3));
                Fill(r, b);
                r.EndClipIntersect(0, 0);
            },
            [](bool inA, bool inB) { return inA && inB; }},
        {"union",
            [&](Rasterizer& r) {
                r.SetClipCombine(ClipCombine::Add);
                Fill(r, b);
            },
            [](bool inA, bool inB) { return inA || inB; }},
        {"xor",
            [&](Rasterizer& r) {
                r.SetClipCombine(ClipCombine::Xor);
                Fill(r, b);
            },
            [](bool inA, bool inB) { return inA != inB; }},
        {"subtract",
            [&](Rasterizer& r) {
                r.SetClipCombine(ClipCombine::Subtract);
                Fill(r, b);
            },
            [](bool inA, bool inB) { return inA && !inB; }},
        {"replace",
            [&](Rasterizer& r) {
                r.ResetClip(ResetClipOp::Invisible);
                r.SetClipCombine(ClipCombine::Add);
                Fill(r, b);
            },
            [](bool, bool inB) { return inB; }},
    };
    for (const auto& mode : modes) {
        Frame frame(kSize, kSize);
        Rasterizer& r = *frame.rasterizer;
        ClipToA(r, a);
        r.SetClipDrawMode(true);
        mode.drawB(r);
        r.SetClipDrawMode(false);
        PaintEverything(frame);
        ExpectPainted(
            frame, [&](int x, int y) { return mode.expected(a.Contains(x, y), b.Contains(x, y)); }, mode.name);
    }
}

TEST(Clip, ResetAndStatesNestAsLayers)
{
    const Box a{2, 2, 10, 10}, c{6, 6, 14, 14};
    const struct
    {
        const char* name;
        bool bounded;
        std::function<bool(int, int)> expected;
    } cases[] = {
        {"bounded push", true, [&](int x, int y) { return a.Contains(x, y) && c.Contains(x, y); }},
        {"free push", false, [&](int x, int y) { return c.Contains(x, y); }},
    };
    for (const auto& test : cases) {
        Frame frame(kSize, kSize);
        Rasterizer& r = *frame.rasterizer;
        ClipToA(r, a);
        r.SetClipDrawMode(true);
        r.PushClipState(test.bounded); // starts invisible, combine add
        Fill(r, c);
        r.SetClipDrawMode(false);
        PaintEverything(frame);
        ExpectPainted(frame, test.expected, test.name);

        // Popping restores A; a copy keeps A; invert flips it.
        std::memset(frame.Pixels(), 0, kSize * kSize * 4);
        r.SetClipDrawMode(true);
        ASSERT_TRUE(r.PopClipState());
        r.PushClipStateCopy();
        r.ResetClip(ResetClipOp::Invert);
        r.SetClipDrawMode(false);
        PaintEverything(frame);
        ExpectPainted(
            frame, [&](int x, int y) { return !a.Contains(x, y); }, "inverted copy");
        ASSERT_TRUE(r.PopClipState());
        EXPECT_FALSE(r.PopClipState()) << "the base layer stays";
    }
}

TEST(FirstWin, AbuttingShapesLeaveNoSeamAndLaterPaintsLose)
{
    Frame frame(kSize, kSize);
    Rasterizer& r = *frame.rasterizer;
    const auto blue = RasterTest::Rgb8(0, 0, 255, 255);
    r.SetColor(blue.data());
    Fill(r, {0, 0, kSize, kSize});
    r.BeginFirstWinMode(nullptr);
    // Two triangles share the square's diagonal, which cuts pixels in half.
    const auto red = RasterTest::Rgb8(255, 0, 0, 255), green = RasterTest::Rgb8(0, 255, 0, 255);
    const Point lower[3] = {{1, 1}, {15, 15}, {1, 15}}, upper[3] = {{1, 1}, {15, 1}, {15, 15}};
    r.SetColor(red.data());
    r.FillPolygon({lower, {}, FillRule::NonZero});
    r.SetColor(green.data());
    r.FillPolygon({upper, {}, FillRule::NonZero});
    // A later paint over claimed pixels shows nowhere.
    const auto white = RasterTest::Rgb8(255, 255, 255, 255);
    r.SetColor(white.data());
    Fill(r, {1, 1, 15, 15});
    r.EndFirstWinMode(nullptr);
    for (int i = 1; i < 15; ++i) {
        EXPECT_LE(frame.At(i, i, 0), 1u) << "no backdrop on the seam at " << i;
        EXPECT_NEAR(frame.At(i, i, 1), 128, 1) << i;
        EXPECT_NEAR(frame.At(i, i, 2), 128, 1) << i;
    }
    EXPECT_EQ(frame.At(3, 10, 2), 255u);
    EXPECT_EQ(frame.At(10, 3, 1), 255u);
    EXPECT_EQ(frame.At(10, 3, 0), 0u) << "the white paint came too late";

    // After the end call, paints blend normally again.
    r.SetColor(white.data());
    Fill(r, {10, 2, 11, 3});
    EXPECT_EQ(frame.At(10, 2, 0), 255u);
}

TEST(FirstWin, EachBracketStartsUnclaimedWhereverTheLastOneClaimed)
{
    for (const int bytes : {1, 2}) {
        Frame frame(kSize, kSize, ColorModel::Rgb, bytes);
        Rasterizer& r = *frame.rasterizer;
        const auto grey = bytes == 1 ? RasterTest::Rgb8(90, 90, 90, 255) : RasterTest::Rgb16(9000, 9000, 9000, 65535);
        const auto white
            = bytes == 1 ? RasterTest::Rgb8(255, 255, 255, 255) : RasterTest::Rgb16(65535, 65535, 65535, 65535);
        // Claims in two corners that share no row and no column.
        r.BeginFirstWinMode(nullptr);
        r.SetColor(grey.data());
        Fill(r, {1, 1, 4, 4});
        Fill(r, {10, 9, 15, 14});
        r.EndFirstWinMode(nullptr);
        // The second paint of the next bracket is the first to read claims.
        r.BeginFirstWinMode(nullptr);
        r.SetColor(white.data());
        Fill(r, {0, 15, 1, 16});
        Fill(r, {0, 0, kSize, kSize});
        r.EndFirstWinMode(nullptr);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                ASSERT_EQ(frame.At(x, y, 0), bytes == 1 ? 255u : 65535u) << bytes << " bytes at " << x << "," << y;
    }
}

TEST(FirstWin, AnImageSizedSquareOnALargeTileClaimsOnlyWhatItCovers)
{
    // One tile of a 20,000 pixel wide page at the default limit of 64 MiB, and a square of
    // 1,100 pixels turned by 0.3 radian, in two translucent triangles that share a diagonal
    // crossing some thirty blocks of claims.
    Frame frame(20000, 838);
    Rasterizer& r = *frame.rasterizer;
    const double c = std::cos(0.3) * 1100, s = std::sin(0.3) * 1100;
    const Point a{9000, -250}, b{9000 + c, -250 + s}, d{9000 - s, -250 + c}, e{9000 + c - s, -250 + s + c};
    const Point lower[3] = {a, e, d}, upper[3] = {a, b, e};
    const auto red = RasterTest::Rgb8(255, 0, 0, 128), green = RasterTest::Rgb8(0, 255, 0, 128);
    const auto white = RasterTest::Rgb8(255, 255, 255, 255);
    const RasterTest::HeapPeak peak;
    r.BeginFirstWinMode(nullptr);
    r.SetColor(red.data());
    r.FillPolygon({lower, {}, FillRule::NonZero});
    r.SetColor(green.data());
    r.FillPolygon({upper, {}, FillRule::NonZero});
    // Later paints over the claimed square show nowhere.
    r.SetColor(white.data());
    r.FillPolygon({lower, {}, FillRule::NonZero});
    r.FillPolygon({upper, {}, FillRule::NonZero});
    r.EndFirstWinMode(nullptr);
    // Claims and backdrops over the whole tile took 96 MiB; the square's blocks take a few.
    EXPECT_LT(peak.Growth(), std::size_t{12} << 20);

    for (double t = 0.02; t < 0.98; t += 0.01) {
        // The seam, in the tile: half of each translucent paint, no backdrop, no white.
        const int x = static_cast<int>(a.x + t * (e.x - a.x)), y = static_cast<int>(a.y + t * (e.y - a.y));
        if (y < 0 || y >= frame.Height())
            continue;
        EXPECT_NEAR(frame.At(x, y, 3), 128, 1) << x << "," << y;
        EXPECT_NEAR(frame.At(x, y, 1) + frame.At(x, y, 2), 128, 2) << x << "," << y;
        EXPECT_EQ(frame.At(x, y, 0), 0u) << x << "," << y;
    }
    EXPECT_EQ(frame.At(8900, 600, 2), 128u) << "inside the lower triangle: red";
    EXPECT_EQ(frame.At(9500, 300, 1), 128u) << "inside the upper triangle: green";
    EXPECT_EQ(frame.At(8000, 300, 3), 0u) << "outside the square";
}

TEST(Depth, DepthOrderedShapesGiveOnePictureInAnyOrder)
{
    const struct
    {
        Box box;
        std::uint32_t z;
        std::vector<std::uint8_t> color;
    } shapes[] = {
        {{1, 1, 9, 9}, 300, RasterTest::Rgb8(255, 0, 0, 255)},
        {{5, 3, 14, 12}, 100, RasterTest::Rgb8(0, 255, 0, 160)},
        {{3, 6, 12, 15}, 200, RasterTest::Rgb8(0, 0, 255, 255)},
    };
    std::vector<int> order = {0, 1, 2};
    std::vector<std::uint8_t> reference;
    do {
        Frame frame(kSize, kSize);
        Rasterizer& r = *frame.rasterizer;
        r.BeginZBuffer();
        r.ClearZBuffer(nullptr, 65535);
        r.SetZTestMode(ZTestMode::LessEqual);
        // The nearest shape is translucent, so it must be drawn last whatever the order:
        // first a depth-only pass, then colour where depth equals.
        r.SetDrawPassFlag(false);
        for (const int i : order) {
            r.SetZValue(shapes[i].z);
            Fill(r, shapes[i].box);
        }
        r.SetDrawPassFlag(true);
        r.SetZTestMode(ZTestMode::Equal);
        for (const int i : order) {
            r.SetColor(shapes[i].color.data());
            r.SetZValue(shapes[i].z);
            Fill(r, shapes[i].box);
        }
        r.EndZBuffer();
        if (reference.empty())
            reference = frame.Snapshot();
        else
            EXPECT_EQ(frame.Snapshot(), reference) << order[0] << order[1] << order[2];
    } while (std::next_permutation(order.begin(), order.end()));
    // The translucent green lies in front of red and blue where they meet.
    Frame check(kSize, kSize);
    std::memcpy(check.Pixels(), reference.data(), reference.size());
    EXPECT_EQ(check.At(6, 6, 1), 160u);
    EXPECT_EQ(check.At(2, 2, 2), 255u) << "red alone";
    EXPECT_EQ(check.At(4, 13, 0), 255u) << "blue alone";
}

TEST(Queries, CountVisiblePixelsAndChangeNothing)
{
    Frame frame(kSize, kSize);
    Rasterizer& r = *frame.rasterizer;
    ClipToA(r, {0, 0, 8, kSize});
    const PixelRect scissor{0, 2, kSize, kSize};
    r.SetScissorRect(&scissor);
    PaintEverything(frame);
    const auto before = frame.Snapshot();
    ASSERT_TRUE(r.ReserveQueries(4));
    r.BeginQuery(2);
    const auto red = RasterTest::Rgb8(255, 0, 0, 255);
    r.SetColor(red.data());
    Fill(r, {4, 0, 12, 6}); // 4 x 4 visible pixels
    Fill(r, {4, 4, 12, 10}); // 4 x 6 visible, 4 x 2 of them counted already
    r.EndQuery();
    std::uint32_t result = 0;
    ASSERT_TRUE(r.GetQueryResult(&result, 2, true));
    EXPECT_EQ(result, 4u * 8u);
    EXPECT_EQ(frame.Snapshot(), before);
    EXPECT_FALSE(r.GetQueryResult(&result, 9, true));
}

TEST(Depth, TexturedTrianglesTestTheirOwnDepthAndShareEdgesWithoutSeams)
{
    Frame frame(kSize, kSize);
    Rasterizer& r = *frame.rasterizer;
    const auto blue = RasterTest::Rgb8(0, 0, 255, 255);
    r.SetColor(blue.data());
    Fill(r, {0, 0, kSize, kSize});
    // A 2 x 1 texture, red left and green right, mapped over the square's width.
    const std::uint8_t texels[2 * 4] = {0, 0, 255, 255, 0, 255, 0, 255};
    const PixelSize size{2, 1};
    const TextureHandle handle = r.CreateTexture(true, &size, texels, 8, 1, 0, nullptr, 0);
    r.SetTexture(handle, nullptr, nullptr);
    const Transform toUnit{1.0 / 16, 0, 0, 0, 1.0 / 16, 0}; // texture triangles are in pixels
    r.SetTextureTransform(&toUnit);
    r.BeginZBuffer();
    r.ClearZBuffer(nullptr, 65535);
    Kestrum::TriangleList triangles, uv;
    // The square as two triangles sharing the diagonal, depth falling from left to right.
    const Point a{0, 0}, b{16, 0}, c{16, 16}, d{0, 16};
    Kestrum::Triangle lower, upper;
    lower.v[0] = a, lower.v[1] = c, lower.v[2] = d;
    lower.z[0] = 20000, lower.z[1] = 10000, lower.z[2] = 20000;
    upper.v[0] = a, upper.v[1] = b, upper.v[2] = c;
    upper.z[0] = 20000, upper.z[1] = 10000, upper.z[2] = 10000;
    for (const auto& t : {lower, upper}) {
        triangles.Add(t);
        uv.Add(t);
    }
    r.SetZTestMode(ZTestMode::Always);
    r.DrawTriangleListZT(triangles, uv);
    r.EndZBuffer();
    for (int i = 0; i < kSize; ++i)
        EXPECT_LE(frame.At(i, i, 0), 1u) << "no backdrop on the shared edge at " << i;
    EXPECT_EQ(frame.At(2, 8, 2), 255u) << "left: red texel";
    EXPECT_EQ(frame.At(13, 8, 1), 255u) << "right: green texel";

    // Mode 1 keeps the nearer of two overlapping triangles whatever the order; each texture
    // transform sends the whole triangle to one texel.
    for (const bool nearFirst : {true, false}) {
        Frame f(kSize, kSize);
        Rasterizer& q = *f.rasterizer;
        q.BeginZBuffer();
        q.ClearZBuffer(nullptr, 65535);
        q.SetZTestMode(ZTestMode::LessEqual);
        q.SetTexture(handle, nullptr, nullptr);
        const Transform left{0, 0, 0.25, 0, 0, 0.5}, right{0, 0, 0.75, 0, 0, 0.5};
        Kestrum::TriangleList one, coords;
        Kestrum::Triangle t;
        t.v[0] = {0, 0}, t.v[1] = {16, 0}, t.v[2] = {0, 16};
        one.Add(t);
        coords.Add(t);
        auto draw = [&](const Transform& texture, double z) {
            one[0].z[0] = one[0].z[1] = one[0].z[2] = z;
            q.SetTextureTransform(&texture);
            q.DrawTriangleListZT(one, coords);
        };
        if (nearFirst)
            draw(left, 100), draw(right, 200);
        else
            draw(right, 200), draw(left, 100);
        EXPECT_EQ(f.At(3, 3, 2), 255u) << "the near, red triangle wins, near first " << nearFirst;
        EXPECT_EQ(f.At(3, 3, 1), 0u);
        q.EndZBuffer();
    }
    r.DeleteTexture(handle);
}
