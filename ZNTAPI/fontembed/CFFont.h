// CFF font programs of a collection: a name-keyed font for a simple collection, a
// CID-keyed one (ROS Adobe / Identity-H / 0, CIDs = source glyph ids) for a
// composite collection. Glyph 0 is .notdef; every other glyph that was drawn
// follows once, in the order of first use, however many records name it.
//
// Glyph names of the name-keyed font are the standard strings of their Windows-1252
// characters. A glyph that has none, or whose standard name an earlier glyph took,
// is named for its characters ("uniXXXX", "uniXXXXYYYY" for a ligature) or, failing
// that, for its id ("gidN"), so that no two glyphs share a name.
#pragma once

#include "CFFStructures.h"
#include "FontInfoCollector.h"

#include <Kestrum/FontEmbedList.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ZntEmbed {

class CFFont
{
public:
    // The collector must outlive the font; writer may be null when only programs are built.
    CFFont(const CFontInfoCollector& collector, Pixoria::BufferingDataWriter* writer)
        : m_pWriter(writer)
        , m_Collector(collector)
    { }
    CFFont(const CFFont&) = delete;
    CFFont& operator=(const CFFont&) = delete;

    // The name-keyed font into the writer, then "\r\n".
    HRESULT WriteFont();
    // The CID-keyed font into the writer, then "\n".
    HRESULT WriteCIDFont();

    // A glyph of a program: its source id and the characters it stands for.
    struct Glyph
    {
        std::uint32_t gid = 0;
        std::u16string chars;
    };
    enum class GlyphNaming
    {
        Standard, // standard strings where they fit, charset format 0
        Unicode, // "uni%04x" of the first character, charset format 1
    };
    // A name-keyed program of .notdef and the glyphs, in that order, with the given
    // Private DICT, without trailing bytes.
    HRESULT BuildNameKeyedProgram(std::span<const Glyph> glyphs, GlyphNaming naming,
        std::span<const std::uint8_t> privateDict, std::vector<std::uint8_t>& program);

    // The glyphs of the collection: each drawn id but 0 once, in the order of first
    // use, with the characters of its first one-character record (else its first).
    static std::vector<Glyph> DistinctGlyphs(const CFontInfoCollector& collector);
    // The Private DICT 0 defaultWidthX 0 nominalWidthX.
    static std::vector<std::uint8_t> ZeroWidthsPrivateDict();

private:
    HRESULT StartStrings(std::uint8_t offSize);
    // The id of a string added to the font.
    HRESULT AddString(std::u16string_view text, std::uint16_t* sid);
    HRESULT BuildStringIndex();
    HRESULT BuildNameIndex();
    HRESULT BuildCharStrings(std::span<const Glyph> glyphs);
    // The names of the glyphs as charset bytes (format and SIDs or ranges).
    HRESULT BuildNamedCharset(std::span<const Glyph> glyphs, GlyphNaming naming);
    // The font box in 1000ths of the em.
    void ScaledFontBox(double box[4]) const;
    HRESULT Output(const std::vector<std::uint8_t>& program, std::string_view trailer);

    Kestrum::FontEmbedList m_Strings;
    std::uint32_t m_StringCount = 0;
    CFFIndex m_NameIndex;
    CFFIndex m_StringIndex;
    CFFIndex m_GlobalSubrIndex;
    std::vector<std::uint8_t> m_Charset; // its format byte first
    CFFIndex m_CharStringsIndex;
    std::vector<std::uint8_t> m_PrivateDict;
    CFFIndex m_TopDictIndex;
    Pixoria::BufferingDataWriter* m_pWriter;
    const CFontInfoCollector& m_Collector;
    // The CID-keyed form.
    CFFIndex m_FDArrayIndex;
    std::uint32_t m_FDArrayOffset = 0;
    std::uint8_t m_FDSelectFormat = 3;
    std::uint8_t m_FDSelectFd = 0;
    std::uint16_t m_FDSelectRanges = 1;
    std::uint16_t m_FDSelectFirst = 0;
    std::uint16_t m_FDSelectSentinel = 0;
};

} // namespace ZntEmbed
