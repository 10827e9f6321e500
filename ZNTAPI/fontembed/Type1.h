// A PostScript Type 1 font program for a collection: the clear-text part, the
// eexec-encrypted part in ASCII hex (Private dictionary, subroutines, CharStrings)
// and the trailer of 512 zeros. Glyph names are the decimal glyph ids.
//
// Glyphs are drawn from their outlines in a 1000-unit em. A Type 1 source whose em
// is 1000 units keeps its own charstrings, subroutines and hints, except for the
// glyphs built with "seac": their accent and base are found through the standard
// encoding by glyph name, and the names are ids here, so those are drawn from the
// outline as well.
#pragma once

#include "FontInfoCollector.h"
#include "PostScriptFont.h"
#include "T1CharString.h"

#include <Pixoria/DataWriter.h>

#include <cstdint>
#include <memory>

namespace ZntEmbed {

class Type1Font
{
public:
    Type1Font(Pixoria::BufferingDataWriter& writer, const CFontInfoCollector& collector) noexcept
        : m_Writer(writer)
        , m_Collector(collector)
    { }

    // The whole program, for the collection or for one descendant of its Type 0
    // font. ZNT_E_FONT_ENCODING_FAILED when the writer refuses the encrypted
    // section; a failure of the font engine is answered as it came, and the
    // trailer is then not written.
    HRESULT WriteType1Font(const Type0Descendant* descendant = nullptr);

    // The bytes from the first header line through "currentfile eexec".
    std::uint64_t ClearTextLength() const noexcept { return m_ClearTextLength; }

private:
    HRESULT WriteClearText(const std::u16string& name, const Type0Descendant* descendant);
    HRESULT WriteEncryptedPart();
    HRESULT WriteOutlinePrivate(T1CharString& charString);
    HRESULT WriteType1Private(T1CharString& charString);
    HRESULT WriteCharStrings(T1CharString& charString);
    HRESULT WriteTrailer();

    Pixoria::BufferingDataWriter& m_Writer;
    const CFontInfoCollector& m_Collector;
    std::unique_ptr<Pixoria::EexecCompressor> m_pEexec;
    std::unique_ptr<Pixoria::ASCIIHexDataEncoder> m_pHex;
    std::uint64_t m_ClearTextLength = 0;
    double m_Scale = 1.0; // font units to the 1000-unit em
    bool m_bCopyCharStrings = false; // a Type 1 source in a 1000-unit em
};

} // namespace ZntEmbed
