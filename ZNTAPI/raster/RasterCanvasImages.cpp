// Compatible images on the raster canvas: realised once for the canvas, then drawn
// through the rasterizer's image drawing with a transformation that maps the chosen
// image pixels onto the destination rectangle.
#include "canvas/CanvasCreation.h"
#include "raster/CompatibleImage.h"
#include "raster/RasterCanvas.h"

#include <KwCore/Status.h>
#include <ZNTErrors.h>

namespace ZNT {

namespace {

// The rasterizer's source format of a stored header format; false when not drawable.
bool SourceFormatOf(std::uint8_t format, Raster::SourceFormat& sourceFormat) noexcept
{
    switch (format) {
    case ZNTBitmapFormat1Bit:
        sourceFormat = Raster::SourceFormat::OneBit;
        return true;
    case ZNTBitmapFormat8BitB:
        sourceFormat = Raster::SourceFormat::Indexed;
        return true;
    case ZNTBitmapFormatDevice:
        sourceFormat = Raster::SourceFormat::Direct;
        return true;
    default:
        return false;
    }
}

// Gives the scale and shift that carry one rectangle onto another. From (10,20)-(30,60) to
// (100,100)-(200,300), a = 100/20 = 5 and d = 200/40 = 5, then tx = 100 - 5*10 = 50 and ty = 100 -
// 5*20 = 0, so x = 30 lands on 200. An empty or flat rectangle gives the all-zero transformation,
// which also keeps the divisions below away from zero.
Kestrum::Transformation2D RectToRect(const Kestrum::DRect& from, const Kestrum::DRect& to) noexcept
{
    Kestrum::Transformation2D t{0, 0, 0, 0, 0, 0};
    if (from.IsEmpty() || to.IsEmpty() || from.Width() == 0 || from.Height() == 0)
        return t;
    t.a = to.Width() / from.Width();
    t.d = to.Height() / from.Height();
    t.tx = to.xmin - t.a * from.xmin;
    t.ty = to.ymin - t.d * from.ymin;
    return t;
}

// The product applies inner first and outer second, so the order of the arguments matters. The
// members are listed row by row, as a, b, tx, c, d, ty, and every braced initialiser in this file
// has to follow that order.
Kestrum::Transformation2D Multiply(
    const Kestrum::Transformation2D& outer, const Kestrum::Transformation2D& inner) noexcept
{
    return {outer.a * inner.a + outer.b * inner.c, outer.a * inner.b + outer.b * inner.d,
        outer.a * inner.tx + outer.b * inner.ty + outer.tx, outer.c * inner.a + outer.d * inner.c,
        outer.c * inner.b + outer.d * inner.d, outer.c * inner.tx + outer.d * inner.ty + outer.ty};
}

} // namespace

namespace {

// Compatible images of any canvas: the image realised for the canvas's descriptor. The
// canvas core of every other kind of canvas (recordings) reaches it as a service.
HRESULT MakeCompatibleImage(ZNTCanvas& canvas, IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint,
    bool singleTile, bool asIs, IZNTCompatibleImage** compatibleImage) noexcept
{
    if (!Kw::ClearOut(compatibleImage))
        return E_POINTER;
    RETURN_IF_NULL(image);
    // Making and realising the object may throw, and an exception that left this noexcept function
    // would end the process, so both run inside the guard.
    return Kw::Guard([&]() -> HRESULT {
        auto created = Kw::MakeObject<ZNTCompatibleImage>();
        // A failed realisation leaves the caller's pointer cleared and the half-made object goes
        // with its holder. Only a fully realised image is detached, which passes its reference to
        // the caller.
        RETURN_IF_FAILED(created->Realize(canvas, image, colorMap, tint, singleTile, asIs));
        *compatibleImage = created.Detach();
        return S_OK;
    });
}

// The constant exists for its initialiser: the lambda runs during static initialisation and enters
// MakeCompatibleImage as a service. The order of static initialisation between source files is not
// fixed, so RegisterCanvasServices must work before other files' globals are ready.
const bool kCompatibleImagesRegistered = [] {
    CanvasServices services;
    services.makeCompatibleImage = &MakeCompatibleImage;
    RegisterCanvasServices(services);
    return true;
}();

} // namespace

HRESULT ZNTRasterCanvas::CreateCompatibleImageInternal(IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint,
    bool singleTile, bool asIs, IZNTCompatibleImage** compatibleImage) noexcept
{
    // The out pointer is cleared before the canvas is examined, so a caller that gets E_FAIL from
    // a freed canvas still finds null in it.
    if (!Kw::ClearOut(compatibleImage))
        return E_POINTER;
    if (AreResourcesFreed())
        return E_FAIL;
    const EngineLock lock(*GetZNTEnginePtr());
    return MakeCompatibleImage(*this, image, colorMap, tint, singleTile, asIs, compatibleImage);
}

// Checks the image, settles the canvas state, builds one transformation from image pixels to frame
// pixels and then draws tile by tile. The early returns come in a fixed order: argument errors
// first, then the modes that replace the image by a box, then images without pixels, which their
// decoder draws.
HRESULT ZNTRasterCanvas::DrawCompatibleImage(IZNTCompatibleImage* image, LONG sourceX, LONG sourceY, LONG sourceWidth,
    LONG sourceHeight, Kestrum::DRect* destination, tovuZNTTextureFilter filter)
{
    if (AreResourcesFreed())
        return E_FAIL;
    if (!image || !destination)
        return E_POINTER;
    const EngineLock lock(*GetZNTEnginePtr());
    VARIANT_BOOL compatible = VARIANT_FALSE;
    if (FAILED(image->IsCompatible(this, &compatible)) || compatible == VARIANT_FALSE)
        return ZNT_E_INCOMPATIBLE_IMAGE;
    // IsCompatible answers through the interface, but the header, tiles and palette used below
    // belong to the concrete class, so an image that does not convert to it is refused as well.
    ZNTCompatibleImage* realised = ZNTCompatibleImage::FromInterface(image);
    if (!realised)
        return ZNT_E_INCOMPATIBLE_IMAGE;
    const Kestrum::DRect target = *destination;
    // A flat destination is a success with nothing drawn. The source rectangle has not been
    // checked at this point, so a bad one goes unreported here.
    if (target.IsEmpty() || target.Width() == 0 || target.Height() == 0)
        return S_OK;

    if (IsWireModeInt() || IsHaloModeInt()) {
        // The image becomes a crossed box.
        Kestrum::DPoint corners[4] = {{target.xmin, target.ymin}, {target.xmax, target.ymax},
            {target.xmax, target.ymin}, {target.xmin, target.ymax}};
        RETURN_IF_FAILED(DrawLine(&corners[0], &corners[1]));
        RETURN_IF_FAILED(DrawLine(&corners[2], &corners[3]));
        Kestrum::DRect box = target;
        return DrawRectangle(&box,
            IsWireModeInt() ? tovuZNTPaintOpStroke
                            : static_cast<tovuZNTPaintOp>(tovuZNTPaintOpFill | tovuZNTPaintOpStroke));
    }

    Raster::SourceFormat sourceFormat = Raster::SourceFormat::Direct;
    const ZNT_BitmapHeader& header = realised->DeviceHeader();
    if (realised->IsBitmap()) {
        // The sums are taken in 64 bits because two LONGs can overflow: sourceX = 2147483647 with
        // a width of 1 would wrap in 32 bits and slip past the comparison with the header. The
        // check covers bitmaps only; the decoder path further down does not use the source
        // rectangle.
        const std::int64_t right = std::int64_t{sourceX} + sourceWidth, bottom = std::int64_t{sourceY} + sourceHeight;
        if (sourceX < 0 || sourceY < 0 || sourceWidth <= 0 || sourceHeight <= 0 || right > header.width
            || bottom > header.height)
            return ZNT_E_VALUE_OUT_OF_RANGE;
        if (!SourceFormatOf(header.format, sourceFormat))
            return E_FAIL;
    }
    // The transformation and the scissor are brought up to date before the waiting rasterizer work
    // runs, as that work may include the depth clear of an open z-buffer bracket, which has to
    // precede the first drawing. Calls refused above never get here and so leave that clear
    // waiting.
    RealizeTransform();
    UpdateScissorRect();
    ApplyPendingRasterizerState(nullptr);
    // While a clipping draw is open only the shape counts, so the filled destination box stands in
    // for the image.
    if (IsClippingDrawOpenInt()) {
        Kestrum::DRect box = target;
        return DrawRectangle(&box, tovuZNTPaintOpFill);
    }
    // A copy of the destination is taken to device space just to test it against the scissor; the
    // drawing itself goes on using target.
    Kestrum::DRect inDevice = target;
    GetWPTransform().TransformRect(inDevice);
    if (!CanDrawPath() || !inDevice.Intersect(GetCurrentData()->effectiveScissor))
        return S_OK;
    // Images that are not rasters are drawn by their decoder, when it can.
    if (!realised->IsBitmap()) {
        // Having no decoder, or one that cannot draw, counts as success with nothing painted. Only
        // a failure to fetch the source image, or of the drawing itself, is reported.
        Kw::ComPtr<IZNTImage> source;
        RETURN_IF_FAILED(realised->get_Image(source.Put()));
        Kw::ComPtr<IUnknown> decoder;
        if (!source || FAILED(source->get_Decoder(decoder.Put())))
            return S_OK;
        const auto drawer = Kw::QueryAs<IZNTImageBoundsProvider>(decoder.Get());
        Kestrum::DRect destination = target;
        return drawer ? drawer->Draw(this, &destination) : S_OK;
    }

    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    const Kestrum::DRect sourceRect(
        sourceX, sourceY, std::int64_t{sourceX} + sourceWidth, std::int64_t{sourceY} + sourceHeight);
    Kestrum::Transformation2D toDestination = RectToRect(sourceRect, target);
    // On a bottom-up page the first image row belongs at the top, which is ymax, so the rows are
    // mirrored within the source rectangle before they are mapped. With sourceY = 10 and
    // sourceHeight = 20 the flip is y -> 40 - y, which swaps 10 and 30 and keeps the rectangle in
    // place.
    if (IsBottomUpPage()) {
        const Kestrum::Transformation2D flip{1, 0, 0, 0, -1, 2.0 * sourceY + sourceHeight};
        toDestination = Multiply(toDestination, flip);
    }
    // Read from right to left: image pixels to the destination rectangle, then through the
    // canvas's full transformation.
    const Kestrum::Transformation2D toPixels = Multiply(GetFullTransform(), toDestination);
    const RestoreRasterizerState restore(*rasterizer);
    rasterizer->SetTransform(&toPixels);
    // Filter values 1 and 2 are passed on as they are; every other value draws unfiltered with 0.
    const bool filtered = filter == 1 || filter == 2;
    if (!rasterizer->SetImageFilter(filtered, filtered ? static_cast<int>(filter) : 0))
        return ZNT_E_TEXTURE_CREATION_FAILED;
    rasterizer->SetComposeFunc(ComposeFuncOf(GetCurrentData()->blendingMode));

    const bool cmyk = m_RenderingType == tovuZNTColorSpaceTypeCMYK;
    const bool wide = m_Precision == tovuZNTColorPrecisionType16bit;
    auto pixelCode = static_cast<std::uint16_t>(cmyk ? (wide ? Raster::PixelCode::Cmyk16 : Raster::PixelCode::Cmyk8)
                                                     : (wide ? Raster::PixelCode::Rgb16 : Raster::PixelCode::Rgb8));
    // The stored pixels are handed over without any conversion, so their precision and colour type
    // must be those of the frame. Spot images are the one exception in colour type, as their tint
    // goes to a single channel.
    if (header.precision != m_Precision)
        return ZNT_E_INCOMPATIBLE_IMAGE;
    if (header.colorType == tovuZNTColorSpaceTypeSpot) {
        // The spot's channel on this page, asked afresh: pages hand their channels out anew.
        int channel = -1;
        if (!cmyk || !realised->SpotSpace())
            return ZNT_E_INCOMPATIBLE_IMAGE;
        RETURN_IF_FAILED(AcquireSpotColorChannel(realised->SpotSpace(), channel));
        if (channel < 0)
            return S_FALSE; // the page holds the most spot colours a frame can
        // The channel number travels in the high byte and the layout code in the low one: channel
        // 5 gives 5 << 8 = 1280 plus the code.
        pixelCode = static_cast<std::uint16_t>(
            channel << 8 | static_cast<int>(wide ? Raster::PixelCode::SpotTint16 : Raster::PixelCode::SpotTint8));
    } else if (header.colorType != m_RenderingType) {
        return ZNT_E_INCOMPATIBLE_IMAGE;
    }
    // The switch is asked only after the spot channel has been acquired, so channels are handed
    // out in the same order whether or not fills are drawn.
    if (!GetProfilerSwitch(kFillSwitch))
        return S_OK;
    auto& current = CurrentRasterData();
    if (current.clearState == 2)
        current.clearState = 1;
    // The old setting is put back at the end of the method. From here on nothing may return early:
    // the tile loop breaks out with hr instead, so that the first-win bracket is closed and the
    // substitution restored.
    const bool substituting = rasterizer->GetImageSubstitution();
    if (IsColorSubstitutionInt() && GetFillSubstitutionColor()) {
        BYTE device[Raster::kDeviceColorBufferSize];
        RETURN_IF_FAILED(DeviceColorOf(GetFillSubstitutionColor(), device));
        rasterizer->SetColor(device);
        rasterizer->SetImageSubstitution(true);
    }

    // The tiles that meet the source rectangle, each drawn over its own part of it. Where
    // two meet inside a pixel, the pixel is shared by coverage, as in a first-win bracket:
    // painted one after the other, their anti-aliased sides would let the backdrop through.
    const std::int64_t right = std::int64_t{sourceX} + sourceWidth, bottom = std::int64_t{sourceY} + sourceHeight;
    QuadEnumerator tiles;
    tiles.InitQuadEnumerator(realised, sourceX, sourceY, sourceWidth, sourceHeight, true);
    // The count runs on a copy, which leaves tiles at its start. Two successful steps are enough
    // to know that tiles can meet; a single tile is drawn without the bracket.
    QuadEnumerator counter = tiles;
    const bool shared = counter.GetNextQuad() && counter.GetNextQuad();
    if (shared)
        rasterizer->BeginFirstWinMode(nullptr);
    HRESULT hr = S_OK;
    // The scissor is moved by the tile offset so that it can be compared with regions that went
    // through toPixels.
    Kestrum::DRect deviceScissor = GetCurrentData()->effectiveScissor;
    GetTileOffsetTransform().TransformRect(deviceScissor);
    while (const QuadNode* tile = tiles.GetNextQuad()) {
        // Cuts the tile to the source rectangle. A tile covering 512 to 1024 under a source of 600
        // to 1200 is drawn from 600 to 1024.
        const std::int64_t left = std::max<std::int64_t>(tile->x, sourceX),
                           top = std::max<std::int64_t>(tile->y, sourceY);
        const std::int64_t tileRight = std::min(tile->x + tile->width, right);
        const std::int64_t tileBottom = std::min(tile->y + tile->height, bottom);
        if (left >= tileRight || top >= tileBottom)
            continue;
        Kestrum::DRect region(static_cast<double>(left), static_cast<double>(top), static_cast<double>(tileRight),
            static_cast<double>(tileBottom));
        toPixels.TransformRect(region);
        Kestrum::DRect visible = region;
        if (!visible.Intersect(deviceScissor))
            continue;
        // May own the scratch memory its pointers refer to, so it has to live until DrawImage has
        // returned; it goes at the end of each pass.
        ImagePixels pixels;
        hr = InFrameLayout(*realised, *tile, pixels);
        if (FAILED(hr))
            break;
        // The rasterizer counts from the first stored pixel of the tile, so deviceX and deviceY
        // are subtracted, not x and y. With left = 600 and deviceX = 512 the source starts at
        // column 88.
        const Raster::PixelRect source{static_cast<std::int32_t>(left - tile->deviceX),
            static_cast<std::int32_t>(top - tile->deviceY), static_cast<std::int32_t>(tileRight - tile->deviceX),
            static_cast<std::int32_t>(tileBottom - tile->deviceY)};
        const Raster::PixelSize tileSize{
            static_cast<std::int32_t>(tile->deviceWidth), static_cast<std::int32_t>(tile->deviceHeight)};
        const Raster::PixelPoint origin{
            static_cast<std::int32_t>(tile->deviceX), static_cast<std::int32_t>(tile->deviceY)};
        if (!rasterizer->DrawImage(&region, &source, &tileSize, pixels.pixels, pixels.stride, header.premultiplied != 0,
                pixelCode, static_cast<std::uint16_t>(sourceFormat), pixels.palette, realised->PaletteCount(),
                origin)) {
            hr = ZNT_E_TEXTURE_CREATION_FAILED;
            break;
        }
    }
    if (shared)
        rasterizer->EndFirstWinMode(nullptr);
    rasterizer->SetImageSubstitution(substituting);
    return hr;
}

} // namespace ZNT
