/*
 * Derives glyph lists and code tables from the records of a collection, which it only reads, so
 * the results follow the current record order.
 */
#include "PostScriptFont.h"

#include <unordered_set>

namespace ZntEmbed {

std::vector<std::uint32_t> DistinctGlyphs(const CFontInfoCollector& collector)
{
    std::vector<std::uint32_t> glyphs;
    // Starting with 0 in the set makes glyph 0 look like a repeat, so it is never listed.
    std::unordered_set<std::uint32_t> seen{0};
    for (const CGMap& record : collector.Records())
        if (seen.insert(record.gid).second)
            glyphs.push_back(record.gid);
    return glyphs;
}

std::map<std::uint32_t, std::uint32_t> SimpleEncoding(const CFontInfoCollector& collector)
{
    constexpr char16_t kLastCode = 0xFF;
    std::map<std::uint32_t, std::uint32_t> encoding;
    // Single characters go first, and emplace never replaces an entry: "f" keeps code 0x66 even if
    // "fi" was recorded earlier.
    for (const bool single : {true, false})
        for (const CGMap& record : collector.Records())
            if (!record.chars.empty() && record.chars[0] <= kLastCode && (record.chars.size() == 1) == single)
                encoding.emplace(record.chars[0], record.gid);
    return encoding;
}

std::map<std::uint32_t, std::uint32_t> EncodingOf(
    const CFontInfoCollector& collector, const Type0Descendant* descendant)
{
    if (!descendant)
        return SimpleEncoding(collector);
    constexpr std::uint32_t kLowByte = 0xFF;
    std::map<std::uint32_t, std::uint32_t> encoding;
    // Glyph 0x0141 gets code 0x41; codes cannot clash while the ids share their high byte.
    for (const std::uint32_t glyph : descendant->glyphIds)
        encoding.emplace(glyph & kLowByte, glyph);
    return encoding;
}

} // namespace ZntEmbed
