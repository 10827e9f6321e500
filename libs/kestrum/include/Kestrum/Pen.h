// Kestrum: the pen of a stroke.
//
// Fields in this order: width (path units), miter limit (float, a multiple of
// half the width) and a flag word with the cap code in bits 8-9 and the join
// code in bits 12-13. Callers read and write the fields directly.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Kestrum {

enum class LineCap : std::uint32_t
{
    Round = 0,
    Square = 1,
    Butt = 2,
};

enum class LineJoin : std::uint32_t
{
    Round = 0,
    Bevel = 1,
    // Bevelled where the miter would reach beyond the miter limit.
    Miter = 2,
};

struct TPenDescriptor
{
    static constexpr std::uint32_t kCapShift = 8;
    static constexpr std::uint32_t kCapMask = 0x300;
    static constexpr std::uint32_t kJoinShift = 12;
    static constexpr std::uint32_t kJoinMask = 0x3000;

    double width = 1.0;
    float miterLimit = 10.0f;
    std::uint32_t flags = 0;

    TPenDescriptor() = default;
    // capBits and joinBits are already in place (code << 8, code << 12).
    TPenDescriptor(std::uint32_t capBits, std::uint32_t joinBits, double penWidth)
        : width(penWidth)
        , flags((capBits & kCapMask) | (joinBits & kJoinMask))
    { }

    static constexpr LineCap CapOf(std::uint32_t penFlags)
    {
        const std::uint32_t code = (penFlags & kCapMask) >> kCapShift;
        return code == 1 ? LineCap::Square : code == 2 ? LineCap::Butt : LineCap::Round;
    }
    static constexpr LineJoin JoinOf(std::uint32_t penFlags)
    {
        const std::uint32_t code = (penFlags & kJoinMask) >> kJoinShift;
        return code == 1 ? LineJoin::Bevel : code == 2 ? LineJoin::Miter : LineJoin::Round;
    }
    LineCap Cap() const { return CapOf(flags); }
    LineJoin Join() const { return JoinOf(flags); }

    // How far the stroke reaches beyond the geometry, in path units: half the
    // width, more for square caps (the corner, √2) and miters (the limit).
    // The argument is accepted for callers and does not scale the answer.
    double QueryInflateSize(double /*unused*/ = 0.0) const
    {
        const double half = std::fabs(width) / 2;
        double reach = half;
        if (Cap() == LineCap::Square)
            reach = std::max(reach, half * std::sqrt(2.0));
        if (Join() == LineJoin::Miter)
            reach = std::max(reach, half * std::max(1.0, static_cast<double>(miterLimit)));
        return reach;
    }
};

} // namespace Kestrum
