#include "frame/Engine.h"

#include "canvas/CanvasCreation.h"
#include "frame/ModuleState.h"
#include "geometry/ZNTMultiPath.h"
#include "geometry/ZNTMultiPoint.h"
#include "geometry/ZNTPath.h"

#include <KwCore/Assert.h>
#include <ZNTAPILib/DebugPrint.h>

#include <algorithm>
#include <mutex>

namespace {

std::size_t IndexOf(ZNTEngineObject::Kind kind)
{
    return static_cast<std::size_t>(kind);
}

// Spins before the engine lock waits.
constexpr std::uint32_t kLockSpinCount = 4000;

// The element heap's first chunk: at least 100 nodes, or what one reservation holds.
std::uint64_t ElementHeapNodes()
{
    return std::max<std::uint64_t>(100, Kestrum::g_DefaultHeapSettings.reservationUnit / sizeof(Kestrum::PathElement));
}

} // namespace

ZNTEngine::ZNTEngine()
    : ZNTThreadLocker(kLockSpinCount)
    , m_elementHeap(ElementHeapNodes(), ElementHeapNodes())
    , m_creatingThread(Thread::CurrentThreadId())
    , m_attachedThread(m_creatingThread)
{
    const std::lock_guard lock(Module().ProcessMutex());
    Module().Engines().push_back({this, m_creatingThread});
    OutputDebugPrintf(
        "ZNTEngine %p was created (from the thread id: %u).\n", static_cast<void*>(Interface()), m_creatingThread);
}

ZNTEngine::~ZNTEngine()
{
    const std::lock_guard lock(Module().ProcessMutex());
    auto& engines = Module().Engines();
    const auto entry
        = std::find_if(engines.begin(), engines.end(), [this](const EngineListEntry& e) { return e.engine == this; });
    if (entry != engines.end()) {
        OutputDebugPrintf("ZNTEngine %p was destroyed (from the thread id: %u).\n", static_cast<void*>(Interface()),
            entry->creatingThread);
        engines.erase(entry);
    }
}

HRESULT ZNTEngine::GetCLSID(CLSID* classId)
{
    if (!classId)
        return E_POINTER;
    *classId = CLSID_ZNTEngine;
    return S_OK;
}

void ZNTEngine::CountObject(ZNTEngineObject::Kind kind, int delta) noexcept
{
    if (delta > 0)
        m_liveObjects[IndexOf(kind)].fetch_add(1, std::memory_order_relaxed);
    else
        m_liveObjects[IndexOf(kind)].fetch_sub(1, std::memory_order_relaxed);
}

std::uint64_t ZNTEngine::LiveObjects(ZNTEngineObject::Kind kind) const noexcept
{
    return m_liveObjects[IndexOf(kind)].load(std::memory_order_relaxed);
}

void ZNTEngine::CountObject(ZNT::GeometryKind kind, int delta) noexcept
{
    switch (kind) {
    case ZNT::GeometryKind::Path:
        return CountObject(ZNTEngineObject::Kind::Path, delta);
    case ZNT::GeometryKind::MultiPath:
        return CountObject(ZNTEngineObject::Kind::MultiPath, delta);
    case ZNT::GeometryKind::MultiPoint:
        return CountObject(ZNTEngineObject::Kind::MultiPoint, delta);
    }
}

HRESULT ZNTEngine::GetEngineInterface(IZNTEngine** engine) noexcept
{
    if (!engine)
        return E_POINTER;
    AddRef();
    *engine = Interface();
    return S_OK;
}

// The same engine, or an engine bound to the same thread.
bool ZNTEngine::IsCompatibleWith(IZNTEngineObject* other) noexcept
{
    Kw::ComPtr<IZNTEngine> otherEngine;
    ZNTEngine* internal = nullptr;
    if (!other || FAILED(other->get_ZNTEngine(otherEngine.Put())) || !otherEngine
        || FAILED(otherEngine->GetInternalEngine(&internal)) || !internal)
        return false;
    return internal == this || internal->AttachedThread() == AttachedThread();
}

HRESULT ZNTEngine::LockWaiting(const CancelTrackerHolder* cancel) noexcept
{
    return LockInternalImpl(cancel);
}

HRESULT ZNTEngine::CreatePath(IZNTPath** path) noexcept
{
    return ZNT::ZNTPath::Create(*this, path);
}

HRESULT ZNTEngine::CreateMultiPath(IZNTMultiPath** multiPath) noexcept
{
    return ZNT::ZNTMultiPath::Create(*this, multiPath);
}

HRESULT ZNTEngine::CreateMultiPoint(IZNTMultiPoint** multiPoint) noexcept
{
    return ZNT::ZNTMultiPoint::Create(*this, multiPoint);
}

HRESULT ZNTEngine::CompactMemory()
{
    const std::lock_guard lock(EngineLock());
    return m_elementHeap.Compact() > 0 ? S_OK : S_FALSE;
}

HRESULT ZNTEngine::ReleaseMemory()
{
    const std::lock_guard lock(EngineLock());
    return m_elementHeap.Reset() ? S_OK : S_FALSE;
}

HRESULT ZNTEngine::CreateCanvas(IZNTCanvasDescriptor* descriptor, IZNTCanvas2** canvas)
{
    if (!Kw::ClearOut(canvas) || !descriptor)
        return E_POINTER;
    RETURN_IF_FAILED(EnsureLifetime());
    return ZNT::CreateCanvasForDescriptor(Interface(), descriptor, canvas);
}

// Recordings join the engine with their subsystem.

HRESULT ZNTEngine::LoadFile(IStream* stream, IZNTFile** file)
{
    if (!Kw::ClearOut(file) || !stream)
        return E_POINTER;
    return ZNT::LoadRecordedFile(Interface(), stream, file);
}

HRESULT ZNTEngine::SaveFile(IZNTCanvas2* recordingCanvas, IZNTFile** file)
{
    if (!Kw::ClearOut(file) || !recordingCanvas)
        return E_POINTER;
    return ZNT::FinishRecordingCanvas(recordingCanvas, file);
}

HRESULT ZNTEngine::IsSameEngine(IZNTEngine* other, VARIANT_BOOL* same)
{
    if (!same)
        return E_POINTER;
    const bool isSame = other == Interface();
    *same = Kw::ToVariantBool(isSame);
    return isSame ? S_OK : S_FALSE;
}

HRESULT ZNTEngine::EnsureLifetime()
{
    Kw::ComPtr<IZNTGraphicsLifetime> lifetime;
    {
        const std::lock_guard lock(EngineLock());
        if (!m_ipLifetime) {
            IClassFactory& lifetimeClass = Module().Lifetime();
            RETURN_IF_FAILED(lifetimeClass.CreateInstance(nullptr, IID_IZNTGraphicsLifetime, m_ipLifetime.PutVoid()));
        }
        lifetime = m_ipLifetime;
    }
    VARIANT_BOOL running = VARIANT_FALSE;
    lifetime->IsInitialized(&running);
    return running == VARIANT_TRUE ? S_OK : E_FAIL;
}

HRESULT ZNTEngine::get_ColorManagement(IZNTColorManagement** colorManagement)
{
    if (!Kw::ClearOut(colorManagement))
        return E_POINTER;
    RETURN_IF_FAILED(EnsureLifetime());
    return m_ipLifetime->get_ColorManagement(colorManagement);
}

HRESULT ZNTEngine::Lock()
{
    return LockInternalImpl(this);
}

HRESULT ZNTEngine::TryLock(VARIANT_BOOL* locked) noexcept
{
    return TryLockInternal(locked);
}

HRESULT ZNTEngine::Unlock()
{
    UnlockInternal();
    return S_OK;
}

HRESULT ZNTEngine::get_ClassFactory(IZNTClassFactory** factory)
{
    if (!Kw::ClearOut(factory))
        return E_POINTER;
    RETURN_IF_FAILED(EnsureLifetime());
    const std::lock_guard lock(EngineLock());
    if (!m_ipClassFactory)
        RETURN_IF_FAILED(m_ipLifetime.As(&m_ipClassFactory));
    return m_ipClassFactory.CopyTo(factory);
}

HRESULT ZNTEngine::GetInternalEngine(ZNTEngine** engine)
{
    if (!engine)
        return E_POINTER;
    *engine = this;
    return S_OK;
}

HRESULT ZNTEngine::get_StringCollectionEnabled(VARIANT_BOOL* enabled)
{
    if (enabled)
        *enabled = m_bStringCollection.load();
    return S_OK;
}

HRESULT ZNTEngine::put_StringCollectionEnabled(VARIANT_BOOL enabled)
{
    m_bStringCollection.store(enabled);
    return S_OK;
}

HRESULT ZNTEngine::CollectString(BSTR text, VARIANT_BOOL* alreadyCollected)
{
    if (!alreadyCollected)
        return E_INVALIDARG;
    *alreadyCollected = VARIANT_FALSE;
    if (m_bStringCollection.load() == VARIANT_FALSE)
        return S_OK;
    return Kw::Guard([&] {
        const std::u16string_view value(text ? text : u"", SysStringLen(text));
        const std::lock_guard lock(EngineLock());
        if (std::find(m_collectedStrings.begin(), m_collectedStrings.end(), value) != m_collectedStrings.end())
            *alreadyCollected = VARIANT_TRUE;
        else
            m_collectedStrings.emplace_back(value);
        return S_OK;
    });
}

HRESULT ZNTEngine::ClearCollectedStrings()
{
    const std::lock_guard lock(EngineLock());
    m_collectedStrings.clear();
    return S_OK;
}

HRESULT ZNTEngine::put_EngineFlag(VARIANT_BOOL flag)
{
    m_bEngineFlag.store(flag);
    return S_OK;
}

HRESULT ZNTEngine::get_EngineFlag(VARIANT_BOOL* flag)
{
    if (!flag)
        return E_POINTER;
    *flag = m_bEngineFlag.load();
    return S_OK;
}

bool ReportLeaksInEngine(IZNTEngine* engine, bool raiseAssertions)
{
    ZNTEngine* internal = nullptr;
    if (!engine || FAILED(engine->GetInternalEngine(&internal)))
        return false;
    static constexpr const char* kStars = "*****************************************************\n";
    OutputDebugPrintf("%s", kStars);
    OutputDebugPrintf("Check for unreleased ZNT classes.\n");

    // The counters under the names the assertions print.
    using Kind = ZNTEngineObject::Kind;
    const struct
    {
        std::uint64_t m_CanvasRefCounter;
        std::uint64_t m_PathRefCounter;
        std::uint64_t m_MultiPathRefCounter;
        std::uint64_t m_MultiPointRefCounter;
    } counters{internal->LiveObjects(Kind::Canvas), internal->LiveObjects(Kind::Path),
        internal->LiveObjects(Kind::MultiPath), internal->LiveObjects(Kind::MultiPoint)};
    const auto* pEng = &counters;

    if (pEng->m_CanvasRefCounter) {
        if (raiseAssertions)
            KW_ASSERT(!pEng->m_CanvasRefCounter, u"ZNTCanvas: objects leaked\n");
        OutputDebugPrintf("ZNTCanvas: %d objects leaked\n", static_cast<int>(pEng->m_CanvasRefCounter));
    }
    if (pEng->m_PathRefCounter) {
        if (raiseAssertions)
            KW_ASSERT(!pEng->m_PathRefCounter, u"ZNTPath: objects leaked\n");
        OutputDebugPrintf("ZNTPath: %d objects leaked\n", static_cast<int>(pEng->m_PathRefCounter));
    }
    if (pEng->m_MultiPathRefCounter) {
        if (raiseAssertions)
            KW_ASSERT(!pEng->m_MultiPathRefCounter, u"ZNTMultiPath: objects leaked\n");
        OutputDebugPrintf("ZNTMultiPath: %d objects leaked\n", static_cast<int>(pEng->m_MultiPathRefCounter));
    }
    if (pEng->m_MultiPointRefCounter) {
        if (raiseAssertions)
            KW_ASSERT(!pEng->m_MultiPointRefCounter, u"ZNTMultiPoint: objects leaked\n");
        OutputDebugPrintf("ZNTMultiPoint: %d objects leaked\n", static_cast<int>(pEng->m_MultiPointRefCounter));
    }
    if (raiseAssertions)
        KW_ASSERT(false, u"ZNTEngine: object leaked\n");
    OutputDebugPrintf("ZNTEngine: 1 object leaked\n");
    OutputDebugPrintf("All references to this Engine's ZNT objects become invalid now.\n");
    OutputDebugPrintf("%s", kStars);
    return true;
}
