// Composition of another rasterizer's pixels (isolated groups, raster canvases) with a
// compose function, opacity and the layer effects set for it.

#include "LayerEffects.h"
#include "RasterizerImpl.h"
#include "SpanKernels.h"

#include <algorithm>
#include <new>

namespace Raster {

// Over, multiply and screen have simple premultiplied forms, and coverage and opacity fold
// into the source for all three:
//   over:     r = s + d (1 - as)
//   multiply: r = s (1 - ad) + d (1 - as) + s d
//   screen:   r = s + d - s d
// so whole rows compose in integers, channel by channel.
template <typename T>
void RasterizerImpl::ComposeRowInteger(enumComposeFunc function, const std::uint8_t* from, std::uint8_t* to, int count,
    std::uint32_t opacity, const Coverage* clip) const
{
    constexpr std::uint32_t max = sizeof(T) == 1 ? 255u : 65535u;
    const int channels = m_Layout.Channels();
    const int n = m_Layout.colorChannels;
    std::uint32_t xors[kMaxColorChannels + 1];
    // Each channel is xored with its mask when read and again when written, so the sums work on
    // one form and the result returns to the stored one. Alpha is also read below without its
    // mask, so that mask has to be zero.
    for (int c = 0; c < channels; ++c)
        xors[c] = m_Layout.XorMask(c);
    const T* s = reinterpret_cast<const T*>(from);
    T* d = reinterpret_cast<T*>(to);
    for (int i = 0; i < count; ++i, s += channels, d += channels) {
        std::uint32_t k = opacity;
        if (clip)
            k = DivideByMax(k * CoverageToUnits(clip[i], max), max);
        if (k == 0)
            continue;
        // Source values times k stay unrounded (units of M squared) until the one division,
        // by a constant.
        using Wide = std::conditional_t<sizeof(T) == 1, std::uint32_t, std::uint64_t>;
        // The sums reach a few times M cubed: about 50 million at most for 8 bits, which fits in
        // 32 bits, while 16-bit samples need 64.
        constexpr Wide m = max, mm = m * m;
        const Wide sa = Wide{s[n]} * k;
        // In premultiplied data zero alpha means zero color too, and then all three formulas
        // return the destination.
        if (sa == 0)
            continue;
        const Wide da = d[n];
        for (int c = 0; c <= n; ++c) {
            const Wide sv = Wide{s[c] ^ xors[c]} * k;
            const Wide dv = d[c] ^ xors[c];
            Wide sum;
            switch (function) {
            case ComposeFuncOver:
                // In 8 bits at full opacity, s = 100, as = 128 and d = 200 give 6502500 + 6477000,
                // which divided by 65025 rounds to 200.
                sum = sv * m + dv * (mm - sa);
                break;
            case ComposeFuncMultiply:
                sum = sv * (m - da) + dv * (mm - sa) + sv * dv;
                break;
            // Screen. ComposeFromSource sends only over, multiply and screen here.
            default:
                sum = sv * m + dv * mm - sv * dv;
                break;
            }
            const auto r = static_cast<std::uint32_t>((sum + mm / 2) / mm);
            // The cap matters where color exceeds alpha, since the sum could then pass M and wrap
            // when narrowed.
            d[c] = static_cast<T>(std::min(r, max) ^ xors[c]);
        }
    }
}

void RasterizerImpl::SetComposeSource(Rasterizer* source)
{
    FlushPrimitives();
    // The cast yields null for a null pointer or another implementation, and ComposeFromSource
    // then returns false. The source is not owned, so it must live for as long as it is set here.
    m_ComposeSource = dynamic_cast<RasterizerImpl*>(source);
}

void RasterizerImpl::SetLayerEffects(std::span<const LayerEffectRecord> effects)
{
    try {
        m_LayerEffects.assign(effects.begin(), effects.end());
    } catch (const std::bad_alloc&) {
        // Without memory the next composition runs with no effects rather than with part of a
        // list.
        m_LayerEffects.clear();
    }
}

bool RasterizerImpl::ComposeFromSource(
    const PixelPoint* destination, const PixelRect* sourceRect, enumComposeFunc function, float opacity)
{
    FlushPrimitives();
    // Effects serve this composition only.
    std::vector<LayerEffectRecord> effects;
    // Swapping before the first return means that a refused or failed composition uses up the
    // effects as well.
    effects.swap(m_LayerEffects);
    const RasterizerImpl* source = m_ComposeSource;
    if (!source || !destination || !sourceRect || function >= ComposeFuncCount)
        return false;
    const PixelLayout& from = source->Layout();
    // Samples are combined channel by channel with no conversion, so both layouts must agree in
    // model, depth and channel count.
    if (from.model != m_Layout.model || from.bytesPerChannel != m_Layout.bytesPerChannel
        || from.colorChannels != m_Layout.colorChannels)
        return false;
    // Nothing to show counts as success, as does an empty source rectangle below.
    if (m_EffectiveState == ClipLayer::State::Invisible)
        return true;
    const float alphaScale = std::clamp(opacity, 0.0f, 1.0f);

    // Source rectangle inside the source, then placed and cut by the scissor.
    const PixelSize size = source->GetSize();
    const int sx0 = std::max(0, sourceRect->left), sy0 = std::max(0, sourceRect->top);
    const int sx1 = std::min(size.cx, sourceRect->right), sy1 = std::min(size.cy, sourceRect->bottom);
    if (sx0 >= sx1 || sy0 >= sy1)
        return true;
    // The offset comes from the rectangle as given, before it is cut to the source, so cutting
    // does not shift the picture. With left = -5 and destination x = 10 the offset is 15, and
    // source column 0 lands on 15. The sums are in 64 bits so that far-off positions do not
    // overflow.
    const std::int64_t offsetX = std::int64_t{destination->x} - sourceRect->left;
    const std::int64_t offsetY = std::int64_t{destination->y} - sourceRect->top;
    const std::int64_t dx0 = std::max<std::int64_t>(sx0 + offsetX, m_Scissor.left);
    const std::int64_t dy0 = std::max<std::int64_t>(sy0 + offsetY, m_Scissor.top);
    const std::int64_t dx1 = std::min<std::int64_t>(sx1 + offsetX, m_Scissor.right);
    const std::int64_t dy1 = std::min<std::int64_t>(sy1 + offsetY, m_Scissor.bottom);

    // With effects, the whole source rectangle is worked on first (effects reach across it).
    FloatImage image;
    const bool withEffects = !effects.empty();
    if (withEffects) {
        try {
            // The image covers the cut source rectangle, not the scissored part, so its pixel (0,
            // 0) is source pixel (sx0, sy0).
            image.width = sx1 - sx0;
            image.height = sy1 - sy0;
            image.channels = m_Layout.Channels();
            image.values.resize(static_cast<std::size_t>(image.width) * image.height * image.channels);
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (int y = sy0; y < sy1; ++y) {
            for (int x = sx0; x < sx1; ++x) {
                PixelValue v;
                LoadPixel(from, source->PixelAt(x, y), v);
                float* p = image.At(x - sx0, y - sy0);
                std::copy(v.c, v.c + m_Layout.colorChannels, p);
                p[m_Layout.colorChannels] = v.a;
            }
        }
        // No destination pixel has been written yet, so a failure here leaves the target as it
        // was.
        if (!ApplyLayerEffects(m_Layout, effects, image))
            return false;
    }

    const int n = m_Layout.colorChannels;
    const bool clipMask = m_EffectiveState == ClipLayer::State::Mask;
    if (!withEffects
        && (function == ComposeFuncOver || function == ComposeFuncMultiply || function == ComposeFuncScreen)) {
        // Opacity in sample units, rounded: 0.5 becomes 128 in 8 bits.
        const auto units = static_cast<std::uint32_t>(alphaScale * m_Layout.Max() + 0.5f);
        for (std::int64_t y = dy0; y < dy1; ++y) {
            // The effective mask is laid out in destination pixels, m_Size.cx to a row, so it is
            // indexed by the destination and not by the source.
            const Coverage* clip
                = clipMask ? m_Effective.data() + static_cast<std::size_t>(y) * m_Size.cx + dx0 : nullptr;
            const std::uint8_t* from = source->PixelAt(static_cast<int>(dx0 - offsetX), static_cast<int>(y - offsetY));
            std::uint8_t* to = PixelAt(static_cast<int>(dx0), static_cast<int>(y));
            if (m_Layout.bytesPerChannel == 1 && m_Layout.model == ColorModel::Rgb)
                ComposeRow4x8(function, from, to, static_cast<int>(dx1 - dx0), units, clip);
            else if (m_Layout.bytesPerChannel == 1)
                ComposeRowInteger<std::uint8_t>(function, from, to, static_cast<int>(dx1 - dx0), units, clip);
            else
                ComposeRowInteger<std::uint16_t>(function, from, to, static_cast<int>(dx1 - dx0), units, clip);
        }
        ++m_Counter;
        return true;
    }
    // A source pixel without alpha may be skipped only for functions bounded by alpha; the others
    // still have to be composed there.
    const bool bounded = IsBoundedByAlpha(function);
    for (std::int64_t y = dy0; y < dy1; ++y) {
        const int syy = static_cast<int>(y - offsetY);
        for (std::int64_t x = dx0; x < dx1; ++x) {
            const int sxx = static_cast<int>(x - offsetX);
            float k = 1;
            if (clipMask) {
                k = m_Effective[static_cast<std::size_t>(y) * m_Size.cx + x] / 65535.0f;
                if (k == 0)
                    continue;
            }
            PixelValue s;
            if (withEffects) {
                const float* p = image.At(sxx - sx0, syy - sy0);
                std::copy(p, p + n, s.c);
                s.a = p[n];
            } else {
                LoadPixel(from, source->PixelAt(sxx, syy), s);
            }
            if (bounded && s.a <= 0)
                continue;
            // Color is premultiplied, so opacity scales it together with alpha.
            for (int c = 0; c < n; ++c)
                s.c[c] *= alphaScale;
            s.a *= alphaScale;
            std::uint8_t* pixel = PixelAt(static_cast<int>(x), static_cast<int>(y));
            PixelValue d, r;
            LoadPixel(m_Layout, pixel, d);
            ComposePixel(function, m_Layout.model, n, s, d, r);
            // Coverage blends between the old pixel and the composed one instead of scaling the
            // source, which would not be the same for every function. With k = 0.25, d = 0.8 and r
            // = 0.4 the pixel becomes 0.7.
            for (int c = 0; c < n; ++c)
                d.c[c] += k * (r.c[c] - d.c[c]);
            d.a += k * (r.a - d.a);
            StorePixel(m_Layout, d, pixel);
        }
    }
    ++m_Counter;
    return true;
}

} // namespace Raster
