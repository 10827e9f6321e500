// Brackets: drawing modes that stay in force from their opening to their closing.
//
// Every opening pushes one record and hands back its index; closing an index closes
// every record above it first. An opening that cannot take effect still takes an
// identifier (recordings count on it) and only restores the mask when it closes.
#include "canvas/Canvas.h"

#include <ZNTAPILib/LibraryRegistry.h>

#include <bit>
#include <cmath>

namespace ZNT {

namespace {

// These values do double duty: one goes into a record's kind, and the same value is a bit of
// m_OpenKinds. That is why the openers below can test several kinds at once with a single mask.
constexpr std::uint32_t kWire = tovuZNTBracketWireMode;
constexpr std::uint32_t kHalo = tovuZNTBracketHaloMode;
constexpr std::uint32_t kSubstitution = tovuZNTBracketColorSubstitution;
constexpr std::uint32_t kClippingDraw = tovuZNTBracketClippingDraw;
constexpr std::uint32_t kFirstWin = tovuZNTBracketFirstWinMode;
constexpr std::uint32_t kGroup = tovuZNTBracketIsolatedGroup;
constexpr std::uint32_t kClippingState = tovuZNTBracketClippingState;
constexpr std::uint32_t kGraphicState = tovuZNTBracketGraphicState;
constexpr std::uint32_t kOverprint = tovuZNTBracketOverprint;
constexpr std::uint32_t kNamedGroup = tovuZNTBracketNamedGroup;
constexpr std::uint32_t kMaterial = tovuZNTBracketMaterial;
constexpr std::uint32_t kZBuffer = tovuZNTBracketZBufferDraw;

} // namespace

// Takes the snapshot of m_OpenKinds before the opener adds its own bit, so closing can put the
// mask back by plain assignment. The index is the record's position, 0 for the first opening. On a
// failed push id is left untouched, and a null id is accepted for callers that do not need the
// index.
bool ZNTCanvas::PushBracketRecord(std::uint32_t kind, LONG* id) noexcept
{
    ZNTBracketRecord record;
    record.kind = kind;
    record.maskBefore = m_OpenKinds;
    if (!m_Brackets.PushBack(record))
        return false;
    if (id)
        *id = static_cast<LONG>(m_Brackets.Size() - 1);
    return true;
}

// Rolls back an opening that failed part way. The mask is not restored here because openers set
// their bit only after the last step that can fail, so call this before touching m_OpenKinds.
void ZNTCanvas::PopBracketRecord() noexcept
{
    m_Brackets.PopBack();
}

// Replaces the fill and stroke colours until the record closes. Both copies are made before any
// member of the canvas changes, so a failure on the way only has to drop the record. Wire and halo
// mode use this as their nested bracket, which also puts the substitution bit into the mask for
// them.
HRESULT ZNTCanvas::BracketColorSubstitutionImpl(IZNTColor* fill, IZNTColor* stroke, LONG* id) noexcept
{
    if (!fill && !stroke)
        return E_POINTER;
    if (!PushBracketRecord(kSubstitution, id))
        return E_OUTOFMEMORY;
    ZNTBracketRecord& record = m_Brackets.Back();
    record.savedValue = m_pCurrentData->blendingMode;
    // Under z-buffer drawing the record stays inactive: the index is valid, but closing it leaves
    // the colours alone.
    if (m_OpenKinds & kZBuffer)
        return S_OK;

    auto fail = [this](HRESULT hr) {
        PopBracketRecord();
        return hr;
    };
    // A missing colour paints nothing: it becomes a fully transparent one.
    Kw::ComPtr<IZNTColor> transparent;
    {
        Kw::ComPtr<IZNTRGBColor> rgb;
        const HRESULT hr = CreateRGBColor(rgb.Put());
        if (FAILED(hr) || !rgb)
            return fail(FAILED(hr) ? hr : E_OUTOFMEMORY);
        rgb->put_RGBA8(0x00000000u);
        transparent = Kw::QueryAs<IZNTColor>(rgb.Get());
    }
    Kw::ComPtr<IZNTColor> fillCopy, strokeCopy;
    if (fill) {
        const HRESULT hr = fill->Duplicate(fillCopy.Put());
        if (FAILED(hr))
            return fail(hr);
    } else {
        fillCopy = transparent;
    }
    if (stroke) {
        const HRESULT hr = stroke->Duplicate(strokeCopy.Put());
        if (FAILED(hr))
            return fail(hr);
    } else {
        strokeCopy = transparent;
    }
    // The colours in force go into the record before they are replaced. The halo colours are saved
    // too, because a halo overwrites them after its nested substitution has been opened, and
    // closing that substitution is what brings them back.
    ZNTBracketRecord& active = m_Brackets.Back();
    active.savedFillSubstitution = m_ipFillSubstitution;
    active.savedStrokeSubstitution = m_ipStrokeSubstitution;
    active.savedHaloFill = m_ipHaloFill;
    active.savedHaloStroke = m_ipHaloStroke;
    active.inactive = 0;
    m_OpenKinds |= kSubstitution;
    m_ipFillSubstitution = fillCopy;
    m_ipStrokeSubstitution = strokeCopy;
    return S_OK;
}

HRESULT ZNTCanvas::BracketOpenColorSubstitution(IZNTColor* fill, IZNTColor* stroke, LONG* id)
{
    RETURN_IF_NULL(id);
    *id = -1;
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    return BracketColorSubstitutionImpl(fill, stroke, id);
}

// Draws strokes in one colour and fills in none, by nesting a substitution with a null fill. A
// wire record at index 3 has its substitution at index 4, so closing 3 closes both. S_FALSE means
// the index is valid but the mode was not entered.
HRESULT ZNTCanvas::BracketOpenWireMode(IZNTColor* color, LONG* id)
{
    RETURN_IF_NULL(id);
    *id = -1;
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_IF_NULL(color);
    if (!PushBracketRecord(kWire, id))
        return E_OUTOFMEMORY;
    if (m_OpenKinds & (kWire | kHalo | kClippingDraw | kZBuffer))
        return S_FALSE;
    // The nested substitution is the core's own, called without the subclass's hook,
    // so that a recording keeps one record per opening.
    IZNTColor* strokeColor = m_ipStrokeSubstitution ? m_ipStrokeSubstitution.Get() : color;
    // A substitution already in force wins over the caller's colour. The extra reference keeps
    // that colour alive while the nested call replaces the member it came from.
    Kw::ComPtr<IZNTColor> keep(strokeColor);
    LONG nested = -1;
    const HRESULT hr = ZNTCanvas::BracketColorSubstitutionImpl(nullptr, keep.Get(), &nested);
    if (FAILED(hr)) {
        PopBracketRecord();
        *id = -1;
        return hr;
    }
    // Looked up by index because the nested substitution now lies on top: Back() would give that
    // record, not this one.
    ZNTBracketRecord& record = BracketRecord(*id);
    record.nestedId = nested;
    record.inactive = 0;
    m_OpenKinds |= kWire;
    return S_OK;
}

// Opens a halo of the given width, with its colours set through a nested substitution. Colours
// already substituted take precedence over the color argument, separately for fill and stroke. It
// answers S_FALSE with an inactive record inside wire mode, another halo or z-buffer drawing.
HRESULT ZNTCanvas::BracketOpenHaloMode(double width, IZNTColor* color, LONG* id)
{
    RETURN_IF_NULL(id);
    *id = -1;
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_IF_NULL(color);
    // The negated test also catches NaN, which compares false with everything: -2.0 and NaN both
    // become 0.0.
    if (!(width > 0.0))
        width = 0.0;
    if (!PushBracketRecord(kHalo, id))
        return E_OUTOFMEMORY;
    {
        ZNTBracketRecord& record = BracketRecord(*id);
        // savedValue is an integer field, so the bits of the double are stored unchanged and
        // turned back the same way on closing. A numeric conversion would cut 1.5 down to 1.
        record.savedValue = std::bit_cast<std::uint64_t>(m_HaloWidth);
        record.savedState = m_HaloPage;
    }
    if (m_OpenKinds & (kWire | kHalo | kZBuffer))
        return S_FALSE;
    Kw::ComPtr<IZNTColor> fillColor(m_ipFillSubstitution ? m_ipFillSubstitution.Get() : color);
    Kw::ComPtr<IZNTColor> strokeColor(m_ipStrokeSubstitution ? m_ipStrokeSubstitution.Get() : color);
    LONG nested = -1;
    const HRESULT hr = ZNTCanvas::BracketColorSubstitutionImpl(fillColor.Get(), strokeColor.Get(), &nested);
    if (FAILED(hr)) {
        PopBracketRecord();
        *id = -1;
        return hr;
    }
    m_HaloWidth = width;
    m_HaloWidthInPageUnits = width;
    m_HaloPage = m_pCurrentData->page;
    m_OpenKinds |= kHalo;
    ZNTBracketRecord& record = BracketRecord(*id);
    record.nestedId = nested;
    record.inactive = 0;
    // This must follow the nested opening: the substitution members now hold the new copies, while
    // the nested record has already saved the previous halo colours.
    m_ipHaloFill = m_ipFillSubstitution;
    m_ipHaloStroke = m_ipStrokeSubstitution;
    return S_OK;
}

// Turns the drawing that follows into a clip. Delayed clipping is realised before the push, so a
// failure there leaves no record to undo.
HRESULT ZNTCanvas::BracketOpenClippingDraw(tovuZNTClipCombineMode mode, LONG* id)
{
    RETURN_IF_NULL(id);
    *id = -1;
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_IF_FAILED(RealizeDelayedClipping());
    if (!PushBracketRecord(kClippingDraw, id))
        return E_OUTOFMEMORY;
    if (m_OpenKinds & (kWire | kClippingDraw))
        return S_FALSE;
    // The scissor is widened to the whole active rectangle and applied before the clipping hook
    // runs, so the hook starts from that area and not from a narrower scissor set earlier.
    m_pCurrentData->scissor = m_pCurrentData->activeRect;
    UpdateScissorRectImpl();
    const HRESULT hr = ClippingDrawOpenImpl(mode);
    if (FAILED(hr)) {
        PopBracketRecord();
        *id = -1;
        return hr;
    }
    // Inside a halo the halo and first-win bits are hidden while the clip is drawn. With halo,
    // first-win and substitution open, the mask becomes substitution plus clipping draw. Nothing
    // has to set the hidden bits again, since closing assigns maskBefore, which was taken before
    // they were cleared.
    if (m_OpenKinds & kHalo)
        m_OpenKinds &= ~(kHalo | kFirstWin);
    m_OpenKinds |= kClippingDraw;
    BracketRecord(*id).inactive = 0;
    return S_OK;
}

// Shared by the public opener and by callers that pass a null id, so the record is reached through
// Back() and not by index. Nothing may be pushed between the opening push and that access.
HRESULT ZNTCanvas::BracketOpenClippingStateImpl(LONG mode, LONG* id, bool internal) noexcept
{
    if (!PushBracketRecord(kClippingState, id))
        return E_OUTOFMEMORY;
    if (m_OpenKinds & (kWire | kClippingDraw))
        return S_FALSE;
    const HRESULT hr = ClippingStateOpenImpl(mode, internal);
    if (FAILED(hr)) {
        PopBracketRecord();
        if (id)
            *id = -1;
        return hr;
    }
    m_Brackets.Back().inactive = 0;
    m_OpenKinds |= kClippingState;
    return S_OK;
}

HRESULT ZNTCanvas::BracketOpenClippingState(LONG mode, LONG* id)
{
    RETURN_IF_NULL(id);
    *id = -1;
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    return BracketOpenClippingStateImpl(mode, id, false);
}

// The hook runs only if none of the listed modes is open. Any answer from it other than S_OK,
// failures included, leaves an inactive record and gives S_FALSE, so the caller still has an index
// to close.
HRESULT ZNTCanvas::BracketFirstWinModeImpl(LONG* id) noexcept
{
    if (!PushBracketRecord(kFirstWin, id))
        return E_OUTOFMEMORY;
    if ((m_OpenKinds & (kFirstWin | kClippingDraw | kZBuffer)) || FirstWinModeOpenImpl() != S_OK)
        return S_FALSE;
    m_Brackets.Back().inactive = 0;
    m_OpenKinds |= kFirstWin;
    return S_OK;
}

HRESULT ZNTCanvas::BracketOpenNoOverlapMode(LONG* id)
{
    RETURN_IF_NULL(id);
    *id = -1;
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    return BracketFirstWinModeImpl(id);
}

HRESULT ZNTCanvas::BracketOpenOverprint(LONG* id)
{
    RETURN_IF_NULL(id);
    *id = -1;
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    if (!PushBracketRecord(kOverprint, id))
        return E_OUTOFMEMORY;
    // A second overprint inside the first answers S_OK but stays inactive, so the close hook runs
    // only when the outer one ends.
    if (m_OpenKinds & kOverprint)
        return S_OK;
    m_Brackets.Back().inactive = 0;
    m_OpenKinds |= kOverprint;
    BracketOverprintOpenImpl();
    return S_OK;
}

HRESULT ZNTCanvas::BracketNamedGroupImpl(WCHAR*) noexcept
{
    return S_OK;
}

HRESULT ZNTCanvas::BracketOpenNamedGroup(WCHAR* name, LONG* id)
{
    RETURN_IF_NULL(id);
    *id = -1;
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    LONG pushed = -1;
    if (!PushBracketRecord(kNamedGroup, &pushed))
        return E_OUTOFMEMORY;
    const HRESULT hr = BracketNamedGroupImpl(name);
    // Anything but S_OK, S_FALSE included, drops the record, and id stays at -1. The index is kept
    // in a local until then so that the caller does not see a number that has been popped.
    if (hr != S_OK) {
        PopBracketRecord();
        return hr;
    }
    // A named group never enters the open-kind mask.
    BracketRecord(pushed).inactive = 0;
    *id = pushed;
    return S_OK;
}

// Takes up an index without running the group hook or clearing inactive, so closing it only
// restores the mask.
HRESULT ZNTCanvas::BracketDummy(LONG* id) noexcept
{
    return PushBracketRecord(kNamedGroup, id) ? S_OK : E_OUTOFMEMORY;
}

HRESULT ZNTCanvas::OpenMaterialModeImpl(IZNTTextureBrush*, tovuZNTMaterialMode) noexcept
{
    return S_OK;
}

// Puts a texture brush in force as the material of the current data; a brush without the texture
// interface is refused before anything is pushed. Only one material can be in force at a time,
// which is why its closing can simply reset the brush.
HRESULT ZNTCanvas::BracketOpenMaterial(IZNTBrush* brush, tovuZNTMaterialMode mode, LONG* id)
{
    RETURN_IF_NULL(id);
    *id = -1;
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_IF_NULL(brush);
    const auto texture = Kw::QueryAs<IZNTTextureBrush>(brush);
    if (!texture)
        return E_INVALIDARG;
    LONG pushed = -1;
    if (!PushBracketRecord(kMaterial, &pushed))
        return E_OUTOFMEMORY;
    // Testing the substitution bit also covers halo mode, whose nested substitution sets it.
    if (m_pCurrentData->materialBrush || (m_OpenKinds & (kWire | kSubstitution | kClippingDraw | kZBuffer))) {
        *id = pushed;
        return S_FALSE;
    }
    const HRESULT hr = OpenMaterialModeImpl(texture.Get(), mode);
    if (FAILED(hr)) {
        PopBracketRecord();
        return hr;
    }
    m_pCurrentData->materialBrush = texture;
    m_pCurrentData->materialMode = mode;
    m_OpenKinds |= kMaterial;
    BracketRecord(pushed).inactive = 0;
    *id = pushed;
    return S_OK;
}

// Makes the data of a new group as a copy of the current data, bounded by the scissor rectangle in
// force. On success the caller owns the result; on failure *data is null and nothing is left to
// free.
HRESULT ZNTCanvas::CreateNewGroupImpl(ZNTCanvasDataBase** data, double) noexcept
{
    *data = nullptr;
    auto* group = new (std::nothrow) ZNTCanvasDataBase;
    if (!group)
        return E_OUTOFMEMORY;
    const HRESULT hr = group->Initialize(m_pCurrentData);
    if (FAILED(hr)) {
        delete group;
        return hr;
    }
    Kestrum::DRect extent;
    QueryScissorRect(&extent);
    group->canvasExtent = extent;
    *data = group;
    return S_OK;
}

// Redirects drawing into a new data block on m_DataStack until the group closes. Everything that
// can fail happens before the mask, the stack and m_pCurrentData change, so the error path only
// deletes the block and pops the record.
HRESULT ZNTCanvas::BracketOpenIsolatedGroup(double opacity, tovuZNTGroupBlendingMode mode, LONG* id)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_IF_NULL(id);
    *id = -1;
    // Written so that NaN is refused too.
    if (!(opacity >= 0.0 && opacity <= 1.0))
        return E_INVALIDARG;
    RETURN_IF_FAILED(InitializeStroke());
    RETURN_IF_FAILED(InitializeFill());
    // First-win mode alone refuses a group, while first-win together with wire or halo allows it.
    // Z-buffer drawing refuses it in either case. This is an error and not S_FALSE, so no record
    // is pushed.
    if (((m_OpenKinds & kFirstWin) && !(m_OpenKinds & (kWire | kHalo))) || (m_OpenKinds & kZBuffer))
        return ZNT_E_INVALID_OPERATION;
    // Room is secured now because the push onto m_DataStack comes after the last point where the
    // opening can still be undone.
    if (!m_DataStack.Reserve(m_DataStack.Size() + 1))
        return E_OUTOFMEMORY;
    LONG pushed = -1;
    if (!PushBracketRecord(kGroup, &pushed))
        return E_OUTOFMEMORY;
    *id = pushed;
    // The parent's transform and scissor are brought up to date first, since the new group copies
    // the parent's state and takes its extent from the scissor.
    RealizeTransform();
    UpdateScissorRect();

    ZNTCanvasDataBase* group = nullptr;
    HRESULT hr = CreateNewGroupImpl(&group, opacity);
    // The group keeps its own copy of the effects in force, so that an inner group
    // cannot overwrite what the outer one composes with.
    if (SUCCEEDED(hr) && m_ipLayerEffectList) {
        ZNTLayerEffectList own;
        own.AddRef();
        hr = own.CopyEffectsFrom(m_ipLayerEffectList.Get());
        for (std::uint64_t i = 0; SUCCEEDED(hr) && i < own.Count(); ++i)
            if (!group->groupEffects.PushBack(own.Record(i)))
                hr = E_OUTOFMEMORY;
        if (SUCCEEDED(hr) && !m_ipDrawPassList->ResetToDefault())
            hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        // The pointer is null when the creation itself failed, and deleting null does nothing.
        delete group;
        PopBracketRecord();
        *id = -1;
        return hr;
    }
    m_OpenKinds |= kGroup;
    m_DataStack.PushBack(group); // room was reserved above
    m_pCurrentData = group;
    BracketRecord(pushed).inactive = 0;
    group->groupOpacity = opacity;
    group->groupBlendingMode = mode;
    return S_OK;
}

// Finishes the group while it is still the current data, then frees it and makes the parent
// current, even if finishing failed. The bottom entry of the stack is the canvas's own data and
// must stay, hence the minimum of two.
HRESULT ZNTCanvas::IsolatedGroupCloseImpl() noexcept
{
    if (m_DataStack.Size() < 2)
        return E_FAIL;
    const HRESULT hr = FinishGroupImpl();
    delete m_DataStack.Back();
    m_DataStack.PopBack();
    m_pCurrentData = m_DataStack.Back();
    // The cached products, the draw mask and the page scissor belong to the canvas and
    // still hold the group's values: the parent realises everything again.
    m_pCurrentData->transformModified = kModifiedAll;
    m_pCurrentData->scissorNeedsUpdate = true;
    return hr;
}

HRESULT ZNTCanvas::NamedGroupCloseImpl(std::uint32_t) noexcept
{
    return S_OK;
}

HRESULT ZNTCanvas::RealizeDelayedClipping() noexcept
{
    return S_OK;
}

// Puts back what the opening saved. The blending mode goes to m_pCurrentData, so groups opened
// inside the substitution must already be closed; otherwise the group would receive the parent's
// mode.
HRESULT ZNTCanvas::CloseColorSubstitution(ZNTBracketRecord& record) noexcept
{
    const HRESULT hr = ColorSubstitutionCloseImpl();
    m_pCurrentData->blendingMode = static_cast<tovuZNTBlendingMode>(record.savedValue);
    m_ipFillSubstitution = record.savedFillSubstitution;
    m_ipStrokeSubstitution = record.savedStrokeSubstitution;
    m_ipHaloFill = record.savedHaloFill;
    m_ipHaloStroke = record.savedHaloStroke;
    return hr;
}

// Closes the top record only and requires that there is one. Inactive records skip the switch,
// since their opening changed nothing but the stack; their mask is restored all the same.
HRESULT ZNTCanvas::BracketCloseImpl() noexcept
{
    ZNTBracketRecord& record = m_Brackets.Back();
    HRESULT hr = S_OK;
    if (!record.inactive) {
        switch (record.kind) {
        case kGraphicState:
            hr = GraphicStateRestoreImpl();
            break;
        case kOverprint:
            BracketOverprintCloseImpl();
            break;
        case kNamedGroup:
            NamedGroupCloseImpl(static_cast<std::uint32_t>(record.savedValue));
            break;
        case kMaterial:
            CloseMaterialModeImpl();
            m_pCurrentData->materialBrush.Reset();
            break;
        case kZBuffer:
            BracketZBufferDrawImpl();
            break;
        case kClippingState:
            hr = ClippingStateCloseImpl();
            break;
        case kHalo: {
            // Everything needed is copied out of the record before the nested closing, which works
            // on the same stack.
            const std::uint64_t savedWidth = record.savedValue;
            const Kestrum::Transformation2D savedPage = record.savedState;
            const LONG nested = record.nestedId;
            if (nested >= 0 && static_cast<std::uint64_t>(nested) < m_Brackets.Size())
                BracketClose(nested);
            m_HaloWidth = std::bit_cast<double>(savedWidth);
            m_HaloPage = savedPage;
            // The page transformation has just changed back, so whatever was derived from it is
            // marked for recomputation.
            SetTransformModified(kModifiedPage);
            break;
        }
        case kWire: {
            const LONG nested = record.nestedId;
            if (nested >= 0 && static_cast<std::uint64_t>(nested) < m_Brackets.Size())
                BracketClose(nested);
            break;
        }
        case kSubstitution:
            CloseColorSubstitution(record);
            break;
        case kClippingDraw:
            hr = ClippingDrawCloseImpl();
            break;
        case kFirstWin:
            FirstWinModeCloseImpl();
            break;
        case kGroup:
            hr = IsolatedGroupCloseImpl();
            break;
        default:
            break;
        }
    }
    // The nested closing above may have popped records: the top is this record again.
    m_OpenKinds = m_Brackets.Back().maskBefore;
    m_Brackets.PopBack();
    return hr;
}

// Closes from the top down until the stack holds id records: with five open, closing 3 closes 4
// and then 3. The order matters because each record's saved state is valid only once those above
// it are undone. An id of -1, which failed openings hand out, is accepted and does nothing.
HRESULT ZNTCanvas::BracketClose(LONG id)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    if (id == -1)
        return S_OK;
    if (id < 0)
        return E_INVALIDARG;
    if (static_cast<std::uint64_t>(id) >= m_Brackets.Size())
        return ZNT_E_BRACKET_NOT_OPEN;
    bool anyFalse = false;
    // The loop goes on whatever a closing answers, because each pass removes one record.
    while (m_Brackets.Size() > static_cast<std::uint64_t>(id))
        if (BracketCloseImpl() == S_FALSE)
            anyFalse = true;
    return anyFalse ? S_FALSE : S_OK;
}

// Reports the kinds in effect, not the records on the stack: inactive openings and named groups do
// not show, nor does a halo while a clip is being drawn inside it.
HRESULT ZNTCanvas::QueryOpenBrackets(LONG* mask)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_IF_NULL(mask);
    *mask = static_cast<LONG>(m_OpenKinds);
    return S_OK;
}

HRESULT ZNTCanvas::put_BlendingMode(tovuZNTBlendingMode mode)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    // The cast to unsigned lets one comparison reject both ends: -1 becomes 4294967295 and fails
    // the test like 24 does.
    CANVAS_CHECK_RETURN(static_cast<std::uint32_t>(mode) < 24, "Invalid blending mode", E_INVALIDARG);
    // While colours are substituted, which includes wire and halo mode, the request is accepted
    // but not stored, so get_BlendingMode keeps giving the earlier mode.
    if (m_OpenKinds & (kSubstitution | kZBuffer))
        return S_OK;
    m_pCurrentData->blendingMode = mode;
    return S_OK;
}

HRESULT ZNTCanvas::get_BlendingMode(tovuZNTBlendingMode* mode)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_IF_NULL(mode);
    *mode = m_pCurrentData->blendingMode;
    return S_OK;
}

} // namespace ZNT
