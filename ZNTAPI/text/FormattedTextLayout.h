// Layout queries of a formatted text, without a canvas: its extent as one unbounded
// block, the char flags of a full layout pass, and one record per positioned glyph.
// Each builds a formatter and a renderer for the call alone.
#pragma once

#include "text/ComplexFormatter.h"

#include <Kestrum/Geometry.h>
#include <ZNTCanvas.h>

#include <cstdint>

class ZNTFormattedText;

// The record QueryLayout writes per glyph, 184 bytes, little-endian.
struct LayoutGlyphRecord
{
    double matrix[6]; // a, b, tx, c, d, ty: the glyph's transform, the shaping offset added
    double underlineStart[2];
    double underlineEnd[2];
    double strikethroughStart[2];
    double strikethroughEnd[2];
    double boxX; // smaller x of the glyph box
    double boxY; // smaller y
    double advance; // the real advance
    double boxWidth;
    double boxHeight;
    double underlineSize;
    double strikethroughSize;
    std::uint32_t glyph; // 0xFFFF ORed in for glyphs that draw nothing
    std::uint32_t charFlags;
    std::uint32_t position;
    std::uint16_t flag;
    std::uint16_t padding;
};
static_assert(sizeof(LayoutGlyphRecord) == 184);

// The snapshot a text object or query lays out, of the formatted text behind the
// interface, written over snapshot (its lists keep their memory). E_NOINTERFACE for an
// object that is not a formatted text of this library.
HRESULT TakeSnapshot(IZNTFormattedText* text, FormattedTextSnapshot& snapshot);
// The two halves of it: the formatted text of this library behind the interface (null for
// any other object), and its snapshot written over snapshot (E_OUTOFMEMORY).
const ZNTFormattedText* SnapshotSource(IZNTFormattedText* text) noexcept;
HRESULT TakeSnapshot(const ZNTFormattedText& source, FormattedTextSnapshot& snapshot);

// extent := (0, 0, width, height) of the text laid out without a width (width and
// height exchanged for vertical text), empty for an empty text; first and second
// (optional): the ascent of the first line and the descent of the last.
HRESULT GetFormattedTextExtent(
    const FormattedTextSnapshot& text, Kestrum::DRect* extent, double* first, double* second);

// The same of a text already itemised and shaped by renderer over formatter's runs.
HRESULT MeasureLaidOutText(ZNTTextRenderer& renderer, ZNTComplexFormatter& formatter,
    const FormattedTextContent& content, Kestrum::DRect* extent, double* first, double* second);

// The extent of a text needs a line for the terminator of GetFormattedTextExtent's layout:
// the text ends with a paragraph break (see ZNTComplexFormatter::BuildSegments).
bool ExtentNeedsTerminator(const ZNTComplexFormatter& formatter);

// The engine's char flags of the text, one per unit. E_INVALIDARG unless count is the length.
HRESULT GetFormattedTextCharFlags(const FormattedTextSnapshot& text, LONG count, ULONG* flags);

// Lays the text out as one line under transform and writes a record per glyph, up to
// capacity. glyphCount: all glyphs; S_FALSE (fits false) when they did not all fit.
HRESULT QueryFormattedTextLayout(const FormattedTextSnapshot& text, VARIANT_BOOL bottomUp,
    const Kestrum::Transformation2D* transform, VARIANT_BOOL keepFontState, LONG capacity, BYTE* buffer,
    ULONG* glyphCount, VARIANT_BOOL* fits);
