// What the three geometry classes share: the engine they belong to, the engine-object
// slots, the count in the engine, and the mapping of geometry-library results.
#pragma once

#include "geometry/GeometryEngine.h"

#include <Kestrum/CancelTracker.h>
#include <KwCore/ComObject.h>
#include <KwCore/Status.h>
#include <ZNTFrame.h>

#include <cstdint>
#include <mutex>
#include <new>

namespace ZNT {

// Zero or more is success; -4 cancelled; -2 out of memory; other negatives failed.
// A 64-bit count above the 32-bit range counts as out of memory.
inline HRESULT ZNTGeometryStatusFromResult(std::int64_t result) noexcept
{
    if (result > 0x7FFFFFFF)
        result = Kestrum::kResultOutOfMemory;
    if (result >= 0)
        return S_OK;
    if (result == Kestrum::kResultCanceled)
        return ZNT_E_CANCELED;
    if (result == Kestrum::kResultOutOfMemory)
        return E_OUTOFMEMORY;
    return ZNT_E_GEOMETRY_OPERATION_FAILED;
}

inline HRESULT Answer(bool yes, VARIANT_BOOL* out) noexcept
{
    if (out)
        *out = Kw::ToVariantBool(yes);
    return yes ? S_OK : S_FALSE;
}

// The IClassID of a geometry object: part of the object, never allocated apart; its
// IUnknown slots go to the object, so its lifetime is the object's.
class EmbeddedClassID final : public IClassID
{
public:
    explicit EmbeddedClassID(const CLSID& classId) noexcept
        : m_ClassId(classId)
    { }
    // The object's main interface, known once the object is whole.
    void SetOwner(IUnknown* owner) noexcept { m_pOwner = owner; }
    HRESULT QueryInterface(REFIID riid, void** object) override { return m_pOwner->QueryInterface(riid, object); }
    ULONG AddRef() override { return m_pOwner->AddRef(); }
    ULONG Release() override { return m_pOwner->Release(); }
    HRESULT GetCLSID(CLSID* classId) override
    {
        RETURN_IF_NULL(classId);
        *classId = m_ClassId;
        return S_OK;
    }
    HRESULT get_ProgID(BSTR* progId) override
    {
        RETURN_IF_NULL(progId);
        *progId = nullptr;
        LPOLESTR text = nullptr;
        RETURN_IF_FAILED(ProgIDFromCLSID(m_ClassId, &text));
        *progId = SysAllocString(text);
        CoTaskMemFree(text);
        return *progId ? S_OK : E_OUTOFMEMORY;
    }

private:
    IUnknown* m_pOwner = nullptr;
    CLSID m_ClassId;
};

// The base of the three geometry classes: reference counting over the listed
// interfaces (Main first), the engine-object slots, and the object's count in its
// engine. IZNTGeometry and IZNTEngineObject are answered by Main.
template <class Self, class Main, class... More> class GeometryObject : public Kw::ComObject<Self, Main, More...>
{
public:
    GeometryObject(GeometryEngine& engine, GeometryKind kind, const CLSID& classId) noexcept
        : m_Engine(engine)
        , m_Kind(kind)
        , m_ClassID(classId)
    {
        m_Engine->CountObject(m_Kind, +1);
    }
    ~GeometryObject() { m_Engine->CountObject(m_Kind, -1); }

    HRESULT get_ZNTEngine(IZNTEngine** engine) override
    {
        RETURN_IF_NULL(engine);
        *engine = nullptr;
        return m_Engine->GetEngineInterface(engine);
    }
    HRESULT IsCompatible(IZNTEngineObject* other, VARIANT_BOOL* same) override
    {
        RETURN_IF_NULL(other);
        return Answer(IsCompatibleWith(other), same);
    }
    HRESULT Lock() override
    {
        if (Mutex().try_lock())
            return S_OK;
        return m_Engine->LockWaiting(static_cast<Self*>(this)->CancelSupport());
    }
    HRESULT TryLock(VARIANT_BOOL* locked) override { return m_Engine->TryLock(locked); }
    HRESULT Unlock() override
    {
        Mutex().unlock();
        return S_OK;
    }

    GeometryEngine& Engine() const noexcept { return *m_Engine; }
    Thread::recursive_mutex& Mutex() const noexcept { return m_Engine->Mutex(); }
    bool IsCompatibleWith(IZNTEngineObject* other) const noexcept { return other && m_Engine->IsCompatibleWith(other); }

    HRESULT QueryOtherInterface(REFIID riid, void** object)
    {
        if (riid == IID_IZNTGeometry || riid == IID_IZNTEngineObject)
            *object = static_cast<Main*>(static_cast<Self*>(this));
        else if (riid == IID_IPersist)
            *object = static_cast<IPersist*>(static_cast<IPersistStream*>(static_cast<Self*>(this)));
        else if (riid == IID_IClassID) {
            m_ClassID.SetOwner(static_cast<Main*>(static_cast<Self*>(this)));
            *object = static_cast<IClassID*>(&m_ClassID);
        } else
            return E_NOINTERFACE;
        static_cast<IUnknown*>(static_cast<Main*>(static_cast<Self*>(this)))->AddRef();
        return S_OK;
    }

    // The multipoint has no cancel-tracker holder.
    const CancelTrackerHolder* CancelSupport() noexcept { return nullptr; }

private:
    EngineReference m_Engine;
    GeometryKind m_Kind;
    EmbeddedClassID m_ClassID;
};

// Builds an object of Class in storage from its engine (the pool, else the heap).
template <class Class, class Interface>
HRESULT CreateInEngineStorage(GeometryEngine& engine, GeometryKind kind, Interface** object) noexcept
{
    RETURN_IF_NULL(object);
    *object = nullptr;
    void* block = nullptr;
    {
        const std::scoped_lock lock(engine.Mutex());
        block = engine.AllocateObjectBlock(kind, sizeof(Class));
    }
    RETURN_HR_IF(E_OUTOFMEMORY, !block);
    *object = new (block) Class(engine);
    return S_OK;
}

// Runs the destructor and gives the storage back, under the engine's lock; the
// engine is held until then, since the object may hold its last reference.
template <class Class> void DestroyInEngineStorage(Class* object, GeometryKind kind) noexcept
{
    GeometryEngine& engine = object->Engine();
    engine.AddEngineReference();
    {
        const std::scoped_lock lock(engine.Mutex());
        object->~Class();
        engine.FreeObjectBlock(kind, object);
    }
    engine.ReleaseEngineReference();
}

} // namespace ZNT
