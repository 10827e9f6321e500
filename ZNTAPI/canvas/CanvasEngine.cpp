#include "canvas/CanvasEngine.h"

#include <KwCore/Locks.h>

#include <mutex>
#include <unordered_map>

namespace ZNT::Canvas {

namespace {

struct Bindings
{
    Thread::mutex mutex;
    std::unordered_map<IZNTEngine*, std::uint32_t> threads;
};

Bindings& TheBindings() noexcept
{
    static Bindings bindings;
    return bindings;
}

} // namespace

std::uint32_t EngineAttachedThread(IZNTEngine* engine) noexcept
{
    Bindings& b = TheBindings();
    const std::lock_guard lock(b.mutex);
    try {
        return b.threads.try_emplace(engine, Thread::CurrentThreadId()).first->second;
    } catch (...) {
        return Thread::CurrentThreadId();
    }
}

void SetEngineAttachedThread(IZNTEngine* engine, std::uint32_t thread) noexcept
{
    Bindings& b = TheBindings();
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

} // namespace ZNT::Canvas
