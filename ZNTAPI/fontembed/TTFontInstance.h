// A static TrueType font of one instance of a variable font.
//
// The glyph data of a variable font cannot be copied into a subset: its shapes
// depend on the variation coordinates. The instance takes the outlines of the
// collected glyphs from the font engine at the mapped font's coordinates (the
// engine applies the variations and decomposes composites), encodes them as simple
// TrueType glyphs and gives them their instance advances. Glyph ids stay those of
// the source; glyphs outside the set are empty. The variation tables, and the
// tables whose values the variations change (GDEF, GPOS, STAT, ...), are left out.
//
// Tables that the new glyphs outgrow are rewritten: 'hmtx' gains long metrics for
// every collected id (and 'hhea' its new count), 'loca' goes long when short
// offsets would wrap (and 'head' says so), and 'maxp' is raised to the points and
// contours of the decomposed glyphs.
#pragma once

#include "FontInfoCollector.h"
#include "TTFont.h"

#include <ZNTFontEngine/FontEngine.h>

#include <cstdint>
#include <span>
#include <vector>

namespace ZntEmbed {

namespace detail {
// Holds the engine source that the TTFont base reads; a base so that it is built first.
struct EngineSourceHolder
{
    explicit EngineSourceHolder(const MappedFont& font)
        : m_EngineSource(font)
    { }
    EngineSfntSource m_EngineSource;
};
} // namespace detail

class TTFontInstance : private detail::EngineSourceHolder, public TTFont
{
public:
    // The collector must outlive the instance.
    TTFontInstance(const CFontInfoCollector& collector, Pixoria::BufferingDataWriter* writer);

    // S_OK when the font has the 'fvar' and 'gvar' tables of a variable font, else
    // ZNT_E_FONT_DATA_UNAVAILABLE.
    static HRESULT ReadVariationAxes(const MappedFont& font);
    HRESULT ReadVariationAxes() const { return ReadVariationAxes(m_Collector.GetMappedFont()); }
    // The whole instance sfnt, flushed.
    HRESULT WriteInstanceFont();
    // The whole instance sfnt as bytes, whatever the writer: the source that the WOFF
    // and Type 42 writers encode for a variable font.
    HRESULT WriteInstanceSfnt(std::vector<std::uint8_t>& sfnt);
    // Glyphs, metrics and 'loca' of the instance, for the glyph set already collected.
    HRESULT PrepareInstanceTables();
    // The instance sfnt from the prepared tables.
    HRESULT WriteInstanceTables();

    // The tables an instance leaves out.
    static const std::vector<std::uint32_t>& DroppedTables();

protected:
    const CFontInfoCollector& m_Collector;

private:
    // One collected glyph at the instance's coordinates, its points rounded to font units.
    struct InstanceGlyph
    {
        std::vector<std::int32_t> x, y;
        std::vector<std::uint8_t> onCurve;
        std::vector<std::uint16_t> contourEnds;
        std::int32_t advanceWidth = 0;
        std::int16_t xMin = 0, yMax = 0, xMax = 0, yMin = 0;
    };
    struct ChangedTable
    {
        std::uint32_t tag;
        const std::vector<std::uint8_t>* bytes;
    };

    HRESULT CollectInstanceGlyphs();
    static bool OnInstanceGlyph(const MappedFont* font, const GlyphImage* image, const ZntFont::Matrix& transform,
        unsigned flag, FontEngineUnlock* unlock, void* context);
    HRESULT EncodeGlyph(std::size_t index);
    // The instructions of source glyph index when it is simple with the same number of contours.
    std::span<const std::uint8_t> SourceInstructions(std::size_t index, std::size_t contourCount) const;
    HRESULT BuildMetrics();
    HRESULT BuildInstanceLoca();
    HRESULT BuildMaxp();
    const std::vector<std::uint8_t>* InstanceTable(std::uint32_t tag) const;

    std::vector<InstanceGlyph> m_InstanceGlyphs; // one per entry of the set, in set order
    std::vector<std::size_t> m_SourceStarts; // of each source glyph in the glyph data
    std::vector<std::uint8_t> m_InstanceGlyf;
    std::vector<GlyphLocation> m_InstanceLocations; // into m_InstanceGlyf, one per entry of the set
    std::vector<std::uint8_t> m_InstanceLoca;
    std::vector<std::uint8_t> m_InstanceHmtx;
    // Source tables rewritten for the instance; empty when the source's serve.
    std::vector<std::uint8_t> m_InstanceHead, m_InstanceHhea, m_InstanceMaxp;
    std::vector<std::uint32_t> m_DroppedTables;
    bool m_EnumerationFailed = false;
};

} // namespace ZntEmbed
