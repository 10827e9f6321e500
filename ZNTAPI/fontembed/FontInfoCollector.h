// What embedding needs to know of one realised font: the collector's own mapping of
// it, the glyphs drawn with it and the characters each glyph stands for, whether it
// is written as a composite (two-byte) font, and its PostScript name.
//
// Records keep the order of first use. A record that repeats an earlier one exactly
// (the same glyph and the same characters) is not added again, so text drawn many
// times costs no more than text drawn once; the same glyph with other characters
// (a ligature and its first letter, say) is a record of its own.
#pragma once

#include <ZNTBase.h>

#include <ZNTFontEngine/MappedFont.h>

#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace ZntEmbed {

struct CGMap
{
    std::u16string chars; // UTF-16 units, in text order; more than one for a ligature
    std::uint32_t gid = 0;
    bool operator==(const CGMap&) const = default;
};

class CFontInfoCollector
{
public:
    // Glyph ids that mark a glyph standing for the character before.
    static constexpr std::uint32_t kContinuation = 0xFFFE;
    static constexpr std::uint32_t kContinuationToo = 0xFFFF;

    // Takes the font's realised font (the collector keeps it alive) and its
    // PostScript name. False without a realised font.
    bool Initialize(const MappedFont* font, bool composite, bool nameFlag);

    // Records glyphs: glyph i stands for text[clusters[i]] when clusters are given,
    // else for chars[i]. E_POINTER for missing arrays, E_INVALIDARG for a cluster
    // outside the charCount characters or more glyphs than characters without
    // clusters; on any failure nothing is recorded. With detectComposite, a character
    // above 0xFF makes the collection composite, for good.
    HRESULT Append(const char16_t* text, const char16_t* chars, std::size_t charCount, const unsigned int* glyphIds,
        std::size_t glyphCount, const int* clusters, bool detectComposite, bool sixteenBitIds, bool unused = false);

    const MappedFont& GetMappedFont() const noexcept { return m_Font; }
    MappedFont& GetMappedFont() noexcept { return m_Font; }

    // Index of the first record of the glyph, or -1.
    int DoesGIDExists(unsigned long gid) const noexcept;
    bool DoesUnicodeMatches(int index, char16_t character) const noexcept;
    std::size_t GetCharCountForGlyph(unsigned long gid) const noexcept;

    // By glyph id or by first character, ascending; equal records keep no set order.
    void Sort(bool byGids);
    void RemoveDuplicateGids();
    bool DoesHaveDuplicateGidsWithDifferentUnicode();

    static bool EqualGid(const CGMap& a, const CGMap& b) { return a.gid == b.gid; }
    static bool CompareByGids(const CGMap& a, const CGMap& b) { return a.gid < b.gid; }
    static bool CompareByChars(const CGMap& a, const CGMap& b);

    const CGMap* GetCGMap() const noexcept { return m_Records.empty() ? nullptr : m_Records.data(); }
    std::span<const CGMap> Records() const noexcept { return m_Records; }
    std::size_t GetCount() const noexcept { return m_Records.size(); }
    // The glyph ids of the records, in record order.
    std::vector<std::uint32_t> GlyphIds() const;
    bool IsFontComposite() const noexcept { return m_Composite; }
    void SetCompositeFont(bool composite) noexcept { m_Composite = composite; }
    void SetFontEmbededToStream(bool embedded) noexcept { m_Embedded = embedded; }
    bool IsFontEmbededToStream() const noexcept { return m_Embedded; }
    bool DoesCGMapHasUniqueGids() const noexcept { return m_UniqueGids; }
    void SetHasLigature(bool ligature) noexcept { m_HasLigature = ligature; }
    bool HasLigature() const noexcept { return m_HasLigature; }
    // Null when the font gave no name.
    const char16_t* GetPostscriptName() const noexcept { return m_Name.empty() ? nullptr : m_Name.c_str(); }

private:
    static std::u16string KeyOf(const CGMap& record);
    void RebuildKeys();

    bool m_Embedded = false;
    bool m_Composite = false;
    MappedFont m_Font;
    std::vector<CGMap> m_Records;
    std::unordered_set<std::u16string> m_Keys; // one per record: its glyph id and characters
    bool m_UniqueGids = false;
    bool m_HasLigature = false;
    std::u16string m_Name;
};

} // namespace ZntEmbed
