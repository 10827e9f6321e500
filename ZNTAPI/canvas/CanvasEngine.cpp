/*
 * Answers thread and lock questions about an engine by one of two routes. Each function first asks
 * for the library's own engine object and lets it do the work; for another engine, thread bindings
 * come from a mutex-guarded table and the lock is taken by polling.
 */
#include "canvas/CanvasEngine.h"

#include "frame/Engine.h"

#include <KwCore/Locks.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace ZNT::Canvas {

namespace {

// Null means that the caller has to take the other route, for a null engine as well as for one
// that is not the library's.
ZNTEngine* LibraryEngine(IZNTEngine* engine) noexcept
{
    ZNTEngine* internal = nullptr;
    if (!engine || FAILED(engine->GetInternalEngine(&internal)))
        return nullptr;
    return internal;
}

// The bindings of engines that are not the library's.
struct Bindings
{
    Thread::mutex mutex;
    std::unordered_map<IZNTEngine*, std::uint32_t> threads;
};

Bindings& OtherEngines() noexcept
{
    static Bindings bindings;
    return bindings;
}

} // namespace

std::uint32_t EngineAttachedThread(IZNTEngine* engine) noexcept
{
    if (ZNTEngine* internal = LibraryEngine(engine))
        return internal->AttachedThread();
    Bindings& b = OtherEngines();
    const std::lock_guard lock(b.mutex);
    try {
        // try_emplace keeps an existing binding and otherwise stores the calling thread, so asking
        // can itself bind the engine.
        return b.threads.try_emplace(engine, Thread::CurrentThreadId()).first->second;
    } catch (...) {
        return Thread::CurrentThreadId();
    }
}

void SetEngineAttachedThread(IZNTEngine* engine, std::uint32_t thread) noexcept
{
    if (ZNTEngine* internal = LibraryEngine(engine)) {
        internal->SetAttachedThread(thread);
        return;
    }
    Bindings& b = OtherEngines();
    const std::lock_guard lock(b.mutex);
    try {
        b.threads[engine] = thread;
    } catch (...) { }
}

bool AreEnginesCompatible(IZNTEngine* a, IZNTEngine* b) noexcept
{
    if (!a || !b)
        return false;
    if (a == b)
        return true;
    VARIANT_BOOL same = VARIANT_FALSE;
    if (a->IsSameEngine(b, &same) == S_OK && same)
        return true;
    return EngineAttachedThread(a) == EngineAttachedThread(b);
}

// engine must not be null. A cancel is noticed only after a failed attempt, and without a tracker
// the wait lasts until the lock is free.
HRESULT LockEngine(IZNTEngine* engine, const CancelTrackerHolder* tracker) noexcept
{
    if (ZNTEngine* internal = LibraryEngine(engine))
        return internal->LockInternalImpl(tracker);
    VARIANT_BOOL locked = VARIANT_FALSE;
    while (engine->TryLock(&locked) != S_OK || !locked) {
        if (tracker && tracker->IsCanceled())
            return ZNT_E_CANCELED;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return S_OK;
}

} // namespace ZNT::Canvas
