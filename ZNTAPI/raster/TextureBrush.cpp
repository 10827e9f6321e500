#include "raster/TextureBrush.h"

#include "canvas/Canvas.h"

#include <KwCore/Status.h>
#include <ZNTErrors.h>

#include <cmath>

namespace ZNT {

namespace {

constexpr GUID kImplementationId = {0x8D2F4B61, 0x3A9C, 0x5B07, {0x8E, 0x15, 0x2C, 0x7A, 0x90, 0x4E, 0xD1, 0x36}};

} // namespace

ZNTRasterTextureBrush::ZNTRasterTextureBrush(IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint) noexcept
    : m_ipImage(image)
    , m_ipColorMap(colorMap)
    , m_ipTint(tint)
{
    double width = 0, height = 0, x = 72, y = 72;
    if (image) {
        image->GetSize(&width, &height);
        image->GetResolution(&x, &y);
    }
    m_Transform = Kestrum::Transformation2D::Scaling(x > 0 ? width * 72 / x : width, y > 0 ? height * 72 / y : height);
}

ZNTRasterTextureBrush::~ZNTRasterTextureBrush() = default;

HRESULT ZNTRasterTextureBrush::QueryOtherInterface(REFIID riid, void** object) noexcept
{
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

HRESULT ZNTRasterTextureBrush::CompatibleImageFor(ZNTCanvas& canvas, Kw::ComPtr<ZNTCompatibleImage>& image) noexcept
{
    const std::lock_guard lock(m_Mutex);
    if (m_Realised) {
        VARIANT_BOOL compatible = VARIANT_FALSE;
        if (SUCCEEDED(m_Realised->IsCompatible(&canvas, &compatible)) && compatible != VARIANT_FALSE) {
            image = m_Realised;
            return S_OK;
        }
    }
    return Kw::Guard([&]() -> HRESULT {
        auto made = Kw::MakeObject<ZNTCompatibleImage>();
        RETURN_IF_FAILED(made->Realize(canvas, m_ipImage.Get(), m_ipColorMap.Get(), m_ipTint.Get(), false));
        if (!made->IsBitmap())
            return E_NOTIMPL;
        m_Realised = made;
        image = made;
        return S_OK;
    });
}

Kestrum::Transformation2D ZNTRasterTextureBrush::Transform() const noexcept
{
    const std::lock_guard lock(m_Mutex);
    return m_Transform;
}

tovuZNTTextureFilter ZNTRasterTextureBrush::Filter() const noexcept
{
    const std::lock_guard lock(m_Mutex);
    return m_Filter;
}

void ZNTRasterTextureBrush::WrapModes(tovuZNTTextureWrapMode& x, tovuZNTTextureWrapMode& y) const noexcept
{
    const std::lock_guard lock(m_Mutex);
    x = m_WrapX;
    y = m_WrapY;
}

HRESULT ZNTRasterTextureBrush::get_BrushType(LONG* type)
{
    RETURN_IF_NULL(type);
    *type = 0;
    return S_OK;
}

HRESULT ZNTRasterTextureBrush::Clone(IZNTTextureBrush** copy)
{
    if (!Kw::ClearOut(copy))
        return E_POINTER;
    return Kw::Guard([&] {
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
    m_Transform = *transform;
    return S_OK;
}

HRESULT ZNTRasterTextureBrush::get_Transform(Kestrum::Transformation2D* transform)
{
    RETURN_IF_NULL(transform);
    *transform = Transform();
    return S_OK;
}

HRESULT ZNTRasterTextureBrush::put_Filter(tovuZNTTextureFilter filter)
{
    const std::lock_guard lock(m_Mutex);
    m_Filter = filter;
    return S_OK;
}

HRESULT ZNTRasterTextureBrush::get_Filter(tovuZNTTextureFilter* filter)
{
    RETURN_IF_NULL(filter);
    *filter = Filter();
    return S_OK;
}

HRESULT ZNTRasterTextureBrush::put_WrapMode(tovuZNTTextureWrapMode x, tovuZNTTextureWrapMode y)
{
    const auto valid = [](tovuZNTTextureWrapMode mode) {
        return mode == tovuZNTTextureWrapModeClamp || mode == tovuZNTTextureWrapModeRepeat
            || mode == tovuZNTTextureWrapModeMirror;
    };
    if (!valid(x) || !valid(y))
        return E_INVALIDARG;
    const std::lock_guard lock(m_Mutex);
    m_WrapX = x;
    m_WrapY = y;
    return S_OK;
}

HRESULT ZNTRasterTextureBrush::get_WrapMode(tovuZNTTextureWrapMode* x, tovuZNTTextureWrapMode* y)
{
    if (!x || !y)
        return E_POINTER;
    WrapModes(*x, *y);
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

HRESULT ZNTRasterTextureBrush::Realize(IZNTCanvas2* canvas)
{
    RETURN_IF_NULL(canvas);
    LONG* internal = nullptr;
    RETURN_IF_FAILED(canvas->GetInternalData(&internal));
    if (!internal)
        return E_FAIL;
    Kw::ComPtr<ZNTCompatibleImage> image;
    return CompatibleImageFor(*reinterpret_cast<ZNTCanvas*>(internal), image);
}

} // namespace ZNT
