/*
 * Keeps the colour or brush a stroke or fill paints with, and counts references so that outside
 * holders also keep the canvas alive. The fill type and the source belong together: the type says
 * which interface the source pointer holds, and the getters and the copy go by it. Replacing the
 * source marks the object changed.
 */
#include "canvas/DrawProperties.h"

#include <utility>

namespace ZNT {

// Must be paired with ReleaseOutside. With the record's reference and two outside ones, the count
// is 3 and the owner is held twice.
ULONG ZNTDrawProperties::AddRefOutside() noexcept
{
    m_pOwner->OwnerIdentity()->AddRef();
    return m_References.Increment();
}

ULONG ZNTDrawProperties::ReleaseOutside() noexcept
{
    // Read the owner first: the last release ends this object.
    IUnknown* owner = m_pOwner->OwnerIdentity();
    const ULONG count = m_References.Decrement();
    if (count == 0)
        delete this;
    // Comes last because it may end the canvas.
    owner->Release();
    return count;
}

// Leaves the owner alone, since the record's reference never held it.
void ZNTDrawProperties::ReleaseFromData() noexcept
{
    if (m_References.Decrement() == 0)
        delete this;
}

void ZNTDrawProperties::ReleaseData() noexcept
{
    m_ipSource.Reset();
}

// The old source is dropped first, so after a failure the new type stands with no source and the
// getters return null with S_OK.
HRESULT ZNTDrawProperties::Initialize(tovuZNTFillType type, IUnknown* source) noexcept
{
    ReleaseData();
    m_FillType = type;
    m_bDirty = true;
    if (!source)
        return E_POINTER;
    return source->QueryInterface(type != tovuZNTFillTypeColor ? IID_IZNTBrush : IID_IZNTColor, m_ipSource.PutVoid());
}

bool ZNTDrawProperties::IsDirty() const noexcept
{
    if (m_bDirty)
        return true;
    // A source without IPersistStream counts as unchanged.
    const auto persist = Kw::QueryAs<IPersistStream>(m_ipSource.Get());
    return persist && persist->IsDirty() == S_OK;
}

HRESULT ZNTDrawProperties::get_TypeInt(tovuZNTFillType* type) noexcept
{
    RETURN_IF_NULL(type);
    *type = m_FillType;
    return S_OK;
}

HRESULT ZNTDrawProperties::get_ColorInt(IZNTColor** color) noexcept
{
    RETURN_IF_NULL(color);
    *color = nullptr;
    if (m_FillType != tovuZNTFillTypeColor || !m_ipSource)
        return S_OK;
    return m_ipSource->QueryInterface(IID_IZNTColor, reinterpret_cast<void**>(color));
}

HRESULT ZNTDrawProperties::get_BrushInt(IZNTBrush** brush) noexcept
{
    RETURN_IF_NULL(brush);
    *brush = nullptr;
    if (m_FillType != tovuZNTFillTypeBrush || !m_ipSource)
        return S_OK;
    return m_ipSource->QueryInterface(IID_IZNTBrush, reinterpret_cast<void**>(brush));
}

HRESULT ZNTDrawProperties::putref_ColorInt(IZNTColor* color) noexcept
{
    Kw::ComPtr<IUnknown> source(color);
    // Black is built before the old source is released, so a failure here changes nothing.
    if (!color) {
        Kw::ComPtr<IZNTRGBColor> black;
        RETURN_IF_FAILED(m_pOwner->CreateRGBColor(black.Put()));
        if (!black)
            return E_OUTOFMEMORY;
        RETURN_IF_FAILED(black->put_RGBA8(0xFF000000u));
        // GetColorUnsafe casts the stored pointer straight to IZNTColor, so exactly that interface
        // must be stored.
        source = Kw::QueryAs<IZNTColor>(black.Get());
    }
    ReleaseData();
    m_ipSource = std::move(source);
    m_FillType = tovuZNTFillTypeColor;
    m_bDirty = true;
    return S_OK;
}

HRESULT ZNTDrawProperties::putref_BrushInt(IZNTBrush* brush) noexcept
{
    if (!brush)
        return putref_ColorInt(nullptr);
    ReleaseData();
    m_ipSource = Kw::ComPtr<IUnknown>(brush);
    m_FillType = tovuZNTFillTypeBrush;
    m_bDirty = true;
    return S_OK;
}

// The duplicate is finished before target is touched, so a failed copy leaves target intact.
HRESULT ZNTDrawProperties::CopyBaseTo(ZNTDrawProperties& target) const noexcept
{
    Kw::ComPtr<IUnknown> duplicate;
    if (m_ipSource) {
        if (m_FillType == tovuZNTFillTypeColor) {
            const auto color = Kw::QueryAs<IZNTColor>(m_ipSource.Get());
            if (!color)
                return E_NOINTERFACE;
            Kw::ComPtr<IZNTColor> copy;
            RETURN_IF_FAILED(color->Duplicate(copy.Put()));
            duplicate = copy;
        } else {
            const auto brush = Kw::QueryAs<IZNTTextureBrush>(m_ipSource.Get());
            if (!brush)
                return E_NOINTERFACE;
            Kw::ComPtr<IZNTTextureBrush> copy;
            RETURN_IF_FAILED(brush->Clone(copy.Put()));
            duplicate = Kw::QueryAs<IZNTBrush>(copy.Get());
        }
    }
    // The qualified call bypasses overrides: only the base source is released, not a fill's effect
    // brush.
    target.ZNTDrawProperties::ReleaseData();
    target.m_FillType = m_FillType;
    target.m_ipSource = std::move(duplicate);
    return S_OK;
}

ZNTDrawProperties* DrawPropertiesOf(IZNTDrawProperties* properties) noexcept
{
    LONG* data = nullptr;
    if (!properties || FAILED(properties->GetInternalData(&data)))
        return nullptr;
    // Reverses the cast in GetInternalData; both must name ZNTDrawProperties, as another base may
    // lie at another address.
    return reinterpret_cast<ZNTDrawProperties*>(data);
}

} // namespace ZNT
