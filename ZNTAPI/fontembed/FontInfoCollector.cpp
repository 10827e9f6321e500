/*
 * Holds what has been drawn with one font as a list of glyph records, with a set of keys beside it
 * that tells whether a record is already there. Append extends both together, while the sorting
 * methods reorder the list in place and leave the set alone, because keys hold no positions.
 * Lookups scan the list and answer with an index, which is only good until the next sort or
 * removal. Initialize has to come first, since it empties both containers and takes the font.
 */
#include "FontInfoCollector.h"

#include <ZNTFontEngine/FontEngine.h>

#include <KwCore/Status.h>

#include <algorithm>

namespace ZntEmbed {

bool CFontInfoCollector::Initialize(const MappedFont* font, bool composite, bool nameFlag)
{
    // The old records are dropped before the font is checked, so a call that returns false still
    // leaves an empty collection.
    m_Composite = composite;
    m_Records.clear();
    m_Keys.clear();
    m_Embedded = false;
    m_UniqueGids = false;
    if (!font || !font->IsMapped())
        return false;
    // The same realised font at every size and variation: the collector is keyed by it.
    m_Font = *font;
    std::u16string name;
    if (SUCCEEDED(ZNTFontEngine::GetPostScriptName(&m_Font, name, nameFlag)))
        m_Name = std::move(name);
    return true;
}

// The glyph id takes exactly two units, high half first, so keys of different records cannot
// coincide. Glyph 0x10041 with "A" gives the units 0001, 0041, 0041.
std::u16string CFontInfoCollector::KeyOf(const CGMap& record)
{
    std::u16string key;
    key.reserve(record.chars.size() + 2);
    key.push_back(char16_t(record.gid >> 16));
    key.push_back(char16_t(record.gid & 0xFFFF));
    key += record.chars;
    return key;
}

// Needed after records are erased: a stale key would make Append take a removed record for one
// still present.
void CFontInfoCollector::RebuildKeys()
{
    m_Keys.clear();
    for (const CGMap& record : m_Records)
        m_Keys.insert(KeyOf(record));
}

HRESULT CFontInfoCollector::Append(const char16_t* text, const char16_t* chars, std::size_t charCount,
    const unsigned int* glyphIds, std::size_t glyphCount, const int* clusters, bool detectComposite, bool sixteenBitIds,
    bool)
{
    if (glyphCount > 0 && !glyphIds)
        return E_POINTER;
    if (clusters) {
        if (glyphCount > 0 && !text)
            return E_POINTER;
        // Every cluster is checked before any is used, because text is later indexed with them
        // directly.
        for (std::size_t i = 0; i < glyphCount; ++i)
            if (clusters[i] < 0 || std::size_t(clusters[i]) >= charCount)
                return E_INVALIDARG;
    } else if (glyphCount > 0) {
        if (!chars)
            return E_POINTER;
        // Without clusters glyph i reads chars[i], so there must be at least one character per
        // glyph.
        if (glyphCount > charCount)
            return E_INVALIDARG;
    }
    // Detection scans chars even when the clusters point into text, so it is required here too.
    if (detectComposite && charCount > 0 && !chars)
        return E_POINTER;

    return Kw::Guard([&]() -> HRESULT {
        // A glyph that continues the one before completes its record, so records are
        // built whole before they are compared with the ones already kept. A
        // continuation that opens the call has no record here to join and is left out.
        std::vector<CGMap> added;
        for (std::size_t i = 0; i < glyphCount; ++i) {
            // The mask comes before the continuation test: with 16-bit ids 0x1FFFE counts as a
            // continuation, otherwise it is an ordinary glyph.
            const std::uint32_t gid = sixteenBitIds ? (glyphIds[i] & 0xFFFF) : glyphIds[i];
            const char16_t character = clusters ? text[clusters[i]] : chars[i];
            // Glyphs 5 and 0xFFFE for "f" and "i" become the single record of glyph 5 with "fi".
            if (gid == kContinuation || gid == kContinuationToo) {
                if (!added.empty())
                    added.back().chars.push_back(character);
                continue;
            }
            added.push_back({std::u16string(1, character), gid});
        }
        // The merge works on copies, so running out of memory halfway leaves the members as they
        // were.
        std::vector<CGMap> records = m_Records;
        std::unordered_set<std::u16string> keys = m_Keys;
        for (CGMap& record : added)
            if (keys.insert(KeyOf(record)).second)
                records.push_back(std::move(record));
        bool composite = m_Composite;
        if (detectComposite && !composite)
            composite = std::any_of(chars, chars + charCount, [](char16_t c) { return c > 0xFF; });
        m_Records = std::move(records);
        m_Keys = std::move(keys);
        m_Composite = composite;
        return S_OK;
    });
}

int CFontInfoCollector::DoesGIDExists(unsigned long gid) const noexcept
{
    const auto at = std::find_if(m_Records.begin(), m_Records.end(), [&](const CGMap& r) { return r.gid == gid; });
    return at == m_Records.end() ? -1 : static_cast<int>(at - m_Records.begin());
}

// The index must belong to a current record; callers have to rule out the -1 of DoesGIDExists
// first.
bool CFontInfoCollector::DoesUnicodeMatches(int index, char16_t character) const noexcept
{
    return m_Records[std::size_t(index)].chars.find(character) != std::u16string::npos;
}

// Counts UTF-16 units of the first record only, so a surrogate pair counts as two.
std::size_t CFontInfoCollector::GetCharCountForGlyph(unsigned long gid) const noexcept
{
    const int index = DoesGIDExists(gid);
    return index < 0 ? 0 : m_Records[std::size_t(index)].chars.size();
}

// A record without characters sorts as character 0. Records that share a first character compare
// equal, whatever follows it.
bool CFontInfoCollector::CompareByChars(const CGMap& a, const CGMap& b)
{
    const char16_t first = a.chars.empty() ? 0 : a.chars[0];
    const char16_t second = b.chars.empty() ? 0 : b.chars[0];
    return first < second;
}

void CFontInfoCollector::Sort(bool byGids)
{
    if (byGids)
        std::sort(m_Records.begin(), m_Records.end(), [](const CGMap& a, const CGMap& b) { return a.gid < b.gid; });
    else
        std::sort(m_Records.begin(), m_Records.end(), [](const CGMap& a, const CGMap& b) {
            return (a.chars.empty() ? 0 : a.chars[0]) < (b.chars.empty() ? 0 : b.chars[0]);
        });
}

void CFontInfoCollector::RemoveDuplicateGids()
{
    // Stable, so that the first use of a glyph is the record that stays.
    std::stable_sort(m_Records.begin(), m_Records.end(), [](const CGMap& a, const CGMap& b) { return a.gid < b.gid; });
    // Only neighbours are compared, which is why the sort by glyph id must come first. Glyphs 10
    // "f", 20 "fi", 10 "F" end as 10 "f", 20 "fi".
    m_Records.erase(
        std::unique(m_Records.begin(), m_Records.end(), [](const CGMap& a, const CGMap& b) { return a.gid == b.gid; }),
        m_Records.end());
    RebuildKeys();
    m_UniqueGids = true;
}

// Leaves the records sorted by glyph id, whatever the answer. Glyph 7 as "A" and as "B" is a
// conflict; as "f" and "fi" it is not, because the lengths differ.
bool CFontInfoCollector::DoesHaveDuplicateGidsWithDifferentUnicode()
{
    Sort(true);
    for (std::size_t i = 1; i < m_Records.size(); ++i) {
        const CGMap& previous = m_Records[i - 1];
        const CGMap& current = m_Records[i];
        if (current.gid == previous.gid && !current.chars.empty() && current.chars.size() == previous.chars.size()
            && current.chars != previous.chars)
            return true;
    }
    return false;
}

// An id appears once per record, so it repeats while records share a glyph.
std::vector<std::uint32_t> CFontInfoCollector::GlyphIds() const
{
    std::vector<std::uint32_t> ids;
    ids.reserve(m_Records.size());
    for (const CGMap& record : m_Records)
        ids.push_back(record.gid);
    return ids;
}

} // namespace ZntEmbed
