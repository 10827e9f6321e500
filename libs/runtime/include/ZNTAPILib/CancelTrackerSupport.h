// Holding a caller's cancel tracker, and asking it whether to stop.
//
// CancelTrackerHolder is the plain holder (safe to set from one thread while another
// asks); CancelTrackerSupport adds the ICancelTrackerSupport interface on top of it.
#pragma once

#include "KwCore/ComPtr.h"
#include "KwCore/Locks.h"

#include <ZNTRuntime.h>

class CancelTrackerHolder
{
public:
    // Holds tracker (null: none) with a reference.
    void SetCancelTracker(ICancelTracker* tracker) noexcept;
    Kw::ComPtr<ICancelTracker> GetCancelTrackerRef() const noexcept;
    bool IsCancelTrackerSet() const noexcept;
    // True when a tracker is held and answers VARIANT_TRUE.
    bool IsCanceled() const noexcept;

private:
    mutable Thread::mutex m_mutex;
    Kw::ComPtr<ICancelTracker> m_ipTracker;
};

class CancelTrackerSupport : public ICancelTrackerSupport, public CancelTrackerHolder
{
public:
    bool FindOwnInterface(REFIID riid, void** object) noexcept;

    // Always S_OK.
    HRESULT putref_CancelTracker(ICancelTracker* tracker) override;
    // E_POINTER for null; the tracker or null; S_OK.
    HRESULT get_CancelTracker(ICancelTracker** tracker) override;

protected:
    ~CancelTrackerSupport() = default;
};
