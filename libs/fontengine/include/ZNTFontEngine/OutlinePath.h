// ZNTFontEngine: glyph outlines into the geometry library's curve store.
#pragma once

#include <ZNTFontEngine/FontEngine.h>

#include <Kestrum/SimplePath.h>

// Builds an outline into a path, each point mapped by an optional transform.
class SimplePathOutlineSink final : public ZntFont::OutlineSink
{
public:
    explicit SimplePathOutlineSink(Kestrum::SimplePath& path, const Kestrum::Transformation2D* transform = nullptr)
        : m_Path(path)
        , m_pTransform(transform)
    { }
    void MoveTo(ZntFont::Point p) override { m_Path.MoveTo(Map(p)); }
    void LineTo(ZntFont::Point p) override { m_Path.LineTo(Map(p)); }
    void QuadraticTo(ZntFont::Point control, ZntFont::Point end) override { m_Path.Bezier2To(Map(control), Map(end)); }
    void CubicTo(ZntFont::Point c1, ZntFont::Point c2, ZntFont::Point end) override
    {
        m_Path.BezierTo(Map(c1), Map(c2), Map(end));
    }
    void Close() override { m_Path.CloseFigure(); }

private:
    ZntFont::Point Map(ZntFont::Point p) const { return m_pTransform ? m_pTransform->Apply(p) : p; }
    Kestrum::SimplePath& m_Path;
    const Kestrum::Transformation2D* m_pTransform;
};

// Appends a glyph outline (26.6 points) to a path and sets its fill rule:
// non-zero winding unless the outline asks for even-odd filling of a cubic
// source. E_OUTOFMEMORY when the path runs out of memory, E_FAIL for a
// malformed outline.
HRESULT AppendGlyphOutline(
    const GlyphGeometry& outline, Kestrum::SimplePath& path, const Kestrum::Transformation2D* transform = nullptr);
