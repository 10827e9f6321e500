// The one walk over a glyph outline that every outline-based writer shares (Type 1
// and Type 2 charstrings, SVG path data).
//
// The font engine hands outlines in its own form: 26.6 points, a tag per point and
// the last point of each contour. The walk turns them into absolute moves, lines and
// cubic curves in the writer's units, and settles once what the writers must agree on:
//
// - every contour starts on the curve, also when its first point is a control point;
// - quadratic (TrueType) outlines are walked backwards, so that their outer contours
//   run counter-clockwise as PostScript and SVG fonts draw them, and each quadratic
//   segment is raised to the cubic that draws the same curve;
// - cubic outlines are walked forwards;
// - each contour ends with an explicit segment back to its start, then a close;
// - a contour of a single point draws nothing and is left out.
//
// Writers that need whole numbers round the absolute points and then take the
// differences (RoundedPen), so that rounding errors never add up along a contour.
#pragma once

#include <ZNTBase.h>

#include <ZNTFontEngine/FontEngine.h>

#include <Kestrum/Geometry.h>

namespace ZntEmbed {

// Receives the walk, in absolute coordinates. The first failure ends the walk and is
// its answer.
class OutlineWalkerSink
{
public:
    virtual HRESULT MoveTo(Kestrum::DPoint point) = 0;
    virtual HRESULT LineTo(Kestrum::DPoint point) = 0;
    virtual HRESULT CurveTo(Kestrum::DPoint control1, Kestrum::DPoint control2, Kestrum::DPoint end) = 0;
    virtual HRESULT ClosePath() = 0;

protected:
    ~OutlineWalkerSink() = default;
};

// Walks outline into sink with every coordinate divided by 64 and multiplied by
// scale (1 for font units, 1000 / units per em for a 1000-unit em). E_FAIL for an
// outline the font engine would not hand out (contour ends out of order or beyond
// the points, a lone cubic control, a quadratic control among cubic ones).
HRESULT WalkOutline(const GlyphGeometry& outline, double scale, OutlineWalkerSink& sink);

// Whole-number steps between rounded absolute points: the pen holds the rounded
// current point, and Step answers the difference to the next point rounded
// (nearest, ties to even) and moves there.
class RoundedPen
{
public:
    explicit RoundedPen(Kestrum::DPoint start = {}) noexcept
        : m_Current(Round(start))
    { }
    static Kestrum::DPoint Round(Kestrum::DPoint point) noexcept;
    Kestrum::DPoint Step(Kestrum::DPoint to) noexcept;
    Kestrum::DPoint Current() const noexcept { return m_Current; }

private:
    Kestrum::DPoint m_Current;
};

} // namespace ZntEmbed
