#include "raster/StrokeTriangles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ZNT {

namespace {

using Kestrum::Cross;
using Kestrum::Dot;
using Kestrum::DPoint;
using Kestrum::Length;

// The angle step of a fan of radius r whose chords stay within tolerance.
double FanStep(double radius, double tolerance)
{
    const double ratio = std::clamp(1.0 - tolerance / radius, -1.0, 1.0);
    const double step = 2 * std::acos(ratio);
    return std::clamp(step, std::numbers::pi / 64, std::numbers::pi / 4);
}

class Emitter
{
public:
    Emitter(std::vector<DPoint>& out, double half, double tolerance)
        : m_Out(out)
        , m_Half(half)
        , m_Step(FanStep(half, tolerance))
    { }

    void Triangle(DPoint a, DPoint b, DPoint c) { m_Out.insert(m_Out.end(), {a, b, c}); }
    void Quad(DPoint a, DPoint b, DPoint c, DPoint d)
    {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }

    // A fan around centre from the unit direction `from` turning by `sweep` (signed) radians.
    void Fan(DPoint centre, DPoint from, double sweep)
    {
        const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / m_Step)));
        // The points lie on a circle a little larger than the pen, so that the fan has the
        // area of its sector: chords cut in where the arc bulges out.
        const double step = sweep / steps;
        const double radius = m_Half * std::sqrt(std::fabs(step) / std::sin(std::fabs(step)));
        // Joins come at every vertex of a detailed outline: each spoke is the last one turned
        // by the step, with no trigonometry per spoke.
        const double turnCos = std::cos(step), turnSin = std::sin(step);
        DPoint spoke = from * radius;
        DPoint previous = centre + spoke;
        for (int i = 1; i <= steps; ++i) {
            spoke = {spoke.x * turnCos - spoke.y * turnSin, spoke.x * turnSin + spoke.y * turnCos};
            const DPoint next = centre + spoke;
            Triangle(centre, previous, next);
            previous = next;
        }
    }

    double Half() const { return m_Half; }

private:
    std::vector<DPoint>& m_Out;
    double m_Half;
    double m_Step;
};

// Normal of a unit direction, to its left.
DPoint Normal(DPoint unit)
{
    return {-unit.y, unit.x};
}

void Join(Emitter& emit, DPoint at, DPoint in, DPoint out, Kestrum::LineJoin join, double miterLimit)
{
    const double turn = Cross(in, out);
    if (std::fabs(turn) < 1e-12 && Dot(in, out) > 0)
        return; // straight on
    // The outer side is to the right of a left turn, to the left of a right turn.
    const double side = turn > 0 ? -1.0 : 1.0;
    const DPoint a = at + Normal(in) * (emit.Half() * side);
    const DPoint b = at + Normal(out) * (emit.Half() * side);
    switch (join) {
    case Kestrum::LineJoin::Round: {
        // From the outer normal of the incoming segment to that of the outgoing one, the
        // short way round.
        const DPoint from = Normal(in) * side, to = Normal(out) * side;
        emit.Fan(at, from, std::atan2(Cross(from, to), Dot(from, to)));
        return;
    }
    case Kestrum::LineJoin::Miter: {
        // The miter tip lies on the bisector; its length over half the width is 1 / cos(theta / 2).
        const double cosHalf = std::sqrt(std::max(0.0, (1 + Dot(Normal(in), Normal(out))) / 2));
        if (cosHalf > 1e-9 && 1 / cosHalf <= miterLimit) {
            const DPoint bisector = (Normal(in) + Normal(out)) * (side / Length(Normal(in) + Normal(out)));
            const DPoint tip = at + bisector * (emit.Half() / cosHalf);
            emit.Triangle(at, a, tip);
            emit.Triangle(at, tip, b);
            return;
        }
        [[fallthrough]];
    }
    case Kestrum::LineJoin::Bevel:
        emit.Triangle(at, a, b);
        return;
    }
}

void Cap(Emitter& emit, DPoint at, DPoint direction, Kestrum::LineCap cap)
{
    // direction points away from the figure.
    const DPoint n = Normal(direction) * emit.Half();
    switch (cap) {
    case Kestrum::LineCap::Butt:
        return;
    case Kestrum::LineCap::Square: {
        const DPoint out = direction * emit.Half();
        emit.Quad(at + n, at + n + out, at - n + out, at - n);
        return;
    }
    case Kestrum::LineCap::Round:
        emit.Fan(at, Normal(direction), -std::numbers::pi);
        return;
    }
}

} // namespace

void AppendStrokeTriangles(const StrokeFigure& figure, const Kestrum::TPenDescriptor& pen, std::uint32_t penFlags,
    double tolerance, std::vector<DPoint>& triangles, std::vector<DPoint>& points)
{
    const double half = std::fabs(pen.width) / 2;
    if (!(half > 0) || !std::isfinite(half) || figure.points.empty())
        return;
    Emitter emit(triangles, half, std::max(tolerance, half * 1e-4));
    const auto cap = Kestrum::TPenDescriptor::CapOf(penFlags);
    const auto join = Kestrum::TPenDescriptor::JoinOf(penFlags);

    // The figure's points without repeats.
    points.clear();
    points.reserve(figure.points.size());
    for (const DPoint& p : figure.points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return;
        if (points.empty() || Length(p - points.back()) > 1e-12)
            points.push_back(p);
    }
    if (figure.closed && points.size() > 1 && Length(points.front() - points.back()) <= 1e-12)
        points.pop_back();
    if (points.size() == 1) {
        // A zero-length figure is a dot for round and square caps.
        if (cap == Kestrum::LineCap::Round)
            emit.Fan(points[0], {1, 0}, 2 * std::numbers::pi);
        else if (cap == Kestrum::LineCap::Square)
            emit.Quad(points[0] + DPoint{-half, -half}, points[0] + DPoint{half, -half}, points[0] + DPoint{half, half},
                points[0] + DPoint{-half, half});
        return;
    }
    const bool closed = figure.closed && points.size() > 2;
    const std::size_t segments = closed ? points.size() : points.size() - 1;
    auto direction = [&](std::size_t i) {
        const DPoint d = points[(i + 1) % points.size()] - points[i];
        return d * (1 / Length(d));
    };
    const DPoint first = direction(0);
    DPoint current = first;
    for (std::size_t i = 0; i < segments; ++i) {
        const DPoint from = points[i], to = points[(i + 1) % points.size()];
        const DPoint n = Normal(current) * half;
        emit.Quad(from + n, to + n, to - n, from - n);
        const bool hasNext = closed || i + 1 < segments;
        if (!hasNext)
            break;
        const DPoint next = i + 1 == segments ? first : direction((i + 1) % segments);
        Join(emit, to, current, next, join, pen.miterLimit);
        current = next;
    }
    if (!closed) {
        Cap(emit, points.front(), first * -1.0, cap);
        Cap(emit, points.back(), current, cap);
    }
}

} // namespace ZNT
