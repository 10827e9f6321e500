/*
 * Covers a band along the outline of an area with textured, depth-carrying triangles. Both entry
 * points describe the band in a BandStyle and hand over to BuildBand, which transforms, flattens,
 * closes and simplifies the path into rings. AddRing then lays quads along the edges and fans
 * round the corners, and BandWriter clips the triangles and passes them to the processor in
 * batches. The caller's two triangle lists serve as the batch buffer, so they end up empty after a
 * successful run, and the QuadHeap is scratch space refilled for each ring.
 */
#include "Kestrum/TextureMapper.h"

#include "Kestrum/Algorithms.h"
#include "Kestrum/CancelTracker.h"
#include "Kestrum/LinearPath.h"

#include <KwCore/Status.h>
#include <ZNTErrors.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

namespace Kestrum {

struct TextureMapper::QuadHeap
{
    std::vector<DPoint> ring;
    std::vector<double> lengths; // along the ring, at each point
};

// Defined after QuadHeap because delete needs the complete type.
void TextureMapper::QuadHeapDeleter::operator()(QuadHeap* heap) const noexcept
{
    delete heap;
}

// Null when memory runs out; BuildBand answers a null heap with E_POINTER.
TextureMapper::QuadHeapPtr TextureMapper::NewQuadHeap() noexcept
{
    return QuadHeapPtr(new (std::nothrow) QuadHeap);
}

namespace {

// How a band maps distance from the outline to depth and texture.
struct BandStyle
{
    double radius = 0; // distance at which the depth reaches depthFar
    double width = 0; // how far the band reaches from the outline
    double depthAtEdge = 0, depthFar = 0;
    bool emboss = false;
    DPoint centre; // emboss: texture centre and half size, in texture pixels
    double half = 0;

    // Linear and not clamped; BuildBand rejects a radius that is not positive before this
    // division. From 0 at the edge to 1 at radius 10, a distance of 6 gives 0.6.
    double DepthAt(double distance) const { return depthAtEdge + (depthFar - depthAtEdge) * distance / radius; }
    // Emboss: the texture coordinate at distance from the outline whose outward normal is n.
    DPoint EmbossAt(DPoint n, double distance) const
    {
        const double k = half * (1 - distance / radius);
        return {centre.x + n.x * k, centre.y + n.y * k};
    }
};

// Collects triangles and their texture triangles and hands them over in full batches.
class BandWriter
{
public:
    BandWriter(const DRect* clip, TexturedTriangleProcessor& processor, TriangleList& triangles,
        TriangleList& textureTriangles) noexcept
        : m_pClip(clip && !clip->IsEmpty() ? clip : nullptr)
        , m_Processor(processor)
        , m_Triangles(triangles)
        , m_Texture(textureTriangles)
        , m_BatchSize(std::max<std::uint32_t>(1, processor.GetMaxBatchSize()))
    {
        m_Triangles.Clear();
        m_Texture.Clear();
    }

    // Entry i of both lists belongs to the same triangle, so the two are always filled and cleared
    // together.
    HRESULT Add(const DPoint (&v)[3], const double (&z)[3], const DPoint (&uv)[3]) noexcept
    {
        // Only the bounding box is tested: a triangle that reaches into the clip is kept whole,
        // not cut. A null or empty clip lets everything through.
        if (m_pClip) {
            DRect box;
            box.SetFromPoints(v, 3);
            if (!box.Intersect(*m_pClip))
                return S_OK;
        }
        Triangle t, u;
        for (int i = 0; i < 3; ++i) {
            t.v[i] = v[i];
            t.z[i] = z[i];
            u.v[i] = uv[i];
        }
        if (!m_Triangles.Add(t) || !m_Texture.Add(u))
            return E_OUTOFMEMORY;
        // Delivering as soon as the batch is full keeps the lists from growing past the
        // processor's limit.
        return m_Triangles.Count() >= m_BatchSize ? Deliver() : S_OK;
    }

    // Also called once at the end for the last partial batch. The lists are cleared even when the
    // processor fails, and other success codes become S_OK.
    HRESULT Deliver() noexcept
    {
        if (m_Triangles.IsEmpty())
            return S_OK;
        const HRESULT hr = m_Processor.ProcessBatch(&m_Triangles, &m_Texture);
        m_Triangles.Clear();
        m_Texture.Clear();
        return FAILED(hr) ? hr : S_OK;
    }

private:
    // Null means no clipping. The rectangle is not copied and must outlive the writer.
    const DRect* m_pClip;
    TexturedTriangleProcessor& m_Processor;
    TriangleList& m_Triangles;
    TriangleList& m_Texture;
    std::uint32_t m_BatchSize;
};

// A positive angle turns +x towards +y, the same sense as the atan2 sweep in AddRing.
DPoint Rotated(DPoint v, double angle) noexcept
{
    const double c = std::cos(angle), s = std::sin(angle);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

HRESULT StatusOfResult(int result) noexcept
{
    if (result >= 0)
        return S_OK;
    if (result == kResultOutOfMemory)
        return E_OUTOFMEMORY;
    return result == kResultCanceled ? ZNT_E_CANCELED : ZNT_E_GEOMETRY_OPERATION_FAILED;
}

// One closed ring of the outline: its quads on both sides of every edge, and at every
// corner the fan that closes the gap the quads leave on its outer side.
HRESULT AddRing(const std::vector<DPoint>& ring, const std::vector<double>& lengths, const BandStyle& style,
    double tolerance, BandWriter& writer) noexcept
{
    const std::size_t n = ring.size();
    const double w = style.width;
    const double zEdge = style.depthAtEdge, zFar = style.DepthAt(w);
    // Unit vector of the edge from point i to the next, wrapping at the end. The division relies
    // on BuildBand having dropped coincident neighbours, the last and first point included.
    const auto direction = [&](std::size_t i) {
        const DPoint d = ring[(i + 1) % n] - ring[i];
        const double length = std::hypot(d.x, d.y);
        return DPoint{d.x / length, d.y / length};
    };
    for (std::size_t i = 0; i < n; ++i) {
        const DPoint p = ring[i], q = ring[(i + 1) % n];
        // The end is computed, not read from lengths[i + 1], because the closing edge would wrap
        // to 0: on a square of side 10 it runs from 30 to 40.
        const double sp = lengths[i], sq = lengths[i] + Distance(p, q);
        const DPoint e = direction(i);
        for (const double side : {1.0, -1.0}) {
            const DPoint m{-e.y * side, e.x * side};
            const DPoint pw{p.x + m.x * w, p.y + m.y * w}, qw{q.x + m.x * w, q.y + m.y * w};
            DPoint tp, tq, tpw, tqw;
            if (style.emboss) {
                // Seen from the band, the outline lies against m. Both ends of an edge share one
                // normal, so the emboss texture is constant along the edge.
                const DPoint outward{-m.x, -m.y};
                tp = tq = style.EmbossAt(outward, 0);
                tpw = tqw = style.EmbossAt(outward, w);
            } else {
                // Soft edge: x is the length along the ring, y the distance from the outline.
                tp = {sp, 0}, tq = {sq, 0}, tpw = {sp, w}, tqw = {sq, w};
            }
            RETURN_IF_FAILED(writer.Add({p, q, qw}, {zEdge, zEdge, zFar}, {tp, tq, tqw}));
            RETURN_IF_FAILED(writer.Add({p, qw, pw}, {zEdge, zFar, zFar}, {tp, tqw, tpw}));
        }
    }

    // Chords of the fans stay within tolerance of their circle.
    const double step = tolerance > 0 && tolerance < w ? 2 * std::acos(1 - tolerance / w) : std::numbers::pi / 2;
    for (std::size_t i = 0; i < n; ++i) {
        const DPoint v = ring[i];
        // Directions of the edges arriving at and leaving the corner.
        const DPoint a = direction((i + n - 1) % n), b = direction(i);
        const double cross = Cross(a, b), dot = a.x * b.x + a.y * b.y;
        const bool reversal = std::fabs(cross) <= 1e-12 && dot < 0;
        // Straight on: the two quads already meet without a gap.
        if (std::fabs(cross) <= 1e-12 && !reversal)
            continue;
        // The gap lies on the side away from the turn.
        const double side = cross > 0 ? -1.0 : 1.0;
        // Outer normals of the two edges; the fan runs from n0 to n1. For a = (1, 0), b = (0, 1)
        // they are (0, -1) and (1, 0), a sweep of +π/2.
        const DPoint n0{-a.y * side, a.x * side}, n1{-b.y * side, b.x * side};
        double sweep = std::atan2(Cross(n0, n1), n0.x * n1.x + n0.y * n1.y);
        if (reversal) {
            // A spike: half a disc round its tip, through the direction it came from.
            const DPoint quarter = Rotated(n0, std::numbers::pi / 2);
            // For opposite normals the sign of atan2 hangs on rounding, so the half turn that
            // passes through a is chosen explicitly.
            sweep = quarter.x * a.x + quarter.y * a.y > 0 ? std::numbers::pi : -std::numbers::pi;
        }
        // With w = 10 and tolerance 0.1 the step is 2·acos(0.99), about 0.283, so a right-angle
        // corner takes 6 triangles. Without a usable tolerance the step is a quarter turn.
        const int segments = std::clamp(static_cast<int>(std::ceil(std::fabs(sweep) / step)), 1, 256);
        for (int k = 0; k < segments; ++k) {
            // Each angle is taken afresh from n0, so neighbouring triangles compute the same
            // shared point and errors do not add up.
            const DPoint u0 = Rotated(n0, sweep * k / segments), u1 = Rotated(n0, sweep * (k + 1) / segments);
            const DPoint r0{v.x + u0.x * w, v.y + u0.y * w}, r1{v.x + u1.x * w, v.y + u1.y * w};
            DPoint tv, t0, t1;
            if (style.emboss) {
                // Seen from inside the band, the corner's outward normal points back at it.
                const DPoint middle = Rotated(n0, sweep * (k + 0.5) / segments);
                tv = style.EmbossAt({-middle.x, -middle.y}, 0);
                t0 = style.EmbossAt({-u0.x, -u0.y}, w);
                t1 = style.EmbossAt({-u1.x, -u1.y}, w);
            } else {
                // The length stays fixed round the corner; the texture varies only with distance.
                tv = {lengths[i], 0}, t0 = t1 = {lengths[i], w};
            }
            RETURN_IF_FAILED(writer.Add({v, r0, r1}, {zEdge, zFar, zFar}, {tv, t0, t1}));
        }
    }
    return S_OK;
}

HRESULT BuildBand(const SimplePath& path, const Transformation2D& world, double tolerance, const BandStyle& style,
    const DRect* clip, TexturedTriangleProcessor* processor, TriangleList& triangles, TriangleList& textureTriangles,
    TextureMapper::QuadHeap* heap) noexcept
{
    if (!processor || !heap)
        return E_POINTER;
    // Written as negations so that NaN is caught too. No band is not an error; the lists are left
    // untouched and the processor is not called.
    if (!(style.width > 0) || !(style.radius > 0) || !std::isfinite(style.radius))
        return S_OK;
    SimplePath page(path.ForceGetPathElementAllocatorPtr());
    path.CopyTo(page);
    if (page.NotEnoughMemory())
        return E_OUTOFMEMORY;
    // Transforming before flattening means that tolerance, radius and width all apply after the
    // world transform.
    page.Transform(world);
    if (page.HasCurves())
        RETURN_IF_FAILED(page.FlattenPath(tolerance > 0 ? tolerance : 0.01));
    // An open figure therefore gets a band along its closing edge as well.
    page.CloseAllOpenFigures();
    // The area as rings without overlaps: crossings and inner outlines make no band.
    SimplePath area(path.ForceGetPathElementAllocatorPtr());
    RETURN_IF_FAILED(StatusOfResult(SimplifyPath(page, area, GeomAlgorithmDefault, tolerance, nullptr)));
    LinearPath rings;
    RETURN_IF_FAILED(rings.AssignSimplePath(area));

    BandWriter writer(clip, *processor, triangles, textureTriangles);
    // The vectors may throw, and an exception must not leave this noexcept function.
    try {
        for (std::uint32_t figure = 0; figure < rings.FigureCount(); ++figure) {
            const DPoint* points = rings.Points() + rings.FigureStart(figure);
            const std::uint32_t count = rings.GetFigurePointCount(figure);
            auto& ring = heap->ring;
            auto& lengths = heap->lengths;
            // clear keeps the capacity, so later rings reuse the memory.
            ring.clear();
            lengths.clear();
            // Makes the threshold for coincident points relative to the first point's coordinates:
            // at (3000, 4000) it is 7e-9, near the origin 1e-12.
            const double scale = std::max(1.0, std::fabs(points[0].x) + std::fabs(points[0].y));
            for (std::uint32_t i = 0; i < count; ++i) {
                const DPoint p = points[i];
                if (!std::isfinite(p.x) || !std::isfinite(p.y))
                    return ZNT_E_GEOMETRY_OPERATION_FAILED;
                if (ring.empty() || Distance(ring.back(), p) > 1e-12 * scale)
                    ring.push_back(p);
            }
            // The ring closes implicitly, so a repeated start point would leave an edge of no
            // length.
            while (ring.size() > 1 && Distance(ring.back(), ring.front()) <= 1e-12 * scale)
                ring.pop_back();
            // Too few points to enclose an area; the remaining figures still get their bands.
            if (ring.size() < 3)
                continue;
            lengths.resize(ring.size());
            double s = 0;
            for (std::size_t i = 0; i < ring.size(); ++i) {
                // A square of side 10 gives 0, 10, 20, 30; the full perimeter is not stored.
                lengths[i] = s;
                s += Distance(ring[i], ring[(i + 1) % ring.size()]);
            }
            RETURN_IF_FAILED(AddRing(ring, lengths, style, tolerance, writer));
        }
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return writer.Deliver();
}

} // namespace

// The band stops where the texture coordinate is band away from centre. With radius 10, half 50
// and band 20 the width is 6, and EmbossAt gives 50·(1 - 0.6) = 20 there. If band is at least
// half, the width is 0 and nothing is produced. The unnamed parameters are ignored.
HRESULT EmbossToTriangles(const SimplePath& path, const Transformation2D& world, double radius, DPoint centre,
    double half, double band, double depthAtCentre, double depthAtEdge, double, double, double tolerance,
    const DRect* clip, TexturedTriangleProcessor* processor, TriangleList& triangles, TriangleList& textureTriangles,
    TextureMapper::QuadHeap* quadHeap) noexcept
{
    BandStyle style;
    style.radius = radius;
    // The texture coordinate reaches the circle of radius band at this distance.
    style.width = half > 0 ? radius * std::clamp(1 - band / half, 0.0, 1.0) : 0.0;
    style.depthAtEdge = depthAtEdge;
    // Reached only at the full radius; a narrower band ends at a depth in between.
    style.depthFar = depthAtCentre;
    style.emboss = true;
    style.centre = centre;
    style.half = half;
    return BuildBand(path, world, tolerance, style, clip, processor, triangles, textureTriangles, quadHeap);
}

// Width equals radius, so the far side of the band lies exactly at depthAtRadius. Leaving emboss
// false selects texture coordinates of length and distance.
HRESULT SoftedgeToTriangles(const SimplePath& path, const Transformation2D& world, DPoint, bool, double radius,
    double depthAtEdge, double depthAtRadius, double, double, double tolerance, const DRect* clip,
    TexturedTriangleProcessor* processor, TriangleList& triangles, TriangleList& textureTriangles,
    TextureMapper::QuadHeap* quadHeap, bool) noexcept
{
    BandStyle style;
    style.radius = radius;
    style.width = radius;
    style.depthAtEdge = depthAtEdge;
    style.depthFar = depthAtRadius;
    return BuildBand(path, world, tolerance, style, clip, processor, triangles, textureTriangles, quadHeap);
}

} // namespace Kestrum
