// The renderer's state between Setup, ProcessCurveText and Render.
#pragma once

#include <ZNTFontEngine/TextLayout.h>

#include <hb.h>
#include <unicode/uscript.h>

#include <vector>

namespace ZntFont {

struct ShapedGlyph
{
    std::uint32_t glyph = 0;
    std::uint32_t cluster = 0; // layout position of the first unit
    std::uint32_t clusterLength = 1; // units up to the next cluster
    double advance = 0.0; // along the line, text units
    Point offset; // shaping offset in layout space (y down)
    bool upright = false;
    bool unsafeToBreak = false;
    double scale = 1.0; // small capitals
};

// One run of one font, script, bidi level, locale and orientation.
struct LayoutItem
{
    std::uint32_t start = 0, end = 0;
    std::uint32_t paragraph = 0;
    std::uint8_t level = 0;
    UScriptCode script = USCRIPT_COMMON;
    bool upright = false; // vertical text: set top to bottom
    MappedFont font;
    ZNTCharacterAttributes attributes;
    LayoutLocale locale;
    std::vector<ShapedGlyph> glyphs; // logical order of clusters; visual inside right-to-left runs
};

struct LayoutParagraph
{
    std::uint32_t start = 0, end = 0; // end includes the break units
    std::uint32_t contentEnd = 0; // before the break units
    std::uint8_t baseLevel = 0;
    ParagraphFormat format;
    double listIndent = 0.0;
    bool hasListIndent = false;
    // The list marker at the paragraph's start: its units end here; the text after
    // it resumes at the list indent.
    bool hasMarker = false;
    std::uint32_t markerEnd = 0;
    std::uint32_t firstItem = 0, itemCount = 0;
};

// scripts := the script of each unit of text: Common and Inherited units take the script
// before them, leading ones the first other script. Throws std::bad_alloc.
void AssignScripts(const char16_t* text, std::uint32_t length, std::vector<UScriptCode>& scripts);

// A glyph of a line, ready to be handed out.
struct LineGlyph
{
    ShapedGlyph shaped;
    std::uint32_t item = 0;
    bool first = true; // the first glyph of its cluster
};

// The part of an item that lies on a line.
struct LinePiece
{
    std::uint32_t item = 0;
    std::uint32_t start = 0, end = 0;
    std::vector<ShapedGlyph> reshaped; // where the line cuts the item
    const std::vector<ShapedGlyph>* whole = nullptr; // else the item's own glyphs

    const std::vector<ShapedGlyph>& Glyphs() const { return whole ? *whole : reshaped; }
};

class LayoutState
{
public:
    // Back to the state of a new object, keeping the memory of the lists; every field is
    // reset there.
    void Clear();
    // No items; their glyph lists are kept for the items of the next text.
    void ClearItems();

    const char16_t* text = nullptr;
    std::uint32_t length = 0;
    std::uint32_t blockProgression = 0;
    std::uint32_t layoutOptions = 0;
    std::vector<std::uint32_t> flags;
    // The break-allowed bits of flags are still to be marked (MarkPendingBreaks).
    bool breaksPending = false;
    std::vector<std::uint8_t> levels;
    std::vector<std::uint32_t> segments; // drawn-run segment per position
    std::vector<LayoutItem> items;
    std::vector<LayoutParagraph> paragraphs;
    std::uint32_t scriptRuns = 0;
    ZNTTextFormatter* formatter = nullptr;
    bool processed = false;
    // Area text: closed polygons in layout space.
    bool isArea = false;
    std::vector<std::vector<Point>> area;

    // Results of the last Render.
    double extentWidth = 0.0, extentHeight = 0.0;
    double firstAscent = 0.0, lastDescent = 0.0;
    bool areaFits = true;
    // Scratch of ProcessCurveText, kept for the next text: item starts, the script and the
    // upright mark per position.
    std::vector<std::uint8_t> itemBoundaries;
    std::vector<UScriptCode> scripts;
    std::vector<std::uint8_t> upright;
    // Scratch of Render, kept for the next call: advance and item per position, the clusters
    // of a piece seen so far.
    std::vector<double> renderAdvance;
    std::vector<std::uint32_t> renderItemOf;
    std::vector<std::uint32_t> renderClusters;
    // The current line's pieces, their visual order and its glyphs.
    std::vector<LinePiece> renderPieces;
    std::vector<std::size_t> renderOrder;
    std::vector<LineGlyph> renderGlyphs;

    // Kept across Clear: the glyph lists of cleared items, and HarfBuzz's forms of the script
    // and language shaped last (texts come by the thousand in one of each).
    std::vector<std::vector<ShapedGlyph>> spareGlyphLists;
    UScriptCode shapedScript = USCRIPT_INVALID_CODE;
    hb_script_t shapedHbScript = HB_SCRIPT_INVALID;
    LayoutLocale shapedLocale;
    hb_language_t shapedHbLanguage = HB_LANGUAGE_INVALID;
};

} // namespace ZntFont
