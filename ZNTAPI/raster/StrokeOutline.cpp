#include "raster/StrokeOutline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ZNT {

namespace {

using Kestrum::Cross;
using Kestrum::Dot;
using Kestrum::DPoint;
using Kestrum::Length;

double SquaredLength(DPoint d)
{
    return d.x * d.x + d.y * d.y;
}

// The angle step of a fan of radius r whose chords stay within tolerance.
double FanStep(double radius, double tolerance)
{
    const double ratio = std::clamp(1.0 - tolerance / radius, -1.0, 1.0);
    const double step = 2 * std::acos(ratio);
    return std::clamp(step, std::numbers::pi / 64, std::numbers::pi / 4);
}

// Normal of a unit direction, to its left.
DPoint Normal(DPoint unit)
{
    return {-unit.y, unit.x};
}

// Writes the figures. Every piece of the pen (segment quad, join wedge, cap) is turned as the
// quad (from + n, to + n, to - n, from - n) with n the left normal; the outline is their sum
// with the edges two pieces share left out.
class Writer
{
public:
    Writer(StrokeOutline& outline, double half, double tolerance, Kestrum::LineJoin join, Kestrum::LineCap cap,
        double miterLimit)
        : m_Points(outline.points)
        , m_Counts(outline.figureCounts)
        , m_Half(half)
        , m_Step(FanStep(half, tolerance))
        , m_OneCornerTan(std::tan(m_Step / 4))
        , m_Join(join)
        , m_Cap(cap)
        , m_MiterLimit(miterLimit)
    { }

    void Add(DPoint p) { m_Points.push_back(p); }
    void BeginFigure() { m_Start = m_Points.size(); }
    void EndFigure() { m_Counts.push_back(static_cast<std::uint32_t>(m_Points.size() - m_Start)); }
    double Half() const { return m_Half; }

    // Points of an arc around centre from the unit direction `from`, turning by `sweep`
    // (signed) radians. They lie on a circle a little larger than the pen, so that the fan
    // they span with the centre has the area of its sector: chords cut in where the arc
    // bulges out. Each spoke is the last one turned by the step, with no trigonometry per point.
    void Arc(DPoint centre, DPoint from, double sweep)
    {
        const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / m_Step)));
        ArcSteps(centre, from, sweep, steps);
    }

    // The same arc when its end direction `to` is known; a join mostly takes one step, which
    // needs no rotation.
    void Arc(DPoint centre, DPoint from, DPoint to, double sweep)
    {
        const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / m_Step)));
        if (steps > 1 || !(std::fabs(sweep) > 1e-9)) {
            ArcSteps(centre, from, sweep, steps);
            return;
        }
        const double radius = m_Half * std::sqrt(std::fabs(sweep) / std::fabs(Cross(from, to)));
        Add(centre + from * radius);
        Add(centre + to * radius);
    }

    void ArcSteps(DPoint centre, DPoint from, double sweep, int steps)
    {
        const double step = sweep / steps;
        const double radius = m_Half * std::sqrt(std::fabs(step) / std::sin(std::fabs(step)));
        const double turnCos = std::cos(step), turnSin = std::sin(step);
        DPoint spoke = from * radius;
        Add(centre + spoke);
        for (int i = 1; i <= steps; ++i) {
            spoke = {spoke.x * turnCos - spoke.y * turnSin, spoke.x * turnSin + spoke.y * turnCos};
            Add(centre + spoke);
        }
    }

    // The side of the outline at a vertex from direction in to direction out, on the left
    // side (walked forward) or the right side (walked backward): the corner of the segment
    // that ends there, the join, and the corner of the segment that starts there. Where the
    // two sides of the segments meet in one point, that point alone: on the inner side of a
    // gentle turn when the segments are long enough that no side is cut back past its middle,
    // and on the outer side when the join would be that point or within a quarter of the
    // tolerance of it. Flattened curves turn gently at every vertex, so their outline has
    // two points per vertex instead of seven.
    void Vertex(DPoint at, DPoint in, DPoint out, bool left, double shortest)
    {
        const DPoint normalIn = Normal(in), normalOut = Normal(out);
        const double turn = Cross(in, out), along = Dot(in, out);
        if (along > 0) {
            const double tanHalf = std::fabs(turn) / (1 + along);
            const bool outer = (turn < 0) == left;
            // The miter's length over half the width is 1 / cos(theta / 2).
            const bool withinMiterLimit = (1 + along) * m_MiterLimit * m_MiterLimit >= 2;
            const bool oneCorner = outer ? (m_Join == Kestrum::LineJoin::Miter && withinMiterLimit)
                    || (m_Join == Kestrum::LineJoin::Round && tanHalf <= m_OneCornerTan)
                                         : m_Half * tanHalf <= shortest / 2;
            if (oneCorner) {
                // Both sides' lines at distance half: they cross on the bisector.
                const DPoint meet = (normalIn + normalOut) * (m_Half / (1 + along));
                Add(left ? at + meet : at - meet);
                return;
            }
        }
        Add(left ? at + normalIn * m_Half : at - normalOut * m_Half);
        Join(at, in, out, left);
        Add(left ? at + normalOut * m_Half : at - normalIn * m_Half);
    }

    // The join at `at` from direction in to direction out, on the left side (forward) or the
    // right side (backward): the points between the two segments' corners on that side.
    void Join(DPoint at, DPoint in, DPoint out, bool left)
    {
        const DPoint normalIn = Normal(in), normalOut = Normal(out);
        const double turn = Cross(in, out);
        if (std::fabs(turn) < 1e-12 && Dot(in, out) > 0) {
            // Straight on: no wedge; the corners meet at the vertex unless they coincide.
            if (normalIn.x != normalOut.x || normalIn.y != normalOut.y)
                Add(at);
            return;
        }
        // The outer side is to the right of a left turn, to the left of a right turn; the
        // inner side passes through the vertex.
        const double side = turn > 0 ? -1.0 : 1.0;
        if ((side > 0) != left) {
            Add(at);
            return;
        }
        // The wedge from the outer corner of the incoming segment to that of the outgoing one;
        // the right side walks it backwards.
        const std::size_t first = m_Points.size();
        switch (m_Join) {
        case Kestrum::LineJoin::Round: {
            // Round the outside: a turn one way sweeps the other way, so a path that turns
            // straight back gets its half disc beyond the vertex, not over the segments.
            const DPoint from = normalIn * side, to = normalOut * side;
            Arc(at, from, to, -side * std::atan2(std::fabs(Cross(from, to)), Dot(from, to)));
            break;
        }
        case Kestrum::LineJoin::Miter: {
            // The miter tip lies on the bisector; its length over half the width is 1 / cos(theta / 2).
            const double cosHalf = std::sqrt(std::max(0.0, (1 + Dot(normalIn, normalOut)) / 2));
            if (cosHalf > 1e-9 && 1 / cosHalf <= m_MiterLimit) {
                const DPoint bisector = (normalIn + normalOut) * (side / Length(normalIn + normalOut));
                Add(at + bisector * (m_Half / cosHalf));
            }
            break;
        }
        case Kestrum::LineJoin::Bevel:
            break;
        }
        if (!left)
            std::reverse(m_Points.begin() + static_cast<std::ptrdiff_t>(first), m_Points.end());
    }

    // The cap at `at`, direction pointing away from the figure: the points from the left
    // corner (at + n) round to the right one (at - n).
    void Cap(DPoint at, DPoint direction)
    {
        const DPoint n = Normal(direction) * m_Half;
        switch (m_Cap) {
        case Kestrum::LineCap::Butt:
            return;
        case Kestrum::LineCap::Square: {
            const DPoint out = direction * m_Half;
            Add(at + n + out);
            Add(at - n + out);
            return;
        }
        case Kestrum::LineCap::Round:
            Arc(at, Normal(direction), -std::numbers::pi);
            return;
        }
    }

private:
    std::vector<DPoint>& m_Points;
    std::vector<std::uint32_t>& m_Counts;
    std::size_t m_Start = 0;
    double m_Half;
    double m_Step;
    // tan(theta / 2) of the largest turn whose round join is drawn as the one corner where
    // the two sides meet (half an arc step: it lies within a quarter of the tolerance
    // beyond the arc).
    double m_OneCornerTan;
    Kestrum::LineJoin m_Join;
    Kestrum::LineCap m_Cap;
    double m_MiterLimit;
};

} // namespace

void AppendStrokeOutline(const StrokeFigure& figure, const Kestrum::TPenDescriptor& pen, std::uint32_t penFlags,
    double tolerance, StrokeOutline& outline, StrokeScratch& scratch)
{
    const double half = std::fabs(pen.width) / 2;
    if (!(half > 0) || !std::isfinite(half) || figure.points.empty())
        return;
    const auto cap = Kestrum::TPenDescriptor::CapOf(penFlags);
    Writer write(outline, half, std::max(tolerance, half * 1e-4), Kestrum::TPenDescriptor::JoinOf(penFlags), cap,
        pen.miterLimit);

    // The figure's points without repeats.
    std::vector<DPoint>& points = scratch.points;
    points.clear();
    points.reserve(figure.points.size() + 1);
    for (const DPoint& p : figure.points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return;
        if (points.empty() || SquaredLength(p - points.back()) > 1e-24)
            points.push_back(p);
    }
    if (figure.closed && points.size() > 1 && SquaredLength(points.front() - points.back()) <= 1e-24)
        points.pop_back();
    if (points.size() == 1) {
        // A zero-length figure is a dot for round and square caps.
        const DPoint at = points[0];
        write.BeginFigure();
        if (cap == Kestrum::LineCap::Round) {
            write.Arc(at, {1, 0}, -2 * std::numbers::pi);
        } else if (cap == Kestrum::LineCap::Square) {
            for (const DPoint corner :
                {DPoint{-half, half}, DPoint{half, half}, DPoint{half, -half}, DPoint{-half, -half}})
                write.Add(at + corner);
        }
        write.EndFigure();
        return;
    }
    const std::size_t count = points.size();
    const bool closed = figure.closed && count > 2;
    const std::size_t segments = closed ? count : count - 1;
    // A closed figure repeats its first point, so that segment i always runs from point i
    // to point i + 1.
    if (closed)
        points.push_back(points.front());
    // Each segment's direction and length, measured once.
    std::vector<DPoint>& dir = scratch.directions;
    std::vector<double>& length = scratch.lengths;
    dir.resize(segments);
    length.resize(segments);
    for (std::size_t i = 0; i < segments; ++i) {
        const DPoint d = points[i + 1] - points[i];
        length[i] = Length(d);
        dir[i] = d * (1 / length[i]);
    }
    auto normal = [&](std::size_t i) { return Normal(dir[i]) * half; };
    // The shorter of the segments `in` and `out` that meet at a vertex.
    auto shortest = [&](std::size_t in, std::size_t out) { return std::min(length[in], length[out]); };

    if (closed) {
        // Two loops: the left side forward and the right side backward.
        write.BeginFigure();
        for (std::size_t i = 0; i < segments; ++i) {
            const std::size_t next = i + 1 == segments ? 0 : i + 1;
            write.Vertex(points[i + 1], dir[i], dir[next], true, shortest(i, next));
        }
        write.EndFigure();
        write.BeginFigure();
        for (std::size_t i = segments; i-- > 0;) {
            const std::size_t previous = i == 0 ? segments - 1 : i - 1;
            write.Vertex(points[i], dir[previous], dir[i], false, shortest(previous, i));
        }
        write.EndFigure();
        return;
    }
    // One loop: along the left side, round the end, back along the right side, round the start.
    write.BeginFigure();
    write.Add(points[0] + normal(0));
    for (std::size_t i = 0; i + 1 < segments; ++i)
        write.Vertex(points[i + 1], dir[i], dir[i + 1], true, shortest(i, i + 1));
    write.Add(points[segments] + normal(segments - 1));
    write.Cap(points[segments], dir[segments - 1]);
    write.Add(points[segments] - normal(segments - 1));
    for (std::size_t i = segments - 1; i > 0; --i)
        write.Vertex(points[i], dir[i - 1], dir[i], false, shortest(i - 1, i));
    write.Add(points[0] - normal(0));
    write.Cap(points[0], dir[0] * -1.0);
    write.EndFigure();
}

} // namespace ZNT
