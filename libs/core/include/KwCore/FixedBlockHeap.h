// A heap of equal blocks: the first section lies inside the heap object itself, later
// sections are taken from the system as needed and kept until the heap goes. Freed
// blocks are reused first. Thread-safe. Under the address sanitizer a free block is
// poisoned, so a use after free is caught.
#pragma once

#include "KwCore/Locks.h"

#include <cstddef>
#include <memory>
#include <vector>

class FixedBlockHeapBase
{
public:
    // blockSize bytes per block (rounded up to the alignment of max_align_t);
    // inlineStorage holds inlineCount blocks and must outlive the heap.
    FixedBlockHeapBase(
        std::size_t blockSize, void* inlineStorage, std::size_t inlineCount, std::size_t sectionCount = 64) noexcept;
    ~FixedBlockHeapBase();
    FixedBlockHeapBase(const FixedBlockHeapBase&) = delete;
    FixedBlockHeapBase& operator=(const FixedBlockHeapBase&) = delete;

    // A block, or null when no memory can be had.
    void* Allocate() noexcept;
    // Gives a block of this heap back; null is ignored.
    void Free(void* block) noexcept;

    std::size_t BlockSize() const noexcept { return m_blockSize; }
    std::size_t BlocksInUse() const noexcept;

private:
    struct FreeBlock
    {
        FreeBlock* next;
    };
    void AddSection(std::byte* memory, std::size_t count) noexcept;

    mutable Thread::mutex m_mutex;
    std::size_t m_blockSize;
    std::size_t m_sectionCount;
    FreeBlock* m_free = nullptr;
    std::size_t m_inUse = 0;
    std::vector<std::unique_ptr<std::byte[]>> m_sections;
};

// A heap of blocks for objects of T, with the first InlineCount blocks inside it.
template <class T, std::size_t InlineCount> class FixedBlockHeap : public FixedBlockHeapBase
{
public:
    FixedBlockHeap() noexcept
        : FixedBlockHeapBase(sizeof(T), m_inline, InlineCount)
    { }

private:
    alignas(alignof(std::max_align_t)) std::byte m_inline[InlineCount
        * ((sizeof(T) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t))];
};
