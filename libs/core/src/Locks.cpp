/*
 * Supplies the kernel's thread id and the entry to a critical section.
 */
#include "KwCore/Locks.h"

#include <unistd.h>

namespace Thread {

std::uint32_t CurrentThreadId() noexcept
{
    return static_cast<std::uint32_t>(gettid());
}

} // namespace Thread

void KwCriticalSection::Enter() noexcept
{
    // Spinning first can avoid a sleep when the lock is held briefly. A spin count of 0 blocks at
    // once.
    for (std::uint32_t i = 0; i < m_spinCount; ++i)
        if (m_mutex.try_lock())
            return;
    m_mutex.lock();
}
