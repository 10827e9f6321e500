// Kestrum: one-sided offsets of open outlines, as text along a curve needs.
#pragma once

#include "Kestrum/SimplePath.h"

#include <cstdint>

namespace Kestrum {

// Builds the curve that runs beside a source outline at a fixed distance.
// Usage: Load, then BuildOffset; the target receives one open figure per
// figure of the source.
class CConstructOffset
{
public:
    // Takes the source (flattened within tolerance) and where to write.
    // lineOnly tells that the source has no curves; it saves the flattening.
    // False for a tolerance that is not positive or an empty source.
    bool Load(double tolerance, const SimplePath& source, SimplePath& target, bool lineOnly) noexcept;

    // target := the source offset by distance to its right (negative: to its
    // left), in the source's direction. joins is a join code (0 round, 1
    // bevel, 2 miter) or one in place (code << 12); caps are accepted for
    // callers and do not change an open offset. miterLimit bounds miters as
    // in TPenDescriptor; mode is reserved. False when nothing was loaded or
    // memory ran out.
    bool BuildOffset(double distance, std::uint32_t joins, std::uint32_t caps, double miterLimit, int mode) noexcept;

private:
    const SimplePath* m_pSource = nullptr;
    SimplePath* m_pTarget = nullptr;
    double m_Tolerance = 0.0;
};

// 1 when the areas of a and b overlap (more than touching), 0 when not, or
// a negative result (CancelTracker.h). Curves are flattened within tolerance.
int AreasIntersect(const SimplePath& a, const SimplePath& b, double tolerance, CancelTracker* tracker) noexcept;

} // namespace Kestrum
