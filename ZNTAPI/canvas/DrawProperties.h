// The paint source shared by strokes and fills.
//
// A stroke or fill belongs to one canvas data record and lives as long as a reference
// to it does. Counting follows one rule: the data record holds the first reference,
// which does not hold the canvas; every other reference (a host's, a graphic state's
// clone does not count here) holds the canvas as well, so a stroke that outlives its
// group or its canvas's FreeResources still has a live owner.
#pragma once

#include <KwCore/ComPtr.h>
#include <KwCore/ReferenceCount.h>
#include <KwCore/Status.h>
#include <ZNTCanvas.h>

#include <atomic>

namespace ZNT {

// What a stroke or fill needs of the canvas that made it.
class DrawPropertiesOwner
{
public:
    // The canvas's identity; an outside reference to a stroke or fill holds it.
    virtual IUnknown* OwnerIdentity() noexcept = 0;
    // A new RGB colour from the library's class factory.
    virtual HRESULT CreateRGBColor(IZNTRGBColor** color) noexcept = 0;

protected:
    ~DrawPropertiesOwner() = default;
};

class ZNTDrawProperties
{
public:
    ZNTDrawProperties(const ZNTDrawProperties&) = delete;
    ZNTDrawProperties& operator=(const ZNTDrawProperties&) = delete;

    virtual HRESULT InternalQueryInterface(REFIID riid, void** object) = 0;
    virtual ~ZNTDrawProperties() = default;
    virtual const WCHAR* GetClassNameW() const noexcept = 0;
    // Releases the source (a fill also its effect brush).
    virtual void ReleaseData() noexcept;
    // Replaces the source by source asked for IZNTBrush (type 1) or IZNTColor (type 0);
    // the status of that request is the result. Marks the object changed.
    virtual HRESULT Initialize(tovuZNTFillType type, IUnknown* source) noexcept;

    // An outside reference: counts and holds the owner.
    ULONG AddRefOutside() noexcept;
    ULONG ReleaseOutside() noexcept;
    // The data record's own reference, taken at creation.
    void ReleaseFromData() noexcept;

    // The non-virtual body of putref_Color: null is a new opaque black colour.
    HRESULT putref_ColorInt(IZNTColor* color) noexcept;
    HRESULT putref_BrushInt(IZNTBrush* brush) noexcept;

    void SetDirty(bool dirty) noexcept { m_bDirty = dirty; }
    // Changed since the last SetDirty(false), or its source says it changed.
    bool IsDirty() const noexcept;
    IUnknown* GetBrushUnsafe() const noexcept { return m_ipSource.Get(); }
    // The colour of a colour fill, without a reference (null for a brush): m_ipSource holds
    // the IZNTColor interface itself, as it was queried or given.
    IZNTColor* GetColorUnsafe() const noexcept
    {
        return m_FillType == tovuZNTFillTypeColor ? static_cast<IZNTColor*>(m_ipSource.Get()) : nullptr;
    }
    tovuZNTFillType GetFillType() const noexcept { return m_FillType; }
    DrawPropertiesOwner* GetOwner() const noexcept { return m_pOwner; }

protected:
    explicit ZNTDrawProperties(DrawPropertiesOwner* owner) noexcept
        : m_pOwner(owner)
    { }

    HRESULT get_TypeInt(tovuZNTFillType* type) noexcept;
    HRESULT get_ColorInt(IZNTColor** color) noexcept;
    HRESULT get_BrushInt(IZNTBrush** brush) noexcept;
    // The base part of CopyTo: target takes this fill type and a duplicate of the source.
    HRESULT CopyBaseTo(ZNTDrawProperties& target) const noexcept;
    // The dirty rule of the value setters: an unchanged value keeps a clean object clean.
    void MarkChanged(bool changed) noexcept
    {
        if (changed)
            m_bDirty = true;
    }

private:
    DrawPropertiesOwner* m_pOwner;
    Kw::ReferenceCount m_References;
    Kw::ComPtr<IUnknown> m_ipSource; // IZNTColor or IZNTBrush, as m_FillType says
    tovuZNTFillType m_FillType = tovuZNTFillTypeColor;
    bool m_bDirty = true;
};

// The interface slots shared by strokes and fills, forwarded to ZNTDrawProperties.
template <class Self, class Interface, class... More>
class DrawPropertiesObject : public Interface, public More..., public ZNTDrawProperties
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override { return InternalQueryInterface(riid, object); }
    ULONG AddRef() override { return AddRefOutside(); }
    ULONG Release() override { return ReleaseOutside(); }

    HRESULT get_Type(tovuZNTFillType* type) override { return get_TypeInt(type); }
    HRESULT get_Color(IZNTColor** color) override { return get_ColorInt(color); }
    HRESULT putref_Color(IZNTColor* color) override { return putref_ColorInt(color); }
    HRESULT get_Brush(IZNTBrush** brush) override { return get_BrushInt(brush); }
    HRESULT putref_Brush(IZNTBrush* brush) override { return putref_BrushInt(brush); }
    HRESULT GetInternalData(LONG** data) override
    {
        if (!data)
            return E_POINTER;
        *data = reinterpret_cast<LONG*>(static_cast<ZNTDrawProperties*>(this));
        return S_OK;
    }

protected:
    using ZNTDrawProperties::ZNTDrawProperties;

    // Hands out one of the object's interfaces with an outside reference.
    HRESULT Found(IUnknown* found, void** object) noexcept
    {
        *object = found;
        AddRefOutside();
        return S_OK;
    }
};

// The object behind an IZNTStroke or IZNTFill of the library, or null for another one.
ZNTDrawProperties* DrawPropertiesOf(IZNTDrawProperties* properties) noexcept;

} // namespace ZNT
