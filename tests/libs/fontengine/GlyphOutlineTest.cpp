// Glyph outlines and bitmaps. Bounds, areas and advances are fontTools'
// (BoundsPen, AreaPen; Inter also at wght 650 through its glyph set).
#include "EngineFixture.h"

#include <ZNTFontEngine/OutlinePath.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Kestrum::Cross;
using ZntFont::Point;

// Exact signed area (counter-clockwise positive) and control-point bounds.
class AreaSink final : public ZntFont::OutlineSink
{
public:
    void MoveTo(Point p) override
    {
        m_Start = m_Pen = p;
        Extend(p);
        ++moves;
    }
    void LineTo(Point p) override
    {
        area += Cross(m_Pen, p) / 2;
        m_Pen = p;
        Extend(p);
    }
    void QuadraticTo(Point c, Point p) override
    {
        area += (2 * Cross(m_Pen, c) + 2 * Cross(c, p) + Cross(m_Pen, p)) / 6;
        m_Pen = p;
        Extend(c), Extend(p);
    }
    void CubicTo(Point c1, Point c2, Point p) override
    {
        area += (6 * Cross(m_Pen, c1) + 3 * Cross(m_Pen, c2) + Cross(m_Pen, p) + 3 * Cross(c1, c2) + 3 * Cross(c1, p)
                    + 6 * Cross(c2, p))
            / 20;
        m_Pen = p;
        Extend(c1), Extend(c2), Extend(p);
    }
    void Close() override
    {
        area += Cross(m_Pen, m_Start) / 2;
        m_Pen = m_Start;
        ++closes;
    }
    double area = 0;
    double xMin = 1e9, yMin = 1e9, xMax = -1e9, yMax = -1e9;
    int moves = 0, closes = 0;

private:
    void Extend(Point p)
    {
        xMin = std::min(xMin, p.x), yMin = std::min(yMin, p.y);
        xMax = std::max(xMax, p.x), yMax = std::max(yMax, p.y);
    }
    Point m_Start, m_Pen;
};

struct Outline
{
    AreaSink sink;
    GlyphImage image;
    HRESULT walk = E_FAIL;
    bool hadFreetypeGlyph = false;
};

Outline Enumerate(const MappedFont& font, char32_t character, std::uint32_t options)
{
    Outline result;
    const std::uint32_t glyph = font.MapCharToGlyph(character);
    EXPECT_EQ(ZNTFontEngine::EnumGlyphs(
                  &font, &glyph, 1, ZntFont::Matrix::Identity(), options, 0,
                  [](const MappedFont*, const GlyphImage* image, const ZntFont::Matrix&, unsigned, FontEngineUnlock*,
                      void* context) {
                      auto& r = *static_cast<Outline*>(context);
                      r.image = *image;
                      r.hadFreetypeGlyph = image->freetypeGlyph != nullptr;
                      if (!image->isBitmap)
                          r.walk = ZNTFontEngine::DecomposeOutline(image->outline, r.sink);
                      return true;
                  },
                  &result),
        S_OK);
    return result;
}

} // namespace

TEST(GlyphOutline, BoundsAndAreaMatchTheSource)
{
    ZNTFontDescriptor semiBold;
    semiBold.SetFamilyName(u"Inter");
    semiBold.AddVar({-1, 0x77676874u, 650.0});
    MappedFont inter650;
    ASSERT_NE(ZNTFontEngine::MapFont(semiBold, 16, 16, &inter650), ZNTFontEngine::kNotMapped);
    const MappedFont dejavu = Map(u"DejaVu Sans", u"Book");
    const MappedFont cjk = Map(u"Noto Sans CJK JP");
    const MappedFont inter = Map(u"Inter");

    const struct
    {
        const MappedFont* font;
        char32_t character;
        double advance, area, xMin, yMin, xMax, yMax;
    } cases[] = {
        {&dejavu, U'H', 1540, -727952.0, 201, 0, 1339, 1493},
        {&dejavu, U'O', 1612, -785709.583, 115, -29, 1497, 1520},
        {&dejavu, U'S', 1300, -647869.667, 135, -29, 1186, 1520},
        {&dejavu, U'\u00e9', 1260, -635586.75, 113, -29, 1151, 1638}, // a composite
        {&cjk, U'\u3042', 1000, 247623.15, 109, -50, 905, 794}, // CFF, counter-clockwise
        {&cjk, U'\u6c38', 1000, 243071.1, 34, -78, 965, 838},
        {&inter, U'H', 2084, -1256048.0, 248, 0, 1836, 2048},
        {&inter650, U'H', 2098, -1951868.0, 190, 0, 1908, 2048},
        {&inter650, U'O', 2192, -1994911.94, 146, -28, 2046, 2076},
    };
    for (const auto& c : cases) {
        const Outline outline = Enumerate(*c.font, c.character, ZNTFontEngine::kOutline);
        ASSERT_EQ(outline.walk, S_OK) << static_cast<int>(c.character);
        EXPECT_NEAR(outline.image.advance, c.advance, 0.5) << static_cast<int>(c.character);
        EXPECT_NEAR(outline.sink.area, c.area, std::abs(c.area) * 2e-4) << static_cast<int>(c.character);
        // Control points may pass the curve's bounds, never the other way round.
        EXPECT_LE(outline.sink.xMin, c.xMin + 1);
        EXPECT_LE(outline.sink.yMin, c.yMin + 1);
        EXPECT_GE(outline.sink.xMax, c.xMax - 1);
        EXPECT_GE(outline.sink.yMax, c.yMax - 1);
        EXPECT_NEAR(outline.image.left, c.xMin, 1.0);
        EXPECT_NEAR(outline.image.left + outline.image.width, c.xMax, 1.0);
        EXPECT_EQ(outline.sink.moves, outline.sink.closes);
    }
}

TEST(GlyphOutline, DesignOptionCarriesMetricsAndTheFreetypeGlyph)
{
    const MappedFont dejavu = Map(u"DejaVu Sans", u"Book");
    const Outline h = Enumerate(dejavu, U'H', ZNTFontEngine::kDesignOutline);
    EXPECT_TRUE(h.hadFreetypeGlyph);
    EXPECT_EQ(h.image.metrics.advanceWidth, 1540);
    EXPECT_EQ(h.image.metrics.leftSideBearing, 201);
    EXPECT_EQ(h.image.outline.flags & GlyphGeometry::kReverseFill, 0); // TrueType: non-zero winding

    // An empty glyph is called back too.
    const Outline space = Enumerate(dejavu, U' ', ZNTFontEngine::kDesignOutline);
    EXPECT_EQ(space.image.outline.pointCount, 0);
    EXPECT_EQ(space.image.metrics.advanceWidth, 651);
}

TEST(GlyphBitmap, CoverageAtTheMappedSize)
{
    // 100-pixel DejaVu Sans H: 1138 × 1493 design units at 100 / 2048.
    const MappedFont font = Map(u"DejaVu Sans", u"Book", 100.0);
    const Outline h = Enumerate(font, U'H', ZNTFontEngine::kBitmap);
    ASSERT_TRUE(h.image.isBitmap);
    EXPECT_NEAR(h.image.bitmap.height, 1493 * 100.0 / 2048, 2.0);
    EXPECT_NEAR(h.image.bitmap.width, 1138 * 100.0 / 2048, 2.0);
    EXPECT_NEAR(h.image.bitmap.left, 201 * 100.0 / 2048, 1.0);
    EXPECT_NEAR(h.image.bitmap.top, 1493 * 100.0 / 2048, 1.0);
    EXPECT_EQ(h.image.bitmap.format, 2);
}

TEST(GlyphOutline, WalkStartsOnTheCurveAndRefusesBrokenContours)
{
    // Four quadratic controls only (a rounded square): starts at the midpoint
    // of the last and first, closes with a quadratic.
    const std::int32_t circle[] = {0, 64, 64, 64, 64, 0, 0, 0};
    const std::uint8_t controls[] = {0, 0, 0, 0};
    const std::int16_t ends[] = {3};
    GlyphGeometry allOff{1, 4, circle, controls, ends, 0};
    AreaSink sink;
    ASSERT_EQ(ZNTFontEngine::DecomposeOutline(allOff, sink), S_OK);
    // The diamond of the midpoints (area 1/2) plus four parabolic caps, each 2/3 of its triangle (1/8).
    EXPECT_NEAR(std::abs(sink.area), 0.5 + 4 * (2.0 / 3.0) * 0.125, 1e-12);

    // First point off the curve: the walk starts on the curve; a parabola over base 1 with control height 1.
    const std::int32_t bump[] = {32, 64, 64, 0, 0, 0};
    const std::uint8_t bumpTags[] = {0, 1, 1};
    const std::int16_t bumpEnds[] = {2};
    AreaSink bumpSink;
    ASSERT_EQ(ZNTFontEngine::DecomposeOutline({1, 3, bump, bumpTags, bumpEnds, 0}, bumpSink), S_OK);
    EXPECT_NEAR(std::abs(bumpSink.area), 1.0 / 3.0, 1e-12);

    const std::uint8_t lonelyCubic[] = {1, 2, 1};
    AreaSink ignored;
    EXPECT_EQ(ZNTFontEngine::DecomposeOutline({1, 3, bump, lonelyCubic, bumpEnds, 0}, ignored), E_FAIL);
    const std::int16_t badEnds[] = {7};
    EXPECT_EQ(ZNTFontEngine::DecomposeOutline({1, 3, bump, bumpTags, badEnds, 0}, ignored), E_FAIL);
}

TEST(GlyphOutline, IntoAPathWithNonZeroWinding)
{
    const MappedFont dejavu = Map(u"DejaVu Sans", u"Book");
    const std::uint32_t glyph = dejavu.MapCharToGlyph(U'O');
    struct Result
    {
        Kestrum::SimplePath path;
        HRESULT hr = E_FAIL;
    } result;
    const Kestrum::Transformation2D half = Kestrum::Transformation2D::Scaling(0.5, 0.5);
    ASSERT_EQ(ZNTFontEngine::EnumGlyphs(
                  &dejavu, &glyph, 1, half, ZNTFontEngine::kOutline, 0,
                  [](const MappedFont*, const GlyphImage* image, const ZntFont::Matrix& transform, unsigned,
                      FontEngineUnlock* unlock, void* context) {
                      unlock->Unlock(); // the glyph stays valid without the engine lock
                      auto& r = *static_cast<Result*>(context);
                      r.hr = AppendGlyphOutline(image->outline, r.path, &transform);
                      return true;
                  },
                  &result),
        S_OK);
    ASSERT_EQ(result.hr, S_OK);
    EXPECT_EQ(result.path.FigureCount(), 2u); // outer and inner ring of the O
    EXPECT_TRUE(result.path.GetFlags() & Kestrum::PathFlags::kNonZeroWinding);
    EXPECT_TRUE(result.path.HasCurves());
    double xMax = 0;
    for (const Kestrum::PathElement* e = result.path.First(); e; e = e->Next())
        xMax = std::max(xMax, e->x);
    EXPECT_NEAR(xMax, 1497 * 0.5, 0.5);
}

TEST(GlyphBitmap, CachedGlyphsKeepTheirSizeMatrixAndMode)
{
    // The same glyph asked again at another size, turned, or in monochrome is a new rendering.
    const MappedFont large = Map(u"DejaVu Sans", u"Book", 100.0);
    const MappedFont small = Map(u"DejaVu Sans", u"Book", 50.0);
    const double big = Enumerate(large, U'H', ZNTFontEngine::kBitmap).image.bitmap.height;
    EXPECT_NEAR(Enumerate(large, U'H', ZNTFontEngine::kBitmap).image.bitmap.height, big, 0.0);
    EXPECT_NEAR(Enumerate(small, U'H', ZNTFontEngine::kBitmap).image.bitmap.height, big / 2, 1.5);

    const std::uint32_t glyph = large.MapCharToGlyph(U'H');
    const auto bitmapOf = [&](const MappedFont& font, const ZntFont::Matrix& matrix) {
        GlyphBitmap seen;
        ZNTFontEngine::EnumGlyphs(
            &font, &glyph, 1, matrix, ZNTFontEngine::kBitmap, 0,
            [](const MappedFont*, const GlyphImage* image, const ZntFont::Matrix&, unsigned, FontEngineUnlock*,
                void* context) {
                *static_cast<GlyphBitmap*>(context) = image->bitmap;
                return true;
            },
            &seen);
        return seen;
    };
    const GlyphBitmap upright = bitmapOf(large, ZntFont::Matrix::Identity());
    const GlyphBitmap turned = bitmapOf(large, {0.0, -1.0, 0.0, 1.0, 0.0, 0.0});
    EXPECT_EQ(turned.width, upright.height); // a quarter turn swaps the sides
    EXPECT_EQ(turned.height, upright.width);
    MappedFont mono = large;
    mono.m_RenderingMode = 1;
    mono.UpdateFlags();
    EXPECT_EQ(bitmapOf(mono, ZntFont::Matrix::Identity()).format, 1);
    EXPECT_EQ(bitmapOf(large, ZntFont::Matrix::Identity()).format, 2);
}

TEST(GlyphBitmap, ARunOfPlacedGlyphsHandsEachWhatItGetsAlone)
{
    // The run shares a cache key between glyphs of one linear part: a turn in the middle of
    // it must give the turned bitmap, and a callback that lets the lock go keeps its glyph.
    const MappedFont font = Map(u"DejaVu Sans", u"Book", 40.0);
    const ZntFont::Matrix turned{0.0, -1.0, 0.0, 1.0, 0.0, 0.0};
    const ZntFont::Matrix identity = ZntFont::Matrix::Identity();
    std::vector<PlacedGlyph> run;
    for (const char32_t c : U"HoHgo")
        if (c)
            run.push_back({font.MapCharToGlyph(c), identity});
    run[1].transform = turned;
    run[2].transform = turned;
    for (std::size_t i = 0; i < run.size(); ++i)
        run[i].transform.tx = 30.0 * i + 0.25, run[i].transform.ty = 7.5;

    struct Seen
    {
        std::vector<std::uint8_t> bits;
        int width, height, left, top;
        ZntFont::Matrix transform;
        bool operator==(const Seen&) const = default;
    };
    struct Record
    {
        std::vector<Seen> seen;
    };
    const GlyphCallback record = [](const MappedFont*, const GlyphImage* image, const ZntFont::Matrix& transform,
                                     unsigned, FontEngineUnlock* unlock, void* context) {
        auto& r = *static_cast<Record*>(context);
        if (r.seen.size() % 2)
            unlock->Unlock();
        const GlyphBitmap& b = image->bitmap;
        r.seen.push_back({std::vector<std::uint8_t>(b.bits, b.bits + static_cast<std::size_t>(b.pitch) * b.height),
            b.width, b.height, b.left, b.top, transform});
        return true;
    };
    for (const unsigned flag : {0u, 1u}) {
        Record together, alone;
        ASSERT_EQ(ZNTFontEngine::EnumPlacedGlyphs(
                      &font, run.data(), run.size(), ZNTFontEngine::kBitmap, flag, record, &together),
            S_OK);
        for (const PlacedGlyph& g : run)
            ASSERT_EQ(ZNTFontEngine::EnumGlyphs(
                          &font, &g.glyph, 1, g.transform, ZNTFontEngine::kBitmap, flag, record, &alone),
                S_OK);
        ASSERT_EQ(together.seen.size(), run.size());
        EXPECT_TRUE(together.seen == alone.seen) << flag;
        // The third glyph is the first turned a quarter further: its sides are swapped.
        EXPECT_EQ(together.seen[2].width, together.seen[0].height) << flag;
        EXPECT_NE(together.seen[0].width, together.seen[0].height);
    }
}

TEST(GlyphBitmap, ARunIsFlushedBeforeTheCacheMayDropWhatItHanded)
{
    // A size no other test draws, so that the first "H" and "o" are rendered on the way:
    // whatever was handed is flushed before each of them is kept, and once at the end.
    const MappedFont font = Map(u"DejaVu Sans", u"Book", 37.25);
    std::vector<PlacedGlyph> run;
    for (const char32_t c : U"HoH")
        if (c)
            run.push_back({font.MapCharToGlyph(c), ZntFont::Matrix::Identity()});
    struct Events
    {
        std::string seen;
    };
    const GlyphCallback hand
        = [](const MappedFont*, const GlyphImage*, const ZntFont::Matrix&, unsigned, FontEngineUnlock*, void* context) {
              static_cast<Events*>(context)->seen += 'g';
              return true;
          };
    const GlyphRunFlush flush = [](void* context) { static_cast<Events*>(context)->seen += '|'; };
    Events first, again;
    ASSERT_EQ(
        ZNTFontEngine::EnumPlacedGlyphs(&font, run.data(), run.size(), ZNTFontEngine::kBitmap, 0, hand, &first, flush),
        S_OK);
    EXPECT_EQ(first.seen, "g|gg|");
    ASSERT_EQ(
        ZNTFontEngine::EnumPlacedGlyphs(&font, run.data(), run.size(), ZNTFontEngine::kBitmap, 0, hand, &again, flush),
        S_OK);
    EXPECT_EQ(again.seen, "ggg|");
}

TEST(GlyphOutline, UprightGlyphsOfVerticalTextAreTurnedBack)
{
    // The layout sets vertical lines along x; an upright glyph is turned by
    // (u, v) -> (-v, u) before the caller's transform.
    const MappedFont cjk = Map(u"Noto Sans CJK JP");
    const std::uint32_t glyph = cjk.MapCharToGlyph(U'\u65E5');
    for (const unsigned flag : {0u, 1u}) {
        ZntFont::Matrix seen;
        ASSERT_EQ(ZNTFontEngine::EnumGlyphs(
                      &cjk, &glyph, 1, Kestrum::Transformation2D::Scaling(2.0, 3.0), ZNTFontEngine::kOutline, flag,
                      [](const MappedFont*, const GlyphImage*, const ZntFont::Matrix& transform, unsigned,
                          FontEngineUnlock*, void* context) {
                          *static_cast<ZntFont::Matrix*>(context) = transform;
                          return true;
                      },
                      &seen),
            S_OK);
        const ZntFont::Matrix expected
            = flag ? ZntFont::Matrix{0.0, -2.0, 0.0, 3.0, 0.0, 0.0} : Kestrum::Transformation2D::Scaling(2.0, 3.0);
        EXPECT_EQ(seen, expected) << flag;
    }
}

TEST(GlyphOutline, ColourGlyphsWithoutBaseOutlineDrawTheirLayers)
{
    const std::u16string file = U16(std::string(ZNT_TEST_FONTS) + "/colour-layers.ttf");
    ZNTCacheFontDescriptor* installed = nullptr;
    ASSERT_EQ(ZNTFontEngine::InstallFontForTemporalUse(file.c_str(), nullptr, false, &installed), S_OK);
    const MappedFont font = Map(u"Layered Test", u"Regular", 100.0);
    ASSERT_EQ(font.GetRealizedFont(), installed);
    // Outline areas (clockwise, so negative): both layers of A, the one outline of B.
    EXPECT_NEAR(Enumerate(font, U'A', ZNTFontEngine::kOutline).sink.area, -(300.0 * 700 + 300.0 * 300), 1e-6);
    EXPECT_NEAR(Enumerate(font, U'B', ZNTFontEngine::kOutline).sink.area, -(500.0 * 600), 1e-6);
    // The bitmap of A at 100 pixels: 70 wide, 70 high, the gap between the squares empty.
    const Outline a = Enumerate(font, U'A', ZNTFontEngine::kBitmap);
    ASSERT_TRUE(a.image.isBitmap);
    const GlyphBitmap& bitmap = a.image.bitmap;
    EXPECT_EQ(bitmap.left, 10);
    EXPECT_EQ(bitmap.top, 70);
    ASSERT_EQ(bitmap.width, 70);
    ASSERT_EQ(bitmap.height, 70);
    const auto coverage = [&](int x, int y) { return bitmap.bits[static_cast<std::size_t>(y) * bitmap.pitch + x]; };
    EXPECT_EQ(coverage(15, 65), 255); // inside the first square
    EXPECT_EQ(coverage(55, 65), 255); // inside the second, near the baseline
    EXPECT_EQ(coverage(35, 65), 0); // between them
    EXPECT_EQ(coverage(55, 10), 0); // above the second
    EXPECT_EQ(ZNTFontEngine::UninstallFontForTemporalUse(installed), S_OK);
    installed->Release();
}
