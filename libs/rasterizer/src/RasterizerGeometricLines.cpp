// Geometric lines: textured strokes whose texture follows the line. Each segment is one quad
// whose texture coordinates and depth (the distance from the centre line) are affine or the
// absolute value of an affine function over it; joins are bevels from the vertex outwards.
// The lines keep a private depth from Start to End, so they never disturb the z-buffer.

#include "RasterizerImpl.h"

#include <cmath>
#include <new>

namespace Raster {

namespace {

constexpr double kFarthest = 65534;

} // namespace

bool RasterizerImpl::GeometricLineInit(float width, std::uint32_t, float, double repeatFactor, double)
{
    FlushPrimitives();
    if (!(width > 0) || !std::isfinite(width) || !(repeatFactor > 0) || !std::isfinite(repeatFactor))
        return false;
    const double scale = std::sqrt(std::fabs(m_Transform.a * m_Transform.d - m_Transform.b * m_Transform.c));
    if (!(scale > 0) || !std::isfinite(scale))
        return false;
    m_Lines.width = width * scale;
    m_Lines.repeatLength = repeatFactor * width * width * scale;
    m_Lines.initialized = true;
    return true;
}

void RasterizerImpl::GeometricLineStart()
{
    FlushPrimitives();
    if (!m_Lines.initialized || m_Lines.active)
        return;
    const std::size_t pixels = static_cast<std::size_t>(m_Size.cx) * m_Size.cy;
    std::vector<std::uint16_t> depth;
    std::vector<Coverage> colored;
    try {
        depth.assign(pixels, 65535);
        colored.assign(pixels, Coverage{0});
    } catch (const std::bad_alloc&) {
        return;
    }
    m_Lines.savedZBufferOn = m_ZBufferOn;
    m_Lines.savedMode = m_ZTestMode;
    m_Lines.savedZ = m_ZValue;
    m_Lines.savedDepth.swap(m_Depth);
    m_Lines.savedColored.swap(m_DepthColored);
    m_Depth.swap(depth);
    m_DepthColored.swap(colored);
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
    m_Depth.swap(m_Lines.savedDepth);
    m_DepthColored.swap(m_Lines.savedColored);
    m_Lines.savedDepth = {};
    m_Lines.savedColored = {};
    m_ZBufferOn = m_Lines.savedZBufferOn;
    m_ZTestMode = m_Lines.savedMode;
    m_ZValue = m_Lines.savedZ;
    m_Lines.active = false;
    m_Lines.initialized = false;
}

void RasterizerImpl::DrawLineQuad(
    const Point (&corners)[4], const Point (&uv)[4], double centreA, double centreB, double centreC, double halfWidth)
{
    // Texture coordinates are affine over the quad: take the plane through three corners.
    const Point* p = corners;
    const double det = (p[1].x - p[0].x) * (p[3].y - p[0].y) - (p[3].x - p[0].x) * (p[1].y - p[0].y);
    if (!(std::fabs(det) > 1e-12))
        return;
    auto plane = [&](double q0, double q1, double q3, double& a, double& b, double& c) {
        a = ((q1 - q0) * (p[3].y - p[0].y) - (q3 - q0) * (p[1].y - p[0].y)) / det;
        b = ((q3 - q0) * (p[1].x - p[0].x) - (q1 - q0) * (p[3].x - p[0].x)) / det;
        c = q0 - a * p[0].x - b * p[0].y;
    };
    m_TriangleSlot = m_Slots[0];
    Transform& map = m_TriangleSlot.deviceToTexture;
    plane(uv[0].x, uv[1].x, uv[3].x, map.a, map.b, map.tx);
    plane(uv[0].y, uv[1].y, uv[3].y, map.c, map.d, map.ty);
    PaintSource source;
    source.color = &m_Color;
    source.texture = m_TriangleSlot.texture ? &m_TriangleSlot : nullptr;
    source.zPlane = true;
    source.zAbsolute = true;
    const double k = kFarthest / halfWidth;
    source.za = centreA * k, source.zb = centreB * k, source.zc = centreC * k;
    if (!BeginShape(m_Shape))
        return;
    m_Shape.AddFigure(corners, 4);
    PaintShape(m_Shape, FillRule::NonZero, &source);
}

void RasterizerImpl::DrawLineTriangle(const Point (&corners)[3], const Point (&uv)[3], const double (&z)[3])
{
    const Point* p = corners;
    const double det = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
    if (!(std::fabs(det) > 1e-12))
        return;
    auto plane = [&](double q0, double q1, double q2, double& a, double& b, double& c) {
        a = ((q1 - q0) * (p[2].y - p[0].y) - (q2 - q0) * (p[1].y - p[0].y)) / det;
        b = ((q2 - q0) * (p[1].x - p[0].x) - (q1 - q0) * (p[2].x - p[0].x)) / det;
        c = q0 - a * p[0].x - b * p[0].y;
    };
    m_TriangleSlot = m_Slots[0];
    Transform& map = m_TriangleSlot.deviceToTexture;
    plane(uv[0].x, uv[1].x, uv[2].x, map.a, map.b, map.tx);
    plane(uv[0].y, uv[1].y, uv[2].y, map.c, map.d, map.ty);
    PaintSource source;
    source.color = &m_Color;
    source.texture = m_TriangleSlot.texture ? &m_TriangleSlot : nullptr;
    source.zPlane = true;
    plane(z[0], z[1], z[2], source.za, source.zb, source.zc);
    if (!BeginShape(m_Shape))
        return;
    m_Shape.AddFigure(corners, 3);
    PaintShape(m_Shape, FillRule::NonZero, &source);
}

void RasterizerImpl::GeometricLineDraw(const Point* points, std::uint32_t count, bool closed)
{
    FlushPrimitives();
    if (!m_Lines.active || !points || count < 2)
        return;
    // The depth-only pass keeps the nearest centre line; the colour pass paints each pixel
    // once: from the first line (mode 2) or where its depth is the kept one (mode 3).
    const ZTestMode mode = m_ZTestMode;
    m_ZTestMode = !m_DrawColor ? ZTestMode::LessEqual : mode == ZTestMode::Equal ? ZTestMode::Equal : ZTestMode::Always;
    const double h = m_Lines.width / 2;
    const double span = m_Lines.vTo - m_Lines.vFrom;
    auto v = [&](double side) { return (side - m_Lines.vFrom) / span; };
    const std::uint32_t segments = closed ? count : count - 1;
    double along = 0;
    Point previousNormal{};
    bool havePrevious = false;
    for (std::uint32_t i = 0; i < segments; ++i) {
        const Point a = m_Transform.Apply(points[i]);
        const Point b = m_Transform.Apply(points[(i + 1) % count]);
        const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
        if (!(length > 0) || !std::isfinite(length))
            continue;
        const Point n{-dy / length, dx / length}; // towards side +1
        if (havePrevious) {
            // Bevel on the outer side of the turn, from the vertex (centre, depth 0) out.
            const double turn = previousNormal.x * n.y - previousNormal.y * n.x;
            const double side = turn > 0 ? -1 : 1;
            const Point corners[3] = {a, {a.x + previousNormal.x * h * side, a.y + previousNormal.y * h * side},
                {a.x + n.x * h * side, a.y + n.y * h * side}};
            const double u = along / m_Lines.repeatLength;
            const Point uv[3] = {{u, v(0)}, {u, v(side)}, {u, v(side)}};
            const double z[3] = {0, kFarthest, kFarthest};
            DrawLineTriangle(corners, uv, z);
        }
        const double u0 = along / m_Lines.repeatLength, u1 = (along + length) / m_Lines.repeatLength;
        const Point corners[4] = {{a.x - n.x * h, a.y - n.y * h}, {b.x - n.x * h, b.y - n.y * h},
            {b.x + n.x * h, b.y + n.y * h}, {a.x + n.x * h, a.y + n.y * h}};
        const Point uv[4] = {{u0, v(-1)}, {u1, v(-1)}, {u1, v(1)}, {u0, v(1)}};
        // Signed distance from the centre line: n . (p - a).
        DrawLineQuad(corners, uv, n.x, n.y, -(n.x * a.x + n.y * a.y), h);
        along += length;
        previousNormal = n;
        havePrevious = true;
    }
    m_ZTestMode = mode;
}

} // namespace Raster
