/*
 * Wraps a cancel callback in a reference-counted object and remembers its first true answer.
 */
#include "Kestrum/CancelTracker.h"

#include "Kestrum/Memory.h"

#include <new>

namespace Kestrum {

CancelTracker* CancelTracker::Create(Callback callback, void* context)
{
    void* memory = Malloc(sizeof(CancelTracker));
    return memory ? new (memory) CancelTracker(callback, context) : nullptr;
}

void CancelTracker::Release() noexcept
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Create uses placement new on Malloc memory, so delete would not match.
    this->~CancelTracker();
    Free(this);
}

bool CancelTracker::IsCanceled() noexcept
{
    // A null callback leaves the flag unchanged.
    if (!m_bCanceled && m_Callback)
        m_bCanceled = m_Callback(m_pContext);
    return m_bCanceled;
}

} // namespace Kestrum
