// Rendered glyphs kept for reuse: outlines in design units and bitmaps at a
// size, matrix and mode. Bounded by bytes, least recently used out first.
// Entries are shared: a callback keeps its glyph while the engine lock is
// released, even if the cache drops it meanwhile.
#pragma once

#include <ZNTFontEngine/FontEngine.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace ZntFont {

// A glyph copied out of FreeType's slot; the image points into it.
struct PinnedGlyph
{
    GlyphImage image;
    std::vector<std::int32_t> points;
    std::vector<std::uint8_t> tags;
    std::vector<std::int16_t> contours;
    std::vector<std::uint8_t> bits;
    FT_Glyph glyph = nullptr; // design outlines only

    PinnedGlyph() = default;
    PinnedGlyph(const PinnedGlyph&) = delete;
    PinnedGlyph& operator=(const PinnedGlyph&) = delete;
    ~PinnedGlyph()
    {
        if (glyph)
            FT_Done_Glyph(glyph);
    }
    std::size_t Bytes() const
    {
        return sizeof *this + points.size() * 4 + tags.size() + contours.size() * 2 + bits.size()
            + (glyph ? points.size() * 9 + 64 : 0);
    }
};

struct GlyphKey
{
    const ZNTCacheFontDescriptor* font = nullptr;
    std::uint32_t glyph = 0;
    std::uint32_t options = 0;
    // Bitmaps only: size, linear matrix (16.16), mode and option word.
    std::uint32_t pixelWidth = 0, pixelHeight = 0;
    std::array<std::int64_t, 4> matrix{};
    std::uint32_t mode = 0, optionWord = 0;

    auto Tie() const { return std::tie(font, glyph, options, pixelWidth, pixelHeight, matrix, mode, optionWord); }
    bool operator==(const GlyphKey& other) const { return Tie() == other.Tie(); }
};

// Every glyph that is drawn looks itself up: a hash, not a walk of comparisons. Not noexcept on
// purpose: the standard library then keeps each key's hash beside it, and a lookup passes
// over the other keys of its bucket by their stored hashes instead of hashing each again.
struct GlyphKeyHash
{
    std::size_t operator()(const GlyphKey& key) const
    {
        std::uint64_t h = reinterpret_cast<std::uintptr_t>(key.font);
        const auto mix = [&h](std::uint64_t value) { h = (h ^ value) * 0x100000001B3ull + (h >> 29); };
        mix(key.glyph);
        mix(std::uint64_t{key.options} << 32 | key.mode);
        mix(std::uint64_t{key.pixelWidth} << 32 | key.pixelHeight);
        for (const std::int64_t m : key.matrix)
            mix(static_cast<std::uint64_t>(m));
        mix(key.optionWord);
        return static_cast<std::size_t>(h);
    }
};

class GlyphCache
{
public:
    explicit GlyphCache(std::size_t budget)
        : m_Budget(budget)
    { }
    std::shared_ptr<const PinnedGlyph> Find(const GlyphKey& key)
    {
        const auto it = m_Index.find(key);
        if (it == m_Index.end())
            return nullptr;
        m_Order.splice(m_Order.begin(), m_Order, it->second);
        ++m_Hits;
        return it->second->second;
    }
    void Insert(const GlyphKey& key, std::shared_ptr<const PinnedGlyph> glyph)
    {
        ++m_Misses;
        const std::size_t bytes = glyph->Bytes();
        if (bytes > m_Budget)
            return;
        m_Order.emplace_front(key, std::move(glyph));
        m_Index[key] = m_Order.begin();
        m_Bytes += bytes;
        while (m_Bytes > m_Budget && !m_Order.empty()) {
            m_Bytes -= m_Order.back().second->Bytes();
            m_Index.erase(m_Order.back().first);
            m_Order.pop_back();
        }
    }
    // Drops the glyphs of one font (null: all).
    void Forget(const ZNTCacheFontDescriptor* font)
    {
        for (auto it = m_Order.begin(); it != m_Order.end();) {
            if (font && it->first.font != font) {
                ++it;
                continue;
            }
            m_Bytes -= it->second->Bytes();
            m_Index.erase(it->first);
            it = m_Order.erase(it);
        }
    }
    std::size_t Bytes() const { return m_Bytes; }
    std::uint64_t Hits() const { return m_Hits; }
    std::uint64_t Misses() const { return m_Misses; }

private:
    using Entry = std::pair<GlyphKey, std::shared_ptr<const PinnedGlyph>>;
    std::size_t m_Budget;
    std::size_t m_Bytes = 0;
    std::list<Entry> m_Order;
    std::unordered_map<GlyphKey, std::list<Entry>::iterator, GlyphKeyHash> m_Index;
    std::uint64_t m_Hits = 0, m_Misses = 0;
};

} // namespace ZntFont
