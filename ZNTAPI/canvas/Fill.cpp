/*
 * Stores which effect a fill uses and that effect's settings, on top of the paint source kept by
 * the draw-properties base. The setters write plain members that every effect shares, so switching
 * the effect with put_Effect leaves radius, rotation, brush and options as they were. Saving and
 * restoring goes through CopyTo, which overwrites an existing fill, and CloneInternal, which makes
 * a new fill with Create and then runs CopyTo on it.
 */
#include "canvas/Fill.h"

#include <new>

namespace ZNT {

ZNTFill* ZNTFill::Create(DrawPropertiesOwner* owner) noexcept
{
    return new (std::nothrow) ZNTFill(owner);
}

ZNTFill::~ZNTFill() = default;

// Each cast picks the base whose vtable matches the requested interface; returning plain this for
// all of them would hand out the wrong one. IUnknown is answered through IZNTFill, so that one
// object yields one identity pointer. An unknown riid leaves *object null.
HRESULT ZNTFill::InternalQueryInterface(REFIID riid, void** object)
{
    RETURN_IF_NULL(object);
    *object = nullptr;
    if (riid == IID_IZNTFill || riid == IID_IZNTDrawProperties || riid == IID_IUnknown)
        return Found(static_cast<IZNTFill*>(this), object);
    if (riid == IID_IZNTSimpleFillEffect)
        return Found(static_cast<IZNTSimpleFillEffect*>(this), object);
    if (riid == IID_IZNTEmbossFillEffect)
        return Found(static_cast<IZNTEmbossFillEffect*>(this), object);
    if (riid == IID_IZNTSoftedgeFillEffect)
        return Found(static_cast<IZNTSoftedgeFillEffect*>(this), object);
    return E_NOINTERFACE;
}

void ZNTFill::ReleaseData() noexcept
{
    ZNTDrawProperties::ReleaseData();
    m_ipEffectBrush.Reset();
}

double ZNTFill::QueryInflateSizeImpl() const noexcept
{
    // With radius 4, a soft edge gives 4.0 while an emboss gives 0.0, although the radius is
    // stored for both.
    return m_Effect == tovuZNTFillEffectTypeSoftedge ? m_Radius : 0.0;
}

HRESULT ZNTFill::QueryInflateSize(double, double* size)
{
    RETURN_IF_NULL(size);
    *size = QueryInflateSizeImpl();
    return S_OK;
}

HRESULT ZNTFill::put_Effect(tovuZNTFillEffectType effect)
{
    // The comparison needs the old value, so it has to run before the assignment.
    MarkChanged(effect != m_Effect);
    m_Effect = effect;
    return S_OK;
}

HRESULT ZNTFill::get_Effect(tovuZNTFillEffectType* effect)
{
    RETURN_IF_NULL(effect);
    *effect = m_Effect;
    return S_OK;
}

HRESULT ZNTFill::put_Radius(double radius)
{
    // NaN fails the test as a negative value does.
    if (!(radius >= 0.0))
        return ZNT_E_VALUE_OUT_OF_RANGE;
    m_Radius = radius;
    SetDirty(true);
    return S_OK;
}

HRESULT ZNTFill::get_Radius(double* radius)
{
    RETURN_IF_NULL(radius);
    *radius = m_Radius;
    return S_OK;
}

HRESULT ZNTFill::putref_EffectBrush(IZNTTextureBrush* brush)
{
    RETURN_IF_NULL(brush);
    LONGLONG width = 0, height = 0;
    RETURN_IF_FAILED(brush->GetImageSizeInPixels(&width, &height));
    // An image without a single pixel, such as 0 by 5, is refused before the member is assigned,
    // so the previous brush stays in place.
    if (width < 1 || height < 1)
        return E_INVALIDARG;
    m_ipEffectBrush = brush;
    SetDirty(true);
    return S_OK;
}

HRESULT ZNTFill::get_EffectBrush(IZNTTextureBrush** brush)
{
    RETURN_IF_NULL(brush);
    return m_ipEffectBrush.CopyTo(brush);
}

HRESULT ZNTFill::put_Rotation(double rotation)
{
    m_Rotation = rotation;
    SetDirty(true);
    return S_OK;
}

HRESULT ZNTFill::get_Rotation(double* rotation)
{
    RETURN_IF_NULL(rotation);
    *rotation = m_Rotation;
    return S_OK;
}

HRESULT ZNTFill::put_EmbossOptions(tovuZNTEmbossOptions options)
{
    m_EmbossOptions = options;
    return S_OK;
}

HRESULT ZNTFill::get_EmbossOptions(tovuZNTEmbossOptions* options)
{
    RETURN_IF_NULL(options);
    *options = m_EmbossOptions;
    return S_OK;
}

HRESULT ZNTFill::put_SoftedgeOptions(tovuZNTSoftedgeOptions options)
{
    m_SoftedgeOptions = options;
    return S_OK;
}

HRESULT ZNTFill::get_SoftedgeOptions(tovuZNTSoftedgeOptions* options)
{
    RETURN_IF_NULL(options);
    *options = m_SoftedgeOptions;
    return S_OK;
}

HRESULT ZNTFill::CopyTo(ZNTFill& target) const noexcept
{
    if (&target == this)
        return S_OK;
    // The effect brush is copied or cleared, so that nothing of the target's old fill
    // survives a restore.
    Kw::ComPtr<IZNTTextureBrush> effectBrush;
    // The brush is cloned before the target is touched, so a failed clone leaves the target as it
    // was. Without a brush here, effectBrush stays null and clears the target's.
    if (m_ipEffectBrush) {
        Kw::ComPtr<IZNTTextureBrush> clone;
        RETURN_IF_FAILED(m_ipEffectBrush->Clone(clone.Put()));
        effectBrush = Kw::QueryAs<IZNTTextureBrush>(clone.Get());
    }
    RETURN_IF_FAILED(CopyBaseTo(target));
    target.m_Effect = m_Effect;
    target.m_Radius = m_Radius;
    target.m_Rotation = m_Rotation;
    target.m_EmbossOptions = m_EmbossOptions;
    target.m_SoftedgeOptions = m_SoftedgeOptions;
    target.m_ipEffectBrush = effectBrush;
    target.SetDirty(true);
    return S_OK;
}

HRESULT ZNTFill::CloneInternal(ZNTFill** clone) const noexcept
{
    RETURN_IF_NULL(clone);
    *clone = nullptr;
    // The copy shares this fill's owner. If CopyTo fails, the half-filled copy is given up through
    // ReleaseFromData and the caller's pointer stays null.
    ZNTFill* copy = Create(GetOwner());
    if (!copy)
        return E_OUTOFMEMORY;
    const HRESULT hr = CopyTo(*copy);
    if (FAILED(hr)) {
        copy->ReleaseFromData();
        return hr;
    }
    *clone = copy;
    return S_OK;
}

} // namespace ZNT
