// What the library registers with its shared runtime so that the layers beneath the
// classes can reach it: the library class factory while the library runs, and the
// clean-up of the shared caches.
#pragma once

#include <ZNTBase.h>

struct IZNTClassFactory;

// Set by the graphics lifetime at start-up, null at shut-down. The runtime holds a
// reference while it is set.
void SetZNTClassFactoryInternal(IZNTClassFactory* factory) noexcept;
// The registered factory with a reference (E_POINTER for null; ZNT_E_NOT_INITIALIZED
// and a null out when none is registered).
HRESULT GetZNTClassFactory(IZNTClassFactory** factory) noexcept;
// True while a class factory is registered: from start-up to shut-down.
bool IsZNTGraphicsLifetimeInitialized() noexcept;

// Clean-up of a shared cache, run by FinalizeCacheUtils (and at unload, once).
using CacheFinalizer = void (*)();
void AddCacheFinalizer(CacheFinalizer finalizer) noexcept;
// Starts the shared caches; S_OK.
HRESULT InitCacheUtils() noexcept;
// Runs the registered finalizers in reverse order of registration, once each.
void FinalizeCacheUtils() noexcept;
// Unload work, run once by the library's exit handler: finalises the caches and drops
// a factory that is still registered.
void ShutdownZNTSubsystem() noexcept;
