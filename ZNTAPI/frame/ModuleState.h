// What exists from the moment the library is loaded: one object that holds every
// static of the frame in the order they must be built, and tears them down in the
// reverse order at exit.
//
// One object, not scattered statics, because the order matters: the class objects go
// before the singletons they name, and the singletons before the locks they use. Its
// destructor first runs what the system's detach did (drop the unloading thread's
// engine, print the leak report), while everything still exists. The library is
// linked to stay loaded until its host exits, so this happens once, at exit.
//
// The locks and the engine list are never destroyed: an engine that outlives the
// module (held by another thread at exit) still finds them when it goes.
#pragma once

#include "frame/ClassTable.h"
#include "frame/FTMProxy.h"
#include "frame/GraphicsLifetime.h"

#include <KwCore/Locks.h>

#include <cstdint>
#include <list>
#include <new>
#include <utility>

// Storage that builds its object and never destroys it.
template <class T> class Immortal
{
public:
    template <class... Args> explicit Immortal(Args&&... args) { new (m_storage) T(std::forward<Args>(args)...); }
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T& operator*() noexcept { return *std::launder(reinterpret_cast<T*>(m_storage)); }
    T* operator->() noexcept { return &**this; }

private:
    alignas(T) unsigned char m_storage[sizeof(T)];
};

// The live engines in creation order, with the thread that created each.
struct EngineListEntry
{
    ZNTEngine* engine;
    std::uint32_t creatingThread;
};
using EngineList = std::list<EngineListEntry>;

class ModuleState
{
public:
    ModuleState();
    ModuleState(const ModuleState&) = delete;
    ModuleState& operator=(const ModuleState&) = delete;
    ~ModuleState();

    // Guards colour management's tables and caches.
    Thread::recursive_mutex& ColorManagementMutex() noexcept { return m_colorManagementMutex; }
    // Guards the colour-management policy collection.
    Thread::recursive_mutex& PolicyCollectionMutex() noexcept { return m_policyCollectionMutex; }
    // Guards the graphics lifetime and the engine list.
    Thread::recursive_mutex& ProcessMutex() noexcept { return m_processMutex; }
    // Changed only under the process mutex.
    EngineList& Engines() noexcept { return *m_engines; }

    // Whether formatted texts fall back to other fonts for characters their font lacks.
    bool FontFallbackDefault() const noexcept { return m_bFontFallback; }

    ZNTFTMProxy& FTMProxy() noexcept { return m_ftmProxy; }
    ZNTGraphicsLifetime& Lifetime() noexcept { return m_lifetime; }
    ClassTable& Classes() noexcept { return m_classes; }

private:
    // Calls the shared runtime's subsystem shut-down when the class objects are gone.
    struct SubsystemShutdown
    {
        SubsystemShutdown() = default;
        SubsystemShutdown(const SubsystemShutdown&) = delete;
        SubsystemShutdown& operator=(const SubsystemShutdown&) = delete;
        ~SubsystemShutdown();
    };

    void PrintEngineLeaks();

    // Ready without construction; never destroyed.
    Thread::recursive_mutex m_colorManagementMutex;
    Thread::recursive_mutex m_policyCollectionMutex;
    Immortal<EngineList> m_engines;
    Thread::recursive_mutex m_processMutex;
    bool m_bFontFallback;
    ZNTFTMProxy m_ftmProxy;
    ZNTGraphicsLifetime m_lifetime;
    SubsystemShutdown m_subsystemShutdown;
    ClassTable m_classes;
};

// The font-fallback default as the user's settings give it: on unless "FontFallback"
// is a REG_DWORD 0. Read once, at load.
bool ReadFontFallbackDefault();

// The module's state; it exists from load to exit. Static initialisers of other files
// must not use it (their order against it is not fixed).
ModuleState& Module() noexcept;
