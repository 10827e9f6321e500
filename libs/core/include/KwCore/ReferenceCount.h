// The atomic reference count of a component, starting at the creation reference.
// ComObject holds one; so do the classes that implement IUnknown themselves because
// their interfaces come from a class hierarchy of their own.
#pragma once

#include <ZNTBase.h>

#include <atomic>

namespace Kw {

class ReferenceCount
{
public:
    // Both answer the count after the change.
    ULONG Increment() noexcept { return m_count.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Decrement() noexcept { return m_count.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    ULONG Current() const noexcept { return m_count.load(std::memory_order_acquire); }

    // Counts one more unless the count already reached 0 (the object is on its way out).
    bool IncrementUnlessZero() noexcept
    {
        ULONG count = m_count.load(std::memory_order_acquire);
        while (count != 0)
            if (m_count.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
                return true;
        return false;
    }

private:
    std::atomic<ULONG> m_count{1};
};

} // namespace Kw
