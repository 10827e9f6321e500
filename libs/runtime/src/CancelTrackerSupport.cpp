/*
 * Guards one optional cancel tracker with a mutex and exposes it through a COM property. Readers
 * take their own reference under the lock and call the tracker after leaving it, so another thread
 * can replace the tracker meanwhile.
 */
#include "ZNTAPILib/CancelTrackerSupport.h"

#include <mutex>

void CancelTrackerHolder::SetCancelTracker(ICancelTracker* tracker) noexcept
{
    Kw::ComPtr<ICancelTracker> fresh(tracker);
    {
        std::lock_guard lock(m_mutex);
        std::swap(m_ipTracker, fresh);
    }
    // The old tracker is released outside the lock.
}

Kw::ComPtr<ICancelTracker> CancelTrackerHolder::GetCancelTrackerRef() const noexcept
{
    std::lock_guard lock(m_mutex);
    return m_ipTracker;
}

bool CancelTrackerHolder::IsCancelTrackerSet() const noexcept
{
    std::lock_guard lock(m_mutex);
    return m_ipTracker != nullptr;
}

// No tracker, or a tracker whose call fails, counts as not canceled.
bool CancelTrackerHolder::IsCanceled() const noexcept
{
    const auto tracker = GetCancelTrackerRef();
    if (!tracker)
        return false;
    VARIANT_BOOL canceled = VARIANT_FALSE;
    return SUCCEEDED(tracker->IsCanceled(&canceled)) && canceled != VARIANT_FALSE;
}

// Adds no reference to the pointer it hands out.
bool CancelTrackerSupport::FindOwnInterface(REFIID riid, void** object) noexcept
{
    if (riid != IID_ICancelTrackerSupport)
        return false;
    *object = static_cast<ICancelTrackerSupport*>(this);
    return true;
}

HRESULT CancelTrackerSupport::putref_CancelTracker(ICancelTracker* tracker)
{
    SetCancelTracker(tracker);
    return S_OK;
}

HRESULT CancelTrackerSupport::get_CancelTracker(ICancelTracker** tracker)
{
    if (!tracker)
        return E_POINTER;
    *tracker = GetCancelTrackerRef().Detach();
    return S_OK;
}
