// Glyph drawing helpers of the canvas's text objects (the canvas part is
// ZNTCanvas::DrawLineInfoGlyphs).
#pragma once

#include <Kestrum/SimplePath.h>
#include <ZNTFontEngine/FontEngine.h>

// True for a linear part that is the identity or a quarter turn (within 1e-7); the
// translation is not looked at. Such glyphs are rendered without resampling.
bool IsSimpleTransform(const Kestrum::Transformation2D& m) noexcept;

// Appends a glyph outline (26.6 points) to path, with its fill rule.
HRESULT GlyphGeometryToZNTPath(const GlyphGeometry* outline, Kestrum::SimplePath* path, bool unused) noexcept;

// path: one two-point figure per glyph. Joins neighbours that continue each other
// on one line (unless crossingOnly) or cross near their ends, so that a decoration
// is one line wherever its glyphs are. Always true.
bool MakeUnderlineOrStrikethroughPathLookGood(Kestrum::SimplePath& path, bool crossingOnly) noexcept;

// Replaces every open figure of path by a wave along it: a period every 2 halfStep,
// peaks amplitude / 2 to each side. False for a step or amplitude that is not positive.
bool MakeErrorDecorationPath(Kestrum::SimplePath& path, double halfStep, double amplitude) noexcept;
