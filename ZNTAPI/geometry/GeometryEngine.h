// The engine as its geometry objects see it.
//
// A path, multipath or multipoint belongs to one engine for its whole life: it
// changes its stores under the engine's recursive mutex, builds its stores on the
// engine's element heap, and makes further geometry through the engine. The engine
// implements this interface; its creation slots call the factories of the classes
// (ZNTPath::Create and the others).
#pragma once

#include <ZNTGeometry.h>

#include <Kestrum/Memory.h>
#include <KwCore/Locks.h>

#include <cstddef>

class CancelTrackerHolder;

namespace ZNT {

enum class GeometryKind
{
    Path,
    MultiPath,
    MultiPoint,
};

class GeometryEngine
{
public:
    virtual void AddEngineReference() noexcept = 0;
    virtual void ReleaseEngineReference() noexcept = 0;

    // The engine's public interface, with a reference.
    virtual HRESULT GetEngineInterface(IZNTEngine** engine) noexcept = 0;
    // Asks other for its engine: compatible when it is this engine or one bound to
    // the same thread. An object that cannot answer is not compatible.
    virtual bool IsCompatibleWith(IZNTEngineObject* other) noexcept = 0;

    virtual Thread::recursive_mutex& Mutex() noexcept = 0;
    // Waits for the mutex through the engine's thread locker; cancel may be null.
    virtual HRESULT LockWaiting(const CancelTrackerHolder* cancel) noexcept = 0;
    virtual HRESULT TryLock(VARIANT_BOOL* locked) noexcept = 0;

    // The heap of the engine's curve stores.
    virtual Kestrum::PathElementAllocator* ElementAllocator() noexcept = 0;

    virtual HRESULT CreatePath(IZNTPath** path) noexcept = 0;
    virtual HRESULT CreateMultiPath(IZNTMultiPath** multiPath) noexcept = 0;
    virtual HRESULT CreateMultiPoint(IZNTMultiPoint** multiPoint) noexcept = 0;

    // Storage for a path or multipoint object (the engine's pool, else the heap), and
    // its return; both under the engine's lock. Null when there is no memory.
    // An engine without pools uses the geometry library's heap.
    virtual void* AllocateObjectBlock(GeometryKind, std::size_t size) noexcept { return Kestrum::Malloc(size); }
    virtual void FreeObjectBlock(GeometryKind, void* block) noexcept { Kestrum::Free(block); }

    // The engine's count of live objects of a kind, reported at unload.
    virtual void CountObject(GeometryKind kind, int delta) noexcept = 0;

protected:
    ~GeometryEngine() = default;
};

// A counted reference to an engine.
class EngineReference
{
public:
    explicit EngineReference(GeometryEngine& engine) noexcept
        : m_pEngine(&engine)
    {
        m_pEngine->AddEngineReference();
    }
    EngineReference(const EngineReference&) = delete;
    EngineReference& operator=(const EngineReference&) = delete;
    ~EngineReference() { m_pEngine->ReleaseEngineReference(); }

    GeometryEngine& operator*() const noexcept { return *m_pEngine; }
    GeometryEngine* operator->() const noexcept { return m_pEngine; }
    GeometryEngine* Get() const noexcept { return m_pEngine; }

private:
    GeometryEngine* m_pEngine;
};

} // namespace ZNT
