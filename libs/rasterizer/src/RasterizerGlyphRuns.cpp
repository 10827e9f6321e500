// Runs of glyph masks: composed by the mask loop when the draw is plain solid source over
// into 8-bit RGB, else glyph by glyph as coverage spans of the prepared draw.

#include "RasterizerImpl.h"

#include <algorithm>
#include <new>

namespace Raster {

void RasterizerImpl::DrawGlyphRun(std::span<const GlyphMask> glyphs)
{
    FlushPrimitives();
    if (glyphs.empty())
        return;
    SpanSink* sink = PrepareTarget();
    std::uint8_t color[4];
    if (sink != &m_Paint || !m_Paint.SolidOverRgb8(color)) {
        for (const GlyphMask& glyph : glyphs)
            PaintCoverageBitmap(glyph.origin, glyph.size, glyph.bits, glyph.pitch, false);
        return;
    }
    m_GlyphPlacements.clear();
    const auto stride = static_cast<std::ptrdiff_t>(m_Size.cx) * 4;
    for (const GlyphMask& glyph : glyphs) {
        if (!glyph.bits || glyph.size.cx <= 0 || glyph.size.cy <= 0)
            continue;
        ++m_Counter;
        const std::int64_t x0 = std::max<std::int64_t>(glyph.origin.x, m_Scissor.left);
        const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{glyph.origin.x} + glyph.size.cx, m_Scissor.right);
        const std::int64_t y0 = std::max<std::int64_t>(glyph.origin.y, m_Scissor.top);
        const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{glyph.origin.y} + glyph.size.cy, m_Scissor.bottom);
        if (x0 >= x1 || y0 >= y1)
            continue;
        MaskPlacement placement;
        placement.pixels = PixelAt(static_cast<int>(x0), static_cast<int>(y0));
        placement.stride = stride;
        placement.pitch = glyph.pitch;
        placement.mask = glyph.bits + (y0 - glyph.origin.y) * placement.pitch + (x0 - glyph.origin.x);
        placement.width = static_cast<int>(x1 - x0);
        placement.height = static_cast<int>(y1 - y0);
        try {
            m_GlyphPlacements.push_back(placement);
        } catch (const std::bad_alloc&) {
            // Without room for the list, the glyphs listed so far go first, then this one.
            OverGlyphMasks4x8(m_GlyphPlacements, color);
            m_GlyphPlacements.clear();
            OverGlyphMasks4x8({&placement, 1}, color);
        }
    }
    OverGlyphMasks4x8(m_GlyphPlacements, color);
}

} // namespace Raster
