/*
 * Uploads images as rasterizer textures, binds them for drawing and disposes of their handles.
 * Creation realises the image in the frame's pixel layout, gives it to the root rasterizer and
 * wraps the handle together with the canvas's ID, life tracker and channel count. Binding compares
 * ID and channel count with the canvas at hand before it touches any state. The destructor reaches
 * the canvas through the life tracker, so a texture may outlive the canvas it was made for.
 */
#include "raster/RasterTexture.h"

#include "raster/CompatibleImage.h"
#include "raster/QuadTree.h"
#include "raster/RasterCanvas.h"

#include <KwCore/Status.h>
#include <ZNTErrors.h>

#include <cmath>

namespace ZNT {

ZNTRasterizerTextureImpl::~ZNTRasterizerTextureImpl()
{
    // No reference is taken: a canvas that lives deletes the handle before its next drawing;
    // once it is gone, nothing draws with the texture any more and it goes at once.
    const bool queued = m_LifeTracker && m_LifeTracker->VisitCanvas([this](ZNTCanvas& canvas) {
        // The downcast holds because the tracker comes from the ZNTRasterCanvas that created the
        // texture.
        static_cast<ZNTRasterCanvas&>(canvas).QueueTextureForDeletion(m_Handle);
    });
    if (!queued)
        Raster::DeleteOrphanTexture(m_Handle);
}

// False has two meanings, told apart by result: S_OK means the texture does not fit this canvas
// and nothing was set, an error means the rasterizer refused a setting.
bool ZNTRasterizerTextureImpl::Apply(ZNTRasterCanvas& canvas, const Kestrum::Transformation2D& textureToDevice,
    tovuZNTTextureFilter filter, tovuZNTTextureWrapMode wrapX, tovuZNTTextureWrapMode wrapY, long option,
    HRESULT& result) noexcept
{
    result = S_OK;
    Raster::Rasterizer* rasterizer = canvas.GetRasterizer();
    if (canvas.GetID() != m_CanvasSerial || m_Handle == 0 || canvas.FrameChannels() != m_FrameChannels || !rasterizer)
        return false;
    rasterizer->SetTexture(m_Handle, &textureToDevice, &canvas);
    Kestrum::Transformation2D deviceToTexture;
    // Sampling goes from the device pixel back to the texture, hence the inverse: at a scale of 2,
    // device x 10 reads texture x 5.
    textureToDevice.Invert(deviceToTexture);
    bool accepted = rasterizer->SetTextureTransform(&deviceToTexture);
    // The setter stands left of the && so that it runs even after an earlier refusal.
    accepted = (filter == tovuZNTTextureFilterLow           ? rasterizer->SetTextureFilter(1, 1)
                       : filter == tovuZNTTextureFilterHigh ? rasterizer->SetTextureFilter(1, 2)
                                                            : rasterizer->SetTextureFilter(0, 0))
        && accepted;
    // Modes outside 1 to 3 become 0.
    const auto wrap = [](tovuZNTTextureWrapMode mode) { return mode >= 1 && mode <= 3 ? long{mode} : 0L; };
    accepted = rasterizer->SetTextureWrap(wrap(wrapX), wrap(wrapY)) && accepted;
    // A negative option restores the pair recorded at creation; other values replace the option
    // and leave the default alone.
    if (option < 0) {
        rasterizer->SetTextureDefaultOption(m_DefaultOption);
        rasterizer->SetTextureOption(m_Option);
    } else {
        rasterizer->SetTextureOption(option);
    }
    if (!accepted) {
        result = ZNT_E_TEXTURE_CREATION_FAILED;
        return false;
    }
    return true;
}

// Nothing is stored in texture until every step has succeeded, so on failure the caller finds null
// there.
HRESULT ZNTRasterCanvas::CreateRasterTextureImpl(
    IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint, bool asIs, RefObject** texture) noexcept
{
    if (!texture)
        return E_POINTER;
    *texture = nullptr;
    if (CheckCancelInc(1))
        return ZNT_E_CANCELED;
    Raster::Rasterizer* root = GetRasterizer(true);
    if (!root)
        return E_FAIL;
    Kw::ComPtr<IZNTCompatibleImage> made;
    RETURN_IF_FAILED(CreateCompatibleImageInternal(image, colorMap, tint, true, asIs, made.Put()));
    ZNTCompatibleImage* compatible = ZNTCompatibleImage::FromInterface(made.Get());
    if (!compatible)
        return E_FAIL;
    double width = 0, height = 0;
    RETURN_IF_FAILED(compatible->GetSize(&width, &height));
    // The sizes are narrowed to 32-bit signed integers below, and 2147483647 is the largest that
    // fits.
    if (width > 2147483647.0 || height > 2147483647.0)
        return ZNT_E_VALUE_OUT_OF_RANGE;
    const ZNT_BitmapHeader& header = compatible->DeviceHeader();
    if (!compatible->IsBitmap()
        || (header.format != ZNTBitmapFormat1Bit && header.format != ZNTBitmapFormat8BitB
            && header.format != ZNTBitmapFormatDevice))
        return E_FAIL;
    const auto kind = header.format == ZNTBitmapFormat1Bit ? Raster::SourceFormat::OneBit
        : header.format == ZNTBitmapFormat8BitB            ? Raster::SourceFormat::Indexed
                                                           : Raster::SourceFormat::Direct;
    const bool cmyk = m_RenderingType == tovuZNTColorSpaceTypeCMYK;
    const bool wide = m_Precision == tovuZNTColorPrecisionType16bit;
    const auto pixelCode = cmyk ? (wide ? Raster::PixelCode::Cmyk16 : Raster::PixelCode::Cmyk8)
                                : (wide ? Raster::PixelCode::Rgb16 : Raster::PixelCode::Rgb8);

    // The texture is the image's first tile, which with a single tile is all of it.
    QuadEnumerator tiles;
    tiles.InitQuadEnumerator(
        compatible, 0, 0, static_cast<std::int64_t>(width), static_cast<std::int64_t>(height), true);
    const QuadNode* tile = tiles.GetNextQuad();
    if (!tile)
        return E_FAIL;
    ImagePixels pixels;
    RETURN_IF_FAILED(InFrameLayout(*compatible, *tile, pixels));
    const Raster::PixelSize size{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
    // Pixels realised as they are keep straight alpha, for the material slot.
    const Raster::TextureHandle handle = root->CreateTexture(header.premultiplied != 0, &size, pixels.pixels,
        static_cast<std::uint32_t>(pixels.stride), static_cast<std::uint16_t>(pixelCode),
        static_cast<std::uint16_t>(kind), pixels.palette, compatible->PaletteCount());
    if (!handle)
        return E_OUTOFMEMORY;
    long defaultOption = 0, option = 0;
    root->GetTextureOptions(&defaultOption, &option);
    // The method is noexcept, so a failed allocation must come back as null. The first argument is
    // the byte size, so 100 rows of stride 400 count as 40000. Recording m_FrameChannels makes
    // Apply reject the texture once the frame has a different channel count.
    auto* made_texture = new (std::nothrow)
        ZNTRasterizerTextureImpl(static_cast<std::uint64_t>(height) * static_cast<std::uint64_t>(pixels.stride),
            GetID(), GetLifeTracker(), handle, defaultOption, option, m_FrameChannels);
    if (!made_texture) {
        // No object owns the handle yet, so it has to be released by hand.
        root->DeleteTexture(handle);
        return E_OUTOFMEMORY;
    }
    made_texture->SetAsIs(asIs);
    *texture = made_texture;
    return S_OK;
}

} // namespace ZNT
