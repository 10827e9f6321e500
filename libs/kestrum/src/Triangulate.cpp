// Triangulation of areas by ear clipping.
//
// The area is first made simple on the clipper's grid under its fill rule:
// rings that do not cross (they may touch at vertices), outer ones
// counter-clockwise with their holes clockwise. Each outer ring and its holes then become one
// polygon: every hole is joined to the ring by a bridge from its leftmost
// point to the nearest visible vertex on its left. Ears are clipped from that
// polygon; a z-order index over the vertices makes the test "no vertex inside
// the ear" look only at vertices near the ear, so ordinary input takes about
// n log n rather than n². Where no ear is found (rounding on nearly collinear
// chains), collinear points are dropped, local crossings cured, and at last
// the polygon is split along a valid diagonal.
#include "Kestrum/Algorithms.h"

#include "Polygons.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <new>
#include <unordered_map>
#include <vector>

#include <ZNTErrors.h>

namespace Kestrum {

using namespace Detail;

namespace {

struct Node
{
    DPoint p;
    Node* prev = nullptr;
    Node* next = nullptr;
    Node* prevZ = nullptr;
    Node* nextZ = nullptr;
    std::uint32_t z = 0;
    // The edge to next is an edge of the area (not a diagonal or a bridge).
    bool outline = true;
};

double Turn(DPoint a, DPoint b, DPoint c)
{
    return Cross(b - a, c - b);
}

bool InTriangle(DPoint a, DPoint b, DPoint c, DPoint p)
{
    return Cross(b - a, p - a) >= 0 && Cross(c - b, p - b) >= 0 && Cross(a - c, p - c) >= 0;
}

bool SegmentsCross(DPoint p1, DPoint q1, DPoint p2, DPoint q2)
{
    const double o1 = Cross(q1 - p1, p2 - p1), o2 = Cross(q1 - p1, q2 - p1);
    const double o3 = Cross(q2 - p2, p1 - p2), o4 = Cross(q2 - p2, q1 - p2);
    return ((o1 > 0) != (o2 > 0)) && ((o3 > 0) != (o4 > 0)) && o1 != 0 && o2 != 0 && o3 != 0 && o4 != 0;
}

class EarClipper
{
public:
    EarClipper(TriangleList& out, CancelTracker* tracker)
        : m_Out(out)
        , m_pTracker(tracker)
    { }

    // outer counter-clockwise, holes clockwise. Integer result.
    int Polygon(const Ring& outer, const Rings& holes)
    {
        m_Nodes.clear();
        Node* ring = Link(outer);
        if (!ring)
            return 0;
        std::vector<Node*> leftmost;
        for (const Ring& h : holes) {
            Node* hole = Link(h);
            if (!hole)
                continue;
            Node* left = hole;
            for (Node* p = hole->next; p != hole; p = p->next)
                if (p->p.x < left->p.x || (p->p.x == left->p.x && p->p.y < left->p.y))
                    left = p;
            leftmost.push_back(left);
        }
        std::sort(leftmost.begin(), leftmost.end(), [](const Node* a, const Node* b) { return a->p.x < b->p.x; });
        for (Node* hole : leftmost) {
            if (Node* bridge = FindBridge(hole, ring)) {
                Node* other = Split(bridge, hole);
                Filter(other, other->next);
                ring = Filter(bridge, bridge->next);
            }
        }
        if (!ring)
            return 0;
        Index(ring);
        return Clip(ring, 0) ? 0 : m_Status;
    }

private:
    Node* NewNode(DPoint p)
    {
        m_Nodes.push_back(Node{p});
        return &m_Nodes.back();
    }

    Node* Link(const Ring& points)
    {
        Node* first = nullptr;
        Node* last = nullptr;
        for (DPoint p : points) {
            if (last && last->p == p)
                continue;
            Node* n = NewNode(p);
            if (!first) {
                first = n;
            } else {
                last->next = n;
                n->prev = last;
            }
            last = n;
        }
        if (!first)
            return nullptr;
        last->next = first;
        first->prev = last;
        if (last != first && last->p == first->p) {
            Remove(last);
        }
        return first->next == first ? nullptr : first;
    }

    static void Remove(Node* n)
    {
        n->prev->next = n->next;
        n->next->prev = n->prev;
        if (n->prevZ)
            n->prevZ->nextZ = n->nextZ;
        if (n->nextZ)
            n->nextZ->prevZ = n->prevZ;
    }

    // Drops repeated points and collinear points between start and end.
    Node* Filter(Node* start, Node* end)
    {
        if (!start)
            return nullptr;
        if (!end)
            end = start;
        Node* p = start;
        bool again;
        do {
            again = false;
            if (p->p == p->next->p || Turn(p->prev->p, p->p, p->next->p) == 0) {
                p->prev->outline = p->prev->outline && p->outline;
                Node* prev = p->prev;
                Remove(p);
                p = end = prev;
                if (p == p->next)
                    return nullptr;
                again = true;
            } else {
                p = p->next;
            }
        } while (again || p != end);
        return end;
    }

    // Joins a and b by a double diagonal; answers the copy of b.
    Node* Split(Node* a, Node* b)
    {
        Node* a2 = NewNode(a->p);
        Node* b2 = NewNode(b->p);
        Node* an = a->next;
        Node* bp = b->prev;
        a2->outline = a->outline;
        b2->outline = false;
        a->outline = false;
        a->next = b;
        b->prev = a;
        a2->next = an;
        an->prev = a2;
        b2->next = a2;
        a2->prev = b2;
        bp->next = b2;
        b2->prev = bp;
        // bp -> b2 is still the edge bp -> b and keeps its kind.
        return b2;
    }

    // b lies in the interior angle at a.
    static bool LocallyInside(const Node* a, DPoint b)
    {
        if (Turn(a->prev->p, a->p, a->next->p) > 0)
            return Turn(a->p, b, a->next->p) <= 0 && Turn(a->p, a->prev->p, b) <= 0;
        return Turn(a->p, b, a->prev->p) > 0 || Turn(a->p, a->next->p, b) > 0;
    }

    // Of two nodes at one point, whether the angle at m holds the angle at p.
    static bool SectorContainsSector(const Node* m, const Node* p)
    {
        return Turn(m->prev->p, m->p, p->prev->p) > 0 && Turn(p->next->p, m->p, m->next->p) > 0;
    }

    // The vertex of ring that the hole's leftmost point h can join.
    Node* FindBridge(Node* h, Node* ring)
    {
        const DPoint hp = h->p;
        double hitX = -INFINITY;
        Node* m = nullptr;
        Node* p = ring;
        // The nearest edge to the left whose inside faces h: in a
        // counter-clockwise ring such edges run downwards.
        do {
            const DPoint a = p->p, b = p->next->p;
            if (hp.y <= a.y && hp.y >= b.y && a.y != b.y) {
                const double x = a.x + (hp.y - a.y) * (b.x - a.x) / (b.y - a.y);
                if (x <= hp.x && x > hitX) {
                    hitX = x;
                    if (x == hp.x) {
                        // The hole touches the ring at a vertex: join there.
                        if (hp.y == a.y)
                            return p;
                        if (hp.y == b.y)
                            return p->next;
                    }
                    m = a.x < b.x ? p : p->next;
                }
            }
            p = p->next;
        } while (p != ring);
        if (!m)
            return nullptr;
        if (hitX == hp.x)
            return m; // the hole touches an edge: its nearer end
        // A vertex inside the triangle (h, hit, m) may hide m: take the one
        // seen at the smallest angle from the ray instead; of vertices at one
        // point, the one whose angle holds the other's.
        const DPoint hit{hitX, hp.y}, mp = m->p;
        double bestTan = INFINITY;
        Node* const stop = m;
        p = m;
        do {
            const DPoint q = p->p;
            if (hp.x >= q.x && q.x >= mp.x && hp.x != q.x
                && (InTriangle(hp, mp, hit, q) || InTriangle(hp, hit, mp, q))) {
                const double tan = std::fabs(hp.y - q.y) / (hp.x - q.x);
                if (LocallyInside(p, hp)
                    && (tan < bestTan
                        || (tan == bestTan && (q.x > m->p.x || (q.x == m->p.x && SectorContainsSector(m, p)))))) {
                    m = p;
                    bestTan = tan;
                }
            }
            p = p->next;
        } while (p != stop);
        return m;
    }

    // The z-order index: coordinates scaled onto 15 bits, interleaved.
    void Index(Node* ring)
    {
        DRect bounds;
        Node* p = ring;
        do {
            bounds.Include(p->p);
            p = p->next;
        } while (p != ring);
        m_Min = {bounds.xmin, bounds.ymin};
        const double size = std::max(bounds.Width(), bounds.Height());
        m_InvSize = size > 0.0 ? 32767.0 / size : 0.0;
        p = ring;
        do {
            p->z = ZOrder(p->p);
            p->prevZ = p->prev;
            p->nextZ = p->next;
            p = p->next;
        } while (p != ring);
        p->prevZ->nextZ = nullptr;
        p->prevZ = nullptr;
        SortByZ(p);
    }

    std::uint32_t ZOrder(DPoint q) const
    {
        auto spread = [](std::uint32_t v) {
            v = (v | (v << 8)) & 0x00FF00FF;
            v = (v | (v << 4)) & 0x0F0F0F0F;
            v = (v | (v << 2)) & 0x33333333;
            v = (v | (v << 1)) & 0x55555555;
            return v;
        };
        const auto x = static_cast<std::uint32_t>(std::clamp((q.x - m_Min.x) * m_InvSize, 0.0, 32767.0));
        const auto y = static_cast<std::uint32_t>(std::clamp((q.y - m_Min.y) * m_InvSize, 0.0, 32767.0));
        return spread(x) | (spread(y) << 1);
    }

    // Merge sort of the z list.
    static void SortByZ(Node* list)
    {
        for (std::size_t size = 1;; size *= 2) {
            Node* p = list;
            list = nullptr;
            Node* tail = nullptr;
            int merges = 0;
            while (p) {
                ++merges;
                Node* q = p;
                std::size_t pSize = 0;
                for (std::size_t i = 0; i < size && q; ++i, q = q->nextZ)
                    ++pSize;
                std::size_t qSize = size;
                while (pSize > 0 || (qSize > 0 && q)) {
                    Node* e;
                    if (pSize != 0 && (qSize == 0 || !q || p->z <= q->z)) {
                        e = p;
                        p = p->nextZ;
                        --pSize;
                    } else {
                        e = q;
                        q = q->nextZ;
                        --qSize;
                    }
                    if (tail)
                        tail->nextZ = e;
                    else
                        list = e;
                    e->prevZ = tail;
                    tail = e;
                }
                p = q;
            }
            tail->nextZ = nullptr;
            if (merges <= 1)
                return;
        }
    }

    bool IsEar(const Node* ear) const
    {
        const DPoint a = ear->prev->p, b = ear->p, c = ear->next->p;
        if (Turn(a, b, c) <= 0)
            return false;
        DRect box;
        box.SetFromPoints(&a, 1);
        box.Include(b);
        box.Include(c);
        const std::uint32_t minZ = ZOrder({box.xmin, box.ymin}), maxZ = ZOrder({box.xmax, box.ymax});
        const auto blocks = [&](const Node* p) {
            return p != ear->prev && p != ear->next && p != ear && !(p->p == a) && !(p->p == c)
                && InTriangle(a, b, c, p->p) && Turn(p->prev->p, p->p, p->next->p) <= 0;
        };
        for (const Node* p = ear->nextZ; p && p->z <= maxZ; p = p->nextZ)
            if (blocks(p))
                return false;
        for (const Node* p = ear->prevZ; p && p->z >= minZ; p = p->prevZ)
            if (blocks(p))
                return false;
        return true;
    }

    bool Emit(const Node* a, const Node* b, const Node* c, bool last)
    {
        Triangle t;
        t.v[0] = a->p;
        t.v[1] = b->p;
        t.v[2] = c->p;
        t.sharedEdges = (a->outline ? 0u : 1u) | (b->outline ? 0u : 2u) | ((last && c->outline) ? 0u : 4u);
        if (!m_Out.Add(t)) {
            m_Status = kResultOutOfMemory;
            return false;
        }
        return true;
    }

    // Clips every ear of the polygon; false stops with m_Status.
    bool Clip(Node* ear, int pass)
    {
        if (!ear)
            return true;
        Node* stop = ear;
        while (ear->prev != ear->next) {
            if ((++m_Polls & 0xFFFF) == 0 && IsCanceled(m_pTracker)) {
                m_Status = kResultCanceled;
                return false;
            }
            Node* prev = ear->prev;
            Node* next = ear->next;
            if (IsEar(ear)) {
                if (!Emit(prev, ear, next, prev->prev == next))
                    return false;
                prev->outline = prev->prev == next ? prev->outline : false;
                Remove(ear);
                ear = next->next;
                stop = next->next;
                continue;
            }
            ear = next;
            if (ear == stop) {
                if (pass == 0)
                    return Clip(Filter(ear, nullptr), 1);
                if (pass == 1) {
                    ear = CureLocalCrossings(Filter(ear, nullptr));
                    if (m_Status < 0)
                        return false;
                    return Clip(ear, 2);
                }
                return SplitAndClip(ear);
            }
        }
        return true;
    }

    // Where the edges a -> p and p.next -> b of a chain a, p, p.next, b cross,
    // the triangle (a, p, b) is cut off and p, p.next dropped.
    Node* CureLocalCrossings(Node* start)
    {
        if (!start)
            return nullptr;
        Node* p = start;
        do {
            Node* a = p->prev;
            Node* b = p->next->next;
            if (!(a->p == b->p) && SegmentsCross(a->p, p->p, p->next->p, b->p) && LocallyInside(a, b->p)
                && LocallyInside(b, a->p)) {
                if (!Emit(a, p, b, false))
                    return nullptr;
                a->outline = false;
                Remove(p);
                Remove(p->next);
                p = start = b;
            }
            p = p->next;
        } while (p != start);
        return Filter(p, nullptr);
    }

    bool ValidDiagonal(const Node* a, const Node* b)
    {
        if (a->next->p == b->p || a->prev->p == b->p)
            return false;
        const Node* p = a;
        do {
            ++m_Work;
            if (p != a && p->next != a && p != b && p->next != b && SegmentsCross(p->p, p->next->p, a->p, b->p))
                return false;
            p = p->next;
        } while (p != a);
        // The middle of the diagonal must be inside.
        const DPoint mid = (a->p + b->p) * 0.5;
        bool inside = false;
        p = a;
        do {
            const DPoint u = p->p, v = p->next->p;
            if (((u.y > mid.y) != (v.y > mid.y)) && mid.x < (v.x - u.x) * (mid.y - u.y) / (v.y - u.y) + u.x)
                inside = !inside;
            p = p->next;
        } while (p != a);
        return inside && LocallyInside(a, b->p) && LocallyInside(b, a->p);
    }

    bool SplitAndClip(Node* start)
    {
        Node* a = start;
        do {
            for (Node* b = a->next->next; b != a->prev; b = b->next) {
                // The search for a diagonal is cubic at worst: it only ever
                // meets the small knots that rounding leaves, so a large one
                // means input this clipper cannot serve.
                if (m_Work > kWorkBudget) {
                    m_Status = kResultFailed;
                    return false;
                }
                if (ValidDiagonal(a, b)) {
                    Node* c = Split(a, b);
                    a = Filter(a, a->next);
                    c = Filter(c, c->next);
                    if (a)
                        Index(a);
                    if (!Clip(a, 0))
                        return false;
                    if (c)
                        Index(c);
                    return Clip(c, 0);
                }
            }
            a = a->next;
        } while (a != start);
        // No diagonal at all: what is left has no area worth a triangle.
        return true;
    }

    TriangleList& m_Out;
    CancelTracker* m_pTracker;
    // A deque: nodes keep their addresses as splits add more.
    std::deque<Node> m_Nodes;
    DPoint m_Min;
    double m_InvSize = 0.0;
    int m_Status = 0;
    std::uint64_t m_Polls = 0;
    std::uint64_t m_Work = 0;
    static constexpr std::uint64_t kWorkBudget = 200'000'000;
};

struct IntPointHash
{
    std::size_t operator()(const ClipperLib::IntPoint& p) const
    {
        return std::hash<std::uint64_t>()(
            static_cast<std::uint64_t>(p.X) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(p.Y));
    }
};

// A hole ring in doubles; where it touches another ring of its region its
// vertex moves a quarter grid step into the hole's own inside, so that the
// polygon handed to the ear clipper touches nowhere. The area changes by
// less than the grid can show.
Ring HoleRing(const ClipperLib::Path& hole, const ClipperScale& scale,
    const std::unordered_map<ClipperLib::IntPoint, int, IntPointHash>& uses)
{
    const std::size_t n = hole.size();
    Ring ring(n);
    for (std::size_t i = 0; i < n; ++i)
        ring[i] = scale.ToDouble(hole[i]);
    const double step = 0.25 / scale.ToIntLength(1.0);
    Ring moved = ring;
    for (std::size_t i = 0; i < n; ++i) {
        const auto found = uses.find(hole[i]);
        if (found == uses.end() || found->second < 2)
            continue;
        const DPoint u = ring[(i + n - 1) % n], v = ring[i], w = ring[(i + 1) % n];
        const DPoint e1 = v - u, e2 = w - v;
        // A hole runs clockwise: its inside is on the right of its edges.
        DPoint r1{e1.y, -e1.x}, r2{e2.y, -e2.x};
        const double l1 = Length(r1), l2 = Length(r2);
        if (!(l1 > 0.0) || !(l2 > 0.0))
            continue;
        r1 = r1 * (1 / l1);
        r2 = r2 * (1 / l2);
        DPoint d = r1 + r2;
        if (Length(d) < 1e-9)
            d = e1 * (-1 / Length(e1)); // a spike: back along it
        // r1 + r2 is the right normal of e1 + e2: inside at convex and
        // reflex corners alike.
        d = d * (1 / Length(d));
        moved[i] = v + d * step;
    }
    return moved;
}

int TriangulateRegions(const std::vector<Region>& regions, const ClipperScale& scale, EarClipper& clipper)
{
    std::unordered_map<ClipperLib::IntPoint, int, IntPointHash> uses;
    for (const Region& region : regions) {
        uses.clear();
        if (!region.holes.empty()) {
            for (const auto& q : region.outer)
                ++uses[q];
            for (const ClipperLib::Path& hole : region.holes)
                for (const auto& q : hole)
                    ++uses[q];
        }
        Ring outer;
        outer.reserve(region.outer.size());
        for (const auto& q : region.outer)
            outer.push_back(scale.ToDouble(q));
        Rings holes;
        for (const ClipperLib::Path& hole : region.holes)
            holes.push_back(HoleRing(hole, scale, uses));
        const int status = clipper.Polygon(outer, holes);
        if (status < 0)
            return status;
    }
    return 0;
}

// The area that the rings cover under non-zero winding, as trapezoids
// between consecutive vertex heights, each cut into two triangles. Any set
// of rings will do, overlapping or touching; the price is more triangles.
int Slabs(const ClipperLib::Paths& rings, const ClipperScale& scale, TriangleList& out, CancelTracker* tracker)
{
    struct Edge
    {
        double x0, y0, x1, y1;
        int winding;
        double XAt(double y) const { return x0 + (x1 - x0) * (y - y0) / (y1 - y0); }
    };
    std::vector<Edge> edges;
    std::vector<double> heights;
    for (const ClipperLib::Path& ring : rings)
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const DPoint a = scale.ToDouble(ring[i]), b = scale.ToDouble(ring[(i + 1) % ring.size()]);
            heights.push_back(a.y);
            if (a.y == b.y)
                continue;
            edges.push_back(a.y < b.y ? Edge{a.x, a.y, b.x, b.y, 1} : Edge{b.x, b.y, a.x, a.y, -1});
        }
    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
    std::vector<const Edge*> active;
    std::size_t next = 0;
    for (std::size_t h = 0; h + 1 < heights.size(); ++h) {
        if (IsCanceled(tracker))
            return kResultCanceled;
        const double y0 = heights[h], y1 = heights[h + 1], mid = (y0 + y1) / 2;
        std::erase_if(active, [y0](const Edge* e) { return e->y1 <= y0; });
        while (next < edges.size() && edges[next].y0 <= y0)
            active.push_back(&edges[next++]);
        std::sort(
            active.begin(), active.end(), [mid](const Edge* a, const Edge* b) { return a->XAt(mid) < b->XAt(mid); });
        int winding = 0;
        for (std::size_t k = 0; k + 1 < active.size(); ++k) {
            winding += active[k]->winding;
            if (winding == 0)
                continue;
            const Edge& l = *active[k];
            const Edge& r = *active[k + 1];
            const DPoint a{l.XAt(y0), y0}, b{r.XAt(y0), y0}, c{r.XAt(y1), y1}, d{l.XAt(y1), y1};
            // Sides are outline, the cuts between slabs and the diagonal inner.
            Triangle t1, t2;
            t1.v[0] = a, t1.v[1] = b, t1.v[2] = c, t1.sharedEdges = 1u | 4u;
            t2.v[0] = a, t2.v[1] = c, t2.v[2] = d, t2.sharedEdges = 1u | 2u;
            if ((std::fabs(t1.SignedArea()) > 0.0 && !out.Add(t1))
                || (std::fabs(t2.SignedArea()) > 0.0 && !out.Add(t2)))
                return kResultOutOfMemory;
        }
    }
    return 0;
}

} // namespace

int TriangulatePath(
    const SimplePath& path, bool nonZeroWinding, double tolerance, TriangleList& out, CancelTracker* tracker) noexcept
{
    if (IsCanceled(tracker))
        return kResultCanceled;
    try {
        const double flatten = tolerance > 0.0 && std::isfinite(tolerance) ? tolerance : DefaultAreaTolerance(path);
        const std::vector<Polyline> figures = FlattenFigures(path, flatten);
        ClipperScale scale;
        scale.Fit(BoundsOf(figures));
        if (!scale.IsValid())
            return 0;
        const auto fill = nonZeroWinding ? ClipperLib::pftNonZero : ClipperLib::pftEvenOdd;
        ClipperLib::Paths paths = scale.ToPaths(figures);
        CancelCoincidentEdges(paths, fill);
        if (paths.empty())
            return 0;
        ClipperLib::Clipper clipper;
        PreferStrictlySimple(clipper, paths);
        clipper.AddPaths(paths, ClipperLib::ptSubject, true);
        ClipperLib::Paths solution;
        if (!clipper.Execute(ClipperLib::ctUnion, solution, fill, fill) || !Reunite(solution))
            return kResultFailed;
        if (IsCanceled(tracker))
            return kResultCanceled;
        double expected = 0.0;
        for (const ClipperLib::Path& ring : solution)
            expected += ClipperLib::Area(ring);
        expected /= scale.ToIntLength(1.0) * scale.ToIntLength(1.0);
        const std::uint64_t before = out.Count();
        EarClipper ears(out, tracker);
        const ClipperLib::Paths rings = solution;
        int status = TriangulateRegions(GroupRings(std::move(solution)), scale, ears);
        if (status < 0)
            return status;
        double area = 0.0;
        for (std::uint64_t i = before; i < out.Count(); ++i)
            area += std::fabs(out[i].SignedArea());
        if (std::fabs(area - expected) > 1e-9 * std::max(std::fabs(expected), 1e-300)) {
            // Rings the ear clipper could not read (the clipper's own output
            // on degenerate grids): the slower slab decomposition reads any.
            while (out.Count() > before)
                out.PopBack();
            status = Slabs(rings, scale, out, tracker);
            if (status < 0)
                return status;
        }
        return static_cast<int>(std::min<std::uint64_t>(out.Count(), 0x7FFFFFFF));
    } catch (const std::bad_alloc&) {
        return kResultOutOfMemory;
    } catch (...) {
        return kResultFailed;
    }
}

namespace {

HRESULT Deliver(const TriangleList& triangles, TriangleProcessor& processor)
{
    const std::uint32_t batch = std::max<std::uint32_t>(1, processor.GetMaxBatchSize());
    TriangleList part;
    for (std::uint64_t i = 0; i < triangles.Count(); i += batch) {
        part.Clear();
        for (std::uint64_t j = i; j < std::min<std::uint64_t>(triangles.Count(), i + batch); ++j)
            if (!part.Add(triangles[j]))
                return E_OUTOFMEMORY;
        const HRESULT hr = processor.ProcessBatch(&part);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT StatusOf(int result)
{
    if (result >= 0)
        return S_OK;
    if (result == kResultOutOfMemory)
        return E_OUTOFMEMORY;
    return result == kResultCanceled ? ZNT_E_CANCELED : ZNT_E_GEOMETRY_OPERATION_FAILED;
}

template <typename Path>
HRESULT StrokeToTriangles(const Path& path, const TPenDescriptor& pen, std::uint32_t penFlags, double tolerance,
    TriangleProcessor& processor, CancelTracker* tracker)
{
    SimplePath outline;
    if (!WidenPath(path, pen, penFlags, tolerance, outline))
        return outline.NotEnoughMemory() ? E_OUTOFMEMORY : ZNT_E_GEOMETRY_OPERATION_FAILED;
    TriangleList triangles;
    const int result = TriangulatePath(outline, true, tolerance, triangles, tracker);
    if (result < 0)
        return StatusOf(result);
    return Deliver(triangles, processor);
}

} // namespace

HRESULT OutlineToTriangles(const SimplePath& path, const TPenDescriptor& pen, std::uint32_t penFlags, double tolerance,
    TriangleProcessor& processor, CancelTracker* tracker) noexcept
{
    return StrokeToTriangles(path, pen, penFlags, tolerance, processor, tracker);
}

HRESULT OutlineToTriangles(const LinearPath& path, const TPenDescriptor& pen, std::uint32_t penFlags, double tolerance,
    TriangleProcessor& processor, CancelTracker* tracker) noexcept
{
    return StrokeToTriangles(path, pen, penFlags, tolerance, processor, tracker);
}

} // namespace Kestrum
