/*
 * Decomposes a glyph outline through a sink into a path, then sets the path's fill rule, and
 * returns the first failure as an HRESULT.
 */
#include <ZNTFontEngine/OutlinePath.h>

HRESULT AppendGlyphOutline(
    const GlyphGeometry& outline, Kestrum::SimplePath& path, const Kestrum::Transformation2D* transform)
{
    SimplePathOutlineSink sink(path, transform);
    const HRESULT hr = ZNTFontEngine::DecomposeOutline(outline, sink);
    if (FAILED(hr))
        return hr;
    // Running out of memory is read from the path itself, apart from the result of the
    // decomposition.
    if (path.NotEnoughMemory())
        return E_OUTOFMEMORY;
    // Variable glyphs overlap their contours: only non-zero winding fills them whole.
    const std::uint32_t flags = path.GetFlags();
    path.SetFlags((outline.flags & GlyphGeometry::kReverseFill) ? flags & ~Kestrum::PathFlags::kNonZeroWinding
                                                                : flags | Kestrum::PathFlags::kNonZeroWinding);
    return S_OK;
}
