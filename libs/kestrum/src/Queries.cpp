// Questions about areas and outlines: point in path, centroids.
#include "Kestrum/Algorithms.h"

#include <ZNTErrors.h>

#include "PathWalk.h"
#include "Polygons.h"

#include <algorithm>
#include <cmath>

namespace Kestrum {

using namespace Detail;

namespace {

// Non-zero takes any winding but 0 as inside, even-odd just the odd ones: a point wrapped twice
// (winding 2) is inside under the first and outside under the second. The bit test works for
// negative windings too, as -1 & 1 is 1.
bool Inside(int winding, bool nonZero)
{
    return nonZero ? winding != 0 : (winding & 1) != 0;
}

// Winding of point and its distance to the outline (closing edges included).
struct PointProbe
{
    DPoint point;
    bool wantDistance;
    int winding = 0;
    double distance = INFINITY;
    DPoint start{};

    void BeginFigure(const PathElement* e) { start = e->Point(); }
    void Curve(const SimplePathCurve& c, const PathElement*)
    {
        winding += c.Winding(point);
        if (wantDistance)
            distance = std::min(distance, c.DistanceTo(point));
    }
    // Runs the edge from the last point back to the start for open figures as well, because a
    // winding number needs a closed outline. With a tolerance, a point near this implied edge
    // therefore counts as a hit too.
    void EndFigure(const FigureInfo& figure)
    {
        SimplePathCurve closing;
        closing.InitSegment(figure.last->Point(), 0, start, 0);
        Curve(closing, nullptr);
    }
};

} // namespace

HRESULT IsPointInPath(const SimplePath& path, DPoint point, double tolerance, bool nonZeroWinding) noexcept
{
    // S_FALSE is a success code, so callers have to compare the result with S_OK; SUCCEEDED would
    // take an outside point for a hit.
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
        return S_FALSE;
    // Distances are worked out for a positive tolerance alone. Otherwise distance stays INFINITY
    // and the last comparison below fails, so the winding decides by itself.
    PointProbe probe{point, tolerance > 0.0};
    WalkPath(path, probe);
    if (Inside(probe.winding, nonZeroWinding))
        return S_OK;
    return probe.distance <= tolerance ? S_OK : S_FALSE;
}

HRESULT IsPointInPath(const LinearPath& path, DPoint point, double tolerance, bool nonZeroWinding) noexcept
{
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
        return S_FALSE;
    int winding = 0;
    double distance = INFINITY;
    const DPoint* p = path.Points();
    for (std::uint32_t f = 0; f < path.FigureCount(); ++f) {
        const std::uint32_t first = path.FigureStart(f), n = path.GetFigurePointCount(f);
        for (std::uint32_t i = 0; i < n; ++i) {
            SimplePathCurve edge;
            // The modulo leads the last point back to the first, which gives the closing edge; a
            // figure of one point yields a single segment of zero length.
            edge.InitSegment(p[first + i], 0, p[first + (i + 1) % n], 0);
            winding += edge.Winding(point);
            if (tolerance > 0.0)
                distance = std::min(distance, edge.DistanceTo(point));
        }
    }
    if (Inside(winding, nonZeroWinding))
        return S_OK;
    return distance <= tolerance ? S_OK : S_FALSE;
}

HRESULT IsPointInPathOutline(
    const SimplePath& outline, DPoint point, const TPenDescriptor& pen, double tolerance) noexcept
{
    SimplePath stroke(outline.ForceGetPathElementAllocatorPtr());
    if (!WidenPath(outline, pen, pen.flags, tolerance, stroke))
        return stroke.NotEnoughMemory() ? E_OUTOFMEMORY : ZNT_E_GEOMETRY_OPERATION_FAILED;
    // The width is already in the stroke's area, so no tolerance is added here. Non-zero is needed
    // because a stroke that overlaps itself can have winding 2 there, which even-odd would read as
    // outside.
    return IsPointInPath(stroke, point, 0.0, true);
}

namespace {

// Returns the total area or length that the centroid was weighted with. A result of 0 means there
// is no centroid, and the argument is then left as it was.
double Centroid(const std::vector<Polyline>& figures, bool byArea, DPoint& centroid)
{
    // Sums relative to one point of the input keep far-away figures exact.
    DPoint origin{};
    for (const Polyline& f : figures)
        if (!f.points.empty()) {
            origin = f.points[0];
            break;
        }
    double weight = 0.0, sx = 0.0, sy = 0.0;
    for (const Polyline& f : figures) {
        const std::size_t n = f.points.size();
        if (byArea) {
            for (std::size_t i = 0; i < n; ++i) {
                // Each edge forms a triangle with origin, and cross is twice its signed area. The
                // unit square from (10,10) to (11,11) gives weight 2 and sx 3, so x = 10 + 3 / (3
                // * 2) = 10.5. Open figures count as closed here, and rings running opposite ways
                // subtract.
                const DPoint a = f.points[i] - origin, b = f.points[(i + 1) % n] - origin;
                const double cross = Cross(a, b);
                weight += cross;
                sx += (a.x + b.x) * cross;
                sy += (a.y + b.y) * cross;
            }
        } else {
            // For an empty open figure n - 1 wraps to a huge number; the n > 1 test in the loop
            // keeps that from being used.
            const std::size_t segments = f.closed ? n : n - 1;
            for (std::size_t i = 0; i < segments && n > 1; ++i) {
                const DPoint a = f.points[i] - origin, b = f.points[(i + 1) % n] - origin;
                const double length = Distance(a, b);
                weight += length;
                sx += (a.x + b.x) / 2 * length;
                sy += (a.y + b.y) / 2 * length;
            }
        }
    }
    if (byArea) {
        // weight is twice the signed area; the sums are six times area × centroid.
        if (!(std::fabs(weight) > 0.0) || !std::isfinite(weight))
            return 0.0;
        centroid = {origin.x + sx / (3 * weight), origin.y + sy / (3 * weight)};
        return std::fabs(weight) / 2;
    }
    if (!(weight > 0.0) || !std::isfinite(weight))
        return 0.0;
    centroid = {origin.x + sx / weight, origin.y + sy / weight};
    return weight;
}

} // namespace

double QueryPathCentroid(const SimplePath& path, bool byArea, DPoint& centroid) noexcept
{
    // Flattening allocates, and an exception leaving a noexcept function would end the program, so
    // a failure is reported as 0.0, just like a path without area or length.
    try {
        return Centroid(FlattenFigures(path, DefaultAreaTolerance(path)), byArea, centroid);
    } catch (...) {
        return 0.0;
    }
}

double QueryPathCentroid(const LinearPath& path, bool byArea, DPoint& centroid) noexcept
{
    try {
        std::vector<Polyline> figures(path.FigureCount());
        for (std::uint32_t f = 0; f < path.FigureCount(); ++f) {
            const DPoint* p = path.Points() + path.FigureStart(f);
            figures[f].points.assign(p, p + path.GetFigurePointCount(f));
            figures[f].closed = path.IsFigureClosed(f);
        }
        return Centroid(figures, byArea, centroid);
    } catch (...) {
        return 0.0;
    }
}

} // namespace Kestrum
