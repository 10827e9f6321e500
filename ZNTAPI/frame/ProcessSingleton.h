// Static objects that exist once per process and are their own class object: the
// marshalling proxy, the graphics lifetime, colour management, the policy collection
// and the transformation helper.
//
// A singleton is never destroyed through Release: its own reference is the one the
// class-object table holds. AddRef and Release lock and unlock the server and answer
// 2 and 1 whatever the count, which is what clients of these objects have always seen.
#pragma once

#include "frame/ObjectBase.h"

#include <mutex>

class ZNTStaticProcessSingleton : public IClassFactory, public IZNTDbgGetLockCount, public ZNTMemory
{
public:
    ZNTStaticProcessSingleton() noexcept;
    ZNTStaticProcessSingleton(const ZNTStaticProcessSingleton&) = delete;
    ZNTStaticProcessSingleton& operator=(const ZNTStaticProcessSingleton&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override { return InternalQueryInterface(riid, object); }
    ULONG AddRef() override;
    ULONG Release() override;

    // Runs Initialize under the creation mutex and hands out the singleton itself.
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override;
    HRESULT LockServer(BOOL lock) override;
    HRESULT GetLockCount(ULONG* count) override;

    // Prepares the singleton for its first client; S_OK in the base.
    virtual HRESULT Initialize() { return S_OK; }
    // Runs when the own reference is released (at unload).
    virtual void FinalRelease() { }
    // IUnknown, IClassFactory, IZNTDbgGetLockCount and IClassID; derived singletons
    // answer their own interfaces first and end here.
    virtual HRESULT InternalQueryInterface(REFIID riid, void** object);
    virtual HRESULT GetCLSID(CLSID* classId) = 0;
    virtual const WCHAR* GetClassName() = 0;

protected:
    ~ZNTStaticProcessSingleton() = default;

    // Serialises creation requests; the same thread may enter again from Initialize.
    std::recursive_mutex& CreationMutex() noexcept { return m_creation; }

private:
    // The embedded IClassID: its count is the singleton's.
    struct ClassIdentity final : IClassID
    {
        explicit ClassIdentity(ZNTStaticProcessSingleton* owner) noexcept
            : m_pOwner(owner)
        { }
        HRESULT QueryInterface(REFIID riid, void** object) override { return m_pOwner->QueryInterface(riid, object); }
        ULONG AddRef() override { return m_pOwner->AddRef(); }
        ULONG Release() override { return m_pOwner->Release(); }
        HRESULT GetCLSID(CLSID* classId) override { return m_pOwner->GetCLSID(classId); }
        HRESULT get_ProgID(BSTR* progId) override;
        ZNTStaticProcessSingleton* m_pOwner;
    };

    ClassIdentity m_classIdentity;
    tovu::RefCount m_refs;
    std::recursive_mutex m_creation;
};

// A singleton with interfaces of its own. Self answers them before the base.
template <class Self, class... Interfaces>
class ProcessSingleton : public ZNTStaticProcessSingleton, public Interfaces...
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override { return InternalQueryInterface(riid, object); }
    ULONG AddRef() override { return ZNTStaticProcessSingleton::AddRef(); }
    ULONG Release() override { return ZNTStaticProcessSingleton::Release(); }

    HRESULT InternalQueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (tovu::FindListedInterface<Self, Interfaces...>(static_cast<Self*>(this), riid, object))
            return S_OK;
        return ZNTStaticProcessSingleton::InternalQueryInterface(riid, object);
    }

protected:
    ~ProcessSingleton() = default;
};
