// A composite collection (one that holds characters above 0xFF) as a PostScript
// Type 0 font with 8/8 mapping: each two-byte code is a glyph id, whose high byte
// selects a descendant font and whose low byte the glyph in it. The descendants are
// Type 1 fonts (each holding every glyph of the collection) or Type 42 fonts (each
// holding its own glyphs).
//
// The FDepVector entries that no descendant fills name NotDefFont, which the
// consumer of the PostScript must define.
#pragma once

#include "FontInfoCollector.h"
#include "PostScriptFont.h"

#include <Pixoria/DataWriter.h>

#include <cstdint>
#include <vector>

namespace ZntEmbed {

class Type0Font
{
public:
    Type0Font(Pixoria::BufferingDataWriter& writer, const CFontInfoCollector& collector) noexcept
        : m_Writer(writer)
        , m_Collector(collector)
    { }

    // The descendants, then the composite font named as the embedder names it.
    // Output 4 (Type 1) or 67 (Type 42); E_INVALIDARG for another. A descendant's
    // failure is answered at once.
    HRESULT WriteType0Font(std::int32_t output);

    // One descendant per high byte of the recorded glyph ids, in order of first use;
    // each glyph once.
    static std::vector<Type0Descendant> BuildDescendants(const CFontInfoCollector& collector);

private:
    Pixoria::BufferingDataWriter& m_Writer;
    const CFontInfoCollector& m_Collector;
};

} // namespace ZntEmbed
