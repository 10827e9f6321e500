// How a canvas fills areas: the paint source and a fill effect (none, emboss or soft
// edge) with its radius, rotation, effect brush and options. The three effect
// interfaces are views of the same object.
#pragma once

#include "canvas/DrawProperties.h"

namespace ZNT {

class ZNTFill
    : public DrawPropertiesObject<ZNTFill, IZNTFill, IZNTSimpleFillEffect, IZNTEmbossFillEffect, IZNTSoftedgeFillEffect>
{
public:
    static ZNTFill* Create(DrawPropertiesOwner* owner) noexcept;

    HRESULT InternalQueryInterface(REFIID riid, void** object) override;
    const WCHAR* GetClassNameW() const noexcept override { return u"ZNTFill"; }
    void ReleaseData() noexcept override;

    // IZNTFill
    HRESULT QueryInflateSize(double scale, double* size) override;
    HRESULT put_Effect(tovuZNTFillEffectType effect) override;
    HRESULT get_Effect(tovuZNTFillEffectType* effect) override;
    // IZNTSimpleFillEffect
    HRESULT put_Radius(double radius) override;
    HRESULT get_Radius(double* radius) override;
    HRESULT putref_EffectBrush(IZNTTextureBrush* brush) override;
    HRESULT get_EffectBrush(IZNTTextureBrush** brush) override;
    // IZNTEmbossFillEffect
    HRESULT put_Rotation(double rotation) override;
    HRESULT get_Rotation(double* rotation) override;
    HRESULT put_EmbossOptions(tovuZNTEmbossOptions options) override;
    HRESULT get_EmbossOptions(tovuZNTEmbossOptions* options) override;
    // IZNTSoftedgeFillEffect
    HRESULT put_SoftedgeOptions(tovuZNTSoftedgeOptions options) override;
    HRESULT get_SoftedgeOptions(tovuZNTSoftedgeOptions* options) override;

    bool HasEffect() const noexcept { return m_Effect != tovuZNTFillEffectTypeNone; }
    tovuZNTFillEffectType GetEffect() const noexcept { return m_Effect; }
    double GetRadius() const noexcept { return m_Radius; }
    // The soft edge's radius; 0 for the other effects.
    double QueryInflateSizeImpl() const noexcept;

    virtual HRESULT CopyTo(ZNTFill& target) const noexcept;
    HRESULT CloneInternal(ZNTFill** clone) const noexcept;

protected:
    explicit ZNTFill(DrawPropertiesOwner* owner) noexcept
        : DrawPropertiesObject(owner)
    { }
    ~ZNTFill() override;

private:
    double m_Radius = 0.0;
    double m_Rotation = 0.0;
    Kw::ComPtr<IZNTTextureBrush> m_ipEffectBrush;
    tovuZNTFillEffectType m_Effect = tovuZNTFillEffectTypeNone;
    tovuZNTSoftedgeOptions m_SoftedgeOptions = tovuZNTSoftedgeOptionsDefault;
    tovuZNTEmbossOptions m_EmbossOptions = tovuZNTEmbossOptionsDefault;
};

} // namespace ZNT
