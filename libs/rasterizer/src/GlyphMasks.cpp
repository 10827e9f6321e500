#include "GlyphMasks.h"

#include <algorithm>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "GlyphMasks.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace Raster {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Masks whose frame rows are fetched ahead of the one being composed: a mask takes about as
// long to compose as a row takes to arrive from memory, and a long run must not push its own
// rows out again before they are composed.
constexpr std::size_t kMasksAhead = 6;

inline void FetchRows(const MaskPlacement& m)
{
    constexpr std::uintptr_t kLine = 64;
    const std::size_t bytes = static_cast<std::size_t>(m.width) * 4;
    std::uint8_t* row = m.pixels;
    for (int y = 0; y < m.height; ++y, row += m.stride) {
        const auto first = reinterpret_cast<std::uintptr_t>(row) & ~(kLine - 1);
        const auto last = reinterpret_cast<std::uintptr_t>(row + bytes - 1);
        for (std::uintptr_t line = first; line <= last; line += kLine)
            __builtin_prefetch(reinterpret_cast<const void*>(line), 1);
    }
}

inline std::uint32_t Divide255(std::uint32_t v)
{
    const std::uint32_t t = v + 128;
    return (t + (t >> 8)) >> 8;
}

// One pixel without vectors; no coverage leaves it as it is.
inline void OverPixel(std::uint8_t* pixel, std::uint32_t units, const std::uint8_t* color)
{
    if (units == 0)
        return;
    const std::uint32_t inverse = 255 - Divide255(color[3] * units);
    for (int c = 0; c < 4; ++c)
        pixel[c] = static_cast<std::uint8_t>(Divide255(color[c] * units) + Divide255(pixel[c] * inverse));
}

#if HWY_TARGET == HWY_SCALAR
void ComposeMask(const MaskPlacement& m, const std::uint8_t* color)
{
    std::uint8_t* row = m.pixels;
    const std::uint8_t* mask = m.mask;
    for (int y = 0; y < m.height; ++y, row += m.stride, mask += m.pitch)
        for (int x = 0; x < m.width; ++x)
            OverPixel(row + 4 * x, mask[x], color);
}
#else
// Several pixels per vector: each mask byte is widened to 64 bits and its low 16 bits copied
// upward, so that it stands in all four channels of its pixel. The rest of a row, shorter
// than a vector, goes one pixel per vector of four lanes.
void ComposeMask(const MaskPlacement& m, const std::uint8_t* color)
{
    const hn::ScalableTag<std::uint16_t> d16;
    const hn::Rebind<std::uint8_t, decltype(d16)> d8;
    const hn::Rebind<std::int16_t, decltype(d16)> ds;
    const hn::Repartition<std::uint64_t, decltype(d16)> d64;
    const hn::Rebind<std::uint32_t, decltype(d64)> d32;
    const hn::Rebind<std::uint8_t, decltype(d64)> dm;
    const hn::Repartition<std::uint32_t, decltype(d8)> dp;
    const std::size_t pixels = hn::Lanes(d16) / 4;
    std::uint32_t rgba = 0;
    std::memcpy(&rgba, color, 4);
    const auto c = hn::PromoteTo(d16, hn::BitCast(d8, hn::Set(dp, rgba)));
    const auto alpha = hn::PromoteTo(d16, hn::BitCast(d8, hn::Set(dp, 0x01010101u * color[3])));
    const auto max = hn::Set(d16, 255);
    const auto half = hn::Set(d16, 128);
    auto divide = [&](auto v) {
        const auto t = hn::Add(v, half);
        return hn::ShiftRight<8>(hn::Add(t, hn::ShiftRight<8>(t)));
    };
    const hn::FixedTag<std::uint16_t, 4> q16;
    const hn::FixedTag<std::uint8_t, 4> q8;
    const hn::FixedTag<std::int16_t, 4> qs;
    const auto qc = hn::PromoteTo(q16, hn::LoadU(q8, color));
    const auto qalpha = hn::Broadcast<3>(qc);
    const auto qmax = hn::Set(q16, 255);
    const auto qhalf = hn::Set(q16, 128);
    auto quarterDivide = [&](auto v) {
        const auto t = hn::Add(v, qhalf);
        return hn::ShiftRight<8>(hn::Add(t, hn::ShiftRight<8>(t)));
    };
    const auto width = static_cast<std::size_t>(m.width);
    std::uint8_t* row = m.pixels;
    const std::uint8_t* mask = m.mask;
    for (int y = 0; y < m.height; ++y, row += m.stride, mask += m.pitch) {
        std::size_t x = 0;
        for (; x + pixels <= width; x += pixels) {
            const auto bytes = hn::LoadU(dm, mask + x);
            if (hn::AllTrue(dm, hn::Eq(bytes, hn::Zero(dm))))
                continue;
            auto wide = hn::PromoteTo(d64, hn::PromoteTo(d32, bytes));
            wide = hn::Or(wide, hn::ShiftLeft<16>(wide));
            wide = hn::Or(wide, hn::ShiftLeft<32>(wide));
            const auto u = hn::BitCast(d16, wide);
            std::uint8_t* p = row + 4 * x;
            const auto inverse = hn::Sub(max, divide(hn::Mul(alpha, u)));
            const auto d = hn::PromoteTo(d16, hn::LoadU(d8, p));
            const auto r = hn::Add(divide(hn::Mul(c, u)), divide(hn::Mul(d, inverse)));
            hn::StoreU(hn::DemoteTo(d8, hn::BitCast(ds, r)), d8, p);
        }
        for (; x < width; ++x) {
            const std::uint32_t units = mask[x];
            if (units == 0)
                continue;
            std::uint8_t* p = row + 4 * x;
            const auto u = hn::Set(q16, static_cast<std::uint16_t>(units));
            const auto inverse = hn::Sub(qmax, quarterDivide(hn::Mul(qalpha, u)));
            const auto d = hn::PromoteTo(q16, hn::LoadU(q8, p));
            const auto r = hn::Add(quarterDivide(hn::Mul(qc, u)), quarterDivide(hn::Mul(d, inverse)));
            hn::StoreU(hn::DemoteTo(q8, hn::BitCast(qs, r)), q8, p);
        }
    }
}
#endif

void OverGlyphMasks4x8Target(const MaskPlacement* masks, std::size_t count, const std::uint8_t* color)
{
    for (std::size_t i = 0; i < std::min(count, kMasksAhead); ++i)
        FetchRows(masks[i]);
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kMasksAhead < count)
            FetchRows(masks[i + kMasksAhead]);
        ComposeMask(masks[i], color);
    }
}

} // namespace HWY_NAMESPACE
} // namespace Raster
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace Raster {

HWY_EXPORT(OverGlyphMasks4x8Target);

void OverGlyphMasks4x8(std::span<const MaskPlacement> masks, const std::uint8_t* color)
{
    HWY_DYNAMIC_DISPATCH(OverGlyphMasks4x8Target)(masks.data(), masks.size(), color);
}

} // namespace Raster
#endif
