/*
 * Builds a small OpenType font from the collected glyphs and writes it out as Base64.
 * GlyphsByCharacter settles the order of the glyphs, and that one list feeds both the character
 * map and the CFF program, so glyph numbers agree between the two tables. WriteFont completes both
 * tables in memory first, because the header in front of them needs their sizes and checksums.
 */
#include "OTFont.h"

#include <KwCore/Status.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace ZntEmbed {
namespace {

constexpr std::uint32_t kTagCFF = MakeTag('C', 'F', 'F', ' ');
constexpr std::uint32_t kOpenTypeCFFVersion = MakeTag('O', 'T', 'T', 'O');
// Four bytes of version and subtable count plus one encoding record of eight; it is also the
// offset at which the subtable starts.
constexpr std::size_t kCmapHeaderSize = 12;
constexpr std::uint16_t kPlatformWindows = 3;
constexpr std::uint16_t kEncodingUnicodeBMP = 1;
constexpr std::uint16_t kFormat4 = 4;
constexpr char16_t kLastSegmentEnd = 0xFFFF;

} // namespace

std::vector<CFFont::Glyph> OTFont::GlyphsByCharacter(const CFontInfoCollector& collector)
{
    std::vector<CGMap> records(collector.Records().begin(), collector.Records().end());
    // Stable, so that among records with the same first character the first use comes first.
    std::stable_sort(records.begin(), records.end(), &CFontInfoCollector::CompareByChars);
    std::vector<CFFont::Glyph> glyphs;
    for (const CGMap& record : records) {
        if (record.chars.empty() || record.chars[0] == kLastSegmentEnd)
            continue;
        // A kept ligature gives way to the first single character that follows: "fi" then "f"
        // leaves "f". Between two ligatures, or two single characters, the earlier one stays.
        if (!glyphs.empty() && glyphs.back().chars[0] == record.chars[0]) {
            if (glyphs.back().chars.size() != 1 && record.chars.size() == 1)
                glyphs.back() = {record.gid, record.chars};
            continue;
        }
        glyphs.push_back({record.gid, record.chars});
    }
    return glyphs;
}

HRESULT OTFont::BuildCmapTable(std::span<const CFFont::Glyph> glyphs)
{
    const std::size_t count = glyphs.size();
    // Sixteen fixed bytes plus eight for each of the count + 1 segments. The 16-bit limit is
    // therefore reached at 8188 glyphs, whose subtable takes 65528 bytes.
    const std::size_t subtableLength = (count + 3) * 8;
    if (subtableLength > std::numeric_limits<std::uint16_t>::max())
        return E_FAIL;
    return Kw::Guard([&]() -> HRESULT {
        const auto segments = static_cast<std::uint32_t>(count + 1);
        // Twice the largest power of two not above the segment count. Five segments give a search
        // range of 8, an entry selector of 2 and a range shift of 2.
        const std::uint32_t searchRange = 2u << (std::bit_width(segments) - 1);
        std::vector<std::uint8_t>& out = m_TableData;
        out.clear();
        out.reserve(kCmapHeaderSize + subtableLength);
        AppendU16(out, 0);
        AppendU16(out, 1);
        AppendU16(out, kPlatformWindows);
        AppendU16(out, kEncodingUnicodeBMP);
        AppendU32(out, kCmapHeaderSize);
        AppendU16(out, kFormat4);
        AppendU16(out, std::uint32_t(subtableLength));
        AppendU16(out, 0);
        AppendU16(out, 2 * segments);
        AppendU16(out, searchRange);
        AppendU16(out, std::bit_width(searchRange / 2) - 1);
        AppendU16(out, 2 * segments - searchRange);
        // Each segment covers one character, so the end codes here and the start codes below are
        // the same list. Format 4 needs them ascending, which the caller's order provides.
        for (const CFFont::Glyph& glyph : glyphs)
            AppendU16(out, glyph.chars[0]);
        AppendU16(out, kLastSegmentEnd);
        AppendU16(out, 0);
        for (const CFFont::Glyph& glyph : glyphs)
            AppendU16(out, glyph.chars[0]);
        AppendU16(out, kLastSegmentEnd);
        // The delta is added to the character modulo 65536. For "A" (0x41) as first glyph it is
        // 0xFFC0, and 0x41 + 0xFFC0 wraps to 1.
        for (std::size_t i = 0; i < count; ++i)
            AppendU16(out, std::uint16_t(i + 1 - glyphs[i].chars[0]));
        // Maps 0xFFFF to glyph 0, since 0xFFFF + 1 wraps to 0.
        AppendU16(out, 1);
        // A range offset of zero means that the glyph comes from the delta alone.
        for (std::uint32_t i = 0; i < segments; ++i)
            AppendU16(out, 0);
        return S_OK;
    });
}

HRESULT CEFont::WriteFont(bool, bool composite)
{
    if (!m_pWriter)
        return E_POINTER;
    return Kw::Guard([&]() -> HRESULT {
        const std::vector<CFFont::Glyph> glyphs = GlyphsByCharacter(m_Collector);
        RETURN_IF_FAILED(BuildCmapTable(glyphs));

        // Widths are written in every charstring, counted from 0: the default width
        // only serves glyphs that would leave theirs out.
        const MappedFont& font = m_Collector.GetMappedFont();
        std::vector<std::uint8_t> privateDict;
        // Scaled to a 1000-unit em and cut towards zero: an average of 1229 in a 2048-unit em
        // becomes 600. In a DICT the operand precedes its operator.
        AppendDictInteger(privateDict,
            static_cast<std::int32_t>(std::trunc(font.GetFontMetric().averageWidth * 1000.0 / font.GetUnitsPerEm())));
        AppendDictOperator(privateDict, CFFOperator::kDefaultWidthX);
        std::vector<std::uint8_t> cff;
        RETURN_IF_FAILED(m_CFFont.BuildNameKeyedProgram(
            glyphs, composite ? CFFont::GlyphNaming::Unicode : CFFont::GlyphNaming::Standard, privateDict, cff));
        if (cff.size() > std::numeric_limits<std::uint32_t>::max() - 64)
            return E_FAIL;

        const std::vector<std::uint8_t>& cmap = m_TableData;
        std::vector<std::uint8_t> header;
        AppendU32(header, kOpenTypeCFFVersion);
        AppendU16(header, 2);
        // The search fields for two tables: 2 * 16 bytes of records, selector 1, and no remainder.
        AppendU16(header, 32);
        AppendU16(header, 1);
        AppendU16(header, 0);
        const std::uint32_t cmapOffset = kOffsetTableSize + 2 * kTableRecordSize;
        AppendU32(header, kTagCmap);
        AppendU32(header, CalcTableChecksum(cmap.data(), cmap.size()));
        AppendU32(header, cmapOffset);
        AppendU32(header, std::uint32_t(cmap.size()));
        AppendU32(header, kTagCFF);
        AppendU32(header, CalcTableChecksum(cff.data(), cff.size()));
        // The 'cmap' length is always a multiple of four, so the CFF data starts aligned without
        // padding.
        AppendU32(header, cmapOffset + std::uint32_t(cmap.size()));
        AppendU32(header, std::uint32_t(cff.size()));

        // One encoder spans all three writes, so the Base64 groups run on across the table
        // borders.
        Pixoria::Base64Encoder encoder(64, "\\");
        RETURN_IF_FAILED(m_pWriter->StartWriteBuffer(nullptr, &encoder, 0));
        HRESULT hr = m_pWriter->WriteBytes(header.data(), header.size());
        if (SUCCEEDED(hr))
            hr = m_pWriter->WriteBytes(cmap.data(), cmap.size());
        if (SUCCEEDED(hr))
            hr = m_pWriter->WriteBytes(cff.data(), cff.size());
        // The buffer is ended even after a failed write, and the write's error is the one
        // returned.
        const HRESULT ended = m_pWriter->EndWriteBuffer();
        RETURN_IF_FAILED(hr);
        return ended;
    });
}

} // namespace ZntEmbed
