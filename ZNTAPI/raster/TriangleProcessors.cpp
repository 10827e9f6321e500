/*
 * Passes batches of triangles from the geometry library to the canvas's rasterizer.
 * TriangleProcessorForDrawing asks the canvas for its rasterizer at each batch it draws, whereas
 * LocalTriangleProcessorZ keeps the one it found at creation and also polls for cancellation. In
 * both, a missing rasterizer or a switch that is off is no error: the triangles are just not
 * drawn.
 */
#include "raster/TriangleProcessors.h"

#include "raster/RasterCanvas.h"

#include <ZNTErrors.h>

namespace ZNT {

HRESULT TriangleProcessorForDrawing::ProcessBatch(Kestrum::TriangleList* batch)
{
    if (!batch || batch->IsEmpty())
        return S_OK;
    Kestrum::DPoint* scratch = m_Canvas.EnsureTriangleScratch();
    if (!scratch)
        return E_OUTOFMEMORY;
    if (!m_Canvas.GetProfilerSwitch(kStrokeSwitch))
        return S_OK;
    if (auto* rasterizer = m_Canvas.GetRasterizer())
        rasterizer->DrawTriangleBatch(batch, scratch, ZNTRasterCanvas::kTriangleScratchCapacity);
    return S_OK;
}

LocalTriangleProcessorZ::LocalTriangleProcessorZ(ZNTRasterCanvas& canvas) noexcept
    : m_pRasterizer(canvas.GetRasterizer())
    , m_Cancel(canvas)
    , m_bEnabled(canvas.GetProfilerSwitch(kDrawTrianglesZSwitch) != 0)
{ }

HRESULT LocalTriangleProcessorZ::ProcessBatch(Kestrum::TriangleList* triangles, Kestrum::TriangleList* textureTriangles)
{
    if (!triangles || !textureTriangles || textureTriangles->IsEmpty())
        return S_OK;
    // The counter moves by a full batch each time, so the tracker is asked at the sixth
    // batch and at every fifth after it.
    if (m_BatchCounter > 4 * static_cast<std::int32_t>(kMaxBatchSize)) {
        m_BatchCounter = 0;
        if (m_Cancel.IsCanceled())
            return ZNT_E_CANCELED;
    }
    m_BatchCounter += kMaxBatchSize;
    if (m_bEnabled && m_pRasterizer)
        m_pRasterizer->DrawTriangleListZT(*triangles, *textureTriangles);
    // Counts the triangles handed in, whether or not they were drawn; relaxed order is enough for
    // a plain total.
    ZNTRasterCanvas::EmbossTriangleCounter.fetch_add(triangles->Count(), std::memory_order_relaxed);
    return S_OK;
}

} // namespace ZNT
