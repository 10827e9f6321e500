/*
 * Realises a brush's image as a texture of a raster canvas and binds it with the brush's current
 * settings. RealizeTexture copies those settings under the brush's mutex, builds the map from the
 * texture's unit square to tile pixels, then takes the texture from the process's cache, or has
 * the canvas make one and offers it to the cache. The brush's address is the cache key, so the
 * destructor has to drop the entry. The image, colour map and tint stay as constructed; Save and
 * Load carry the transformation, filter and wrap modes.
 */
#include "raster/TextureBrush.h"

#include "raster/RasterCanvas.h"
#include "raster/RasterTextureCache.h"

#include <KwCore/Status.h>
#include <KwCore/Stream.h>
#include <ZNTErrors.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ZNT {

namespace {

constexpr GUID kImplementationId = {0x8D2F4B61, 0x3A9C, 0x5B07, {0x8E, 0x15, 0x2C, 0x7A, 0x90, 0x4E, 0xD1, 0x36}};

// Applies inner first, then outer. In nested calls the first step therefore stands on the right
// and the last on the left.
Kestrum::Transformation2D Multiply(const Kestrum::Transformation2D& outer, const Kestrum::Transformation2D& inner)
{
    Kestrum::Transformation2D product = inner;
    product.Append(outer);
    return product;
}

} // namespace

ZNTRasterTextureBrush::ZNTRasterTextureBrush(IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint) noexcept
    : m_ipImage(image)
    , m_ipColorMap(colorMap)
    , m_ipTint(tint)
{
    // Pixels become units of 1/72 inch: 600 pixels at 300 per inch give 600 * 72 / 300 = 144
    // units. An axis whose resolution is not positive keeps its pixel size, which avoids a
    // division by zero.
    double width = 0, height = 0, x = 72, y = 72;
    if (image) {
        image->GetSize(&width, &height);
        image->GetResolution(&x, &y);
    }
    m_Transform = Kestrum::Transformation2D::Scaling(x > 0 ? width * 72 / x : width, y > 0 ? height * 72 / y : height);
}

ZNTRasterTextureBrush::~ZNTRasterTextureBrush()
{
    // An entry left behind could be found by a later brush allocated at the same address, which
    // would then paint with this brush's image.
    const std::lock_guard lock(RasterTextureCache::TextureCacheMutex());
    if (RasterTextureCache* cache = RasterTextureCache::Instance())
        cache->Remove(this);
}

HRESULT ZNTRasterTextureBrush::QueryOtherInterface(REFIID riid, void** object) noexcept
{
    // The pointer leaves as IZNTTextureBrush, and FromInterface casts it back through the same
    // type. With several base classes both casts must name the same one, or the address would be
    // off.
    if (riid != kImplementationId)
        return E_NOINTERFACE;
    *object = static_cast<IZNTTextureBrush*>(this);
    AddRef();
    return S_OK;
}

ZNTRasterTextureBrush* ZNTRasterTextureBrush::FromInterface(IUnknown* object) noexcept
{
    void* found = nullptr;
    if (!object || FAILED(object->QueryInterface(kImplementationId, &found)) || !found)
        return nullptr;
    auto* brush = static_cast<ZNTRasterTextureBrush*>(static_cast<IZNTTextureBrush*>(found));
    // The caller's reference keeps the brush alive.
    brush->Release();
    return brush;
}

long ZNTRasterTextureBrush::TextureOption() const noexcept
{
    const std::lock_guard lock(m_Mutex);
    return m_TextureOption;
}

HRESULT ZNTRasterTextureBrush::RealizeTexture(ZNTRasterCanvas& canvas, bool asIs, long option,
    RasterTextureRef* texture, Kestrum::Transformation2D* textureToDevice) noexcept
{
    if (texture)
        texture->Reset();
    Kestrum::Transformation2D transform;
    tovuZNTTextureFilter filter{};
    tovuZNTTextureWrapMode wrapX{}, wrapY{};
    {
        // One locked copy gives this drawing a consistent set of settings while other threads may
        // change them. The lock ends before the cache is used, so this method never holds both
        // mutexes.
        const std::lock_guard lock(m_Mutex);
        transform = m_Transform;
        filter = m_Filter;
        wrapX = m_WrapX;
        wrapY = m_WrapY;
    }
    // Brush textures live in pattern space: the unit square, mirrored on bottom-up pages so
    // that images stay upright, to pattern units, to device units, to the tile's pixels.
    Kestrum::Transformation2D toDevice
        = Multiply(canvas.GetTileOffsetTransform(), Multiply(canvas.GetPatternTransform(), transform));
    if (canvas.IsBottomUpPage())
        toDevice = Multiply(toDevice, Kestrum::Transformation2D{1, 0, 0, 0, -1, 1});
    // A repeating texture moves by whole tiles (pairs when mirrored) towards the device
    // origin: the picture stays, and texture coordinates stay small.
    const auto repeats = [](tovuZNTTextureWrapMode mode) {
        return mode == tovuZNTTextureWrapModeRepeat || mode == tovuZNTTextureWrapModeMirror;
    };
    if (repeats(wrapX) || repeats(wrapY)) {
        Kestrum::Transformation2D back;
        toDevice.Invert(back);
        const Kestrum::DPoint origin = back.Apply({0, 0});
        // Gives the shift along one axis from the texture coordinate that falls on the device
        // origin. At 5.3, Repeat shifts by 5 and leaves 0.3; Mirror shifts by 2 * floor(2.65) = 4
        // and leaves 1.3, still in a mirrored tile. Other modes get 0, since a shift would change
        // their picture, and so does a coordinate that is not finite.
        const auto snap = [](tovuZNTTextureWrapMode mode, double at) {
            if (!std::isfinite(at))
                return 0.0;
            return mode == tovuZNTTextureWrapModeRepeat ? std::floor(at)
                : mode == tovuZNTTextureWrapModeMirror  ? 2 * std::floor(at / 2)
                                                        : 0.0;
        };
        toDevice
            = Multiply(toDevice, Kestrum::Transformation2D::Translation(snap(wrapX, origin.x), snap(wrapY, origin.y)));
    }
    if (textureToDevice)
        *textureToDevice = toDevice;

    RasterTextureRef bound;
    {
        // The cache is locked for the lookup alone. The adopted reference keeps the texture alive
        // while it is applied below, even if another thread removes the entry.
        const std::lock_guard lock(RasterTextureCache::TextureCacheMutex());
        if (RasterTextureCache* cache = RasterTextureCache::Instance())
            bound = RasterTextureRef::Adopt(cache->Lookup(this));
    }
    HRESULT result = S_OK;
    if (bound && (bound->IsAsIs() != asIs || !bound->Apply(canvas, toDevice, filter, wrapX, wrapY, option, result))) {
        // Made for another canvas, for an older layout of this one or with the other
        // treatment of the image's colours: made again.
        bound.Reset();
        const std::lock_guard lock(RasterTextureCache::TextureCacheMutex());
        if (RasterTextureCache* cache = RasterTextureCache::Instance())
            cache->Remove(this);
    }
    if (!bound) {
        // The texture is made without the cache lock, so other brushes need not wait; two threads
        // may each make one for this brush.
        RefObject* made = nullptr;
        RETURN_IF_FAILED(canvas.CreateRasterTexture(m_ipImage.Get(), m_ipColorMap.Get(), m_ipTint.Get(), asIs, &made));
        bound = RasterTextureRef::Adopt(static_cast<ZNTRasterTextureImpl*>(made));
        if (!bound)
            return E_OUTOFMEMORY;
        // A new texture that cannot be applied never enters the cache.
        if (!bound->Apply(canvas, toDevice, filter, wrapX, wrapY, option, result))
            return FAILED(result) ? result : E_FAIL;
        const std::lock_guard lock(RasterTextureCache::TextureCacheMutex());
        if (RasterTextureCache* cache = RasterTextureCache::Instance()) {
            // Another thread may have inserted a texture for this brush meanwhile; it gives way to
            // this one. The added reference belongs to the cache and is taken back when Insert
            // refuses the entry, while bound keeps its own.
            cache->Remove(this);
            bound->AddRef();
            // The size is passed on in 32 bits: a larger texture counts as 4294967295 bytes
            // instead of wrapping round to a small number.
            const auto size = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(bound->ByteSize(), std::numeric_limits<std::uint32_t>::max()));
            if (!cache->Insert(this, bound.Get(), size))
                bound->Release();
        }
    }
    if (texture)
        *texture = std::move(bound);
    return S_OK;
}

HRESULT ZNTRasterTextureBrush::get_BrushType(LONG* type)
{
    RETURN_IF_NULL(type);
    *type = tovuZNTBrushTypeTexture;
    return S_OK;
}

HRESULT ZNTRasterTextureBrush::Clone(IZNTTextureBrush** copy)
{
    if (!Kw::ClearOut(copy))
        return E_POINTER;
    return Kw::Guard([&] {
        // The copy shares the image, colour map and tint, and takes the other settings in one
        // locked step. Its own mutex is not needed, as no other thread knows it yet. Having its
        // own address, it gets its own cache entry.
        auto made = Kw::MakeObject<ZNTRasterTextureBrush>(m_ipImage.Get(), m_ipColorMap.Get(), m_ipTint.Get());
        const std::lock_guard lock(m_Mutex);
        made->m_Transform = m_Transform;
        made->m_Filter = m_Filter;
        made->m_WrapX = m_WrapX;
        made->m_WrapY = m_WrapY;
        *copy = made.Detach();
        return S_OK;
    });
}

HRESULT ZNTRasterTextureBrush::put_Transform(const Kestrum::Transformation2D* transform)
{
    RETURN_IF_NULL(transform);
    const std::lock_guard lock(m_Mutex);
    // Setting an equal value leaves the dirty flag alone, as in the other setters that compare
    // first.
    if (!(m_Transform == *transform)) {
        m_Transform = *transform;
        m_bDirty = true;
    }
    return S_OK;
}

HRESULT ZNTRasterTextureBrush::get_Transform(Kestrum::Transformation2D* transform)
{
    RETURN_IF_NULL(transform);
    const std::lock_guard lock(m_Mutex);
    *transform = m_Transform;
    return S_OK;
}

HRESULT ZNTRasterTextureBrush::put_Filter(tovuZNTTextureFilter filter)
{
    const std::lock_guard lock(m_Mutex);
    if (m_Filter != filter) {
        m_Filter = filter;
        m_bDirty = true;
    }
    return S_OK;
}

HRESULT ZNTRasterTextureBrush::get_Filter(tovuZNTTextureFilter* filter)
{
    RETURN_IF_NULL(filter);
    const std::lock_guard lock(m_Mutex);
    *filter = m_Filter;
    return S_OK;
}

HRESULT ZNTRasterTextureBrush::put_WrapMode(tovuZNTTextureWrapMode x, tovuZNTTextureWrapMode y)
{
    const std::lock_guard lock(m_Mutex);
    if (m_WrapX != x || m_WrapY != y) {
        m_WrapX = x;
        m_WrapY = y;
        m_bDirty = true;
    }
    return S_OK;
}

HRESULT ZNTRasterTextureBrush::get_WrapMode(tovuZNTTextureWrapMode* x, tovuZNTTextureWrapMode* y)
{
    if (!x || !y)
        return E_POINTER;
    const std::lock_guard lock(m_Mutex);
    *x = m_WrapX;
    *y = m_WrapY;
    return S_OK;
}

HRESULT ZNTRasterTextureBrush::GetImageSizeInPixels(LONGLONG* width, LONGLONG* height)
{
    if (!width || !height)
        return E_POINTER;
    double w = 0, h = 0;
    RETURN_IF_FAILED(m_ipImage->GetSize(&w, &h));
    *width = std::llround(w);
    *height = std::llround(h);
    return S_OK;
}

HRESULT ZNTRasterTextureBrush::GetImageResolution(double* x, double* y)
{
    if (!x || !y)
        return E_POINTER;
    return m_ipImage->GetResolution(x, y);
}

// Prepares the texture ahead of drawing, with the image's colours converted; a later drawing that
// wants them as they are makes the texture anew. A canvas of another kind is no error and answers
// S_FALSE.
HRESULT ZNTRasterTextureBrush::Realize(IZNTCanvas2* canvas)
{
    RETURN_IF_NULL(canvas);
    LONG* internal = nullptr;
    RETURN_IF_FAILED(canvas->GetInternalData(&internal));
    // Only raster canvases hold textures.
    auto* raster = internal ? dynamic_cast<ZNTRasterCanvas*>(reinterpret_cast<ZNTCanvas*>(internal)) : nullptr;
    if (!raster)
        return S_FALSE;
    Kestrum::Transformation2D toDevice;
    return RealizeTexture(*raster, false, TextureOption(), nullptr, &toDevice);
}

HRESULT ZNTRasterTextureBrush::GetClassID(CLSID* classId)
{
    RETURN_IF_NULL(classId);
    *classId = CLSID_ZNTRasterTextureBrush;
    return S_OK;
}

HRESULT ZNTRasterTextureBrush::IsDirty()
{
    const std::lock_guard lock(m_Mutex);
    return m_bDirty ? S_OK : S_FALSE;
}

HRESULT ZNTRasterTextureBrush::Load(IStream* stream)
{
    RETURN_IF_NULL(stream);
    Kw::StreamReader reader(stream);
    std::uint16_t version = 0;
    RETURN_IF_FAILED(reader.Read(version));
    if (version != kStreamVersion)
        return ZNT_E_UNSUPPORTED_VERSION;
    // Everything is read into locals first, so a stream that ends early leaves the brush as it
    // was. The order a, b, tx, c, d, ty must match Save.
    Kestrum::Transformation2D transform;
    for (double* v : {&transform.a, &transform.b, &transform.tx, &transform.c, &transform.d, &transform.ty})
        RETURN_IF_FAILED(reader.Read(*v));
    std::uint32_t filter = 0, wrapX = 0, wrapY = 0;
    for (std::uint32_t* v : {&filter, &wrapX, &wrapY})
        if (FAILED(reader.Read(*v)))
            return E_FAIL;
    const std::lock_guard lock(m_Mutex);
    m_Transform = transform;
    m_Filter = static_cast<tovuZNTTextureFilter>(filter);
    m_WrapX = static_cast<tovuZNTTextureWrapMode>(wrapX);
    m_WrapY = static_cast<tovuZNTTextureWrapMode>(wrapY);
    m_bDirty = true;
    return S_OK;
}

HRESULT ZNTRasterTextureBrush::Save(IStream* stream, BOOL clearDirty)
{
    RETURN_IF_NULL(stream);
    const std::lock_guard lock(m_Mutex);
    Kw::StreamWriter writer(stream);
    RETURN_IF_FAILED(writer.Write(kStreamVersion));
    for (const double v : {m_Transform.a, m_Transform.b, m_Transform.tx, m_Transform.c, m_Transform.d, m_Transform.ty})
        RETURN_IF_FAILED(writer.Write(v));
    for (const std::uint32_t v : {static_cast<std::uint32_t>(m_Filter), static_cast<std::uint32_t>(m_WrapX),
             static_cast<std::uint32_t>(m_WrapY)})
        RETURN_IF_FAILED(writer.Write(v));
    // Reached only when all writes succeeded, so a failed save leaves the brush dirty.
    if (clearDirty)
        m_bDirty = false;
    return S_OK;
}

HRESULT ZNTRasterTextureBrush::GetSizeMax(ULARGE_INTEGER* size)
{
    RETURN_IF_NULL(size);
    // The 62 bytes are 2 for the version, 6 * 8 for the transformation and 3 * 4 for the filter
    // and wrap modes. A field added to Save must be counted here.
    size->QuadPart = kStreamSize;
    return S_OK;
}

HRESULT ZNTRasterTextureBrush::get_Image(IZNTImage** image)
{
    if (!Kw::ClearOut(image))
        return E_POINTER;
    // No lock is taken here or in the next two getters: the constructor sets these pointers and
    // nothing assigns them afterwards.
    return m_ipImage.CopyTo(image);
}

HRESULT ZNTRasterTextureBrush::get_ColorMap(IZNTColorMap** colorMap)
{
    if (!Kw::ClearOut(colorMap))
        return E_POINTER;
    return m_ipColorMap.CopyTo(colorMap);
}

HRESULT ZNTRasterTextureBrush::get_TintColor(IZNTColor** tint)
{
    if (!Kw::ClearOut(tint))
        return E_POINTER;
    return m_ipTint.CopyTo(tint);
}

HRESULT ZNTRasterTextureBrush::putref_UserObject(IUnknown* object)
{
    // The user object is not saved, so the dirty flag stays as it is.
    const std::lock_guard lock(m_Mutex);
    m_ipUserObject = object;
    return S_OK;
}

HRESULT ZNTRasterTextureBrush::get_UserObject(IUnknown** object)
{
    if (!Kw::ClearOut(object))
        return E_POINTER;
    // The lock spans the copy, so putref_UserObject cannot release the object before the caller
    // has its reference.
    const std::lock_guard lock(m_Mutex);
    return m_ipUserObject.CopyTo(object);
}

HRESULT ZNTRasterTextureBrush::put_TextureOption(LONG option)
{
    const std::lock_guard lock(m_Mutex);
    if (m_TextureOption != option) {
        m_TextureOption = option;
        m_bDirty = true;
    }
    return S_OK;
}

HRESULT ZNTRasterTextureBrush::get_TextureOption(LONG* option)
{
    RETURN_IF_NULL(option);
    const std::lock_guard lock(m_Mutex);
    *option = m_TextureOption;
    return S_OK;
}

} // namespace ZNT
