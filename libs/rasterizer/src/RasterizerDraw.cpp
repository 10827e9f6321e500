// Geometry entry points: polygons, rectangles, triangles, circles, polylines and glyph
// bitmaps become coverage for the target of the draw.

#include "RasterizerImpl.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Raster {

namespace {

double SignedArea(const Point* p, std::size_t n)
{
    double area = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = p[i];
        const Point& b = p[i + 1 == n ? 0 : i + 1];
        area += a.x * b.y - b.x * a.y;
    }
    return area / 2;
}

// Vertices of a circle approximation whose area equals the circle's, its chords within 1/64
// pixel of the circle (after the area scaling, within 1/128 either way). Markers come by the
// ten thousand: a tolerance of 1/256 took nearly twice the edges for no visible difference.
int CircleSegments(double radius)
{
    const double tolerance = 1.0 / 64;
    if (radius <= tolerance)
        return 8;
    const double step = 2 * std::acos(std::max(-1.0, 1 - tolerance / radius));
    // Multiples of 8, so that near sizes share their tables.
    const int n = static_cast<int>(std::clamp(std::ceil(2 * std::numbers::pi / step), 8.0, 8192.0));
    return (n + 7) / 8 * 8;
}

} // namespace

SpanSink* RasterizerImpl::PrepareTarget(const PaintSource* override)
{
    if (m_ClipDrawMode)
        return EnsureMask(TopLayer()) ? &m_ClipSink : nullptr;
    if (m_EffectiveState == ClipLayer::State::Invisible)
        return nullptr;
    const bool claimedDepth = m_ZBufferOn && (m_ZTestMode == ZTestMode::Always || m_ZTestMode == ZTestMode::Equal);
    if (m_FirstWinDepth > 0 && !EnsureClaims())
        return nullptr;
    if ((m_FirstWinDepth > 0 || claimedDepth) && !EnsureBackdrop())
        return nullptr;
    if (override) {
        m_Paint.Prepare(*override);
        return &m_Paint;
    }
    PaintSource source;
    source.color = &m_Color;
    if (m_Slots[0].texture) {
        source.texture = &m_Slots[0];
        source.substituteImage = m_ImageSubstitution;
    }
    if (m_MaterialMode != 0 && m_Slots[1].texture) {
        source.material = &m_Slots[1];
        source.materialMode = m_MaterialMode;
    }
    m_Paint.Prepare(source);
    return &m_Paint;
}

void RasterizerImpl::SetCancelPoll(CancelPoll poll, void* context)
{
    m_CancelPoll = poll;
    m_CancelContext = context;
    m_PointsSincePoll = 0;
    const CoverageRasterizer::BandPoll ask = [](void* self) { return static_cast<RasterizerImpl*>(self)->AskCancel(); };
    m_Shape.SetBandPoll(poll ? ask : nullptr, this);
}

bool RasterizerImpl::AskCancel()
{
    if (!m_Canceled && m_CancelPoll && m_CancelPoll(m_CancelContext))
        m_Canceled = true;
    return m_Canceled;
}

bool RasterizerImpl::PollCancel(std::size_t points)
{
    // A question may cost a call into the host: one per this many points keeps it
    // far below the cost of the points themselves.
    constexpr std::size_t kCancelPollPoints = 1 << 15;
    if (!m_CancelPoll)
        return false;
    m_PointsSincePoll += points;
    if (m_PointsSincePoll < kCancelPollPoints)
        return m_Canceled;
    m_PointsSincePoll = 0;
    return AskCancel();
}

bool RasterizerImpl::BeginShape(CoverageRasterizer& shape)
{
    if (&shape == &m_Shape)
        m_Canceled = false;
    return shape.Begin(m_Scissor);
}

void RasterizerImpl::AddTransformed(CoverageRasterizer& shape, const Point* points, std::size_t count, bool transform)
{
    if (PollCancel(count))
        return;
    if (!transform || m_Transform.IsIdentity()) {
        shape.AddFigure(points, count);
        return;
    }
    try {
        m_PointScratch.resize(count);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        m_PointScratch[i] = m_Transform.Apply(points[i]);
    shape.AddFigure(m_PointScratch.data(), count);
}

bool RasterizerImpl::PaintShape(CoverageRasterizer& shape, FillRule rule, const PaintSource* source)
{
    ++m_Counter;
    if (&shape == &m_Shape && m_Canceled) {
        shape.Begin(m_Scissor); // drop the edges
        return false;
    }
    SpanSink* sink = PrepareTarget(source);
    // Nothing to sweep for a paint that changes no pixel: the transparent page background
    // that every playback of a recording starts with.
    if (!sink || (sink == &m_Paint && m_Paint.LeavesPixels())) {
        shape.Begin(m_Scissor); // drop the edges
        return true;
    }
    const bool rejected = shape.IsEmpty();
    if (rejected) {
        shape.Begin(m_Scissor);
        return true;
    }
    // Both sinks are final classes: the sweep calls the chosen one directly.
    const bool done
        = sink == &m_Paint ? m_Paint.Fill(shape, rule, HardEdges()) : shape.Sweep(rule, HardEdges(), m_ClipSink);
    if (m_FirstWinDepth > 0 && sink == &m_Paint)
        m_ClaimsUsed = true;
    return done;
}

bool RasterizerImpl::FillPolygon(const Polygon& polygon)
{
    FlushPrimitives();
    if (!BeginShape(m_Shape))
        return false;
    const Point* p = polygon.points.data();
    std::size_t left = polygon.points.size();
    if (polygon.figureCounts.empty()) {
        AddTransformed(m_Shape, p, left, true);
    } else {
        for (const std::uint32_t n : polygon.figureCounts) {
            const std::size_t take = std::min<std::size_t>(n, left);
            AddTransformed(m_Shape, p, take, true);
            p += take;
            left -= take;
        }
    }
    return PaintShape(m_Shape, polygon.rule);
}

void RasterizerImpl::FillRect(const Rect* rect)
{
    if (!rect)
        return;
    const Point corners[4]
        = {{rect->xmin, rect->ymin}, {rect->xmax, rect->ymin}, {rect->xmax, rect->ymax}, {rect->xmin, rect->ymax}};
    FillPolygon({corners, {}, FillRule::NonZero});
}

void RasterizerImpl::AddPendingTriangle(Point a, Point b, Point c, std::uint32_t sharedEdges)
{
    a = m_Transform.Apply(a);
    b = m_Transform.Apply(b);
    c = m_Transform.Apply(c);
    // One orientation for all, so overlapping triangles unite instead of cancelling, and the
    // edge two triangles share cancels exactly; a shared edge that the triangulation marks
    // is left out on both sides, which is the same.
    const double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (!(cross != 0)) {
        if (std::isnan(cross))
            m_Pending.AddEdge(a, {NAN, NAN}); // marks the pending shape as rejected
        return;
    }
    bool keep[3] = {!(sharedEdges & 1), !(sharedEdges & 2), !(sharedEdges & 4)}; // a-b, b-c, c-a
    if (cross < 0) {
        // a, c, b: its edges are the old c-a, b-c and a-b, reversed.
        std::swap(b, c);
        std::swap(keep[0], keep[2]);
    }
    if (!m_HasPending) {
        if (!BeginShape(m_Pending))
            return;
        m_HasPending = true;
    }
    const Point corners[3] = {a, b, c};
    HeldEdge added[3];
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        if (!keep[i])
            continue;
        const Point from = corners[i], to = corners[i == 2 ? 0 : i + 1];
        auto reverse = [&](const HeldEdge& held) {
            return held.from.x == to.x && held.from.y == to.y && held.to.x == from.x && held.to.y == from.y;
        };
        HeldEdge* const heldEnd = m_HeldEdges + m_HeldEdgeCount;
        if (HeldEdge* match = std::find_if(m_HeldEdges, heldEnd, reverse); match != heldEnd) {
            *match = m_HeldEdges[--m_HeldEdgeCount];
            continue;
        }
        added[count++] = {from, to};
    }
    ReleaseHeldEdges();
    std::copy_n(added, count, m_HeldEdges);
    m_HeldEdgeCount = count;
}

void RasterizerImpl::ReleaseHeldEdges()
{
    for (int i = 0; i < m_HeldEdgeCount; ++i)
        m_Pending.AddEdge(m_HeldEdges[i].from, m_HeldEdges[i].to);
    m_HeldEdgeCount = 0;
}

void RasterizerImpl::FillTriangleList(const Point* points, std::uint32_t count)
{
    if (!points)
        return;
    for (std::uint32_t i = 0; i + 2 < count; i += 3)
        AddPendingTriangle(points[i], points[i + 1], points[i + 2]);
}

void RasterizerImpl::FillTriangleStrip(const Point* points, std::uint32_t count)
{
    if (!points)
        return;
    for (std::uint32_t i = 0; i + 2 < count; ++i)
        AddPendingTriangle(points[i], points[i + 1], points[i + 2]);
}

void RasterizerImpl::FillTriangleFan(const Point* points, std::uint32_t count)
{
    if (!points)
        return;
    for (std::uint32_t i = 1; i + 1 < count; ++i)
        AddPendingTriangle(points[0], points[i], points[i + 1]);
}

bool RasterizerImpl::DrawTriangles(const Point* points, std::uint32_t count)
{
    if (!points)
        return true;
    return FillPolygon({{points, count}, {}, FillRule::NonZero});
}

const std::vector<Point>& RasterizerImpl::UnitCircle(int n)
{
    // Markers come by the thousand with a fill and a ring: keep the last four tables.
    for (UnitCircleTable& table : m_UnitCircles) {
        if (table.segments == n)
            return table.points;
    }
    UnitCircleTable& table = m_UnitCircles[m_NextUnitCircle];
    m_NextUnitCircle = (m_NextUnitCircle + 1) % 4;
    table.segments = 0;
    table.points.resize(n);
    // Scaled so that the polygon has the area of the unit circle.
    const double scale = std::sqrt(std::numbers::pi / (0.5 * n * std::sin(2 * std::numbers::pi / n)));
    for (int i = 0; i < n; ++i) {
        const double t = 2 * std::numbers::pi * i / n;
        table.points[i] = {scale * std::cos(t), scale * std::sin(t)};
    }
    table.segments = n;
    return table.points;
}

void RasterizerImpl::AddRing(CoverageRasterizer& shape, Point centre, double outer, double inner)
{
    // Both circles have the area of the true circle; the inner one runs the other way round
    // and cuts the hole under the non-zero rule.
    for (const double radius : {outer, inner}) {
        if (!(radius > 0))
            continue;
        const int n = CircleSegments(radius);
        try {
            const std::vector<Point>& unit = UnitCircle(n);
            m_PointScratch.resize(n);
            const bool reversed = radius != outer;
            for (int i = 0; i < n; ++i) {
                const Point& p = unit[reversed ? (n - i) % n : i];
                m_PointScratch[i] = {centre.x + radius * p.x, centre.y + radius * p.y};
            }
        } catch (const std::bad_alloc&) {
            return;
        }
        shape.AddFigure(m_PointScratch.data(), n);
    }
}

void RasterizerImpl::PaintRing(Point centre, double outer, double inner)
{
    if (!CircleCoverage::Handles(outer)) {
        if (!BeginShape(m_Shape))
            return;
        AddRing(m_Shape, centre, outer, inner);
        PaintShape(m_Shape, FillRule::NonZero);
        return;
    }
    ++m_Counter;
    SpanSink* sink = PrepareTarget();
    if (!sink)
        return;
    m_Circle.Paint(centre, outer, inner, m_Scissor, HardEdges(), *sink);
    if (m_FirstWinDepth > 0 && sink == &m_Paint)
        m_ClaimsUsed = true;
}

void RasterizerImpl::FillCircle(Point centre, float radius)
{
    FlushPrimitives();
    if (radius > 0)
        PaintRing(centre, radius, 0);
}

void RasterizerImpl::StrokeCircle(Point centre, float radius, float width)
{
    FlushPrimitives();
    if (!(radius > 0) || !(width > 0))
        return;
    const SolidColor fill = m_Color;
    m_Color = m_OutlineColor;
    PaintRing(centre, radius + width / 2.0, radius - width / 2.0);
    m_Color = fill;
}

void RasterizerImpl::FillStrokeCircle(Point centre, float radius, float width)
{
    FillCircle(centre, radius);
    StrokeCircle(centre, radius, width);
}

bool RasterizerImpl::DrawPolyline(const Point* points, std::uint32_t count, bool closed)
{
    if (!points || count == 0)
        return true;
    if (!m_HasPending) {
        if (!BeginShape(m_Pending))
            return false;
        m_HasPending = true;
    }
    auto addFigure = [&](std::initializer_list<Point> figure) {
        const Point* p = figure.begin();
        const std::size_t n = figure.size();
        if (SignedArea(p, n) >= 0) {
            m_Pending.AddFigure(p, n);
            return;
        }
        // The same edges the other way round, through the figure route that skips clipping
        // when the figure lies inside.
        Point reversed[8]; // the largest figure is the dot's octagon
        if (n > std::size(reversed))
            return;
        for (std::size_t i = 0; i < n; ++i)
            reversed[i] = p[n - 1 - i];
        m_Pending.AddFigure(reversed, n);
    };
    auto dot = [&](Point c) {
        const double h = 0.5, q = 0.5 * 0.41421356;
        addFigure({{c.x + h, c.y - q}, {c.x + h, c.y + q}, {c.x + q, c.y + h}, {c.x - q, c.y + h}, {c.x - h, c.y + q},
            {c.x - h, c.y - q}, {c.x - q, c.y - h}, {c.x + q, c.y - h}});
    };
    const std::uint32_t segments = closed ? count : count - 1;
    const bool extend = !m_PolylineCapsTwo && !closed;
    bool drewSegment = false;
    const Point first = m_Transform.Apply(points[0]);
    // Each point is mapped once, and a segment's length measured once, by the wedge test of
    // the segment before it when that ran.
    Point from = first, to = m_Transform.Apply(points[1 % count]);
    double measured = -1;
    for (std::uint32_t i = 0; i < segments; ++i, from = to, to = m_Transform.Apply(points[(i + 1) % count])) {
        const double dx = to.x - from.x, dy = to.y - from.y;
        const double length = measured >= 0 ? measured : std::hypot(dx, dy);
        measured = -1;
        if (!(length > 0)) {
            if (std::isnan(length))
                m_Pending.AddEdge(from, {NAN, NAN});
            continue;
        }
        const double ux = dx / length, uy = dy / length;
        Point a = from, b = to;
        if (extend && i == 0)
            a = {a.x - ux * 0.5, a.y - uy * 0.5};
        if (extend && i + 1 == segments)
            b = {b.x + ux * 0.5, b.y + uy * 0.5};
        const double nx = -uy * 0.5, ny = ux * 0.5;
        addFigure({{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}});
        // Fill the wedge that two segments leave open on the outside of a turn; below some
        // 20 degrees the wedge is too small to see, and a dot would only thicken the line
        // where its coverage adds to the segments'.
        if ((i + 1 < segments || closed) && !m_PolylineJoinsZero) {
            const Point d = m_Transform.Apply(points[(i + 2) % count]);
            const double ex = d.x - to.x, ey = d.y - to.y, next = std::hypot(ex, ey);
            measured = next;
            if (next > 0 && std::fabs(ux * ey - uy * ex) > 0.35 * next)
                dot(to);
        }
        drewSegment = true;
    }
    if (!drewSegment && !m_PolylineCapsTwo)
        addFigure({{first.x - 0.5, first.y - 0.5}, {first.x + 0.5, first.y - 0.5}, {first.x + 0.5, first.y + 0.5},
            {first.x - 0.5, first.y + 0.5}});
    return true;
}

void RasterizerImpl::PaintCoverageBitmap(
    const PixelPoint& origin, const PixelSize& size, const std::uint8_t* bits, int pitch, bool oneBit)
{
    FlushPrimitives();
    if (!bits || size.cx <= 0 || size.cy <= 0)
        return;
    ++m_Counter;
    SpanSink* sink = PrepareTarget();
    if (!sink)
        return;
    const std::int64_t x0 = std::max<std::int64_t>(origin.x, m_Scissor.left);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{origin.x} + size.cx, m_Scissor.right);
    const std::int64_t y0 = std::max<std::int64_t>(origin.y, m_Scissor.top);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{origin.y} + size.cy, m_Scissor.bottom);
    if (x0 >= x1 || y0 >= y1)
        return;
    std::vector<Coverage>& row = m_Paint.ScratchCoverage(static_cast<std::size_t>(x1 - x0));
    if (row.empty())
        return;
    for (std::int64_t y = y0; y < y1; ++y) {
        const std::uint8_t* line = bits + (y - origin.y) * static_cast<std::int64_t>(pitch);
        for (std::int64_t x = x0; x < x1; ++x) {
            const std::int64_t u = x - origin.x;
            const std::uint32_t v = oneBit ? ((line[u >> 3] >> (7 - (u & 7))) & 1) * 255u : line[u];
            row[x - x0] = static_cast<Coverage>(v * 257);
        }
        sink->Span(static_cast<int>(y), static_cast<int>(x0), static_cast<int>(x1 - x0), row.data());
    }
    if (m_FirstWinDepth > 0 && sink == &m_Paint)
        m_ClaimsUsed = true;
}

void RasterizerImpl::DrawGlyphBitmap(
    const PixelPoint* origin, const PixelSize* size, const std::uint8_t* bits, int pitch)
{
    if (origin && size)
        PaintCoverageBitmap(*origin, *size, bits, pitch, true);
}

void RasterizerImpl::DrawGlyphBitmap2(
    const PixelPoint* origin, const PixelSize* size, const std::uint8_t* bits, int pitch)
{
    if (origin && size)
        PaintCoverageBitmap(*origin, *size, bits, pitch, false);
}

} // namespace Raster

namespace Raster {

namespace {

FillRule RuleOf(std::uint32_t flags)
{
    return (flags & Kestrum::PathFlags::kNonZeroWinding) ? FillRule::NonZero : FillRule::EvenOdd;
}

} // namespace

bool RasterizerImpl::FillLinearPath(const Kestrum::LinearPath& path)
{
    FlushPrimitives();
    if (!BeginShape(m_Shape))
        return false;
    const Point* points = path.Points();
    for (std::uint32_t f = 0; f < path.FigureCount(); ++f) {
        const std::uint32_t start = path.FigureStart(f), count = path.GetFigurePointCount(f);
        if (start + static_cast<std::uint64_t>(count) <= path.PointCount())
            AddTransformed(m_Shape, points + start, count, true);
    }
    return PaintShape(m_Shape, RuleOf(path.GetFlags()));
}

bool RasterizerImpl::FillSimplePath(const Kestrum::SimplePath& path)
{
    FlushPrimitives();
    if (!BeginShape(m_Shape))
        return false;
    // Curves are flattened after the transform, so the tolerance is in pixels.
    Kestrum::SimplePath flat(path.ForceGetPathElementAllocatorPtr());
    const Kestrum::SimplePath* source = &path;
    bool transformed = false;
    if (path.HasCurves()) {
        flat.AddPath(path, &m_Transform);
        // Chords fall inside the curve: 1/128 pixel keeps the lost area near 0.05%.
        if (flat.NotEnoughMemory() || flat.FlattenPath(1.0 / 128) < 0)
            return false;
        source = &flat;
        transformed = true;
    }
    // Points are transformed and converted as they are read, figure by figure; only a figure
    // that leaves the clip is read again, into doubles, to be added edge by edge.
    const bool identity = transformed || m_Transform.IsIdentity();
    auto pointOf = [&](const Kestrum::PathElement* e) { return identity ? e->Point() : m_Transform.Apply(e->Point()); };
    try {
        constexpr std::size_t kPollEvery = 1024;
        CoverageRasterizer::FigureGatherer gather(m_Shape);
        std::size_t sincePoll = 0;
        bool cancelled = false, rejected = false;
        const Kestrum::PathElement* e = source->First();
        while (e && !cancelled && !rejected) {
            // A figure runs to the element before the next move or to a closing element.
            const Kestrum::PathElement* const start = e;
            bool ended = false, pollDue = false;
            auto read = [&](Point& p) {
                if (ended || !e || (e != start && e->Code() == Kestrum::ELEMENT_MOVETO))
                    return false;
                if (++sincePoll == kPollEvery) {
                    pollDue = true;
                    return false;
                }
                p = pointOf(e);
                ended = e->IsClosing();
                e = e->Next();
                return true;
            };
            for (;;) {
                pollDue = false;
                rejected = !gather.AddAll(read);
                if (rejected || !pollDue)
                    break;
                sincePoll = 0;
                if (PollCancel(kPollEvery)) {
                    cancelled = true;
                    break;
                }
            }
            if (rejected)
                break;
            if (!gather.Close()) {
                std::vector<Point>& figure = m_FigureScratch;
                figure.clear();
                for (const Kestrum::PathElement* k = start; k != e; k = k->Next())
                    figure.push_back(pointOf(k));
                m_Shape.AddFigure(figure.data(), figure.size());
                gather.Restart();
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return PaintShape(m_Shape, RuleOf(path.GetFlags()));
}

// Consecutive triangles with the same texture map and depth plane (the two halves of a quad)
// are painted as one shape: painting them one by one would blend the pixels along their
// common edge twice, or hand them out twice by depth, and leave a seam.
void RasterizerImpl::DrawTriangleListZT(
    const Kestrum::TriangleList& triangles, const Kestrum::TriangleList& textureTriangles)
{
    FlushPrimitives();
    const std::uint64_t count = std::min(triangles.Count(), textureTriangles.Count());
    const TextureSlot& slot = m_Slots[m_MaterialLocked ? 1 : 0];
    PaintSource source;
    source.color = &m_Color;
    if (m_MaterialLocked) {
        if (m_Slots[0].texture)
            source.texture = &m_Slots[0];
        source.material = slot.texture ? &m_TriangleSlot : nullptr;
        source.materialMode = m_MaterialMode;
    } else {
        source.texture = slot.texture ? &m_TriangleSlot : nullptr;
        if (m_MaterialMode != 0 && m_Slots[1].texture) {
            source.material = &m_Slots[1];
            source.materialMode = m_MaterialMode;
        }
    }
    source.zPlane = true;
    // The maps of the shape being gathered: texture x, texture y, depth, each q = A x + B y + C.
    double gathered[9] = {};
    bool gathering = false;
    const auto paintGathered = [&] {
        if (!gathering)
            return;
        gathering = false;
        m_TriangleSlot = slot;
        Transform& map = m_TriangleSlot.deviceToTexture;
        map = {gathered[0], gathered[1], gathered[2], gathered[3], gathered[4], gathered[5]};
        source.za = gathered[6], source.zb = gathered[7], source.zc = gathered[8];
        PaintShape(m_Shape, FillRule::NonZero, &source);
    };
    for (std::uint64_t i = 0; i < count; ++i) {
        const Kestrum::Triangle& t = triangles[i];
        const Kestrum::Triangle& uv = textureTriangles[i];
        Point p[3] = {m_Transform.Apply(t.v[0]), m_Transform.Apply(t.v[1]), m_Transform.Apply(t.v[2])};
        const double det = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
        if (!(std::fabs(det) > 1e-12))
            continue;
        // The affine map of device pixels onto a per-vertex quantity q: q = A x + B y + C.
        auto plane = [&](double q0, double q1, double q2, double* abc) {
            abc[0] = ((q1 - q0) * (p[2].y - p[0].y) - (q2 - q0) * (p[1].y - p[0].y)) / det;
            abc[1] = ((q2 - q0) * (p[1].x - p[0].x) - (q1 - q0) * (p[2].x - p[0].x)) / det;
            abc[2] = q0 - abc[0] * p[0].x - abc[1] * p[0].y;
        };
        Point unit[3];
        for (int k = 0; k < 3; ++k)
            unit[k] = slot.deviceToTexture.Apply(uv.v[k]);
        double maps[9];
        plane(unit[0].x, unit[1].x, unit[2].x, maps);
        plane(unit[0].y, unit[1].y, unit[2].y, maps + 3);
        plane(t.z[0], t.z[1], t.z[2], maps + 6);
        bool same = gathering;
        for (int k = 0; k < 9 && same; ++k)
            same = std::fabs(maps[k] - gathered[k]) <= 1e-9 * (std::fabs(maps[k]) + std::fabs(gathered[k])) + 1e-12;
        if (!same) {
            paintGathered();
            if (!BeginShape(m_Shape))
                return;
            std::copy(std::begin(maps), std::end(maps), gathered);
            gathering = true;
        }
        // One orientation for all, so that a common edge cancels.
        if (det < 0)
            std::swap(p[1], p[2]);
        m_Shape.AddFigure(p, 3);
    }
    paintGathered();
}

void RasterizerImpl::DrawTriangleBatch(const Kestrum::TriangleList* batch, Point*, std::uint32_t)
{
    if (!batch)
        return;
    for (const Kestrum::Triangle& t : *batch)
        AddPendingTriangle(t.v[0], t.v[1], t.v[2], t.sharedEdges);
}

} // namespace Raster
