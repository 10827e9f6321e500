// Rendered glyphs kept for reuse: outlines in design units and bitmaps at a
// size, matrix and mode. Bounded by bytes, least recently used out first.
// Entries are shared: a callback keeps its glyph while the engine lock is
// released, even if the cache drops it meanwhile.
//
// Glyphs are filed by strike (one font at one size, linear matrix and mode) and,
// within it, by glyph number in a table of pages. A run of text finds its strike
// once and then each glyph by its number: hashing a whole key and walking its
// bucket for every glyph drawn cost more than the rest of the look-up.
#pragma once

#include <ZNTFontEngine/FontEngine.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <array>
#include <cstdint>
#include <list>
#include <memory>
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

// What the glyphs of one strike share: the font and kind of image and, for bitmaps only,
// size, linear matrix (16.16), mode and option word.
struct StrikeKey
{
    const ZNTCacheFontDescriptor* font = nullptr;
    std::uint32_t options = 0;
    std::uint32_t pixelWidth = 0, pixelHeight = 0;
    std::array<std::int64_t, 4> matrix{};
    std::uint32_t mode = 0, optionWord = 0;

    bool operator==(const StrikeKey&) const = default;
};

struct GlyphKey
{
    StrikeKey strike;
    std::uint32_t glyph = 0;
};

// Not noexcept on purpose: the standard library then keeps each key's hash beside it, and a
// lookup passes over the other keys of its bucket by their stored hashes.
struct StrikeKeyHash
{
    std::size_t operator()(const StrikeKey& key) const
    {
        std::uint64_t h = reinterpret_cast<std::uintptr_t>(key.font);
        const auto mix = [&h](std::uint64_t value) { h = (h ^ value) * 0x100000001B3ull + (h >> 29); };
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
    struct Entry;
    using Order = std::list<Entry>;

public:
    // The glyphs of one strike by number. It lives while it holds a glyph: a pointer to it
    // is good until the next Insert or Forget.
    class Strike
    {
        friend class GlyphCache;
        static constexpr unsigned kPageBits = 7;
        static constexpr std::uint32_t kPageMask = (1u << kPageBits) - 1;
        using Page = std::array<Order::iterator, std::size_t{1} << kPageBits>;

        const StrikeKey* m_pKey = nullptr;
        std::vector<std::unique_ptr<Page>> m_Pages; // empty slots hold the order's end
        std::size_t m_Count = 0;
    };

    explicit GlyphCache(std::size_t budget)
        : m_Budget(budget)
    { }
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // Null when no glyph of the strike is kept.
    Strike* FindStrike(const StrikeKey& key)
    {
        const auto it = m_Strikes.find(key);
        return it == m_Strikes.end() ? nullptr : &it->second;
    }
    // The cache's own entry, without a shared copy: valid until the next Insert or Forget.
    const std::shared_ptr<const PinnedGlyph>* Peek(Strike& strike, std::uint32_t glyph)
    {
        const std::size_t page = glyph >> Strike::kPageBits;
        if (page >= strike.m_Pages.size() || !strike.m_Pages[page])
            return nullptr;
        const Order::iterator it = (*strike.m_Pages[page])[glyph & Strike::kPageMask];
        if (it == m_Order.end())
            return nullptr;
        if (it != m_Order.begin())
            m_Order.splice(m_Order.begin(), m_Order, it);
        ++m_Hits;
        return &it->pinned;
    }
    const std::shared_ptr<const PinnedGlyph>* Peek(const GlyphKey& key)
    {
        Strike* strike = FindStrike(key.strike);
        return strike ? Peek(*strike, key.glyph) : nullptr;
    }
    std::shared_ptr<const PinnedGlyph> Find(const GlyphKey& key)
    {
        const std::shared_ptr<const PinnedGlyph>* entry = Peek(key);
        return entry ? *entry : nullptr;
    }
    // Keeps glyph under key (in place of one kept there before), then drops the least
    // recently used glyphs until the budget holds.
    void Insert(const GlyphKey& key, std::shared_ptr<const PinnedGlyph> glyph)
    {
        ++m_Misses;
        const std::size_t bytes = glyph->Bytes();
        if (bytes > m_Budget)
            return;
        const auto [found, made] = m_Strikes.try_emplace(key.strike);
        Strike& strike = found->second;
        if (made)
            strike.m_pKey = &found->first;
        const std::size_t page = key.glyph >> Strike::kPageBits;
        if (page >= strike.m_Pages.size())
            strike.m_Pages.resize(page + 1);
        if (!strike.m_Pages[page]) {
            strike.m_Pages[page] = std::make_unique<Strike::Page>();
            strike.m_Pages[page]->fill(m_Order.end());
        }
        Order::iterator& slot = (*strike.m_Pages[page])[key.glyph & Strike::kPageMask];
        if (slot != m_Order.end()) {
            m_Bytes -= slot->pinned->Bytes();
            m_Order.erase(slot);
            --strike.m_Count;
        }
        m_Order.push_front({&strike, key.glyph, std::move(glyph)});
        slot = m_Order.begin();
        ++strike.m_Count;
        m_Bytes += bytes;
        while (m_Bytes > m_Budget && !m_Order.empty())
            Drop(std::prev(m_Order.end()));
    }
    // Drops the glyphs of one font (null: all).
    void Forget(const ZNTCacheFontDescriptor* font)
    {
        for (auto it = m_Order.begin(); it != m_Order.end();)
            it = font && it->strike->m_pKey->font != font ? std::next(it) : Drop(it);
    }
    std::size_t Bytes() const { return m_Bytes; }
    std::uint64_t Hits() const { return m_Hits; }
    std::uint64_t Misses() const { return m_Misses; }

private:
    struct Entry
    {
        Strike* strike;
        std::uint32_t glyph;
        std::shared_ptr<const PinnedGlyph> pinned;
    };

    Order::iterator Drop(Order::iterator it)
    {
        Strike& strike = *it->strike;
        (*strike.m_Pages[it->glyph >> Strike::kPageBits])[it->glyph & Strike::kPageMask] = m_Order.end();
        m_Bytes -= it->pinned->Bytes();
        const Order::iterator next = m_Order.erase(it);
        if (--strike.m_Count == 0) {
            const StrikeKey key = *strike.m_pKey;
            m_Strikes.erase(key);
        }
        return next;
    }

    std::size_t m_Budget;
    std::size_t m_Bytes = 0;
    Order m_Order;
    std::unordered_map<StrikeKey, Strike, StrikeKeyHash> m_Strikes;
    std::uint64_t m_Hits = 0, m_Misses = 0;
};

} // namespace ZntFont
