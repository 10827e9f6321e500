// The realised textures of texture brushes, kept for later draws.
//
// Realising a brush converts its whole image into a texture, which is slow and large, so
// the texture of each brush is kept, keyed by the brush object, ordered by recency of use,
// and the least recently used ones are given up once the textures stand for more than the
// budget. One cache serves the process; it does not lock by itself: every caller holds
// TextureCacheMutex() first.
#pragma once

#include <Kestrum/NodePool.h>

#include <cstdint>
#include <mutex>

namespace ZNT {

class ZNTRasterTextureImpl;

class RasterTextureCache
{
public:
    // The key is the address of the brush the texture was realised for.
    using Key = const void*;
    static constexpr std::uint64_t kDefaultBudget = 15728640; // 15 MiB
    static constexpr std::uint32_t kBucketCount = 17;

    explicit RasterTextureCache(std::uint64_t budget = kDefaultBudget);
    // Releases every texture still held, the most recently used first.
    ~RasterTextureCache();
    RasterTextureCache(const RasterTextureCache&) = delete;
    RasterTextureCache& operator=(const RasterTextureCache&) = delete;

    // The process's cache, null once it was destroyed at exit, and the recursive mutex
    // that guards it.
    static RasterTextureCache* Instance() noexcept;
    static std::recursive_mutex& TextureCacheMutex() noexcept;

    // djb2 over the key's eight bytes in memory order.
    static std::uint32_t Hash(Key key) noexcept;

    // The texture kept for key with a reference added for the caller, moved to the most
    // recently used end; null when there is none.
    ZNTRasterTextureImpl* Lookup(Key key) noexcept;
    // Keeps value (taking over one reference) for key, which must not be present; evicts
    // first when the budget is already reached. False when no node could be had: the
    // caller keeps its reference.
    bool Insert(Key key, ZNTRasterTextureImpl* value, std::uint32_t byteSize) noexcept;
    // Drops key's entry and its reference, if there is one.
    void Remove(Key key) noexcept;
    // Releases entries from the least recently used end until the used bytes are below
    // the budget; stops at an entry that is being handed out.
    void EvictToBudget() noexcept;

    std::uint64_t UsedBytes() const noexcept { return m_UsedBytes; }
    std::uint64_t EntryCount() const noexcept { return m_EntryCount; }

private:
    struct ListNode;
    struct MapNode
    {
        Key key;
        ListNode* entry;
        MapNode* previous;
        MapNode* next;
        std::uint32_t hash;
    };
    struct ListNode
    {
        ListNode* next; // towards the least recently used end
        ListNode* previous;
        std::uint32_t useCounter; // raised while the texture is handed out
        std::uint32_t byteSize;
        ZNTRasterTextureImpl* value;
        Key key;
    };

    MapNode* Find(Key key, std::uint32_t& bucket) noexcept;
    bool CreateListPool() noexcept;
    void Unlink(ListNode* entry) noexcept;
    void UnlinkFromBucket(MapNode* node, std::uint32_t bucket) noexcept;
    static void ReleaseEntry(ZNTRasterTextureImpl* value, std::uint64_t context) noexcept;
    void ClearList() noexcept;
    void ClearBuckets() noexcept;
    void DestroyList() noexcept;
    void DestroyMap() noexcept;

    std::uint64_t m_UsedBytes = 0;
    std::uint64_t m_Budget;
    void (*m_ReleaseCallback)(ZNTRasterTextureImpl*, std::uint64_t) = &ReleaseEntry;
    std::uint64_t m_CallbackContext = 0;
    Kestrum::THeapMngr<MapNode>* m_pMapPool = nullptr;
    MapNode* m_Buckets[kBucketCount] = {};
    std::uint64_t m_ElementCount = 0;
    Kestrum::THeapMngr<ListNode>* m_pListPool = nullptr;
    ListNode* m_pFront = nullptr; // most recently used
    ListNode* m_pBack = nullptr;
    std::uint64_t m_EntryCount = 0;
};

} // namespace ZNT
