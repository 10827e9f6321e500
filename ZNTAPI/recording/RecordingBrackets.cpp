// The bracket records of the recording canvas.
//
// An open is recorded only when the canvas core accepted it (S_FALSE, an inactive
// bracket, included), so that every bracket on this canvas has one on the target
// and recorded ids stay valid there. The brackets that the core opens inside
// another (the graphic state's clipping state, the wire and halo modes' colour
// substitution) and the closes it makes inside a close are not recorded: the
// target's own open and close make them again. Before an open, the state it
// depends on (the halo width is kept in page units) is brought up to date; after
// a close or a group open the target's state is not known, so all of it is
// written again before the next drawing.
#include "recording/RecordingCanvas.h"

#include <ZNTErrors.h>

#include <cstring>

namespace ZNT::Recording {

namespace {

// Runs the canvas core's operation with the canvas's inner calls unrecorded.
template <class Call> HRESULT Internally(bool& flag, Call call) noexcept
{
    const bool was = flag;
    flag = true;
    const HRESULT hr = call();
    flag = was;
    return hr;
}

} // namespace

HRESULT ZNTFileCanvas::WriteBracketOpen(Opcode opcode, std::uint8_t arguments) noexcept
{
    m_Writer.WriteRecordHeader(opcode, arguments);
    return m_Writer.Status();
}

HRESULT ZNTFileCanvas::BracketOpenNamedGroup(WCHAR* name, LONG* id)
{
    RETURN_IF_FAILED(Gate());
    RETURN_IF_FAILED(WriteChangedState(false));
    const HRESULT hr = ZNTCanvas::BracketOpenNamedGroup(name, id);
    RETURN_IF_FAILED(hr);
    RETURN_IF_FAILED(WriteBracketOpen(ZNTF_BracketOpenNamedGroup, 1));
    m_Writer.WriteArgString(name);
    RETURN_IF_FAILED(m_Writer.Status());
    return hr;
}

HRESULT ZNTFileCanvas::BracketDummy(LONG* id) noexcept
{
    const HRESULT hr = ZNTCanvas::BracketDummy(id);
    if (FAILED(hr) || m_bInternalCall || m_PageState != PageState::Recording)
        return hr;
    // An inactive named group: the target pushes the same entry.
    RETURN_IF_FAILED(WriteBracketOpen(ZNTF_BracketOpenNamedGroup, 1));
    m_Writer.WriteArgString(nullptr);
    RETURN_IF_FAILED(m_Writer.Status());
    return hr;
}

HRESULT ZNTFileCanvas::WriteLayerEffects() noexcept
{
    Kw::ComPtr<IZNTLayerEffectList> list;
    RETURN_IF_FAILED(get_LayerEffectList(list.Put()));
    INT count = 0;
    if (list)
        RETURN_IF_FAILED(list->get_Count(&count));
    std::uint32_t effects = 0;
    for (INT i = 0; i < count; ++i) {
        tovuZNTLayerEffect effect{};
        RETURN_IF_FAILED(list->GetEffect(i, &effect));
        effects += effect != tovuZNTLayerEffectEmpty;
    }
    // The target keeps the last list it was given: a group without effects after
    // one with them says so with an empty list.
    if (effects == 0 && !m_bLayerEffectsWritten)
        return S_OK;
    m_Writer.WriteRecordHeader(ZNTF_LayerEffectList, 1);
    m_Writer.WriteArgUInt32(effects);
    for (INT i = 0; i < count; ++i) {
        tovuZNTLayerEffect effect{};
        RETURN_IF_FAILED(list->GetEffect(i, &effect));
        if (effect == tovuZNTLayerEffectEmpty)
            continue;
        m_Writer.WriteArgUInt32(static_cast<std::uint32_t>(effect));
        if (effect == tovuZNTLayerEffectBlur) {
            float radius = 0;
            RETURN_IF_FAILED(list->GetBlur(i, &radius));
            m_Writer.WriteArgDouble(radius);
        } else if (effect == tovuZNTLayerEffectDropShadow) {
            float radius = 0;
            INT x = 0, y = 0;
            Kw::ComPtr<IZNTColor> color;
            RETURN_IF_FAILED(list->GetDropShadow(i, &radius, &x, &y, color.Put()));
            const float values[] = {radius, static_cast<float>(x), static_cast<float>(y)};
            m_Writer.WriteArgFloatArray(values, 3);
            m_Writer.Latch(m_Storage.WriteColor(color.Get()));
        } else if (effect == tovuZNTLayerEffectBloom) {
            float values[3] = {};
            RETURN_IF_FAILED(list->GetBloom(i, &values[0], &values[1], &values[2]));
            m_Writer.WriteArgFloatArray(values, 3);
        } else {
            tovuZNTLayerEffect kind{};
            float amount = 0;
            RETURN_IF_FAILED(list->GetColorEffect(i, &kind, &amount));
            m_Writer.WriteArgDouble(amount);
        }
    }
    m_bLayerEffectsWritten = effects != 0;
    return m_Writer.Status();
}

HRESULT ZNTFileCanvas::BracketOpenIsolatedGroup(double opacity, tovuZNTGroupBlendingMode mode, LONG* id)
{
    RETURN_IF_FAILED(Gate());
    RETURN_IF_FAILED(WriteChangedState(false));
    const HRESULT hr = ZNTCanvas::BracketOpenIsolatedGroup(opacity, mode, id);
    RETURN_IF_FAILED(hr);
    RETURN_IF_FAILED(WriteLayerEffects());
    RETURN_IF_FAILED(WriteBracketOpen(ZNTF_BracketOpenIsolatedGroup, 2));
    m_Writer.WriteArgDouble(opacity);
    m_Writer.WriteArgUInt32(static_cast<std::uint32_t>(mode));
    // The group draws with state of its own.
    m_Written = {};
    RETURN_IF_FAILED(m_Writer.Status());
    return hr;
}

HRESULT ZNTFileCanvas::BracketOpenClippingDraw(tovuZNTClipCombineMode mode, LONG* id)
{
    RETURN_IF_FAILED(Gate());
    RETURN_IF_FAILED(WriteChangedState(false));
    const HRESULT hr = ZNTCanvas::BracketOpenClippingDraw(mode, id);
    RETURN_IF_FAILED(hr);
    RETURN_IF_FAILED(WriteBracketOpen(ZNTF_BracketOpenClippingDraw, 1));
    m_Writer.WriteArgUInt32(static_cast<std::uint32_t>(mode));
    RETURN_IF_FAILED(m_Writer.Status());
    return hr;
}

HRESULT ZNTFileCanvas::BracketOpenClippingStateImpl(LONG mode, LONG* id, bool internal) noexcept
{
    if (m_bInternalCall)
        return ZNTCanvas::BracketOpenClippingStateImpl(mode, id, internal);
    RETURN_IF_FAILED(Gate());
    RETURN_IF_FAILED(WriteChangedState(false));
    const HRESULT hr = ZNTCanvas::BracketOpenClippingStateImpl(mode, id, internal);
    RETURN_IF_FAILED(hr);
    RETURN_IF_FAILED(WriteBracketOpen(ZNTF_BracketOpenClippingState, 1));
    m_Writer.WriteArgUInt32(static_cast<std::uint32_t>(mode));
    RETURN_IF_FAILED(m_Writer.Status());
    return hr;
}

HRESULT ZNTFileCanvas::BracketColorSubstitutionImpl(IZNTColor* fill, IZNTColor* stroke, LONG* id) noexcept
{
    if (m_bInternalCall)
        return ZNTCanvas::BracketColorSubstitutionImpl(fill, stroke, id);
    RETURN_IF_FAILED(Gate());
    RETURN_IF_FAILED(WriteChangedState(false));
    const HRESULT hr = ZNTCanvas::BracketColorSubstitutionImpl(fill, stroke, id);
    RETURN_IF_FAILED(hr);
    RETURN_IF_FAILED(WriteBracketOpen(ZNTF_BracketOpenColorSubstitution, 2));
    m_Writer.Latch(m_Storage.WriteColor(fill));
    m_Writer.Latch(m_Storage.WriteColor(stroke));
    RETURN_IF_FAILED(m_Writer.Status());
    return hr;
}

HRESULT ZNTFileCanvas::BracketOpenNoOverlapMode(LONG* id)
{
    RETURN_IF_FAILED(Gate());
    RETURN_IF_FAILED(WriteChangedState(false));
    const HRESULT hr = ZNTCanvas::BracketOpenNoOverlapMode(id);
    RETURN_IF_FAILED(hr);
    RETURN_IF_FAILED(WriteBracketOpen(ZNTF_BracketOpenNoOverlapMode, 0));
    return hr;
}

HRESULT ZNTFileCanvas::BracketOpenGraphicState(LONG* id)
{
    RETURN_IF_FAILED(Gate());
    RETURN_IF_FAILED(WriteChangedState(false));
    // Its clipping-state bracket is opened again by the target's own open.
    const HRESULT hr = Internally(m_bInternalCall, [&] { return ZNTCanvas::BracketOpenGraphicState(id); });
    RETURN_IF_FAILED(hr);
    RETURN_IF_FAILED(WriteBracketOpen(ZNTF_BracketOpenGraphicState, 0));
    return hr;
}

HRESULT ZNTFileCanvas::BracketOpenWireMode(IZNTColor* color, LONG* id)
{
    RETURN_IF_FAILED(Gate());
    RETURN_IF_FAILED(WriteChangedState(false));
    const HRESULT hr = ZNTCanvas::BracketOpenWireMode(color, id);
    RETURN_IF_FAILED(hr);
    RETURN_IF_FAILED(WriteBracketOpen(ZNTF_BracketOpenWireMode, 1));
    m_Writer.Latch(m_Storage.WriteColor(color));
    RETURN_IF_FAILED(m_Writer.Status());
    return hr;
}

HRESULT ZNTFileCanvas::BracketOpenHaloMode(double width, IZNTColor* color, LONG* id)
{
    RETURN_IF_FAILED(Gate());
    RETURN_IF_FAILED(WriteChangedState(false));
    const HRESULT hr = ZNTCanvas::BracketOpenHaloMode(width, color, id);
    RETURN_IF_FAILED(hr);
    RETURN_IF_FAILED(WriteBracketOpen(ZNTF_BracketOpenHaloMode, 2));
    m_Writer.WriteArgDouble(width);
    m_Writer.Latch(m_Storage.WriteColor(color));
    RETURN_IF_FAILED(m_Writer.Status());
    return hr;
}

HRESULT ZNTFileCanvas::BracketOpenOverprint(LONG* id)
{
    RETURN_IF_FAILED(Gate());
    RETURN_IF_FAILED(WriteChangedState(false));
    const HRESULT hr = ZNTCanvas::BracketOpenOverprint(id);
    RETURN_IF_FAILED(hr);
    RETURN_IF_FAILED(WriteBracketOpen(ZNTF_BracketOpenOverprint, 0));
    return hr;
}

HRESULT ZNTFileCanvas::BracketClose(LONG id)
{
    if (m_bInternalCall)
        return ZNTCanvas::BracketClose(id);
    RETURN_IF_FAILED(Gate());
    m_nRolledBackBracket = -1;
    const HRESULT hr = Internally(m_bInternalCall, [&] { return ZNTCanvas::BracketClose(id); });
    RETURN_IF_FAILED(hr);
    // A bracket whose scope was cut away left no open record; the brackets below
    // it that this close closed still need their close record.
    if (id == -1 || (m_nRolledBackBracket >= 0 && m_nRolledBackBracket <= id))
        return hr;
    m_Writer.WriteRecordHeader(ZNTF_BracketClose, 1);
    m_Writer.WriteArgUInt64(static_cast<std::uint64_t>(static_cast<std::int64_t>(id)));
    m_Written = {};
    RETURN_IF_FAILED(m_Writer.Status());
    return hr;
}

HRESULT ZNTFileCanvas::InsertComment(LONG length, BYTE* data)
{
    RETURN_IF_FAILED(Gate());
    RETURN_IF_NULL(data);
    if (length == -1)
        length = static_cast<LONG>(std::strlen(reinterpret_cast<const char*>(data)));
    if (length < 16)
        return ZNT_E_VALUE_OUT_OF_RANGE;
    m_Writer.WriteRecordHeader(ZNTF_InsertComment, 1);
    m_Writer.WriteArgByteArray(data, static_cast<std::uint32_t>(length));
    return m_Writer.Status();
}

HRESULT ZNTFileCanvas::ClippingDrawOpenImpl(tovuZNTClipCombineMode) noexcept
{
    m_bInClippingDraw = true;
    return S_OK;
}

HRESULT ZNTFileCanvas::ClippingDrawCloseImpl() noexcept
{
    m_bInClippingDraw = false;
    return S_OK;
}

HRESULT ZNTFileCanvas::ClippingStateOpenImpl(LONG mode, bool internal) noexcept
{
    constexpr LONG kScopeMode = 3;
    ZNTCanvasDataBase& data = *GetCurrentData();
    ZNTFClipStateEntry entry{data.scissor, data.activeRect, mode};
    // The open record follows: a scope that is cut away takes it along.
    if (m_bOutputMode && mode == kScopeMode && m_PageState == PageState::Recording) {
        RETURN_IF_FAILED(Position(entry.position));
        entry.scope = true;
        entry.scopeHadDrawing = m_bScopeHasDrawing;
        entry.scopeNumber = m_Storage.Scope() + 1;
    }
    RETURN_IF_FAILED(Kw::Guard([&] {
        m_ClipStateStack.push_back(entry);
        return S_OK;
    }));
    // The graphic-state bracket's scope counts as drawn: it is never cut.
    if (entry.scope) {
        m_Storage.SetScope(entry.scopeNumber);
        m_bScopeHasDrawing = internal;
    }
    ScissorRectNeedsUpdate(true);
    return S_OK;
}

HRESULT ZNTFileCanvas::ClippingStateCloseImpl() noexcept
{
    ScissorRectNeedsUpdate(true);
    if (m_ClipStateStack.empty())
        return S_OK;
    const ZNTFClipStateEntry entry = m_ClipStateStack.back();
    m_ClipStateStack.pop_back();
    ZNTCanvasDataBase& data = *GetCurrentData();
    data.scissor = entry.scissor;
    data.activeRect = entry.activeRect;
    if (!entry.scope)
        return S_OK;
    if (m_bScopeHasDrawing)
        return S_OK;
    m_bScopeHasDrawing = entry.scopeHadDrawing;
    return RollBackScope(entry);
}

HRESULT ZNTFileCanvas::CreateCompatibleImageInternal(IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint,
    bool singleTile, bool asIs, IZNTCompatibleImage** compatibleImage) noexcept
{
    return Internally(m_bInternalCall, [&] {
        return ZNTCanvas::CreateCompatibleImageInternal(image, colorMap, tint, singleTile, asIs, compatibleImage);
    });
}

} // namespace ZNT::Recording
