/*
 * Hands out blocks of one size from a free list whose links lie inside the free blocks themselves.
 * The list starts with the optional inline storage, and Allocate adds a heap section whenever it
 * runs empty. Sections are kept until the heap is destroyed. A mutex guards the list and the count
 * of blocks in use. Under AddressSanitizer the free blocks are poisoned behind their link, so a
 * stray access to them is reported.
 */
#include "KwCore/FixedBlockHeap.h"

#include <mutex>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KW_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KW_ASAN 1
#endif

#ifdef KW_ASAN
#include <sanitizer/asan_interface.h>
#define KW_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define KW_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define KW_POISON(address, size) ((void)(address), (void)(size))
#define KW_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace {

// A block must hold a link while free and keep its neighbour aligned. With a unit of 16, a size of
// 20 becomes (20 + 15) / 16 * 16 = 32.
std::size_t Rounded(std::size_t size)
{
    constexpr std::size_t unit = alignof(std::max_align_t);
    size = size < sizeof(void*) ? sizeof(void*) : size;
    return (size + unit - 1) / unit * unit;
}

} // namespace

// The inline storage must be aligned and hold inlineCount blocks of the rounded size, not of the
// size passed in. A section count of 0 is taken as 1.
FixedBlockHeapBase::FixedBlockHeapBase(
    std::size_t blockSize, void* inlineStorage, std::size_t inlineCount, std::size_t sectionCount) noexcept
    : m_blockSize(Rounded(blockSize))
    , m_sectionCount(sectionCount ? sectionCount : 1)
{
    if (inlineStorage && inlineCount)
        AddSection(static_cast<std::byte*>(inlineStorage), inlineCount);
}

FixedBlockHeapBase::~FixedBlockHeapBase()
{
    // The inline section and the taken ones are whole again for whoever reuses the memory.
    for (FreeBlock* block = m_free; block;) {
        FreeBlock* next;
        KW_UNPOISON(block, m_blockSize);
        next = block->next;
        block = next;
    }
}

void FixedBlockHeapBase::AddSection(std::byte* memory, std::size_t count) noexcept
{
    // Runs backwards because each block is pushed at the front, so Allocate later hands out the
    // lowest address first.
    for (std::size_t i = count; i-- > 0;) {
        auto* block = reinterpret_cast<FreeBlock*>(memory + i * m_blockSize);
        block->next = m_free;
        m_free = block;
        KW_POISON(reinterpret_cast<std::byte*>(block) + sizeof(FreeBlock), m_blockSize - sizeof(FreeBlock));
    }
}

void* FixedBlockHeapBase::Allocate() noexcept
{
    std::lock_guard lock(m_mutex);
    if (!m_free) {
        try {
            auto section = std::make_unique<std::byte[]>(m_blockSize * m_sectionCount);
            std::byte* memory = section.get();
            // The section is stored before its blocks are linked. If push_back throws, the memory
            // is freed and the free list holds no pointer into it.
            m_sections.push_back(std::move(section));
            AddSection(memory, m_sectionCount);
        } catch (...) {
            return nullptr;
        }
    }
    FreeBlock* block = m_free;
    KW_UNPOISON(block, m_blockSize);
    m_free = block->next;
    ++m_inUse;
    return block;
}

// The block must come from this heap and be freed once; neither is checked here. The link is
// written before the rest of the block is poisoned.
void FixedBlockHeapBase::Free(void* memory) noexcept
{
    if (!memory)
        return;
    std::lock_guard lock(m_mutex);
    auto* block = static_cast<FreeBlock*>(memory);
    block->next = m_free;
    m_free = block;
    --m_inUse;
    KW_POISON(reinterpret_cast<std::byte*>(block) + sizeof(FreeBlock), m_blockSize - sizeof(FreeBlock));
}

std::size_t FixedBlockHeapBase::BlocksInUse() const noexcept
{
    std::lock_guard lock(m_mutex);
    return m_inUse;
}
