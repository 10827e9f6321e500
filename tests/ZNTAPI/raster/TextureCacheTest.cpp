#include "raster/RasterTexture.h"
#include "raster/RasterTextureCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using ZNT::RasterTextureCache;

namespace {

// A texture that notes its release.
class NotedTexture final : public ZNT::ZNTRasterTextureImpl
{
public:
    NotedTexture(int id, std::vector<int>& released)
        : ZNTRasterTextureImpl(0, 0, {})
        , m_Id(id)
        , m_Released(released)
    { }
    bool Apply(ZNT::ZNTRasterCanvas&, const Kestrum::Transformation2D&, tovuZNTTextureFilter, tovuZNTTextureWrapMode,
        tovuZNTTextureWrapMode, long, HRESULT& result) noexcept override
    {
        result = S_OK;
        return false;
    }
    Raster::TextureHandle GetTextureHandle() const noexcept override { return 0; }

private:
    ~NotedTexture() override { m_Released.push_back(m_Id); }
    int m_Id;
    std::vector<int>& m_Released;
};

RasterTextureCache::Key KeyOf(std::uintptr_t value)
{
    return reinterpret_cast<RasterTextureCache::Key>(value);
}

constexpr std::uint32_t kMiB = 1 << 20;

} // namespace

TEST(TextureCache, HashesTheKeysEightBytesWithDjb2)
{
    // 5381 x 33^8 mod 2^32 for eight zero bytes; the text "abcdefgh" as the key's bytes.
    EXPECT_EQ(RasterTextureCache::Hash(nullptr), 2075347461u);
    EXPECT_EQ(RasterTextureCache::Hash(nullptr) % 17, 7u);
    RasterTextureCache::Key text = nullptr;
    std::memcpy(&text, "abcdefgh", 8);
    EXPECT_EQ(RasterTextureCache::Hash(text), 1722392489u);
    EXPECT_EQ(RasterTextureCache::Hash(text) % 17, 4u);
}

TEST(TextureCache, EvictsTheLeastRecentlyUsedOnlyOnceTheBudgetIsReached)
{
    std::vector<int> released;
    RasterTextureCache cache(15 * kMiB);
    ASSERT_TRUE(cache.Insert(KeyOf(1), new NotedTexture(1, released), 8 * kMiB));
    ASSERT_TRUE(cache.Insert(KeyOf(2), new NotedTexture(2, released), 8 * kMiB));
    EXPECT_EQ(cache.EntryCount(), 2u) << "eviction runs before an insert, not after";
    EXPECT_TRUE(released.empty());
    // A lookup makes 1 the most recently used, so 2 goes before the third insert.
    ZNT::RasterTextureRef found = ZNT::RasterTextureRef::Adopt(cache.Lookup(KeyOf(1)));
    ASSERT_TRUE(found);
    found.Reset();
    ASSERT_TRUE(cache.Insert(KeyOf(3), new NotedTexture(3, released), 8 * kMiB));
    EXPECT_EQ(released, std::vector<int>{2});
    EXPECT_EQ(cache.UsedBytes(), 16u * kMiB);
    EXPECT_FALSE(cache.Lookup(KeyOf(2)));

    // A texture above the budget is kept; the next insert evicts every older entry, then it.
    ASSERT_TRUE(cache.Insert(KeyOf(4), new NotedTexture(4, released), 20 * kMiB));
    EXPECT_EQ(released, (std::vector<int>{2, 1}));
    ASSERT_TRUE(cache.Insert(KeyOf(5), new NotedTexture(5, released), kMiB));
    EXPECT_EQ(released, (std::vector<int>{2, 1, 3, 4}));
    EXPECT_EQ(cache.EntryCount(), 1u);
}

TEST(TextureCache, TellsKeysOfOneBucketApartAndReleasesWhatItHoldsOnce)
{
    std::vector<int> released;
    {
        RasterTextureCache cache;
        // Keys 17 apart in their lowest byte share a bucket only by chance; find two that do.
        std::vector<std::uintptr_t> sameBucket;
        for (std::uintptr_t k = 1; sameBucket.size() < 3; ++k)
            if (RasterTextureCache::Hash(KeyOf(k)) % 17 == 5)
                sameBucket.push_back(k);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(cache.Insert(KeyOf(sameBucket[i]), new NotedTexture(i, released), 1));
        cache.Remove(KeyOf(sameBucket[1]));
        cache.Remove(KeyOf(sameBucket[1])); // absent now: nothing happens
        EXPECT_EQ(released, std::vector<int>{1});
        ZNT::RasterTextureRef kept = ZNT::RasterTextureRef::Adopt(cache.Lookup(KeyOf(sameBucket[0])));
        EXPECT_TRUE(kept);
        kept.Reset();
        EXPECT_FALSE(cache.Lookup(KeyOf(sameBucket[1])));
        released.clear();
    }
    // Destroyed: the most recently used (0, just looked up) first.
    EXPECT_EQ(released, (std::vector<int>{0, 2}));
}
