// The layer-effect list and the draw-pass list of a canvas.
//
// A list holds at most ten effect records; the raster canvas applies them to an
// isolated group when it composes the group into its parent. Neither list locks: a
// canvas uses its lists under the engine lock, a host from one thread.
#pragma once

#include <Kestrum/FastArray.h>
#include <KwCore/ComObject.h>
#include <ZNTCanvas.h>

namespace ZNT {

// One entry of a layer-effect list. The second and third fields are the drop
// shadow's integer offsets or the bloom's strength and threshold.
struct LayerEffectRecord
{
    tovuZNTLayerEffect effect = tovuZNTLayerEffectEmpty;
    float value = 0.0f; // amount of a colour effect, or a radius in pixels
    union
    {
        std::int32_t offsetX;
        float strength;
    } second{0};
    union
    {
        std::int32_t offsetY;
        float threshold;
    } third{0};
    Kw::ComPtr<IZNTColor> shadowColor; // drop shadow only
};

class ZNTLayerEffectList final : public Kw::ComObject<ZNTLayerEffectList, IZNTLayerEffectList>
{
public:
    static constexpr int kMaxCount = 10;
    static constexpr float kMaxRadius = 1000.0f;
    static constexpr int kMaxOffset = 1000;

    static HRESULT Create(IZNTLayerEffectList** list) noexcept;

    HRESULT put_Count(INT count) override;
    HRESULT get_Count(INT* count) override;
    HRESULT GetEffect(INT index, tovuZNTLayerEffect* effect) override;
    HRESULT SetColorEffect(INT index, tovuZNTLayerEffect effect, float amount) override;
    HRESULT GetColorEffect(INT index, tovuZNTLayerEffect* effect, float* amount) override;
    HRESULT SetBlur(INT index, float radius) override;
    HRESULT GetBlur(INT index, float* radius) override;
    HRESULT SetDropShadow(INT index, float radius, INT offsetX, INT offsetY, IZNTColor* color) override;
    HRESULT GetDropShadow(INT index, float* radius, INT* offsetX, INT* offsetY, IZNTColor** color) override;
    HRESULT SetBloom(INT index, float radius, float strength, float threshold) override;
    HRESULT GetBloom(INT index, float* radius, float* strength, float* threshold) override;

    // this := the non-empty records of source, in order, each with its own colour
    // reference. A list of the library is expected; others are read through the
    // interface.
    HRESULT CopyEffectsFrom(IZNTLayerEffectList* source) noexcept;
    void Clear() noexcept { m_Records.Clear(); }
    std::uint64_t Count() const noexcept { return m_Records.Size(); }
    const LayerEffectRecord& Record(std::uint64_t index) const noexcept { return m_Records[index]; }

private:
    HRESULT CheckIndex(INT index) const noexcept;

    Kestrum::FastArray<LayerEffectRecord, 2> m_Records;
};

struct DrawPassRecord
{
    std::int32_t passId = 0;
    double scaleMultiplier = 1.0;
    RECT pixelRectIncrement{0, 0, 0, 0};
};

class ZNTLayerEffectDrawPassList final : public Kw::ComObject<ZNTLayerEffectDrawPassList, IZNTLayerEffectDrawPassList>
{
public:
    // A list of the one pass a canvas offers: id 0, scale 1, no increment.
    ZNTLayerEffectDrawPassList() noexcept;

    HRESULT get_Count(INT* count) override;
    HRESULT GetPass(INT index, INT* passId, RECT* pixelRectIncrement, double* scaleMultiplier) override;

    // Back to the single default pass; false when memory ran out.
    bool ResetToDefault() noexcept;

private:
    Kestrum::FastArray<DrawPassRecord, 2> m_Passes;
};

} // namespace ZNT
