/*
 * Finds a brush's texture through a small chained hash table and keeps the same entries in a
 * doubly linked recency list, front being the latest used. Each cached texture has one map node
 * pointing at one list node, and the list node carries the key, so eviction can get back from the
 * list to the map. Insertion evicts first once the budget is reached, then links both nodes and
 * adds the bytes. Removal and eviction undo all of that and pass the cache's reference to the
 * release callback. Callers hold the texture cache mutex throughout, because links, counts and
 * byte totals change without locking.
 */
#include "raster/RasterTextureCache.h"

#include "raster/RasterTexture.h"

#include <atomic>
#include <cstring>
#include <new>

namespace ZNT {

namespace {

// Reservations of the node pools: the map for 1000 entries, the list in steps of 100.
constexpr std::uint64_t kMapNodes = 1000;
constexpr std::uint64_t kListNodes = 100;

// Returns the value after the addition. Passing ~0u subtracts one through unsigned wraparound: 1 +
// 0xFFFFFFFF gives 0.
std::uint32_t AtomicAdd(std::uint32_t& counter, std::uint32_t delta) noexcept
{
    return std::atomic_ref(counter).fetch_add(delta, std::memory_order_acq_rel) + delta;
}

} // namespace

RasterTextureCache::RasterTextureCache(std::uint64_t budget)
    : m_Budget(budget)
{
    // Only the map pool is made here; the list pool waits for the first insertion.
    m_pMapPool = Kestrum::THeapMngr<MapNode>::Create();
    if (!m_pMapPool || !m_pMapPool->Initialize(kMapNodes, kMapNodes)) {
        if (m_pMapPool)
            m_pMapPool->DropUse();
        throw std::bad_alloc();
    }
}

RasterTextureCache::~RasterTextureCache()
{
    // The callbacks must run while the list is intact, since ClearList returns nodes without
    // releasing their textures.
    for (ListNode* entry = m_pFront; entry; entry = entry->next)
        m_ReleaseCallback(entry->value, m_CallbackContext);
    ClearList();
    ClearBuckets();
    DestroyList();
    DestroyMap();
}

RasterTextureCache* RasterTextureCache::Instance() noexcept
{
    // Brushes that outlive the cache at exit find none; its textures were released.
    static std::atomic<bool> gone{false};
    struct Holder
    {
        RasterTextureCache cache;
        // This body runs before the cache member is destroyed, so a call to Instance() made while
        // the textures are being released already gets null.
        ~Holder() { gone.store(true); }
    };
    if (gone.load())
        return nullptr;
    static Holder holder;
    return &holder.cache;
}

std::recursive_mutex& RasterTextureCache::TextureCacheMutex() noexcept
{
    static std::recursive_mutex mutex;
    return mutex;
}

std::uint32_t RasterTextureCache::Hash(Key key) noexcept
{
    unsigned char bytes[sizeof key];
    std::memcpy(bytes, &key, sizeof key);
    std::uint32_t h = 5381;
    // Arithmetic wraps at 32 bits. A first byte of 1 turns 5381 into 5381 * 33 + 1 = 177574.
    for (const unsigned char byte : bytes)
        h = h * 33 + byte;
    return h;
}

// Sets bucket even on a miss. After a hit the node heads its chain.
RasterTextureCache::MapNode* RasterTextureCache::Find(Key key, std::uint32_t& bucket) noexcept
{
    bucket = Hash(key) % kBucketCount;
    for (MapNode* node = m_Buckets[bucket]; node; node = node->next)
        if (node->key == key) {
            // Keys found again are likely to be asked for again.
            if (node != m_Buckets[bucket]) {
                UnlinkFromBucket(node, bucket);
                node->previous = nullptr;
                node->next = m_Buckets[bucket];
                m_Buckets[bucket]->previous = node;
                m_Buckets[bucket] = node;
            }
            return node;
        }
    return nullptr;
}

ZNTRasterTextureImpl* RasterTextureCache::Lookup(Key key) noexcept
{
    std::uint32_t bucket = 0;
    MapNode* node = Find(key, bucket);
    if (!node)
        return nullptr;
    ListNode* entry = node->entry;
    if (entry != m_pFront) {
        Unlink(entry);
        entry->previous = nullptr;
        entry->next = m_pFront;
        if (m_pFront)
            m_pFront->previous = entry;
        m_pFront = entry;
        if (!m_pBack)
            m_pBack = entry;
        // Unlink counted the entry out, so moving it has to count it back in.
        ++m_EntryCount;
    }
    // The raised counter makes EvictToBudget stop at this entry until the caller's reference has
    // been added.
    AtomicAdd(entry->useCounter, 1);
    entry->value->AddRef();
    AtomicAdd(entry->useCounter, ~0u);
    return entry->value;
}

bool RasterTextureCache::CreateListPool() noexcept
{
    if (m_pListPool)
        return true;
    m_pListPool = Kestrum::THeapMngr<ListNode>::Create();
    if (m_pListPool && m_pListPool->Initialize(kListNodes, kListNodes))
        return true;
    if (m_pListPool)
        m_pListPool->DropUse();
    // Back to null, so that a later insertion tries again.
    m_pListPool = nullptr;
    return false;
}

bool RasterTextureCache::Insert(Key key, ZNTRasterTextureImpl* value, std::uint32_t byteSize) noexcept
{
    if (!value)
        return false;
    // The new size is not considered, so the total may pass the budget: with a budget of 100 and
    // 90 used, adding 30 gives 120, and the next insertion evicts first.
    if (m_UsedBytes >= m_Budget)
        EvictToBudget();
    if (!CreateListPool())
        return false;
    ListNode* entry = m_pListPool->AllocateNode();
    if (!entry)
        return false;
    *entry = ListNode{m_pFront, nullptr, 0, byteSize, value, key};
    if (m_pFront)
        m_pFront->previous = entry;
    m_pFront = entry;
    if (!m_pBack)
        m_pBack = entry;
    ++m_EntryCount;
    MapNode* node = m_pMapPool->AllocateNode();
    if (!node) {
        // The bytes are not counted yet, so taking the entry off the list is the whole rollback.
        Unlink(entry);
        m_pListPool->ReleaseNode(entry);
        return false;
    }
    const std::uint32_t hash = Hash(key);
    const std::uint32_t bucket = hash % kBucketCount;
    *node = MapNode{key, entry, nullptr, m_Buckets[bucket], hash};
    if (m_Buckets[bucket])
        m_Buckets[bucket]->previous = node;
    m_Buckets[bucket] = node;
    ++m_ElementCount;
    m_UsedBytes += byteSize;
    return true;
}

void RasterTextureCache::Remove(Key key) noexcept
{
    std::uint32_t bucket = 0;
    MapNode* node = Find(key, bucket);
    if (!node)
        return;
    ListNode* entry = node->entry;
    m_UsedBytes -= entry->byteSize;
    m_ReleaseCallback(entry->value, m_CallbackContext);
    Unlink(entry);
    m_pListPool->ReleaseNode(entry);
    UnlinkFromBucket(node, bucket);
    m_pMapPool->ReleaseNode(node);
    --m_ElementCount;
}

void RasterTextureCache::EvictToBudget() noexcept
{
    // Bounds the walk to the entries present at the start.
    std::uint64_t steps = m_EntryCount;
    for (ListNode* entry = m_pBack; entry && steps > 0; --steps) {
        // Read now, because Unlink clears the links and the node then goes back to its pool.
        ListNode* towardsFront = entry->previous;
        // An entry whose texture is being handed out stays, and so do the newer ones.
        if (AtomicAdd(entry->useCounter, 1) != 1) {
            AtomicAdd(entry->useCounter, ~0u);
            return;
        }
        AtomicAdd(entry->useCounter, ~0u);
        std::uint32_t bucket = 0;
        if (MapNode* node = Find(entry->key, bucket)) {
            UnlinkFromBucket(node, bucket);
            m_pMapPool->ReleaseNode(node);
            --m_ElementCount;
            m_UsedBytes -= entry->byteSize;
            m_ReleaseCallback(entry->value, m_CallbackContext);
            Unlink(entry);
            m_pListPool->ReleaseNode(entry);
            // Reaching the budget exactly is not enough. With a budget of 100 and 120 used,
            // dropping 20 leaves 100 and the walk goes on.
            if (m_UsedBytes < m_Budget)
                return;
        }
        entry = towardsFront;
    }
}

// A null neighbour means the entry is at that end, so the front or back pointer is updated
// instead.
void RasterTextureCache::Unlink(ListNode* entry) noexcept
{
    (entry->previous ? entry->previous->next : m_pFront) = entry->next;
    (entry->next ? entry->next->previous : m_pBack) = entry->previous;
    entry->next = entry->previous = nullptr;
    --m_EntryCount;
}

// Leaves the node's own links stale; the caller relinks it or returns it to the pool. bucket must
// be the node's own, as it selects the head to update.
void RasterTextureCache::UnlinkFromBucket(MapNode* node, std::uint32_t bucket) noexcept
{
    (node->previous ? node->previous->next : m_Buckets[bucket]) = node->next;
    if (node->next)
        node->next->previous = node->previous;
}

void RasterTextureCache::ReleaseEntry(ZNTRasterTextureImpl* value, std::uint64_t) noexcept
{
    if (value)
        value->Release();
}

// Unlink brings the entry count down to zero along the way; only the byte total needs resetting.
void RasterTextureCache::ClearList() noexcept
{
    while (m_pFront) {
        ListNode* entry = m_pFront;
        Unlink(entry);
        m_pListPool->ReleaseNode(entry);
    }
    m_UsedBytes = 0;
}

void RasterTextureCache::ClearBuckets() noexcept
{
    for (MapNode*& head : m_Buckets)
        while (head) {
            MapNode* node = head;
            head = node->next;
            m_pMapPool->ReleaseNode(node);
        }
    m_ElementCount = 0;
}

void RasterTextureCache::DestroyList() noexcept
{
    // The pool is still null if nothing was ever inserted.
    if (m_pListPool)
        m_pListPool->DropUse();
    m_pListPool = nullptr;
}

void RasterTextureCache::DestroyMap() noexcept
{
    if (m_pMapPool)
        m_pMapPool->DropUse();
    m_pMapPool = nullptr;
}

} // namespace ZNT
