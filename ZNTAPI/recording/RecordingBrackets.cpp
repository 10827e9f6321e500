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
    RETURN_IF_FAILED(WriteChangedState(0));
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
    RETURN_IF_FAILED(WriteChangedState(0));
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
    RETURN_IF_FAILED(WriteChangedState(0));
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
    RETURN_IF_FAILED(WriteChangedState(0));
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
    RETURN_IF_FAILED(WriteChangedState(0));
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
    RETURN_IF_FAILED(WriteChangedState(0));
    const HRESULT hr = ZNTCanvas::BracketOpenNoOverlapMode(id);
    RETURN_IF_FAILED(hr);
    RETURN_IF_FAILED(WriteBracketOpen(ZNTF_BracketOpenNoOverlapMode, 0));
    return hr;
}

HRESULT ZNTFileCanvas::BracketOpenGraphicState(LONG* id)
{
    RETURN_IF_FAILED(Gate());
    RETURN_IF_FAILED(WriteChangedState(0));
    // Its clipping-state bracket is opened again by the target's own open.
    const HRESULT hr = Internally(m_bInternalCall, [&] { return ZNTCanvas::BracketOpenGraphicState(id); });
    RETURN_IF_FAILED(hr);
    RETURN_IF_FAILED(WriteBracketOpen(ZNTF_BracketOpenGraphicState, 0));
    return hr;
}

HRESULT ZNTFileCanvas::BracketOpenWireMode(IZNTColor* color, LONG* id)
{
    RETURN_IF_FAILED(Gate());
    RETURN_IF_FAILED(WriteChangedState(0));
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
    RETURN_IF_FAILED(WriteChangedState(0));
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
    RETURN_IF_FAILED(WriteChangedState(0));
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
    const HRESULT hr = Internally(m_bInternalCall, [&] { return ZNTCanvas::BracketClose(id); });
    RETURN_IF_FAILED(hr);
    if (id == -1)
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

HRESULT ZNTFileCanvas::ClippingStateOpenImpl(LONG mode, bool) noexcept
{
    ZNTCanvasDataBase& data = *GetCurrentData();
    return Kw::Guard([&] {
        m_ClipStateStack.push_back({data.scissor, data.activeRect, mode});
        ScissorRectNeedsUpdate(true);
        return S_OK;
    });
}

HRESULT ZNTFileCanvas::ClippingStateCloseImpl() noexcept
{
    if (!m_ClipStateStack.empty()) {
        ZNTCanvasDataBase& data = *GetCurrentData();
        data.scissor = m_ClipStateStack.back().scissor;
        data.activeRect = m_ClipStateStack.back().activeRect;
        m_ClipStateStack.pop_back();
    }
    ScissorRectNeedsUpdate(true);
    return S_OK;
}

} // namespace ZNT::Recording
