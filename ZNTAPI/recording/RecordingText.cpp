// The text-object records of the recording canvas: creating, drawing, saving and
// destroying the canvas's current text object.
//
// The canvas core keeps the text object on this canvas as on any other, so that
// bounds, fit checks and path enumerations answer as they would when drawing. A
// player makes the same text object on its target from the recorded arguments.
#include "recording/RecordingCanvas.h"

#include <ZNTErrors.h>
#include <ZNTText.h>

namespace ZNT::Recording {

using Kestrum::DRect;
using Kestrum::Transformation2D;

namespace {

const Transformation2D& OrIdentity(const Transformation2D* transform) noexcept
{
    static const Transformation2D identity;
    return transform ? *transform : identity;
}

} // namespace

HRESULT ZNTFileCanvas::WriteTextObjectCreation(Opcode opcode, std::uint8_t arguments, IZNTFormattedText* text) noexcept
{
    RETURN_IF_FAILED(Gate());
    // A text object lays out under the transformations and settings of its creation.
    RETURN_IF_FAILED(WriteChangedState(false));
    if (!m_bInClippingDraw)
        MarkDrawing();
    m_Writer.WriteRecordHeader(opcode, arguments);
    m_Writer.Latch(m_Storage.WriteFormattedText(text));
    return m_Writer.Status();
}

HRESULT ZNTFileCanvas::TextObjectCreatePoint(IZNTFormattedText* text)
{
    RETURN_IF_FAILED(WriteTextObjectCreation(ZNTF_TextObjectCreatePoint, 1, text));
    // A point text is the rectangle text of its measured extent, unwrapped.
    DRect extent;
    if (text)
        RETURN_IF_FAILED(text->GetExtent(&extent, nullptr, nullptr));
    const bool empty = !text || extent.IsEmpty();
    return TextObjectCreateRect(text, empty ? 0.0 : extent.Width(), empty ? 0.0 : extent.Height(), VARIANT_FALSE);
}

HRESULT ZNTFileCanvas::TextObjectCreateRect(IZNTFormattedText* text, double width, double height, VARIANT_BOOL wrap)
{
    RETURN_IF_FAILED(WriteTextObjectCreation(ZNTF_TextObjectCreateRect, 4, text));
    m_Writer.WriteArgDouble(width);
    m_Writer.WriteArgDouble(height);
    m_Writer.WriteArgBool(wrap != VARIANT_FALSE);
    RETURN_IF_FAILED(m_Writer.Status());
    return ZNTCanvas::TextObjectCreateRect(text, width, height, wrap);
}

HRESULT ZNTFileCanvas::TextObjectCreateArea(
    IZNTFormattedText* text, IZNTMultiPath* area, Transformation2D* transform, VARIANT_BOOL wrap)
{
    RETURN_IF_FAILED(WriteTextObjectCreation(ZNTF_TextObjectCreateArea, 4, text));
    m_Writer.Latch(m_Storage.WriteMultiPath(area));
    m_Writer.WriteArgMatrix(OrIdentity(transform));
    m_Writer.WriteArgBool(wrap != VARIANT_FALSE);
    RETURN_IF_FAILED(m_Writer.Status());
    return ZNTCanvas::TextObjectCreateArea(text, area, transform, wrap);
}

HRESULT ZNTFileCanvas::TextObjectCreateCurve(
    IZNTFormattedText* text, IZNTPath* curve, Transformation2D* transform, VARIANT_BOOL mayPassEnd, VARIANT_BOOL wrap)
{
    RETURN_IF_FAILED(WriteTextObjectCreation(ZNTF_TextObjectCreateCurve, 5, text));
    m_Writer.Latch(m_Storage.WritePath(curve));
    m_Writer.WriteArgMatrix(OrIdentity(transform));
    m_Writer.WriteArgBool(mayPassEnd != VARIANT_FALSE);
    m_Writer.WriteArgBool(wrap != VARIANT_FALSE);
    RETURN_IF_FAILED(m_Writer.Status());
    return ZNTCanvas::TextObjectCreateCurve(text, curve, transform, mayPassEnd, wrap);
}

HRESULT ZNTFileCanvas::TextObjectCreateCurveSmooth(
    IZNTFormattedText* text, IZNTPath* curve, Transformation2D* transform, double offset)
{
    RETURN_IF_FAILED(WriteTextObjectCreation(ZNTF_TextObjectCreateCurveSmooth, 4, text));
    m_Writer.Latch(m_Storage.WritePath(curve));
    m_Writer.WriteArgMatrix(OrIdentity(transform));
    m_Writer.WriteArgDouble(offset);
    RETURN_IF_FAILED(m_Writer.Status());
    return ZNTCanvas::TextObjectCreateCurveSmooth(text, curve, transform, offset);
}

HRESULT ZNTFileCanvas::TextObjectBounds(double dx, double dy, DRect* bounds) noexcept
{
    bounds->SetEmpty();
    Kw::ComPtr<IZNTTextPathEnum> glyphs;
    RETURN_IF_FAILED(TextObjectPathEnumOffset(dx, dy, tovuZNTTextPathEnumOptsInkBoxes, glyphs.Put()));
    for (;;) {
        Kw::ComPtr<IZNTPath> path;
        VARIANT_BOOL valid = VARIANT_FALSE;
        RETURN_IF_FAILED(glyphs->GetNextPath(path.Put(), &valid));
        if (valid == VARIANT_FALSE)
            return S_OK;
        DRect glyph;
        RETURN_IF_FAILED(QueryBoundingBoxInPageUnits(path.Get(), tovuZNTPaintOpFillAndStroke, &glyph));
        Unite(*bounds, glyph);
    }
}

HRESULT ZNTFileCanvas::TextObjectDrawOffset(double dx, double dy, SHORT simpleDrawer, VARIANT_BOOL geometry)
{
    RETURN_IF_FAILED(Gate());
    // Refused as the core refuses it, so that no playback stops on it.
    VARIANT_BOOL exists = VARIANT_FALSE;
    if (FAILED(TextObjectExists(&exists)) || exists == VARIANT_FALSE)
        return ZNT_E_NO_TEXT_OBJECT;
    DRect bounds;
    // Glyph drawers may stroke as well as fill: the bounds allow for the pen.
    if (FAILED(TextObjectBounds(dx, dy, &bounds)))
        bounds.SetEmpty();
    RETURN_IF_FAILED(WriteChangedState(true));
    m_Writer.WriteRecordHeader(ZNTF_TextObjectDrawOffset, 4, bounds);
    m_Writer.WriteArgDouble(dx);
    m_Writer.WriteArgDouble(dy);
    m_Writer.WriteArgBool(simpleDrawer != 0);
    m_Writer.WriteArgBool(geometry != VARIANT_FALSE);
    RETURN_IF_FAILED(m_Writer.Status());
    UniteBounds(bounds);
    MarkDrawing();
    return S_OK;
}

HRESULT ZNTFileCanvas::TextObjectDrawCallback(tovuZNTPaintOp)
{
    return E_NOTIMPL;
}

HRESULT ZNTFileCanvas::TextObjectPush()
{
    RETURN_IF_FAILED(Gate());
    RETURN_IF_FAILED(ZNTCanvas::TextObjectPush());
    m_Writer.WriteRecordHeader(ZNTF_TextObjectPush, 0);
    KeepScope();
    return m_Writer.Status();
}

HRESULT ZNTFileCanvas::TextObjectPop()
{
    RETURN_IF_FAILED(Gate());
    RETURN_IF_FAILED(ZNTCanvas::TextObjectPop());
    m_Writer.WriteRecordHeader(ZNTF_TextObjectPop, 0);
    KeepScope();
    return m_Writer.Status();
}

HRESULT ZNTFileCanvas::TextObjectDestroy()
{
    RETURN_IF_FAILED(Gate());
    m_Writer.WriteRecordHeader(ZNTF_TextObjectDestroy, 0);
    KeepScope();
    RETURN_IF_FAILED(m_Writer.Status());
    return ZNTCanvas::TextObjectDestroy();
}

} // namespace ZNT::Recording
