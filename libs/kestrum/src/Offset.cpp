// One-sided offsets of open outlines.
//
// Every segment moves sideways by the distance; where two moved segments part
// on the outer side of a turn the gap is closed by the join, where they cross
// on the inner side both are cut at the crossing. Cusps too tight for a
// crossing keep both ends, a short back-step that a stroke would hide.
#include "Kestrum/Offset.h"

#include "Kestrum/Algorithms.h"
#include "Kestrum/Curve.h"
#include "Kestrum/Pen.h"

#include "Polygons.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Kestrum {

using namespace Detail;

// Keeps pointers to both paths rather than copies, so they must stay alive until BuildOffset has
// run. The source pointer is reset first, so after a refused Load BuildOffset returns false
// instead of using earlier input.
bool CConstructOffset::Load(double tolerance, const SimplePath& source, SimplePath& target, bool) noexcept
{
    m_pSource = nullptr;
    // Written as a negated comparison so that a NaN tolerance is refused as well.
    if (!(tolerance > 0.0) || !std::isfinite(tolerance) || source.IsEmpty() || &source == &target)
        return false;
    m_pSource = &source;
    m_pTarget = &target;
    m_Tolerance = tolerance;
    return true;
}

bool CConstructOffset::BuildOffset(double distance, std::uint32_t joins, std::uint32_t, double miterLimit, int) noexcept
{
    if (!m_pSource || !std::isfinite(distance))
        return false;
    // Values up to 3 are plain join numbers and are shifted into place; larger ones are taken as
    // already in descriptor position.
    const LineJoin join = TPenDescriptor::JoinOf(joins > 3 ? joins : joins << TPenDescriptor::kJoinShift);
    try {
        // The outline is built aside and moved into the target at the end, so a failure on the way
        // leaves the target as it was.
        SimplePath result(m_pTarget->ForceGetPathElementAllocatorPtr());
        // A segment from (0,0) to (10,0) has the left normal (0,1), so distance 2 moves it to y =
        // -2.
        const double d = -distance; // along the left normal
        const double h = std::fabs(d);
        // Largest arc step whose chord stays within the tolerance of the circle. Radius 10 and
        // tolerance 0.1 give 2 * acos(0.99), about 0.283 radians. The floor of 0.01 limits the
        // number of points for large radii.
        const double step = h > 0.0 ? std::max(2 * std::acos(1 - std::clamp(m_Tolerance / h, 1e-9, 1.0)), 0.01) : 1.0;
        for (const Polyline& f : FlattenFigures(*m_pSource, m_Tolerance)) {
            Ring p = f.points;
            // Repeating the first point makes the closing edge a segment like the others.
            if (f.closed && p.size() > 1)
                p.push_back(p.front());
            // A single point has no direction to move in, so it is passed on unshifted.
            if (p.size() < 2) {
                if (!p.empty())
                    result.AddElement(ELEMENT_MOVETO, p[0]);
                continue;
            }
            Ring out;
            const auto normal = [&](std::size_t i) {
                const DPoint v = p[i + 1] - p[i];
                const double l = Length(v);
                return l > 0.0 ? DPoint{-v.y / l, v.x / l} : DPoint{};
            };
            out.push_back(p[0] + normal(0) * d);
            for (std::size_t i = 1; i + 1 < p.size(); ++i) {
                const DPoint n0 = normal(i - 1), n1 = normal(i);
                const DPoint a = p[i] + n0 * d, b = p[i] + n1 * d;
                const double turn = Cross(p[i] - p[i - 1], p[i + 1] - p[i]);
                // A left turn has its outer side on the right. For (0,0), (10,0), (10,10) turn is
                // 100; distance 2 gives d = -2 and an outer corner with a = (10,-2) and b =
                // (12,0).
                const bool outer = (turn < 0) == (d > 0);
                if (!outer) {
                    DPoint hit;
                    double ta, tb;
                    // Starts from the last point written, so a segment already cut at its
                    // beginning is tested at its shortened length. With distance -2 the same
                    // corner has a = (10,2) and b = (8,0), and both give way to the crossing
                    // (8,2).
                    if (IntersectSegmentSegment(out.back(), a, b, p[i + 1] + n1 * d, hit, ta, tb)) {
                        out.push_back(hit);
                        continue;
                    }
                    out.push_back(a);
                    out.push_back(b);
                    continue;
                }
                out.push_back(a);
                if (join == LineJoin::Round) {
                    const double a0 = std::atan2(n0.y * d, n0.x * d);
                    double sweep = std::atan2(Cross(n0, n1), Dot(n0, n1));
                    const int n = static_cast<int>(std::ceil(std::fabs(sweep) / step));
                    // Points a and b are written outside this loop, so it adds just the n - 1
                    // points between them. A quarter turn with step 0.283 gives n = 6 and five
                    // extra points.
                    for (int k = 1; k < n; ++k) {
                        const double angle = a0 + sweep * k / n;
                        out.push_back(p[i] + DPoint{std::cos(angle), std::sin(angle)} * h);
                    }
                } else if (join == LineJoin::Miter) {
                    const double cosHalf = std::sqrt(std::max(0.0, (1 + Dot(n0, n1)) / 2));
                    // The ratio 1 / cosHalf is the miter length over the offset. Above the limit
                    // no tip is added and a joins b directly, as a bevel. A right angle has ratio
                    // 1.414, and the corner above gets its tip at (12,-2).
                    if (cosHalf > 0.0 && 1 / cosHalf <= miterLimit) {
                        const DPoint bisector = n0 + n1;
                        out.push_back(p[i] + bisector * (d / (Length(bisector) * cosHalf)));
                    }
                }
                out.push_back(b);
            }
            out.push_back(p.back() + normal(p.size() - 2) * d);
            result.AddElement(ELEMENT_MOVETO, out[0]);
            for (std::size_t i = 1; i < out.size(); ++i)
                if (!(out[i] == out[i - 1]))
                    result.AddElement(ELEMENT_LINETO, out[i]);
        }
        if (result.NotEnoughMemory())
            return false;
        m_pTarget->MoveAndClear(result);
        return true;
    } catch (...) {
        return false;
    }
}

// Builds the intersection of both areas and tests whether anything is left: 1 if so, 0 if not. A
// negative status from CombinePaths is passed through, so callers must not treat every nonzero
// result as an overlap.
int AreasIntersect(const SimplePath& a, const SimplePath& b, double tolerance, CancelTracker* tracker) noexcept
{
    SimplePath both(a.ForceGetPathElementAllocatorPtr());
    const int status = CombinePaths(a, b, GeometricCombineIntersection, GeomAlgorithmDefault, tolerance, both, tracker);
    if (status < 0)
        return status;
    return both.IsEmpty() ? 0 : 1;
}

} // namespace Kestrum
