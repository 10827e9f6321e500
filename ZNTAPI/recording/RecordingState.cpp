// The state records of the recording canvas: those written when the call is made
// (page orientation, active rectangle, clip combination, graphic-state pushes),
// and the canvas settings and fill effect that the drawing records bring up to date
// just ahead of themselves.
#include "recording/ObjectArguments.h"
#include "recording/RecordingCanvas.h"

#include <ZNTErrors.h>

#include <algorithm>

namespace ZNT::Recording {

using Kestrum::DRect;

HRESULT ZNTFileCanvas::Gate() const noexcept
{
    if (m_PageState != PageState::Recording)
        return STG_E_INVALIDFUNCTION;
    return AreResourcesFreed() ? E_FAIL : S_OK;
}

HRESULT ZNTFileCanvas::WriteChangedSettings() noexcept
{
    tovuZNTBlendingMode blending{};
    tovuZNTColorRenderingIntent intent{};
    VARIANT_BOOL compensation = VARIANT_FALSE, simpleText = VARIANT_FALSE;
    RETURN_IF_FAILED(get_BlendingMode(&blending));
    RETURN_IF_FAILED(get_RenderingIntent(&intent));
    RETURN_IF_FAILED(get_BlackPointCompensation(&compensation));
    RETURN_IF_FAILED(get_SimpleTextFormatting(&simpleText));
    auto writeUInt = [&](Opcode opcode, std::optional<std::uint32_t>& written, std::uint32_t value) {
        if (written != value) {
            m_Writer.WriteRecordHeader(opcode, 1);
            m_Writer.WriteArgUInt32(value);
            written = value;
        }
    };
    auto writeBool = [&](Opcode opcode, std::optional<bool>& written, bool value) {
        if (written != value) {
            m_Writer.WriteRecordHeader(opcode, 1);
            m_Writer.WriteArgBool(value);
            written = value;
        }
    };
    writeUInt(ZNTF_BlendingMode, m_Written.blendingMode, static_cast<std::uint32_t>(blending));
    writeUInt(ZNTF_RenderingIntent, m_Written.renderingIntent, static_cast<std::uint32_t>(intent));
    writeBool(ZNTF_BlackPointCompensation, m_Written.blackPointCompensation, compensation != VARIANT_FALSE);
    writeBool(ZNTF_SimpleTextFormatting, m_Written.simpleTextFormatting, simpleText != VARIANT_FALSE);
    return m_Writer.Status();
}

HRESULT ZNTFileCanvas::WriteChangedFillEffect(IZNTFill& fill) noexcept
{
    tovuZNTFillEffectType effect = tovuZNTFillEffectTypeNone;
    RETURN_IF_FAILED(fill.get_Effect(&effect));
    FillEffectValues now;
    now.effect = static_cast<std::uint32_t>(effect);
    if (effect != tovuZNTFillEffectTypeNone) {
        auto simple = Kw::QueryAs<IZNTSimpleFillEffect>(&fill);
        auto emboss = Kw::QueryAs<IZNTEmbossFillEffect>(&fill);
        auto softedge = Kw::QueryAs<IZNTSoftedgeFillEffect>(&fill);
        if (!simple || !emboss || !softedge)
            return E_NOINTERFACE;
        RETURN_IF_FAILED(simple->get_EffectBrush(now.effectBrush.Put()));
        if (now.effectBrush
            && (!Kw::QueryAs<IPersistStream>(now.effectBrush.Get())
                || !Kw::QueryAs<IZNTRasterTextureBrushElements>(now.effectBrush.Get())))
            return E_NOTIMPL;
        tovuZNTEmbossOptions embossOptions{};
        tovuZNTSoftedgeOptions softedgeOptions{};
        RETURN_IF_FAILED(simple->get_Radius(&now.radius));
        RETURN_IF_FAILED(emboss->get_Rotation(&now.rotation));
        RETURN_IF_FAILED(emboss->get_EmbossOptions(&embossOptions));
        RETURN_IF_FAILED(softedge->get_SoftedgeOptions(&softedgeOptions));
        now.embossOptions = static_cast<std::uint32_t>(embossOptions);
        now.softedgeOptions = static_cast<std::uint32_t>(softedgeOptions);
    }
    auto persist = Kw::QueryAs<IPersistStream>(now.effectBrush.Get());
    const bool brushChanged = persist && persist->IsDirty() == S_OK;
    if (m_Written.fillEffect == now && !brushChanged)
        return S_OK;
    // The values first: the effect then starts with all of them in place.
    if (effect != tovuZNTFillEffectTypeNone) {
        m_Writer.WriteRecordHeader(ZNTF_FillRadius, 1);
        m_Writer.WriteArgDouble(now.radius);
        m_Writer.WriteRecordHeader(ZNTF_FillRotation, 1);
        m_Writer.WriteArgDouble(now.rotation);
        m_Writer.WriteRecordHeader(ZNTF_FillEmbossOptions, 1);
        m_Writer.WriteArgUInt32(now.embossOptions);
        m_Writer.WriteRecordHeader(ZNTF_FillSoftedgeOptions, 1);
        m_Writer.WriteArgUInt32(now.softedgeOptions);
        if (now.effectBrush) {
            m_Writer.WriteRecordHeader(ZNTF_FillEffectBrush, 1);
            m_Writer.Latch(m_Storage.WriteBrush(now.effectBrush.As<IZNTBrush>().Get()));
        }
    }
    m_Writer.WriteRecordHeader(ZNTF_FillEffect, 1);
    m_Writer.WriteArgUInt32(now.effect);
    m_Written.fillEffect = now;
    return m_Writer.Status();
}

HRESULT ZNTFileCanvas::CheckPaintable(std::uint32_t op) noexcept
{
    if (!(op & tovuZNTPaintOpFill) || IsWireModeInt() || IsClippingDrawOpenInt())
        return S_OK;
    Kw::ComPtr<IZNTFill> fill;
    RETURN_IF_FAILED(get_Fill(fill.Put()));
    tovuZNTFillEffectType effect = tovuZNTFillEffectTypeNone;
    RETURN_IF_FAILED(fill->get_Effect(&effect));
    if (effect != tovuZNTFillEffectTypeEmboss)
        return S_OK;
    // An emboss takes its relief from the effect brush: without one a canvas
    // refuses the fill, and so would every playback.
    Kw::ComPtr<IZNTTextureBrush> brush;
    if (auto simple = Kw::QueryAs<IZNTSimpleFillEffect>(fill.Get()))
        RETURN_IF_FAILED(simple->get_EffectBrush(brush.Put()));
    return brush ? S_OK : E_FAIL;
}

HRESULT ZNTFileCanvas::put_BottomUpPage(VARIANT_BOOL bottomUp)
{
    RETURN_IF_FAILED(Gate());
    KeepScope();
    m_Writer.WriteRecordHeader(ZNTF_BottomUpPage, 1);
    m_Writer.WriteArgBool(bottomUp != VARIANT_FALSE);
    RETURN_IF_FAILED(m_Writer.Status());
    return ZNTCanvas::put_BottomUpPage(bottomUp);
}

HRESULT ZNTFileCanvas::SetActiveRectInDeviceUnits(DRect* rect)
{
    if (m_bInternalCall)
        return ZNTCanvas::SetActiveRectInDeviceUnits(rect);
    RETURN_IF_FAILED(Gate());
    // The stream has no null rectangle: the full page is the reset.
    if (!rect)
        return ResetActiveRect();
    m_Writer.WriteRecordHeader(ZNTF_SetActiveRectInDeviceUnits, 1);
    m_Writer.WriteArgDRect(*rect);
    RETURN_IF_FAILED(m_Writer.Status());
    return ZNTCanvas::SetActiveRectInDeviceUnits(rect);
}

HRESULT ZNTFileCanvas::ResetActiveRect()
{
    if (m_bInternalCall)
        return ZNTCanvas::ResetActiveRect();
    RETURN_IF_FAILED(Gate());
    m_Writer.WriteRecordHeader(ZNTF_ResetActiveRect, 0);
    RETURN_IF_FAILED(m_Writer.Status());
    return ZNTCanvas::ResetActiveRect();
}

HRESULT ZNTFileCanvas::SetClipCombineMode(tovuZNTClipCombineMode mode)
{
    if (m_bInternalCall)
        return S_OK;
    RETURN_IF_FAILED(Gate());
    // The modes the raster canvas accepts; others would stop every playback.
    switch (mode) {
    case tovuZNTClipCombineModeIntersect:
    case tovuZNTClipCombineModeUnion:
    case tovuZNTClipCombineModeXor:
    case tovuZNTClipCombineModeSubtract:
    case tovuZNTClipCombineModeReplace:
        break;
    default:
        return E_INVALIDARG;
    }
    // Inside a clipping draw the raster canvas ignores the mode; so does playback.
    KeepScope();
    m_Writer.WriteRecordHeader(ZNTF_SetClipCombineMode, 1);
    m_Writer.WriteArgUInt32(static_cast<std::uint32_t>(mode));
    return m_Writer.Status();
}

HRESULT ZNTFileCanvas::GSParamsPush(LONG mask)
{
    if (m_bInternalCall)
        return ZNTCanvas::GSParamsPush(mask);
    RETURN_IF_FAILED(Gate());
    // The target pushes the state the stream said: it must say the canvas's now, or
    // a value written after the pop could be one the target ignores (blending
    // inside a colour substitution) and the pop's restored state would differ.
    RETURN_IF_FAILED(WriteChangedState(false));
    RETURN_IF_FAILED(ZNTCanvas::GSParamsPush(mask));
    KeepScope();
    m_Writer.WriteRecordHeader(ZNTF_GSParamsPush, 1);
    m_Writer.WriteArgUInt64(static_cast<std::uint32_t>(mask));
    return m_Writer.Status();
}

HRESULT ZNTFileCanvas::GSParamsPop()
{
    if (m_bInternalCall)
        return ZNTCanvas::GSParamsPop();
    RETURN_IF_FAILED(Gate());
    // A pop with nothing to pop (S_FALSE) changes nothing: it has no record, so that
    // the target never pops what the recording did not push.
    const HRESULT hr = ZNTCanvas::GSParamsPop();
    if (hr != S_OK)
        return hr;
    KeepScope();
    m_Writer.WriteRecordHeader(ZNTF_GSParamsPop, 0);
    // The target is back at the state of its push, which the stream may not have
    // said in full.
    m_Written = {};
    return m_Writer.Status();
}

HRESULT ZNTFileCanvas::FillTriangles(
    tovuZNTTriangleType type, LONG count, Kestrum::DPoint* points, LONG valueCount, float* values)
{
    RETURN_IF_FAILED(Gate());
    RETURN_IF_FAILED(CheckDrawTriangles(type, count, points));
    if (valueCount < 0 || (valueCount > 0 && !values))
        return E_INVALIDARG;
    RETURN_IF_FAILED(WriteChangedState(true));
    DRect bounds;
    bounds.SetEmpty();
    if (count > 0) {
        bounds.SetFromPoints(points, static_cast<unsigned>(count));
        Kestrum::Transformation2D world;
        RETURN_IF_FAILED(TransformQuery(&world));
        world.TransformRect(bounds);
    }
    m_Writer.WriteRecordHeader(ZNTF_FillTriangles, 3, bounds);
    m_Writer.WriteArgUInt32(static_cast<std::uint32_t>(type));
    m_Writer.WriteArgPointArray(points, static_cast<std::uint32_t>(count));
    m_Writer.WriteArgFloatArray(values, static_cast<std::uint32_t>(valueCount));
    RETURN_IF_FAILED(m_Writer.Status());
    UniteBounds(bounds);
    MarkDrawing();
    return S_OK;
}

} // namespace ZNT::Recording
