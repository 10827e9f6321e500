// Geometric lines: textured strokes whose texture follows the line. The pen is painted piece
// by piece: each half of a segment (split along the centre line), each join on the outer side
// of a turn and each cap as a fan of triangles round its vertex. Over a piece the texture
// coordinates and the depth are affine: u runs along the line and stands still over joins and
// caps, v runs across the pen, and the depth is the distance from the line: from the centre
// line in segments, from the vertex in fans; 0 there, farthest at the pen's edge.
//
// Pieces that share a pixel hand it out by coverage (depth modes 2 and 3), so joins and
// crossings never blend twice; after a depth pass the colour pass paints each pixel from the
// pieces at its nearest depth and from those that cover it whole, which fill what a nearest
// piece leaves of it (a butt end inside another part of the line). That depth is sampled at
// the pixel's centre, so in a pixel where two pieces meet each one's plane, extended beyond
// its edge, may undercut the other's; the equal test tolerates the change of a plane across
// one pixel, and the pieces are made so that neighbours' planes part by less: a fan's step
// keeps its spokes' planes close, and the first spoke of a fan runs along its segment's
// gradient. Segments are split at the centre line since a plane folded there (the absolute
// distance) gets no such tolerance. Miter and bevel joins are fans too: their halves, as
// planes of their segments' distance, would meet at a crease that a sharp turn opens beyond
// the tolerance and leave holes along it.
//
// The lines keep a private depth from Start to End, so they never disturb the z-buffer; in a
// z-buffer that tests, the paint meets it at its current z and writes that z where it paints,
// as any other shape would.

#include "RasterizerImpl.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace Raster {

namespace {

constexpr double kFarthest = 65534;

// Points closer than this, in pixels, are one point of the line.
constexpr double kSamePoint = 1e-9;

// The angle step of round joins and caps whose chords stay within tolerance of the arc.
double ArcStep(double radius, double tolerance)
{
    const double step = 2 * std::acos(std::clamp(1.0 - tolerance / radius, -1.0, 1.0));
    return std::clamp(step, std::numbers::pi / 64, std::numbers::pi / 4);
}

// Normal of a unit direction towards side +1 of the pen.
Point Normal(Point unit)
{
    return {-unit.y, unit.x};
}

Point Rotate(Point p, double cosine, double sine)
{
    return {p.x * cosine - p.y * sine, p.x * sine + p.y * cosine};
}

} // namespace

bool RasterizerImpl::GeometricLineInit(
    float width, std::uint32_t style, float miterLimit, double repeatFactor, double tolerance)
{
    FlushPrimitives();
    if (!(width > 0) || !std::isfinite(width) || !(repeatFactor > 0) || !std::isfinite(repeatFactor))
        return false;
    const double scale = std::sqrt(std::fabs(m_Transform.a * m_Transform.d - m_Transform.b * m_Transform.c));
    if (!(scale > 0) || !std::isfinite(scale))
        return false;
    m_Lines.width = width * scale;
    m_Lines.repeatLength = repeatFactor * width * width * scale;
    if (!(m_Lines.width > 0) || !std::isfinite(m_Lines.width) || !(m_Lines.repeatLength > 0)
        || !std::isfinite(m_Lines.repeatLength))
        return false;
    m_Lines.cap = Kestrum::TPenDescriptor::CapOf(style);
    m_Lines.join = Kestrum::TPenDescriptor::JoinOf(style);
    // A limit below 1 never admits a miter; NaN neither.
    m_Lines.miterLimit = std::isfinite(miterLimit) ? miterLimit : 0.0;
    const double pixels = tolerance * scale;
    m_Lines.arcStep = ArcStep(m_Lines.width / 2, pixels > 0.01 && std::isfinite(pixels) ? pixels : 0.25);
    m_Lines.initialized = true;
    return true;
}

void RasterizerImpl::GeometricLineStart()
{
    FlushPrimitives();
    if (!m_Lines.initialized || m_Lines.active)
        return;
    // The lines' depth and coloured coverage stay from one stroke to the next: only what the
    // last one touched is reset, not the whole buffer.
    const std::size_t pixels = static_cast<std::size_t>(m_Size.cx) * m_Size.cy;
    const PixelRect touched = m_Lines.touched;
    if (m_Lines.depth.size() != pixels || m_Lines.colored.size() != pixels) {
        try {
            m_Lines.depth.assign(pixels, 65535);
            m_Lines.colored.assign(pixels, Coverage{0});
        } catch (const std::bad_alloc&) {
            m_Lines.depth = {};
            m_Lines.colored = {};
            return;
        }
    } else if (!touched.IsEmpty()) {
        for (int y = touched.top; y < touched.bottom; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * m_Size.cx;
            std::fill(m_Lines.depth.begin() + row + touched.left, m_Lines.depth.begin() + row + touched.right, 65535);
            std::fill(m_Lines.colored.begin() + row + touched.left, m_Lines.colored.begin() + row + touched.right, 0);
        }
    }
    m_Lines.touched = {};
    m_Lines.savedZBufferOn = m_ZBufferOn;
    m_Lines.savedMode = m_ZTestMode;
    m_Lines.savedZ = m_ZValue;
    m_Lines.savedDepth.swap(m_Depth);
    m_Lines.savedColored.swap(m_DepthColored);
    m_Depth.swap(m_Lines.depth);
    m_DepthColored.swap(m_Lines.colored);
    m_ZBufferOn = true;
    m_ZTestMode = ZTestMode::Always;
    m_Lines.active = true;
}

void RasterizerImpl::GeometricLinePrepare()
{
    m_Lines.vFrom = -1;
    m_Lines.vTo = 1;
}

void RasterizerImpl::SetGeometricLineRange(double from, double to)
{
    if (std::isfinite(from) && std::isfinite(to) && from != to)
        m_Lines.vFrom = from, m_Lines.vTo = to;
}

void RasterizerImpl::GeometricLineEnd()
{
    FlushPrimitives();
    if (!m_Lines.active)
        return;
    m_Lines.depth.swap(m_Depth);
    m_Lines.colored.swap(m_DepthColored);
    m_Depth.swap(m_Lines.savedDepth);
    m_DepthColored.swap(m_Lines.savedColored);
    m_ZBufferOn = m_Lines.savedZBufferOn;
    m_ZTestMode = m_Lines.savedMode;
    m_ZValue = m_Lines.savedZ;
    m_Lines.active = false;
    m_Lines.initialized = false;
}

void RasterizerImpl::DrawLinePiece(const LinePiece& piece)
{
    // Texture coordinates and depth are affine over the piece: take the planes through its
    // first three corners.
    const Point* p = piece.corners;
    const double det = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
    if (!(std::fabs(det) > 1e-12) || !std::isfinite(det) || !std::isfinite(p[3].x) || !std::isfinite(p[3].y))
        return;
    auto plane = [&](double q0, double q1, double q2, double& a, double& b, double& c) {
        a = ((q1 - q0) * (p[2].y - p[0].y) - (q2 - q0) * (p[1].y - p[0].y)) / det;
        b = ((q2 - q0) * (p[1].x - p[0].x) - (q1 - q0) * (p[2].x - p[0].x)) / det;
        c = q0 - a * p[0].x - b * p[0].y;
    };
    m_TriangleSlot = m_Slots[0];
    Transform& map = m_TriangleSlot.deviceToTexture;
    plane(piece.uv[0].x, piece.uv[1].x, piece.uv[2].x, map.a, map.b, map.tx);
    plane(piece.uv[0].y, piece.uv[1].y, piece.uv[2].y, map.c, map.d, map.ty);
    PaintSource source;
    source.color = &m_Color;
    source.texture = m_TriangleSlot.texture ? &m_TriangleSlot : nullptr;
    source.zPlane = true;
    plane(piece.z[0], piece.z[1], piece.z[2], source.za, source.zb, source.zc);
    // Coordinates far out can overflow the planes: such a piece is not drawn.
    for (const double value : {map.a, map.b, map.tx, map.c, map.d, map.ty, source.za, source.zb, source.zc})
        if (!std::isfinite(value))
            return;
    NoteLineTouched(piece);
    if (!BeginShape(m_Shape))
        return;
    m_Shape.AddFigure(piece.corners, static_cast<std::size_t>(piece.count));
    PaintShape(m_Shape, FillRule::NonZero, &source);
}

void RasterizerImpl::NoteLineTouched(const LinePiece& piece)
{
    // The piece's pixels, with a pixel's margin for the edges, within the buffer.
    double left = piece.corners[0].x, right = left, top = piece.corners[0].y, bottom = top;
    for (int i = 1; i < piece.count; ++i) {
        left = std::min(left, piece.corners[i].x), right = std::max(right, piece.corners[i].x);
        top = std::min(top, piece.corners[i].y), bottom = std::max(bottom, piece.corners[i].y);
    }
    auto clamp = [](double value, int size) { return static_cast<int>(std::clamp(value, 0.0, double(size))); };
    const PixelRect rect{clamp(std::floor(left) - 1, m_Size.cx), clamp(std::floor(top) - 1, m_Size.cy),
        clamp(std::ceil(right) + 1, m_Size.cx), clamp(std::ceil(bottom) + 1, m_Size.cy)};
    if (rect.IsEmpty())
        return;
    PixelRect& touched = m_Lines.touched;
    touched = touched.IsEmpty() ? rect
                                : PixelRect{std::min(touched.left, rect.left), std::min(touched.top, rect.top),
                                    std::max(touched.right, rect.right), std::max(touched.bottom, rect.bottom)};
}

double RasterizerImpl::LineV(double side) const
{
    return (side - m_Lines.vFrom) / (m_Lines.vTo - m_Lines.vFrom);
}

void RasterizerImpl::DrawLineSegment(Point a, Point b, Point normal, double u0, double u1)
{
    const double h = m_Lines.width / 2;
    for (const double side : {-1.0, 1.0}) {
        const Point edge = normal * (h * side);
        const double v = LineV(side);
        DrawLinePiece({{a, b, b + edge, a + edge}, {{u0, LineV(0)}, {u1, LineV(0)}, {u1, v}, {u0, v}},
            {0, 0, kFarthest, kFarthest}, 4});
    }
}

void RasterizerImpl::AddLineArc(Point centre, Point from, double sweep)
{
    // The first and last rim points lie on the pen's circle, where the fan meets the pen's
    // other pieces; those between lie a little outside it, so that the fan has the area of its
    // sector: n steps of angle d, ends at h and the rest at R, cover sin(d) (2 h R + (n - 2) R^2) / 2.
    const double h = m_Lines.width / 2;
    const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / m_Lines.arcStep)));
    const double step = sweep / steps;
    double radius = h;
    if (steps > 1) {
        const double ratio = std::fabs(sweep) / std::sin(std::fabs(step));
        const int inner = steps - 2;
        radius = inner > 0 ? h * (std::sqrt(1 + inner * ratio) - 1) / inner : h * ratio / 2;
    }
    const double c = std::cos(step), s = std::sin(step);
    Point spoke = from;
    for (int i = 1; i <= steps; ++i) {
        spoke = Rotate(spoke, c, s);
        m_Lines.rim.push_back(centre + spoke * (i == steps ? h : radius));
    }
}

void RasterizerImpl::AddLineRimEdge(Point centre, Point to)
{
    // Points of the straight rim from the last one to `to`, one per arc step seen from centre.
    const Point from = m_Lines.rim.back();
    const Point p = from - centre, q = to - centre;
    const double cross = Kestrum::Cross(p, q);
    const double angle = std::atan2(std::fabs(cross), Kestrum::Dot(p, q));
    const int steps = std::max(1, static_cast<int>(std::ceil(angle / m_Lines.arcStep)));
    const Point normal = Normal(to - from);
    const double reach = Kestrum::Dot(p, normal), length = Kestrum::Length(p);
    if (length > 0 && std::fabs(reach) > 1e-12) {
        const double step = (cross >= 0 ? angle : -angle) / steps;
        const double c = std::cos(step), s = std::sin(step);
        Point ray = p * (1 / length);
        for (int i = 1; i < steps; ++i) {
            ray = Rotate(ray, c, s);
            m_Lines.rim.push_back(centre + ray * (reach / Kestrum::Dot(ray, normal)));
        }
    }
    m_Lines.rim.push_back(to);
}

void RasterizerImpl::DrawLineCone(Point centre, double u, Point lateral, double edgeV)
{
    // Depth is the distance from centre, as the line's distance is beyond a vertex or an end.
    // v: in a cap the lateral place, so that the cap continues the pen's end column; in a
    // join the distance, from the centre line's v to the edge's.
    const double h = m_Lines.width / 2;
    const bool capped = lateral.x != 0 || lateral.y != 0;
    const double centreV = LineV(0);
    auto rimUv = [&](Point q) {
        if (capped)
            return Point{u, LineV(std::clamp(Kestrum::Dot(q - centre, lateral) / h, -1.0, 1.0))};
        return Point{u, centreV + (edgeV - centreV) * std::min(1.0, Kestrum::Length(q - centre) / h)};
    };
    auto rimZ = [&](Point q) { return kFarthest * Kestrum::Length(q - centre) / h; };
    const std::vector<Point>& rim = m_Lines.rim;
    for (std::size_t i = 0; i + 1 < rim.size(); ++i)
        DrawLinePiece({{centre, rim[i], rim[i + 1]}, {{u, centreV}, rimUv(rim[i]), rimUv(rim[i + 1])},
            {0, rimZ(rim[i]), rimZ(rim[i + 1])}, 3});
}

void RasterizerImpl::DrawLineJoin(Point at, Point in, Point out, double u)
{
    const double turn = Kestrum::Cross(in, out), along = Kestrum::Dot(in, out);
    if (std::fabs(turn) < 1e-12 && along > 0)
        return;
    // The outer side of the turn: side +1 when it turns towards side -1.
    const double side = turn > 0 ? -1.0 : 1.0;
    const Point from = Normal(in) * side, to = Normal(out) * side;
    const double h = m_Lines.width / 2;
    std::vector<Point>& rim = m_Lines.rim;
    rim.clear();
    rim.push_back(at + from * h);
    bool bevel = m_Lines.join == Kestrum::LineJoin::Bevel;
    if (m_Lines.join == Kestrum::LineJoin::Round) {
        // Round the outside, from the incoming corner to the outgoing one; a line that turns
        // straight back gets its half disc beyond the vertex.
        AddLineArc(at, from, -side * std::atan2(std::fabs(turn), along));
    } else if (m_Lines.join == Kestrum::LineJoin::Miter) {
        // The tip lies on the bisector, 1 / cos(theta / 2) half widths out.
        const double cosHalf = std::sqrt(std::max(0.0, (1 + Kestrum::Dot(from, to)) / 2));
        bevel = !(cosHalf > 1e-9 && 1 / cosHalf <= m_Lines.miterLimit);
        if (!bevel) {
            AddLineRimEdge(at, at + (from + to) * (h / (Kestrum::Length(from + to) * cosHalf)));
            AddLineRimEdge(at, at + to * h);
        }
    }
    if (bevel)
        AddLineRimEdge(at, at + to * h);
    DrawLineCone(at, u, {}, LineV(side));
}

void RasterizerImpl::DrawLineCap(Point at, Point out, Point lateral, double u)
{
    if (m_Lines.cap == Kestrum::LineCap::Butt)
        return;
    const double h = m_Lines.width / 2;
    std::vector<Point>& rim = m_Lines.rim;
    rim.clear();
    rim.push_back(at + lateral * h);
    if (m_Lines.cap == Kestrum::LineCap::Square) {
        // Half a width further, as a fan too: a depth that stays the segment's beyond the end
        // would undercut another part of the line that the cap ends in, and leave a hole there.
        const Point ahead = out * h;
        AddLineRimEdge(at, at + lateral * h + ahead);
        AddLineRimEdge(at, at - lateral * h + ahead);
        AddLineRimEdge(at, at - lateral * h);
    } else {
        // From one corner round the front to the other: the turn that passes through `out`.
        AddLineArc(at, lateral, Kestrum::Cross(lateral, out) * std::numbers::pi);
    }
    DrawLineCone(at, u, lateral, 0);
}

void RasterizerImpl::GeometricLineDraw(const Point* points, std::uint32_t count, bool closed)
{
    FlushPrimitives();
    if (!m_Lines.active || !points || count == 0)
        return;
    // The figure in pixels, without repeated points; a figure with a point that is not finite
    // draws nothing.
    std::vector<Point>& line = m_Lines.points;
    try {
        line.clear();
        line.reserve(count);
    } catch (const std::bad_alloc&) {
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const Point p = m_Transform.Apply(points[i]);
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return;
        if (line.empty() || Kestrum::Length(p - line.back()) > kSamePoint)
            line.push_back(p);
    }
    if (closed && line.size() > 1 && Kestrum::Length(line.front() - line.back()) <= kSamePoint)
        line.pop_back();
    const std::size_t n = line.size();
    closed = closed && n > 2;
    // A rim sweeps at most half a turn in steps of at least a 64th of one, plus one point per
    // edge and the first: reserved once, pushing onto it cannot fail.
    try {
        m_Lines.rim.reserve(128);
    } catch (const std::bad_alloc&) {
        return;
    }

    // The depth-only pass keeps the nearest centre line; the colour pass paints each pixel
    // once: from the first piece (mode 2) or from the pieces at the kept depth (mode 3).
    const ZTestMode mode = m_ZTestMode;
    m_ZTestMode = !m_DrawColor ? ZTestMode::LessEqual : mode == ZTestMode::Equal ? ZTestMode::Equal : ZTestMode::Always;
    // First-win claims belong to the colour pass: claimed by the depth pass, a pixel would be
    // left with nothing for its colour.
    const int firstWinDepth = m_FirstWinDepth;
    if (!m_DrawColor)
        m_FirstWinDepth = 0;
    DrawLineFigure(closed);
    m_FirstWinDepth = firstWinDepth;
    m_ZTestMode = mode;
}

void RasterizerImpl::DrawLineFigure(bool closed)
{
    const std::vector<Point>& line = m_Lines.points;
    const std::size_t n = line.size();
    if (n == 1) {
        // A zero-length line is a dot for round and square caps.
        const Point right{1, 0}, down = Normal(right);
        DrawLineCap(line[0], right, down, 0);
        DrawLineCap(line[0], right * -1.0, down, 0);
        return;
    }
    const std::size_t segments = closed ? n : n - 1;
    auto direction = [&](std::size_t i) {
        const Point d = line[(i + 1) % n] - line[i];
        return d * (1 / Kestrum::Length(d));
    };
    // u is kept near 0: a repeating texture moves by whole repeats, a mirrored one by pairs,
    // from one segment to the next, which changes nothing on the line.
    const int wrap = m_Slots[0].wrapX;
    const double period = wrap == 0 ? 1 : wrap == 2 ? 2 : 0;
    double along = 0;
    Point previous = closed ? direction(n - 1) : Point{};
    for (std::size_t i = 0; i < segments; ++i) {
        const Point a = line[i], b = line[(i + 1) % n];
        const double length = Kestrum::Length(b - a);
        const Point d = direction(i), normal = Normal(d);
        double u0 = along / m_Lines.repeatLength, u1 = (along + length) / m_Lines.repeatLength;
        if (period > 0) {
            const double whole = period * std::floor(u0 / period);
            u0 -= whole, u1 -= whole;
        }
        if (i > 0 || closed)
            DrawLineJoin(a, previous, d, u0);
        else
            DrawLineCap(a, d * -1.0, normal, u0);
        DrawLineSegment(a, b, normal, u0, u1);
        if (!closed && i + 1 == segments)
            DrawLineCap(b, d, normal, u1);
        along += length;
        previous = d;
    }
}

} // namespace Raster
