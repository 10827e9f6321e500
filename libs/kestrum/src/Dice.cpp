// Dicing an area into pieces of bounded size.
//
// The area is made simple; a piece that has holes or too many
// vertices is cut in two by an axis-parallel line (through a hole when it has
// one, else through its median vertex along its longer side) and each half is
// diced again. Every cut about halves the vertices, so the depth is
// logarithmic and the work about n log² n.
#include "Kestrum/Algorithms.h"

#include "Polygons.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace Kestrum {

using namespace Detail;

namespace {

using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

// Walk and Dice call each other until nothing is left to cut: Walk sorts loose rings into outer
// rings with their holes, and Dice either stores such a group in pieces or cuts it and hands each
// half back to Walk. The caller must test status before using pieces, which is incomplete after a
// stop.
struct Dicer
{
    std::size_t limit;
    CancelTracker* tracker;
    Paths pieces;
    // Zero while all goes well. Once negative, each later Dice call returns at once, so the
    // recursion unwinds without further cutting; the result codes stored here must therefore be
    // negative.
    int status = 0;

    static ClipperLib::IntRect Bounds(const Paths& paths)
    {
        ClipperLib::Clipper c;
        c.AddPaths(paths, ClipperLib::ptSubject, true);
        return c.GetBounds();
    }

    // Cuts the outer ring with its holes.
    void Dice(const Paths& piece, int depth)
    {
        if (status < 0)
            return;
        if (IsCanceled(tracker)) {
            status = kResultCanceled;
            return;
        }
        const bool holes = piece.size() > 1;
        // The depth bound ends the recursion even where cutting makes no progress. Only the outer
        // ring is stored, so a group that still has holes here gains their area, which the area
        // comparison in DicePath can notice.
        if ((!holes && piece[0].size() <= limit) || depth > 200) {
            pieces.push_back(piece[0]);
            return;
        }
        const ClipperLib::IntRect box = Bounds(piece);
        const bool vertical = box.right - box.left >= box.bottom - box.top;
        ClipperLib::cInt cut;
        if (holes) {
            // Through the middle of the first hole: both halves lose it.
            const ClipperLib::IntRect hole = Bounds({piece[1]});
            // A hole from 10 to 30 is cut at 20, so its rim becomes part of the outline of both
            // halves.
            cut = vertical ? hole.left + (hole.right - hole.left) / 2 : hole.top + (hole.bottom - hole.top) / 2;
        } else {
            std::vector<ClipperLib::cInt> values;
            values.reserve(piece[0].size());
            for (const IntPoint& p : piece[0])
                values.push_back(vertical ? p.X : p.Y);
            // Only the middle value has to be in place, so a full sort is not needed.
            std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
            cut = values[values.size() / 2];
            const ClipperLib::cInt low = vertical ? box.left : box.top, high = vertical ? box.right : box.bottom;
            // A median on the border of the box would leave one half empty and the other
            // unchanged. With the values 0, 0, 0, 10, 10, 10 the median is 10, the upper border,
            // and the cut moves to 5.
            if (cut <= low || cut >= high)
                cut = low + (high - low) / 2;
        }
        // Two rectangles stand in for the half planes and share the edge at the cut, so the halves
        // neither overlap nor leave a gap. Coordinates of a piece must stay within this range, or
        // the intersection would trim them.
        const ClipperLib::cInt far = ClipperLib::loRange;
        const Path halves[2] = {vertical ? Path{{-far, -far}, {cut, -far}, {cut, far}, {-far, far}}
                                         : Path{{-far, -far}, {far, -far}, {far, cut}, {-far, cut}},
            vertical ? Path{{cut, -far}, {far, -far}, {far, far}, {cut, far}}
                     : Path{{-far, cut}, {far, cut}, {far, far}, {-far, far}}};
        for (const Path& half : halves) {
            ClipperLib::Clipper clipper;
            PreferStrictlySimple(clipper, piece);
            clipper.AddPaths(piece, ClipperLib::ptSubject, true);
            clipper.AddPath(half, ClipperLib::ptClip, true);
            ClipperLib::Paths solution;
            // Nonzero filling keeps a hole empty only while it winds against its outer ring, so
            // ring directions must survive each round.
            if (!clipper.Execute(ClipperLib::ctIntersection, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero)
                || !Reunite(solution)) {
                status = kResultFailed;
                return;
            }
            // One half can fall apart into several regions, as when a U is cut across its arms, so
            // the rings are grouped afresh.
            Walk(std::move(solution), depth + 1);
        }
    }

    void Walk(Paths rings, int depth)
    {
        for (Region& region : GroupRings(std::move(rings))) {
            // Dice relies on this order: the outer ring at index 0, holes after it.
            Paths piece{std::move(region.outer)};
            for (ClipperLib::Path& hole : region.holes)
                piece.push_back(std::move(hole));
            Dice(piece, depth);
        }
    }
};

} // namespace

std::int64_t DicePath(
    const SimplePath& path, std::int32_t maxVertices, SimplePath& out, CancelTracker* tracker) noexcept
{
    if (maxVertices < 0)
        return kResultFailed;
    if (path.HasCurves())
        return kResultFailed;
    if (IsCanceled(tracker))
        return kResultCanceled;
    try {
        const std::vector<Polyline> figures = FlattenFigures(path, 1e-9);
        ClipperScale scale;
        scale.Fit(BoundsOf(figures));
        SimplePath result(out.ForceGetPathElementAllocatorPtr());
        if (scale.IsValid()) {
            const auto fill
                = (path.GetFlags() & PathFlags::kNonZeroWinding) ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd;
            Paths paths = scale.ToPaths(figures);
            CancelCoincidentEdges(paths, fill);
            if (!paths.empty()) {
                ClipperLib::Clipper clipper;
                PreferStrictlySimple(clipper, paths);
                clipper.AddPaths(paths, ClipperLib::ptSubject, true);
                ClipperLib::Paths solution;
                // The path's fill rule is settled here; the later cuts can use nonzero filling for
                // either kind of path.
                if (!clipper.Execute(ClipperLib::ctUnion, solution, fill, fill) || !Reunite(solution))
                    return kResultFailed;
                // Areas are signed, so holes subtract: a 100 by 100 square with a 10 by 10 hole
                // gives 9900.
                const auto area = [](const Paths& rings) {
                    double sum = 0.0;
                    for (const Path& ring : rings)
                        sum += ClipperLib::Area(ring);
                    return sum;
                };
                const double expected = area(solution);
                // Limits from 0 to 3 are raised to 4, because axis-parallel cuts turn a rectangle
                // into rectangles and could never get below four vertices.
                Dicer dicer{static_cast<std::size_t>(std::max(4, maxVertices)), tracker};
                dicer.Walk(std::move(solution), 0);
                if (dicer.status < 0)
                    return dicer.status;
                if (std::fabs(area(dicer.pieces) - expected) <= 1e-8 * std::fabs(expected)) {
                    AppendRings(result, dicer.pieces, scale);
                } else {
                    // The cuts met rings the clipper returned overlapping (degenerate
                    // grids): triangles are pieces too, and they are exact.
                    TriangleList triangles;
                    const int status = TriangulatePath(
                        path, (path.GetFlags() & PathFlags::kNonZeroWinding) != 0, 0.0, triangles, tracker);
                    if (status < 0)
                        return status;
                    for (const Triangle& t : triangles) {
                        const bool positive = t.SignedArea() > 0;
                        result.AddElement(ELEMENT_MOVETO, t.v[0]);
                        result.AddElement(ELEMENT_LINETO, t.v[positive ? 1 : 2]);
                        result.AddElement(ELEMENT_LINETO, t.v[positive ? 2 : 1]);
                        result.CloseFigure();
                    }
                }
            }
        }
        if (result.NotEnoughMemory())
            return kResultOutOfMemory;
        result.SetFlags(PathFlags::kAlgorithmResult);
        // Counted before the move, which empties result.
        const std::int64_t count = static_cast<std::int64_t>(result.FigureCount());
        out.MoveAndClear(result);
        return count;
    } catch (const std::bad_alloc&) {
        return kResultOutOfMemory;
    } catch (...) {
        return kResultFailed;
    }
}

} // namespace Kestrum
