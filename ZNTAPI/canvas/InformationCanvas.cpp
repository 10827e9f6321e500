/*
 * Answers the device-bound canvas calls without doing any work. Drawing, flushing and clipping
 * return S_FALSE, which is a success code, so callers that test with FAILED carry on as if the
 * call had worked. Since such callers may go on to read their out parameters, the methods that
 * have one write null or a default to it first.
 */
#include "canvas/InformationCanvas.h"

#include <new>

namespace ZNT {

// The data block is allocated without throwing, so the base constructor may be handed null when
// memory is short.
ZNTInformationCanvas::ZNTInformationCanvas(IZNTEngine* engine, IZNTCanvasDescriptor* descriptor) noexcept
    : ZNTCanvas(engine, descriptor, new (std::nothrow) ZNTCanvasDataBase)
{ }

HRESULT ZNTInformationCanvas::CreateCompatibleCanvas(IZNTCanvas2** canvas)
{
    // Null tells a caller that only tests for failure that no canvas was made.
    if (canvas)
        *canvas = nullptr;
    return S_FALSE;
}

HRESULT ZNTInformationCanvas::FlushAll(SHORT, SHORT)
{
    return S_FALSE;
}

HRESULT ZNTInformationCanvas::FlushRect(RECT*, SHORT, SHORT)
{
    return S_FALSE;
}

HRESULT ZNTInformationCanvas::FlushRectAsync(RECT*, SHORT, IZNTAsyncCallback*)
{
    return S_FALSE;
}

HRESULT ZNTInformationCanvas::DrawPath(IZNTPath*, tovuZNTPaintOp)
{
    return S_FALSE;
}

HRESULT ZNTInformationCanvas::DrawMultiPath(IZNTMultiPath*, tovuZNTPaintOp)
{
    return S_FALSE;
}

HRESULT ZNTInformationCanvas::SetClipCombineMode(tovuZNTClipCombineMode)
{
    return S_FALSE;
}

HRESULT ZNTInformationCanvas::DrawCompatibleImage(
    IZNTCompatibleImage*, LONG, LONG, LONG, LONG, Kestrum::DRect*, tovuZNTTextureFilter)
{
    return S_FALSE;
}

// The blending mode is neither kept nor reported; the getter still writes the
// default, as callers read the value whatever the status.
HRESULT ZNTInformationCanvas::put_BlendingMode(tovuZNTBlendingMode)
{
    return S_FALSE;
}

HRESULT ZNTInformationCanvas::get_BlendingMode(tovuZNTBlendingMode* mode)
{
    if (mode)
        *mode = tovuZNTBlendingModeNormal;
    return S_FALSE;
}

// No device data: null, so that a player that tests the pointer finds none.
HRESULT ZNTInformationCanvas::GetInternalData(LONG** data)
{
    if (data)
        *data = nullptr;
    return S_FALSE;
}

// The four clipping hooks also report S_FALSE, so a bracket is not broken off for want of a
// device.
HRESULT ZNTInformationCanvas::ClippingDrawOpenImpl(tovuZNTClipCombineMode) noexcept
{
    return S_FALSE;
}

HRESULT ZNTInformationCanvas::ClippingDrawCloseImpl() noexcept
{
    return S_FALSE;
}

HRESULT ZNTInformationCanvas::ClippingStateCloseImpl() noexcept
{
    return S_FALSE;
}

HRESULT ZNTInformationCanvas::ClippingStateOpenImpl(LONG, bool) noexcept
{
    return S_FALSE;
}

// Unlike the drawing calls, realizing reports S_OK: having no realized object is the normal result
// here, and null stands for it. The fill does the same.
HRESULT ZNTInformationCanvas::RealizeStrokeImpl(RefObject** realized) noexcept
{
    if (realized)
        *realized = nullptr;
    return S_OK;
}

HRESULT ZNTInformationCanvas::RealizeFillImpl(RefObject** realized) noexcept
{
    if (realized)
        *realized = nullptr;
    return S_OK;
}

} // namespace ZNT
