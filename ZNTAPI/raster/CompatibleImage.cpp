/*
 * Turns an image into pixels of a canvas's own colour space and precision and keeps them for
 * drawing, as quadtree tiles or one block. Realize gathers the canvas's settings into a
 * CompatibleImageTarget, PrepareColorMap adds the recolouring pairs, and DecodeRaster reads the
 * decoder's rows, sending direct pixels, or the palette of an indexed image, through
 * ConvertPixels. Images of kind 1 are not decoded; just their size and resolution are kept.
 * Accessors and comparisons answer from what the last Realize stored. DecodeRaster builds its
 * results in locals and moves them into the members once every row has arrived.
 */
#include "raster/CompatibleImage.h"

#include "canvas/Canvas.h"
#include "raster/Image.h"
#include "raster/RasterCanvas.h"

#include <KwCore/Status.h>
#include <ZNTAPILib/PixelSize.h>
#include <ZNTErrors.h>
#include <ZNTRasterizer/Rasterizer.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace ZNT {

namespace {

// Answers QueryInterface with the object itself, for the library's own canvases.
constexpr GUID kImplementationId = {0x5C1E6A3D, 0x0B7F, 0x5E42, {0x9A, 0x41, 0x6E, 0x2D, 0x88, 0x13, 0xC7, 0x5F}};

// Held in 64 bits so that products such as devicePixel times width can be compared with the 32-bit
// limit before they are narrowed.
constexpr std::int64_t kLargestDimension = std::numeric_limits<std::int32_t>::max();

// Whether both interfaces belong to one object (null is no object).
bool IsSameObject(IUnknown* a, IUnknown* b) noexcept
{
    // Two nulls give false too, so a missing tint space does not pass for a missing source space.
    if (!a || !b)
        return false;
    // COM promises one stable pointer per object for IUnknown alone; other interface pointers of
    // the same object may differ.
    const auto identity = [](IUnknown* object) { return Kw::QueryAs<IUnknown>(object); };
    return identity(a).Get() == identity(b).Get();
}

// Zero doubles as "not handled": Realize refuses canvases of such a type, ConvertPixels does not
// depremultiply it and TintPixels leaves it alone.
int RasterizerColorType(tovuZNTColorSpaceType type) noexcept
{
    return type == tovuZNTColorSpaceTypeRGB ? 1 : type == tovuZNTColorSpaceTypeCMYK ? 2 : 0;
}

// Bytes of the pixels of one row before padding, or 0 for formats that are not stored.
std::int64_t RowBytes(const ZNT_BitmapHeader& header, std::int64_t pixelBytes) noexcept
{
    switch (header.format) {
    case ZNTBitmapFormat1Bit:
        // A started byte counts whole: 10 pixels take (10 + 7) / 8 = 2 bytes, and so do 16.
        return (header.width + 7) / 8;
    case ZNTBitmapFormat8BitA:
    case ZNTBitmapFormat8BitB:
        return header.width;
    case ZNTBitmapFormatDevice:
        return header.width * pixelBytes;
    default:
        // Zero makes DecodeRaster answer E_NOTIMPL before it allocates.
        return 0;
    }
}

// Whether the decoder's raster holds spot tints of a spot colour space.
bool IsSpotRaster(IZNTRasterDecoder& decoder, IZNTColorSpace& space) noexcept
{
    // Any failure here counts as "no", and Realize then converts the image to the canvas's own
    // colours.
    tovuZNTColorSpaceType spaceType{};
    if (FAILED(space.get_ColorSpaceType(&spaceType)) || spaceType != tovuZNTColorSpaceTypeSpot)
        return false;
    Kw::ComPtr<IUnknown> frame;
    if (FAILED(decoder.GetFrame(frame.Put())))
        return false;
    const auto source = Kw::QueryAs<IZNTRasterSource>(frame.Get());
    ZNT_BitmapHeader header{};
    // The raster has to say spot as well as the colour space: an indexed raster, or one stored in
    // another type, takes the ordinary conversion.
    return source && SUCCEEDED(source->ReadHeader(sizeof header, &header))
        && header.colorType == tovuZNTColorSpaceTypeSpot && header.format == ZNTBitmapFormatDevice;
}

// Scales device pixels by a tint. Pixels are premultiplied, so the tint's alpha scales
// the colour as well: otherwise colour would stay above alpha.
template <class Channel>
void ApplyTint(Channel* pixels, std::size_t count, tovuZNTColorSpaceType type, const std::uint16_t (&tint)[5]) noexcept
{
    // The complement is computed as int, so it is the cast back to Channel that yields 255 or
    // 65535.
    constexpr std::uint64_t kMax = static_cast<Channel>(~Channel{0});
    // Rounds to nearest: 200 by 32768 gives 100, and a factor of 65535 returns the value
    // unchanged.
    const auto scale = [](std::uint64_t value, std::uint64_t by) { return (value * by + 32767) / 65535; };
    if (type == tovuZNTColorSpaceTypeRGB) {
        for (std::size_t i = 0; i < count; ++i, pixels += 4) {
            // Blue 200 under a tint with blue 32768 and alpha 32768 becomes 100, then 50. Slot 3
            // of an RGB tint is not read; its alpha is in slot 4, as for CMYK.
            for (int c = 0; c < 3; ++c)
                pixels[c] = static_cast<Channel>(scale(scale(pixels[c], tint[c]), tint[4]));
            pixels[3] = static_cast<Channel>(scale(pixels[3], tint[4]));
        }
        return;
    }
    // CMYK inks are stored as M - (M - ink) x alpha: the tint scales M - value.
    for (std::size_t i = 0; i < count; ++i, pixels += 5) {
        // With 8 bits, a stored 155 leaves 255 - 155 = 100. A tint ink of 0 keeps the 100, a tint
        // alpha of 32768 halves it to 50, and 205 is stored.
        for (int c = 0; c < 4; ++c)
            pixels[c] = static_cast<Channel>(kMax - scale(scale(kMax - pixels[c], 65535u - tint[c]), tint[4]));
        pixels[4] = static_cast<Channel>(scale(pixels[4], tint[4]));
    }
}

void TintPixels(BYTE* pixels, std::size_t count, const CompatibleImageTarget& target) noexcept
{
    // A tintFirst tint already went onto the source pixels in ConvertPixels; applying it here too
    // would tint twice.
    if (!target.haveTint || target.tintFirst || !RasterizerColorType(target.type))
        return;
    // Precision picks the width of the pixel channels only. The tint keeps 16 bits in both cases,
    // because the scaling divides by 65535.
    if (target.precision == tovuZNTColorPrecisionType16bit)
        ApplyTint(reinterpret_cast<std::uint16_t*>(pixels), count, target.type, target.tint);
    else
        ApplyTint(pixels, count, target.type, target.tint);
}

} // namespace

// Straight pixels times a tint of 16-bit channels in the pixels' own order.
void Apply_color_tint(
    const void* tint, void* pixels, int count, tovuZNTColorSpaceType type, tovuZNTColorPrecisionType precision) noexcept
{
    // Alpha sits in slot 3 for the four-channel types and in slot 4 for CMYK, unlike the device
    // tint that ApplyTint reads.
    const auto* t = static_cast<const std::uint16_t*>(tint);
    const auto scale = [](std::uint64_t value, std::uint64_t by) { return (value * by + 32767) / 65535; };
    // Generic over the channel width, so that p advances by channels: a step of 4 or 5 is one
    // pixel at either precision.
    const auto run = [&](auto* p, std::uint64_t max) {
        using Channel = std::remove_pointer_t<decltype(p)>;
        switch (type) {
        case tovuZNTColorSpaceTypeRGB:
        case tovuZNTColorSpaceTypeHSV:
        case tovuZNTColorSpaceTypeHSL:
            for (int i = 0; i < count; ++i, p += 4)
                for (int c = 0; c < 4; ++c)
                    p[c] = static_cast<Channel>(scale(p[c], t[c]));
            break;
        case tovuZNTColorSpaceTypeCMYK:
            // Ink grows towards full as the tint's ink does.
            for (int i = 0; i < count; ++i, p += 5) {
                // An 8-bit ink of 55 under a tint ink of 32767 gives 255 - 200 x 32768 / 65535 =
                // 155, while a tint ink of 0 leaves 55. The tint's alpha stays out of the inks,
                // since these pixels are straight.
                for (int c = 0; c < 4; ++c)
                    p[c] = static_cast<Channel>(max - scale(max - p[c], 65535u - t[c]));
                p[4] = static_cast<Channel>(scale(p[4], t[4]));
            }
            break;
        default:
            break; // grey, LAB, XYZ and spot pixels take no tint
        }
    };
    if (precision == tovuZNTColorPrecisionType16bit)
        run(static_cast<std::uint16_t*>(pixels), 65535);
    else
        run(static_cast<BYTE*>(pixels), 255);
}

namespace {

// Converts count pixels from the source layout into device pixels.
HRESULT ConvertPixels(BYTE* source, const ZNT_BitmapHeader& header, BYTE* device, std::uint32_t count,
    const CompatibleImageTarget& target) noexcept
{
    // The order of the steps matters: the colour map compares source bytes but writes device
    // bytes, and the colours it writes must still be premultiplied and tinted like their
    // neighbours. The source is changed in place, so callers pass a buffer they can spare.
    const auto type = static_cast<tovuZNTColorSpaceType>(header.colorType);
    const auto precision = static_cast<tovuZNTColorPrecisionType>(header.precision);
    if (target.depremultiply && RasterizerColorType(type)) {
        const std::int64_t bytes = std::int64_t{count} * GetPixelSize(type, precision);
        Raster::DepremultiplyColors(RasterizerColorType(type), precision, static_cast<int>(GetColorChannelCount(type)),
            source, source, bytes, count, 1);
    }
    // Realize sets tintFirst only when the colour map is empty, because ApplyColorMap compares
    // these source bytes afterwards.
    if (target.haveTint && target.tintFirst)
        Apply_color_tint(target.sourceTint, source, static_cast<int>(count), type, precision);
    RETURN_IF_FAILED(target.transformation->TransformBuffer(reinterpret_cast<LONG*>(source), type, precision,
        reinterpret_cast<LONG*>(device), target.type, target.precision, count));
    // Has to follow the transformation, which fills the whole device buffer and would overwrite
    // the replaced colours.
    if (!target.colorMap.empty())
        ZNTCompatibleImage::ApplyColorMap(
            source, type, precision, device, GetPixelSize(target.type, target.precision), count, target);
    if (target.premultiply) {
        const std::int64_t bytes = std::int64_t{count} * GetPixelSize(target.type, target.precision);
        Raster::PremultiplyColors(RasterizerColorType(target.type), target.precision,
            static_cast<int>(GetColorChannelCount(target.type)), device, device, bytes, count, 1);
    }
    // Comes after premultiplying because ApplyTint scales colour by the tint's alpha as well.
    TintPixels(device, count, target);
    return S_OK;
}

} // namespace

// Both headers carry the magic from the start; Realize breaks the source header's for an image
// that it does not decode.
ZNTCompatibleImage::ZNTCompatibleImage() noexcept
{
    std::memcpy(m_SourceHeader.magic, kZNTBitmapMagic, 4);
    std::memcpy(m_DeviceHeader.magic, kZNTBitmapMagic, 4);
}

ZNTCompatibleImage::~ZNTCompatibleImage() = default;

// The pointer handed out is that of the IZNTCompatibleImage base, so FromInterface has to cast
// back through the same type. It carries a reference, as QueryInterface requires.
HRESULT ZNTCompatibleImage::QueryOtherInterface(REFIID riid, void** object) noexcept
{
    if (riid != kImplementationId)
        return E_NOINTERFACE;
    *object = static_cast<IZNTCompatibleImage*>(this);
    AddRef();
    return S_OK;
}

// Tells this class's own objects from other implementations: an object that does not know the id
// yields null. The result is a borrowed pointer that the caller must not release.
ZNTCompatibleImage* ZNTCompatibleImage::FromInterface(IUnknown* object) noexcept
{
    void* found = nullptr;
    if (!object || FAILED(object->QueryInterface(kImplementationId, &found)) || !found)
        return nullptr;
    // A void pointer must return to the type it was made from; casting it straight to the class
    // could miss the offset of the base.
    auto* image = static_cast<ZNTCompatibleImage*>(static_cast<IZNTCompatibleImage*>(found));
    // The caller's reference keeps the object alive.
    image->Release();
    return image;
}

// Drops the previous realisation first, so a failed call leaves no old pixels behind. With
// singleTile the raster is meant to stay in one tile without a border; asIs turns off both alpha
// conversions.
HRESULT ZNTCompatibleImage::Realize(
    ZNTCanvas& canvas, IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint, bool singleTile, bool asIs) noexcept
{
    RETURN_IF_NULL(image);
    m_Pixels.clear();
    m_Palette.clear();
    m_PaletteCount = 0;
    m_Tiles = QuadTree{};
    m_ipImage.Reset();
    m_ipSpotSpace.Reset();
    // Starts as true, so an image that gives no answer is treated as empty.
    VARIANT_BOOL empty = VARIANT_TRUE;
    image->get_IsEmpty(&empty);
    if (empty != VARIANT_FALSE)
        return ZNT_E_IMAGE_HAS_NO_DATA;
    m_ipImage = image;
    m_ipColorMap = colorMap;
    m_ipTint = tint;
    // The id serves the quick same-canvas test in IsCompatible, and the life tracker lets it find
    // this canvas again later.
    m_CanvasId = canvas.GetID();
    m_LifeTracker = canvas.GetLifeTracker();

    ULONG kind = 0;
    RETURN_IF_FAILED(image->get_ImageKind(&kind));
    // Such an image has no raster to convert, so success comes without a decoder, tiles or pixels.
    if (kind == 1) {
        RETURN_IF_FAILED(image->GetSize(&m_Width, &m_Height));
        // The header is packed: its fields take no pointers.
        double x = 0, y = 0;
        RETURN_IF_FAILED(image->GetResolution(&x, &y));
        m_SourceHeader.resolutionX = x;
        m_SourceHeader.resolutionY = y;
        // Spoils the magic to mark that no raster is held. The copy after this block restores it
        // when the same object is realised again with a raster.
        m_SourceHeader.magic[0] = 0;
        return S_OK;
    }
    std::memcpy(m_SourceHeader.magic, kZNTBitmapMagic, 4);
    // The image's one decoder restarts for every realisation: one at a time.
    std::unique_lock<Thread::recursive_mutex> decoding;
    // The lock lasts until Realize returns, so it also covers DecodeRaster at the end. An image of
    // another implementation gives null here and is read without a lock.
    if (::ZNTImage* own = ::ZNTImage::FromInterface(image))
        decoding = std::unique_lock(own->DecoderMutex());
    Kw::ComPtr<IUnknown> decoder;
    RETURN_IF_FAILED(image->get_Decoder(decoder.Put()));
    const auto raster = Kw::QueryAs<IZNTRasterDecoder>(decoder.Get());
    if (!raster)
        return E_NOINTERFACE;
    RETURN_IF_FAILED(image->GetSize(&m_Width, &m_Height));

    CompatibleImageTarget target;
    target.singleTile = singleTile;
    Kw::ComPtr<IZNTCanvasDescriptor> descriptor;
    RETURN_IF_FAILED(canvas.get_Descriptor(descriptor.Put()));
    RETURN_IF_FAILED(descriptor->get_ColorSpaceType(&target.type));
    RETURN_IF_FAILED(descriptor->get_ColorPrecision(&target.precision));
    // Lets RGB and CMYK canvases through; everything below may rely on one of the two.
    if (!RasterizerColorType(target.type))
        return E_NOTIMPL;
    Kw::ComPtr<IZNTColorSpace> deviceSpace, sourceSpace;
    // The results of these queries are not checked: the other settings start with defaults, and a
    // null device space is replaced below by the embedded one for the canvas's type.
    descriptor->get_ColorSpace(deviceSpace.Put());
    tovuZNTColorConversionRule rule = tovuZNTColorConversionRuleByColorModel;
    descriptor->GetWorkingColorSpace(nullptr, nullptr, nullptr, &rule);
    tovuZNTColorTransformQuality quality = tovuZNTColorTransformQualityNone;
    descriptor->get_ColorTransformationQuality(&quality);
    tovuZNTColorRenderingIntent intent = tovuZNTColorRenderingIntentRelativeColorimetric;
    canvas.get_RenderingIntent(&intent);
    VARIANT_BOOL compensation = VARIANT_FALSE;
    canvas.get_BlackPointCompensation(&compensation);
    LONG flag = 0;
    RETURN_IF_FAILED(image->get_ColorSpace(sourceSpace.Put(), &flag));
    Kw::ComPtr<IZNTColorManagement> management;
    RETURN_IF_FAILED(canvas.get_ColorManagement(management.Put()));
    if (!management || !sourceSpace)
        return E_FAIL;
    if (!deviceSpace)
        RETURN_IF_FAILED(management->QueryEmbeddedColorSpace(target.type, deviceSpace.Put()));
    // A spot image on a CMYK canvas that keeps spot channels is stored as the tint of its
    // spot, when nothing recolours it; the channel is the canvas's, never the file's.
    if (!singleTile && !tint && (!colorMap || colorMap->IsEmpty(nullptr) != S_FALSE)
        && target.type == tovuZNTColorSpaceTypeCMYK && IsSpotRaster(*raster.Get(), *sourceSpace.Get())) {
        // Another kind of canvas fails the cast and keeps CMYK. On success the transformation
        // leads from the spot space to itself, and m_ipSpotSpace records whose tints the pixels
        // are.
        auto* rasterCanvas = dynamic_cast<ZNTRasterCanvas*>(&canvas);
        int channel = -1;
        if (rasterCanvas && rasterCanvas->UsesSpotColors()
            && SUCCEEDED(rasterCanvas->AcquireSpotColorChannel(sourceSpace.Get(), channel)) && channel >= 0) {
            target.type = tovuZNTColorSpaceTypeSpot;
            deviceSpace = sourceSpace;
            m_ipSpotSpace = sourceSpace;
        }
    }
    RETURN_IF_FAILED(management->CreateColorTransformation(
        sourceSpace.Get(), deviceSpace.Get(), intent, compensation, rule, quality, target.transformation.Put()));
    if (!target.transformation)
        return E_FAIL;
    RETURN_IF_FAILED(PrepareColorMap(canvas, colorMap, target));
    // The image answers through the result code, S_OK for yes, so no out pointer is passed. The
    // as-is request is looked at first and overrides that answer.
    const enumPremulStatus status = asIs              ? enumPremulStatusAsIs
        : image->get_IsPremultiplied(nullptr) == S_OK ? enumPremulStatusPremultiplied
                                                      : enumPremulStatusNotPremultiplied;
    target.depremultiply = status == enumPremulStatusPremultiplied;
    // The rasterizer reads spot tints with straight alpha.
    target.premultiply = status != enumPremulStatusAsIs && target.type != tovuZNTColorSpaceTypeSpot;
    // Premultiplied pixels that pass through unchanged need not be straightened and made again.
    VARIANT_BOOL passThrough = VARIANT_FALSE;
    // A colour map rules the shortcut out, since it is matched against straightened pixels. The
    // flag changes nothing yet: DecodeRaster turns both alpha steps off once the raster's header
    // shows the target's colour type.
    if (status == enumPremulStatusPremultiplied && target.colorMap.empty()
        && SUCCEEDED(target.transformation->get_IsPassThrough(&passThrough)) && passThrough != VARIANT_FALSE) {
        target.passThroughPremultiplied = true;
    }

    // A tint of the source's own space goes onto the source pixels, unconverted, unless a
    // colour map needs them as they are.
    Kw::ComPtr<IZNTColorSpace> tintSpace;
    tovuZNTColorSpaceType tintType{};
    if (tint && target.colorMap.empty() && SUCCEEDED(tint->get_ColorSpace(tintSpace.Put()))
        && SUCCEEDED(tint->get_ColorSpaceType(&tintType)) && IsSameObject(tintSpace.Get(), sourceSpace.Get())) {
        if (const auto rgb = Kw::QueryAs<IZNTRGBColor>(tint); rgb && tintType == tovuZNTColorSpaceTypeRGB) {
            tovuRGBA16 value{};
            RETURN_IF_FAILED(rgb->get_RGBA16(&value));
            // Slots follow the pixel order blue, green, red, alpha that Apply_color_tint walks;
            // the fifth is filler.
            const std::uint16_t channels[5] = {value.blue, value.green, value.red, value.alpha, 0};
            std::copy(std::begin(channels), std::end(channels), target.sourceTint);
            target.tintFirst = true;
        } else if (const auto cmyk = Kw::QueryAs<IZNTCMYKColor>(tint); cmyk && tintType == tovuZNTColorSpaceTypeCMYK) {
            Color_CMYKA16 value{};
            RETURN_IF_FAILED(cmyk->get_CMYKA16(&value));
            const std::uint16_t channels[5] = {value.cyan, value.magenta, value.yellow, value.black, value.alpha};
            std::copy(std::begin(channels), std::end(channels), target.sourceTint);
            target.tintFirst = true;
        }
        // Stays false when the tint shares the source space but is neither RGB nor CMYK; the next
        // block then converts it.
        target.haveTint = target.tintFirst;
    }
    // Reached by tints of another colour space and by every tint that comes with a colour map.
    // Spot storage was chosen only without a tint, so the device space here is the canvas's.
    if (tint && !target.tintFirst) {
        Kw::ComPtr<IZNTColor> converted;
        RETURN_IF_FAILED(
            tint->ConvertToColorSpace(deviceSpace.Get(), intent, compensation, rule, quality, converted.Put()));
        if (const auto rgb = Kw::QueryAs<IZNTRGBColor>(converted.Get())) {
            tovuRGBA16 value{};
            RETURN_IF_FAILED(rgb->get_RGBA16(&value));
            // Alpha goes to slot 4, where ApplyTint looks for it with both colour types.
            const std::uint16_t channels[5] = {value.blue, value.green, value.red, 0, value.alpha};
            std::copy(std::begin(channels), std::end(channels), target.tint);
        } else if (const auto cmyk = Kw::QueryAs<IZNTCMYKColor>(converted.Get())) {
            Color_CMYKA16 value{};
            RETURN_IF_FAILED(cmyk->get_CMYKA16(&value));
            const std::uint16_t channels[5] = {value.cyan, value.magenta, value.yellow, value.black, value.alpha};
            std::copy(std::begin(channels), std::end(channels), target.tint);
        } else {
            // A tint that converts to neither RGB nor CMYK fails the whole realisation; the image
            // is not drawn untinted instead.
            return E_INVALIDARG;
        }
        target.haveTint = true;
    }
    return DecodeRaster(raster.Get(), target);
}

// Reads the map's two arrays in step and keeps each source colour object with its replacement
// already in device form. The bytes to compare are left to KeyColorMap, because the raster's pixel
// format is not known yet.
HRESULT ZNTCompatibleImage::PrepareColorMap(
    ZNTCanvas& canvas, IZNTColorMap* colorMap, CompatibleImageTarget& target) noexcept
{
    target.colorMap.clear();
    // Only S_FALSE means that there are entries, so a failing IsEmpty is treated like an empty
    // map.
    if (!colorMap || colorMap->IsEmpty(nullptr) != S_FALSE)
        return S_OK;
    SAFEARRAY* from = nullptr;
    SAFEARRAY* to = nullptr;
    RETURN_IF_FAILED(colorMap->GetColors(&from, &to));
    // The owners free both arrays on every return. The data must be unaccessed before they run, as
    // SafeArrayDestroy refuses a locked array.
    const std::unique_ptr<SAFEARRAY, decltype(&SafeArrayDestroy)> fromOwner(from, &SafeArrayDestroy);
    const std::unique_ptr<SAFEARRAY, decltype(&SafeArrayDestroy)> toOwner(to, &SafeArrayDestroy);
    if (!from)
        return E_FAIL;
    const auto count = [](SAFEARRAY* array, LONG& n) -> HRESULT {
        LONG low = 0, high = -1;
        // The element size is checked because the data is read below as an array of IUnknown
        // pointers.
        if (!array || SafeArrayGetDim(array) != 1 || SafeArrayGetElemsize(array) != sizeof(IUnknown*))
            return E_INVALIDARG;
        RETURN_IF_FAILED(SafeArrayGetLBound(array, 1, &low));
        RETURN_IF_FAILED(SafeArrayGetUBound(array, 1, &high));
        // Bounds are inclusive: 0 to 4 gives 5 elements, and an empty array with bounds 0 to -1
        // gives 0.
        n = high - low + 1;
        return S_OK;
    };
    LONG fromCount = 0, toCount = 0;
    RETURN_IF_FAILED(count(from, fromCount));
    RETURN_IF_FAILED(count(to, toCount));
    if (fromCount != toCount)
        return E_INVALIDARG;
    IUnknown** fromItems = nullptr;
    IUnknown** toItems = nullptr;
    RETURN_IF_FAILED(SafeArrayAccessData(from, reinterpret_cast<void**>(&fromItems)));
    const HRESULT accessed = SafeArrayAccessData(to, reinterpret_cast<void**>(&toItems));
    if (FAILED(accessed)) {
        SafeArrayUnaccessData(from);
        return accessed;
    }
    // Errors end up in hr instead of leaving the method, so both arrays are unlocked whatever
    // happens in the loop.
    const HRESULT hr = Kw::Guard([&]() -> HRESULT {
        for (LONG i = 0; i < fromCount; ++i) {
            ColorMapEntry entry;
            entry.fromColor = Kw::QueryAs<IZNTColor>(fromItems[i]);
            const auto toColor = Kw::QueryAs<IZNTColor>(toItems[i]);
            if (!entry.fromColor || !toColor)
                return E_INVALIDARG;
            LONG written = 0;
            RETURN_IF_FAILED(toColor->GetDeviceColor(&canvas, sizeof entry.to, entry.to, &written));
            target.colorMap.push_back(std::move(entry));
        }
        return S_OK;
    });
    SafeArrayUnaccessData(to);
    SafeArrayUnaccessData(from);
    return hr;
}

// Writes each source colour as the bytes it would have in a pixel of this raster, so that matching
// is a plain memcmp. An entry of another colour type is not converted; it stays unusable and
// matches nothing.
void ZNTCompatibleImage::KeyColorMap(
    CompatibleImageTarget& target, tovuZNTColorSpaceType sourceType, tovuZNTColorPrecisionType precision) noexcept
{
    const std::int64_t pixelBytes = GetPixelSize(sourceType, precision);
    for (ColorMapEntry& entry : target.colorMap) {
        entry.usable = false;
        void* buffer = nullptr;
        tovuZNTColorSpaceType type{};
        LONG channels = 0;
        tovuZNTColorPrecisionType ownPrecision{};
        if (FAILED(entry.fromColor->QueryBuffer(&buffer, &type, &channels, &ownPrecision)) || !buffer
            || type != sourceType || pixelBytes <= 0 || pixelBytes > static_cast<std::int64_t>(sizeof entry.from))
            continue;
        // The colour's own value has 16 bits a channel, in the pixel's channel order.
        const auto* words = static_cast<const std::uint16_t*>(buffer);
        // This counts channels: 8 bytes at 16 bits are 4 channels, as are 4 bytes at 8 bits.
        const std::int64_t count = precision == tovuZNTColorPrecisionType16bit ? pixelBytes / 2 : pixelBytes;
        for (std::int64_t c = 0; c < count; ++c) {
            // Narrowing to 8 bits rounds v / 257: 65535 gives (65535 - 255 + 128) >> 8 = 255, and
            // 32896 gives 128. Without the subtraction 65535 would reach 256 and wrap to 0.
            const std::uint32_t v = words[c];
            if (precision == tovuZNTColorPrecisionType16bit)
                std::memcpy(entry.from + 2 * c, &words[c], 2);
            else
                entry.from[c] = static_cast<BYTE>((v - (v >> 8) + 128) >> 8);
        }
        entry.usable = true;
    }
}

// Replaces pixels whose source bytes equal a key exactly, alpha included; a colour one step away
// keeps its converted value.
void ZNTCompatibleImage::ApplyColorMap(const BYTE* source, tovuZNTColorSpaceType sourceType,
    tovuZNTColorPrecisionType sourcePrecision, BYTE* device, std::int64_t pixelBytes, std::uint32_t count,
    const CompatibleImageTarget& target) noexcept
{
    const auto sourceBytes = static_cast<std::size_t>(GetPixelSize(sourceType, sourcePrecision));
    const std::size_t entries = target.colorMap.size();
    const auto matches = [&](std::size_t e, const BYTE* pixel) {
        const ColorMapEntry& entry = target.colorMap[e];
        return entry.usable && std::memcmp(entry.from, pixel, sourceBytes) == 0;
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        const BYTE* pixel = source + i * sourceBytes;
        std::size_t found = entries;
        // Runs of one colour are common, so the last hit is tried before the scan. It is stored in
        // the target and thus carries over from row to row; the range test must come before the
        // lookup.
        if (target.lastMatch < entries && matches(target.lastMatch, pixel))
            found = target.lastMatch;
        // The scan stops at the first usable entry, so of two entries with the same source colour
        // it takes the earlier.
        for (std::size_t e = 0; found == entries && e < entries; ++e)
            if (matches(e, pixel))
                found = e;
        if (found == entries)
            continue;
        target.lastMatch = found;
        // Only the pixel's own bytes: the device colour's buffer is larger.
        std::memcpy(device + i * static_cast<std::size_t>(pixelBytes), target.colorMap[found].to,
            static_cast<std::size_t>(std::min<std::int64_t>(pixelBytes, sizeof target.colorMap[found].to)));
    }
}

// Lends pointers into this object without copying: they hold until the next Realize or the
// object's end. Each out pointer may be null, and an image without a palette reports a null
// palette.
bool ZNTCompatibleImage::GetBitmapDeviceDataRef(const ZNT_BitmapHeader** header, const std::vector<BYTE>** data,
    const BYTE** palette, std::size_t* paletteCount) const noexcept
{
    if (!IsBitmap())
        return false;
    if (header)
        *header = &m_DeviceHeader;
    if (data)
        *data = &m_Pixels;
    if (palette)
        *palette = m_Palette.empty() ? nullptr : m_Palette.data();
    if (paletteCount)
        *paletteCount = static_cast<std::size_t>(m_PaletteCount);
    return true;
}

// Converts the colours of an indexed image once, so its rows can be stored as plain indices. Tint,
// colour map and premultiplying take effect here, through ConvertPixels.
HRESULT ZNTCompatibleImage::ConvertPalette(IZNTRasterSource& source, const ZNT_BitmapHeader& header,
    const CompatibleImageTarget& target, std::vector<BYTE>& palette, int& count) noexcept
{
    LONG byteSize = 0, entries = 0;
    void* bytes = nullptr;
    const HRESULT hr = source.GetPalette(&byteSize, &bytes, &entries);
    // Takes ownership before the result is checked, so a buffer returned along with a failure is
    // freed too.
    const std::unique_ptr<void, decltype(&CoTaskMemFree)> owner(bytes, &CoTaskMemFree);
    RETURN_IF_FAILED(hr);
    const auto type = static_cast<tovuZNTColorSpaceType>(header.colorType);
    const auto precision = static_cast<tovuZNTColorPrecisionType>(header.precision);
    const std::int64_t sourcePixel = GetPixelSize(type, precision);
    const std::int64_t devicePixel = GetPixelSize(target.type, target.precision);
    // One bit per pixel needs both entries; 8 bits at most 256.
    const LONG needed = header.format == ZNTBitmapFormat1Bit ? 2 : 1;
    // 16 entries of 4 bytes need a byteSize of at least 64. The lower bound also rejects negative
    // counts before they are cast to unsigned sizes.
    if (!bytes || entries < needed || entries > 256 || sourcePixel == 0 || byteSize < entries * sourcePixel)
        return ZNT_E_INVALID_STREAM_DATA;
    return Kw::Guard([&] {
        // ConvertPixels may straighten and tint its source in place, so it works on a copy.
        std::vector<BYTE> entriesCopy(
            static_cast<const BYTE*>(bytes), static_cast<const BYTE*>(bytes) + entries * sourcePixel);
        palette.assign(static_cast<std::size_t>(entries * devicePixel), 0);
        count = entries;
        return ConvertPixels(entriesCopy.data(), header, palette.data(), static_cast<std::uint32_t>(entries), target);
    });
}

// Validates the header, converts row by row and commits at the end; a failure on the way leaves
// the members as they were.
HRESULT ZNTCompatibleImage::DecodeRaster(IZNTRasterDecoder* decoder, const CompatibleImageTarget& given) noexcept
{
    RETURN_IF_NULL(decoder);
    if (!given.transformation)
        return E_INVALIDARG;
    Kw::ComPtr<IUnknown> frame;
    RETURN_IF_FAILED(decoder->GetFrame(frame.Put()));
    const auto source = Kw::QueryAs<IZNTRasterSource>(frame.Get());
    if (!source)
        return E_FAIL;
    ZNT_BitmapHeader header{};
    RETURN_IF_FAILED(source->ReadHeader(sizeof header, &header));
    if (std::memcmp(header.magic, kZNTBitmapMagic, 4) != 0)
        return ZNT_E_INVALID_RECORDED_FILE;

    // Everything the decoder says is checked before anything is allocated.
    const auto sourceType = static_cast<tovuZNTColorSpaceType>(header.colorType);
    const auto sourcePrecision = static_cast<tovuZNTColorPrecisionType>(header.precision);
    CompatibleImageTarget target;
    try {
        // Copied because keys and flags are adapted to this raster. Copying the colour map
        // allocates, and this happens outside the guard below, hence the catch.
        target = given;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    KeyColorMap(target, sourceType, sourcePrecision);
    // Pass-through pixels keep their alpha form only if the raster really has the target's colour
    // type.
    if (target.passThroughPremultiplied && sourceType == target.type)
        target.depremultiply = target.premultiply = false;
    const std::int64_t sourcePixel = GetPixelSize(sourceType, sourcePrecision);
    const std::int64_t devicePixel = GetPixelSize(target.type, target.precision);
    if (header.width <= 0 || header.height <= 0 || header.width > kLargestDimension
        || header.height > kLargestDimension)
        return ZNT_E_VALUE_OUT_OF_RANGE;
    if (sourcePixel == 0 || devicePixel == 0)
        return ZNT_E_INVALID_STREAM_DATA;
    const std::int64_t rowBytes = RowBytes(header, sourcePixel);
    // This 8-bit format has a row size but is not supported here.
    if (rowBytes == 0 || header.format == ZNTBitmapFormat8BitA)
        return E_NOTIMPL;
    // A stride may include padding: a 1-bit row of 10 pixels needs 2 bytes, and a stride of 4 is
    // accepted.
    if (header.stride < rowBytes || header.stride > kLargestDimension)
        return ZNT_E_VALUE_OUT_OF_RANGE;
    const bool direct = header.format == ZNTBitmapFormatDevice;
    // Direct pixels are packed without padding, so 100 pixels of 4 bytes take 400. Indexed rows
    // are stored as read and keep the source stride.
    const std::int64_t deviceStride = direct ? devicePixel * header.width : header.stride;
    if (deviceStride > kLargestDimension)
        return ZNT_E_VALUE_OUT_OF_RANGE;

    // Tiles of 512 with a border of 8 for direct pixels; palette images, whose rows are
    // smaller, in larger tiles; textures in one.
    int tileSize = 512;
    std::uint32_t border = 8;
    if (target.singleTile) {
        // The longer side sets the size, so a 300 x 200 image asks for tiles of 300.
        tileSize = static_cast<int>(std::max(header.width, header.height));
        border = 0;
    } else if (header.width <= 8192 && header.height <= 8192 && header.format == ZNTBitmapFormat1Bit) {
        tileSize = 16384, border = 256;
    } else if (header.width <= 8192 && header.height <= 8192 && header.format == ZNTBitmapFormat8BitB) {
        tileSize = 2048, border = 32;
    }
    // For indexed formats the format's own value serves as the number of bits per pixel.
    const std::uint32_t bitsPerPixel = direct ? static_cast<std::uint32_t>(8 * devicePixel) : header.format;

    return Kw::Guard([&]() -> HRESULT {
        QuadTree tiles;
        RETURN_IF_FAILED(tiles.BuildQuadTree(header.width, header.height, tileSize, border, header.format));
        // The tree decides this, not singleTile alone: an image small enough for one tile is
        // stored the same way.
        const bool oneTile = tiles.NodeCount() == 1;
        std::vector<BYTE> palette;
        int paletteCount = 0;
        if (!direct)
            RETURN_IF_FAILED(ConvertPalette(*source, header, target, palette, paletteCount));
        // One tile holds the rows as they are; tiles take their rows as the rows reach them.
        std::vector<BYTE> pixels;
        if (oneTile) {
            pixels.resize(static_cast<std::size_t>(deviceStride) * static_cast<std::size_t>(header.height));
        } else {
            // Reserved in one go so that the buffer need not grow repeatedly. One-bit tiles round
            // up: 1001 pixels take 126 bytes.
            const std::uint64_t capacity = tiles.PixelCapacity();
            pixels.reserve(static_cast<std::size_t>(header.format == ZNTBitmapFormat1Bit ? (capacity + 7) / 8
                    : direct ? capacity * static_cast<std::uint64_t>(devicePixel)
                             : capacity));
        }
        std::vector<BYTE> row(static_cast<std::size_t>(header.stride));
        // Needed only for direct pixels in tiles; with one tile they are converted straight into
        // their final place.
        std::vector<BYTE> converted(oneTile || !direct ? 0 : static_cast<std::size_t>(deviceStride));

        ULONG bands = 0;
        decoder->get_BandCount(&bands);
        RETURN_IF_FAILED(decoder->BeginDecode());
        std::int64_t rows = 0;
        for (;;) {
            Kw::ComPtr<IUnknown> band;
            ULONG bandRows = 0;
            const HRESULT hr = decoder->DecodeNextBand(band.Put(), &bandRows);
            RETURN_IF_FAILED(hr);
            if (hr == S_FALSE || !band)
                break;
            // Checked before any row is read, since the output offset below is computed from the
            // row number.
            if (bandRows > header.height - rows)
                return ZNT_E_INVALID_STREAM_DATA;
            const auto reader = Kw::QueryAs<ISequentialStream>(band.Get());
            if (!reader)
                return E_NOINTERFACE;
            for (ULONG i = 0; i < bandRows; ++i, ++rows) {
                ULONG read = 0;
                RETURN_IF_FAILED(reader->Read(row.data(), static_cast<ULONG>(header.stride), &read));
                if (read != static_cast<ULONG>(header.stride))
                    return ZNT_E_INVALID_STREAM_DATA;
                // Indexed rows bound for tiles need no conversion and are passed on straight from
                // the read buffer.
                BYTE* out = oneTile ? pixels.data() + static_cast<std::size_t>(rows * deviceStride)
                    : direct        ? converted.data()
                                    : row.data();
                if (direct)
                    RETURN_IF_FAILED(
                        ConvertPixels(row.data(), header, out, static_cast<std::uint32_t>(header.width), target));
                else if (oneTile)
                    std::memcpy(out, row.data(), static_cast<std::size_t>(header.stride));
                if (!oneTile)
                    RETURN_IF_FAILED(tiles.WriteRowToTiles(out, rows, header.width, bitsPerPixel, pixels));
            }
        }
        // A decoder that ends early is an error; a partly filled image is not kept.
        if (rows != header.height)
            return ZNT_E_INVALID_STREAM_DATA;

        if (oneTile)
            tiles.SetSingleTileStorage(static_cast<std::uint64_t>(deviceStride));
        // Every failing return lies above this point, so old and new state are not mixed.
        m_Tiles = std::move(tiles);
        m_SourceHeader = header;
        m_DeviceHeader = header;
        m_DeviceHeader.colorType = static_cast<std::uint8_t>(target.type);
        m_DeviceHeader.precision = static_cast<std::uint8_t>(target.precision);
        m_DeviceHeader.stride = deviceStride;
        m_DeviceHeader.spot = 0;
        // Pixels that were not premultiplied here, whether as-is or passed through, keep what the
        // source header says; spot tints are always marked straight.
        m_DeviceHeader.premultiplied = target.premultiply ? 1
            : target.type == tovuZNTColorSpaceTypeSpot    ? 0
                                                          : header.premultiplied;
        m_Pixels.swap(pixels);
        m_Palette.swap(palette);
        m_PaletteCount = paletteCount;
        return S_OK;
    });
}

// Compares results, not origins: the source images are not looked at, and tint and colour map
// count only as present or absent because their effect is in the pixels. The cheap tests come
// first and the pixel buffers last.
bool ZNTCompatibleImage::IsIdentical(const ZNTCompatibleImage& other) const noexcept
{
    return m_Width == other.m_Width && m_Height == other.m_Height && !m_ipTint == !other.m_ipTint
        && !m_ipColorMap == !other.m_ipColorMap && m_PaletteCount == other.m_PaletteCount
        && m_Palette == other.m_Palette && IsBitmap() == other.IsBitmap()
        && m_Tiles.NodeCount() == other.m_Tiles.NodeCount() && m_Tiles.TileWidth() == other.m_Tiles.TileWidth()
        && m_Tiles.TileHeight() == other.m_Tiles.TileHeight() && m_Tiles.MaxDepth() == other.m_Tiles.MaxDepth()
        && m_Tiles.PixelCapacity() == other.m_Tiles.PixelCapacity()
        && std::memcmp(&m_DeviceHeader, &other.m_DeviceHeader, sizeof m_DeviceHeader) == 0
        && m_Pixels == other.m_Pixels;
}

// Reports the size that the image itself gave, not the pixel counts in the header. If either
// pointer is null, neither value is written.
HRESULT ZNTCompatibleImage::GetSize(double* width, double* height)
{
    if (!width || !height)
        return E_POINTER;
    *width = m_Width;
    *height = m_Height;
    return S_OK;
}

// The values come from the raster's header, or from the image itself when nothing was decoded.
HRESULT ZNTCompatibleImage::GetResolution(double* x, double* y)
{
    if (!x || !y)
        return E_POINTER;
    *x = m_SourceHeader.resolutionX;
    *y = m_SourceHeader.resolutionY;
    return S_OK;
}

// Tells whether the stored pixels can be drawn on the given canvas. Without a raster any canvas
// will do; otherwise it must be the realising canvas or have a compatible descriptor.
HRESULT ZNTCompatibleImage::IsCompatible(IZNTCanvas2* canvas, VARIANT_BOOL* compatible)
{
    if (!canvas || !compatible)
        return E_POINTER;
    *compatible = VARIANT_TRUE;
    if (!IsBitmap())
        return S_OK;
    LONG* internal = nullptr;
    // Compares ids, which works even when the realising canvas no longer exists.
    if (SUCCEEDED(canvas->GetInternalData(&internal)) && internal
        && reinterpret_cast<ZNTCanvas*>(internal)->GetID() == m_CanvasId)
        return S_OK;
    *compatible = VARIANT_FALSE;
    // If that canvas is gone there is no descriptor to compare, so the answer stays false and
    // S_FALSE is returned.
    const auto realising = m_LifeTracker ? m_LifeTracker->GetCanvas() : Kw::ComPtr<IZNTCanvas2>{};
    if (!realising)
        return S_FALSE;
    Kw::ComPtr<IZNTCanvasDescriptor> mine, theirs;
    RETURN_IF_FAILED(realising->get_Descriptor(mine.Put()));
    RETURN_IF_FAILED(canvas->get_Descriptor(theirs.Put()));
    return mine->IsCompatible(theirs.Get(), compatible);
}

// Hands out the class pointer itself, not an interface, and adds no reference; a caller has to
// cast it back to ZNTCompatibleImage.
HRESULT ZNTCompatibleImage::GetInternalObject(void** object)
{
    RETURN_IF_NULL(object);
    *object = this;
    return S_OK;
}

// A null out pointer is accepted and still gives S_OK, here and in the two getters below.
HRESULT ZNTCompatibleImage::get_Image(IZNTImage** image)
{
    if (image)
        m_ipImage.CopyTo(image);
    return S_OK;
}

HRESULT ZNTCompatibleImage::get_ColorMap(IZNTColorMap** colorMap)
{
    if (colorMap)
        m_ipColorMap.CopyTo(colorMap);
    return S_OK;
}

// Returns the tint as it was passed to Realize, not the converted values used on the pixels.
HRESULT ZNTCompatibleImage::get_TintColor(IZNTColor** tint)
{
    if (tint)
        m_ipTint.CopyTo(tint);
    return S_OK;
}

} // namespace ZNT
