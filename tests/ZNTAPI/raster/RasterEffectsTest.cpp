#include "ImageFixture.h"
#include "RasterFixture.h"

#include <ZNTBrushes.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

using namespace RasterTest;
using Kw::ComPtr;

namespace {

// The distance from p to the segment a-b.
double SegmentDistance(Kestrum::DPoint p, Kestrum::DPoint a, Kestrum::DPoint b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

double OutlineDistance(Kestrum::DPoint p, const std::vector<Kestrum::DPoint>& polygon)
{
    double d = 1e300;
    for (std::size_t i = 0; i < polygon.size(); ++i)
        d = std::min(d, SegmentDistance(p, polygon[i], polygon[(i + 1) % polygon.size()]));
    return d;
}

bool Inside(Kestrum::DPoint p, const std::vector<Kestrum::DPoint>& polygon)
{
    bool inside = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const auto& a = polygon[i];
        const auto& b = polygon[j];
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

ComPtr<IZNTPath> PolygonPath(RasterFixture& f, const std::vector<Kestrum::DPoint>& polygon)
{
    auto path = f.Path();
    path->MoveToXY(polygon[0].x, polygon[0].y);
    for (std::size_t i = 1; i < polygon.size(); ++i)
        path->LineToXY(polygon[i].x, polygon[i].y);
    path->CloseFigure();
    return path;
}

// White, its alpha falling from 1 to 0 down the image: row y holds 1 - (y + 0.5) / height.
ComPtr<IZNTTextureBrush> AlphaRamp(RasterFixture& f, int height)
{
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 4; ++x)
            rgba.insert(
                rgba.end(), {255, 255, 255, static_cast<std::uint8_t>(std::lround(255 * (1 - (y + 0.5) / height)))});
    return BrushOf(f, 4, height, rgba);
}

} // namespace

TEST(RasterEffects, ASoftEdgeFadesWithTheDistanceFromAConcaveOutline)
{
    RasterFixture f(200, 200);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    // An L: one reflex corner, where the band is a fan, and five convex ones.
    const std::vector<Kestrum::DPoint> shape{{40, 40}, {160, 40}, {160, 90}, {90, 90}, {90, 160}, {40, 160}};
    const double r = 24;
    ComPtr<IZNTFill> fill;
    ASSERT_EQ(f.canvas->get_Fill(fill.Put()), S_OK);
    ASSERT_EQ(fill->putref_Color(f.Rgb(0, 0, 0).Get()), S_OK);
    ASSERT_EQ(fill->put_Effect(tovuZNTFillEffectTypeSoftedge), S_OK);
    auto effect = fill.As<IZNTSimpleFillEffect>();
    ASSERT_EQ(effect->put_Radius(r), S_OK);
    ASSERT_EQ(effect->putref_EffectBrush(AlphaRamp(f, 64).Get()), S_OK);
    ASSERT_EQ(f.canvas->DrawPath(PolygonPath(f, shape).Get(), tovuZNTPaintOpFill), S_OK);

    int width = 0, height = 0;
    const auto pixels = f.Pixels(width, height);
    int checked = 0, wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Kestrum::DPoint centre{x + 0.5, y + 0.5};
            const double d = Inside(centre, shape) ? 0.0 : OutlineDistance(centre, shape);
            if ((d > 0 && d < 1.5) || std::fabs(d - r) < 1.5)
                continue; // edge pixels are anti-aliased
            const double expected = std::max(0.0, 1 - d / r);
            const double alpha = pixels[(static_cast<std::size_t>(y) * width + x) * 4 + 3] / 255.0;
            ++checked;
            if (std::fabs(alpha - expected) > 0.03) {
                if (++wrong < 10)
                    ADD_FAILURE() << x << "," << y << ": " << alpha << " for " << expected;
            }
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(checked, 30000);
    if (HasFailure())
        WritePicture("softedge.png", pixels, width, height);
}

namespace {

// A 64 x 64 emboss texture: each quarter between the diagonals has its own colour (top
// red, right yellow, bottom blue, left green) and a square at the centre is white.
ComPtr<IZNTTextureBrush> FourSides(RasterFixture& f)
{
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const double u = x + 0.5 - 32, v = y + 0.5 - 32;
            using Texel = std::array<std::uint8_t, 4>;
            const Texel texel = std::fabs(u) < 6 && std::fabs(v) < 6 ? Texel{255, 255, 255, 255}
                : std::fabs(v) >= std::fabs(u) ? (v < 0 ? Texel{255, 0, 0, 255} : Texel{0, 0, 255, 255})
                                               : (u > 0 ? Texel{255, 255, 0, 255} : Texel{0, 255, 0, 255});
            rgba.insert(rgba.end(), texel.begin(), texel.end());
        }
    return BrushOf(f, 64, 64, rgba);
}

} // namespace

TEST(RasterEffects, AnEmbossShowsItsTexturesFourSidesTurnedByItsRotation)
{
    const double pi = std::numbers::pi;
    // The colour each side of a square shows: the texture side its outward normal, turned by
    // -rotation, points to. BGRA.
    const struct
    {
        double rotation;
        tovuZNTEmbossOptions options;
        std::array<std::uint32_t, 4> topRightBottomLeft;
    } cases[] = {
        {0, tovuZNTEmbossOptions(1), {0xFFFF0000, 0xFFFFFF00, 0xFF0000FF, 0xFF00FF00}},
        {pi / 2, tovuZNTEmbossOptions(1), {0xFF00FF00, 0xFFFF0000, 0xFFFFFF00, 0xFF0000FF}},
        {0, tovuZNTEmbossOptions(0), {0xFFFF0000, 0xFFFFFF00, 0xFF0000FF, 0xFF00FF00}},
    };
    for (const auto& c : cases) {
        RasterFixture f(200, 200);
        ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
        ComPtr<IZNTFill> fill;
        ASSERT_EQ(f.canvas->get_Fill(fill.Put()), S_OK);
        ASSERT_EQ(fill->putref_Color(f.Rgb(128, 128, 128).Get()), S_OK);
        ASSERT_EQ(fill->put_Effect(tovuZNTFillEffectTypeEmboss), S_OK);
        auto effect = fill.As<IZNTSimpleFillEffect>();
        ASSERT_EQ(effect->put_Radius(30), S_OK);
        ASSERT_EQ(effect->putref_EffectBrush(FourSides(f).Get()), S_OK);
        auto emboss = fill.As<IZNTEmbossFillEffect>();
        ASSERT_EQ(emboss->put_Rotation(c.rotation), S_OK);
        ASSERT_EQ(emboss->put_EmbossOptions(c.options), S_OK);
        const std::vector<Kestrum::DPoint> square{{20, 20}, {180, 20}, {180, 180}, {20, 180}};
        ASSERT_EQ(f.canvas->DrawPath(PolygonPath(f, square).Get(), tovuZNTPaintOpFill), S_OK);
        int width = 0, height = 0;
        const auto pixels = f.Pixels(width, height);
        const auto at = [&](int x, int y) {
            std::uint32_t v;
            std::memcpy(&v, &pixels[(static_cast<std::size_t>(y) * width + x) * 4], 4);
            return v;
        };
        // Half way into the band, in the middle of each side.
        const std::pair<int, int> sides[] = {{100, 32}, {167, 100}, {100, 167}, {32, 100}};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(at(sides[i].first, sides[i].second), c.topRightBottomLeft[i])
                << "rotation " << c.rotation << " options " << c.options << " side " << i;
        // Outside nothing is drawn.
        EXPECT_EQ(at(10, 10), 0u);
        if (c.options != 0) {
            EXPECT_EQ(at(100, 100), 0xFFFFFFFFu) << "the plateau shows the texture's centre";
        }
        if (HasFailure())
            WritePicture("emboss" + std::to_string(&c - cases) + ".png", pixels, width, height);
    }
}

// Without a texture to draw with, a soft edge grows the area by its radius, round at the
// corners; an emboss without a radius is the plain fill; an emboss without a brush fails.
TEST(RasterEffects, UntexturedEffectsGrowOrKeepTheArea)
{
    const double side = 60, r = 10, pi = std::numbers::pi;
    const struct
    {
        tovuZNTFillEffectType effect;
        double radius;
        bool brush;
        int softedgeOptions;
        HRESULT status;
        double area;
    } cases[] = {
        {tovuZNTFillEffectTypeSoftedge, r, false, 0, S_OK, side * side + 4 * side * r + pi * r * r},
        {tovuZNTFillEffectTypeSoftedge, r, true, 3, S_OK, side * side + 4 * side * r + pi * r * r},
        {tovuZNTFillEffectTypeSoftedge, 0, true, 0, S_OK, side * side},
        {tovuZNTFillEffectTypeEmboss, 0, true, 0, S_OK, side * side},
        {tovuZNTFillEffectTypeEmboss, r, false, 0, E_FAIL, 0},
    };
    for (const auto& c : cases) {
        RasterFixture f(120, 120);
        ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
        ComPtr<IZNTFill> fill;
        ASSERT_EQ(f.canvas->get_Fill(fill.Put()), S_OK);
        // Translucent: the widened outline and the area must still be one paint.
        ASSERT_EQ(fill->putref_Color(f.Rgb(0, 0, 0, 128).Get()), S_OK);
        ASSERT_EQ(fill->put_Effect(c.effect), S_OK);
        auto effect = fill.As<IZNTSimpleFillEffect>();
        ASSERT_EQ(effect->put_Radius(c.radius), S_OK);
        if (c.brush) {
            ASSERT_EQ(effect->putref_EffectBrush(FourSides(f).Get()), S_OK);
        }
        ASSERT_EQ(
            fill.As<IZNTSoftedgeFillEffect>()->put_SoftedgeOptions(tovuZNTSoftedgeOptions(c.softedgeOptions)), S_OK);
        const std::vector<Kestrum::DPoint> square{{30, 30}, {90, 30}, {90, 90}, {30, 90}};
        EXPECT_EQ(f.canvas->DrawPath(PolygonPath(f, square).Get(), tovuZNTPaintOpFill), c.status);
        int width = 0, height = 0;
        const auto pixels = f.Pixels(width, height);
        BYTE most = 0;
        for (std::size_t i = 3; i < pixels.size(); i += 4)
            most = std::max(most, pixels[i]);
        // Round corners are flattened within a quarter pixel.
        EXPECT_NEAR(AlphaSum(pixels) * 255 / 128, c.area, 4 + c.area * 0.002) << c.effect << " " << c.radius;
        EXPECT_LE(most, 128);
    }
}

// The soft edge takes the brush's image as it is, with straight alpha: its texels must still
// reach the frame premultiplied, colour never above alpha.
TEST(RasterEffects, AStraightTextureIsPremultipliedForTheSoftEdge)
{
    RasterFixture f(100, 100);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 4; ++x)
            rgba.insert(rgba.end(), {255, 0, 0, static_cast<std::uint8_t>(255 - 16 * y)});
    ComPtr<IZNTFill> fill;
    ASSERT_EQ(f.canvas->get_Fill(fill.Put()), S_OK);
    ASSERT_EQ(fill->putref_Color(f.Rgb(255, 255, 255).Get()), S_OK);
    ASSERT_EQ(fill->put_Effect(tovuZNTFillEffectTypeSoftedge), S_OK);
    auto effect = fill.As<IZNTSimpleFillEffect>();
    ASSERT_EQ(effect->put_Radius(20), S_OK);
    ASSERT_EQ(effect->putref_EffectBrush(BrushOf(f, 4, 16, rgba).Get()), S_OK);
    const std::vector<Kestrum::DPoint> square{{30, 30}, {70, 30}, {70, 70}, {30, 70}};
    ASSERT_EQ(f.canvas->DrawPath(PolygonPath(f, square).Get(), tovuZNTPaintOpFill), S_OK);
    int width = 0, height = 0;
    const auto pixels = f.Pixels(width, height);
    int band = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_LE(pixels[i + 2], pixels[i + 3]) << i / 4; // red within alpha
        if (pixels[i + 3] == 255)
            continue; // the white interior
        ASSERT_EQ(pixels[i + 1], 0) << i / 4;
        band += pixels[i + 3] > 0;
    }
    EXPECT_GT(band, 2000);
    // A pixel half way out: red and alpha follow the texture's row there.
    const BYTE* mid = &pixels[(50 * width + 80) * 4];
    EXPECT_NEAR(mid[3], mid[2], 1);
    EXPECT_NEAR(mid[3], 255 - 16 * 7.5, 12);
}

// An effect uses the material slot for its own texture; a host's material bracket still
// multiplies what is drawn after it, and an emboss drawn into a clip only shapes the clip.
TEST(RasterEffects, EffectsLeaveTheHostsMaterialAndClipAlone)
{
    RasterFixture f(40, 20);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    // Black on the left, white on the right, over the whole canvas.
    const std::uint8_t halves[16] = {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255};
    ComPtr<IZNTTextureBrush> material = BrushOf(f, 2, 2, {halves, halves + 16});
    const auto toCanvas = Kestrum::Transformation2D::Scaling(40, 20);
    ASSERT_EQ(material->put_Transform(&toCanvas), S_OK);
    ASSERT_EQ(material->put_Filter(tovuZNTTextureFilterNearest), S_OK);
    LONG bracket = -1;
    ASSERT_EQ(f.canvas->BracketOpenMaterial(material.Get(), tovuZNTMaterialModeDefault, &bracket), S_OK);
    ComPtr<IZNTFill> fill;
    ASSERT_EQ(f.canvas->get_Fill(fill.Put()), S_OK);
    ASSERT_EQ(fill->putref_Color(f.Rgb(0, 0, 255).Get()), S_OK);
    ASSERT_EQ(fill->put_Effect(tovuZNTFillEffectTypeSoftedge), S_OK);
    auto effect = fill.As<IZNTSimpleFillEffect>();
    ASSERT_EQ(effect->put_Radius(3), S_OK);
    ASSERT_EQ(effect->putref_EffectBrush(AlphaRamp(f, 8).Get()), S_OK);
    const std::vector<Kestrum::DPoint> dot{{18, 8}, {22, 8}, {22, 12}, {18, 12}};
    ASSERT_EQ(f.canvas->DrawPath(PolygonPath(f, dot).Get(), tovuZNTPaintOpFill), S_OK);
    ASSERT_EQ(fill->put_Effect(tovuZNTFillEffectTypeNone), S_OK);
    f.FillRect(0, 0, 40, 20, f.Rgb(255, 0, 0).Get());
    ASSERT_EQ(f.canvas->BracketClose(bracket), S_OK);

    // Inside a clipping draw an emboss is its area: drawing afterwards shows only there.
    ASSERT_EQ(fill->put_Effect(tovuZNTFillEffectTypeEmboss), S_OK);
    ASSERT_EQ(effect->put_Radius(2), S_OK);
    ASSERT_EQ(effect->putref_EffectBrush(FourSides(f).Get()), S_OK);
    LONG clip = -1;
    ASSERT_EQ(f.canvas->BracketOpenClippingDraw(tovuZNTClipCombineModeReplace, &clip), S_OK);
    const std::vector<Kestrum::DPoint> left{{0, 0}, {10, 0}, {10, 20}, {0, 20}};
    ASSERT_EQ(f.canvas->DrawPath(PolygonPath(f, left).Get(), tovuZNTPaintOpFill), S_OK);
    ASSERT_EQ(f.canvas->BracketClose(clip), S_OK);
    ASSERT_EQ(fill->put_Effect(tovuZNTFillEffectTypeNone), S_OK);
    f.FillRect(0, 0, 40, 20, f.Rgb(0, 255, 0).Get());

    int width = 0, height = 0;
    const auto pixels = f.Pixels(width, height);
    const auto at = [&](int x, int y) {
        const BYTE* p = &pixels[(y * width + x) * 4];
        return std::vector<int>{p[2], p[1], p[0], p[3]};
    };
    EXPECT_EQ(at(5, 5), (std::vector<int>{0, 255, 0, 255})) << "green inside the clip";
    EXPECT_EQ(at(15, 5), (std::vector<int>{0, 0, 0, 255})) << "red times black";
    EXPECT_EQ(at(35, 5), (std::vector<int>{255, 0, 0, 255})) << "red times white";
}
