// Cutting outlines into pieces: dash patterns, trimmed ends, split segments.
//
// All three walk the flattened figures by arc length; a closed figure is
// walked around through its closing edge. Pieces are open figures.
#include "Kestrum/Algorithms.h"

#include "Polygons.h"

#include <algorithm>
#include <cmath>

namespace Kestrum {

using namespace Detail;

namespace {

// A figure as a walk: its points (the first repeated at the end when closed)
// and the running length at each.
struct Walk
{
    Ring points;
    std::vector<double> at;

    explicit Walk(const Polyline& figure)
    {
        points = figure.points;
        if (figure.closed && points.size() > 1)
            points.push_back(points.front());
        at.resize(points.size());
        for (std::size_t i = 1; i < points.size(); ++i)
            at[i] = at[i - 1] + Distance(points[i - 1], points[i]);
    }

    double Length() const { return at.empty() ? 0.0 : at.back(); }

    DPoint PointAt(double s, std::size_t& segment) const
    {
        while (segment + 2 < points.size() && at[segment + 1] < s)
            ++segment;
        const double l = at[segment + 1] - at[segment];
        const double t = l > 0.0 ? std::clamp((s - at[segment]) / l, 0.0, 1.0) : 0.0;
        return points[segment] + (points[segment + 1] - points[segment]) * t;
    }

    // Appends the piece [s0, s1] as an open figure (one point when s0 = s1).
    void Emit(SimplePath& out, double s0, double s1, std::size_t& cursor, const DRect* cull) const
    {
        if (points.size() == 1) {
            out.AddElement(ELEMENT_MOVETO, points[0]);
            return;
        }
        std::size_t segment = cursor;
        const DPoint first = PointAt(s0, segment);
        Ring piece{first};
        std::size_t end = segment;
        const DPoint last = PointAt(s1, end);
        for (std::size_t i = segment + 1; i <= end; ++i)
            if (!(points[i] == piece.back()))
                piece.push_back(points[i]);
        if (!(last == piece.back()) || piece.size() == 1)
            if (s1 > s0)
                piece.push_back(last);
        cursor = end;
        if (cull) {
            DRect bounds;
            bounds.SetFromPoints(piece.data(), static_cast<int>(piece.size()));
            if (!DRect(bounds).Intersect(*cull))
                return;
        }
        out.AddElement(ELEMENT_MOVETO, piece[0]);
        for (std::size_t i = 1; i < piece.size(); ++i)
            out.AddElement(ELEMENT_LINETO, piece[i]);
    }
};

// More pieces than this for one call means a pattern far finer than anything
// visible: the outline is drawn solid instead of being ground into dust.
constexpr double kMaxDashes = 4e6;

} // namespace

bool OutlineToUserStyle(const SimplePath& path, const double* dashes, int count, double offset, double delta,
    bool carryPhase, bool stretchToFit, const DRect* clip, SimplePath& out, double& endOffset) noexcept
{
    try {
        endOffset = offset;
        if (!dashes || count < 1 || &out == &path)
            return false;
        // An odd pattern repeats once more with on and off exchanged.
        std::vector<double> pattern;
        for (int round = 0; round < (count % 2 ? 2 : 1); ++round)
            for (int i = 0; i < count; ++i)
                pattern.push_back(std::isfinite(dashes[i]) ? std::fabs(dashes[i]) : 0.0);
        if (std::isfinite(delta) && delta != 0.0)
            for (std::size_t i = 0; i + 1 < pattern.size(); i += 2) {
                const double moved = std::clamp(delta, -pattern[i], pattern[i + 1]);
                pattern[i] += moved;
                pattern[i + 1] -= moved;
            }
        double period = 0.0;
        for (double d : pattern)
            period += d;

        SimplePath result(out.ForceGetPathElementAllocatorPtr());
        const std::vector<Polyline> figures = FlattenFigures(path, DefaultAreaTolerance(path));
        double total = 0.0;
        for (const Polyline& f : figures)
            total += Walk(f).Length();
        const bool solid = !(period > 0.0) || !std::isfinite(period) || total / period * pattern.size() > kMaxDashes;
        double phase = std::isfinite(offset) && period > 0.0 ? std::fmod(offset, period) : 0.0;
        if (phase < 0.0)
            phase += period;

        for (const Polyline& f : figures) {
            const Walk walk(f);
            const double length = walk.Length();
            std::size_t cursor = 0;
            if (solid) {
                walk.Emit(result, 0.0, length, cursor, clip);
                if (f.closed && f.points.size() > 2)
                    result.CloseFigure();
                continue;
            }
            double scale = 1.0;
            if (stretchToFit && length > 0.0) {
                const double periods = std::max(1.0, std::round(length / period));
                scale = length / (periods * period);
            }
            // Where in the pattern the figure starts: element index and what
            // is left of it, in pattern units.
            double position = carryPhase ? phase : (std::isfinite(offset) ? std::fmod(offset, period) : 0.0);
            if (position < 0.0)
                position += period;
            std::size_t index = 0;
            double remaining = pattern[0];
            while (position > 0.0) {
                if (position < remaining) {
                    remaining -= position;
                    break;
                }
                position -= remaining;
                index = (index + 1) % pattern.size();
                remaining = pattern[index];
            }
            double s = 0.0;
            while (true) {
                const double step = remaining * scale;
                if (index % 2 == 0) {
                    if (pattern[index] == 0.0)
                        walk.Emit(result, s, s, cursor, clip); // a dot
                    else if (std::min(length, s + step) > s)
                        walk.Emit(result, s, std::min(length, s + step), cursor, clip);
                }
                if (s + step > length) {
                    remaining -= (length - s) / scale;
                    break;
                }
                s += step;
                index = (index + 1) % pattern.size();
                remaining = pattern[index];
                if (s >= length && remaining > 0.0)
                    break;
            }
            double consumed = pattern[index] - remaining;
            for (std::size_t i = 0; i < index; ++i)
                consumed += pattern[i];
            phase = std::fmod(consumed, period);
        }
        if (result.NotEnoughMemory())
            return false;
        result.SetFlags(path.GetFlags() & ~(PathFlags::kShapeBits | PathFlags::kZAware | PathFlags::kMAware));
        out.MoveAndClear(result);
        endOffset = carryPhase ? phase : offset;
        return true;
    } catch (...) {
        return false;
    }
}

HRESULT ApplyOffsetsToOutline(
    SimplePath& path, double startOffset, bool startRelative, double endOffset, bool endRelative) noexcept
{
    if (!(startOffset >= 0.0) || !(endOffset >= 0.0) || (startRelative && startOffset > 1.0)
        || (endRelative && endOffset > 1.0))
        return E_INVALIDARG;
    try {
        SimplePath result(path.ForceGetPathElementAllocatorPtr());
        for (const Polyline& f : FlattenFigures(path, DefaultAreaTolerance(path))) {
            const Walk walk(f);
            const double length = walk.Length();
            const double s0 = startRelative ? startOffset * length : startOffset;
            const double s1 = length - (endRelative ? endOffset * length : endOffset);
            if (s1 < s0 || (length > 0.0 && s1 == s0 && (startOffset > 0.0 || endOffset > 0.0)))
                continue;
            std::size_t cursor = 0;
            walk.Emit(result, s0, s1, cursor, nullptr);
            if (f.closed && s0 == 0.0 && s1 == length && f.points.size() > 2)
                result.CloseFigure();
        }
        if (result.NotEnoughMemory())
            return E_OUTOFMEMORY;
        const std::uint32_t flags = path.GetFlags();
        const double gid = path.GetGID();
        path.MoveAndClear(result);
        path.SetFlags(flags & ~PathFlags::kShapeBits & ~(PathFlags::kZAware | PathFlags::kMAware));
        path.AddGID(gid);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT SplitVertexManipulatorHelper(
    const SimplePath& path, double value1, double value2, std::uint32_t mode, SimplePath& out) noexcept
{
    if (!(value1 >= 0.0) || !(value2 >= 0.0) || &out == &path)
        return E_INVALIDARG;
    const bool fractions = mode == 1;
    try {
        SimplePath result(out.ForceGetPathElementAllocatorPtr());
        for (const Polyline& f : FlattenFigures(path, DefaultAreaTolerance(path))) {
            const std::size_t n = f.points.size();
            const std::size_t segments = f.closed && n > 2 ? n : n - 1;
            for (std::size_t i = 0; i < segments && n > 1; ++i) {
                const DPoint a = f.points[i], b = f.points[(i + 1) % n];
                const double length = Distance(a, b);
                const double t0 = fractions ? value1 * length : value1;
                const double t1 = fractions ? value2 * length : value2;
                if (!(t0 + t1 < length))
                    continue;
                const DPoint d = (b - a) * (1.0 / length);
                result.AddElement(ELEMENT_MOVETO, a + d * t0);
                result.AddElement(ELEMENT_LINETO, b - d * t1);
            }
        }
        if (result.NotEnoughMemory())
            return E_OUTOFMEMORY;
        out.MoveAndClear(result);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

} // namespace Kestrum
