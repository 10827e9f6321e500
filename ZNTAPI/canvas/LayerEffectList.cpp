/*
 * Keeps an indexed list of layer effects, the list of draw passes, and the function that turns a
 * color effect into a matrix. A caller sizes the effect list with put_Count, fills each slot
 * through the setter for its kind, and reads it back through the matching getter. The slots share
 * their storage between kinds, so the stored effect decides what the numbers mean. CopyEffectsFrom
 * takes over the effects of another list, whether it is of this class or only implements the
 * interface.
 */
#include "canvas/LayerEffectList.h"

#include "canvas/CanvasChecks.h"

#include <cmath>

namespace ZNT {

namespace {

// Relies on the enumeration keeping the color effects in one unbroken range from brightness to hue
// rotation; a value added inside it counts as a color effect.
bool IsColorEffect(tovuZNTLayerEffect effect) noexcept
{
    return effect >= tovuZNTLayerEffectBrightness && effect <= tovuZNTLayerEffectHueRotate;
}

// NaN fails both comparisons and is refused with the out-of-range values.
bool IsValidRadius(float radius) noexcept
{
    return radius >= 0.0f && radius <= ZNTLayerEffectList::kMaxRadius;
}

} // namespace

HRESULT ZNTLayerEffectList::Create(IZNTLayerEffectList** list) noexcept
{
    return Kw::CreateObject<ZNTLayerEffectList>(list);
}

HRESULT ZNTLayerEffectList::CheckIndex(INT index) const noexcept
{
    // The cast covers negative indexes too: -1 becomes 4294967295, which is beyond any size
    // put_Count allows.
    CANVAS_CHECK_RETURN(static_cast<std::uint32_t>(index) < m_Records.Size(), "index is out of range.", E_INVALIDARG);
    return S_OK;
}

HRESULT ZNTLayerEffectList::put_Count(INT count)
{
    CANVAS_CHECK_RETURN(count >= 0 && count <= kMaxCount, "count is out of range.", E_INVALIDARG);
    return m_Records.SetSize(static_cast<std::uint64_t>(count)) ? S_OK : E_OUTOFMEMORY;
}

HRESULT ZNTLayerEffectList::get_Count(INT* count)
{
    CANVAS_CHECK_RETURN(count, "pCount", E_POINTER);
    *count = static_cast<INT>(m_Records.Size());
    return S_OK;
}

HRESULT ZNTLayerEffectList::GetEffect(INT index, tovuZNTLayerEffect* effect)
{
    RETURN_IF_FAILED(CheckIndex(index));
    CANVAS_CHECK_RETURN(effect, "pEffect", E_POINTER);
    *effect = m_Records[index].effect;
    return S_OK;
}

HRESULT ZNTLayerEffectList::SetColorEffect(INT index, tovuZNTLayerEffect effect, float amount)
{
    RETURN_IF_FAILED(CheckIndex(index));
    CANVAS_CHECK_RETURN(IsColorEffect(effect), "Not a color effect.", E_INVALIDARG);
    // The whole record is replaced, not just two fields, so a shadow color left from an earlier
    // drop shadow is released. The amount is stored without a range check.
    m_Records[index] = LayerEffectRecord{effect, amount};
    return S_OK;
}

HRESULT ZNTLayerEffectList::GetColorEffect(INT index, tovuZNTLayerEffect* effect, float* amount)
{
    RETURN_IF_FAILED(CheckIndex(index));
    CANVAS_CHECK_RETURN(effect && amount, "pEffect && pA", E_POINTER);
    const LayerEffectRecord& record = m_Records[index];
    // The value field holds an amount for color effects but a radius for the other kinds, so the
    // kind is tested before it is read.
    CANVAS_CHECK_RETURN(IsColorEffect(record.effect), "Not a color effect.", E_INVALIDARG);
    *effect = record.effect;
    *amount = record.value;
    return S_OK;
}

HRESULT ZNTLayerEffectList::SetBlur(INT index, float radius)
{
    RETURN_IF_FAILED(CheckIndex(index));
    CANVAS_CHECK_RETURN(IsValidRadius(radius), "radius is invalid.", E_INVALIDARG);
    // The colour of a former drop shadow stays referenced until the record changes kind again.
    LayerEffectRecord& record = m_Records[index];
    record.effect = tovuZNTLayerEffectBlur;
    record.value = radius;
    return S_OK;
}

HRESULT ZNTLayerEffectList::GetBlur(INT index, float* radius)
{
    RETURN_IF_FAILED(CheckIndex(index));
    CANVAS_CHECK_RETURN(radius, "pRadius", E_POINTER);
    CANVAS_CHECK_RETURN(m_Records[index].effect == tovuZNTLayerEffectBlur, "Not a blur.", E_INVALIDARG);
    *radius = m_Records[index].value;
    return S_OK;
}

HRESULT ZNTLayerEffectList::SetDropShadow(INT index, float radius, INT offsetX, INT offsetY, IZNTColor* color)
{
    RETURN_IF_FAILED(CheckIndex(index));
    CANVAS_CHECK_RETURN(IsValidRadius(radius), "radius is invalid.", E_INVALIDARG);
    // Both limits are themselves allowed. All arguments are tested before the record is written,
    // so a refused call leaves the old effect whole.
    CANVAS_CHECK_RETURN(
        offsetX >= -kMaxOffset && offsetX <= kMaxOffset && offsetY >= -kMaxOffset && offsetY <= kMaxOffset,
        "drop shadow offset exceeds the limit (+/-1000).", E_INVALIDARG);
    CANVAS_CHECK_RETURN(color, "pShadowColor", E_POINTER);
    LayerEffectRecord& record = m_Records[index];
    record.effect = tovuZNTLayerEffectDropShadow;
    record.value = radius;
    record.second.offsetX = offsetX;
    record.third.offsetY = offsetY;
    record.shadowColor = color;
    return S_OK;
}

HRESULT ZNTLayerEffectList::GetDropShadow(INT index, float* radius, INT* offsetX, INT* offsetY, IZNTColor** color)
{
    RETURN_IF_FAILED(CheckIndex(index));
    CANVAS_CHECK_RETURN(
        radius && offsetX && offsetY && color, "pRadius && pOffset_x && pOffset_y && ppShadowColor", E_POINTER);
    const LayerEffectRecord& record = m_Records[index];
    CANVAS_CHECK_RETURN(record.effect == tovuZNTLayerEffectDropShadow, "Not a drop shadow.", E_INVALIDARG);
    *radius = record.value;
    *offsetX = record.second.offsetX;
    *offsetY = record.third.offsetY;
    return record.shadowColor.CopyTo(color);
}

HRESULT ZNTLayerEffectList::SetBloom(INT index, float radius, float strength, float threshold)
{
    RETURN_IF_FAILED(CheckIndex(index));
    CANVAS_CHECK_RETURN(IsValidRadius(radius), "radius is invalid.", E_INVALIDARG);
    LayerEffectRecord& record = m_Records[index];
    record.effect = tovuZNTLayerEffectBloom;
    record.value = radius;
    // The second and third fields, which hold the offsets of a drop shadow, carry strength and
    // threshold for a bloom.
    record.second.strength = strength;
    record.third.threshold = threshold;
    return S_OK;
}

HRESULT ZNTLayerEffectList::GetBloom(INT index, float* radius, float* strength, float* threshold)
{
    RETURN_IF_FAILED(CheckIndex(index));
    CANVAS_CHECK_RETURN(radius && strength && threshold, "pRadius && pStrength && pThreshold", E_POINTER);
    const LayerEffectRecord& record = m_Records[index];
    CANVAS_CHECK_RETURN(record.effect == tovuZNTLayerEffectBloom, "Not a bloom.", E_INVALIDARG);
    *radius = record.value;
    *strength = record.second.strength;
    *threshold = record.third.threshold;
    return S_OK;
}

HRESULT ZNTLayerEffectList::CopyEffectsFrom(IZNTLayerEffectList* source) noexcept
{
    // The old effects go first, so a failure further down leaves the records copied up to that
    // point, not the former list. Empty slots are skipped and the later ones move up: blur, empty,
    // bloom becomes blur, bloom, with indexes 0 and 1.
    m_Records.Clear();
    if (!source)
        return S_OK;
    if (auto* own = dynamic_cast<ZNTLayerEffectList*>(source)) {
        for (const LayerEffectRecord& record : own->m_Records)
            if (record.effect != tovuZNTLayerEffectEmpty && !m_Records.PushBack(record))
                return E_OUTOFMEMORY;
        return S_OK;
    }
    // A host's own list: its records are read through the interface.
    INT count = 0;
    RETURN_IF_FAILED(source->get_Count(&count));
    for (INT i = 0; i < count; ++i) {
        LayerEffectRecord record;
        RETURN_IF_FAILED(source->GetEffect(i, &record.effect));
        // The kind decides which getter may be called, as a getter of this class refuses a record
        // of another kind; a host's list is asked in the same way.
        switch (record.effect) {
        case tovuZNTLayerEffectEmpty:
            continue;
        case tovuZNTLayerEffectBlur:
            RETURN_IF_FAILED(source->GetBlur(i, &record.value));
            break;
        case tovuZNTLayerEffectDropShadow:
            RETURN_IF_FAILED(source->GetDropShadow(
                i, &record.value, &record.second.offsetX, &record.third.offsetY, record.shadowColor.Put()));
            break;
        case tovuZNTLayerEffectBloom:
            RETURN_IF_FAILED(source->GetBloom(i, &record.value, &record.second.strength, &record.third.threshold));
            break;
        // Any remaining kind is read as a color effect, and a failure status from the source ends
        // the copy.
        default:
            RETURN_IF_FAILED(source->GetColorEffect(i, &record.effect, &record.value));
            break;
        }
        if (!m_Records.PushBack(record))
            return E_OUTOFMEMORY;
    }
    return S_OK;
}

ZNTLayerEffectDrawPassList::ZNTLayerEffectDrawPassList() noexcept
{
    // Inline room for two passes: the first push cannot fail.
    m_Passes.PushBack(DrawPassRecord{});
}

// Leaves one default pass, as after construction; false means that the push failed and the list is
// empty.
bool ZNTLayerEffectDrawPassList::ResetToDefault() noexcept
{
    m_Passes.Clear();
    return m_Passes.PushBack(DrawPassRecord{});
}

HRESULT ZNTLayerEffectDrawPassList::get_Count(INT* count)
{
    CANVAS_CHECK_RETURN(count, "pCount", E_POINTER);
    *count = static_cast<INT>(m_Passes.Size());
    return S_OK;
}

HRESULT ZNTLayerEffectDrawPassList::GetPass(INT index, INT* passId, RECT* pixelRectIncrement, double* scaleMultiplier)
{
    CANVAS_CHECK_RETURN(static_cast<std::uint32_t>(index) < m_Passes.Size(), "index is out of range.", E_INVALIDARG);
    CANVAS_CHECK_RETURN(passId && pixelRectIncrement && scaleMultiplier,
        "pDrawPassId && pPixelRectIncrement && pScaleMultiplier", E_POINTER);
    const DrawPassRecord& pass = m_Passes[index];
    *passId = pass.passId;
    *pixelRectIncrement = pass.pixelRectIncrement;
    *scaleMultiplier = pass.scaleMultiplier;
    return S_OK;
}

} // namespace ZNT

// The colour matrices of the filter-effect shorthands, in single precision.
extern "C" ZNT_API void make_color_effect_matrix(float matrix[][4], tovuZNTLayerEffect effect, float amount)
{
    const float a = amount;
    const float s = 1.0f - a;
    // Takes twelve values row by row, so row 1, column 3 comes from v[7]. The caller's matrix
    // needs at least three rows; the fourth column is the constant added to each channel.
    auto rows = [matrix](std::initializer_list<float> values) {
        const float* v = values.begin();
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                matrix[row][column] = v[row * 4 + column];
    };
    switch (effect) {
    case tovuZNTLayerEffectBrightness:
        rows({a, 0, 0, 0, 0, a, 0, 0, 0, 0, a, 0});
        break;
    case tovuZNTLayerEffectContrast: {
        // The offset keeps mid grey fixed: for an amount of 2, t is -0.5 and an input of 0.5 gives
        // 2 * 0.5 - 0.5 = 0.5.
        const float t = 0.5f - 0.5f * a;
        rows({a, 0, 0, t, 0, a, 0, t, 0, 0, a, t});
        break;
    }
    case tovuZNTLayerEffectInvert: {
        // An amount of 1 gives a factor of -1 and an offset of 1, so x becomes 1 - x. At 0.5 the
        // factor is 0 and every channel ends at 0.5.
        const float d = 1.0f - 2.0f * a;
        rows({d, 0, 0, a, 0, d, 0, a, 0, 0, d, a});
        break;
    }
    case tovuZNTLayerEffectGrayscale:
        // Works with s = 1 - a, so an amount of 0 gives the identity (0.2126 + 0.7874 = 1 on the
        // diagonal, 0 beside it), and 1 gives three equal rows of luminance weights.
        rows({0.2126f + 0.7874f * s, 0.7152f - 0.7152f * s, 0.0722f - 0.0722f * s, 0, //
            0.2126f - 0.2126f * s, 0.7152f + 0.2848f * s, 0.0722f - 0.0722f * s, 0, //
            0.2126f - 0.2126f * s, 0.7152f - 0.7152f * s, 0.0722f + 0.9278f * s, 0});
        break;
    case tovuZNTLayerEffectSaturate:
        // Uses the amount itself, not its complement: 1 leaves colors unchanged, 0 makes them
        // grey, and larger values push the channels further apart.
        rows({0.213f + 0.787f * a, 0.715f - 0.715f * a, 0.072f - 0.072f * a, 0, //
            0.213f - 0.213f * a, 0.715f + 0.285f * a, 0.072f - 0.072f * a, 0, //
            0.213f - 0.213f * a, 0.715f - 0.715f * a, 0.072f + 0.928f * a, 0});
        break;
    case tovuZNTLayerEffectSepia:
        // Runs on s again, so 0 is the identity and 1 leaves just the sepia weights, 0.393, 0.769
        // and 0.189 in the first row.
        rows({0.393f + 0.607f * s, 0.769f - 0.769f * s, 0.189f - 0.189f * s, 0, //
            0.349f - 0.349f * s, 0.686f + 0.314f * s, 0.168f - 0.168f * s, 0, //
            0.272f - 0.272f * s, 0.534f - 0.534f * s, 0.131f + 0.869f * s, 0});
        break;
    case tovuZNTLayerEffectHueRotate: {
        // The amount is in degrees. At 180 the cosine rounds to -1 while the sine keeps a tiny
        // remainder, which the tests below set to 0.
        const float radians = a * 0.017453292f;
        float n = std::sin(radians);
        float c = std::cos(radians);
        // Quarter turns give exact zeros, as the shorthand's definition does.
        if (std::fabs(n) == 1.0f)
            c = 0.0f;
        if (std::fabs(c) == 1.0f)
            n = 0.0f;
        rows({0.213f + 0.787f * c - 0.213f * n, 0.715f - 0.715f * c - 0.715f * n, 0.072f - 0.072f * c + 0.928f * n, 0,
            0.213f - 0.213f * c + 0.143f * n, 0.715f + 0.285f * c + 0.140f * n, 0.072f - 0.072f * c - 0.283f * n, 0,
            0.213f - 0.213f * c - 0.787f * n, 0.715f - 0.715f * c + 0.715f * n, 0.072f + 0.928f * c + 0.072f * n, 0});
        break;
    }
    // Blur, drop shadow and bloom have no matrix; the caller's array is left unwritten.
    default:
        KW_ASSERT(false, u"not a per-pixel effect");
        break;
    }
}
