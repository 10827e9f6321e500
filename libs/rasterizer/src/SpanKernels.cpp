#include "SpanKernels.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "SpanKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace Raster {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Rounded division by M = 2^bits - 1 of a product of two values below 2^bits.
template <int kBits, class D, class V> HWY_INLINE V DivideByMax(D d, V x)
{
    const V half = hn::Set(d, static_cast<hn::TFromD<D>>(1u << (kBits - 1)));
    const V t = hn::Add(x, half);
    return hn::ShiftRight<kBits>(hn::Add(t, hn::ShiftRight<kBits>(t)));
}

template <typename T, typename W, int kBits>
HWY_INLINE void OverRunImpl(T* HWY_RESTRICT row, std::size_t elements, const W* HWY_RESTRICT sourcePattern,
    const W* HWY_RESTRICT xorPattern, W inverse, std::size_t patternElements)
{
    const hn::ScalableTag<W> dw;
    const hn::Rebind<T, decltype(dw)> dn;
    using SignedW = hwy::MakeSigned<W>;
    const hn::Rebind<SignedW, decltype(dw)> ds;
    const std::size_t lanes = hn::Lanes(dw);
    const auto inv = hn::Set(dw, inverse);
    std::size_t i = 0;
    while (i + lanes <= elements) {
        const std::size_t chunk = std::min(patternElements, (elements - i) / lanes * lanes);
        for (std::size_t j = 0; j < chunk; j += lanes) {
            const auto x = hn::LoadU(dw, xorPattern + j);
            const auto s = hn::LoadU(dw, sourcePattern + j);
            const auto v = hn::Xor(hn::PromoteTo(dw, hn::LoadU(dn, row + i + j)), x);
            const auto r = hn::Xor(hn::Add(s, DivideByMax<kBits>(dw, hn::Mul(v, inv))), x);
            hn::StoreU(hn::DemoteTo(dn, hn::BitCast(ds, r)), dn, row + i + j);
        }
        i += chunk;
    }
    // The tail is shorter than a vector; the pattern index follows i.
    constexpr W kHalf = W{1} << (kBits - 1);
    for (std::size_t j = i % patternElements; i < elements; ++i, j = j + 1 == patternElements ? 0 : j + 1) {
        const W x = xorPattern[j];
        const W t = static_cast<W>((row[i] ^ x) * inverse + kHalf);
        row[i] = static_cast<T>((sourcePattern[j] + ((t + (t >> kBits)) >> kBits)) ^ x);
    }
}

template <typename T, typename W, int kBits>
HWY_INLINE void OverSpanImpl(T* HWY_RESTRICT row, std::size_t elements, const W* HWY_RESTRICT units,
    const W* HWY_RESTRICT colorPattern, const W* HWY_RESTRICT xorPattern, W alpha, std::size_t patternElements)
{
    const hn::ScalableTag<W> dw;
    const hn::Rebind<T, decltype(dw)> dn;
    using SignedW = hwy::MakeSigned<W>;
    const hn::Rebind<SignedW, decltype(dw)> ds;
    const std::size_t lanes = hn::Lanes(dw);
    const auto a = hn::Set(dw, alpha);
    const auto max = hn::Set(dw, static_cast<W>((W{1} << kBits) - 1));
    std::size_t i = 0;
    while (i + lanes <= elements) {
        const std::size_t chunk = std::min(patternElements, (elements - i) / lanes * lanes);
        for (std::size_t j = 0; j < chunk; j += lanes) {
            const auto u = hn::LoadU(dw, units + i + j);
            const auto x = hn::LoadU(dw, xorPattern + j);
            const auto s = DivideByMax<kBits>(dw, hn::Mul(hn::LoadU(dw, colorPattern + j), u));
            const auto inv = hn::Sub(max, DivideByMax<kBits>(dw, hn::Mul(a, u)));
            const auto v = hn::Xor(hn::PromoteTo(dw, hn::LoadU(dn, row + i + j)), x);
            const auto r = hn::Xor(hn::Add(s, DivideByMax<kBits>(dw, hn::Mul(v, inv))), x);
            hn::StoreU(hn::DemoteTo(dn, hn::BitCast(ds, r)), dn, row + i + j);
        }
        i += chunk;
    }
    constexpr W kMax = (W{1} << kBits) - 1;
    constexpr W kHalf = W{1} << (kBits - 1);
    auto divide = [](W v) {
        const W t = static_cast<W>(v + kHalf);
        return static_cast<W>((t + (t >> kBits)) >> kBits);
    };
    for (std::size_t j = i % patternElements; i < elements; ++i, j = j + 1 == patternElements ? 0 : j + 1) {
        const W x = xorPattern[j], u = units[i];
        const W inverse = static_cast<W>(kMax - divide(static_cast<W>(alpha * u)));
        const W s = divide(static_cast<W>(colorPattern[j] * u));
        row[i] = static_cast<T>((s + divide(static_cast<W>((row[i] ^ x) * inverse))) ^ x);
    }
}

void OverSpan8Target(std::uint8_t* row, std::size_t elements, const std::uint16_t* units,
    const std::uint16_t* colorPattern, const std::uint16_t* xorPattern, std::uint16_t alpha,
    std::size_t patternElements)
{
    OverSpanImpl<std::uint8_t, std::uint16_t, 8>(
        row, elements, units, colorPattern, xorPattern, alpha, patternElements);
}

void OverSpan16Target(std::uint16_t* row, std::size_t elements, const std::uint32_t* units,
    const std::uint32_t* colorPattern, const std::uint32_t* xorPattern, std::uint32_t alpha,
    std::size_t patternElements)
{
    OverSpanImpl<std::uint16_t, std::uint32_t, 16>(
        row, elements, units, colorPattern, xorPattern, alpha, patternElements);
}

void OverRun8Target(std::uint8_t* row, std::size_t elements, const std::uint16_t* sourcePattern,
    const std::uint16_t* xorPattern, std::uint16_t inverse, std::size_t patternElements)
{
    OverRunImpl<std::uint8_t, std::uint16_t, 8>(row, elements, sourcePattern, xorPattern, inverse, patternElements);
}

void OverRun16Target(std::uint16_t* row, std::size_t elements, const std::uint32_t* sourcePattern,
    const std::uint32_t* xorPattern, std::uint32_t inverse, std::size_t patternElements)
{
    OverRunImpl<std::uint16_t, std::uint32_t, 16>(row, elements, sourcePattern, xorPattern, inverse, patternElements);
}

} // namespace HWY_NAMESPACE
} // namespace Raster
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <numeric>

namespace Raster {

std::size_t PatternElements(int channels)
{
    return std::lcm(static_cast<std::size_t>(channels), kVectorElements);
}

HWY_EXPORT(OverRun8Target);
HWY_EXPORT(OverRun16Target);
HWY_EXPORT(OverSpan8Target);
HWY_EXPORT(OverSpan16Target);

void OverSpan8(std::uint8_t* row, std::size_t elements, const std::uint16_t* units, const std::uint16_t* colorPattern,
    const std::uint16_t* xorPattern, std::uint16_t alpha, std::size_t patternElements)
{
    HWY_DYNAMIC_DISPATCH(OverSpan8Target)(row, elements, units, colorPattern, xorPattern, alpha, patternElements);
}

void OverSpan16(std::uint16_t* row, std::size_t elements, const std::uint32_t* units, const std::uint32_t* colorPattern,
    const std::uint32_t* xorPattern, std::uint32_t alpha, std::size_t patternElements)
{
    HWY_DYNAMIC_DISPATCH(OverSpan16Target)(row, elements, units, colorPattern, xorPattern, alpha, patternElements);
}

void OverRun8(std::uint8_t* row, std::size_t elements, const std::uint16_t* sourcePattern,
    const std::uint16_t* xorPattern, std::uint16_t inverse, std::size_t patternElements)
{
    HWY_DYNAMIC_DISPATCH(OverRun8Target)(row, elements, sourcePattern, xorPattern, inverse, patternElements);
}

void OverRun16(std::uint16_t* row, std::size_t elements, const std::uint32_t* sourcePattern,
    const std::uint32_t* xorPattern, std::uint32_t inverse, std::size_t patternElements)
{
    HWY_DYNAMIC_DISPATCH(OverRun16Target)(row, elements, sourcePattern, xorPattern, inverse, patternElements);
}

} // namespace Raster
#endif
