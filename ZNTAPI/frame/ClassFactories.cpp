/*
 * Holds the shared COM behaviour of the heap class objects and obtains the calling thread's engine
 * through the same class-object lookup that outside callers use.
 */
#include "frame/ClassFactories.h"

#include "frame/ModuleState.h"

HRESULT ClassObjectBase::QueryInterface(REFIID riid, void** object)
{
    if (!Kw::ClearOut(object))
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        AddRef();
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    return QueryOtherInterface(riid, object);
}

ULONG ClassObjectBase::Release()
{
    // The count is kept in a local because m_refs is gone once the object has deleted itself.
    const ULONG count = m_refs.Decrement();
    if (count == 0)
        delete this;
    return count;
}

HRESULT ClassObjectBase::LockServer(BOOL lock)
{
    return tovu::LockModule(lock);
}

bool IsLibraryRunning() noexcept
{
    return Module().Lifetime().IsRunning();
}

HRESULT GetThreadEngine(Kw::ComPtr<IZNTEngine>* engine)
{
    Kw::ComPtr<IClassFactory> engineClass;
    RETURN_IF_FAILED(DllGetClassObject(CLSID_ZNTEngine, IID_IClassFactory, engineClass.PutVoid()));
    return engineClass->CreateInstance(nullptr, IID_IZNTEngine, engine->PutVoid());
}
