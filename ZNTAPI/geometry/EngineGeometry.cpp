// The library's engine as its geometry objects see it. Each object holds a small
// link to the engine; the link holds the engine, counts the objects that use it and
// goes with the last of them.
#include "geometry/EngineGeometry.h"

#include "frame/Engine.h"
#include "geometry/ZNTMultiPath.h"
#include "geometry/ZNTMultiPoint.h"
#include "geometry/ZNTPath.h"

#include <atomic>

namespace ZNT {

namespace {

ZNTEngineObject::Kind FrameKind(GeometryKind kind)
{
    switch (kind) {
    case GeometryKind::Path:
        return ZNTEngineObject::Kind::Path;
    case GeometryKind::MultiPath:
        return ZNTEngineObject::Kind::MultiPath;
    default:
        return ZNTEngineObject::Kind::MultiPoint;
    }
}

class EngineLink final : public GeometryEngine
{
public:
    explicit EngineLink(ZNTEngine& engine) noexcept
        : m_ipEngine(engine.Interface())
        , m_Engine(engine)
    { }

    void AddEngineReference() noexcept override { m_References.fetch_add(1, std::memory_order_relaxed); }
    void ReleaseEngineReference() noexcept override
    {
        if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    HRESULT GetEngineInterface(IZNTEngine** engine) noexcept override { return m_ipEngine.CopyTo(engine); }

    // The same engine, or engines attached to the same thread.
    bool IsCompatibleWith(IZNTEngineObject* other) noexcept override
    {
        Kw::ComPtr<IZNTEngine> engine;
        if (!other || FAILED(other->get_ZNTEngine(engine.Put())) || !engine)
            return false;
        if (engine.Get() == m_ipEngine.Get())
            return true;
        ZNTEngine* internal = nullptr;
        return SUCCEEDED(engine->GetInternalEngine(&internal)) && internal
            && internal->AttachedThread() == m_Engine.AttachedThread();
    }

    Thread::recursive_mutex& Mutex() noexcept override { return m_Engine.Mutex(); }
    HRESULT LockWaiting(const CancelTrackerHolder* cancel) noexcept override
    {
        return m_Engine.LockInternalImpl(cancel);
    }
    HRESULT TryLock(VARIANT_BOOL* locked) noexcept override { return m_Engine.TryLockInternal(locked); }

    Kestrum::PathElementAllocator* ElementAllocator() noexcept override { return &m_Engine.ElementHeap(); }

    HRESULT CreatePath(IZNTPath** path) noexcept override { return CreateEnginePath(m_Engine, path); }
    HRESULT CreateMultiPath(IZNTMultiPath** multiPath) noexcept override
    {
        return CreateEngineMultiPath(m_Engine, multiPath);
    }
    HRESULT CreateMultiPoint(IZNTMultiPoint** multiPoint) noexcept override
    {
        return CreateEngineMultiPoint(m_Engine, multiPoint);
    }

    // Paths and multipoints take the engine's pool while it lasts, then the heap.
    void* AllocateObjectBlock(GeometryKind kind, std::size_t size) noexcept override
    {
        EngineObjectPool* pool = PoolOf(kind);
        void* block = pool ? pool->Take(size) : nullptr;
        return block ? block : Kestrum::Malloc(size);
    }
    void FreeObjectBlock(GeometryKind kind, void* block) noexcept override
    {
        EngineObjectPool* pool = PoolOf(kind);
        if (!pool || !pool->Give(block))
            Kestrum::Free(block);
    }

    void CountObject(GeometryKind kind, int delta) noexcept override { m_Engine.CountObject(FrameKind(kind), delta); }

private:
    ~EngineLink() = default;

    EngineObjectPool* PoolOf(GeometryKind kind) noexcept
    {
        switch (kind) {
        case GeometryKind::Path:
            return &m_Engine.PathPool();
        case GeometryKind::MultiPoint:
            return &m_Engine.MultiPointPool();
        default:
            return nullptr;
        }
    }

    Kw::ComPtr<IZNTEngine> m_ipEngine;
    ZNTEngine& m_Engine;
    std::atomic<int> m_References{0};
};

// A new object of Class on a link of its own; the object's reference keeps the link.
template <class Class, class Interface> HRESULT CreateOnLink(ZNTEngine& engine, Interface** object) noexcept
{
    RETURN_IF_NULL(object);
    *object = nullptr;
    EngineLink* link = new (std::nothrow) EngineLink(engine);
    RETURN_HR_IF(E_OUTOFMEMORY, !link);
    link->AddEngineReference();
    const HRESULT hr = Class::Create(*link, object);
    link->ReleaseEngineReference();
    return hr;
}

} // namespace

HRESULT CreateEnginePath(ZNTEngine& engine, IZNTPath** path) noexcept
{
    return CreateOnLink<ZNTPath>(engine, path);
}

HRESULT CreateEngineMultiPath(ZNTEngine& engine, IZNTMultiPath** multiPath) noexcept
{
    return CreateOnLink<ZNTMultiPath>(engine, multiPath);
}

HRESULT CreateEngineMultiPoint(ZNTEngine& engine, IZNTMultiPoint** multiPoint) noexcept
{
    return CreateOnLink<ZNTMultiPoint>(engine, multiPoint);
}

} // namespace ZNT
