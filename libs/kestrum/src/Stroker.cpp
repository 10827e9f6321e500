// The stroker: the outline of a stroke as one area without overlaps.
//
// Every straight piece of the flattened path becomes a rectangle, every
// vertex a join wedge on its outer side, every open end a cap, and the pieces
// are united on the clipper's integer grid. Offsetting the whole outline in
// one go would be faster, but needs a careful cleanup of loops at cusps and
// tight curves; the union of simple convex pieces is correct by construction,
// also on cusps, U-turns and zero-length segments.
#include "Kestrum/Algorithms.h"

#include "Polygons.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <numbers>
#include <unordered_map>
#include <utility>

namespace Kestrum {

using namespace Detail;

namespace {

constexpr double kPi = std::numbers::pi;

DPoint LeftNormal(DPoint d)
{
    return {-d.y, d.x};
}

// The direction of d, or (0, 0) when it has none. d is divided by its largest coordinate
// first: between points a denormal apart the length has no reciprocal (1 / 5e-324 is
// infinite), and between far points it overflows, while the direction is plain in both;
// a direction of not-a-number would turn a join by not-a-number.
DPoint Unit(DPoint d)
{
    const double largest = std::max(std::fabs(d.x), std::fabs(d.y));
    if (!(largest > 0.0) || !std::isfinite(largest))
        return {};
    const DPoint scaled{d.x / largest, d.y / largest};
    return scaled * (1.0 / Length(scaled));
}

class StrokeBuilder
{
public:
    StrokeBuilder(double halfWidth, double miterLimit, LineCap cap, LineJoin join, double tolerance)
        : m_Half(halfWidth)
        , m_MiterLimit(miterLimit)
        , m_Cap(cap)
        , m_Join(join)
    {
        // Chords of a circle of radius h stay within tolerance when their angle
        // is at most 2·acos(1 − tolerance / h).
        const double ratio = std::clamp(tolerance / m_Half, 1e-9, 1.0);
        m_ArcStep = std::max(2 * std::acos(1 - ratio), kPi / 512);
    }

    void Figure(const Polyline& figure)
    {
        const Ring& p = figure.points;
        const std::size_t n = p.size();
        if (n == 1) {
            DotAt(p[0]);
            return;
        }
        const bool closed = figure.closed && n > 2;
        const std::size_t segments = closed ? n : n - 1;
        for (std::size_t i = 0; i < segments; ++i) {
            const DPoint a = p[i], b = p[(i + 1) % n];
            const DPoint d = Unit(b - a);
            DPoint from = a, to = b;
            if (!closed && m_Cap == LineCap::Square) {
                if (i == 0)
                    from = a - d * m_Half;
                if (i + 1 == segments)
                    to = b + d * m_Half;
            }
            const DPoint offset = LeftNormal(d) * m_Half;
            Add({from + offset, from - offset, to - offset, to + offset});
        }
        const std::size_t firstJoin = closed ? 0 : 1;
        const std::size_t lastJoin = closed ? n : n - 1;
        for (std::size_t i = firstJoin; i < lastJoin; ++i) {
            const DPoint v = p[i];
            const DPoint in = Unit(v - p[(i + n - 1) % n]), out = Unit(p[(i + 1) % n] - v);
            JoinAt(v, in, out);
        }
        if (!closed && m_Cap == LineCap::Round) {
            RoundCap(p[0], Unit(p[0] - p[1]));
            RoundCap(p[n - 1], Unit(p[n - 1] - p[n - 2]));
        }
    }

    ClipperLib::Paths Take(const ClipperScale& scale)
    {
        ClipperLib::Paths paths = scale.ToPaths(m_Pieces);
        for (ClipperLib::Path& path : paths)
            if (!ClipperLib::Orientation(path))
                std::reverse(path.begin(), path.end());
        return paths;
    }

    const Rings& Pieces() const { return m_Pieces; }

private:
    void Add(Ring ring) { m_Pieces.push_back(std::move(ring)); }

    // Points of the arc about c of radius h from direction from, turning by sweep.
    void Arc(Ring& ring, DPoint c, DPoint from, double sweep)
    {
        const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / m_ArcStep)));
        const double a0 = std::atan2(from.y, from.x);
        for (int i = 0; i <= steps; ++i) {
            const double a = a0 + sweep * i / steps;
            ring.push_back(c + DPoint{std::cos(a), std::sin(a)} * m_Half);
        }
    }

    void DotAt(DPoint c)
    {
        if (m_Cap == LineCap::Round) {
            Ring ring;
            Arc(ring, c, {1, 0}, 2 * kPi);
            ring.pop_back();
            Add(std::move(ring));
        } else if (m_Cap == LineCap::Square) {
            Add({{c.x - m_Half, c.y - m_Half}, {c.x + m_Half, c.y - m_Half}, {c.x + m_Half, c.y + m_Half},
                {c.x - m_Half, c.y + m_Half}});
        }
    }

    // A half disc beyond the end p, facing outward direction d.
    void RoundCap(DPoint p, DPoint d)
    {
        Ring ring;
        Arc(ring, p, LeftNormal(d) * -1.0, kPi);
        Add(std::move(ring));
    }

    void JoinAt(DPoint v, DPoint in, DPoint out)
    {
        const double turn = Cross(in, out), straight = Dot(in, out);
        if (turn == 0.0 && straight > 0.0)
            return;
        // The gap opens on the side away from the turn.
        const double side = turn > 0.0 ? -1.0 : 1.0;
        const DPoint a = v + LeftNormal(in) * (side * m_Half), b = v + LeftNormal(out) * (side * m_Half);
        // The wedge starts a little inside both pieces rather than at v: an
        // edge through v would run along the pieces' ends, and rounding to the
        // grid would leave slivers between them.
        const DPoint normals = LeftNormal(in) + LeftNormal(out);
        const DPoint inner = Length(normals) > 1e-9 ? v - Unit(normals) * (side * m_Half / 2) : v - in * (m_Half / 2);
        switch (m_Join) {
        case LineJoin::Round: {
            // The outer normals turn as the directions do; a U-turn rounds
            // over the front.
            const double sweep = turn == 0.0 ? -kPi : std::atan2(turn, straight);
            Ring ring{inner};
            Arc(ring, v, LeftNormal(in) * side, sweep);
            Add(std::move(ring));
            break;
        }
        case LineJoin::Miter: {
            // The tip lies h / cos(θ / 2) from v along the outer bisector, θ the
            // turn; the limit bounds that ratio (h / sin(φ / 2), φ = π − θ the
            // angle between the pieces).
            const double cosHalf = std::sqrt(std::max(0.0, (1.0 + Dot(LeftNormal(in), LeftNormal(out))) / 2));
            if (cosHalf > 0.0 && 1.0 / cosHalf <= m_MiterLimit) {
                const DPoint tip = v + Unit(normals) * (side * m_Half / cosHalf);
                Add({inner, a, tip, b});
                break;
            }
            Add({inner, a, b});
            break;
        }
        case LineJoin::Bevel:
            Add({inner, a, b});
            break;
        }
    }

    double m_Half;
    double m_MiterLimit;
    LineCap m_Cap;
    LineJoin m_Join;
    double m_ArcStep;
    Rings m_Pieces;
};

// The union's work grows with the crossings among the pieces. Pieces much shorter than the
// pen overlap by the thousand: circles flattened to a billionth of their size and widened by
// a wide pen give every piece tens of thousands of neighbours, and the union runs for minutes
// or out of memory. Pairs of pieces whose centres share a cell one pen wide measure that
// crowding; past a budget sized from the number of pieces the widening fails at once.
bool WithinUnionBudget(const Rings& pieces, double cell)
{
    constexpr std::uint64_t kPairsPerPiece = 1024, kPairsFloor = std::uint64_t{1} << 24;
    const std::uint64_t budget = kPairsFloor + kPairsPerPiece * pieces.size();
    const auto cellOf = [cell](double v) {
        const double c = std::floor(v / cell);
        return std::isfinite(c) ? static_cast<std::int64_t>(std::clamp(c, -1e18, 1e18)) : std::int64_t{0};
    };
    struct CellHash
    {
        std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& c) const noexcept
        {
            return std::hash<std::uint64_t>()(
                static_cast<std::uint64_t>(c.first) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(c.second));
        }
    };
    std::unordered_map<std::pair<std::int64_t, std::int64_t>, std::uint64_t, CellHash> counts;
    counts.reserve(pieces.size());
    std::uint64_t pairs = 0;
    for (const Ring& piece : pieces) {
        if (piece.empty())
            continue;
        DPoint low = piece.front(), high = piece.front();
        for (const DPoint& q : piece) {
            low = {std::min(low.x, q.x), std::min(low.y, q.y)};
            high = {std::max(high.x, q.x), std::max(high.y, q.y)};
        }
        pairs += counts[{cellOf((low.x + high.x) / 2), cellOf((low.y + high.y) / 2)}]++;
        if (pairs > budget)
            return false;
    }
    return true;
}

bool Widen(const std::vector<Polyline>& figures, const TPenDescriptor& pen, std::uint32_t penFlags, double tolerance,
    SimplePath& out)
{
    const double half = std::fabs(pen.width) / 2;
    if (!(half > 0.0) || !std::isfinite(half))
        return false;
    if (!(tolerance > 0.0) || !std::isfinite(tolerance))
        tolerance = half * 1e-3;
    StrokeBuilder builder(half, std::max(1.0, static_cast<double>(pen.miterLimit)), TPenDescriptor::CapOf(penFlags),
        TPenDescriptor::JoinOf(penFlags), tolerance);
    for (const Polyline& f : figures)
        builder.Figure(f);
    if (!WithinUnionBudget(builder.Pieces(), 2 * half))
        return false;
    SimplePath result(out.ForceGetPathElementAllocatorPtr());
    if (!builder.Pieces().empty()) {
        DRect bounds = BoundsOf(figures);
        ClipperScale scale;
        scale.Fit(bounds, half * std::max(2.0, static_cast<double>(pen.miterLimit)) + tolerance);
        if (!scale.IsValid())
            return false;
        // Pieces come in path order, so runs of them are neighbours: each run
        // is united first, which leaves the last union few crossings to sort.
        const ClipperLib::Paths pieces = builder.Take(scale);
        constexpr std::size_t kRun = 4096;
        ClipperLib::Paths ribbons;
        for (std::size_t start = 0; start < pieces.size(); start += kRun) {
            ClipperLib::Clipper clipper;
            for (std::size_t i = start; i < std::min(pieces.size(), start + kRun); ++i)
                clipper.AddPath(pieces[i], ClipperLib::ptSubject, true);
            ClipperLib::Paths run;
            if (!clipper.Execute(ClipperLib::ctUnion, run, ClipperLib::pftNonZero, ClipperLib::pftNonZero))
                return false;
            ribbons.insert(ribbons.end(), run.begin(), run.end());
        }
        ClipperLib::Paths solution;
        if (pieces.size() <= kRun) {
            solution = std::move(ribbons);
        } else if (!ribbons.empty()) {
            ClipperLib::Clipper clipper;
            clipper.AddPaths(ribbons, ClipperLib::ptSubject, true);
            if (!clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero))
                return false;
        }
        AppendRings(result, solution, scale);
    }
    if (result.NotEnoughMemory())
        return false;
    result.SetFlags(PathFlags::kAlgorithmResult | PathFlags::kNonZeroWinding);
    out.MoveAndClear(result);
    return true;
}

} // namespace

bool WidenPath(const SimplePath& path, const TPenDescriptor& pen, std::uint32_t penFlags, double tolerance,
    SimplePath& out) noexcept
{
    try {
        const double flatten = tolerance > 0.0 && std::isfinite(tolerance) ? tolerance : std::fabs(pen.width) * 1e-3;
        return Widen(FlattenFigures(path, flatten), pen, penFlags, tolerance, out);
    } catch (...) {
        return false;
    }
}

bool WidenPath(const LinearPath& path, const TPenDescriptor& pen, std::uint32_t penFlags, double tolerance,
    SimplePath& out) noexcept
{
    try {
        SimplePath copy(out.ForceGetPathElementAllocatorPtr());
        copy.AddPath(path, nullptr);
        if (copy.NotEnoughMemory())
            return false;
        return Widen(FlattenFigures(copy, 1e-9), pen, penFlags, tolerance, out);
    } catch (...) {
        return false;
    }
}

} // namespace Kestrum
