// The bases of the library's component objects.
//
// Their reference counting is written once, here: every base keeps its count in a
// RefCount and counts itself in the module's live-object counter through a LiveObject
// (the counter that Kw::ComObject, the plain base of the layers beneath, uses too), so a
// class built on them holds only its own logic.
//
//   tovu::Unknown<Self, I...>        aggregatable; a real inner IUnknown and an IClassID
//                                    tear-off; the other interfaces delegate to the
//                                    controlling unknown.
//   SimpleUnknown<Self, I...>        plain and non-aggregatable; keeps the creation
//                                    result of its constructor; ends through DeleteThis.
//   EmbeddedUnknown<Owner, Self, I...>  lives inside its owner and borrows its count.
//   ZNTEngineObject                  holds the engine that created the object.
//
// Every base refuses ISupportErrorInfo, as every object of the library does. A class
// answers interfaces that are not bases (tear-offs, inner objects) from a
// QueryOtherInterface(riid, object) of its own, which adds the reference itself.
#pragma once

#include <KwCore/ComObject.h>
#include <KwCore/ComPtr.h>
#include <KwCore/ReferenceCount.h>
#include <KwCore/Status.h>
#include <ZNTFrame.h>

#include <atomic>
#include <cstddef>
#include <new>

// The allocation base of the component classes. Creators that must not throw (the
// engine building a canvas in place) use the non-throwing form and check for null.
struct ZNTMemory
{
    static void* operator new(std::size_t size) { return ::operator new(size); }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept
    {
        return ::operator new(size, std::nothrow);
    }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* block) noexcept { ::operator delete(block); }
    static void operator delete(void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }
    static void operator delete(void*, void*) noexcept { }
};

namespace tovu {

using RefCount = Kw::ReferenceCount;

// Counts its owner in the module's live-object counter while the owner exists.
class LiveObject
{
public:
    LiveObject() noexcept { Kw::LiveObjectCounter().fetch_add(1, std::memory_order_relaxed); }
    LiveObject(const LiveObject&) = delete;
    LiveObject& operator=(const LiveObject&) = delete;
    ~LiveObject() { Kw::LiveObjectCounter().fetch_sub(1, std::memory_order_relaxed); }
};

// LockServer of every class object: moves the module's live-object counter.
inline HRESULT LockModule(BOOL lock) noexcept
{
    if (lock)
        Kw::LiveObjectCounter().fetch_add(1, std::memory_order_relaxed);
    else
        Kw::LiveObjectCounter().fetch_sub(1, std::memory_order_relaxed);
    return S_OK;
}

// Finds riid among the listed interfaces of self and hands it out with a reference. A
// listed base that answers for itself (the free-threaded marshaller) does so through
// its FindOwnInterface, which sets the pointer without a reference.
template <class Self, class Interface, class... More> bool FindListedInterface(Self* self, REFIID riid, void** object)
{
    if constexpr (requires(Interface * base) { base->FindOwnInterface(riid, object); }) {
        if (static_cast<Interface*>(self)->FindOwnInterface(riid, object)) {
            static_cast<IUnknown*>(*object)->AddRef();
            return true;
        }
    } else if (riid == IID_OF<Interface>) {
        auto* found = static_cast<Interface*>(self);
        found->AddRef();
        *object = found;
        return true;
    }
    if constexpr (sizeof...(More) > 0)
        return FindListedInterface<Self, More...>(self, riid, object);
    else
        return false;
}

// The ProgID that the registration holds for classId, as a new BSTR.
HRESULT ProgIdOfClass(REFCLSID classId, BSTR* progId);

// The IClassID tear-off of an aggregatable object: a counted object of its own that
// keeps its owner alive until it goes.
class ClassIDImpl final : public IClassID, public ZNTMemory
{
public:
    // Takes a reference to owner.
    explicit ClassIDImpl(ITOVUInternalUnknown* owner) noexcept;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetCLSID(CLSID* classId) override;
    HRESULT get_ProgID(BSTR* progId) override;

private:
    ~ClassIDImpl();

    ITOVUInternalUnknown* m_pOwner;
    RefCount m_refs;
};

// An aggregatable object. Created alone, its controlling unknown is its own inner
// IUnknown; created aggregated, it is the outer object, and the outer object holds
// the inner IUnknown (InnerUnknown) as its only reference.
template <class Self, class... Interfaces>
class Unknown : public ITOVUInternalUnknown, public Interfaces..., public ZNTMemory
{
public:
    explicit Unknown(IUnknown* outer = nullptr) noexcept
        : m_inner(this)
        , m_pControlling(outer ? outer : &m_inner)
    { }
    Unknown(const Unknown&) = delete;
    Unknown& operator=(const Unknown&) = delete;

    // The delegating methods of every interface but the inner one.
    HRESULT QueryInterface(REFIID riid, void** object) override { return m_pControlling->QueryInterface(riid, object); }
    ULONG AddRef() override { return m_pControlling->AddRef(); }
    ULONG Release() override { return m_pControlling->Release(); }

    HRESULT InternalQueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if constexpr (sizeof...(Interfaces) > 0)
            if (FindListedInterface<Self, Interfaces...>(static_cast<Self*>(this), riid, object))
                return S_OK;
        if (riid == IID_IUnknown) {
            InternalAddRef();
            *object = &m_inner;
            return S_OK;
        }
        if (riid == IID_IClassID) {
            auto* tearOff = new (std::nothrow) ClassIDImpl(this);
            if (!tearOff)
                return E_OUTOFMEMORY;
            *object = static_cast<IClassID*>(tearOff);
            return S_OK;
        }
        return static_cast<Self*>(this)->QueryOtherInterface(riid, object);
    }
    ULONG InternalAddRef() override { return m_refs.Increment(); }
    ULONG InternalRelease() override
    {
        const ULONG count = m_refs.Decrement();
        if (count == 0) {
            FinalRelease();
            Destroy();
        }
        return count;
    }
    const WCHAR* GetClassNameW() override { return u"Unknown"; }
    void Destroy() override { delete static_cast<Self*>(this); }
    HRESULT GetCLSID(CLSID*) override { return S_OK; }
    void FinalRelease() override { }

    // The non-delegating IUnknown, which an outer object keeps when it aggregates.
    IUnknown* InnerUnknown() noexcept { return &m_inner; }
    // The count of the inner unknown (what the engine's class object compares).
    ULONG CurrentRefCount() const noexcept { return m_refs.Current(); }

protected:
    ~Unknown() = default;

    HRESULT QueryOtherInterface(REFIID, void**) { return E_NOINTERFACE; }

private:
    struct Inner final : IUnknown
    {
        explicit Inner(ITOVUInternalUnknown* owner) noexcept
            : m_pOwner(owner)
        { }
        HRESULT QueryInterface(REFIID riid, void** object) override
        {
            return m_pOwner->InternalQueryInterface(riid, object);
        }
        ULONG AddRef() override { return m_pOwner->InternalAddRef(); }
        ULONG Release() override { return m_pOwner->InternalRelease(); }
        ITOVUInternalUnknown* m_pOwner;
    };

    Inner m_inner;
    IUnknown* m_pControlling;
    RefCount m_refs;
    LiveObject m_live;
};

} // namespace tovu

// A plain object. Its constructor may fail: it stores the status with
// SetCreationResult, and creators check CreationResult before handing it out. When the
// last reference goes, DeleteThis ends the object (a class kept in a pool replaces it).
template <class Self, class First, class... Rest> class SimpleUnknown : public First, public Rest..., public ZNTMemory
{
public:
    SimpleUnknown() noexcept = default;
    SimpleUnknown(const SimpleUnknown&) = delete;
    SimpleUnknown& operator=(const SimpleUnknown&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (tovu::FindListedInterface<Self, First, Rest...>(static_cast<Self*>(this), riid, object))
            return S_OK;
        if (riid == IID_IUnknown) {
            *object = Identity();
            AddRef();
            return S_OK;
        }
        return static_cast<Self*>(this)->QueryOtherInterface(riid, object);
    }
    ULONG AddRef() override { return m_refs.Increment(); }
    ULONG Release() override
    {
        const ULONG count = m_refs.Decrement();
        if (count == 0)
            static_cast<Self*>(this)->DeleteThis();
        return count;
    }

    HRESULT CreationResult() const noexcept { return m_hrCreate; }
    IUnknown* Identity() noexcept { return static_cast<First*>(static_cast<Self*>(this)); }

protected:
    ~SimpleUnknown() = default;

    void SetCreationResult(HRESULT hr) noexcept { m_hrCreate = hr; }
    HRESULT QueryOtherInterface(REFIID, void**) { return E_NOINTERFACE; }
    void DeleteThis() { delete static_cast<Self*>(this); }

private:
    HRESULT m_hrCreate = S_OK;
    tovu::RefCount m_refs;
    tovu::LiveObject m_live;
};

// An object inside its owner (the draw properties of a canvas): it has no count of
// its own, and every reference to it is a reference to the owner.
template <class Owner, class Self, class First, class... Rest> class EmbeddedUnknown : public First, public Rest...
{
public:
    explicit EmbeddedUnknown(Owner* owner) noexcept
        : m_pOwner(owner)
    { }
    EmbeddedUnknown(const EmbeddedUnknown&) = delete;
    EmbeddedUnknown& operator=(const EmbeddedUnknown&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (tovu::FindListedInterface<Self, First, Rest...>(static_cast<Self*>(this), riid, object))
            return S_OK;
        if (riid == IID_IUnknown) {
            *object = static_cast<IUnknown*>(static_cast<First*>(static_cast<Self*>(this)));
            AddRef();
            return S_OK;
        }
        return static_cast<Self*>(this)->QueryOtherInterface(riid, object);
    }
    ULONG AddRef() override { return m_pOwner->AddRef(); }
    ULONG Release() override { return m_pOwner->Release(); }

    Owner* GetOwner() const noexcept { return m_pOwner; }

protected:
    ~EmbeddedUnknown() = default;

    HRESULT QueryOtherInterface(REFIID, void**) { return E_NOINTERFACE; }
    // Hands out one of the object's interfaces with a reference (to the owner).
    HRESULT FinishQI(IUnknown* found, void** object)
    {
        *object = found;
        AddRef();
        return S_OK;
    }

private:
    Owner* m_pOwner;
};

// The base of canvases and geometries: holds the engine that made the object, so that
// the engine outlives everything it created.
class ZNTEngineObject
{
public:
    // What the engine counts for its leak report.
    enum class Kind
    {
        Canvas,
        Path,
        MultiPath,
        MultiPoint,
    };

    // Takes a reference to engine and counts the object in the engine's live count of kind.
    ZNTEngineObject(ZNTEngine* engine, Kind kind) noexcept;
    ZNTEngineObject(const ZNTEngineObject&) = delete;
    ZNTEngineObject& operator=(const ZNTEngineObject&) = delete;
    virtual ~ZNTEngineObject();

    ZNTEngine* GetEngine() const noexcept { return m_pEngine; }

private:
    ZNTEngine* m_pEngine;
    Kind m_kind;
};
