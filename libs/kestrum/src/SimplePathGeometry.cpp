// The curve store's geometry: bounds, mapping, reversal, flattening and the
// shape questions.
#include "Kestrum/SimplePath.h"

#include "Conic.h"
#include "PathWalk.h"
#include "Polygons.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Kestrum {

namespace {

// Feeds every curve of the path to curveBounds and unites the boxes. Start points are included on
// their own so that a figure with nothing but a move-to still counts; EndFigure has nothing to
// add, since a closing edge joins two points already in the box.
template <typename CurveBounds> DRect WalkBounds(const SimplePath& path, CurveBounds&& curveBounds)
{
    struct Visitor
    {
        CurveBounds& bounds;
        DRect result;
        void BeginFigure(const PathElement* e) { result.Include(e->Point()); }
        void Curve(const SimplePathCurve& c, const PathElement*) { result.Include(bounds(c)); }
        void EndFigure(const Detail::FigureInfo&) { }
    } visitor{curveBounds, {}};
    Detail::WalkPath(path, visitor);
    return visitor.result;
}

DRect ExactBounds(const SimplePath& path)
{
    return WalkBounds(path, [](const SimplePathCurve& c) { return c.Bounds(); });
}

} // namespace

void SimplePath::GetBounds(DRect& bounds) const noexcept
{
    // Bounds set by the caller are returned unchecked; AreCachedBoundsValid is the test for them.
    // Without them the exact box is worked out anew on each call, and nothing is stored.
    bounds = m_BoundsState == BoundsState::CallerSet ? m_CachedBounds : ExactBounds(*this);
}

void SimplePath::QuickGetBounds(DRect& bounds) const noexcept
{
    if (m_BoundsState == BoundsState::CallerSet) {
        bounds = m_CachedBounds;
        return;
    }
    // A Bezier stays inside the hull of its control points, so a box around those holds the curve
    // but may be larger: from (0,0) over (0,4) and (4,4) to (4,0) the curve reaches y = 3, the
    // control points y = 4.
    if (HasCurves()) {
        bounds = WalkBounds(*this, [](const SimplePathCurve& c) { return c.ControlBounds(); });
        return;
    }
    // Without curves every element is a point of the outline. Canvases ask for these bounds
    // on every draw: the store's box answers while it is kept, else one pass over the list
    // (the same steps, in the same order) with no segment built per point.
    if (m_bPointBoxKept) {
        bounds = m_PointBox;
        return;
    }
    DRect r;
    const PathElement* e = First();
    // Restarts the box at each point until one leaves it non-empty. KeepPoint follows the same
    // steps, and the two must stay alike or the kept box and this walk would give different
    // answers.
    for (; e && r.IsEmpty(); e = e->Next())
        r.xmin = r.xmax = e->x, r.ymin = r.ymax = e->y;
    // The order of the arguments matters for NaN: std::min(r.xmin, NaN) returns its first
    // argument, so a later NaN coordinate leaves the box alone.
    for (; e; e = e->Next()) {
        r.xmin = std::min(r.xmin, e->x);
        r.xmax = std::max(r.xmax, e->x);
        r.ymin = std::min(r.ymin, e->y);
        r.ymax = std::max(r.ymax, e->y);
    }
    bounds = r;
}

// Maps each curve and then takes its exact box, instead of mapping the finished box, which would
// grow under rotation: a circle of radius 1 turned by 45 degrees keeps a box 2 wide, while its
// turned box would need about 2.83. Caller-set bounds are not consulted.
HRESULT SimplePath::QueryTransformedBounds(const Transformation2D& transform, DRect& bounds) const noexcept
{
    DRect starts;
    struct Visitor
    {
        const Transformation2D& t;
        DRect& r;
        void BeginFigure(const PathElement* e) { r.Include(t.Apply(e->Point())); }
        void Curve(const SimplePathCurve& c, const PathElement*)
        {
            // The walk hands out the curve as const, so a copy is mapped and the path itself stays
            // unchanged.
            SimplePathCurve mapped = c;
            mapped.Transform(t);
            r.Include(mapped.Bounds());
        }
        void EndFigure(const Detail::FigureInfo&) { }
    } visitor{transform, starts};
    Detail::WalkPath(*this, visitor);
    bounds = starts;
    return S_OK;
}

HRESULT SimplePath::QueryTransformedBoundsQuick(const Transformation2D& transform, DRect& bounds) const noexcept
{
    DRect r;
    struct Visitor
    {
        const Transformation2D& t;
        DRect& r;
        void BeginFigure(const PathElement* e) { r.Include(t.Apply(e->Point())); }
        void Curve(const SimplePathCurve& c, const PathElement*)
        {
            DPoint p[6];
            const int n = c.GetParams(p);
            // An arc's weight, rotation, centre and radii are not points of its hull, so they are
            // left out. With weights from 0 to 1 the arc stays within the triangle of start,
            // control and end, and the start is already in the box.
            if (c.Type() == CurveTypeArc) {
                r.Include(t.Apply(p[4]));
                r.Include(t.Apply(p[5]));
            } else {
                // Starts at 1 because p[0] is the curve's start, included before by BeginFigure or
                // as the end of the preceding curve.
                for (int i = 1; i < n; ++i)
                    r.Include(t.Apply(p[i]));
            }
        }
        void EndFigure(const Detail::FigureInfo&) { }
    } visitor{transform, r};
    Detail::WalkPath(*this, visitor);
    bounds = r;
    return S_OK;
}

// The box is taken as given and holds until Changed or Clear drops it; from then on the bounds
// come from the elements again.
void SimplePath::SetCachedBounds(const DRect& bounds) noexcept
{
    m_CachedBounds = bounds;
    m_BoundsState = BoundsState::CallerSet;
}

bool SimplePath::AreCachedBoundsValid() const noexcept
{
    // With no caller-set box there is nothing that could be wrong, so the answer is true.
    if (m_BoundsState == BoundsState::NotValid)
        return true;
    const DRect exact = ExactBounds(*this);
    if (exact.IsEmpty())
        return true;
    if (m_CachedBounds.IsEmpty())
        return false;
    // The set box may be larger than the exact one but must contain it on all four sides; there is
    // no tolerance.
    return m_CachedBounds.xmin <= exact.xmin && m_CachedBounds.ymin <= exact.ymin && m_CachedBounds.xmax >= exact.xmax
        && m_CachedBounds.ymax >= exact.ymax;
}

void SimplePath::Transform(const Transformation2D& transform) noexcept
{
    DPoint previous{};
    PathElement* e = m_pFirst;
    while (e) {
        // A complete arc group cannot be mapped element by element, because its first three
        // elements hold weight, rotation, centre and radii. Its control and end points are mapped
        // and the ellipse is derived again from them; the weight stays, since an affine map does
        // not alter it.
        if (e->Code() == ELEMENT_ARCTO && Detail::GroupLength(e) == 5) {
            PathElement* g[5] = {e, e->Next(), nullptr, nullptr, nullptr};
            for (int i = 2; i < 5; ++i)
                g[i] = g[i - 1]->Next();
            const DPoint control = transform.Apply(g[3]->Point()), end = transform.Apply(g[4]->Point());
            // previous is the mapped end of the preceding segment, thus the arc's start in the new
            // coordinates. When no ellipse comes out, the control point stands in for the centre
            // and the radii become 0, as in NURBSArcTo.
            const Detail::Ellipse ellipse = Detail::EllipseOfConic(previous, control, end, g[0]->x);
            g[0]->y = ellipse.valid ? ellipse.rotation : 0.0;
            g[1]->x = ellipse.valid ? ellipse.centre.x : control.x;
            g[1]->y = ellipse.valid ? ellipse.centre.y : control.y;
            g[2]->x = ellipse.valid ? ellipse.radii.x : 0.0;
            g[2]->y = ellipse.valid ? ellipse.radii.y : 0.0;
            g[3]->x = control.x;
            g[3]->y = control.y;
            g[4]->x = end.x;
            g[4]->y = end.y;
            previous = end;
            e = g[4]->Next();
            continue;
        }
        previous = transform.Apply(e->Point());
        e->x = previous.x;
        e->y = previous.y;
        e = e->Next();
    }
    // A negative determinant mirrors the path, which turns every ring's direction round; a second
    // mirroring flips the bit back.
    if (transform.Determinant() < 0.0)
        m_Flags ^= PathFlags::kOrientationTurned;
    Changed();
}

// Turns each figure round in place and leaves the figures in their order: move A, line B, line C
// becomes move C, line B, line A. No element is allocated, so this cannot run out of memory.
void SimplePath::Reverse() noexcept
{
    PathElement* first = m_pFirst;
    while (first) {
        PathElement* last = first;
        // Finds the figure's last element: a closing one, or the one before the next move-to or
        // the end of the list.
        while (last->m_pNext && last->m_pNext->Code() != ELEMENT_MOVETO && !last->IsClosing())
            last = last->m_pNext;
        PathElement* after = last->m_pNext;
        if (first != last) {
            const bool closed = last->IsClosing();
            // The close flag is taken off before the swaps, or it would travel to the front with
            // the type; it is put back below on the element that ends the figure.
            last->type &= ~ELEMENT_CLOSEFIGURE;
            // With M for move, L for line and B for Bezier, types M L B B B are swapped to B B B L
            // M. Passing M in at the front then shifts them to M B B B L, so the Bezier now comes
            // first and the line last.
            const std::uint32_t startType = first->type;
            // Reverse the values...
            for (PathElement *a = first, *b = last; a != b && a->m_pPrev != b; a = a->m_pNext, b = b->m_pPrev) {
                std::swap(a->x, b->x);
                std::swap(a->y, b->y);
                std::swap(a->z, b->z);
                std::swap(a->m, b->m);
                std::swap(a->type, b->type);
            }
            // ...then shift the types by one, so each segment keeps its code.
            std::uint32_t carry = startType;
            for (PathElement* e = first; e != after; e = e->m_pNext)
                std::swap(e->type, carry);
            // An arc's parameters came out in reverse order: restore it.
            for (PathElement* e = first->m_pNext; e && e != after;) {
                const int group = Detail::GroupLength(e);
                const int n = group < 0 ? -group : group;
                if (group == 5 && e->Code() == ELEMENT_ARCTO) {
                    // Read backwards, the group holds control, radii, centre, weight with
                    // rotation, and then the new end. Exchanging the outer and inner pairs of the
                    // first four restores the stored order; the end already stands in fifth place.
                    PathElement* g[4] = {e, e->Next(), e->Next()->Next(), e->Next()->Next()->Next()};
                    for (int i = 0; i < 2; ++i) {
                        std::swap(g[i]->x, g[3 - i]->x);
                        std::swap(g[i]->y, g[3 - i]->y);
                        std::swap(g[i]->z, g[3 - i]->z);
                        std::swap(g[i]->m, g[3 - i]->m);
                    }
                }
                for (int i = 0; i < n && e; ++i)
                    e = e->Next();
            }
            if (closed)
                last->type |= ELEMENT_CLOSEFIGURE;
        }
        first = after;
    }
    // Reversal changes the sign of every ring's area, so the orientation bit flips once for the
    // whole path.
    m_Flags ^= PathFlags::kOrientationTurned;
    Changed();
}

HRESULT SimplePath::FlattenPath(double tolerance, bool, bool, bool) noexcept
{
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(tolerance > 0.0))
        return E_INVALIDARG;
    // Finer than a billionth of the path's extent a flattening only adds points that no
    // later step tells apart (the clipper's grid is as fine): a denormal tolerance would
    // give every arc of a path of many its 2^17 points, and millions of pieces to widen.
    tolerance = std::max(tolerance, Detail::DefaultAreaTolerance(*this) * 1e-3);
    // The result is built in a store of its own, so this path is still untouched when memory runs
    // out. Sharing the heap lets MoveAndClear take the elements over without copying.
    SimplePath flat(m_pHeap);
    struct Visitor
    {
        SimplePath& out;
        double tolerance;
        void BeginFigure(const PathElement* e)
        {
            PathElement* added = out.AddElement(ELEMENT_MOVETO, e->Point());
            if (added) {
                added->z = e->z;
                added->m = e->m;
            }
        }
        void Curve(const SimplePathCurve& c, const PathElement*)
        {
            if (out.NotEnoughMemory())
                return;
            c.Flatten(tolerance, [&](DPoint p, double t) {
                const PathElement* last = out.Last();
                // Skips a point equal to the last stored one, so a curve that collapses to its
                // start adds nothing and leaves the bare move-to.
                if (last && last->x == p.x && last->y == p.y)
                    return true;
                PathElement* added = out.AddElement(ELEMENT_LINETO, p);
                if (!added)
                    return false;
                added->z = c.ZAt(t);
                // M runs linearly with the curve parameter, not with the length along the curve.
                added->m = c.StartM() + (c.EndM() - c.StartM()) * t;
                return true;
            });
        }
        void EndFigure(const Detail::FigureInfo& figure)
        {
            if (figure.closed)
                out.CloseFigure();
        }
    } visitor{flat, tolerance};
    Detail::WalkPath(*this, visitor);
    if (flat.NotEnoughMemory())
        return E_OUTOFMEMORY;
    // MoveAndClear overwrites flags and id with those of the flat store, so both are saved first.
    // SetFlags leaves the element code bits alone, which now have to describe lines instead of the
    // former curves.
    const std::uint32_t flags = m_Flags;
    const double gid = m_Gid;
    MoveAndClear(flat);
    SetFlags(flags);
    m_Gid = gid;
    return S_OK;
}

// Coordinates are compared exactly and selection marks are ignored. M values, flags, id and bounds
// play no part, and a NaN coordinate makes a path unequal even to itself.
bool SimplePath::IsEqualTo(const SimplePath& other, bool compareZ) const noexcept
{
    if (m_Count != other.m_Count)
        return false;
    for (const PathElement *a = m_pFirst, *b = other.m_pFirst; a && b; a = a->m_pNext, b = b->m_pNext) {
        if ((a->type & ~ELEMENT_MARKED) != (b->type & ~ELEMENT_MARKED) || a->x != b->x || a->y != b->y)
            return false;
        if (compareZ && a->z != b->z)
            return false;
    }
    return true;
}

// An empty path has no closing element and so gives true.
bool SimplePath::IsEveryFigureOpen() const noexcept
{
    for (const PathElement* e = m_pFirst; e; e = e->m_pNext)
        if (e->IsClosing())
            return false;
    return true;
}

namespace {

// The corners of one figure of 4 points (or 5 with the last on the first),
// axis-aligned after the map within the tolerances.
bool CornersFormRectangle(const DPoint* p, int n, double tolX, double tolY, DRect& rect)
{
    if (n == 5 && std::fabs(p[4].x - p[0].x) <= tolX && std::fabs(p[4].y - p[0].y) <= tolY)
        n = 4;
    if (n != 4)
        return false;
    // An edge must also be longer than the tolerance in its own direction, so a collapsed edge is
    // neither horizontal nor vertical and the figure is refused.
    const auto horizontal
        = [&](DPoint a, DPoint b) { return std::fabs(a.y - b.y) <= tolY && std::fabs(a.x - b.x) > tolX; };
    const auto vertical
        = [&](DPoint a, DPoint b) { return std::fabs(a.x - b.x) <= tolX && std::fabs(a.y - b.y) > tolY; };
    bool alternating = true;
    const bool firstHorizontal = horizontal(p[0], p[1]);
    for (int i = 0; i < 4; ++i) {
        const DPoint a = p[i], b = p[(i + 1) % 4];
        // The first edge fixes the pattern and the others must alternate from it: (0,0), (2,0),
        // (2,1), (0,1) runs horizontal, vertical, horizontal, vertical. Two horizontal edges in a
        // row fail.
        const bool wantHorizontal = (i % 2 == 0) == firstHorizontal;
        alternating = alternating && (wantHorizontal ? horizontal(a, b) : vertical(a, b));
    }
    if (!alternating)
        return false;
    rect.SetFromPoints(p, 4);
    return true;
}

} // namespace

bool SimplePath::IsRectangle(
    const Transformation2D& transform, double toleranceX, double toleranceY, DRect& rect) const noexcept
{
    // The limit of 5 elements also keeps the loop below inside p. Whether the figure is closed is
    // not asked: four corners in an open figure pass.
    if (HasCurves() || m_Count < 4 || m_Count > 5 || FigureCount() != 1)
        return false;
    DPoint p[5];
    int n = 0;
    for (const PathElement* e = m_pFirst; e; e = e->m_pNext)
        p[n++] = transform.Apply(e->Point());
    // The mapped points are tested, so a rectangle turned by a quarter passes and one turned by 30
    // degrees does not. rect is written on success only.
    return CornersFormRectangle(p, n, std::fabs(toleranceX), std::fabs(toleranceY), rect);
}

} // namespace Kestrum
