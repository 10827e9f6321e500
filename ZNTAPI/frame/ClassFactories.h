// The class objects of the class-object table.
//
//   ClassFactory<T, options>              builds T with its default constructor (or, for
//                                         an aggregatable class, with its outer object);
//   ZNTEngineElementClassFactory<Creator> makes paths, multipaths and multipoints
//                                         through the calling thread's engine;
//   SingletonClassFactory<ZNTEngine>      (EngineClassFactory.h) one engine per thread.
//
// The process singletons are their own class objects (ProcessSingleton.h).
#pragma once

#include "frame/ObjectBase.h"

#include <type_traits>

// A heap class object: answers IUnknown and IClassFactory, and its LockServer moves
// the module's live-object counter. The table holds the first reference.
class ClassObjectBase : public IClassFactory, public ZNTMemory
{
public:
    ClassObjectBase() noexcept = default;
    ClassObjectBase(const ClassObjectBase&) = delete;
    ClassObjectBase& operator=(const ClassObjectBase&) = delete;
    virtual ~ClassObjectBase() = default;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override { return m_refs.Increment(); }
    ULONG Release() override;
    HRESULT LockServer(BOOL lock) override;

protected:
    // Further interfaces of a class object; sets *object with a reference or answers E_NOINTERFACE.
    virtual HRESULT QueryOtherInterface(REFIID, void**) { return E_NOINTERFACE; }

private:
    tovu::RefCount m_refs;
};

// Whether the library must be running (an image or a font needs its services).
bool IsLibraryRunning() noexcept;

enum class ClassOptions : unsigned
{
    None = 0,
    // Built with its outer object when one is given; only IUnknown may then be asked for.
    Aggregatable = 1,
    // Refused with ZNT_E_NOT_INITIALIZED unless the library is running.
    NeedsRunningLibrary = 2,
};

constexpr bool HasOption(ClassOptions options, ClassOptions option)
{
    return (static_cast<unsigned>(options) & static_cast<unsigned>(option)) != 0;
}

template <class T, ClassOptions Options = ClassOptions::None> class ClassFactory final : public ClassObjectBase
{
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (!Kw::ClearOut(object))
            return E_POINTER;
        return Kw::Guard([&]() -> HRESULT {
            if constexpr (HasOption(Options, ClassOptions::Aggregatable)) {
                if (outer) {
                    if (!(riid == IID_IUnknown))
                        return CLASS_E_NOAGGREGATION;
                    // The outer object receives the inner unknown with the creation reference.
                    *object = (new T(outer))->InnerUnknown();
                    return S_OK;
                }
            } else if (outer) {
                return CLASS_E_NOAGGREGATION;
            }
            const auto created = Kw::ComPtr<T>::Adopt(new T());
            if constexpr (HasOption(Options, ClassOptions::NeedsRunningLibrary))
                if (!IsLibraryRunning())
                    return ZNT_E_NOT_INITIALIZED;
            return created->QueryInterface(riid, object);
        });
    }
};

// The class object of a class whose subsystem hands out a creator function instead of
// its class: Create(outer, riid, object) builds the object and answers its interface.
template <HRESULT (*Create)(IUnknown* outer, REFIID riid, void** object) noexcept>
class CreatorClassFactory final : public ClassObjectBase
{
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (!Kw::ClearOut(object))
            return E_POINTER;
        return Create(outer, riid, object);
    }
};

// The class object of a process singleton that its subsystem keeps as a plain static
// object: every request hands out that object.
template <HRESULT (*Get)(REFIID riid, void** object) noexcept>
class StaticObjectClassFactory final : public ClassObjectBase
{
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (!Kw::ClearOut(object))
            return E_POINTER;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return Get(riid, object);
    }
};

// Creator: the element's interface (Interface) and how the engine makes it (Create).
template <class Element, HRESULT (IZNTEngine::*Make)(Element**)> struct EngineElementCreator
{
    using Interface = Element;
    static HRESULT Create(IZNTEngine* engine, Element** element) { return (engine->*Make)(element); }
};

using PathCreator = EngineElementCreator<IZNTPath, &IZNTEngine::CreatePath>;
using MultiPathCreator = EngineElementCreator<IZNTMultiPath, &IZNTEngine::CreateMultiPath>;
using MultiPointCreator = EngineElementCreator<IZNTMultiPoint, &IZNTEngine::CreateMultiPoint>;

// The calling thread's engine, from the engine class object.
HRESULT GetThreadEngine(Kw::ComPtr<IZNTEngine>* engine);

template <class Creator> class ZNTEngineElementClassFactory final : public ClassObjectBase
{
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (!Kw::ClearOut(object))
            return E_POINTER;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        Kw::ComPtr<IZNTEngine> engine;
        RETURN_IF_FAILED(GetThreadEngine(&engine));
        Kw::ComPtr<typename Creator::Interface> element;
        RETURN_IF_FAILED(Creator::Create(engine.Get(), element.Put()));
        if (riid == IID_OF<typename Creator::Interface> || riid == IID_IUnknown) {
            *object = element.Detach();
            return S_OK;
        }
        return element->QueryInterface(riid, object);
    }
};
