// A minimal OpenType font with CFF outlines: an "OTTO" sfnt of exactly two tables,
// 'cmap' and 'CFF ', delivered as Base64 text.
//
// Its glyphs are numbered by character: glyph 0 is .notdef, glyph i + 1 draws the
// i-th character of the collection in ascending order. A character stands for one
// glyph: where a ligature and a single glyph start with the same character (the "fi"
// and the "f" of "office"), the single glyph keeps the code. Character 0xFFFF is
// left out, as it closes the last 'cmap' segment.
#pragma once

#include "CFFont.h"
#include "TTFontInstance.h"

#include <cstdint>
#include <vector>

namespace ZntEmbed {

class OTFont : public TTFontInstance
{
public:
    OTFont(const CFontInfoCollector& collector, Pixoria::BufferingDataWriter* writer)
        : TTFontInstance(collector, writer)
    { }

    // The glyphs of the font after .notdef, in ascending order of their character.
    static std::vector<CFFont::Glyph> GlyphsByCharacter(const CFontInfoCollector& collector);
    // The 'cmap' table (one format-4 subtable, platform 3, encoding 1) of those
    // glyphs into the table-data buffer; E_FAIL when they do not fit its 16-bit length.
    HRESULT BuildCmapTable(std::span<const CFFont::Glyph> glyphs);
    const std::vector<std::uint8_t>& TableData() const noexcept { return m_TableData; }

protected:
    std::vector<std::uint8_t> m_TableData;
};

class CEFont : public OTFont
{
public:
    CEFont(const CFontInfoCollector& collector, Pixoria::BufferingDataWriter* writer)
        : OTFont(collector, writer)
        , m_CFFont(collector, nullptr)
    { }

    // The whole font as Base64 text (64 characters a line, joined by "\\" line
    // continuations). A composite collection names its glyphs "uni%04x"; a simple one
    // by their standard strings. unused has no effect.
    HRESULT WriteFont(bool unused, bool composite);

private:
    CFFont m_CFFont;
};

} // namespace ZntEmbed
