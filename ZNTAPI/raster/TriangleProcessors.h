// The two ways triangles of the geometry library reach the rasterizer.
//
// Strokes and widened outlines come as plain triangles in large batches; they add to the
// rasterizer's pending coverage, so all batches of one outline form one paint. Emboss and
// soft-edge bands come as textured triangles with depth in small batches, so that a cancel
// request is noticed while a large band is drawn.
#pragma once

#include <Kestrum/TriangleList.h>
#include <ZNTRasterizer/Rasterizer.h>

#include <cstdint>

class CancelTrackerSupport;

namespace ZNT {

class ZNTRasterCanvas;

class TriangleProcessorForDrawing final : public Kestrum::TriangleProcessor
{
public:
    explicit TriangleProcessorForDrawing(ZNTRasterCanvas& canvas) noexcept
        : m_Canvas(canvas)
    { }

    std::uint32_t GetMaxBatchSize() override { return kMaxBatchSize; }
    // Draws the batch on the canvas's current rasterizer while the stroke switch is on;
    // E_OUTOFMEMORY when the canvas's triangle scratch cannot be had.
    HRESULT ProcessBatch(Kestrum::TriangleList* batch) override;

    static constexpr std::uint32_t kMaxBatchSize = 10000;

private:
    ZNTRasterCanvas& m_Canvas;
};

class LocalTriangleProcessorZ final : public Kestrum::TexturedTriangleProcessor
{
public:
    // Keeps the canvas's current rasterizer; draws only while the canvas's depth-triangle
    // switch was on at creation.
    explicit LocalTriangleProcessorZ(ZNTRasterCanvas& canvas) noexcept;

    std::uint32_t GetMaxBatchSize() override { return kMaxBatchSize; }
    // ZNT_E_CANCELED when the canvas was cancelled; the tracker is asked every fifth batch.
    HRESULT ProcessBatch(Kestrum::TriangleList* triangles, Kestrum::TriangleList* textureTriangles) override;

    static constexpr std::uint32_t kMaxBatchSize = 100;

private:
    Raster::Rasterizer* m_pRasterizer;
    CancelTrackerSupport& m_Cancel;
    std::int32_t m_BatchCounter = 0;
    bool m_bEnabled;
};

} // namespace ZNT
