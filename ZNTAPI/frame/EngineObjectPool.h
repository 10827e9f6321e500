// The engine's pools of path and multipoint objects: drawing makes and drops these by
// the thousand, so each engine keeps one block of slots with a free list and no call
// to the general heap while the block lasts.
//
// The block is reserved on first use for max(1000, G / P) slots (G the geometry
// allocator's reservation unit, P the slot size); when that fails, for 9/10 as many,
// down to max(100, G / P). The pool never grows: once its slots run out it is off for
// good, and slots given back later are not handed out again, so that a long drawing
// does not keep swapping between pool and heap. The caller then uses the heap.
//
// Not thread safe: the engine calls it under its lock.
#pragma once

#include <cstddef>
#include <cstdint>

class EngineObjectPool
{
public:
    EngineObjectPool() noexcept = default;
    EngineObjectPool(const EngineObjectPool&) = delete;
    EngineObjectPool& operator=(const EngineObjectPool&) = delete;
    // Gives the block back; every slot must have been returned.
    ~EngineObjectPool();

    // A zeroed slot of at least size bytes (the first request fixes the slot size), or
    // null when the pool is off: its slots ran out, its block could not be reserved, or
    // size differs from the slot size.
    void* Take(std::size_t size) noexcept;
    // Takes a slot back; false (and nothing done) for a block that is not one of its slots.
    bool Give(void* block) noexcept;

    bool IsAvailable() const noexcept { return !m_bUnavailable; }
    std::uint64_t SlotCount() const noexcept { return m_slotCount; }
    std::uint64_t SlotsInUse() const noexcept { return m_slotsInUse; }

private:
    struct FreeSlot
    {
        FreeSlot* next;
    };

    bool Reserve(std::size_t slotSize) noexcept;
    void MarkFree(FreeSlot* slot) noexcept;

    unsigned char* m_pBlock = nullptr;
    std::size_t m_slotSize = 0;
    std::uint64_t m_slotCount = 0;
    std::uint64_t m_slotsInUse = 0;
    FreeSlot* m_pFree = nullptr;
    bool m_bUnavailable = false;
};
