// Canvas services that are not drawing: visibility queries, the scratch block,
// comments, flattening, colour transformations, flushing and simple properties.
#include "canvas/Canvas.h"

#include <sys/mman.h>

#include <ZNTText.h>

#include <cstring>

namespace ZNT {

namespace Canvas {

namespace {
// Blocks are handed out in whole units of 64 KiB, so a request for 1 byte takes 65536 bytes and
// one for 65537 bytes takes 131072.
constexpr std::uint32_t kAllocationGranularity = 0x10000;
}

// The size goes in as the wish and comes back as the rounded size of the block. The caller has to
// keep that rounded value, because FreeScratchBlock needs it. On failure the result is null and
// size is left as it was.
BYTE* AllocateScratchBlock(std::uint32_t& size) noexcept
{
    // The sum is made in 64 bits because it can pass 32 bits: 0xFFFFFFFF rounds up to 0x100000000,
    // which would wrap to 0 in a 32-bit type.
    const std::uint64_t rounded
        = (std::uint64_t(size) + kAllocationGranularity - 1) / kAllocationGranularity * kAllocationGranularity;
    // A size of 0 stays 0 after rounding, and mmap refuses a length of 0. The upper bound keeps
    // the result storable in size; 0xFFFF0000 is the largest block that passes.
    if (rounded == 0 || rounded > 0xFFFFFFFFull)
        return nullptr;
    void* block = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, which is not null, so a null test would miss it.
    if (block == MAP_FAILED)
        return nullptr;
    size = static_cast<std::uint32_t>(rounded);
    return static_cast<BYTE*>(block);
}

// The size must be the rounded one that AllocateScratchBlock wrote back; a smaller one could leave
// the tail of the block mapped. A null block is ignored.
void FreeScratchBlock(BYTE* block, std::uint32_t size) noexcept
{
    if (block)
        munmap(block, size);
}

} // namespace Canvas

// ---- Visibility queries: nothing is queried on the base canvas ---------------------

HRESULT ZNTCanvas::GetMaxVisibilityQueryCount(LONG* count)
{
    RETURN_IF_NULL(count);
    *count = 0;
    return S_OK;
}

// The launch is accepted and forgotten. GetVisibilityQueryResult gives the same answer whether or
// not a query was launched.
HRESULT ZNTCanvas::LaunchPathVisibilityQuery(LONG, IZNTPath*, tovuZNTPaintOp)
{
    return S_OK;
}

HRESULT ZNTCanvas::LaunchRectVisibilityQuery(LONG, Kestrum::DRect*)
{
    return S_OK;
}

// The index and the wait flag play no part. The answer is the largest 32-bit signed value, so a
// caller that compares the count with zero or a threshold takes its object as visible.
HRESULT ZNTCanvas::GetVisibilityQueryResult(LONG, VARIANT_BOOL, LONG* result)
{
    RETURN_IF_NULL(result);
    *result = 0x7FFFFFFF;
    return S_OK;
}

// ---- Scratch memory -------------------------------------------------------------------

std::uint32_t ZNTCanvas::NextCookie() noexcept
{
    // The drand48 generator: it tells the holder apart from other callers, no more.
    std::uint32_t cookie = 0;
    // Zero is reserved: it marks data without a cookie, and ReleaseExtraMemoryPtr takes it as
    // nothing to release. From state 0 the first step gives 11, whose upper bits are 0, so the
    // loop steps again to 277363943098 and returns 4232237.
    while (cookie == 0) {
        // The mask keeps the state at 48 bits, the modulus of the generator.
        m_GeneratorState = (m_GeneratorState * 0x5DEECE66Dull + 11) & 0xFFFFFFFFFFFFull;
        // The cookie is taken from bits 16 to 47, since the lowest bits of such a generator repeat
        // after short periods.
        cookie = static_cast<std::uint32_t>(m_GeneratorState >> 16);
    }
    return cookie;
}

// The block has one holder at a time. It is allocated on the first successful call and stays
// mapped after a release, so later holders get the same memory with whatever the last one left in
// it. S_FALSE means that no block can be had now, and the caller must do without.
HRESULT ZNTCanvas::AcquireExtraMemoryPtr(BYTE** memory, LONG* size, LONG* cookie)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    // Each output that was passed is cleared before the null test, so a refused call leaves no old
    // pointer, size or cookie behind.
    if (memory)
        *memory = nullptr;
    if (size)
        *size = 0;
    if (cookie)
        *cookie = 0;
    if (!memory || !size || !cookie)
        return E_POINTER;
    if (m_ExtraMemoryHolders != 0 || m_ExtraMemorySize == 0)
        return S_FALSE;
    if (!m_pExtraMemory) {
        // The call rounds m_ExtraMemorySize up in place. The size reported below is therefore that
        // of the real block: a setting of 100000 is reported as 131072.
        m_pExtraMemory = Canvas::AllocateScratchBlock(m_ExtraMemorySize);
        if (!m_pExtraMemory)
            return S_FALSE;
    }
    // The cookie belongs to the current data and is made once, then reused by later calls.
    // ReleaseExtraMemoryPtr compares with the data that is current at that moment, so the release
    // has to be made under data with the same cookie.
    if (m_pCurrentData->extraMemoryCookie == 0)
        m_pCurrentData->extraMemoryCookie = NextCookie();
    *memory = m_pExtraMemory;
    *size = static_cast<LONG>(m_ExtraMemorySize);
    *cookie = static_cast<LONG>(m_pCurrentData->extraMemoryCookie);
    // The block counts as held only after all three outputs are filled, so no failing path above
    // leaves it locked.
    m_ExtraMemoryHolders = 1;
    return S_OK;
}

// Releasing gives up the hold but does not unmap the block. A cookie of 0, which a refused acquire
// hands out, succeeds, so a caller may release without checking what it got.
HRESULT ZNTCanvas::ReleaseExtraMemoryPtr(LONG cookie)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    if (cookie == 0)
        return S_OK;
    // The cookie is not cleared by a release, so a repeated release passes this test and reaches
    // the count below.
    if (static_cast<std::uint32_t>(cookie) != m_pCurrentData->extraMemoryCookie)
        return E_INVALIDARG;
    // A second release stays at 0: the count must not wrap and lock the block for good.
    if (m_ExtraMemoryHolders > 0)
        --m_ExtraMemoryHolders;
    return S_OK;
}

// ---- Comments and flattening ---------------------------------------------------------

HRESULT ZNTCanvas::InsertComment(LONG length, BYTE* data)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    // The arguments are checked although the data is never read, so a wrong call fails here as
    // well.
    RETURN_IF_NULL(data);
    // A byte count, or -1 for a zero-terminated string; only recordings keep comments.
    if (length < -1)
        return ZNT_E_VALUE_OUT_OF_RANGE;
    return S_OK;
}

// The caller's own path is changed in place: world transformation first, then the simple
// representation, then flattening. A null path is no error.
HRESULT ZNTCanvas::FlattenPathForStroke(IZNTPath* path)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    if (!path)
        return S_OK;
    // A cancel is noticed before the path is touched, so a cancelled call leaves it whole.
    RETURN_HR_IF(ZNT_E_CANCELED, CheckCancelInc(1));
    // This has to run before world is read; StrokeTestImpl keeps the same order.
    RealizeTransform();
    // From here on a failure leaves the path already transformed, since nothing turns it back.
    RETURN_IF_FAILED(path->Transform(&m_pCurrentData->world));
    RETURN_IF_FAILED(path->put_Representation(tovuZNTPathRepresentationSimple));
    // Flattening comes after the transformation, so the tolerance holds in the transformed units
    // and a large scale does not magnify the error.
    return path->FlattenPath(m_FlattenErrors[0], VARIANT_TRUE, VARIANT_TRUE, VARIANT_TRUE);
}

// ---- Colour transformations ------------------------------------------------------------

HRESULT ZNTCanvas::CreateColorTransformation(int which, IZNTColorTransformation** transformation) noexcept
{
    // The value of which must be 0, 1 or 2, as it indexes the cache and the settings below: 0 goes
    // from the rendering to the working space, 1 from the working to the emulated space, and 2 on
    // to the device space.
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    // Cleared first, so that S_OK with a null output can tell the caller that this step needs no
    // transformation.
    if (transformation)
        *transformation = nullptr;
    RETURN_IF_NULL(transformation);
    // A transformation made earlier is reused without asking the descriptor again.
    if (m_ipColorTransformations[which])
        return m_ipColorTransformations[which].CopyTo(transformation);

    IZNTCanvasDescriptor& descriptor = *m_ipDescriptor;
    // The results of the descriptor calls are not checked. The defaults here and below stand where
    // a call writes nothing, and a space that was not delivered stays null for the switch to
    // judge.
    tovuZNTColorTransformQuality quality = tovuZNTColorTransformQualityNone;
    descriptor.get_ColorTransformationQuality(&quality);
    Kw::ComPtr<IZNTColorSpace> rendering, working, emulated, device;
    tovuZNTColorRenderingIntent intent[3] = {};
    VARIANT_BOOL compensation[3] = {};
    tovuZNTColorConversionRule rule[3] = {};
    descriptor.get_ColorSpace(rendering.Put());
    // The settings that come with a target space are stored under the index of the step that leads
    // to it, so intent[which] and its neighbours fit without any mapping.
    descriptor.GetWorkingColorSpace(working.Put(), &intent[0], &compensation[0], &rule[0]);
    descriptor.GetEmulatedDeviceColorSpace(emulated.Put(), &intent[1], &compensation[1], &rule[1]);
    descriptor.GetDeviceColorSpace(device.Put(), &intent[2], &compensation[2], &rule[2]);

    IZNTColorSpace* in = nullptr;
    IZNTColorSpace* out = nullptr;
    switch (which) {
    case 0:
        // Without a rendering space there is nothing to convert from, which is a normal state. A
        // rendering space without a working space is an error.
        if (!rendering)
            return S_OK;
        if (!working)
            return E_FAIL;
        in = rendering.Get();
        out = working.Get();
        break;
    case 1:
        // Emulation is optional, so its absence also gives S_OK and a null output.
        if (!emulated)
            return S_OK;
        in = working.Get();
        out = emulated.Get();
        break;
    // The device step starts where the chain before it ended: at the emulated space if there is
    // one, otherwise at the working space. Both ends are required here.
    default:
        in = emulated ? emulated.Get() : working.Get();
        out = device.Get();
        if (!in || !out)
            return E_FAIL;
        break;
    }
    Kw::ComPtr<IZNTColorManagement> management;
    RETURN_IF_FAILED(m_ipEngine->get_ColorManagement(management.Put()));
    // The engine may succeed and still hand out no colour management, so the pointer is tested as
    // well.
    RETURN_HR_IF(E_FAIL, !management);
    Kw::ComPtr<IZNTColorTransformation> created;
    RETURN_IF_FAILED(management->CreateColorTransformation(
        in, out, intent[which], compensation[which], rule[which], quality, created.Put()));
    // The flag is written just when the device transformation is created, so it has no fresh value
    // before the first successful get_DeviceColorTransformation.
    if (which == 2) {
        tovuZNTColorSpaceType inType{}, outType{};
        in->get_ColorSpaceType(&inType);
        out->get_ColorSpaceType(&outType);
        m_bDeviceTransformationKeepsModel = inType == outType;
    }
    // Stored last, so a failure leaves the slot empty and the next call tries again. The S_OK
    // exits with a null output store nothing either, and a space set later is picked up.
    m_ipColorTransformations[which] = created;
    return created.CopyTo(transformation);
}

HRESULT ZNTCanvas::get_WorkingColorTransformation(IZNTColorTransformation** transformation)
{
    return CreateColorTransformation(0, transformation);
}

HRESULT ZNTCanvas::get_EmulatedDeviceColorTransformation(IZNTColorTransformation** transformation)
{
    return CreateColorTransformation(1, transformation);
}

HRESULT ZNTCanvas::get_DeviceColorTransformation(IZNTColorTransformation** transformation)
{
    return CreateColorTransformation(2, transformation);
}

// ---- Flushing --------------------------------------------------------------------------

HRESULT ZNTCanvas::FlushRectAsync(RECT* rect, SHORT wait, IZNTAsyncCallback* callback)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    // The flush is called directly, and the callback runs on this thread before the method
    // returns.
    const HRESULT hr = FlushRect(rect, wait, 0);
    // The callback's result replaces that of the flush, so an S_FALSE from FlushRect is not seen
    // by a caller that passes a callback. A failed flush does not reach the callback.
    if (SUCCEEDED(hr) && callback)
        return callback->OnFlushCompleted();
    return hr;
}

HRESULT ZNTCanvas::putref_FlushCallback(IZNTFlushCallback* callback)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    m_ipFlushCallback = callback;
    return S_OK;
}

// ---- Simple properties -------------------------------------------------------------------

HRESULT ZNTCanvas::ResetClearColor()
{
    // This does not ask whether the resources were freed, and neither do the two properties that
    // follow.
    m_ipClearColor.Reset();
    return S_OK;
}

HRESULT ZNTCanvas::put_ExportClearColorTransparent(VARIANT_BOOL transparent)
{
    // The raw value is kept; the getter reduces it to true or false, so a stored 1 need not come
    // back as 1.
    m_ExportClearColorTransparent = transparent;
    return S_OK;
}

HRESULT ZNTCanvas::get_ExportClearColorTransparent(VARIANT_BOOL* transparent)
{
    RETURN_IF_NULL(transparent);
    *transparent = Kw::ToVariantBool(m_ExportClearColorTransparent != 0);
    return S_OK;
}

HRESULT ZNTCanvas::put_SimpleTextFormatting(VARIANT_BOOL simple)
{
    m_bSimpleTextFormatting = simple != VARIANT_FALSE;
    return S_OK;
}

HRESULT ZNTCanvas::get_SimpleTextFormatting(VARIANT_BOOL* simple)
{
    RETURN_IF_NULL(simple);
    *simple = Kw::ToVariantBool(m_bSimpleTextFormatting);
    return S_OK;
}

HRESULT ZNTCanvas::put_TextOverflowIndicator(VARIANT_BOOL indicate)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    m_bTextOverflowIndicator = indicate != VARIANT_FALSE;
    return S_OK;
}

// The answer is given twice, in the variable and as S_OK or S_FALSE, so a caller may pass null and
// use the return code alone.
HRESULT ZNTCanvas::get_TextOverflowIndicator(VARIANT_BOOL* indicate)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    if (indicate)
        *indicate = Kw::ToVariantBool(m_bTextOverflowIndicator);
    return m_bTextOverflowIndicator ? S_OK : S_FALSE;
}

HRESULT ZNTCanvas::put_SelectionSymbol(IUnknown* symbol)
{
    m_ipSelectionSymbol = symbol;
    return S_OK;
}

HRESULT ZNTCanvas::get_SelectionSymbol(IUnknown** symbol)
{
    RETURN_IF_NULL(symbol);
    // What the variable held is released: callers pass it filled or null, never unset.
    if (*symbol)
        (*symbol)->Release();
    *symbol = nullptr;
    return m_ipSelectionSymbol.CopyTo(symbol);
}

HRESULT ZNTCanvas::put_SelectionSymbolEnabled(SHORT enabled)
{
    m_SelectionSymbolEnabled = enabled;
    return S_OK;
}

HRESULT ZNTCanvas::get_SelectionSymbolEnabled(SHORT* enabled)
{
    // A null pointer gives S_FALSE here, which SUCCEEDED accepts, unlike the E_POINTER of
    // get_LayerEffectList.
    if (!enabled)
        return S_FALSE;
    *enabled = m_SelectionSymbolEnabled;
    return S_OK;
}

HRESULT ZNTCanvas::put_CanvasRotationMatrix(Kestrum::Transformation2D* matrix)
{
    RETURN_IF_NULL(matrix);
    // The matrix is copied, so later changes to the caller's variable have no effect on the
    // canvas.
    m_CanvasRotation = *matrix;
    return S_OK;
}

HRESULT ZNTCanvas::get_CanvasRotationMatrix(Kestrum::Transformation2D* matrix)
{
    RETURN_IF_NULL(matrix);
    *matrix = m_CanvasRotation;
    return S_OK;
}

HRESULT ZNTCanvas::get_TransformationChain(IZNTTransformationChain** chain)
{
    RETURN_IF_NULL(chain);
    // As get_SelectionSymbol: a value already in the variable is released.
    if (*chain)
        (*chain)->Release();
    *chain = nullptr;
    return m_ipTransformationChain.CopyTo(chain);
}

HRESULT ZNTCanvas::put_LayerEffectList(IZNTLayerEffectList* list)
{
    // Null is refused, so a list can be replaced through this property but not removed.
    CANVAS_CHECK_RETURN(list, "pEffectList", E_POINTER);
    m_ipLayerEffectList = list;
    return S_OK;
}

HRESULT ZNTCanvas::get_LayerEffectList(IZNTLayerEffectList** list)
{
    CANVAS_CHECK_RETURN(list, "ppEffectList", E_POINTER);
    return m_ipLayerEffectList.CopyTo(list);
}

HRESULT ZNTCanvas::get_LayerEffectDrawPassList(IZNTLayerEffectDrawPassList** list)
{
    CANVAS_CHECK_RETURN(list, "ppDrawPassList", E_POINTER);
    *list = m_ipDrawPassList.Get();
    // The plain pointer carries no reference, so one is added for the caller. Without a list the
    // call succeeds with null. What the variable held before is overwritten and not released.
    if (*list)
        (*list)->AddRef();
    return S_OK;
}

// The base canvas knows one pass, number 0; other numbers are refused.
HRESULT ZNTCanvas::StartLayerEffectDrawPass(INT pass)
{
    return pass == 0 ? S_OK : E_INVALIDARG;
}

// ---- Text objects: the text subsystem does the work (CanvasTextObjects.h) ---------------

HRESULT ZNTCanvas::get_TextRunCount(LONG* count)
{
    // The kind tells the text subsystem what to count: 0 for runs, 1 for script runs, 2 for
    // paragraph runs.
    return TextRunCountInt(0, count);
}

HRESULT ZNTCanvas::get_TextScriptRunCount(LONG* count)
{
    return TextRunCountInt(1, count);
}

HRESULT ZNTCanvas::get_TextParagraphRunCount(LONG* count)
{
    return TextRunCountInt(2, count);
}

HRESULT ZNTCanvas::TextRunCountInt(int kind, LONG* count) noexcept
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_HR_IF(E_INVALIDARG, !count);
    *count = 0;
    // Tested before the subsystem, so a canvas without current text answers S_FALSE and 0 even
    // where no text subsystem is installed.
    if (!m_pCurrentData->textProcessor)
        return S_FALSE;
    RETURN_HR_IF(E_NOTIMPL, !g_pCanvasTextObjects);
    *count = g_pCanvasTextObjects->RunCount(*m_pCurrentData->textProcessor, kind);
    return S_OK;
}

HRESULT ZNTCanvas::DoesTextFullyFitsInGeometry(VARIANT_BOOL* fits)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_HR_IF(E_INVALIDARG, !fits);
    *fits = VARIANT_TRUE;
    // A canvas that cannot draw text has nothing that could overflow, so the preset VARIANT_TRUE
    // stands.
    if (!CanDrawText())
        return S_OK;
    RETURN_HR_IF(E_NOTIMPL, !g_pCanvasTextObjects);
    return g_pCanvasTextObjects->DoesFit(*this, fits);
}

HRESULT ZNTCanvas::SetTextProcessingToCheckIfFitsInGeometry(VARIANT_BOOL check)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    if (!CanDrawText())
        return S_OK;
    RETURN_HR_IF(E_NOTIMPL, !g_pCanvasTextObjects);
    return g_pCanvasTextObjects->CheckFit(*this, check != VARIANT_FALSE);
}

// Every text slot answers E_FAIL once the resources were freed.
#define ZNT_TEXT_OBJECTS(call)                                                                                         \
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);                                                                           \
    RETURN_HR_IF(E_NOTIMPL, !g_pCanvasTextObjects);                                                                    \
    return g_pCanvasTextObjects->call

HRESULT ZNTCanvas::TextObjectCreatePoint(IZNTFormattedText* text)
{
    // The macro ends in a return, so it must be the last statement of a method. Here it expands to
    // the two checks and then return g_pCanvasTextObjects->CreatePoint(*this, text).
    ZNT_TEXT_OBJECTS(CreatePoint(*this, text));
}

HRESULT ZNTCanvas::TextObjectCreateRect(IZNTFormattedText* text, double width, double height, VARIANT_BOOL wrap)
{
    TextObjectRequest request;
    // The type tells Create which shape carries the text: 1 a rectangle, 2 an area, 3 a curve.
    // Fields not set here stay as TextObjectRequest initialises them.
    request.type = 1;
    request.text = text;
    request.width = width;
    request.height = height;
    request.wrap = wrap != VARIANT_FALSE;
    ZNT_TEXT_OBJECTS(Create(*this, request));
}

HRESULT ZNTCanvas::TextObjectCreateArea(
    IZNTFormattedText* text, IZNTMultiPath* area, Kestrum::Transformation2D* transform, VARIANT_BOOL wrap)
{
    TextObjectRequest request;
    request.type = 2;
    request.text = text;
    request.area = area;
    request.transform = transform;
    request.wrap = wrap != VARIANT_FALSE;
    ZNT_TEXT_OBJECTS(Create(*this, request));
}

HRESULT ZNTCanvas::TextObjectCreateCurve(IZNTFormattedText* text, IZNTPath* curve, Kestrum::Transformation2D* transform,
    VARIANT_BOOL mayPassEnd, VARIANT_BOOL wrap)
{
    TextObjectRequest request;
    request.type = 3;
    request.text = text;
    request.path = curve;
    request.transform = transform;
    // For text on a curve this option says whether the text may run past the end of the curve.
    request.renderOption = mayPassEnd != VARIANT_FALSE;
    request.wrap = wrap != VARIANT_FALSE;
    ZNT_TEXT_OBJECTS(Create(*this, request));
}

HRESULT ZNTCanvas::TextObjectCreateCurveSmooth(
    IZNTFormattedText* text, IZNTPath* curve, Kestrum::Transformation2D* transform, double offset)
{
    TextObjectRequest request;
    // The same type as in TextObjectCreateCurve; the smooth flag tells the two apart. Running past
    // the end is fixed to true, and wrap is left at its initial value.
    request.type = 3;
    request.text = text;
    request.path = curve;
    request.transform = transform;
    request.renderOption = true;
    request.smooth = true;
    request.baselineOffset = offset;
    ZNT_TEXT_OBJECTS(Create(*this, request));
}

HRESULT ZNTCanvas::TextObjectExists(VARIANT_BOOL* exists)
{
    ZNT_TEXT_OBJECTS(Exists(*this, exists));
}

HRESULT ZNTCanvas::TextObjectDraw(VARIANT_BOOL geometry)
{
    // Drawing in place is drawing with a zero offset and without the simple drawer.
    return TextObjectDrawOffset(0.0, 0.0, VARIANT_FALSE, geometry);
}

HRESULT ZNTCanvas::TextObjectDrawOffset(double dx, double dy, SHORT simpleDrawer, VARIANT_BOOL geometry)
{
    ZNT_TEXT_OBJECTS(DrawOffset(*this, dx, dy, simpleDrawer != 0, geometry != VARIANT_FALSE));
}

HRESULT ZNTCanvas::TextObjectDrawCallback(tovuZNTPaintOp op)
{
    ZNT_TEXT_OBJECTS(DrawCallback(*this, op));
}

HRESULT ZNTCanvas::TextObjectPathEnum(tovuZNTTextPathEnumOpts options, IZNTTextPathEnum** enumerator)
{
    return TextObjectPathEnumOffset(0.0, 0.0, options, enumerator);
}

HRESULT ZNTCanvas::TextObjectPathEnumOffset(
    double dx, double dy, tovuZNTTextPathEnumOpts options, IZNTTextPathEnum** enumerator)
{
    // The false marks an enumeration that is not made for a callback; TextObjectPathEnumCallback
    // passes true. The last argument receives links and is null for callers that ask for none.
    ZNT_TEXT_OBJECTS(PathEnum(*this, dx, dy, enumerator, false, options, nullptr));
}

HRESULT ZNTCanvas::TextObjectPathEnumLinks(double dx, double dy, IZNTTextPathEnum** enumerator, IZNTPath** links)
{
    // This variant exists for the links, so their pointer is required. The test comes before the
    // macro, so a null pointer is reported even after the resources were freed.
    RETURN_IF_NULL(links);
    ZNT_TEXT_OBJECTS(PathEnum(*this, dx, dy, enumerator, false, tovuZNTTextPathEnumOptsLinks, links));
}

HRESULT ZNTCanvas::TextObjectPathEnumCallback(IZNTTextPathEnum** enumerator)
{
    ZNT_TEXT_OBJECTS(PathEnum(*this, 0.0, 0.0, enumerator, true, tovuZNTTextPathEnumOptsDefault, nullptr));
}

HRESULT ZNTCanvas::TextObjectPush()
{
    ZNT_TEXT_OBJECTS(Push(*this));
}

HRESULT ZNTCanvas::TextObjectPop()
{
    ZNT_TEXT_OBJECTS(Pop(*this));
}

HRESULT ZNTCanvas::TextObjectDestroy()
{
    ZNT_TEXT_OBJECTS(Destroy(*this));
}

#undef ZNT_TEXT_OBJECTS

} // namespace ZNT
