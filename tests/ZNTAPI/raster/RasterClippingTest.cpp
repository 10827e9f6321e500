/*
 * Checks clipping, depth, visibility queries, markers and tiling of a raster canvas by drawing
 * simple shapes and reading the pixels back. Each test builds its own fixture and calls
 * SetFirstTile before it draws anything; state then changes through brackets whose identifiers are
 * handed back to BracketClose. The clip tests share one layout: DrawClip shapes the clip from two
 * overlapping rectangles, VisibleProbes floods the canvas, and the alpha at four columns is
 * compared with a set predicate. The other tests compare pixels, alpha sums or query counts with
 * values worked out from the geometry.
 */
#include "RasterFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

using namespace RasterTest;
using Kw::ComPtr;

namespace {

// Two rectangles side by side on a 60 x 20 canvas, overlapping in x 20..30. The probe
// columns sample A only, both, B only and neither.
constexpr int kWidth = 60, kHeight = 20;
// Parallel to kRegions: entry i there says which rectangles cover column kProbes[i], so the two
// arrays must change together. No probe sits on an edge (0, 20, 30 or 50), which keeps edge
// rounding out of the results.
constexpr int kProbes[] = {10, 25, 40, 55};

struct Region
{
    // Membership in A, x 0..30, and in B, x 20..50. The predicates in the tests take this pair and
    // say whether paint should show there.
    bool a, b;
};
constexpr Region kRegions[] = {{true, false}, {true, true}, {false, true}, {false, false}};

// Combines the rectangle left..right, over the full canvas height, with the current clip. The fill
// between open and close goes into the clip and not onto the canvas: the probes outside the
// resulting clip still expect alpha 0. A failed ASSERT returns from this helper only, so the
// calling test carries on.
void DrawClip(RasterFixture& f, tovuZNTClipCombineMode mode, double left, double right)
{
    LONG id = -1;
    ASSERT_EQ(f.canvas->BracketOpenClippingDraw(mode, &id), S_OK);
    f.FillRect(left, 0, right, kHeight, f.Rgb(0, 0, 0).Get());
    ASSERT_EQ(f.canvas->BracketClose(id), S_OK);
}

// The alpha of each probe after the whole canvas is filled opaque.
std::vector<int> VisibleProbes(RasterFixture& f)
{
    // The fill covers the whole canvas, so a probe that stays transparent can only have been held
    // back by the clip.
    f.FillRect(0, 0, kWidth, kHeight, f.Rgb(255, 0, 0).Get());
    int width = 0, height = 0;
    const auto pixels = f.Pixels(width, height);
    std::vector<int> alphas;
    // Samples row 10, halfway down, at four bytes per pixel with alpha last. For x = 25 and width
    // 60 the index is (600 + 25) * 4 + 3 = 2503.
    for (const int x : kProbes)
        alphas.push_back(pixels[(10 * width + x) * 4 + 3]);
    return alphas;
}

} // namespace

// Sets the clip to A, combines B with it in each mode and compares the visible probes with the
// matching set operation. For xor, column 25 lies in both rectangles, so the predicate gives false
// and alpha must be 0, while columns 10 and 40 must be 255.
TEST(RasterClipping, ClippingDrawsFollowSetAlgebra)
{
    const struct
    {
        tovuZNTClipCombineMode mode;
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers and the table
        // needs no std::function.
        bool (*visible)(Region);
    } cases[] = {
        {tovuZNTClipCombineModeIntersect, "intersect", [](Region r) { return r.a && r.b; }},
        {tovuZNTClipCombineModeUnion, "union", [](Region r) { return r.a || r.b; }},
        {tovuZNTClipCombineModeXor, "xor", [](Region r) { return r.a != r.b; }},
        {tovuZNTClipCombineModeSubtract, "subtract", [](Region r) { return r.a && !r.b; }},
        {tovuZNTClipCombineModeReplace, "replace", [](Region r) { return r.b; }},
    };
    for (const auto& c : cases) {
        RasterFixture f(kWidth, kHeight);
        ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
        // Replace makes the starting clip exactly A, whatever the canvas began with; only the
        // second call uses the mode under test.
        DrawClip(f, tovuZNTClipCombineModeReplace, 0, 30);
        DrawClip(f, c.mode, 20, 50);
        const auto alphas = VisibleProbes(f);
        for (std::size_t i = 0; i < std::size(kRegions); ++i)
            EXPECT_EQ(alphas[i], c.visible(kRegions[i]) ? 255 : 0) << c.name << " at x = " << kProbes[i];
    }
}

// SetClipCombineMode takes no shape: the operand is the whole canvas, so B plays no part in the
// predicates. Starting from A, xor leaves everything outside A, subtract leaves nothing, and union
// and replace both leave everything. The undefined mode 7 must be refused with the clip still at
// A.
TEST(RasterClipping, CombineModesActOnTheWholeClip)
{
    const struct
    {
        tovuZNTClipCombineMode mode;
        HRESULT status;
        bool (*visible)(Region);
    } cases[] = {
        {tovuZNTClipCombineModeIntersect, S_OK, [](Region r) { return r.a; }},
        {tovuZNTClipCombineModeUnion, S_OK, [](Region) { return true; }},
        {tovuZNTClipCombineModeXor, S_OK, [](Region r) { return !r.a; }},
        {tovuZNTClipCombineModeSubtract, S_OK, [](Region) { return false; }},
        {tovuZNTClipCombineModeReplace, S_OK, [](Region) { return true; }},
        {static_cast<tovuZNTClipCombineMode>(7), E_INVALIDARG, [](Region r) { return r.a; }},
    };
    for (const auto& c : cases) {
        RasterFixture f(kWidth, kHeight);
        ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
        DrawClip(f, tovuZNTClipCombineModeReplace, 0, 30);
        // EXPECT instead of ASSERT lets the loop go on to the pixels, which show whether a
        // rejected mode left the clip alone.
        EXPECT_EQ(f.canvas->SetClipCombineMode(c.mode), c.status) << c.mode;
        const auto alphas = VisibleProbes(f);
        for (std::size_t i = 0; i < std::size(kRegions); ++i)
            EXPECT_EQ(alphas[i], c.visible(kRegions[i]) ? 255 : 0) << "mode " << c.mode << " at x = " << kProbes[i];
    }
}

// Each state is tested twice on separate canvases: first for what it lets through while open, then
// for whether closing it brings back the clip that was set before it.
TEST(RasterClipping, ClippingStatesSaveAndRestoreTheClip)
{
    const struct
    {
        LONG mode;
        bool (*visible)(Region);
    } cases[] = {
        {tovuZNTClippingStateNothingVisible, [](Region) { return false; }},
        {tovuZNTClippingStateEverythingVisible, [](Region) { return true; }},
        {tovuZNTClippingStateKeep, [](Region r) { return r.a; }},
        {tovuZNTClippingStateNothingVisibleInside, [](Region) { return false; }},
        // Bounded by the outer clip, unlike mode 2.
        {tovuZNTClippingStateEverythingVisibleInside, [](Region r) { return r.a; }},
    };
    for (const auto& c : cases) {
        RasterFixture f(kWidth, kHeight);
        ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
        DrawClip(f, tovuZNTClipCombineModeReplace, 0, 30);
        LONG state = -1;
        ASSERT_EQ(f.canvas->BracketOpenClippingState(c.mode, &state), S_OK);
        const auto inside = VisibleProbes(f);
        for (std::size_t i = 0; i < std::size(kRegions); ++i)
            EXPECT_EQ(inside[i], c.visible(kRegions[i]) ? 255 : 0) << "mode " << c.mode << " at x = " << kProbes[i];
        ASSERT_EQ(f.canvas->BracketClose(state), S_OK);

        // After the close only A takes paint, whatever was visible inside.
        RasterFixture g(kWidth, kHeight);
        ASSERT_EQ(g.canvas->SetFirstTile(nullptr), S_OK);
        DrawClip(g, tovuZNTClipCombineModeReplace, 0, 30);
        ASSERT_EQ(g.canvas->BracketOpenClippingState(c.mode, &state), S_OK);
        // Widens the clip inside the bracket so that the restore has something to undo. In the
        // keep state the clip becomes A or B; if the close did not restore A, column 40 would come
        // out opaque.
        DrawClip(g, tovuZNTClipCombineModeUnion, 20, 50);
        ASSERT_EQ(g.canvas->BracketClose(state), S_OK);
        const auto after = VisibleProbes(g);
        for (std::size_t i = 0; i < std::size(kRegions); ++i)
            EXPECT_EQ(after[i], kRegions[i].a ? 255 : 0) << "after mode " << c.mode << " at x = " << kProbes[i];
    }
    RasterFixture f(kWidth, kHeight);
    // Starts at 0 so that the -1 checked below must have been written by the failing call.
    LONG id = 0;
    EXPECT_EQ(f.canvas->BracketOpenClippingState(5, &id), E_INVALIDARG);
    EXPECT_EQ(id, -1);
}

// Graphic states defer their clip save; a group opened inside one must not take it over.
TEST(RasterClipping, AClipInAGroupInAGraphicStateLeavesTheOuterClip)
{
    RasterFixture f(kWidth, kHeight);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    // The outer clip A is itself a save, which a stray restore would drop.
    LONG outer = -1;
    ASSERT_EQ(f.canvas->BracketOpenClippingState(tovuZNTClippingStateKeep, &outer), S_OK);
    // Drawn inside the outer bracket, so A belongs to that level and has to survive until the
    // bracket is closed at the end.
    DrawClip(f, tovuZNTClipCombineModeReplace, 0, 30);
    LONG state = -1, group = -1;
    ASSERT_EQ(f.canvas->BracketOpenGraphicState(&state), S_OK);
    ASSERT_EQ(f.canvas->BracketOpenIsolatedGroup(1.0, tovuZNTGroupBlendingModeNormal, &group), S_OK);
    // Replaces the clip with B within the group only. The blue fill then covers x 20..50 of the
    // group, and composing it through A leaves x 20..30 on the canvas.
    DrawClip(f, tovuZNTClipCombineModeReplace, 20, 50);
    f.FillRect(0, 0, kWidth, kHeight, f.Rgb(0, 0, 255).Get());
    ASSERT_EQ(f.canvas->BracketClose(group), S_OK);
    int width = 0, height = 0;
    auto pixels = f.Pixels(width, height);
    // The group painted B, and its composition was clipped to A.
    EXPECT_EQ(pixels[(10 * width + 10) * 4 + 3], 0);
    // Pixels are stored blue, green, red, alpha, so offset 0 is the blue that the group painted
    // where A and B overlap.
    EXPECT_EQ(pixels[(10 * width + 25) * 4 + 0], 255);
    EXPECT_EQ(pixels[(10 * width + 40) * 4 + 3], 0);
    ASSERT_EQ(f.canvas->BracketClose(state), S_OK);

    pixels.clear();
    // With group and graphic state closed, the clip must be A again: green reaches columns 10 and
    // 25, covering the blue left at 25. Had B leaked out of the group, column 40 would be green;
    // had the outer save been dropped, the clip might no longer be A.
    f.FillRect(0, 0, kWidth, kHeight, f.Rgb(0, 255, 0).Get());
    pixels = f.Pixels(width, height);
    for (std::size_t i = 0; i < std::size(kRegions); ++i) {
        const BYTE* p = &pixels[(10 * width + kProbes[i]) * 4];
        EXPECT_EQ(p[3], kRegions[i].a ? 255 : 0) << kProbes[i];
        EXPECT_EQ(p[1], kRegions[i].a ? 255 : 0) << kProbes[i];
    }
    EXPECT_EQ(f.canvas->BracketClose(outer), S_OK);
}

// The rectangle's edges are 10 and 20. The near edge gives 10 - 0.5 = 9.5, which rounds to the
// even 10, and the far edge gives 20 + 1 + 0.5 = 21.5, which rounds to 22, so the range is not
// symmetric about the rectangle.
TEST(RasterClipping, TheScissorReachesOnePixelAndAHalfBeyondTheActiveRectangle)
{
    RasterFixture f(40, 40);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    Kestrum::DRect active(10, 10, 20, 20);
    ASSERT_EQ(f.canvas->SetActiveRectInDeviceUnits(&active), S_OK);
    f.FillRect(0, 0, 40, 40, f.Rgb(0, 0, 0).Get());
    int width = 0, height = 0;
    // Row 15 and column 15 both cross the inside of the expected square, so each scan below tests
    // the limits of one axis alone.
    const auto pixels = f.Pixels(width, height);
    // (10, 10, 20, 20) + 1 on the far sides, 0.5 round, halves to even: 10 .. 22.
    for (int x = 0; x < width; ++x)
        EXPECT_EQ(pixels[(15 * width + x) * 4 + 3], x >= 10 && x < 22 ? 255 : 0) << x;
    for (int y = 0; y < height; ++y)
        EXPECT_EQ(pixels[(y * width + 15) * 4 + 3], y >= 10 && y < 22 ? 255 : 0) << y;
}

// A square at depth 10 hides part of two probes launched at depth 20. The probe spans x 10..40, of
// which x 10..20 is hidden, leaving x 20..40 over 20 rows.
TEST(RasterVisibilityQuery, CountsTheUncoveredAreaAndPaintsNothing)
{
    RasterFixture f(40, 20);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    auto raster = f.canvas.As<IZNTRasterCanvas>();
    LONG zbuffer = -1;
    ASSERT_EQ(raster->BracketOpenZBufferDraw(-1, &zbuffer), S_OK);
    ASSERT_EQ(raster->put_ZValue(10), S_OK);
    f.FillRect(0, 0, 20, 20, f.Rgb(255, 0, 0).Get());
    // The queries are tested at the current depth, so this has to be set after the near square is
    // drawn and before they are launched.
    ASSERT_EQ(raster->put_ZValue(20), S_OK);
    int width = 0, height = 0;
    // Taken before any query is launched, as the reference for the check that probing leaves the
    // pixels unchanged.
    const auto before = f.Pixels(width, height);

    LONG count = 0;
    ASSERT_EQ(f.canvas->GetMaxVisibilityQueryCount(&count), S_OK);
    EXPECT_EQ(count, 65535);
    Kestrum::DRect probe(10, 0, 40, 20);
    ASSERT_EQ(f.canvas->LaunchRectVisibilityQuery(0, &probe), S_OK);
    auto path = f.Path();
    ASSERT_EQ(path->AddRect(&probe), S_OK);
    // Uses the last valid slot, 65534, while the rectangle query uses slot 0, so both ends of the
    // range are covered. The path holds the same rectangle and must give the same count.
    ASSERT_EQ(f.canvas->LaunchPathVisibilityQuery(count - 1, path.Get(), tovuZNTPaintOpFill), S_OK);
    // The farther probe passes only where the nearer square is not: 20 x 20 pixels.
    LONG result = 0;
    EXPECT_EQ(f.canvas->GetVisibilityQueryResult(0, VARIANT_TRUE, &result), S_OK);
    EXPECT_EQ(result, 400);
    EXPECT_EQ(f.canvas->GetVisibilityQueryResult(count - 1, VARIANT_TRUE, &result), S_OK);
    EXPECT_EQ(result, 400);
    EXPECT_EQ(f.Pixels(width, height), before);

    // The rasterizer has as many slots as the count: the id equal to it has none.
    for (const LONG bad : {LONG{-1}, count, count + 1})
        EXPECT_EQ(f.canvas->LaunchRectVisibilityQuery(bad, &probe), E_INVALIDARG) << bad;
    EXPECT_EQ(f.canvas->GetVisibilityQueryResult(7, VARIANT_TRUE, &result), S_OK) << "a reserved, unused slot";
    // An identifier out of range is not an error when reading: the call gives S_FALSE and
    // overwrites the earlier 400 with -1. Launching with the same identifier is refused with
    // E_INVALIDARG.
    EXPECT_EQ(f.canvas->GetVisibilityQueryResult(-1, VARIANT_TRUE, &result), S_FALSE);
    EXPECT_EQ(result, -1);
    ASSERT_EQ(f.canvas->BracketClose(zbuffer), S_OK);
}

// Draws three overlapping rectangles in several orders and compares every pixel with a model
// computed on the CPU. At (25, 10) all three overlap and green, at depth 10, must show; at (25, 2)
// green is absent and blue, at depth 20, beats red at 30.
TEST(RasterZBuffer, NearerShapesWinInAnyOrder)
{
    struct Shape
    {
        double left, top, right, bottom;
        ULONG z;
        BYTE red, green, blue;
    };
    const Shape shapes[]
        = {{0, 0, 30, 20, 30, 255, 0, 0}, {10, 5, 40, 25, 10, 0, 255, 0}, {20, 0, 50, 30, 20, 0, 0, 255}};
    // Expected: each pixel shows the nearest shape that covers it.
    const auto expected = [&](int x, int y) -> const Shape* {
        const Shape* best = nullptr;
        // Edges are half open, matching whole-pixel coverage: a shape with right = 30 last covers
        // column 29. The three depths differ, so the strict comparison never has to settle a tie.
        for (const auto& s : shapes)
            if (x >= s.left && x < s.right && y >= s.top && y < s.bottom && (!best || s.z < best->z))
                best = &s;
        return best;
    };
    // The last order runs from nearest to farthest, so painting later shapes over earlier ones
    // would give the wrong picture there; the depth test has to reject pixels.
    for (const std::array<int, 3> order : {std::array{0, 1, 2}, std::array{2, 1, 0}, std::array{1, 2, 0}}) {
        RasterFixture f(50, 30);
        ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
        auto raster = f.canvas.As<IZNTRasterCanvas>();
        LONG id = -1;
        ASSERT_EQ(raster->BracketOpenZBufferDraw(-1, &id), S_OK);
        for (const int i : order) {
            const Shape& s = shapes[i];
            ASSERT_EQ(raster->put_ZValue(s.z), S_OK);
            f.FillRect(s.left, s.top, s.right, s.bottom, f.Rgb(s.red, s.green, s.blue).Get());
        }
        ASSERT_EQ(f.canvas->BracketClose(id), S_OK);
        int width = 0, height = 0;
        const auto pixels = f.Pixels(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const BYTE* p = &pixels[(y * width + x) * 4];
                const Shape* s = expected(x, y);
                // ASSERT stops at the first wrong pixel instead of reporting up to 1500 of them
                // for each order.
                ASSERT_EQ(p[3], s ? 255 : 0) << x << ", " << y;
                if (s) {
                    ASSERT_TRUE(p[0] == s->blue && p[1] == s->green && p[2] == s->red) << x << ", " << y;
                }
            }
    }
}

// A shape passes when its depth is less than or equal to the cleared one: at clear depth 100, a
// shape at 100 is painted and one at 150 is not. Zero is a real clear depth and not a request for
// the default, so a shape at 1 stays hidden.
TEST(RasterZBuffer, TheBracketStartsAtTheDepthItIsOpenedWith)
{
    struct Case
    {
        LONG clearZ;
        ULONG z;
        bool painted;
    };
    // A negative clear depth is the default 65534; one above 65535 is the farthest, 65535.
    const Case cases[] = {{100, 150, false}, {100, 100, true}, {-5, 65534, true}, {-5, 70000, false},
        {70000, 70000, true}, {0, 1, false}};
    for (const auto& c : cases) {
        RasterFixture f(10, 10);
        ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
        auto raster = f.canvas.As<IZNTRasterCanvas>();
        LONG id = -1;
        ASSERT_EQ(raster->BracketOpenZBufferDraw(c.clearZ, &id), S_OK);
        ASSERT_EQ(raster->put_ZValue(c.z), S_OK);
        f.FillRect(0, 0, 10, 10, f.Rgb(0, 0, 0).Get());
        ASSERT_EQ(f.canvas->BracketClose(id), S_OK);
        int width = 0, height = 0;
        const auto pixels = f.Pixels(width, height);
        EXPECT_EQ(pixels[(5 * width + 5) * 4 + 3], c.painted ? 255 : 0) << c.clearZ << ", " << c.z;
    }
}

// Covers the reported maximum, depth calls that have no effect and depths above the range. Calls
// without an active z-buffer give S_FALSE, which is a success code, so a caller testing only for
// failure will not notice them.
TEST(RasterZBuffer, ValuesAreClampedAndTheBracketRespectsOtherModes)
{
    RasterFixture f(20, 20);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    auto raster = f.canvas.As<IZNTRasterCanvas>();
    ULONG maximum = 0;
    ASSERT_EQ(raster->get_MaxZValue(&maximum), S_OK);
    EXPECT_EQ(maximum, 65534u);
    EXPECT_EQ(raster->put_ZValue(5), S_FALSE) << "no z-buffer bracket is open";

    LONG wire = -1, zbuffer = -1;
    ASSERT_EQ(f.canvas->BracketOpenWireMode(f.Rgb(0, 0, 0).Get(), &wire), S_OK);
    EXPECT_EQ(raster->BracketOpenZBufferDraw(-1, &zbuffer), S_FALSE);
    EXPECT_GE(zbuffer, 0) << "an inactive bracket still takes an identifier";
    EXPECT_EQ(raster->put_ZValue(5), S_FALSE);
    ASSERT_EQ(f.canvas->BracketClose(wire), S_OK);

    // 70000 is the farthest depth: a shape drawn with it hides behind the cleared 65534.
    ASSERT_EQ(raster->BracketOpenZBufferDraw(-1, &zbuffer), S_OK);
    ASSERT_EQ(raster->put_ZValue(70000), S_OK);
    f.FillRect(0, 0, 20, 20, f.Rgb(0, 0, 0).Get());
    // Equal to the cleared depth, so this fill passes. It covers only the left half, which leaves
    // column 15 to show that the first fill was hidden.
    ASSERT_EQ(raster->put_ZValue(65534), S_OK);
    f.FillRect(0, 0, 10, 20, f.Rgb(0, 0, 0).Get());
    ASSERT_EQ(f.canvas->BracketClose(zbuffer), S_OK);
    int width = 0, height = 0;
    const auto pixels = f.Pixels(width, height);
    EXPECT_EQ(pixels[(10 * width + 5) * 4 + 3], 255);
    EXPECT_EQ(pixels[(10 * width + 15) * 4 + 3], 0);
}

// With radius 20 and outline width 4 the marker reaches out to 22, an area of about 1520.5 pixels,
// and the tolerance of 0.5% is about 7.6. The two samples then check the colours, which the area
// cannot tell apart.
TEST(RasterMarker, FastMarkersHaveTheAreaOfTheirRing)
{
    RasterFixture f(80, 80);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    Kestrum::DPoint centre{40, 40};
    ASSERT_EQ(
        f.canvas->DrawCircularMarker(&centre, nullptr, 20, f.Rgb(255, 0, 0).Get(), 4, f.Rgb(0, 0, 255).Get()), S_OK);
    int width = 0, height = 0;
    const auto pixels = f.Pixels(width, height);
    // The outline is the ring r +- w/2 over the fill: everything lies within r + w/2.
    EXPECT_NEAR(AlphaSum(pixels), std::numbers::pi * 22 * 22, std::numbers::pi * 22 * 22 * 0.005);
    const BYTE* middle = &pixels[(40 * width + 40) * 4];
    EXPECT_EQ(middle[2], 255);
    EXPECT_EQ(middle[0], 0);
    // Column 60 is the centre plus the radius, the middle of the ring that spans radii 18 to 22,
    // so it is pure outline colour.
    const BYTE* ring = &pixels[(40 * width + 60) * 4];
    EXPECT_EQ(ring[0], 255);
    EXPECT_EQ(ring[2], 0);
}

// Scaling only x by 2 turns the circle into an ellipse centred at (50, 30). It spans x 10..90 and
// y 10..50, inside the 100 x 60 canvas, so no area is lost at the edges.
TEST(RasterMarker, AStretchedPageDrawsTheMarkerAsAPath)
{
    RasterFixture f(100, 60);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    ASSERT_EQ(f.canvas->PageTransformScale(2, 1), S_OK);
    Kestrum::DPoint centre{25, 30};
    ASSERT_EQ(f.canvas->DrawCircularMarker(&centre, nullptr, 20, f.Rgb(0, 0, 0).Get(), 0, nullptr), S_OK);
    int width = 0, height = 0;
    // An ellipse of radii 40 and 20, flattened within a quarter pixel.
    const double area = std::numbers::pi * 40 * 20;
    EXPECT_NEAR(AlphaSum(f.Pixels(width, height)), area, area * 0.01);
}

// The tile count rounds up on each axis: 1000 / 256 gives 4 columns and 500 / 256 gives 2 rows.
// The two rejected sizes must leave this page in place, since the walk afterwards still has to
// visit 8 tiles.
TEST(RasterVirtualSize, ALargerPageIsWalkedInTilesOfTheCanvasSize)
{
    RasterFixture f(256, 256);
    ASSERT_EQ(f.canvas->SetVirtualSize(1000, 500), S_OK);
    LONG tiles = 0;
    ASSERT_EQ(f.canvas->get_TileCount(&tiles), S_OK);
    EXPECT_EQ(tiles, 8); // 4 columns, 2 rows
    EXPECT_EQ(f.canvas->SetVirtualSize(0.4, 100), E_INVALIDARG);
    EXPECT_EQ(f.canvas->SetVirtualSize(1e9, 1e9), E_INVALIDARG) << "too many tiles to count";

    // A square at x 300 is drawn on the second tile, 256 pixels to the left.
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    int seen = 0;
    VARIANT_BOOL more = VARIANT_TRUE;
    for (int tile = 0; more; ++tile) {
        // The drawing is repeated for each tile in page coordinates. On the second tile, which
        // starts at x 256, the square lands at columns 44 to 53; on the others it falls outside.
        f.FillRect(300, 10, 310, 20, f.Rgb(0, 0, 0).Get());
        LONG x = 0, y = 0, w = 0, h = 0;
        ASSERT_EQ(f.canvas->GetTileRectInDevicePixels(&x, &y, &w, &h), S_OK);
        int width = 0, height = 0;
        const double sum = AlphaSum(f.Pixels(width, height));
        if (tile == 1) {
            EXPECT_EQ(x, 256);
            EXPECT_EQ(y, 0);
            // AlphaSum counts in opaque pixels, so the 10 x 10 square gives 100.
            EXPECT_NEAR(sum, 100, 0.01);
        } else {
            // This also shows that paint from the second tile does not carry over into the ones
            // after it.
            EXPECT_EQ(sum, 0) << tile;
        }
        ++seen;
        // Moves to the next tile and updates the flag that ends the loop, so drawing and reading
        // for the current tile must come first.
        f.canvas->NextTile(&more);
    }
    EXPECT_EQ(seen, 8);
}
