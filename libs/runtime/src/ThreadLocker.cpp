/*
 * Takes a mutex by a single try, or by a number of quick tries followed by a wait that either
 * blocks or, with a cancel tracker set, polls.
 */
#include "ZNTAPILib/ThreadLocker.h"

#include <ZNTErrors.h>

#include <chrono>
#include <thread>

HRESULT ZNTThreadLocker::TryLockInternal(VARIANT_BOOL* locked) noexcept
{
    if (!locked)
        return E_POINTER;
    const bool taken = m_mutex.try_lock();
    *locked = taken ? VARIANT_TRUE : VARIANT_FALSE;
    return taken ? S_OK : S_FALSE;
}

HRESULT ZNTThreadLocker::LockInternalImpl(const CancelTrackerHolder* tracker) noexcept
{
    for (std::uint32_t i = 0; i < m_spinCount; ++i)
        if (m_mutex.try_lock())
            return S_OK;
    if (!tracker || !tracker->IsCancelTrackerSet()) {
        m_mutex.lock();
        return S_OK;
    }
    // Short sleeps between tries keep the wait responsive to the tracker.
    while (!m_mutex.try_lock()) {
        if (tracker->IsCanceled())
            return ZNT_E_CANCELED;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return S_OK;
}
