// The canvas that measures and tests without drawing: it keeps transformations,
// brackets and graphic states, answers bounding boxes and scissor rectangles and runs
// stroke tests, with no device behind it. The engine makes it for descriptors of
// type 20.
#pragma once

#include "canvas/Canvas.h"

namespace ZNT {

class ZNTInformationCanvas final : public ZNTCanvas
{
public:
    // The caller reads CreationResult before handing the canvas out.
    ZNTInformationCanvas(IZNTEngine* engine, IZNTCanvasDescriptor* descriptor) noexcept;

    const WCHAR* GetClassNameW() const noexcept override { return u"ZNTInformationCanvas"; }

    HRESULT CreateCompatibleCanvas(IZNTCanvas2** canvas) override;
    HRESULT FlushAll(SHORT wait, SHORT convert) override;
    HRESULT FlushRect(RECT* rect, SHORT wait, SHORT convert) override;
    HRESULT FlushRectAsync(RECT* rect, SHORT wait, IZNTAsyncCallback* callback) override;
    HRESULT DrawPath(IZNTPath* path, tovuZNTPaintOp op) override;
    HRESULT DrawMultiPath(IZNTMultiPath* multiPath, tovuZNTPaintOp op) override;
    HRESULT SetClipCombineMode(tovuZNTClipCombineMode mode) override;
    HRESULT DrawCompatibleImage(IZNTCompatibleImage* image, LONG x, LONG y, LONG width, LONG height,
        Kestrum::DRect* target, tovuZNTTextureFilter filter) override;
    HRESULT put_BlendingMode(tovuZNTBlendingMode mode) override;
    HRESULT get_BlendingMode(tovuZNTBlendingMode* mode) override;
    HRESULT GetInternalData(LONG** data) override;

protected:
    HRESULT ClippingDrawOpenImpl(tovuZNTClipCombineMode mode) noexcept override;
    HRESULT ClippingDrawCloseImpl() noexcept override;
    HRESULT ClippingStateCloseImpl() noexcept override;
    HRESULT ClippingStateOpenImpl(LONG mode, bool internal) noexcept override;
    HRESULT RealizeStrokeImpl(RefObject** realized) noexcept override;
    HRESULT RealizeFillImpl(RefObject** realized) noexcept override;
};

} // namespace ZNT
