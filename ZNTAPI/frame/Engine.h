// The engine: the per-thread root of all drawing work.
//
// The engine class object gives every thread its own engine. Everything an engine
// creates holds it (ZNTEngineObject), so it outlives its canvases and geometries, and
// it counts them for the leak report printed when the library unloads.
#pragma once

#include "frame/EngineObjectPool.h"
#include "frame/ObjectBase.h"
#include "geometry/GeometryEngine.h"

#include <Kestrum/SimplePath.h>

#include <KwCore/Locks.h>
#include <ZNTAPILib/CancelTrackerSupport.h>
#include <ZNTAPILib/FTMarshaller.h>
#include <ZNTAPILib/ThreadLocker.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The engine's lock is its thread locker's: Lock waits, and a cancel tracker set on the
// engine (ICancelTrackerSupport) can end the wait with ZNT_E_CANCELED.
class ZNTEngine final : public tovu::Unknown<ZNTEngine, IZNTEngine, ZNTFTMarshaller, CancelTrackerSupport>,
                        public ZNTThreadLocker,
                        public ZNT::GeometryEngine
{
public:
    ZNTEngine();

    // ITOVUInternalUnknown
    const WCHAR* GetClassNameW() override { return u"ZNTEngine"; }
    HRESULT GetCLSID(CLSID* classId) override;

    // IZNTEngine
    HRESULT CreatePath(IZNTPath** path) noexcept override;
    HRESULT CreateMultiPath(IZNTMultiPath** multiPath) noexcept override;
    HRESULT CreateMultiPoint(IZNTMultiPoint** multiPoint) noexcept override;
    HRESULT CreateCanvas(IZNTCanvasDescriptor* descriptor, IZNTCanvas2** canvas) override;
    HRESULT LoadFile(IStream* stream, IZNTFile** file) override;
    HRESULT SaveFile(IZNTCanvas2* recordingCanvas, IZNTFile** file) override;
    using IZNTEngine::SaveFile;
    HRESULT Reserved() override { return E_NOTIMPL; }
    HRESULT CompactMemory() override;
    HRESULT ReleaseMemory() override;
    HRESULT IsSameEngine(IZNTEngine* other, VARIANT_BOOL* same) override;
    HRESULT get_ColorManagement(IZNTColorManagement** colorManagement) override;
    HRESULT Lock() override;
    HRESULT TryLock(VARIANT_BOOL* locked) noexcept override;
    HRESULT Unlock() override;
    HRESULT get_ClassFactory(IZNTClassFactory** factory) override;
    HRESULT GetInternalEngine(ZNTEngine** engine) override;
    HRESULT get_StringCollectionEnabled(VARIANT_BOOL* enabled) override;
    HRESULT put_StringCollectionEnabled(VARIANT_BOOL enabled) override;
    HRESULT CollectString(BSTR text, VARIANT_BOOL* alreadyCollected) override;
    HRESULT ClearCollectedStrings() override;
    HRESULT put_EngineFlag(VARIANT_BOOL flag) override;
    HRESULT get_EngineFlag(VARIANT_BOOL* flag) override;

    // ZNT::GeometryEngine: what the engine's paths, multipaths and multipoints use.
    void AddEngineReference() noexcept override { AddRef(); }
    void ReleaseEngineReference() noexcept override { Release(); }
    HRESULT GetEngineInterface(IZNTEngine** engine) noexcept override;
    bool IsCompatibleWith(IZNTEngineObject* other) noexcept override;
    Thread::recursive_mutex& Mutex() noexcept override { return ZNTThreadLocker::Mutex(); }
    HRESULT LockWaiting(const CancelTrackerHolder* cancel) noexcept override;
    Kestrum::PathElementAllocator* ElementAllocator() noexcept override { return &m_elementHeap; }
    void CountObject(ZNT::GeometryKind kind, int delta) noexcept override;

    // The lock that every drawing operation of the engine's canvases takes. Lock order:
    // the engine lock, then a process singleton's mutex, then the process mutex.
    Thread::recursive_mutex& EngineLock() noexcept { return Mutex(); }

    // Makes sure the library is started and this engine holds the lifetime: S_OK,
    // E_FAIL for an engine that outlived Shutdown, or the start-up's failure.
    HRESULT EnsureLifetime();

    // Counted by ZNTEngineObject's constructor (+1) and destructor (-1).
    void CountObject(ZNTEngineObject::Kind kind, int delta) noexcept;
    std::uint64_t LiveObjects(ZNTEngineObject::Kind kind) const noexcept;

    std::uint32_t CreatingThread() const noexcept { return m_creatingThread; }
    // The thread the engine's canvases work on; kDetached when none.
    std::uint32_t AttachedThread() const noexcept { return m_attachedThread.load(std::memory_order_acquire); }
    void SetAttachedThread(std::uint32_t thread) noexcept { m_attachedThread.store(thread, std::memory_order_release); }
    static constexpr std::uint32_t kDetached = 0xFFFFFFFFu;

    IZNTEngine* Interface() noexcept { return this; }

    // Storage for path and multipoint objects; use under the engine lock. A null Take
    // means the object comes from the general heap (Kestrum::Malloc) instead.
    EngineObjectPool& PathPool() noexcept { return m_pathPool; }
    EngineObjectPool& MultiPointPool() noexcept { return m_multiPointPool; }

private:
    friend class tovu::Unknown<ZNTEngine, IZNTEngine, ZNTFTMarshaller, CancelTrackerSupport>;
    ~ZNTEngine();

    std::array<std::atomic<std::uint64_t>, 4> m_liveObjects{};
    Kestrum::PathElementAllocator m_elementHeap;
    EngineObjectPool m_pathPool;
    EngineObjectPool m_multiPointPool;
    Kw::ComPtr<IZNTGraphicsLifetime> m_ipLifetime;
    Kw::ComPtr<IZNTClassFactory> m_ipClassFactory;
    std::atomic<VARIANT_BOOL> m_bStringCollection{VARIANT_FALSE};
    std::atomic<VARIANT_BOOL> m_bEngineFlag{VARIANT_TRUE};
    std::vector<std::u16string> m_collectedStrings;
    std::uint32_t m_creatingThread;
    std::atomic<std::uint32_t> m_attachedThread;
};

// Prints the leak report of one engine (and raises the leak assertions when asked);
// false only for a null engine.
bool ReportLeaksInEngine(IZNTEngine* engine, bool raiseAssertions);
