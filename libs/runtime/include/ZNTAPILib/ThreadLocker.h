// The engine's recursive lock with a wait that a cancel tracker can end.
//
// The locker owns the mutex. A lock first spins spinCount tries, then waits in short
// sleeps; each pause asks the tracker (when given) and gives up with ZNT_E_CANCELED.
#pragma once

#include "ZNTAPILib/CancelTrackerSupport.h"

#include "KwCore/Locks.h"

#include <ZNTBase.h>

class ZNTThreadLocker
{
public:
    explicit ZNTThreadLocker(std::uint32_t spinCount) noexcept
        : m_spinCount(spinCount)
    { }
    ZNTThreadLocker(const ZNTThreadLocker&) = delete;
    ZNTThreadLocker& operator=(const ZNTThreadLocker&) = delete;

    // Takes the lock if it is free (or already the caller's): *locked = VARIANT_TRUE
    // and S_OK; else VARIANT_FALSE and S_FALSE. E_POINTER for null.
    HRESULT TryLockInternal(VARIANT_BOOL* locked) noexcept;
    // Waits for the lock; tracker (may be null) can cancel the wait: ZNT_E_CANCELED.
    HRESULT LockInternalImpl(const CancelTrackerHolder* tracker) noexcept;
    void UnlockInternal() noexcept { m_mutex.unlock(); }

    // The lock itself, for scoped use (std::lock_guard).
    Thread::recursive_mutex& Mutex() noexcept { return m_mutex; }

protected:
    ~ZNTThreadLocker() = default;

private:
    Thread::recursive_mutex m_mutex;
    std::uint32_t m_spinCount;
};
