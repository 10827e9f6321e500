#include "Polygons.h"

#include "PathWalk.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <unordered_map>

namespace Kestrum::Detail {

namespace {

// The clipper is exact and fast below 2^30 (its low range): beyond it, it
// switches to 128-bit products and computes crossings in doubles that can no
// longer hold them.
constexpr int kTargetExponent = 29;

bool IsFinite(DPoint p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

} // namespace

std::vector<Polyline> FlattenFigures(const SimplePath& path, double tolerance)
{
    return *FlattenFiguresWithin(path, tolerance, std::numeric_limits<std::size_t>::max());
}

std::optional<std::vector<Polyline>> FlattenFiguresWithin(const SimplePath& path, double tolerance, std::size_t limit)
{
    std::vector<Polyline> figures;
    struct Visitor
    {
        std::vector<Polyline>& out;
        double tolerance;
        std::size_t room; // points that may still be added
        bool over = false; // a point came beyond the limit
        bool lastIsChordPoint = false; // the ring's last point came from inside a curve
        bool Push(Ring& ring, DPoint p)
        {
            if (room == 0) {
                over = true;
                return false;
            }
            --room;
            ring.push_back(p);
            return true;
        }
        void Add(DPoint p)
        {
            if (!IsFinite(p))
                return;
            Ring& ring = out.back().points;
            if (ring.empty() || !(ring.back() == p))
                Push(ring, p);
            lastIsChordPoint = false;
        }
        // A point of a curve's flattening. One that continues the last chord straight on
        // replaces the chord's end instead: a curve whose control points lie on one line
        // (a quadratic with its control point at an end) is straight but flattens into
        // thousands of points, and their rounding onto the clipper's grid turns the line
        // into thousands of crossings that the clipper joins for seconds.
        bool AddChordPoint(DPoint p)
        {
            if (!IsFinite(p))
                return true;
            Ring& ring = out.back().points;
            if (lastIsChordPoint && ring.size() >= 2) {
                const DPoint from = ring[ring.size() - 2], via = ring.back();
                const double dx = p.x - from.x, dy = p.y - from.y;
                const double along = (via.x - from.x) * dx + (via.y - from.y) * dy;
                const double aside = (via.x - from.x) * dy - (via.y - from.y) * dx;
                const double span = dx * dx + dy * dy;
                if (along > 0 && along < span && std::fabs(aside) <= tolerance * 1e-3 * std::sqrt(span)) {
                    ring.back() = p;
                    return true;
                }
            }
            lastIsChordPoint = true;
            return (!ring.empty() && ring.back() == p) || Push(ring, p);
        }
        void BeginFigure(const PathElement* e)
        {
            out.emplace_back();
            Add(e->Point());
        }
        void Curve(const SimplePathCurve& c, const PathElement*)
        {
            if (c.Type() == CurveTypeLine) {
                Add(c.End());
                return;
            }
            if (!over)
                c.Flatten(tolerance, [this](DPoint p, double) { return AddChordPoint(p); });
            lastIsChordPoint = false; // the curve's end is a vertex of the path
        }
        void EndFigure(const FigureInfo& figure)
        {
            Polyline& last = out.back();
            last.closed = figure.closed;
            if (last.closed && last.points.size() > 1 && last.points.back() == last.points.front())
                last.points.pop_back();
            if (last.points.empty())
                out.pop_back();
        }
    } visitor{figures, tolerance > 0.0 ? tolerance : 1e-9, limit};
    WalkPath(path, visitor);
    if (visitor.over)
        return std::nullopt;
    return figures;
}

double DefaultAreaTolerance(const SimplePath& path)
{
    // The extent of the finite points, ends and control points: flattening drops the
    // others, and an infinite extent would flatten everything else at the finest
    // tolerance, hundreds of thousands of points that collapse onto the clipper's grid.
    struct Visitor
    {
        DRect bounds;
        void Include(DPoint p)
        {
            if (IsFinite(p))
                bounds.Include(p);
        }
        void BeginFigure(const PathElement* e) { Include(e->Point()); }
        void Curve(const SimplePathCurve& c, const PathElement*)
        {
            const DRect control = c.ControlBounds();
            if (IsFinite({control.xmin, control.ymin}) && IsFinite({control.xmax, control.ymax})) {
                bounds.Include(control);
            } else {
                Include(c.Start());
                Include(c.End());
            }
        }
        void EndFigure(const FigureInfo&) { }
    } visitor;
    WalkPath(path, visitor);
    const DRect& bounds = visitor.bounds;
    if (bounds.IsEmpty())
        return 1e-9;
    const double extent = std::max(bounds.Width(), bounds.Height());
    return std::isfinite(extent) && extent > 0.0 ? std::max(extent * 1e-6, 1e-12) : 1e-9;
}

double SignedArea(const Ring& ring)
{
    double area = 0.0;
    const std::size_t n = ring.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++)
        area += (ring[j].x - ring[i].x) * (ring[j].y + ring[i].y);
    return area / 2;
}

DRect BoundsOf(const std::vector<Polyline>& figures)
{
    DRect r;
    for (const Polyline& f : figures)
        for (DPoint p : f.points)
            r.Include(p);
    return r;
}

void ClipperScale::Fit(const DRect& bounds, double margin)
{
    m_bValid = false;
    if (bounds.IsEmpty())
        return;
    m_Centre = {(bounds.xmin + bounds.xmax) / 2, (bounds.ymin + bounds.ymax) / 2};
    const double half = std::max(bounds.Width(), bounds.Height()) / 2 + std::fabs(margin);
    if (!std::isfinite(half) || !std::isfinite(m_Centre.x) || !std::isfinite(m_Centre.y))
        return;
    int exponent = 0;
    if (half > 0.0) {
        std::frexp(half, &exponent);
        exponent = kTargetExponent - exponent;
    } else {
        exponent = 0;
    }
    exponent = std::clamp(exponent, -1000, 1000);
    m_Scale = std::ldexp(1.0, exponent);
    // The centre on the grid itself: then the grid is the same lattice for
    // every operand, and points that came from it map back exactly.
    m_Centre = {std::round(m_Centre.x * m_Scale) / m_Scale, std::round(m_Centre.y * m_Scale) / m_Scale};
    m_bValid = std::isfinite(m_Centre.x) && std::isfinite(m_Centre.y);
}

ClipperLib::IntPoint ClipperScale::ToInt(DPoint p) const
{
    return {static_cast<ClipperLib::cInt>(std::llround((p.x - m_Centre.x) * m_Scale)),
        static_cast<ClipperLib::cInt>(std::llround((p.y - m_Centre.y) * m_Scale))};
}

DPoint ClipperScale::ToDouble(const ClipperLib::IntPoint& p) const
{
    return {static_cast<double>(p.X) / m_Scale + m_Centre.x, static_cast<double>(p.Y) / m_Scale + m_Centre.y};
}

ClipperLib::Paths ClipperScale::ToPaths(const Rings& rings) const
{
    ClipperLib::Paths paths;
    paths.reserve(rings.size());
    for (const Ring& ring : rings) {
        if (ring.size() < 3)
            continue;
        ClipperLib::Path path;
        path.reserve(ring.size());
        for (DPoint p : ring)
            path.push_back(ToInt(p));
        paths.push_back(std::move(path));
    }
    return paths;
}

ClipperLib::Paths ClipperScale::ToPaths(const std::vector<Polyline>& figures) const
{
    ClipperLib::Paths paths;
    paths.reserve(figures.size());
    for (const Polyline& f : figures) {
        if (f.points.size() < 3)
            continue;
        ClipperLib::Path path;
        path.reserve(f.points.size());
        for (DPoint p : f.points)
            path.push_back(ToInt(p));
        paths.push_back(std::move(path));
    }
    return paths;
}

void PreferStrictlySimple(ClipperLib::Clipper& clipper, const ClipperLib::Paths& a, const ClipperLib::Paths& b)
{
    constexpr std::size_t kStrictLimit = 4096;
    std::size_t points = 0;
    for (const ClipperLib::Path& path : a)
        points += path.size();
    for (const ClipperLib::Path& path : b)
        points += path.size();
    clipper.StrictlySimple(points <= kStrictLimit);
}

namespace {

struct PointHash
{
    std::size_t operator()(const ClipperLib::IntPoint& p) const
    {
        return std::hash<std::uint64_t>()(
            static_cast<std::uint64_t>(p.X) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(p.Y));
    }
};

bool Below(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b)
{
    return a.Y < b.Y || (a.Y == b.Y && a.X < b.X);
}

// An edge without its direction: the lower end first.
struct EdgeKey
{
    ClipperLib::IntPoint low, high;
    bool operator==(const EdgeKey&) const = default;
};

struct EdgeKeyHash
{
    std::size_t operator()(const EdgeKey& e) const
    {
        const PointHash hash;
        return hash(e.low) * 31 ^ hash(e.high);
    }
};

} // namespace

void CancelCoincidentEdges(ClipperLib::Paths& rings, ClipperLib::PolyFillType fill)
{
    // Per undirected edge, in the order first met: the count of its copies and their
    // sum of directions (+1 from low to high).
    struct Tally
    {
        std::size_t order;
        std::int64_t copies = 0, net = 0;
    };
    std::unordered_map<EdgeKey, Tally, EdgeKeyHash> tallies;
    std::size_t edges = 0;
    for (const ClipperLib::Path& ring : rings) {
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const ClipperLib::IntPoint& from = ring[i];
            const ClipperLib::IntPoint& to = ring[(i + 1) % ring.size()];
            if (from == to)
                continue;
            const bool up = Below(from, to);
            Tally& tally
                = tallies.try_emplace(up ? EdgeKey{from, to} : EdgeKey{to, from}, Tally{tallies.size()}).first->second;
            ++tally.copies;
            tally.net += up ? 1 : -1;
            ++edges;
        }
    }
    const bool evenOdd = fill == ClipperLib::pftEvenOdd;
    const auto kept
        = [&](const Tally& tally) { return evenOdd ? tally.copies % 2 : (tally.net < 0 ? -tally.net : tally.net); };
    bool cancels = false;
    for (const auto& [key, tally] : tallies)
        cancels = cancels || kept(tally) != tally.copies;
    if (!cancels)
        return;

    // The edges that remain, in their first order. Under even-odd their directions do not
    // matter and every point keeps an even count of edges; under non-zero every point keeps
    // as many edges in as out. Either way a walk along unused edges from a point comes
    // back to it, and each such walk is a ring.
    std::vector<std::pair<const EdgeKey*, const Tally*>> order(tallies.size());
    for (const auto& [key, tally] : tallies)
        order[tally.order] = {&key, &tally};
    struct Edge
    {
        ClipperLib::IntPoint from, to;
        bool used = false;
    };
    std::vector<Edge> remaining;
    remaining.reserve(edges);
    for (const auto& [key, tally] : order) {
        const bool up = evenOdd || tally->net > 0;
        for (std::int64_t k = kept(*tally); k > 0; --k)
            remaining.push_back(up ? Edge{key->low, key->high} : Edge{key->high, key->low});
    }
    // For each point, the edges that may leave it: under even-odd both ends of every edge.
    std::unordered_map<ClipperLib::IntPoint, std::vector<std::size_t>, PointHash> leaving;
    for (std::size_t e = 0; e < remaining.size(); ++e) {
        leaving[remaining[e].from].push_back(e);
        if (evenOdd)
            leaving[remaining[e].to].push_back(e);
    }
    std::unordered_map<ClipperLib::IntPoint, std::size_t, PointHash> nextOf; // first entry not yet looked at
    const auto takeFrom = [&](const ClipperLib::IntPoint& at) -> const ClipperLib::IntPoint* {
        std::vector<std::size_t>& list = leaving[at];
        std::size_t& next = nextOf[at];
        while (next < list.size()) {
            Edge& edge = remaining[list[next++]];
            if (edge.used)
                continue;
            edge.used = true;
            return edge.from == at ? &edge.to : &edge.from;
        }
        return nullptr;
    };
    ClipperLib::Paths relinked;
    for (Edge& start : remaining) {
        if (start.used)
            continue;
        start.used = true;
        ClipperLib::Path ring{start.from};
        for (const ClipperLib::IntPoint* at = &start.to; at && !(*at == start.from); at = takeFrom(*at))
            ring.push_back(*at);
        if (ring.size() >= 3)
            relinked.push_back(std::move(ring));
    }
    rings = std::move(relinked);
}

bool Reunite(ClipperLib::Paths& rings)
{
    const auto area = [](const ClipperLib::Paths& paths) {
        double sum = 0.0;
        for (const ClipperLib::Path& path : paths)
            sum += ClipperLib::Area(path);
        return sum;
    };
    // Until the rings' own area stops changing: once the rings are right a
    // pass returns the same area.
    double before = area(rings);
    for (int pass = 0; pass < 4 && !rings.empty(); ++pass) {
        ClipperLib::Clipper clipper;
        PreferStrictlySimple(clipper, rings);
        clipper.AddPaths(rings, ClipperLib::ptSubject, true);
        ClipperLib::Paths again;
        if (!clipper.Execute(ClipperLib::ctUnion, again, ClipperLib::pftNonZero, ClipperLib::pftNonZero))
            return false;
        rings = std::move(again);
        const double after = area(rings);
        if (after == before)
            break;
        before = after;
    }
    return true;
}

namespace {

// Splits a ring where it touches itself into loops that do not: walking the
// ring, a point met again closes the loop since its first visit.
void SplitAtTouches(ClipperLib::Path ring, ClipperLib::Paths& out)
{
    std::unordered_map<ClipperLib::IntPoint, std::size_t, PointHash> seen;
    ClipperLib::Path stack;
    for (const ClipperLib::IntPoint& p : ring) {
        const auto found = seen.find(p);
        if (found == seen.end()) {
            seen.emplace(p, stack.size());
            stack.push_back(p);
            continue;
        }
        const std::size_t from = found->second;
        ClipperLib::Path loop(stack.begin() + static_cast<std::ptrdiff_t>(from), stack.end());
        for (std::size_t i = from + 1; i < stack.size(); ++i)
            seen.erase(stack[i]);
        stack.resize(from + 1);
        if (loop.size() >= 3)
            out.push_back(std::move(loop));
    }
    if (stack.size() >= 3)
        out.push_back(std::move(stack));
}

} // namespace

std::vector<Region> GroupRings(ClipperLib::Paths input)
{
    // A ring that touches itself (the clipper joins a hole to its ring that
    // way) would confuse a triangulation: its loops become rings of their own.
    ClipperLib::Paths rings;
    rings.reserve(input.size());
    for (ClipperLib::Path& ring : input)
        SplitAtTouches(std::move(ring), rings);

    struct Box
    {
        ClipperLib::cInt left, top, right, bottom;
        bool Holds(const Box& o) const
        {
            return left <= o.left && top <= o.top && right >= o.right && bottom >= o.bottom;
        }
    };
    const auto boxOf = [](const ClipperLib::Path& path) {
        Box b{path[0].X, path[0].Y, path[0].X, path[0].Y};
        for (const ClipperLib::IntPoint& p : path) {
            b.left = std::min(b.left, p.X);
            b.right = std::max(b.right, p.X);
            b.top = std::min(b.top, p.Y);
            b.bottom = std::max(b.bottom, p.Y);
        }
        return b;
    };
    std::vector<Region> regions;
    std::vector<std::pair<double, Box>> outerInfo; // area, bounds of regions[i]
    std::vector<std::size_t> holes;
    for (std::size_t i = 0; i < rings.size(); ++i) {
        if (rings[i].size() < 3)
            continue;
        const double area = ClipperLib::Area(rings[i]);
        if (area > 0) {
            outerInfo.push_back({area, boxOf(rings[i])});
            regions.push_back({std::move(rings[i]), {}});
        } else if (area < 0) {
            holes.push_back(i);
        }
    }
    std::vector<std::size_t> bySize(regions.size());
    for (std::size_t i = 0; i < bySize.size(); ++i)
        bySize[i] = i;
    std::sort(bySize.begin(), bySize.end(),
        [&](std::size_t a, std::size_t b) { return outerInfo[a].first < outerInfo[b].first; });
    for (std::size_t h : holes) {
        ClipperLib::Path& hole = rings[h];
        const Box box = boxOf(hole);
        const double area = -ClipperLib::Area(hole);
        for (std::size_t r : bySize) {
            if (regions[r].outer.empty() || outerInfo[r].first < area * (1 - 1e-9) || !outerInfo[r].second.Holds(box))
                continue;
            // A hole may touch its ring: the first vertex off the ring decides.
            int inside = -1;
            for (std::size_t k = 0; k < hole.size() && inside == -1; ++k)
                inside = ClipperLib::PointInPolygon(hole[k], regions[r].outer);
            if (inside == 0)
                continue;
            if (inside == -1 && hole.size() == regions[r].outer.size() && outerInfo[r].first <= area * (1 + 1e-9)) {
                // On degenerate input the clipper may return a ring and the
                // same ring as a hole: together they cover nothing.
                regions[r].outer.clear();
                regions[r].holes.clear();
                break;
            }
            regions[r].holes.push_back(std::move(hole));
            break;
        }
    }
    std::erase_if(regions, [](const Region& region) { return region.outer.empty(); });
    return regions;
}

void AppendRings(SimplePath& out, const ClipperLib::Paths& paths, const ClipperScale& scale)
{
    // Each ring starts at its lowest point and the rings follow in the order
    // of those points, so that the same area always gives the same elements.
    const auto lower = [](const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b) {
        return a.Y < b.Y || (a.Y == b.Y && a.X < b.X);
    };
    std::vector<std::pair<std::size_t, std::size_t>> order; // ring, its lowest point
    for (std::size_t r = 0; r < paths.size(); ++r) {
        if (paths[r].size() < 3)
            continue;
        std::size_t first = 0;
        for (std::size_t i = 1; i < paths[r].size(); ++i)
            if (lower(paths[r][i], paths[r][first]))
                first = i;
        order.push_back({r, first});
    }
    std::sort(order.begin(), order.end(),
        [&](const auto& a, const auto& b) { return lower(paths[a.first][a.second], paths[b.first][b.second]); });
    for (const auto& [ring, first] : order) {
        const ClipperLib::Path& path = paths[ring];
        out.AddElement(ELEMENT_MOVETO, scale.ToDouble(path[first]));
        for (std::size_t k = 1; k < path.size(); ++k)
            out.AddElement(ELEMENT_LINETO, scale.ToDouble(path[(first + k) % path.size()]));
        out.CloseFigure();
        if (out.NotEnoughMemory())
            return;
    }
}

} // namespace Kestrum::Detail
