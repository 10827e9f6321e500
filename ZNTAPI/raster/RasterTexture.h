// An image converted once into a texture of one raster canvas, so that texture brushes
// and fill effects can paint with it many times.
//
// The texture cache may drop the last reference on any thread, so a texture never deletes
// its rasterizer texture itself: it hands the handle back to its canvas, which deletes it
// before its next drawing.
#pragma once

#include "canvas/CanvasData.h"

#include <Kestrum/Geometry.h>
#include <ZNTAPILib/RefObject.h>
#include <ZNTBrushes.h>
#include <ZNTRasterizer/RasterTypes.h>

#include <cstdint>

namespace ZNT {

class ZNTRasterCanvas;

class ZNTRasterTextureImpl : public RefObject
{
public:
    // Binds the texture to canvas's current rasterizer with textureToDevice (texture pixels
    // to tile pixels). False with result S_OK when the texture belongs to another canvas (or
    // to an older layout of this one's frame); false with ZNT_E_TEXTURE_CREATION_FAILED
    // when the rasterizer refuses a setting. A negative option restores the texture options
    // the rasterizer had when the texture was made.
    virtual bool Apply(ZNTRasterCanvas& canvas, const Kestrum::Transformation2D& textureToDevice,
        tovuZNTTextureFilter filter, tovuZNTTextureWrapMode wrapX, tovuZNTTextureWrapMode wrapY, long option,
        HRESULT& result) noexcept = 0;
    virtual Raster::TextureHandle GetTextureHandle() const noexcept = 0;

    // Memory the texture stands for, bytes; the texture cache accounts with it.
    std::uint64_t ByteSize() const noexcept { return m_ByteSize; }
    // Made from the image's own colours, not converted for the canvas.
    bool IsAsIs() const noexcept { return m_bAsIs; }
    void SetAsIs(bool asIs) noexcept { m_bAsIs = asIs; }

protected:
    ZNTRasterTextureImpl(
        std::uint64_t byteSize, std::uint64_t canvasSerial, SmartRefObject<ZNTCanvasLifeTracker> lifeTracker) noexcept
        : m_ByteSize(byteSize)
        , m_CanvasSerial(canvasSerial)
        , m_LifeTracker(std::move(lifeTracker))
    { }
    ~ZNTRasterTextureImpl() override = default;

    std::uint64_t m_ByteSize;
    std::uint64_t m_CanvasSerial;
    SmartRefObject<ZNTCanvasLifeTracker> m_LifeTracker;
    bool m_bAsIs = false;
};

class ZNTRasterizerTextureImpl final : public ZNTRasterTextureImpl
{
public:
    // handle: never 0. frameChannels: the channels of the canvas's frame the texture's pixels
    // were laid out for (spot channels grow it).
    ZNTRasterizerTextureImpl(std::uint64_t byteSize, std::uint64_t canvasSerial,
        SmartRefObject<ZNTCanvasLifeTracker> lifeTracker, Raster::TextureHandle handle, long defaultOption, long option,
        int frameChannels) noexcept
        : ZNTRasterTextureImpl(byteSize, canvasSerial, std::move(lifeTracker))
        , m_Handle(handle)
        , m_DefaultOption(defaultOption)
        , m_Option(option)
        , m_FrameChannels(frameChannels)
    { }

    bool Apply(ZNTRasterCanvas& canvas, const Kestrum::Transformation2D& textureToDevice, tovuZNTTextureFilter filter,
        tovuZNTTextureWrapMode wrapX, tovuZNTTextureWrapMode wrapY, long option, HRESULT& result) noexcept override;
    Raster::TextureHandle GetTextureHandle() const noexcept override { return m_Handle; }

private:
    ~ZNTRasterizerTextureImpl() override;

    Raster::TextureHandle m_Handle;
    long m_DefaultOption;
    long m_Option;
    int m_FrameChannels;
};

// A counted reference to a texture.
using RasterTextureRef = SmartRefObject<ZNTRasterTextureImpl>;

} // namespace ZNT
