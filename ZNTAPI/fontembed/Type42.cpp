/*
 * Writes a PostScript Type 42 font program as text, front to back, into one buffering writer.
 * WriteFont emits the header keys, leaves the table strings and the glyph dictionary to
 * WriteSfnts, then adds the encoding and CharStrings. WriteData turns bytes into hex and may leave
 * its string open between calls, so consecutive data share a string until CloseString ends it. The
 * string flag and byte counters are therefore part of the output's state.
 */
#include "Type42.h"

#include "PostScriptFont.h"

#include <ZNTErrors.h>

#include <KwCore/Status.h>

#include <algorithm>

namespace ZntEmbed {
namespace {

// With its pad byte a full string holds 65535 bytes, the PostScript limit for a string.
constexpr std::uint32_t kLongestString = 65534;
constexpr std::uint32_t kBytesPerLine = 36;

} // namespace

HRESULT Type42::WriteData(Pixoria::BufferingDataWriter& writer, const void* data, std::size_t count, bool)
{
    if (!data || count == 0)
        return m_StringOpen ? S_OK : writer.WriteText("<>");
    static constexpr char kDigits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::string text;
    text.reserve(count * 2 + count / kBytesPerLine + 16);
    for (std::size_t i = 0; i < count; ++i) {
        if (!m_StringOpen) {
            text += '<';
            m_StringOpen = true;
            m_StringBytes = 0;
        }
        // The count runs on across strings and calls, so a break falls before the 37th byte, the
        // 73rd and so on, wherever the string began.
        if (m_HexBytes != 0 && m_HexBytes % kBytesPerLine == 0)
            text += '\n';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
        ++m_HexBytes;
        if (++m_StringBytes == kLongestString) {
            // A pad byte ends the full string; more data opens the next one at once.
            ++m_HexBytes;
            // With data left, the next string is opened at once and stays open. With none left the
            // string is closed here, and a following CloseString writes nothing.
            if (i + 1 < count) {
                text += "00><";
                m_StringBytes = 0;
            } else {
                text += "00>\r\n";
                m_StringOpen = false;
            }
        }
    }
    return writer.WriteText(text);
}

HRESULT Type42::CloseString()
{
    if (!m_StringOpen)
        return S_OK;
    m_StringOpen = false;
    return m_Writer.WriteText(">");
}

HRESULT Type42::WriteSfnts(const Type0Descendant* descendant)
{
    // A missing table is found before the array is begun; entries not taken from the source need
    // no check.
    for (const TableListEntry& entry : Type42Tables()) {
        std::uint32_t size = 0;
        if (entry.fromSource && FAILED(m_Source.GetSize(entry.tag, &size)))
            return ZNT_E_FONT_DATA_UNAVAILABLE;
    }
    // Glyph set, locations and glyph bytes build on each other in this order, and the
    // GlyphDirectory loop reads all three.
    RETURN_IF_FAILED(CollectGlyphs(descendant ? descendant->glyphIds : m_Collector.GlyphIds(), false));
    RETURN_IF_FAILED(BuildLocaTable());
    RETURN_IF_FAILED(ReadGlyphData());
    RETURN_IF_FAILED(m_Writer.WriteText("/sfnts[\r\n"));
    RETURN_IF_FAILED(WriteSubsetFontWithGlyphDirectory(Type42Tables()));
    RETURN_IF_FAILED(CloseString());
    RETURN_IF_FAILED(m_Writer.WriteText("]def\r\n"));

    RETURN_IF_FAILED(m_Writer.WriteFormat("/GlyphDirectory %zu dict dup begin\r\n", m_GlyphSet.size()));
    // The programs lie back to back in m_Glyf in the order of m_GlyphSet: lengths 40, 0 and 12 put
    // the third at 40, and the second becomes an empty string.
    std::size_t at = 0;
    for (std::size_t i = 0; i < m_GlyphSet.size(); ++i) {
        RETURN_IF_FAILED(m_Writer.WriteFormat("%u ", m_GlyphSet[i]));
        RETURN_IF_FAILED(WriteData(m_Writer, m_Glyf.data() + at, m_Locations[i].length, true));
        at += m_Locations[i].length;
        RETURN_IF_FAILED(CloseString());
        m_StringBytes = m_HexBytes = 0;
        RETURN_IF_FAILED(m_Writer.WriteText(" def\n"));
    }
    return m_Writer.WriteText("end readonly def\n");
}

HRESULT Type42::WriteFont(const Type0Descendant* descendant)
{
    return Kw::Guard([&]() -> HRESULT {
        std::uint8_t head[54];
        RETURN_IF_FAILED(m_Source.ReadRange(kTagHead, 0, sizeof head, head));
        const double unitsPerEm = ReadU16(head + 18);
        if (unitsPerEm <= 0)
            return E_FAIL;
        // Box values are signed font units divided by the em, to suit the identity FontMatrix:
        // 1024 in a 2048-unit em gives 0.5.
        const auto box
            = [&](std::size_t offset) { return static_cast<std::int16_t>(ReadU16(head + offset)) / unitsPerEm; };
        const char16_t* name = descendant ? descendant->name.c_str() : m_Collector.GetPostscriptName();
        if (!name || !*name)
            return E_FAIL;

        // Room for the ten keys defined below and the FID that definefont adds.
        RETURN_IF_FAILED(m_Writer.WriteFormat("\r\n%%!PS-TrueTypeFont-1.1.0-%s\r\n11 dict begin\r\n", kLibraryVersion));
        RETURN_IF_FAILED(m_Writer.WriteFormatWide(u"/FontName /%s def\r\n", name));
        RETURN_IF_FAILED(m_Writer.WriteText("/FontType 42 def\r\n/PaintType 0 def\r\n/StrokeWidth 0 def\r\n"
                                            "/FontMatrix [1 0 0 1 0 0] def\r\n"));
        RETURN_IF_FAILED(
            m_Writer.WriteFormat("/FontBBox [%.6g %.6g %.6g %.6g] def\r\n", box(36), box(38), box(40), box(42)));
        RETURN_IF_FAILED(WriteSfnts(descendant));

        const auto encoding = EncodingOf(m_Collector, descendant);
        RETURN_IF_FAILED(m_Writer.WriteText("/Encoding 256 array\r\n0 1 255 {1 index exch /.notdef put} for\r\n"
                                            "dup 0 /.notdef put\r\n"));
        for (const auto& [code, gid] : encoding)
            RETURN_IF_FAILED(m_Writer.WriteFormat("dup %u /%u put\r\n", code, gid));
        RETURN_IF_FAILED(m_Writer.WriteText("readonly def\r\n"));

        // A descendant names its own glyphs only.
        std::vector<std::uint32_t> named = DistinctGlyphs(m_Collector);
        if (descendant)
            std::erase_if(named, [&](std::uint32_t gid) {
                return std::find(descendant->glyphIds.begin(), descendant->glyphIds.end(), gid)
                    == descendant->glyphIds.end();
            });
        std::sort(named.begin(), named.end());
        RETURN_IF_FAILED(
            m_Writer.WriteFormat("/CharStrings %zu dict dup begin\r\n/.notdef  0 def\r\n", named.size() + 1));
        // Glyph 37 becomes the name /37 with the value 37, which is also the key of its program in
        // GlyphDirectory.
        for (const std::uint32_t gid : named)
            RETURN_IF_FAILED(m_Writer.WriteFormat("/%u  %u def\r\n", gid, gid));
        RETURN_IF_FAILED(m_Writer.WriteText("end readonly def\r\nFontName currentdict end definefont pop\r\n"));
        return m_Writer.Flush();
    });
}

} // namespace ZntEmbed
