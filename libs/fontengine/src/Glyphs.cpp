// Glyph enumeration: outlines in design units and bitmaps at the mapped size.
//
// Outlines are loaded unhinted at a pixel size equal to the units per em, so
// that their 26.6 points are design units × 64 (a load without scaling would
// lack the × 64). Each glyph is copied out of FreeType's slot before its
// callback runs: a callback may release the engine lock, and another thread
// may then load into the same slot.
#include "Catalogue.h"
#include "GlyphCache.h"

#include <KwCore/Status.h>

#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_COLOR_H

#include <cmath>
#include <utility>
#include <vector>

using namespace ZntFont;

namespace {

// The engine lock, taken on construction and let go on destruction unless a callback
// already let it go.
class HeldEngineLock : public FontEngineUnlock
{
public:
    explicit HeldEngineLock(std::recursive_mutex& lock)
        : m_Lock(lock)
    {
        m_Lock.lock();
    }

protected:
    ~HeldEngineLock()
    {
        if (m_bLocked)
            m_Lock.unlock();
    }
    bool IsLocked() const { return m_bLocked; }
    void Release()
    {
        if (std::exchange(m_bLocked, false))
            m_Lock.unlock();
    }
    // True if the lock had been let go and is now taken again.
    bool Retake()
    {
        if (std::exchange(m_bLocked, true))
            return false;
        m_Lock.lock();
        return true;
    }

private:
    std::recursive_mutex& m_Lock;
    bool m_bLocked = true;
};

class EngineLock final : public HeldEngineLock
{
public:
    using HeldEngineLock::HeldEngineLock;
    void Unlock() override { Release(); }
    void Relock() { Retake(); }
};

// The lock of a run of glyphs. While it is held the cache keeps the glyph handed to the
// callback, so the glyph is pinned (a shared copy taken) only when the callback lets the
// lock go; the next glyph takes the lock again.
class RunLock final : public HeldEngineLock
{
public:
    using HeldEngineLock::HeldEngineLock;
    void Unlock() override
    {
        if (!IsLocked())
            return;
        m_Pin = *m_pHanded;
        Release();
    }
    // Before the next glyph: locked again if the last callback let the lock go, and its
    // pin dropped under the lock. True if it had been let go.
    bool Relock()
    {
        if (!Retake())
            return false;
        m_Pin.reset();
        return true;
    }
    void Hand(const std::shared_ptr<const PinnedGlyph>& glyph) { m_pHanded = &glyph; }

private:
    const std::shared_ptr<const PinnedGlyph>* m_pHanded = nullptr;
    std::shared_ptr<const PinnedGlyph> m_Pin;
};

// Appends an outline to the pinned copy; the geometry points into it once Finish ran.
void AppendOutline(const FT_Outline& outline, PinnedGlyph& pinned)
{
    const auto base = static_cast<std::int16_t>(pinned.tags.size());
    for (int i = 0; i < outline.n_points; ++i) {
        pinned.points.push_back(static_cast<std::int32_t>(outline.points[i].x));
        pinned.points.push_back(static_cast<std::int32_t>(outline.points[i].y));
    }
    pinned.tags.insert(pinned.tags.end(), outline.tags, outline.tags + outline.n_points);
    for (int c = 0; c < outline.n_contours; ++c)
        pinned.contours.push_back(static_cast<std::int16_t>(base + outline.contours[c]));
    pinned.image.outline.flags = static_cast<std::uint8_t>(outline.flags & 0xFF);
}

void FinishOutline(PinnedGlyph& pinned)
{
    GlyphGeometry& geometry = pinned.image.outline;
    geometry.contourCount = static_cast<std::int16_t>(pinned.contours.size());
    geometry.pointCount = static_cast<std::int16_t>(pinned.tags.size());
    geometry.points = pinned.points.data();
    geometry.tags = pinned.tags.data();
    geometry.contourEnds = pinned.contours.data();
}

// A view of the pinned outline as FreeType's own, for its box and rasteriser.
struct OutlineView
{
    std::vector<FT_Vector> points;
    FT_Outline outline{};
    explicit OutlineView(PinnedGlyph& pinned)
    {
        for (std::size_t i = 0; i + 1 < pinned.points.size(); i += 2)
            points.push_back({pinned.points[i], pinned.points[i + 1]});
        outline.n_contours = static_cast<short>(pinned.contours.size());
        outline.n_points = static_cast<short>(points.size());
        outline.points = points.data();
        outline.tags = reinterpret_cast<char*>(pinned.tags.data());
        outline.contours = reinterpret_cast<short*>(pinned.contours.data());
        outline.flags = pinned.image.outline.flags;
    }
};

// A colour glyph whose base outline is empty is drawn from its layers, all in
// the one fill colour. Appends their outlines; false when the glyph has none.
bool AppendColourLayers(FT_Face face, FT_UInt glyph, FT_Int32 loadFlags, PinnedGlyph& pinned)
{
    FT_UInt layer = 0, colour = 0;
    FT_LayerIterator iterator{};
    bool any = false;
    while (FT_Get_Color_Glyph_Layer(face, glyph, &layer, &colour, &iterator)) {
        if (layer == glyph || FT_Load_Glyph(face, layer, loadFlags) != 0
            || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            continue;
        AppendOutline(face->glyph->outline, pinned);
        any = true;
    }
    return any;
}

// Turns an upright glyph of vertical text back: (u, v) -> (-v, u).
constexpr Matrix kUpright{0.0, -1.0, 0.0, 1.0, 0.0, 0.0};

FT_Int32 BitmapLoadFlags(const MappedFont& font)
{
    FT_Int32 flags = FT_LOAD_NO_BITMAP;
    if (font.GetAppliedOptionWord() == 0)
        return flags | FT_LOAD_NO_HINTING;
    switch (font.GetAppliedRenderingMode()) {
    case 0:
    case 1:
        return flags | FT_LOAD_TARGET_MONO;
    case 2:
        return flags | FT_LOAD_TARGET_NORMAL;
    default:
        return flags | FT_LOAD_TARGET_LIGHT;
    }
}

// Renders one glyph into a new pinned copy; null when the glyph has nothing to give.
HRESULT Render(FT_Face face, const MappedFont& font, std::uint32_t glyph, std::uint32_t options, const Matrix& linear,
    std::shared_ptr<PinnedGlyph>& out)
{
    auto pinned = std::make_shared<PinnedGlyph>();
    GlyphImage& image = pinned->image;
    image.glyph = glyph;
    if (options == ZNTFontEngine::kBitmap) {
        const std::uint32_t pixels = std::max<std::uint32_t>(1, font.GetPixelHeight());
        const std::uint32_t pixelWidth = std::max<std::uint32_t>(1, font.GetPixelWidth());
        if (FT_Set_Pixel_Sizes(face, pixelWidth, pixels) != 0)
            return E_FAIL;
        // The linear part of the transform, in FreeType's y-up convention.
        const bool plain = std::abs(linear.a - 1) < 1e-7 && std::abs(linear.d - 1) < 1e-7 && std::abs(linear.b) < 1e-7
            && std::abs(linear.c) < 1e-7;
        FT_Matrix matrix{static_cast<FT_Fixed>(std::lround(linear.a * 65536)),
            static_cast<FT_Fixed>(std::lround(linear.b * 65536)), static_cast<FT_Fixed>(std::lround(linear.c * 65536)),
            static_cast<FT_Fixed>(std::lround(linear.d * 65536))};
        FT_Set_Transform(face, plain ? nullptr : &matrix, nullptr);
        const FT_Int32 loadFlags = BitmapLoadFlags(font) | (plain ? 0 : FT_LOAD_NO_HINTING);
        FT_Error error = FT_Load_Glyph(face, glyph, loadFlags);
        const double advance = error == 0 ? face->glyph->advance.x / 64.0 : 0.0;
        if (error == 0 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points == 0
            && AppendColourLayers(face, glyph, loadFlags, *pinned)) {
            FT_Set_Transform(face, nullptr, nullptr);
            OutlineView view(*pinned);
            FT_BBox box;
            FT_Outline_Get_CBox(&view.outline, &box);
            const FT_Pos x0 = box.xMin & ~63, y0 = box.yMin & ~63;
            const FT_Pos x1 = (box.xMax + 63) & ~63, y1 = (box.yMax + 63) & ~63;
            const int width = static_cast<int>((x1 - x0) / 64), height = static_cast<int>((y1 - y0) / 64);
            pinned->bits.assign(static_cast<std::size_t>(width) * height, 0);
            FT_Outline_Translate(&view.outline, -x0, -y0);
            FT_Bitmap target{};
            target.rows = static_cast<unsigned>(height);
            target.width = static_cast<unsigned>(width);
            target.pitch = width;
            target.buffer = pinned->bits.data();
            target.num_grays = 256;
            target.pixel_mode = FT_PIXEL_MODE_GRAY;
            if (width > 0 && height > 0 && FT_Outline_Get_Bitmap(face->glyph->library, &view.outline, &target) != 0)
                return E_FAIL;
            pinned->points.clear(), pinned->tags.clear(), pinned->contours.clear();
            image.isBitmap = true;
            image.bitmap = {width, height, 2, static_cast<std::int32_t>(x0 / 64), static_cast<std::int32_t>(y1 / 64),
                width, pinned->bits.data()};
            image.left = static_cast<double>(x0 / 64);
            image.top = static_cast<double>(y1 / 64);
            image.width = width;
            image.height = height;
            image.advance = advance;
            out = std::move(pinned);
            return S_OK;
        }
        FT_Set_Transform(face, nullptr, nullptr);
        if (error != 0)
            return E_FAIL;
        const bool mono = font.GetAppliedRenderingMode() <= 1;
        if (face->glyph->format != FT_GLYPH_FORMAT_BITMAP
            && FT_Render_Glyph(face->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
            return E_FAIL;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        const int pitch = std::abs(bitmap.pitch);
        pinned->bits.resize(static_cast<std::size_t>(pitch) * bitmap.rows);
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const unsigned char* source = bitmap.pitch >= 0
                ? bitmap.buffer + static_cast<std::size_t>(row) * pitch
                : bitmap.buffer + static_cast<std::size_t>(bitmap.rows - 1 - row) * pitch;
            std::copy(source, source + pitch, pinned->bits.begin() + static_cast<std::ptrdiff_t>(row) * pitch);
        }
        image.isBitmap = true;
        image.bitmap = {static_cast<std::int32_t>(bitmap.width), static_cast<std::int32_t>(bitmap.rows),
            bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? 1 : 2, face->glyph->bitmap_left, face->glyph->bitmap_top, pitch,
            pinned->bits.data()};
        image.left = face->glyph->bitmap_left;
        image.top = face->glyph->bitmap_top;
        image.width = bitmap.width;
        image.height = bitmap.rows;
        image.advance = face->glyph->advance.x / 64.0;
        out = std::move(pinned);
        return S_OK;
    }
    if (FT_Set_Pixel_Sizes(face, face->units_per_EM, face->units_per_EM) != 0
        || FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_LINEAR_DESIGN) != 0)
        return E_FAIL;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return S_FALSE; // a bitmap-only glyph has no outline to give
    const FT_GlyphSlot slot = face->glyph;
    image.advance = static_cast<double>(slot->linearHoriAdvance);
    image.metrics.advanceWidth = static_cast<std::int32_t>(slot->linearHoriAdvance);
    image.metrics.advanceHeight = static_cast<std::int32_t>(slot->linearVertAdvance);
    image.metrics.leftSideBearing = static_cast<std::int32_t>(std::lround(slot->metrics.horiBearingX / 64.0));
    if (options == ZNTFontEngine::kDesignOutline && FT_Get_Glyph(slot, &pinned->glyph) != 0)
        return E_OUTOFMEMORY;
    image.freetypeGlyph = pinned->glyph;
    AppendOutline(slot->outline, *pinned);
    if (slot->outline.n_points == 0)
        AppendColourLayers(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_LINEAR_DESIGN, *pinned);
    FinishOutline(*pinned);
    OutlineView view(*pinned);
    const FT_Outline& outline = view.outline;
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    const bool empty = outline.n_points == 0;
    image.left = empty ? 0.0 : box.xMin / 64.0;
    image.top = empty ? 0.0 : box.yMax / 64.0;
    image.width = empty ? 0.0 : (box.xMax - box.xMin) / 64.0;
    image.height = empty ? 0.0 : (box.yMax - box.yMin) / 64.0;
    image.metrics.xMin = static_cast<std::int32_t>(std::floor(box.xMin / 64.0));
    image.metrics.yMin = static_cast<std::int32_t>(std::floor(box.yMin / 64.0));
    image.metrics.xMax = static_cast<std::int32_t>(std::ceil(box.xMax / 64.0));
    image.metrics.yMax = static_cast<std::int32_t>(std::ceil(box.yMax / 64.0));
    out = std::move(pinned);
    return S_OK;
}

GlyphKey KeyOf(const MappedFont& font, std::uint32_t glyph, std::uint32_t options, const Matrix& linear)
{
    GlyphKey key;
    StrikeKey& strike = key.strike;
    strike.font = font.GetRealizedFont();
    strike.options = options;
    if (options == ZNTFontEngine::kBitmap) {
        strike.pixelWidth = font.GetPixelWidth();
        strike.pixelHeight = font.GetPixelHeight();
        strike.matrix = {Kestrum::RoundHalfAway(linear.a * 65536), Kestrum::RoundHalfAway(linear.b * 65536),
            Kestrum::RoundHalfAway(linear.c * 65536), Kestrum::RoundHalfAway(linear.d * 65536)};
        strike.mode = font.GetAppliedRenderingMode();
        strike.optionWord = font.GetAppliedOptionWord();
    }
    key.glyph = glyph;
    return key;
}

// Renders the glyph of key and keeps it in the cache; null (S_OK) when it has no image of
// that kind. Under the engine lock.
HRESULT RenderIntoCache(Catalogue& catalogue, const MappedFont& font, const GlyphKey& key, const Matrix& transform,
    std::shared_ptr<const PinnedGlyph>& out)
{
    FT_Face face = catalogue.OpenAt(key.strike.font);
    if (!face)
        return ZNT_E_FONT_NOT_AVAILABLE;
    if (key.glyph >= static_cast<std::uint32_t>(face->num_glyphs))
        return E_INVALIDARG;
    std::shared_ptr<PinnedGlyph> rendered;
    const HRESULT hr = Render(face, font, key.glyph, key.strike.options, transform, rendered);
    if (FAILED(hr))
        return hr;
    if (rendered)
        catalogue.Glyphs().Insert(key, rendered);
    out = std::move(rendered);
    return S_OK;
}

bool SameLinearPart(const Matrix& a, const Matrix& b)
{
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d;
}

} // namespace

HRESULT ZNTFontEngine::EnumGlyphs(const MappedFont* font, const std::uint32_t* glyphs, std::size_t count,
    const Matrix& transform, std::uint32_t options, unsigned flag, GlyphCallback callback, void* context,
    std::uint32_t /*reserved*/)
{
    if (!font || !callback || (count && !glyphs))
        return E_POINTER;
    Catalogue* catalogue = Catalogue::Get();
    if (!catalogue)
        return ZNT_E_NOT_INITIALIZED;
    if (!font->IsMapped())
        return ZNT_E_FONT_NOT_AVAILABLE;
    if (options > kDesignOutline)
        return E_INVALIDARG;
    return Kw::Guard([&]() -> HRESULT {
        Matrix glyphTransform = transform;
        if (flag) {
            glyphTransform = kUpright;
            glyphTransform.Append(transform);
        }
        for (std::size_t i = 0; i < count; ++i) {
            EngineLock lock(catalogue->Lock());
            const GlyphKey key = KeyOf(*font, glyphs[i], options, glyphTransform);
            std::shared_ptr<const PinnedGlyph> pinned = catalogue->Glyphs().Find(key);
            if (!pinned) {
                const HRESULT hr = RenderIntoCache(*catalogue, *font, key, glyphTransform, pinned);
                if (FAILED(hr))
                    return hr;
                if (!pinned)
                    continue;
            }
            // The shared copy stays valid if the callback lets the lock go.
            if (!callback(font, &pinned->image, glyphTransform, flag, &lock, context))
                break;
        }
        return S_OK;
    });
}

HRESULT ZNTFontEngine::EnumPlacedGlyphs(const MappedFont* font, const PlacedGlyph* glyphs, std::size_t count,
    std::uint32_t options, unsigned flag, GlyphCallback callback, void* context, GlyphRunFlush flush)
{
    if (!font || !callback || (count && !glyphs))
        return E_POINTER;
    Catalogue* catalogue = Catalogue::Get();
    if (!catalogue)
        return ZNT_E_NOT_INITIALIZED;
    if (!font->IsMapped())
        return ZNT_E_FONT_NOT_AVAILABLE;
    if (options > kDesignOutline)
        return E_INVALIDARG;
    return Kw::Guard([&]() -> HRESULT {
        RunLock lock(catalogue->Lock());
        GlyphCache& cache = catalogue->Glyphs();
        // Glyphs of a run share the linear part of their transforms, and so the strike.
        GlyphKey key;
        Matrix keyed{};
        GlyphCache::Strike* strike = nullptr;
        // Whether images were handed since the last flush.
        bool handed = false;
        const auto flushHanded = [&] {
            if (flush && std::exchange(handed, false))
                flush(context);
        };
        for (std::size_t i = 0; i < count; ++i) {
            // Another thread may have changed the cache while the lock was let go.
            if (lock.Relock())
                strike = cache.FindStrike(key.strike);
            Matrix glyphTransform = glyphs[i].transform;
            if (flag) {
                glyphTransform = kUpright;
                glyphTransform.Append(glyphs[i].transform);
            }
            if (i == 0 || !SameLinearPart(glyphTransform, keyed)) {
                key = KeyOf(*font, glyphs[i].glyph, options, glyphTransform);
                keyed = glyphTransform;
                strike = cache.FindStrike(key.strike);
            }
            key.glyph = glyphs[i].glyph;
            std::shared_ptr<const PinnedGlyph> rendered;
            const std::shared_ptr<const PinnedGlyph>* found = strike ? cache.Peek(*strike, key.glyph) : nullptr;
            if (!found) {
                // Keeping the new glyph may drop those handed before it.
                flushHanded();
                const HRESULT hr = RenderIntoCache(*catalogue, *font, key, glyphTransform, rendered);
                strike = cache.FindStrike(key.strike);
                if (FAILED(hr))
                    return hr;
                if (!rendered)
                    continue;
                found = &rendered;
            }
            lock.Hand(*found);
            handed = true;
            if (!callback(font, &(*found)->image, glyphTransform, flag, &lock, context))
                break;
        }
        lock.Relock();
        flushHanded();
        return S_OK;
    });
}

HRESULT ZNTFontEngine::DecomposeOutline(const GlyphGeometry& outline, OutlineSink& sink, double scale)
{
    if (outline.contourCount < 0 || outline.pointCount < 0)
        return E_FAIL;
    if (outline.contourCount > 0 && (!outline.points || !outline.tags || !outline.contourEnds))
        return E_POINTER;
    const auto point = [&](int i) { return Point{outline.points[2 * i] * scale, outline.points[2 * i + 1] * scale}; };
    const auto kind = [&](int i) { return outline.tags[i] & 3; }; // 1 on, 0 quadratic, 2 cubic
    const auto mid = [](Point a, Point b) { return Point{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    constexpr int kOn = 1, kQuadratic = 0, kCubic = 2;

    int first = 0;
    for (int c = 0; c < outline.contourCount; ++c) {
        const int last = outline.contourEnds[c];
        if (last < first || last >= outline.pointCount)
            return E_FAIL;
        const int n = last - first + 1;
        // Start on the curve: the first on-curve point, else the midpoint of the
        // first two quadratic controls.
        int start = -1;
        for (int i = 0; i < n && start < 0; ++i)
            if (kind(first + i) == kOn)
                start = i;
        Point startPoint;
        if (start < 0) {
            if (kind(first) == kCubic)
                return E_FAIL;
            startPoint = n == 1 ? point(first) : mid(point(last), point(first));
            start = 0;
            if (n == 1) {
                first = last + 1;
                continue;
            }
        } else {
            startPoint = point(first + start);
        }
        const bool startsOnControl = kind(first + start) != kOn;
        sink.MoveTo(startPoint);
        // Walk the n points after the start (the start itself ends the walk).
        std::vector<Point> controls;
        int cubicCount = 0;
        const int steps = startsOnControl ? n : n - 1;
        for (int s = 1; s <= steps + 1; ++s) {
            const bool closing = s == steps + 1;
            const int i = first + (start + (startsOnControl ? s - 1 : s)) % n;
            const int k = closing ? kOn : kind(i);
            const Point p = closing ? startPoint : point(i);
            if (k == kOn) {
                if (cubicCount == 2)
                    sink.CubicTo(controls[0], controls[1], p);
                else if (cubicCount == 1)
                    return E_FAIL;
                else if (controls.empty())
                    sink.LineTo(p);
                else
                    sink.QuadraticTo(controls.back(), p);
                controls.clear();
                cubicCount = 0;
            } else if (k == kQuadratic) {
                if (cubicCount)
                    return E_FAIL;
                if (!controls.empty())
                    sink.QuadraticTo(controls.back(), mid(controls.back(), p)), controls.clear();
                controls.push_back(p);
            } else {
                if (cubicCount == 2 || (!controls.empty() && cubicCount == 0))
                    return E_FAIL;
                controls.push_back(p);
                ++cubicCount;
            }
        }
        sink.Close();
        first = last + 1;
    }
    return S_OK;
}
