// The library's registrations with its runtime. The state is plain atomics and a
// lock that need no construction, so the exit handler finds them intact.
#include "ZNTAPILib/LibraryRegistry.h"

#include "KwCore/Locks.h"

#include <ZNTErrors.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace {

Thread::mutex g_mutex;
IUnknown* g_factory = nullptr; // holds a reference; guarded by g_mutex

constexpr int kMaxFinalizers = 32;
CacheFinalizer g_finalizers[kMaxFinalizers];
int g_finalizerCount = 0; // guarded by g_mutex

} // namespace

void SetZNTClassFactoryInternal(IZNTClassFactory* factory) noexcept
{
    // Every interface starts with IUnknown.
    auto* fresh = reinterpret_cast<IUnknown*>(factory);
    if (fresh)
        fresh->AddRef();
    IUnknown* old = nullptr;
    {
        std::lock_guard lock(g_mutex);
        old = std::exchange(g_factory, fresh);
    }
    if (old)
        old->Release();
}

HRESULT GetZNTClassFactory(IZNTClassFactory** factory) noexcept
{
    if (!factory)
        return E_POINTER;
    std::lock_guard lock(g_mutex);
    *factory = reinterpret_cast<IZNTClassFactory*>(g_factory);
    if (!g_factory)
        return ZNT_E_NOT_INITIALIZED;
    g_factory->AddRef();
    return S_OK;
}

bool IsZNTGraphicsLifetimeInitialized() noexcept
{
    std::lock_guard lock(g_mutex);
    return g_factory != nullptr;
}

void AddCacheFinalizer(CacheFinalizer finalizer) noexcept
{
    if (!finalizer)
        return;
    std::lock_guard lock(g_mutex);
    if (g_finalizerCount < kMaxFinalizers)
        g_finalizers[g_finalizerCount++] = finalizer;
}

HRESULT InitCacheUtils() noexcept
{
    return S_OK;
}

void FinalizeCacheUtils() noexcept
{
    while (true) {
        CacheFinalizer finalizer = nullptr;
        {
            std::lock_guard lock(g_mutex);
            if (g_finalizerCount == 0)
                return;
            finalizer = g_finalizers[--g_finalizerCount];
        }
        finalizer();
    }
}

void ShutdownZNTSubsystem() noexcept
{
    FinalizeCacheUtils();
    SetZNTClassFactoryInternal(nullptr);
}
