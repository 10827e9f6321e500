// The glyph cache's strike index against a plain model of what it must keep: the least
// recently used glyphs within a byte budget, each found under its own strike and number.
#include "GlyphCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>

namespace {

using ZntFont::GlyphCache;
using ZntFont::GlyphKey;
using ZntFont::PinnedGlyph;
using ZntFont::StrikeKey;

const auto* const kFontA = reinterpret_cast<const ZNTCacheFontDescriptor*>(std::uintptr_t{0x1000});
const auto* const kFontB = reinterpret_cast<const ZNTCacheFontDescriptor*>(std::uintptr_t{0x2000});

std::shared_ptr<const PinnedGlyph> Glyph(std::uint32_t glyph, std::size_t bytes)
{
    auto pinned = std::make_shared<PinnedGlyph>();
    pinned->image.glyph = glyph;
    pinned->bits.resize(bytes);
    return pinned;
}

StrikeKey Strike(const ZNTCacheFontDescriptor* font, std::uint32_t pixels)
{
    StrikeKey key;
    key.font = font;
    key.pixelWidth = key.pixelHeight = pixels;
    key.matrix = {65536, 0, 0, 65536};
    return key;
}

TEST(GlyphCache, KeepsTheRecentlyUsedGlyphsOfEachStrike)
{
    // Glyph numbers on several pages, the same numbers in four strikes, sizes that vary:
    // every step is checked against a list in use order trimmed to the budget.
    const StrikeKey strikes[] = {Strike(kFontA, 12), Strike(kFontA, 13), Strike(kFontB, 12), [] {
                                     StrikeKey turned = Strike(kFontA, 12);
                                     turned.matrix = {0, -65536, 65536, 0};
                                     return turned;
                                 }()};
    const std::uint32_t numbers[] = {0, 1, 127, 128, 300, 5000};
    const std::size_t budget = 10 * Glyph(0, 0)->Bytes(); // about half the glyphs
    GlyphCache cache(budget);
    struct Kept
    {
        std::size_t strike;
        std::uint32_t glyph;
        std::size_t bytes;
        const PinnedGlyph* pinned;
    };
    std::deque<Kept> model; // most recent first
    std::mt19937 random(7);
    for (int step = 0; step < 4000; ++step) {
        const std::size_t s = random() % std::size(strikes);
        const std::uint32_t glyph = numbers[random() % std::size(numbers)];
        const GlyphKey key{strikes[s], glyph};
        const auto kept = std::find_if(
            model.begin(), model.end(), [&](const Kept& k) { return k.strike == s && k.glyph == glyph; });
        const std::shared_ptr<const PinnedGlyph>* found = nullptr;
        if (GlyphCache::Strike* strike = cache.FindStrike(key.strike))
            found = cache.Peek(*strike, glyph);
        ASSERT_EQ(found != nullptr, kept != model.end()) << step;
        if (found) {
            EXPECT_EQ(found->get(), kept->pinned) << step;
            const Kept used = *kept;
            model.erase(kept);
            model.push_front(used);
            continue;
        }
        const auto pinned = Glyph(glyph, random() % 200);
        model.push_front({s, glyph, pinned->Bytes(), pinned.get()});
        cache.Insert(key, pinned);
        std::size_t bytes = 0;
        for (const Kept& k : model)
            bytes += k.bytes;
        while (bytes > budget) {
            bytes -= model.back().bytes;
            model.pop_back();
        }
        ASSERT_EQ(cache.Bytes(), bytes) << step;
    }
    // A strike whose glyphs all went is gone; forgetting a font leaves the other's glyphs.
    cache.Forget(kFontA);
    EXPECT_EQ(cache.FindStrike(strikes[0]), nullptr);
    EXPECT_EQ(cache.FindStrike(strikes[3]), nullptr);
    for (const Kept& k : model)
        EXPECT_EQ(cache.Peek({strikes[k.strike], k.glyph}) != nullptr, k.strike == 2);
    cache.Forget(nullptr);
    EXPECT_EQ(cache.Bytes(), 0u);
    EXPECT_EQ(cache.FindStrike(strikes[2]), nullptr);
}

TEST(GlyphCache, AGlyphKeptAgainReplacesTheOldOne)
{
    GlyphCache cache(1 << 20);
    const GlyphKey key{Strike(kFontA, 12), 200};
    cache.Insert(key, Glyph(200, 10));
    const auto again = Glyph(200, 30);
    cache.Insert(key, again);
    EXPECT_EQ(cache.Find(key), again);
    EXPECT_EQ(cache.Bytes(), again->Bytes());
    cache.Forget(nullptr);
    EXPECT_EQ(cache.Bytes(), 0u);
}

} // namespace
