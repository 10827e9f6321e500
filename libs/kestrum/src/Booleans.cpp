// Boolean operations, simplification and rectangle clipping of areas.
//
// Each operand is flattened, centred and scaled onto the integer grid of the
// polygon clipper, which is exact there: shared edges, coincident vertices and
// collinear overlaps come out as clean rings. The results are simple (rings
// may touch at a vertex but never cross),
// outer rings with positive area and holes with negative area.
#include "Kestrum/Algorithms.h"

#include "Polygons.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <optional>

namespace Kestrum {

using namespace Detail;

namespace {

// Points of flattened curves that a boolean takes before it eases a fine tolerance.
constexpr std::size_t kCurvePointBudget = std::size_t{1} << 17;

std::size_t PointCount(const std::vector<Polyline>& figures)
{
    std::size_t count = 0;
    for (const Polyline& figure : figures)
        count += figure.points.size();
    return count;
}

ClipperLib::PolyFillType FillOf(const SimplePath& path)
{
    return (path.GetFlags() & PathFlags::kNonZeroWinding) ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd;
}

ClipperLib::ClipType ClipOf(GeometricCombineOp op)
{
    switch (op) {
    case GeometricCombineIntersection:
        return ClipperLib::ctIntersection;
    case GeometricCombineDifference:
        return ClipperLib::ctDifference;
    case GeometricCombineXor:
        return ClipperLib::ctXor;
    default:
        return ClipperLib::ctUnion;
    }
}

// Runs the clipper on one or two operands into out. Integer result.
int RunClipper(const SimplePath& a, const SimplePath* b, ClipperLib::ClipType type, GeomAlgorithm algorithm,
    double tolerance, SimplePath& out, CancelTracker* tracker)
{
    if (IsCanceled(tracker))
        return kResultCanceled;
    try {
        // Finer than the clipper's integer grid (about a billionth of the extent of both
        // operands, which the grid spans) a flattening only adds points that collapse
        // onto one another.
        const double finest = std::max(DefaultAreaTolerance(a), b ? DefaultAreaTolerance(*b) : 0.0) * 1e-3;
        const double usual = std::max(DefaultAreaTolerance(a), finest);
        double flatten = tolerance > 0.0 && std::isfinite(tolerance) ? std::max(tolerance, finest) : usual;
        std::vector<Polyline> subject, clip;
        const auto flattenAt = [&](double at, std::size_t limit) {
            std::optional<std::vector<Polyline>> first = FlattenFiguresWithin(a, at, limit);
            if (!first)
                return false;
            std::optional<std::vector<Polyline>> second
                = b ? FlattenFiguresWithin(*b, at, limit - PointCount(*first)) : std::vector<Polyline>{};
            if (!second)
                return false;
            subject = std::move(*first);
            clip = std::move(*second);
            return true;
        };
        // Curves asked finer than usual may come to more points than the clipper joins in
        // good time where they cross (a few dozen crossing curves at the grid's resolution
        // are a million points and many seconds): past a budget the tolerance is eased,
        // never beyond the usual one, until they fit. Points go as the inverse square root
        // of the tolerance. Far past the budget the flattening stops early, and the usual
        // one, which has far fewer points, tells how far to ease.
        const std::size_t unlimited = std::numeric_limits<std::size_t>::max();
        const bool easable = flatten < usual && (a.HasCurves() || (b && b->HasCurves()));
        if (!flattenAt(flatten, easable ? kCurvePointBudget * 4 : unlimited)) {
            flattenAt(usual, unlimited);
            const double share = static_cast<double>(PointCount(subject) + PointCount(clip)) / kCurvePointBudget;
            flatten = std::clamp(usual * share * share, flatten, usual);
            flattenAt(flatten, unlimited);
        }
        const std::size_t points = PointCount(subject) + PointCount(clip);
        if (points > kCurvePointBudget && easable) {
            const double excess = static_cast<double>(points) / kCurvePointBudget;
            flatten = std::min(usual, flatten * excess * excess);
            flattenAt(flatten, unlimited);
        }
        (void)algorithm; // every algorithm acts alike
        DRect bounds = BoundsOf(subject);
        bounds.Include(BoundsOf(clip));
        ClipperScale scale;
        scale.Fit(bounds);
        SimplePath result(out.ForceGetPathElementAllocatorPtr());
        if (scale.IsValid()) {
            ClipperLib::Clipper clipper;
            ClipperLib::Paths subjectPaths = scale.ToPaths(subject), clipPaths = scale.ToPaths(clip);
            CancelCoincidentEdges(subjectPaths, FillOf(a));
            CancelCoincidentEdges(clipPaths, b ? FillOf(*b) : FillOf(a));
            PreferStrictlySimple(clipper, subjectPaths, clipPaths);
            clipper.AddPaths(subjectPaths, ClipperLib::ptSubject, true);
            clipper.AddPaths(clipPaths, ClipperLib::ptClip, true);
            if (IsCanceled(tracker))
                return kResultCanceled;
            ClipperLib::Paths solution;
            // The clipper reports failure for no input at all: that is an empty result.
            const bool empty = subjectPaths.empty() && clipPaths.empty();
            if (!empty
                && (!clipper.Execute(type, solution, FillOf(a), b ? FillOf(*b) : FillOf(a)) || !Reunite(solution)))
                return kResultFailed;
            if (IsCanceled(tracker))
                return kResultCanceled;
            AppendRings(result, solution, scale);
        }
        if (result.NotEnoughMemory())
            return kResultOutOfMemory;
        result.SetFlags(PathFlags::kAlgorithmResult | (a.GetFlags() & (PathFlags::kNonZeroWinding)));
        const std::uint64_t figures = result.FigureCount();
        out.MoveAndClear(result);
        return static_cast<int>(std::min<std::uint64_t>(figures, 0x7FFFFFFF));
    } catch (const std::bad_alloc&) {
        return kResultOutOfMemory;
    } catch (...) {
        return kResultFailed;
    }
}

} // namespace

int CombinePaths(const SimplePath& a, const SimplePath& b, GeometricCombineOp operation, GeomAlgorithm algorithm,
    double tolerance, SimplePath& out, CancelTracker* tracker) noexcept
{
    return RunClipper(a, &b, ClipOf(operation), algorithm, tolerance, out, tracker);
}

int SimplifyPath(
    const SimplePath& path, SimplePath& out, GeomAlgorithm algorithm, double tolerance, CancelTracker* tracker) noexcept
{
    return RunClipper(path, nullptr, ClipperLib::ctUnion, algorithm, tolerance, out, tracker);
}

int SimplePath::Combine(SimplePath& other, GeometricCombineOp operation, GeomAlgorithm algorithm, double tolerance,
    CancelTracker* tracker) noexcept
{
    SimplePath result(m_pHeap);
    const int status = CombinePaths(*this, other, operation, algorithm, tolerance, result, tracker);
    if (status >= 0) {
        const double gid = m_Gid;
        MoveAndClear(result);
        m_Gid = gid;
    }
    return status;
}

int SimplePath::Clip(const DRect& rect, bool keepOpen) noexcept
{
    if (HasCurves())
        return kResultFailed;
    if (rect.IsEmpty() || !(rect.xmax >= rect.xmin) || !(rect.ymax >= rect.ymin)) {
        const std::uint32_t flags = m_Flags;
        Clear();
        SetFlags(flags & ~PathFlags::kShapeBits);
        return 0;
    }
    try {
        std::vector<Polyline> figures = FlattenFigures(*this, 1e-9);
        DRect bounds = BoundsOf(figures);
        bounds.Include(rect);
        ClipperScale scale;
        scale.Fit(bounds);
        if (!scale.IsValid())
            return kResultFailed;
        const ClipperLib::Path window = {scale.ToInt({rect.xmin, rect.ymin}), scale.ToInt({rect.xmax, rect.ymin}),
            scale.ToInt({rect.xmax, rect.ymax}), scale.ToInt({rect.xmin, rect.ymax})};
        ClipperLib::Clipper clipper;
        SimplePath result(m_pHeap);
        if (keepOpen) {
            for (const Polyline& f : figures) {
                ClipperLib::Path line;
                for (DPoint p : f.points)
                    line.push_back(scale.ToInt(p));
                if (f.closed && f.points.size() > 1)
                    line.push_back(scale.ToInt(f.points.front()));
                if (line.size() > 1)
                    clipper.AddPath(line, ClipperLib::ptSubject, false);
            }
            clipper.AddPath(window, ClipperLib::ptClip, true);
            ClipperLib::PolyTree tree;
            if (!clipper.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero))
                return kResultFailed;
            ClipperLib::Paths open;
            ClipperLib::OpenPathsFromPolyTree(tree, open);
            for (const ClipperLib::Path& line : open) {
                result.AddElement(ELEMENT_MOVETO, scale.ToDouble(line[0]));
                for (std::size_t i = 1; i < line.size(); ++i)
                    result.AddElement(ELEMENT_LINETO, scale.ToDouble(line[i]));
            }
        } else {
            ClipperLib::Paths subjectPaths = scale.ToPaths(figures);
            CancelCoincidentEdges(subjectPaths, FillOf(*this));
            PreferStrictlySimple(clipper, subjectPaths);
            clipper.AddPaths(subjectPaths, ClipperLib::ptSubject, true);
            clipper.AddPath(window, ClipperLib::ptClip, true);
            ClipperLib::Paths solution;
            if (!subjectPaths.empty()
                && (!clipper.Execute(ClipperLib::ctIntersection, solution, FillOf(*this), ClipperLib::pftNonZero)
                    || !Reunite(solution)))
                return kResultFailed;
            AppendRings(result, solution, scale);
        }
        if (result.NotEnoughMemory())
            return kResultOutOfMemory;
        result.SetFlags(m_Flags & ~PathFlags::kShapeBits);
        result.AddGID(m_Gid);
        const std::uint64_t figureCount = result.FigureCount();
        MoveAndClear(result);
        return static_cast<int>(std::min<std::uint64_t>(figureCount, 0x7FFFFFFF));
    } catch (const std::bad_alloc&) {
        return kResultOutOfMemory;
    } catch (...) {
        return kResultFailed;
    }
}

} // namespace Kestrum
