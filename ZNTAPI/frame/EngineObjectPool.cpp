#include "frame/EngineObjectPool.h"

#include <Kestrum/Memory.h>

#include <algorithm>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ZNT_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define ZNT_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define ZNT_POISON(address, size) static_cast<void>(0)
#define ZNT_UNPOISON(address, size) static_cast<void>(0)
#endif

namespace {

constexpr std::uint64_t kPreferredSlots = 1000;
constexpr std::uint64_t kFewestSlots = 100;

} // namespace

EngineObjectPool::~EngineObjectPool()
{
    if (!m_pBlock)
        return;
    ZNT_UNPOISON(m_pBlock, m_slotCount * m_slotSize);
    Kestrum::g_DefaultHeapSettings.release(m_pBlock);
}

bool EngineObjectPool::Reserve(std::size_t slotSize) noexcept
{
    const auto& allocator = Kestrum::g_DefaultHeapSettings;
    // Slots keep the alignment of any object.
    slotSize
        = (std::max(slotSize, sizeof(FreeSlot)) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    const std::uint64_t perUnit = allocator.reservationUnit / slotSize;
    const std::uint64_t fewest = std::max(kFewestSlots, perUnit);
    std::uint64_t wanted = std::max(kPreferredSlots, perUnit);
    void* block = allocator.reserve(wanted * slotSize);
    while (!block && wanted > fewest) {
        wanted = std::max(fewest, wanted * 9 / 10);
        block = allocator.reserve(wanted * slotSize);
    }
    if (!block)
        return false;

    m_pBlock = static_cast<unsigned char*>(block);
    m_slotSize = slotSize;
    m_slotCount = allocator.queryreservedsize(block) / slotSize;
    // Threaded in address order, the first slot at the head.
    for (std::uint64_t i = m_slotCount; i-- > 0;) {
        auto* slot = reinterpret_cast<FreeSlot*>(m_pBlock + i * m_slotSize);
        slot->next = m_pFree;
        m_pFree = slot;
        MarkFree(slot);
    }
    return true;
}

void EngineObjectPool::MarkFree(FreeSlot* slot) noexcept
{
    ZNT_POISON(reinterpret_cast<unsigned char*>(slot) + sizeof(FreeSlot), m_slotSize - sizeof(FreeSlot));
    static_cast<void>(slot);
}

void* EngineObjectPool::Take(std::size_t size) noexcept
{
    if (m_bUnavailable)
        return nullptr;
    if (!m_pBlock && !Reserve(size)) {
        m_bUnavailable = true;
        return nullptr;
    }
    if (size > m_slotSize)
        return nullptr;
    if (!m_pFree) {
        m_bUnavailable = true;
        return nullptr;
    }
    FreeSlot* slot = m_pFree;
    m_pFree = slot->next;
    ++m_slotsInUse;
    ZNT_UNPOISON(slot, m_slotSize);
    std::memset(static_cast<void*>(slot), 0, m_slotSize);
    return slot;
}

bool EngineObjectPool::Give(void* block) noexcept
{
    auto* bytes = static_cast<unsigned char*>(block);
    if (!m_pBlock || bytes < m_pBlock || bytes >= m_pBlock + m_slotCount * m_slotSize
        || (bytes - m_pBlock) % m_slotSize != 0)
        return false;
    auto* slot = static_cast<FreeSlot*>(block);
    slot->next = m_pFree;
    m_pFree = slot;
    --m_slotsInUse;
    MarkFree(slot);
    return true;
}
