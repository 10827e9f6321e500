#include "frame/ProcessSingleton.h"

ZNTStaticProcessSingleton::ZNTStaticProcessSingleton() noexcept
    : m_classIdentity(this)
{ }

ULONG ZNTStaticProcessSingleton::AddRef()
{
    LockServer(TRUE);
    m_refs.Increment();
    return 2;
}

ULONG ZNTStaticProcessSingleton::Release()
{
    if (m_refs.Decrement() == 0)
        FinalRelease();
    else
        LockServer(FALSE);
    return 1;
}

HRESULT ZNTStaticProcessSingleton::CreateInstance(IUnknown* outer, REFIID riid, void** object)
{
    if (!Kw::ClearOut(object))
        return E_POINTER;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    const std::lock_guard lock(m_creation);
    RETURN_IF_FAILED(Initialize());
    return InternalQueryInterface(riid, object);
}

HRESULT ZNTStaticProcessSingleton::LockServer(BOOL lock)
{
    return tovu::LockModule(lock);
}

HRESULT ZNTStaticProcessSingleton::GetLockCount(ULONG* count)
{
    if (!count)
        return E_POINTER;
    *count = Kw::LiveObjectCounter().load(std::memory_order_relaxed);
    return S_OK;
}

HRESULT ZNTStaticProcessSingleton::InternalQueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown || riid == IID_IClassFactory)
        *object = static_cast<IClassFactory*>(this);
    else if (riid == IID_IZNTDbgGetLockCount)
        *object = static_cast<IZNTDbgGetLockCount*>(this);
    else if (riid == IID_IClassID)
        *object = &m_classIdentity;
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

HRESULT ZNTStaticProcessSingleton::ClassIdentity::get_ProgID(BSTR* progId)
{
    if (!progId)
        return E_POINTER;
    *progId = nullptr;
    CLSID classId{};
    if (FAILED(m_pOwner->GetCLSID(&classId)))
        return E_FAIL;
    return tovu::ProgIdOfClass(classId, progId);
}
