// The canvas object: identity, construction and destruction, threads, locking,
// freeing of resources, cancellation and the profiler switches.
#include "canvas/Canvas.h"

#include "canvas/CanvasEngine.h"

#include <KwCore/Creation.h>
#include <KwCore/Locks.h>
#include <ZNTAPILib/LibraryRegistry.h>
#include <ZNTAPILib/Quality.h>

#include <cmath>

namespace ZNT {

namespace {

// Relaxed increments are enough: the identifiers only have to differ, and no other data is ordered
// by them.
std::atomic<std::uint64_t> g_NextCanvasId{0};

std::uint64_t ReadTimeStamp() noexcept
{
    return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

} // namespace

std::uint64_t ZNTCanvas::NextCanvasId() noexcept
{
    // Identifiers decide the compatibility of images and textures across engines, so
    // the counter is one for the process, not one per engine lock.
    return g_NextCanvasId.fetch_add(1, std::memory_order_relaxed);
}

// Takes ownership of data: it ends up in the data stack or is deleted here. A constructor cannot
// return an error, so success shows in m_hrCreate, which becomes S_OK only near the end. Each
// early return leaves it at its previous value, and the creator has to look at it before using the
// canvas.
ZNTCanvas::ZNTCanvas(IZNTEngine* engine, IZNTCanvasDescriptor* descriptor, ZNTCanvasDataBase* data) noexcept
    : m_ipEngine(engine)
{
    Kw::LiveObjectCounter().fetch_add(1, std::memory_order_relaxed);
    m_ipDrawPassList = Kw::ComPtr<ZNTLayerEffectDrawPassList>::Adopt(new (std::nothrow) ZNTLayerEffectDrawPassList);
    if (!data)
        return;
    // The push is the last test, so whenever this branch deletes data the stack does not hold it
    // and DeleteDataStack cannot delete it a second time.
    if (!engine || !descriptor || !m_ipDrawPassList || !m_DataStack.PushBack(data)) {
        delete data;
        return;
    }
    m_pCurrentData = data;

    // Low 32 bits of one reading, bits 32 to 47 from a second.
    const std::uint64_t first = ReadTimeStamp();
    const std::uint64_t second = ReadTimeStamp();
    m_GeneratorState = (first & 0xFFFFFFFFull) | ((second & 0xFFFF0000ull) << 16);
    m_Id = NextCanvasId();
    // The tracker gets a plain pointer without a reference. It does not keep the canvas alive, and
    // it must be invalidated before the canvas goes.
    m_LifeTracker = SmartRefObject<ZNTCanvasLifeTracker>::Adopt(new (std::nothrow) ZNTCanvasLifeTracker(this));
    if (!m_LifeTracker)
        return;

    m_ipDescriptor = descriptor;
    descriptor->get_DeviceOption(&m_DeviceOption);
    // A negative size or a failed call leaves the member's own default in place.
    LONG sizeOption = 0x100000;
    if (SUCCEEDED(descriptor->get_SizeOption(&sizeOption)) && sizeOption >= 0)
        m_ExtraMemorySize = static_cast<std::uint32_t>(sizeOption);
    // The result of the call is not looked at, so the starting value stands if the descriptor
    // writes nothing.
    VARIANT_BOOL optionFlag = VARIANT_TRUE;
    descriptor->get_OptionFlag(&optionFlag);
    m_bOptionFlag = optionFlag != VARIANT_FALSE;
    descriptor->get_RenderOption(&m_RenderOption);

    ZNTCanvasDataBase& d = *m_pCurrentData;
    // The pointers are overwritten without being released, so data has to arrive without a stroke,
    // fill, text processor or parameter stack.
    d.parameterStack = nullptr;
    d.stroke = nullptr;
    d.fill = nullptr;
    d.textProcessor = nullptr;
    d.transformModified = kModifiedAll;
    d.scissorNeedsUpdate = true;
    d.bottomUpPage = false;
    d.renderingIntent = tovuZNTColorRenderingIntentRelativeColorimetric;
    d.blackPointCompensation = true;
    d.device = d.page = d.world = d.pattern = d.text = Kestrum::Transformation2D{};
    m_HaloWidth = 0.0;

    double width = 0, height = 0;
    descriptor->GetSize(&width, &height);
    // Ties to even, as the canvas rounds every size.
    width = std::nearbyint(width);
    height = std::nearbyint(height);
    // Virtual, device and tile sizes start out equal, so one tile covers the whole canvas. A width
    // of 2.5 has become 2 here, and 3.5 has become 4.
    m_VirtualWidth = m_DeviceWidth = width;
    m_VirtualHeight = m_DeviceHeight = height;
    m_TileWidth = m_CurrentTileWidth = static_cast<std::int32_t>(width);
    m_TileHeight = m_CurrentTileHeight = static_cast<std::int32_t>(height);
    m_CanvasExtent = {0, 0, width, height};
    d.canvasExtent = m_CanvasExtent;

    tovuZNTCurveQuality quality = tovuZNTCurveQualityNormal;
    if (SUCCEEDED(descriptor->get_CurveQuality(&quality)))
        m_CurveQuality = quality;
    m_FlattenFactor = GetFactorFromQuality(m_CurveQuality);

    // The clip starts as the whole canvas. The effective scissor is not set here; the flag below
    // marks it as still to be worked out.
    d.activeRect = {0, 0, width, height};
    d.scissor = d.activeRect;
    d.scissorNeedsUpdate = true;

    // The shape methods cannot work without this path, so its absence fails the creation.
    if (FAILED(engine->CreatePath(m_pDrawingPath.Put())) || !m_pDrawingPath)
        return;

    tovuZNTColorSpaceType model = tovuZNTColorSpaceTypeRGB;
    if (SUCCEEDED(descriptor->get_ColorSpaceType(&model)))
        m_RenderingModel = model;
    // A missing space leaves its type 0.
    Kw::ComPtr<IZNTColorSpace> spaces[3];
    descriptor->GetWorkingColorSpace(spaces[0].Put(), nullptr, nullptr, nullptr);
    descriptor->GetEmulatedDeviceColorSpace(spaces[1].Put(), nullptr, nullptr, nullptr);
    descriptor->GetDeviceColorSpace(spaces[2].Put(), nullptr, nullptr, nullptr);
    for (int i = 0; i < 3; ++i)
        if (spaces[i])
            spaces[i]->get_ColorSpaceType(&m_SpaceTypes[i]);

    // From here on the canvas counts as created; what follows may fail without changing that.
    m_hrCreate = S_OK;

    // Neither is required: a canvas without them answers null for them.
    KwCreateInstance(
        CLSID_ZNTTransformationChain, nullptr, 23, IID_IZNTTransformationChain, m_ipTransformationChain.PutVoid());
    ZNTLayerEffectList::Create(m_ipLayerEffectList.Put());
}

// Also covers a canvas that FreeResources has already emptied, because each step leaves null or
// empty members behind and finds nothing to do the second time. The drawing levels go while the
// engine reference is still held.
ZNTCanvas::~ZNTCanvas()
{
    InvalidateLifeTraker();
    DeleteDataStack();
    m_ipDescriptor.Reset();
    m_pDrawingPath.Reset();
    ReleaseDeviceResources();
    Kw::LiveObjectCounter().fetch_sub(1, std::memory_order_relaxed);
}

// Deletes every level, not just the current one. The current pointer only refers to a level of the
// stack, so it is cleared too, and methods that use it must check m_bResourcesFreed first.
void ZNTCanvas::DeleteDataStack() noexcept
{
    for (ZNTCanvasDataBase* data : m_DataStack)
        delete data;
    m_DataStack.Clear();
    m_pCurrentData = nullptr;
}

// Makes the allocator on first use. If creation or initialisation fails the member stays null, so
// the caller gets null and a later call tries again.
ZNTCanvas::TriangleAllocator* ZNTCanvas::GetTriAllocPtr() noexcept
{
    if (m_pTriangleAllocator)
        return m_pTriangleAllocator;
    TriangleAllocator* pool = TriangleAllocator::Create();
    if (pool && !pool->Initialize(100, 100)) {
        pool->DropUse();
        pool = nullptr;
    }
    m_pTriangleAllocator = pool;
    return pool;
}

void ZNTCanvas::ReleaseDeviceResources() noexcept
{
    if (m_pTriangleAllocator)
        m_pTriangleAllocator->DropUse();
    m_pTriangleAllocator = nullptr;
    if (m_pExtraMemory)
        Canvas::FreeScratchBlock(m_pExtraMemory, m_ExtraMemorySize);
    m_pExtraMemory = nullptr;
    m_ExtraMemoryHolders = 0;
}

// Others may hold the tracker longer than the canvas lives, so it is told first and only then
// released. A second call finds no tracker and does nothing.
void ZNTCanvas::InvalidateLifeTraker() noexcept
{
    if (m_LifeTracker)
        m_LifeTracker->Invalidate();
    m_LifeTracker.Reset();
}

// IUnknown is answered with the same pointer as the canvas interfaces. The class has several
// interface bases, and COM requires one fixed IUnknown pointer for each object.
HRESULT ZNTCanvas::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    IUnknown* found = nullptr;
    if (riid == IID_IZNTCanvas2 || riid == IID_IZNTCanvas || riid == IID_IZNTEngineObject)
        found = static_cast<IZNTCanvas2*>(this);
    else if (riid == IID_IUnknown)
        found = static_cast<IZNTCanvas2*>(this);
    else if (riid == IID_ICancelTrackerSupport)
        found = static_cast<ICancelTrackerSupport*>(this);
    else if (riid == IID_IZNTCanvasProfiler)
        found = static_cast<IZNTCanvasProfiler*>(this);
    else if (riid == IID_IMarshal)
        found = static_cast<IMarshal*>(this);
    if (!found)
        return E_NOINTERFACE;
    found->AddRef();
    *object = found;
    return S_OK;
}

ULONG ZNTCanvas::AddRef()
{
    return m_References.Increment();
}

// The count is returned from a local, since the member no longer exists after the deletion.
ULONG ZNTCanvas::Release()
{
    const ULONG count = m_References.Decrement();
    if (count == 0) {
        // Holders that ask the tracker from now on find no canvas.
        InvalidateLifeTraker();
        delete this;
    }
    return count;
}

// Fails once the count has reached zero. Deletion has begun by then, and a new reference could not
// stop it.
bool ZNTCanvas::TryAddRef() noexcept
{
    return m_References.IncrementUnlessZero();
}

HRESULT ZNTCanvas::get_ZNTEngine(IZNTEngine** engine)
{
    RETURN_IF_NULL(engine);
    return m_ipEngine.CopyTo(engine);
}

// Also accepts a different engine bound to the same thread, where CheckPathInt insists on the same
// pointer.
bool ZNTCanvas::IsMatchingEngine(IZNTEngine* engine) noexcept
{
    return Canvas::AreEnginesCompatible(m_ipEngine.Get(), engine);
}

// A null object counts as incompatible and is not an error. The answer is given twice, in the flag
// and as S_OK or S_FALSE, so the flag may be null.
HRESULT ZNTCanvas::IsCompatible(IZNTEngineObject* other, VARIANT_BOOL* compatible)
{
    Kw::ComPtr<IZNTEngine> engine;
    const bool yes = other && SUCCEEDED(other->get_ZNTEngine(engine.Put())) && IsMatchingEngine(engine.Get());
    if (compatible)
        *compatible = Kw::ToVariantBool(yes);
    return yes ? S_OK : S_FALSE;
}

HRESULT ZNTCanvas::Lock()
{
    // At once when free; otherwise a wait that this canvas's cancel tracker can end.
    VARIANT_BOOL locked = VARIANT_FALSE;
    if (m_ipEngine->TryLock(&locked) == S_OK && locked)
        return S_OK;
    return Canvas::LockEngine(m_ipEngine.Get(), this);
}

HRESULT ZNTCanvas::TryLock(VARIANT_BOOL* locked)
{
    return m_ipEngine->TryLock(locked);
}

HRESULT ZNTCanvas::Unlock()
{
    return m_ipEngine->Unlock();
}

HRESULT ZNTCanvas::get_IsDrawingCanceled(VARIANT_BOOL* canceled)
{
    const bool yes = IsCanceled();
    if (canceled)
        *canceled = Kw::ToVariantBool(yes);
    return yes ? S_OK : S_FALSE;
}

// Expects a canvas that DetachFromCurrentThread has left without a drawing path and with its
// engine unbound; otherwise it answers E_UNEXPECTED. The binding is set before the path is made,
// so the path is created with the engine already on this thread.
HRESULT ZNTCanvas::AttachToCurrentThread()
{
    const EngineLock lock(*m_ipEngine);
    KW_ASSERT_RETURN(!m_pDrawingPath, u"", E_UNEXPECTED);
    KW_ASSERT_RETURN(Canvas::EngineAttachedThread(m_ipEngine.Get()) == Canvas::kDetachedThread,
        u"Unexpected: ZNTEngine cannot be reattached", E_UNEXPECTED);
    Canvas::SetEngineAttachedThread(m_ipEngine.Get(), Thread::CurrentThreadId());
    if (FAILED(m_ipEngine->CreatePath(m_pDrawingPath.Put())) || !m_pDrawingPath)
        KW_RETURN_ERROR(E_OUTOFMEMORY, u"The drawing path was not created");
    return S_OK;
}

HRESULT ZNTCanvas::DetachFromCurrentThread()
{
    const EngineLock lock(*m_ipEngine);
    // Dropped before the check, so the path is gone even when the call reports that the engine was
    // already detached.
    m_pDrawingPath.Reset();
    KW_ASSERT_RETURN(Canvas::EngineAttachedThread(m_ipEngine.Get()) != Canvas::kDetachedThread,
        u"Unexpected: ZNTEngine is already detached", E_UNEXPECTED);
    Canvas::SetEngineAttachedThread(m_ipEngine.Get(), Canvas::kDetachedThread);
    return S_OK;
}

// The out pointer is cleared before the test for freed resources, so a caller finds null there
// after FreeResources.
HRESULT ZNTCanvas::get_Descriptor(IZNTCanvasDescriptor** descriptor)
{
    RETURN_IF_NULL(descriptor);
    *descriptor = nullptr;
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    return m_ipDescriptor.CopyTo(descriptor);
}

HRESULT ZNTCanvas::get_ColorManagement(IZNTColorManagement** colorManagement)
{
    return m_ipEngine->get_ColorManagement(colorManagement);
}

HRESULT ZNTCanvas::get_RenderingIntent(tovuZNTColorRenderingIntent* intent)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_IF_NULL(intent);
    *intent = m_pCurrentData->renderingIntent;
    return S_OK;
}

HRESULT ZNTCanvas::put_RenderingIntent(tovuZNTColorRenderingIntent intent)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    // Stored in the current drawing level; the levels below keep their own value.
    m_pCurrentData->renderingIntent = intent;
    return S_OK;
}

HRESULT ZNTCanvas::get_BlackPointCompensation(VARIANT_BOOL* compensation)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    const bool on = m_pCurrentData->blackPointCompensation;
    if (compensation)
        *compensation = Kw::ToVariantBool(on);
    return on ? S_OK : S_FALSE;
}

HRESULT ZNTCanvas::put_BlackPointCompensation(VARIANT_BOOL compensation)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    m_pCurrentData->blackPointCompensation = compensation != VARIANT_FALSE;
    return S_OK;
}

HRESULT ZNTCanvas::put_BottomUpPage(VARIANT_BOOL bottomUp)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    m_pCurrentData->bottomUpPage = bottomUp != VARIANT_FALSE;
    return S_OK;
}

HRESULT ZNTCanvas::get_BottomUpPage(VARIANT_BOOL* bottomUp)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    const bool on = m_pCurrentData->bottomUpPage;
    if (bottomUp)
        *bottomUp = Kw::ToVariantBool(on);
    return on ? S_OK : S_FALSE;
}

// Works once: a second call finds the flag set and answers E_FAIL. The object itself lives on
// until its last reference goes, and it still has its engine, so get_ZNTEngine and the locks keep
// working.
HRESULT ZNTCanvas::FreeResources()
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    m_bResourcesFreed = true;
    DeleteDataStack();
    m_ipDescriptor.Reset();
    m_pDrawingPath.Reset();
    ReleaseDeviceResources();
    return S_OK;
}

// Asks the tracker only when enough work has added up. With an interval of 10 and steps of 4, the
// calls at 4 and 8 return false without asking; the third reaches 12, resets the counter to 0 and
// asks. So false does not prove that nothing was canceled.
bool ZNTCanvas::CheckCancelInc(int n) noexcept
{
    m_CancelCounter += n;
    if (m_CancelCounter < m_CancelInterval)
        return false;
    m_CancelCounter = 0;
    return IsCanceled();
}

HRESULT ZNTCanvas::CreateRGBColor(IZNTRGBColor** color) noexcept
{
    RETURN_IF_NULL(color);
    *color = nullptr;
    Kw::ComPtr<IZNTClassFactory> factory;
    RETURN_IF_FAILED(GetZNTClassFactory(factory.Put()));
    return factory->CreateRGBColor(color);
}

HRESULT ZNTCanvas::InitializeCD(ZNTCanvasDataBase* data) noexcept
{
    RETURN_IF_FAILED(m_pCurrentData->Initialize(data));
    // Initialize also copies the source's modified mask, in which bits may already be clear.
    // Setting them all has every transformation realised again for this level.
    m_pCurrentData->transformModified = kModifiedAll;
    return S_OK;
}

// Changes only the bits of kDrawMaskDisabled and keeps the rest of the mask. Calls are not
// counted, so one enable undoes any number of disables.
void ZNTCanvas::EnableDrawing(bool enable) noexcept
{
    if (enable)
        m_DrawMask &= ~kDrawMaskDisabled;
    else
        m_DrawMask |= kDrawMaskDisabled;
}

// The profiler switches: 0 turns the named drawing stage off.
HRESULT ZNTCanvas::DrawSimplePathSwitch(SHORT on)
{
    // The first argument is the index of the switch; these nine methods use 0 to 8, each index
    // once.
    return SetProfilerSwitch(0, on);
}
HRESULT ZNTCanvas::FillSwitch(SHORT on)
{
    return SetProfilerSwitch(1, on);
}
HRESULT ZNTCanvas::StrokeSwitch(SHORT on)
{
    return SetProfilerSwitch(2, on);
}
HRESULT ZNTCanvas::ClippingSwitch(SHORT on)
{
    return SetProfilerSwitch(3, on);
}
HRESULT ZNTCanvas::StrokeUserStyleSwitch(SHORT on)
{
    return SetProfilerSwitch(4, on);
}
HRESULT ZNTCanvas::ClearSwitch(SHORT on)
{
    return SetProfilerSwitch(5, on);
}
HRESULT ZNTCanvas::ClearTileSwitch(SHORT on)
{
    return SetProfilerSwitch(6, on);
}
HRESULT ZNTCanvas::StrokeWithTrianglesSwitch(SHORT on)
{
    return SetProfilerSwitch(7, on);
}
HRESULT ZNTCanvas::DrawTrianglesZSwitch(SHORT on)
{
    return SetProfilerSwitch(8, on);
}
// Succeeds without doing anything, after FreeResources as well.
HRESULT ZNTCanvas::Flush()
{
    return S_OK;
}

} // namespace ZNT
