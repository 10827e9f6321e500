// Kestrum: cancellation of long operations, and the integer results they give.
//
// A CancelTracker wraps a caller's question "should I stop?" as a function and
// a context. Long operations poll it at least once per call; when it answers
// true they stop and give kResultCanceled. Trackers are reference counted: the
// creator holds one reference, a store that keeps a tracker holds another.
#pragma once

#include <atomic>
#include <cstdint>

namespace Kestrum {

// Integer results of the library's long operations: zero or more is success.
inline constexpr int kResultOk = 0;
inline constexpr int kResultOutOfMemory = -2;
inline constexpr int kResultFailed = -3;
inline constexpr int kResultCanceled = -4;

class CancelTracker
{
public:
    // Answers true to cancel. Called on the thread that runs the operation.
    using Callback = bool (*)(void* context);

    // A tracker with one reference, or null when it cannot be allocated.
    static CancelTracker* Create(Callback callback, void* context);

    void AddRef() noexcept { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release() noexcept;

    // Asks the callback; once it said true, the answer stays true.
    bool IsCanceled() noexcept;

    void* Context() const noexcept { return m_pContext; }

private:
    CancelTracker(Callback callback, void* context)
        : m_Callback(callback)
        , m_pContext(context)
    { }
    ~CancelTracker() = default;

    std::atomic<std::uint32_t> m_References{1};
    Callback m_Callback;
    void* m_pContext;
    bool m_bCanceled = false;
};

// Polls a tracker that may be null.
inline bool IsCanceled(CancelTracker* tracker) noexcept
{
    return tracker && tracker->IsCanceled();
}

} // namespace Kestrum
