/*
 * Blends solid colours, bilinear image samples and whole source rows into rows of pixels, and
 * turns rows of signed cell deltas into the coverage that weights those blends. The code between
 * the Highway namespace macros is compiled once per instruction set, and the wrappers at the end
 * pick a build at run time. Cells flow through a running sum and a fill rule to 16-bit coverage,
 * then to 8-bit units that scale colour and alpha before the backdrop is added. The 8-bit and
 * 16-bit run and span kernels share one template each, fed by repeating channel patterns.
 */
#include "SpanKernels.h"

#include "CoverageRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here again for each extra target, so the name has to
// follow the file if it is renamed or moved.
#define HWY_TARGET_INCLUDE "SpanKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

// From here to HWY_AFTER_NAMESPACE the functions are built with the current target's instructions,
// each build in its own HWY_NAMESPACE, so equal names do not clash.
HWY_BEFORE_NAMESPACE();
namespace Raster {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Rounded division by M = 2^bits - 1 of a product of two values below 2^bits.
template <int kBits, class D, class V> HWY_INLINE V DivideByMax(D d, V x)
{
    // Adding half of 2^bits before the shifts rounds to nearest. For 8 bits, x = 255 x 255 = 65025
    // gives t = 65153, t >> 8 = 254, and 65407 >> 8 = 255. x must not exceed M x M, or the sums
    // could wrap in lanes that are only twice as wide as the values.
    const V half = hn::Set(d, static_cast<hn::TFromD<D>>(1u << (kBits - 1)));
    const V t = hn::Add(x, half);
    // For 8 bits in 16-bit lanes, (t + (t >> 8)) >> 8 is (t 257) >> 16 for every t up to
    // 255 x 255 + 128: one high multiplication instead of two shifts and an addition.
    if constexpr (kBits == 8 && sizeof(hn::TFromD<D>) == 2)
        return hn::MulHigh(t, hn::Set(d, 257));
    else
        return hn::ShiftRight<kBits>(hn::Add(t, hn::ShiftRight<kBits>(t)));
}

// One vector of OverRunImpl's blend: the row from row on, the patterns from theirs on.
template <int kBits, class D, typename T, typename W>
HWY_INLINE void OverRunVector(
    D dw, T* HWY_RESTRICT row, const W* HWY_RESTRICT sourcePattern, const W* HWY_RESTRICT xorPattern, W inverse)
{
    // The row holds narrow values T while the arithmetic runs in lanes W of twice the width, so dn
    // names a vector with as many narrow lanes as dw has wide ones.
    const hn::Rebind<T, D> dn;
    const hn::Rebind<hwy::MakeSigned<W>, D> ds;
    const auto x = hn::LoadU(dw, xorPattern);
    const auto s = hn::LoadU(dw, sourcePattern);
    // The XOR pattern takes the stored value into the form the blend works in, and the same XOR on
    // the result takes it back. With 0 a channel is blended as stored; with 255 in an 8-bit row it
    // is blended as its complement.
    const auto v = hn::Xor(hn::PromoteTo(dw, hn::LoadU(dn, row)), x);
    const auto r = hn::Xor(hn::Add(s, DivideByMax<kBits>(dw, hn::Mul(v, hn::Set(dw, inverse)))), x);
    // Narrowing goes through signed lanes and saturates. As long as source plus scaled backdrop
    // stays within M, the values are unchanged by it and agree with the scalar tail, which
    // truncates instead.
    hn::StoreU(hn::DemoteTo(dn, hn::BitCast(ds, r)), dn, row);
}

// Blends one constant colour over a run: each element becomes its pattern source plus the backdrop
// times inverse / M. Since coverage does not vary, the source is already scaled by the caller.
// patternElements must be a nonzero multiple of the lane count: the inner loop loads whole vectors
// from the pattern, and an empty pattern would never advance i.
template <typename T, typename W, int kBits>
HWY_INLINE void OverRunImpl(T* HWY_RESTRICT row, std::size_t elements, const W* HWY_RESTRICT sourcePattern,
    const W* HWY_RESTRICT xorPattern, W inverse, std::size_t patternElements)
{
    const hn::ScalableTag<W> dw;
    const std::size_t lanes = hn::Lanes(dw);
    std::size_t i = 0;
    while (i + lanes <= elements) {
        // A chunk is one pass through the pattern, or the whole vectors that remain if they are
        // fewer. With 16 lanes, a pattern of 48 and 100 elements, two chunks of 48 reach 96, and
        // the last four go to the quarter vector below.
        const std::size_t chunk = std::min(patternElements, (elements - i) / lanes * lanes);
        for (std::size_t j = 0; j < chunk; j += lanes)
            OverRunVector<kBits>(dw, row + i + j, sourcePattern + j, xorPattern + j, inverse);
        i += chunk;
    }
#if HWY_TARGET != HWY_SCALAR
    // Then vectors of half and a quarter of the lanes, which end a run of RGB pixels on every
    // vector target; the pattern index follows i, and patterns are a whole number of vectors.
    const hn::Half<decltype(dw)> dhalf;
    // Because i is a multiple of the loaded width at both steps and the pattern is a multiple of a
    // full vector, a load starting at i % patternElements cannot run past the pattern's end.
    const hn::Half<decltype(dhalf)> dquarter;
    if (i + lanes / 2 <= elements) {
        const std::size_t j = i % patternElements;
        OverRunVector<kBits>(dhalf, row + i, sourcePattern + j, xorPattern + j, inverse);
        i += lanes / 2;
    }
    if (i + lanes / 4 <= elements) {
        const std::size_t j = i % patternElements;
        OverRunVector<kBits>(dquarter, row + i, sourcePattern + j, xorPattern + j, inverse);
        i += lanes / 4;
    }
#endif
    // What is left is shorter than a quarter of a vector.
    constexpr W kHalf = W{1} << (kBits - 1);
    // j starts where the vectors stopped within the pattern and wraps by comparison, which spares
    // a division per element.
    for (std::size_t j = i % patternElements; i < elements; ++i, j = j + 1 == patternElements ? 0 : j + 1) {
        const W x = xorPattern[j];
        const W t = static_cast<W>((row[i] ^ x) * inverse + kHalf);
        row[i] = static_cast<T>((sourcePattern[j] + ((t + (t >> kBits)) >> kBits)) ^ x);
    }
}

// Blends a colour whose coverage changes along the span. units holds one weight from 0 to M per
// element, not per pixel, so it is read at i + j while the patterns are read at j. Colour and
// alpha are both scaled by the weight, so the colour pattern must already be multiplied by alpha;
// with no channel above alpha, the final sum stays within M.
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
            // The backdrop keeps what the weighted alpha leaves. In 8 bits, alpha 255, units 128,
            // colour 200 and backdrop 100 give s = 100, inv = 127 and a scaled backdrop of 50, so
            // 150. Units of 0 give s = 0 and inv = M, which returns the backdrop exactly.
            const auto inv = hn::Sub(max, DivideByMax<kBits>(dw, hn::Mul(a, u)));
            const auto v = hn::Xor(hn::PromoteTo(dw, hn::LoadU(dn, row + i + j)), x);
            const auto r = hn::Xor(hn::Add(s, DivideByMax<kBits>(dw, hn::Mul(v, inv))), x);
            hn::StoreU(hn::DemoteTo(dn, hn::BitCast(ds, r)), dn, row + i + j);
        }
        i += chunk;
    }
    constexpr W kMax = (W{1} << kBits) - 1;
    constexpr W kHalf = W{1} << (kBits - 1);
    // The same rounding as DivideByMax, so an element gets the same value whether it falls in a
    // vector or in the tail. The cast back to W keeps the intermediate in the width of a vector
    // lane.
    auto divide = [](W v) {
        const W t = static_cast<W>(v + kHalf);
        return static_cast<W>((t + (t >> kBits)) >> kBits);
    };
    // Unlike OverRunImpl, there are no half or quarter vectors here, so up to lanes - 1 elements
    // take this loop.
    for (std::size_t j = i % patternElements; i < elements; ++i, j = j + 1 == patternElements ? 0 : j + 1) {
        const W x = xorPattern[j], u = units[i];
        const W inverse = static_cast<W>(kMax - divide(static_cast<W>(alpha * u)));
        const W s = divide(static_cast<W>(colorPattern[j] * u));
        row[i] = static_cast<T>((s + divide(static_cast<W>((row[i] ^ x) * inverse))) ^ x);
    }
}

#if HWY_TARGET == HWY_SCALAR
template <FillRule rule, bool hardEdges>
std::int32_t CellCoverageImpl(std::int32_t* HWY_RESTRICT cells, int count, std::int32_t acc, std::uint16_t* coverage)
{
    for (int i = 0; i < count; ++i) {
        // The addition is done unsigned because signed overflow is undefined in C++, while
        // unsigned arithmetic wraps. The cell is then zeroed, which leaves the buffer clear for
        // its next use.
        acc = static_cast<std::int32_t>(static_cast<std::uint32_t>(acc) + static_cast<std::uint32_t>(cells[i]));
        cells[i] = 0;
        coverage[i] = CoverageDetail::CoverageOf<rule, hardEdges>(acc);
    }
    return acc;
}
#else
// CoverageDetail::CoverageOf on every lane.
template <FillRule rule, bool hardEdges, class D> HWY_INLINE hn::Vec<D> CoverageOfSums(D d, hn::Vec<D> sums)
{
    using namespace CoverageDetail;
    const hn::RebindToUnsigned<D> du;
    // The magnitude of the most negative sum is 2^31 as an unsigned lane, as it is there.
    auto a = hn::Abs(sums);
    // Non-zero winding clamps the magnitude at one full cell. The comparison must be unsigned: as
    // a signed lane the magnitude of the most negative sum is still negative and would win the
    // minimum.
    if (rule == FillRule::NonZero) {
        a = hn::BitCast(d, hn::Min(hn::BitCast(du, a), hn::Set(du, kAccOne)));
    } else {
        // Even-odd folds the magnitude into a triangle wave of period 2 kAccOne: one full winding
        // stays kAccOne, one and a half become a half, and two become 0. The mask works as a
        // remainder because kAccOne is a power of two.
        a = hn::And(a, hn::Set(d, 2 * kAccOne - 1));
        a = hn::Min(a, hn::Sub(hn::Set(d, 2 * kAccOne), a));
    }
    // Hard edges give either nothing or full coverage, and a cell covered by exactly half counts
    // as full.
    if (hardEdges)
        return hn::IfThenZeroElse(hn::Lt(a, hn::Set(d, kAccOne / 2)), hn::Set(d, kFullCoverage));
    // (a 65535 + kAccOne / 2) >> kAccShift in 32 bits: with a = h 2^(kAccShift - 16) + l, it is
    // h + (l 2^16 - a + kAccOne / 2) >> kAccShift, and the second term lies within one of zero.
    constexpr int kLowBits = kAccShift - 16;
    // With kAccOne equal to 2^kAccShift, a full cell has h = 65536 and l = 0; its second term is
    // -kAccOne / 2 shifted down to -1, so the result is 65535. The shift therefore has to be
    // arithmetic, on signed lanes. A direct product with 65535 might not fit in 32 bits.
    const auto low = hn::ShiftLeft<16>(hn::And(a, hn::Set(d, (1 << kLowBits) - 1)));
    return hn::Add(
        hn::ShiftRight<kLowBits>(a), hn::ShiftRight<kAccShift>(hn::Sub(hn::Add(low, hn::Set(d, kAccOne / 2)), a)));
}

template <FillRule rule, bool hardEdges>
std::int32_t CellCoverageImpl(std::int32_t* HWY_RESTRICT cells, int count, std::int32_t acc, std::uint16_t* coverage)
{
    // Four cells at a time: the running sum within the vector in two steps, then the sum of
    // the cells before it; sums wrap as the scalar sweep's do.
    const hn::FixedTag<std::int32_t, 4> d;
    const hn::Rebind<std::uint16_t, decltype(d)> d16;
    // carry holds the running sum before the next four cells in each of its lanes, beginning with
    // the sum the caller brings in.
    auto carry = hn::Set(d, acc);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        auto v = hn::LoadU(d, cells + i);
        hn::StoreU(hn::Zero(d), d, cells + i);
        // Cells 1, 2, 3, 4 become 1, 3, 5, 7 after the shift by one lane and 1, 3, 6, 10 after the
        // shift by two. A carry of 5 makes them 6, 8, 11, 15, and the last lane, 15, is the next
        // carry.
        v = hn::Add(v, hn::ShiftLeftLanes<1>(d, v));
        v = hn::Add(v, hn::ShiftLeftLanes<2>(d, v));
        v = hn::Add(v, carry);
        carry = hn::Broadcast<3>(v);
        hn::StoreU(hn::DemoteTo(d16, CoverageOfSums<rule, hardEdges>(d, v)), d16, coverage + i);
    }
    // The lanes of carry are equal, so the first one will do. With fewer than four cells it still
    // holds the incoming sum.
    acc = hn::GetLane(carry);
    for (; i < count; ++i) {
        acc = static_cast<std::int32_t>(static_cast<std::uint32_t>(acc) + static_cast<std::uint32_t>(cells[i]));
        cells[i] = 0;
        coverage[i] = CoverageDetail::CoverageOf<rule, hardEdges>(acc);
    }
    return acc;
}
#endif

// Turns the run-time rule and edge mode into template arguments once per call, so the loops over
// cells need not test them. A rule other than NonZero is handled as EvenOdd. The returned sum lets
// a later call carry on from the next cell.
std::int32_t CellCoverageTarget(
    std::int32_t* cells, int count, std::int32_t acc, FillRule rule, bool hardEdges, std::uint16_t* coverage)
{
    if (rule == FillRule::NonZero)
        return hardEdges ? CellCoverageImpl<FillRule::NonZero, true>(cells, count, acc, coverage)
                         : CellCoverageImpl<FillRule::NonZero, false>(cells, count, acc, coverage);
    return hardEdges ? CellCoverageImpl<FillRule::EvenOdd, true>(cells, count, acc, coverage)
                     : CellCoverageImpl<FillRule::EvenOdd, false>(cells, count, acc, coverage);
}

// Texel index for wrap 0 (repeat), 1 (clamp) or 2 (mirror).
HWY_INLINE std::size_t WrappedIndex(std::int64_t i, int size, int wrap)
{
    // Most of the work is avoided for an index already inside the image, which is the same under
    // the three modes. size must be positive, as it is a divisor below.
    if (i >= 0 && i < size)
        return static_cast<std::size_t>(i);
    if (wrap == 1)
        return i < 0 ? 0 : static_cast<std::size_t>(size - 1);
    // A mirrored image repeats every two sizes, with its second half reversed. For size 4, index 5
    // gives m = 5 and texel 8 - 1 - 5 = 2; index -1 gives m = 7 and texel 0, so edge texels appear
    // twice in a row. When repeating, index -1 gives texel 3.
    const std::int64_t period = wrap == 2 ? 2 * static_cast<std::int64_t>(size) : size;
    std::int64_t m = i % period;
    // The C++ remainder takes the sign of the dividend, so a negative index needs one period added
    // to land in range.
    if (m < 0)
        m += period;
    return static_cast<std::size_t>(m < size ? m : period - 1 - m);
}

#if HWY_TARGET == HWY_SCALAR
// Without vectors of four lanes: the same arithmetic, channel by channel.
void BilinearRow4x8Target(const BilinearRow& job)
{
    auto divide = [](std::uint32_t v) {
        const std::uint32_t t = v + 128;
        return (t + (t >> 8)) >> 8;
    };
    const int w = job.width, h = job.height;
    double tx = job.tx, ty = job.ty;
    std::uint8_t* out = job.row;
    for (int i = 0; i < job.count; ++i, out += 4, tx += job.dx, ty += job.dy) {
        const std::uint32_t coverage = job.coverage ? job.coverage[i] : job.constant;
        // Rounds 16-bit coverage to 0..255: 65535 gives 255 and 32768 gives 128. Coverage of 128
        // or less rounds to 0, and the pixel is skipped.
        const std::uint32_t units = (coverage * 255 + 32767) / 65535;
        // The range test comes before the conversions to integers, which are undefined for values
        // that do not fit. It is written as a negated conjunction so that a NaN coordinate also
        // skips the pixel.
        if (units == 0 || !(tx > -1e9 && tx < 1e9 && ty > -1e9 && ty < 1e9))
            continue;
        auto x0 = static_cast<std::int64_t>(tx), y0 = static_cast<std::int64_t>(ty);
        // The cast truncates toward zero, so negative fractions are moved down by one to get a
        // floor: -0.25 becomes texel -1 with a weight of 192 / 256 on texel 0.
        x0 -= x0 > tx ? 1 : 0;
        y0 -= y0 > ty ? 1 : 0;
        // Rounding can yield a weight of 256, which puts everything on the second texel; the
        // 32-bit products below have room for it.
        const auto wx = static_cast<std::uint32_t>((tx - static_cast<double>(x0)) * 256 + 0.5);
        const auto wy = static_cast<std::uint32_t>((ty - static_cast<double>(y0)) * 256 + 0.5);
        const std::size_t xa = WrappedIndex(x0, w, job.wrapX);
        const std::size_t xb = WrappedIndex(x0 + 1, w, job.wrapX);
        const std::uint8_t* rowA = job.texels + WrappedIndex(y0, h, job.wrapY) * job.texelRowBytes;
        const std::uint8_t* rowB = job.texels + WrappedIndex(y0 + 1, h, job.wrapY) * job.texelRowBytes;
        std::uint32_t sample[4];
        for (int c = 0; c < 4; ++c) {
            const std::uint32_t top = (rowA[4 * xa + c] * (256 - wx) + rowA[4 * xb + c] * wx + 128) >> 8;
            const std::uint32_t bottom = (rowB[4 * xa + c] * (256 - wx) + rowB[4 * xb + c] * wx + 128) >> 8;
            sample[c] = (top * (256 - wy) + bottom * wy + 128) >> 8;
        }
        std::uint32_t s[4];
        for (int c = 0; c < 4; ++c) {
            const std::uint32_t x = (job.xorMask >> (8 * c)) & 0xFF;
            // Colour is XORed into the form used for blending and limited by the sample's alpha,
            // because separate rounding or the source texels could leave it above. Alpha itself is
            // not XORed.
            s[c] = c == 3 ? sample[3] : std::min(sample[c] ^ x, sample[3]);
        }
        const std::uint32_t sa = divide(s[3] * units);
        for (int c = 0; c < 4; ++c) {
            const std::uint32_t x = (job.xorMask >> (8 * c)) & 0xFF;
            // With copy set, the backdrop moves toward the sample by the coverage, alpha included,
            // and full coverage replaces it. Otherwise the sample is laid over the backdrop, which
            // keeps 255 minus the covered alpha.
            const std::uint32_t dv = out[c] ^ x;
            const std::uint32_t r
                = job.copy ? divide(s[c] * units + dv * (255 - units)) : divide(s[c] * units) + divide(dv * (255 - sa));
            out[c] = static_cast<std::uint8_t>(r ^ x);
        }
    }
}
#else
// Handles one pixel per vector, its four channels in four 16-bit lanes. Coordinates advance by
// integer addition, so fractions of a step below 2^-32 are dropped and the drift after n pixels
// stays under n / 2^32 texels.
void BilinearRow4x8Target(const BilinearRow& job)
{
    const hn::FixedTag<std::uint16_t, 4> d16;
    const hn::FixedTag<std::uint8_t, 4> d8;
    const hn::FixedTag<std::int16_t, 4> ds;
    // The lowest byte of the mask belongs to lane 0, the first byte of a pixel.
    const std::uint16_t masks[4]
        = {static_cast<std::uint16_t>(job.xorMask & 0xFF), static_cast<std::uint16_t>((job.xorMask >> 8) & 0xFF),
            static_cast<std::uint16_t>((job.xorMask >> 16) & 0xFF), static_cast<std::uint16_t>(job.xorMask >> 24)};
    const auto xorMask = hn::LoadU(d16, masks);
    const auto full = hn::Set(d16, 256);
    const auto max = hn::Set(d16, 255);
    const auto half = hn::Set(d16, 128);
    auto divide = [&](auto v) { // rounded v / 255 for v <= 255 x 255
        const auto t = hn::Add(v, half);
        return hn::ShiftRight<8>(hn::Add(t, hn::ShiftRight<8>(t)));
    };
    const int w = job.width, h = job.height;
    // Texel coordinates in 32.32 fixed point, stepped along the row; a row that reaches
    // beyond 2^30 texels is left alone.
    constexpr double kScale = 4294967296.0, kLimit = 1073741824.0;
    const double txEnd = job.tx + job.dx * job.count, tyEnd = job.ty + job.dy * job.count;
    // Coordinates change linearly, so checking the two ends covers the pixels between them. The
    // limit leaves room for the fixed-point form in 64 bits, and NaN fails the comparisons and
    // ends the call.
    if (!(std::fabs(job.tx) < kLimit && std::fabs(job.ty) < kLimit && std::fabs(txEnd) < kLimit
            && std::fabs(tyEnd) < kLimit))
        return;
    // Added once at the start, this rounds the weight to the nearest 1 / 256 at each pixel. A
    // fraction that rounds up to 1 carries into the texel index with weight 0, so weights stay
    // within 0..255.
    constexpr std::int64_t kRound = std::int64_t{1} << 23; // half a weight step
    std::int64_t fx = static_cast<std::int64_t>(job.tx * kScale) + kRound;
    std::int64_t fy = static_cast<std::int64_t>(job.ty * kScale) + kRound;
    const auto stepX = static_cast<std::int64_t>(job.dx * kScale), stepY = static_cast<std::int64_t>(job.dy * kScale);
    std::uint8_t* out = job.row;
    for (int i = 0; i < job.count; ++i, out += 4, fx += stepX, fy += stepY) {
        const std::uint32_t coverage = job.coverage ? job.coverage[i] : job.constant;
        const std::uint32_t units = (coverage * 255 + 32767) / 65535;
        if (units == 0)
            continue;
        // The shifts floor negative coordinates too: -0.25 gives texel -1 and, from the top eight
        // fraction bits, weight 192.
        const std::int64_t x0 = fx >> 32, y0 = fy >> 32;
        const auto wx = static_cast<std::uint16_t>((fx >> 24) & 0xFF);
        const auto wy = static_cast<std::uint16_t>((fy >> 24) & 0xFF);
        const std::size_t xa = WrappedIndex(x0, w, job.wrapX);
        const std::size_t xb = WrappedIndex(x0 + 1, w, job.wrapX);
        const std::uint8_t* rowA = job.texels + WrappedIndex(y0, h, job.wrapY) * job.texelRowBytes;
        const std::uint8_t* rowB = job.texels + WrappedIndex(y0 + 1, h, job.wrapY) * job.texelRowBytes;
        const auto t00 = hn::PromoteTo(d16, hn::LoadU(d8, rowA + 4 * xa));
        const auto t01 = hn::PromoteTo(d16, hn::LoadU(d8, rowA + 4 * xb));
        const auto t10 = hn::PromoteTo(d16, hn::LoadU(d8, rowB + 4 * xa));
        const auto t11 = hn::PromoteTo(d16, hn::LoadU(d8, rowB + 4 * xb));
        const auto vx = hn::Set(d16, wx), ux = hn::Sub(full, vx);
        const auto vy = hn::Set(d16, wy), uy = hn::Sub(full, vy);
        // Two passes of 8-bit weights; each stays below 2^16.
        const auto top = hn::ShiftRight<8>(hn::Add(hn::Add(hn::Mul(t00, ux), hn::Mul(t01, vx)), half));
        const auto bottom = hn::ShiftRight<8>(hn::Add(hn::Add(hn::Mul(t10, ux), hn::Mul(t11, vx)), half));
        auto sample = hn::ShiftRight<8>(hn::Add(hn::Add(hn::Mul(top, uy), hn::Mul(bottom, vy)), half));
        // Additive values, limited by the sample's alpha (lane 3).
        const auto alpha = hn::Broadcast<3>(sample);
        auto sv = hn::Min(hn::Xor(sample, xorMask), alpha);
        // The XOR and minimum also touched lane 3, so the plain alpha is put back there and only
        // the three colour lanes keep the limited values.
        sv = hn::IfThenElse(hn::FirstN(d16, 3), sv, alpha);
        const auto dv = hn::Xor(hn::PromoteTo(d16, hn::LoadU(d8, out)), xorMask);
        const auto u = hn::Set(d16, static_cast<std::uint16_t>(units));
        hn::Vec<decltype(d16)> r;
        if (job.copy) {
            // The two weights add up to 255, so the sum of products is at most 255 x 255 and fits
            // a 16-bit lane; a single division then rounds only once.
            r = divide(hn::Add(hn::Mul(sv, u), hn::Mul(dv, hn::Sub(max, u))));
        } else {
            const auto s = divide(hn::Mul(sv, u));
            const auto sa = hn::Broadcast<3>(s);
            // Since s was limited by alpha before scaling, no channel of s exceeds sa, and s plus
            // the backdrop's share cannot pass 255.
            r = hn::Add(s, divide(hn::Mul(dv, hn::Sub(max, sa))));
        }
        hn::StoreU(hn::DemoteTo(d8, hn::BitCast(ds, hn::Xor(r, xorMask))), d8, out);
    }
}
#endif

#if HWY_TARGET == HWY_SCALAR
void OverSpan4x8Target(std::uint8_t* row, int count, const std::uint16_t* coverage, const std::uint8_t* color)
{
    auto divide = [](std::uint32_t v) {
        const std::uint32_t t = v + 128;
        return (t + (t >> 8)) >> 8;
    };
    for (int i = 0; i < count; ++i, row += 4) {
        // Coverage is reduced to 8 bits first, then scales both the colour and its alpha. The
        // colour must be premultiplied, with no channel above color[3], for the sum written below
        // to fit a byte.
        const std::uint32_t u = (coverage[i] * 255u + 32767u) / 65535u;
        if (u == 0)
            continue;
        const std::uint32_t inverse = 255 - divide(color[3] * u);
        for (int c = 0; c < 4; ++c)
            row[c] = static_cast<std::uint8_t>(divide(color[c] * u) + divide(row[c] * inverse));
    }
}

void ComposeRow4x8Target(int function, const std::uint8_t* source, std::uint8_t* target, int count,
    std::uint32_t opacity, const std::uint16_t* clip)
{
    for (int i = 0; i < count; ++i, source += 4, target += 4) {
        std::uint32_t k = opacity;
        // The clip's coverage is rounded to 8 bits and multiplied into the opacity, again rounded:
        // opacity 128 under a clip of 32768 gives (128 x 128 + 127) / 255 = 64. Without a clip,
        // the opacity applies as given.
        if (clip)
            k = (k * ((clip[i] * 255u + 32767u) / 65535u) + 127u) / 255u;
        if (k == 0 || source[3] == 0)
            continue;
        float s[4], d[4];
        for (int c = 0; c < 4; ++c)
            s[c] = source[c] / 255.0f * (static_cast<float>(k) / 255.0f), d[c] = target[c] / 255.0f;
        for (int c = 0; c < 4; ++c) {
            float r;
            // Function 1 is source-over, 2 is multiply and any other value is screen, on
            // premultiplied values. In the alpha channel the three formulas come to the same
            // result, sa + da - sa x da.
            if (function == 1)
                r = s[c] + d[c] * (1 - s[3]);
            else if (function == 2)
                r = s[c] * (1 - d[3]) + d[c] * (1 - s[3]) + s[c] * d[c];
            else
                r = s[c] + d[c] - s[c] * d[c];
            target[c] = static_cast<std::uint8_t>(std::clamp(r * 255.0f + 0.5f, 0.0f, 255.0f));
        }
    }
}
#else
// Several pixels per vector: the coverage of each pixel is turned into 8-bit units in 32-bit
// lanes and spread over its four channels by widening to 64 bits and copying the low 16 bits
// upward. A pixel of no coverage comes out unchanged (255 units of the backdrop divided by
// 255), so no lane needs a test.
void OverSpan4x8Target(std::uint8_t* row, int count, const std::uint16_t* coverage, const std::uint8_t* color)
{
    const hn::ScalableTag<std::uint16_t> d16;
    const hn::Rebind<std::uint8_t, decltype(d16)> d8;
    const hn::Rebind<std::int16_t, decltype(d16)> ds;
    const hn::Repartition<std::uint64_t, decltype(d16)> d64;
    const hn::Rebind<std::uint32_t, decltype(d64)> d32;
    const hn::Rebind<std::uint16_t, decltype(d64)> dc;
    const hn::Repartition<std::uint32_t, decltype(d8)> dp;
    const std::size_t pixels = hn::Lanes(d16) / 4;
    std::uint32_t rgba = 0;
    // Copying the bytes, rather than building the integer by shifts, keeps the channels in memory
    // order on machines of either byte order. Repeated over the vector, they line up with the
    // pixels loaded from the row.
    std::memcpy(&rgba, color, 4);
    const auto c = hn::PromoteTo(d16, hn::BitCast(d8, hn::Set(dp, rgba)));
    // The multiplication repeats the alpha byte in the four bytes of a pixel, so each channel lane
    // is weighted by alpha.
    const auto alpha = hn::PromoteTo(d16, hn::BitCast(d8, hn::Set(dp, 0x01010101u * color[3])));
    const auto max = hn::Set(d16, 255);
    auto divide = [&](auto v) { return DivideByMax<8>(d16, v); };
    const auto scale = hn::Set(d32, 255u), bias = hn::Set(d32, 32767u), one = hn::Set(d32, 1u);
    std::size_t i = 0;
    const auto n = static_cast<std::size_t>(count > 0 ? count : 0);
    for (; i + pixels <= n; i += pixels, row += 4 * pixels) {
        // units = (coverage * 255 + 32767) / 65535, exactly, as v + (v >> 16) + 1 >> 16.
        const auto v = hn::Add(hn::Mul(hn::PromoteTo(d32, hn::LoadU(dc, coverage + i)), scale), bias);
        // The correction matters at exact multiples: coverage 32768 gives v = 8388607, which a
        // plain shift would turn into 127, while adding v >> 16 = 127 and 1 brings it to 8388735
        // and the result to 128.
        const auto units = hn::ShiftRight<16>(hn::Add(hn::Add(v, hn::ShiftRight<16>(v)), one));
        auto wide = hn::PromoteTo(d64, units);
        // Units of 0x80 become 0x00800080 after the first step and 0x0080008000800080 after the
        // second, one copy for each channel.
        wide = hn::Or(wide, hn::ShiftLeft<16>(wide));
        wide = hn::Or(wide, hn::ShiftLeft<32>(wide));
        const auto u = hn::BitCast(d16, wide);
        const auto inverse = hn::Sub(max, divide(hn::Mul(alpha, u)));
        const auto d = hn::PromoteTo(d16, hn::LoadU(d8, row));
        const auto r = hn::Add(divide(hn::Mul(c, u)), divide(hn::Mul(d, inverse)));
        hn::StoreU(hn::DemoteTo(d8, hn::BitCast(ds, r)), d8, row);
    }
    // The rest, and short spans, one pixel per vector of four lanes.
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
    for (; i < n; ++i, row += 4) {
        const std::uint32_t units = (coverage[i] * 255u + 32767u) / 65535u;
        if (units == 0)
            continue;
        const auto u = hn::Set(q16, static_cast<std::uint16_t>(units));
        const auto inverse = hn::Sub(qmax, quarterDivide(hn::Mul(qalpha, u)));
        const auto d = hn::PromoteTo(q16, hn::LoadU(q8, row));
        const auto r = hn::Add(quarterDivide(hn::Mul(qc, u)), quarterDivide(hn::Mul(d, inverse)));
        hn::StoreU(hn::DemoteTo(q8, hn::BitCast(qs, r)), q8, row);
    }
}

// Composes a row of premultiplied source pixels onto the target. The opacity and clip scale the
// source, alpha included, before the formula is applied; pixels with no weight or a source alpha
// of 0 are left as they are.
void ComposeRow4x8Target(int function, const std::uint8_t* source, std::uint8_t* target, int count,
    std::uint32_t opacity, const std::uint16_t* clip)
{
    // One pixel per vector of four float lanes: the formulas of the reference path, one
    // rounding at the end.
    const hn::FixedTag<float, 4> df;
    const hn::FixedTag<std::int32_t, 4> di;
    const hn::FixedTag<std::uint8_t, 4> d8;
    const hn::FixedTag<std::uint16_t, 4> d16;
    const hn::FixedTag<std::uint32_t, 4> du;
    const auto one = hn::Set(df, 1.0f);
    const auto scale = hn::Set(df, 1.0f / 255.0f);
    const auto m255 = hn::Set(df, 255.0f);
    const auto halfStep = hn::Set(df, 0.5f);
    for (int i = 0; i < count; ++i, source += 4, target += 4) {
        std::uint32_t k = opacity;
        if (clip)
            k = (k * ((clip[i] * 255u + 32767u) / 65535u) + 127u) / 255u;
        if (k == 0 || source[3] == 0)
            continue;
        // Widens four bytes in steps to 32-bit integers, then converts them to floats from 0 to 1.
        auto load = [&](const std::uint8_t* p) {
            return hn::Mul(
                hn::ConvertTo(df, hn::BitCast(di, hn::PromoteTo(du, hn::PromoteTo(d16, hn::LoadU(d8, p))))), scale);
        };
        const auto s = hn::Mul(load(source), hn::Set(df, static_cast<float>(k) / 255.0f));
        const auto d = load(target);
        const auto sa = hn::Broadcast<3>(s), da = hn::Broadcast<3>(d);
        hn::Vec<decltype(df)> r;
        if (function == 1)
            r = hn::Add(s, hn::Mul(d, hn::Sub(one, sa)));
        else if (function == 2)
            r = hn::Add(hn::Add(hn::Mul(s, hn::Sub(one, da)), hn::Mul(d, hn::Sub(one, sa))), hn::Mul(s, d));
        else
            r = hn::Sub(hn::Add(s, d), hn::Mul(s, d));
        // Clamping comes before the conversion, so the two narrowing steps that follow receive
        // values from 0 to 255 and change nothing.
        r = hn::Min(hn::Max(hn::Add(hn::Mul(r, m255), halfStep), hn::Zero(df)), m255);
        const auto v = hn::ConvertTo(di, r); // truncates: rounded by the half step
        const auto narrow = hn::DemoteTo(d16, v);
        hn::StoreU(hn::DemoteTo(d8, hn::BitCast(hn::FixedTag<std::int16_t, 4>(), narrow)), d8, target);
    }
}
#endif

#if HWY_MAX_BYTES >= 32
// Four cells and their four pixels: the running sum and coverage of CellCoverage, the units and
// blend of OverSpan4x8, with nothing stored between them. With kPartial, only the cells and
// pixels of the lanes in mask are read and written. carry holds the running sum before the
// cells, and after them on return.
template <FillRule rule, bool hardEdges, bool kPartial, class D, class V16>
HWY_INLINE void OverFourCells(D d, hn::Vec<D>& carry, std::int32_t* HWY_RESTRICT cells,
    std::uint8_t* HWY_RESTRICT pixels, hn::Mask<D> mask, V16 color, V16 alpha)
{
    const hn::RebindToUnsigned<D> du;
    const hn::Repartition<std::uint16_t, D> dh; // two lanes a cell
    const hn::FixedTag<std::uint16_t, 16> d16; // four channels a pixel
    const hn::Repartition<std::uint32_t, decltype(d16)> d32;
    const hn::Rebind<std::uint8_t, decltype(d16)> d8;
    const hn::Rebind<std::int16_t, decltype(d16)> ds;
    auto divide = [&](auto x) HWY_ATTR { return DivideByMax<8>(d16, x); };
    // A pixel of four bytes is one lane of cells' width.
    auto* const pixelLanes = reinterpret_cast<std::int32_t*>(pixels);
    // A masked load yields 0 in the lanes outside the mask. Cells past the end thus add nothing,
    // and the last lane still holds the full sum for carry.
    auto v = kPartial ? hn::MaskedLoad(mask, d, cells) : hn::LoadU(d, cells);
    const auto p8 = kPartial ? hn::MaskedLoad(mask, d, pixelLanes) : hn::LoadU(d, pixelLanes);
    // The cells are cleared only after they are loaded. The blended store leaves memory outside
    // the mask as it was.
    if (kPartial)
        hn::BlendedStore(hn::Zero(d), mask, d, cells);
    else
        hn::StoreU(hn::Zero(d), d, cells);
    v = hn::Add(v, hn::ShiftLeftLanes<1>(d, v));
    v = hn::Add(v, hn::ShiftLeftLanes<2>(d, v));
    v = hn::Add(v, carry);
    carry = hn::Broadcast<3>(v);
    // units = (coverage 255 + 32767) / 65535 exactly, as (t + (t >> 16) + 1) >> 16.
    const auto coverage = hn::BitCast(du, CoverageOfSums<rule, hardEdges>(d, v));
    // Shifting left by 8 and subtracting multiplies by 255 without a multiplication instruction.
    const auto t = hn::Add(hn::Sub(hn::ShiftLeft<8>(coverage), coverage), hn::Set(du, 32767u));
    const auto units = hn::ShiftRight<16>(hn::Add(hn::Add(t, hn::ShiftRight<16>(t)), hn::Set(du, 1u)));
    // Each pixel's units into the four 16-bit lanes of its channels.
    const auto pairs = hn::Or(units, hn::ShiftLeft<16>(units));
    // Each 32-bit cell lane now holds its units twice in 16-bit halves. Widening the halves to 32
    // bits and copying them up once more gives four equal lanes per pixel, in pixel order.
    const auto wide = hn::PromoteTo(d32, hn::BitCast(dh, pairs));
    const auto u = hn::BitCast(d16, hn::Or(wide, hn::ShiftLeft<16>(wide)));
    const auto inverse = hn::Sub(hn::Set(d16, 255), divide(hn::Mul(alpha, u)));
    const auto p = hn::PromoteTo(d16, hn::BitCast(d8, p8));
    const auto r = hn::Add(divide(hn::Mul(color, u)), divide(hn::Mul(p, inverse)));
    const auto result = hn::BitCast(d, hn::DemoteTo(d8, hn::BitCast(ds, r)));
    if (kPartial)
        hn::BlendedStore(result, mask, d, pixelLanes);
    else
        hn::StoreU(result, d, pixelLanes);
}

// Sums, covers and blends in one pass, four pixels at a time. row and cells must not overlap,
// cells are left zeroed, and the returned sum is the one after the last cell. A colour channel
// must not exceed color[3], as in OverSpan4x8Target.
template <FillRule rule, bool hardEdges>
std::int32_t OverCells4x8Impl(std::uint8_t* HWY_RESTRICT row, std::int32_t* HWY_RESTRICT cells, int count,
    std::int32_t acc, const std::uint8_t* color)
{
    const hn::FixedTag<std::int32_t, 4> d;
    const hn::FixedTag<std::uint16_t, 16> d16;
    const hn::Rebind<std::uint8_t, decltype(d16)> d8;
    std::uint32_t rgba = 0;
    std::memcpy(&rgba, color, 4);
    const auto c = hn::PromoteTo(d16, hn::BitCast(d8, hn::Set(hn::Repartition<std::uint32_t, decltype(d8)>(), rgba)));
    const auto alpha = hn::Set(d16, color[3]);
    auto carry = hn::Set(d, acc);
    int i = 0;
    for (; i + 4 <= count; i += 4)
        OverFourCells<rule, hardEdges, false>(d, carry, cells + i, row + 4 * i, hn::FirstN(d, 4), c, alpha);
    // The last cells, fewer than four, take the same path: lanes beyond them add nothing to
    // the sum, and are neither read nor written.
    if (i < count) {
        OverFourCells<rule, hardEdges, true>(
            d, carry, cells + i, row + 4 * i, hn::FirstN(d, static_cast<std::size_t>(count - i)), c, alpha);
    }
    return hn::GetLane(carry);
}
#else
// Without vectors of sixteen lanes: the two kernels in turn, a chunk of cells at a time.
template <FillRule rule, bool hardEdges>
std::int32_t OverCells4x8Impl(std::uint8_t* HWY_RESTRICT row, std::int32_t* HWY_RESTRICT cells, int count,
    std::int32_t acc, const std::uint8_t* color)
{
    // The fixed chunk lets the coverage live in a small stack buffer whatever the row's length.
    // 150 cells are taken as 64, 64 and 22, with acc carrying the winding from one chunk to the
    // next.
    constexpr int kChunk = 64;
    std::uint16_t coverage[kChunk];
    for (int i = 0; i < count; i += kChunk) {
        const int n = std::min(kChunk, count - i);
        acc = CellCoverageImpl<rule, hardEdges>(cells + i, n, acc, coverage);
        OverSpan4x8Target(row + 4 * i, n, coverage, color);
    }
    return acc;
}
#endif

// Returns a pointer to the matching instantiation instead of running it, so a caller can choose
// once and call it for many rows without repeating the tests.
OverCellsKernel OverCells4x8KernelTarget(FillRule rule, bool hardEdges)
{
    if (rule == FillRule::NonZero)
        return hardEdges ? &OverCells4x8Impl<FillRule::NonZero, true> : &OverCells4x8Impl<FillRule::NonZero, false>;
    return hardEdges ? &OverCells4x8Impl<FillRule::EvenOdd, true> : &OverCells4x8Impl<FillRule::EvenOdd, false>;
}

// Binds the template to 8-bit rows with 16-bit arithmetic under a plain name, as HWY_EXPORT needs
// a function that exists in each target's namespace.
void OverSpan8Target(std::uint8_t* row, std::size_t elements, const std::uint16_t* units,
    const std::uint16_t* colorPattern, const std::uint16_t* xorPattern, std::uint16_t alpha,
    std::size_t patternElements)
{
    OverSpanImpl<std::uint8_t, std::uint16_t, 8>(
        row, elements, units, colorPattern, xorPattern, alpha, patternElements);
}

// 16-bit channels need 32-bit lanes: the largest product, 65535 x 65535, plus its rounding still
// fits unsigned.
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

// The least common multiple makes a pattern hold both whole pixels and whole blocks of
// kVectorElements. With 3 channels and blocks of 16, for instance, it would be 48, so vectors can
// be loaded from it in turn and the colours stay in step. channels must not be 0, which would give
// an empty pattern.
std::size_t PatternElements(int channels)
{
    return std::lcm(static_cast<std::size_t>(channels), kVectorElements);
}

// Each export builds a table with one entry per compiled target, and HWY_DYNAMIC_DISPATCH picks
// from it by the running CPU. An export has to stand before the wrapper that uses its table.
HWY_EXPORT(OverRun8Target);
HWY_EXPORT(OverRun16Target);
HWY_EXPORT(OverSpan8Target);
HWY_EXPORT(BilinearRow4x8Target);
HWY_EXPORT(ComposeRow4x8Target);
HWY_EXPORT(OverSpan4x8Target);
HWY_EXPORT(CellCoverageTarget);
HWY_EXPORT(OverCells4x8KernelTarget);

// The pointer returned already belongs to the target chosen for this CPU, so calls through it skip
// the dispatch as well as the choice of rule.
OverCellsKernel ChooseOverCells4x8(FillRule rule, bool hardEdges)
{
    return HWY_DYNAMIC_DISPATCH(OverCells4x8KernelTarget)(rule, hardEdges);
}

// Pass the sum returned by one call as acc to the next to continue along the same row. Because the
// cells are cleared while being read, their coverage can be taken only once.
std::int32_t CellCoverage(
    std::int32_t* cells, int count, std::int32_t acc, FillRule rule, bool hardEdges, std::uint16_t* coverage)
{
    return HWY_DYNAMIC_DISPATCH(CellCoverageTarget)(cells, count, acc, rule, hardEdges, coverage);
}

void OverSpan4x8(std::uint8_t* row, int count, const std::uint16_t* coverage, const std::uint8_t* color)
{
    HWY_DYNAMIC_DISPATCH(OverSpan4x8Target)(row, count, coverage, color);
}

void ComposeRow4x8(int function, const std::uint8_t* source, std::uint8_t* target, int count, std::uint32_t opacity,
    const std::uint16_t* clip)
{
    HWY_DYNAMIC_DISPATCH(ComposeRow4x8Target)(function, source, target, count, opacity, clip);
}

void BilinearRow4x8(const BilinearRow& job)
{
    HWY_DYNAMIC_DISPATCH(BilinearRow4x8Target)(job);
}
HWY_EXPORT(OverSpan16Target);

// The pattern length should come from PatternElements, and units needs one entry per channel
// element, so a pixel's coverage is repeated for each of its channels.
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

// For constant coverage: sourcePattern and inverse stand for the values OverSpan8 works out per
// element, the scaled colour and M minus the scaled alpha, so the loop needs one multiplication by
// a weight instead of three.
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
