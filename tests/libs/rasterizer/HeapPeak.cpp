/*
 * Replaces the program's global operator new and delete to count the bytes held: Take adds a
 * block's usable size and raises the peak, Give subtracts the same size. A HeapPeak lowers the one
 * shared peak to the present count, so marks are used one after another, not nested.
 */
#include "HeapPeak.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

std::atomic<std::size_t> g_Held{0};
std::atomic<std::size_t> g_Peak{0};

void* Take(std::size_t size) noexcept
{
    // malloc(0) may return null, which would read as a failed allocation.
    void* block = std::malloc(size ? size : 1);
    if (!block)
        return nullptr;
    const std::size_t held = g_Held.fetch_add(malloc_usable_size(block)) + malloc_usable_size(block);
    // A failed exchange reloads peak, so the loop ends when held is stored or another thread has
    // stored at least as much.
    for (std::size_t peak = g_Peak.load(); held > peak && !g_Peak.compare_exchange_weak(peak, held);) { }
    return block;
}

void Give(void* block) noexcept
{
    if (!block)
        return;
    g_Held.fetch_sub(malloc_usable_size(block));
    std::free(block);
}

} // namespace

void* operator new(std::size_t size)
{
    if (void* block = Take(size))
        return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Take(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Take(size);
}
void operator delete(void* block) noexcept
{
    Give(block);
}
void operator delete[](void* block) noexcept
{
    Give(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    Give(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    Give(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    Give(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    Give(block);
}

namespace RasterTest {

HeapPeak::HeapPeak()
    : m_Start(g_Held.load())
{
    g_Peak.store(m_Start);
}

std::size_t HeapPeak::Growth() const
{
    return g_Peak.load() - m_Start;
}

} // namespace RasterTest
