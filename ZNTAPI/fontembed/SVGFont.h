// The collected glyphs as an SVG font element: a font-face description, the missing
// glyph and one glyph per record, with the outline as path data in font units, y up.
// Only the element is written; the document around it is the caller's.
#pragma once

#include "FontInfoCollector.h"

#include <Pixoria/DataWriter.h>

#include <string>

namespace ZntEmbed {

// E_FAIL without a writer or collector, or when the font engine fails a glyph (what
// was written stays written). Records go by first character, the longer of equal
// starts first, since a reader takes the first glyph that matches the text; records
// holding a character that XML cannot carry (controls, lone surrogates, U+FFFE and
// U+FFFF) are left out.
HRESULT WriteSVGFont(Pixoria::BufferingDataWriter* writer, const CFontInfoCollector* collector);

// The text with the five XML special characters as entities and the characters XML
// cannot carry left out.
std::u16string EscapeXml(std::u16string_view text);

} // namespace ZntEmbed
