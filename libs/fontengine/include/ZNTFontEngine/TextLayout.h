// ZNTFontEngine: the layout of formatted text.
//
// The caller derives from ZNTTextFormatter and answers its callbacks over the
// runs of its text; the renderer itemises the text by paragraph, bidi level,
// script, font and locale (ICU), shapes each item with its neighbours as
// context (HarfBuzz), breaks lines with ICU's line iterator (Thai and CJK
// included), reorders each line visually and hands out positioned glyphs
// through callbacks, line by line: width, baseline, the glyphs of a run, run end.
//
// Layout space is text units with y downward; a glyph matrix maps the glyph's
// own space (font outline y up is the caller's F) to layout space.
#pragma once

#include <ZNTFontEngine/FontEngine.h>

#include <memory>

// A list marker: the offset of the marker in the line and the number of units it spans.
struct ListMarker
{
    double offset = 0.0;
    std::uint32_t length = 0;
};

// The caller's side of the layout: a walk over its run lists. The engine reads
// the seven pointers after each Reset, NextRun and MoveTo.
class ZNTTextFormatter
{
public:
    virtual ~ZNTTextFormatter() = default;

    // Moves to position 0; false when there is nothing to lay out.
    virtual bool Reset() = 0;
    // Moves to the start of the next engine run (font, locale, paragraph format
    // or list level change); false at the end.
    virtual bool NextRun(std::uint32_t* next) = 0;
    virtual bool PeekNextBoundary(std::uint32_t* next) = 0;
    virtual bool MoveTo(std::uint32_t position) = 0;
    // True when drawn attributes (drawer, link, ...) change at position.
    virtual bool GetAttributeChange(std::uint32_t position) = 0;
    // False when GetAttributeChange is false at every position of the text.
    virtual bool MayChangeAttributes() const { return true; }
    virtual bool MapFontAt(std::uint32_t position, MappedFont* out) = 0;
    virtual bool NextLocaleBoundary(std::uint32_t* next) = 0;

    MappedFont* m_pMappedFont = nullptr;
    const ZNTCharacterAttributes* m_pCharacterAttributes = nullptr;
    const ParagraphFormat* m_pParagraphFormat = nullptr;
    const LayoutLocale* m_pLocale = nullptr;
    const double* m_pListIndent = nullptr;
    const ListMarker* m_pRangeMarker = nullptr;
    const ListMarker* m_pParagraphMarker = nullptr;
};

// A run of one script: its end (exclusive), the ICU script code (the link-font
// index of the script) and its bidi level.
struct ScriptBlock
{
    std::uint32_t end = 0;
    std::uint32_t script = 0;
    std::uint32_t level = 0;
};

class ZNTTextLayoutEngine
{
public:
    // Flags of a text (see CharFlags): paragraph starts and breaks, graphemes,
    // white space, controls, tabs and the no-glyph characters. blockProgression
    // 1 (vertical) is accepted like any other.
    static HRESULT InitCharFlagsFromText(const char16_t* text, std::uint32_t length, std::uint32_t layoutOptions,
        std::uint32_t blockProgression, std::uint32_t* flags);
    // The break-allowed bit alone, as InitCharFlagsFromText sets it; the other bits stay.
    static HRESULT InitLineBreaksFromText(const char16_t* text, std::uint32_t length, std::uint32_t* flags);
    // Script runs of a text, split also at font runs of the formatter (null:
    // none). S_FALSE with count = the number needed when room is too small.
    static HRESULT InitScriptRunsAndLineBreaksFromText(const char16_t* text, std::uint32_t length, std::uint32_t room,
        ZNTTextFormatter* formatter, std::uint32_t blockProgression, std::uint32_t* charFlags, ScriptBlock* blocks,
        std::uint32_t* count);
    // The language code of a locale for digit substitution: ar 1, bn 3, fa 4,
    // gu 5, hi and mr 6, kn 10, ml 14, or 18, ta 23, te 24, th 25, km 54, dz 57,
    // ur 59, bo 69, pa 72, else 41.
    static std::uint32_t GetLanguageCode(const char* language);
};

namespace ZntFont {
class LayoutState;
}

// A polyline in layout space along which a line is set.
struct LayoutBaseline
{
    const ZntFont::Point* points = nullptr;
    std::size_t count = 0;
};

// width: the room of the line (the largest double: unbounded); offset: moves
// the line start back. Answers false when no further line fits.
using LineWidthCallback
    = bool (*)(int position, bool firstLine, bool unused, double& width, double& offset, void* context);
// The line's ascent, descent (positive below) and gap, the baseline offset of
// curve text, the paragraph format; the callback gives a baseline polyline
// (kept by the callback until its next call) or leaves it null and gives the
// origin of a straight one. S_FALSE: the line does not fit (end of layout).
using BaselineCallback = HRESULT (*)(double ascent, double descent, double gap, double offset,
    const ParagraphFormat* format, void* context, const LayoutBaseline** baseline, ZntFont::Point* origin);
// One positioned glyph: glyph (CharFlags::ContinuationGlyph for each further
// unit of its cluster, EmptyGlyph for a unit that needs none), cluster length,
// bidi level, the character's layout position, the upright flag of vertical
// text; the glyph matrix holds the pen; offset is added to its translation;
// advance is the real advance; p1 and p2 the underline, p3 and p4 the
// strikethrough (abutting from glyph to glyph).
using RenderGlyphCallback = HRESULT (*)(unsigned glyph, unsigned clusterLength, unsigned bidiLevel, unsigned position,
    bool upright, const ZNTTextFormatter* formatter, const ZntFont::Matrix& glyphMatrix, const ZntFont::Point& offset,
    double advance, const ZntFont::Point& p1, const ZntFont::Point& p2, const ZntFont::Point& p3,
    const ZntFont::Point& p4, double underlineSize, void* context);
// The end of a drawn run, with the formatter moved to it. glyphCount: the glyphs handed out since.
using RunTerminatorCallback
    = HRESULT (*)(const ZNTTextFormatter* formatter, void* context, int reserved, std::size_t& glyphCount);

// An area for area text: closed polygons in layout space (holes by winding).
struct AreaPolygon
{
    const ZntFont::Point* points = nullptr;
    std::size_t count = 0;
};

class ZNTTextRenderer
{
public:
    ZNTTextRenderer();
    ~ZNTTextRenderer();
    ZNTTextRenderer(const ZNTTextRenderer&) = delete;
    ZNTTextRenderer& operator=(const ZNTTextRenderer&) = delete;

    // Binds the text (kept by the caller until the next Setup or Deactivate).
    // flags: the caller's char flags (null: computed); the break-allowed and
    // lower-case bits are added to the renderer's copy.
    HRESULT Setup(const char16_t* text, std::uint32_t length, std::uint32_t blockProgression,
        const std::uint32_t* flags, std::uint32_t layoutOptions, bool analyseOnly, bool rendererOption,
        bool simpleFormatting);
    void Deactivate();

    // Itemises and shapes the whole text with the formatter's fonts.
    HRESULT ProcessCurveText(ZNTTextFormatter* formatter);
    // As ProcessCurveText, for text inside polygons: the lines are the bands of
    // the area, cut into spans; no line callbacks are used.
    HRESULT ProcessAreaText(
        ZNTTextFormatter* formatter, const AreaPolygon* polygons, std::size_t count, const LayoutBaseline* baseline);

    // Lays out and hands out lines. wrapOption: 0 one line, 1 hard breaks only,
    // 3 also wrap at the width. mayPassEnd: curve text may run past the end of
    // its line; measureOnly: no glyphs or run ends. queryOnly and the two render
    // flags are accepted and have no effect. Area text (after ProcessAreaText)
    // takes its lines from the area and calls no line-width or baseline callback.
    HRESULT Render(bool bottomUp, LineWidthCallback lineWidth, void* lineContext, BaselineCallback baseline,
        void* baselineContext, RenderGlyphCallback glyph, void* glyphContext, RunTerminatorCallback runEnd,
        void* runContext, std::uint32_t wrapOption, bool mayPassEnd, bool measureOnly, bool queryOnly, bool renderFlagA,
        bool renderFlagB);

    // The extent that Render gives, measuring (measureOnly) with hard breaks only, a top-down
    // page, an unbounded line width, no line offset and the first baseline at its ascent below
    // the origin, of a text that is one line of left-to-right text in one paragraph without
    // tabs, lists or vertical progression: the same numbers to the bit, without the line
    // loop. S_FALSE, and nothing measured, for any other text.
    HRESULT MeasureSingleLine();
    // The box of the last Render or MeasureSingleLine (width of the widest line, height
    // from the first line's top to the last baseline plus its descent).
    void GetExtent(double* width, double* height) const;
    double GetFirstAscent() const;
    double GetLastDescent() const;
    const std::uint32_t* GetCharFlags() const;
    std::uint32_t GetCharFlagCount() const;
    HRESULT DoesAreaTextFullyFitInGeometry(bool& fits) const;

    std::uint32_t GetRunCount() const;
    std::uint32_t GetScriptRunCount() const;
    std::uint32_t GetParagraphRunCount() const;

    // Values the text processor sets.
    std::uint32_t m_ObjectType = 0; // 0 point, 1 rectangle, 2 area, 3 curve
    double m_Dx = 0.0, m_Dy = 0.0;
    bool m_HasOffset = false;
    bool m_CheckFit = false;
    double m_BaselineOffset = 0.0;
    bool m_Smooth = false;
    // Whether the glyph callback reads the underline and strikethrough points; when not, each
    // glyph is handed its pen point for all four.
    bool m_DecorationPoints = true;
    // Whether all text fitted in the last Render.
    bool m_Fits = true;

private:
    std::unique_ptr<ZntFont::LayoutState> m_pState;
};
