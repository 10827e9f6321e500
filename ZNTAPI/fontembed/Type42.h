// A PostScript Type 42 font: the TrueType tables as hexadecimal strings in the sfnts
// array, and the glyph programs of the collected glyphs (with their components) in
// a GlyphDirectory, named by their decimal ids so that the source's ids stay valid.
#pragma once

#include "FontInfoCollector.h"
#include "PostScriptFont.h"
#include "TTFont.h"

namespace ZntEmbed {

class Type42 final : public TTFont
{
public:
    Type42(const SfntSource& source, Pixoria::BufferingDataWriter* writer, const CFontInfoCollector& collector)
        : TTFont(source, writer)
        , m_Writer(*writer)
        , m_Collector(collector)
    { }

    // Bytes as hex strings of at most 65534 bytes, 36 bytes a line. No bytes give
    // "<>" only when no string is open (the program of an empty glyph).
    HRESULT WriteData(
        Pixoria::BufferingDataWriter& writer, const void* data, std::size_t count, bool wholeTable) override;

    // The whole font program, for the collection or for one descendant of its Type 0
    // font (its name, its glyphs, coded by their low bytes).
    // ZNT_E_FONT_DATA_UNAVAILABLE when the source lacks one of the tables a Type 42
    // font carries. A variable font is written from its instance's sfnt.
    HRESULT WriteFont(const Type0Descendant* descendant = nullptr);

private:
    HRESULT WriteSfnts(const Type0Descendant* descendant);
    HRESULT CloseString();

    Pixoria::BufferingDataWriter& m_Writer;
    const CFontInfoCollector& m_Collector;
    std::uint32_t m_StringBytes = 0; // bytes of the open string; 0 when none is open
    std::uint32_t m_HexBytes = 0; // bytes written as hex since the count was reset
    bool m_StringOpen = false;
};

} // namespace ZntEmbed
