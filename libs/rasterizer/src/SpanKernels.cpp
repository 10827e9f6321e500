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
    for (; i < elements; ++i) {
        const std::size_t j = i % patternElements;
        const W x = xorPattern[j];
        const W t = static_cast<W>((row[i] ^ x) * inverse + kHalf);
        row[i] = static_cast<T>((sourcePattern[j] + ((t + (t >> kBits)) >> kBits)) ^ x);
    }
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
namespace Raster {

HWY_EXPORT(OverRun8Target);
HWY_EXPORT(OverRun16Target);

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
