/*
 * Ties helper objects to what they serve: ClassIDImpl counts its own references but holds one
 * internal reference on its owner, and ZNTEngineObject keeps its engine alive and counted by kind.
 */
#include "frame/ObjectBase.h"

#include "frame/Engine.h"

#include <KwCore/Status.h>

namespace tovu {

HRESULT ProgIdOfClass(REFCLSID classId, BSTR* progId)
{
    LPOLESTR registered = nullptr;
    RETURN_IF_FAILED(ProgIDFromCLSID(classId, &registered));
    *progId = SysAllocString(registered);
    // The COM string is freed before the copy is checked, so it does not leak when SysAllocString
    // fails.
    CoTaskMemFree(registered);
    return *progId ? S_OK : E_OUTOFMEMORY;
}

ClassIDImpl::ClassIDImpl(ITOVUInternalUnknown* owner) noexcept
    : m_pOwner(owner)
{
    m_pOwner->InternalAddRef();
}

ClassIDImpl::~ClassIDImpl()
{
    m_pOwner->InternalRelease();
}

HRESULT ClassIDImpl::QueryInterface(REFIID riid, void** object)
{
    return m_pOwner->InternalQueryInterface(riid, object);
}

ULONG ClassIDImpl::AddRef()
{
    return m_refs.Increment();
}

ULONG ClassIDImpl::Release()
{
    const ULONG count = m_refs.Decrement();
    // Deleting the helper also drops its reference on the owner, through the destructor.
    if (count == 0)
        delete this;
    return count;
}

HRESULT ClassIDImpl::GetCLSID(CLSID* classId)
{
    return m_pOwner->GetCLSID(classId);
}

HRESULT ClassIDImpl::get_ProgID(BSTR* progId)
{
    if (!progId)
        return E_POINTER;
    *progId = nullptr;
    CLSID classId{};
    if (FAILED(m_pOwner->GetCLSID(&classId)))
        return E_FAIL;
    return ProgIdOfClass(classId, progId);
}

} // namespace tovu

ZNTEngineObject::ZNTEngineObject(ZNTEngine* engine, Kind kind) noexcept
    : m_pEngine(engine)
    , m_kind(kind)
{
    m_pEngine->AddRef();
    m_pEngine->CountObject(m_kind, +1);
}

ZNTEngineObject::~ZNTEngineObject()
{
    // The count goes down first, since Release may destroy the engine.
    m_pEngine->CountObject(m_kind, -1);
    m_pEngine->Release();
}
