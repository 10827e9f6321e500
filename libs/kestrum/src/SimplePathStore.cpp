// The curve store's list, figure building and whole-path operations.
#include "Kestrum/CancelTracker.h"
#include "Kestrum/LinearPath.h"
#include "Kestrum/SimplePath.h"

#include "Conic.h"
#include "PathWalk.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace Kestrum {

namespace {

constexpr double kPi = std::numbers::pi;

// The unit-circle point at angle a, mapped onto an ellipse.
struct EllipseMap
{
    DPoint centre;
    // cosR and sinR belong to one rotation angle, and AngleOf divides by the radii; UsableRadii is
    // therefore checked before a map is built from a caller's radii.
    double rx, ry, cosR, sinR;

    // Scales, turns, then shifts. With radii 2 and 1, a quarter turn and the centre at the origin,
    // (1,0) goes to (2,0) and then to (0,2).
    DPoint At(DPoint unit) const
    {
        const double x = unit.x * rx, y = unit.y * ry;
        return {centre.x + x * cosR - y * sinR, centre.y + x * sinR + y * cosR};
    }
    // The parametric angle of a point: the inverse map to the unit circle.
    double AngleOf(DPoint p) const
    {
        const double dx = p.x - centre.x, dy = p.y - centre.y;
        const double x = dx * cosR + dy * sinR, y = -dx * sinR + dy * cosR;
        // Dividing by the radii gives the parametric angle, not the direction seen from the
        // centre: with radii 2 and 1 the point (1.414, 0.707) has 45 degrees, though it is seen at
        // about 26.6.
        return std::atan2(y / ry, x / rx);
    }
};

// NaN fails the > 0 comparisons, so the isfinite tests are there for infinity.
bool UsableRadii(DPoint radii)
{
    return radii.x > 0.0 && radii.y > 0.0 && std::isfinite(radii.x) && std::isfinite(radii.y);
}

// The stored form of an ellipse: radii larger first, the rotation turned by a
// quarter when they had to be exchanged.
struct StoredEllipse
{
    DPoint radii;
    double rotation;
};

// Exchanging the radii and adding a quarter turn describes the same ellipse: radii 1 and 3 at
// angle 0 become 3 and 1 at 90 degrees. Equal radii stay as they are.
StoredEllipse Stored(DPoint radii, double rotation)
{
    if (radii.y > radii.x)
        return {{radii.y, radii.x}, rotation + kPi / 2};
    return {radii, rotation};
}

} // namespace

SimplePath::SimplePath(PathElementAllocator* heap) noexcept
    : m_pHeap(heap ? heap : &PathElementAllocator::Default())
{ }

SimplePath::~SimplePath()
{
    // Clear gives the elements back to their allocator but keeps the tracker, whose reference has
    // to be released separately.
    Clear();
    SetCancelTracker(nullptr);
}

// --- List ---------------------------------------------------------------------

PathElement* SimplePath::NewElement(std::uint32_t type, DPoint point) noexcept
{
    PathElement* raw = m_pHeap->Allocate();
    if (!raw) {
        // The flag stays set until Clear, so a caller may add many elements and ask once at the
        // end whether one of them failed.
        m_bNotEnoughMemory = true;
        return nullptr;
    }
    // The allocator hands out raw memory, so the element is constructed in place; whoever frees
    // one must run its destructor by hand before Release, as Clear and EraseElement do.
    auto* e = new (raw) PathElement();
    e->x = point.x;
    e->y = point.y;
    e->type = type;
    return e;
}

// A null position appends. Just the links and the count are kept here; code flags, open figures
// and bounds are up to the caller.
void SimplePath::LinkBefore(PathElement* position, PathElement* element) noexcept
{
    element->m_pNext = position;
    element->m_pPrev = position ? position->m_pPrev : m_pLast;
    if (element->m_pPrev)
        element->m_pPrev->m_pNext = element;
    else
        m_pFirst = element;
    if (position)
        position->m_pPrev = element;
    else
        m_pLast = element;
    ++m_Count;
}

// Takes the element out of the list without freeing it; its own two pointers keep their old
// values.
void SimplePath::Unlink(PathElement* element) noexcept
{
    if (element->m_pPrev)
        element->m_pPrev->m_pNext = element->m_pNext;
    else
        m_pFirst = element->m_pNext;
    if (element->m_pNext)
        element->m_pNext->m_pPrev = element->m_pPrev;
    else
        m_pLast = element->m_pPrev;
    --m_Count;
}

// Needed after any change other than appending: the kept box can only widen, so it cannot follow a
// point that moved or went away. Caller-set bounds lapse as well.
void SimplePath::Changed() noexcept
{
    m_BoundsState = BoundsState::NotValid;
    m_bPointBoxKept = false;
}

// The steps of the quick bounds' walk, one point at a time: the first point that leaves
// the box non-empty sets it, later ones widen it.
void SimplePath::KeepPoint(DPoint point) noexcept
{
    DRect& r = m_PointBox;
    if (r.IsEmpty()) {
        r.xmin = r.xmax = point.x;
        r.ymin = r.ymax = point.y;
        return;
    }
    r.xmin = std::min(r.xmin, point.x);
    r.xmax = std::max(r.xmax, point.x);
    r.ymin = std::min(r.ymin, point.y);
    r.ymax = std::max(r.ymax, point.y);
}

// Keeps the code bits and the open figure count up to date for an element just appended, and must
// run after linking because it reads m_pPrev. For a move, a line and a closing line the count goes
// 1, 1, 0.
void SimplePath::NoteAdded(const PathElement* e) noexcept
{
    m_Flags |= e->Code();
    const PathElement* prev = e->m_pPrev;
    const bool startsFigure = !prev || e->Code() == ELEMENT_MOVETO || prev->IsClosing();
    if (startsFigure) {
        // An element that both starts and closes its figure never counts as open, so nothing is
        // added or taken away.
        if (!e->IsClosing())
            ++m_OpenFigures;
    } else if (e->IsClosing() && m_OpenFigures > 0) {
        --m_OpenFigures;
    }
}

void SimplePath::RecountCodes() noexcept
{
    // A code bit may stand for many elements, so erasing one cannot simply clear its bit; the
    // whole list is read again. The other flags are kept.
    std::uint32_t codes = 0;
    for (const PathElement* e = m_pFirst; e; e = e->m_pNext)
        codes |= e->Code();
    m_Flags = (m_Flags & ~PathFlags::kCodes) | codes;
}

void SimplePath::RecountOpenFigures() noexcept
{
    std::uint64_t open = 0;
    for (const PathElement* e = m_pFirst; e; e = e->m_pNext) {
        const PathElement* next = e->m_pNext;
        // Counts figures at their ends, whereas NoteAdded counts them at their starts; both take
        // the element after a closing one as the start of a new figure, even when it is no
        // move-to.
        const bool endsFigure = !next || next->Code() == ELEMENT_MOVETO || e->IsClosing();
        if (endsFigure && !e->IsClosing())
            ++open;
    }
    m_OpenFigures = open;
}

// Walks the whole list on each call, as no count of figures is stored.
std::uint64_t SimplePath::FigureCount() const noexcept
{
    std::uint64_t figures = 0;
    for (const PathElement* e = m_pFirst; e; e = e->m_pNext)
        if (!e->m_pPrev || e->Code() == ELEMENT_MOVETO || e->m_pPrev->IsClosing())
            ++figures;
    return figures;
}

void SimplePath::SetFlags(std::uint32_t flags) noexcept
{
    // The code bits tell which elements the list holds, so they are not the caller's to set and
    // survive any value passed in.
    m_Flags = (flags & ~PathFlags::kCodes) | (m_Flags & PathFlags::kCodes);
}

void SimplePath::Clear() noexcept
{
    PathElement* e = m_pFirst;
    while (e) {
        // The successor is read before the element is destroyed and given back.
        PathElement* next = e->m_pNext;
        e->~PathElement();
        m_pHeap->Release(e);
        e = next;
    }
    m_pFirst = m_pLast = nullptr;
    m_Count = 0;
    m_OpenFigures = 0;
    m_Flags = 0;
    m_Gid = 0.0;
    m_BoundsState = BoundsState::NotValid;
    m_CachedBounds.SetEmpty();
    m_PointBox = DRect{};
    // For an empty list the empty box is exact, so from here on the box can be kept again while
    // points are appended.
    m_bPointBoxKept = true;
    m_bNotEnoughMemory = false;
}

PathElement* SimplePath::AddElement(std::uint32_t type, DPoint point) noexcept
{
    PathElement* e = NewElement(type, point);
    if (!e)
        return nullptr;
    // Linked first, because NoteAdded looks at the preceding element to tell whether a figure
    // starts here.
    LinkBefore(nullptr, e);
    NoteAdded(e);
    if (m_bPointBoxKept)
        KeepPoint(point);
    Grown();
    return e;
}

PathElement* SimplePath::InsertElement(PathElement* position, std::uint32_t type, DPoint point) noexcept
{
    if (!position)
        return AddElement(type, point);
    PathElement* e = NewElement(type, point);
    if (!e)
        return nullptr;
    LinkBefore(position, e);
    m_Flags |= e->Code();
    // An element in the middle can split a figure in two, so the open figures are counted afresh.
    // Each insertion before an existing element therefore costs a walk over the list.
    RecountOpenFigures();
    Changed();
    return e;
}

void SimplePath::EraseElement(PathElement* element) noexcept
{
    if (!element)
        return;
    // The element is gone after this call, so a caller walking the list must fetch its successor
    // beforehand. Codes and open figures are both recounted over the whole list.
    Unlink(element);
    element->~PathElement();
    m_pHeap->Release(element);
    RecountCodes();
    RecountOpenFigures();
    Changed();
}

bool SimplePath::RemoveLastMoveTo() noexcept
{
    // Removes one trailing move-to that has no segment yet; a closed one is a finished figure of a
    // single point and stays.
    if (!m_pLast || m_pLast->Code() != ELEMENT_MOVETO || m_pLast->IsClosing())
        return false;
    EraseElement(m_pLast);
    return true;
}

double* SimplePath::LastPoint()
{
    if (!m_pLast)
        throw static_cast<HRESULT>(E_POINTER);
    // The caller may write through the pointer, so the bounds are given up in advance. The kept
    // box stays off after this, and later quick bounds read the elements as they then are.
    Changed();
    return &m_pLast->x;
}

// --- Figure building ------------------------------------------------------------

// The point where the next segment starts, adding the move-to it needs.
bool SimplePath::BeginSegment() noexcept
{
    // Another segment means that the figure no longer is the plain shape the bits may have named.
    m_Flags &= ~PathFlags::kShapeBits;
    // Curves on an empty store start at the origin. LineTo handles the empty store itself, before
    // it gets here.
    if (!m_pLast)
        return AddElement(ELEMENT_MOVETO, {0.0, 0.0}) != nullptr;
    if (m_pLast->IsClosing()) {
        // A closed figure leaves the pen at its start.
        const PathElement* start = m_pLast;
        // Goes back to the closed figure's first element: a move-to, or the element right after
        // another closing one.
        while (start->m_pPrev && start->Code() != ELEMENT_MOVETO && !start->m_pPrev->IsClosing())
            start = start->m_pPrev;
        PathElement* move = AddElement(ELEMENT_MOVETO, start->Point());
        if (move) {
            move->z = start->z;
            move->m = start->m;
        }
        return move != nullptr;
    }
    return true;
}

void SimplePath::MoveTo(DPoint point) noexcept
{
    m_Flags &= ~PathFlags::kShapeBits;
    // Successive move-tos collapse into one: the pending one is overwritten, with Z and M reset to
    // the 0 that a new element would have. As an existing point moves, the bounds must be dropped.
    if (m_pLast && m_pLast->Code() == ELEMENT_MOVETO && !m_pLast->IsClosing()) {
        m_pLast->x = point.x;
        m_pLast->y = point.y;
        m_pLast->z = 0.0;
        m_pLast->m = 0.0;
        Changed();
        return;
    }
    AddElement(ELEMENT_MOVETO, point);
}

void SimplePath::LineTo(DPoint point) noexcept
{
    // On an empty store the first point becomes the move-to, so PolylineTo can be given a whole
    // polyline and starts at its first point, not at the origin.
    if (!m_pLast) {
        m_Flags &= ~PathFlags::kShapeBits;
        AddElement(ELEMENT_MOVETO, point);
        return;
    }
    if (BeginSegment())
        AddElement(ELEMENT_LINETO, point);
}

void SimplePath::BezierTo(DPoint control1, DPoint control2, DPoint end) noexcept
{
    if (!BeginSegment())
        return;
    // A cubic is three elements of the same code, both controls and then the end. The chain stops
    // at the first failed allocation, which the store's memory flag reports.
    if (AddElement(ELEMENT_BEZIERTO, control1) && AddElement(ELEMENT_BEZIERTO, control2))
        AddElement(ELEMENT_BEZIERTO, end);
}

void SimplePath::Bezier2To(DPoint control, DPoint end) noexcept
{
    if (!BeginSegment())
        return;
    if (AddElement(ELEMENT_BEZIER2TO, control))
        AddElement(ELEMENT_BEZIER2TO, end);
}

void SimplePath::NURBSArcToEx(
    double weight, DPoint control, DPoint end, double rotation, DPoint centre, DPoint radii) noexcept
{
    if (!BeginSegment())
        return;
    // NaN is handled apart because std::clamp would pass it through unchanged.
    const double w = std::isnan(weight) ? 0.0 : std::clamp(weight, 0.0, 1.0);
    // These five elements in this order are the stored form of an arc: weight with rotation,
    // centre, radii, control, end. Transform, Reverse and CopyElements rely on it.
    if (AddElement(ELEMENT_ARCTO, {w, rotation}) && AddElement(ELEMENT_ARCTO, centre)
        && AddElement(ELEMENT_ARCTO, radii) && AddElement(ELEMENT_ARCTO, control))
        AddElement(ELEMENT_ARCTO, end);
}

void SimplePath::NURBSArcTo(double weight, DPoint control, DPoint end) noexcept
{
    if (!BeginSegment())
        return;
    const double w = std::isnan(weight) ? 0.0 : std::clamp(weight, 0.0, 1.0);
    // Read after BeginSegment, which may just have added the move-to that the arc starts from.
    const DPoint start = m_pLast->Point();
    const Detail::Ellipse e = Detail::EllipseOfConic(start, control, end, w);
    // NURBSArcToEx calls BeginSegment again; by now the figure is open, so that adds nothing.
    NURBSArcToEx(
        w, control, end, e.valid ? e.rotation : 0.0, e.valid ? e.centre : control, e.valid ? e.radii : DPoint{});
}

bool SimplePath::ArcTo(
    DPoint centre, DPoint radii, DPoint end, double rotation, bool increasingAngle, enumArcType arcType) noexcept
{
    if (!BeginSegment())
        return false;
    if (!UsableRadii(radii) || !std::isfinite(rotation) || !std::isfinite(centre.x) || !std::isfinite(centre.y)) {
        LineTo(end);
        return false;
    }
    const EllipseMap map{centre, radii.x, radii.y, std::cos(rotation), std::sin(rotation)};
    // The angles below use the radii as the caller gave them, the stored elements the exchanged
    // form. Both describe the same ellipse, but the parametric angles of the two differ by a
    // quarter turn when the radii are exchanged.
    const StoredEllipse stored = Stored(radii, rotation);
    const DPoint start = m_pLast->Point();
    const double a0 = map.AngleOf(start), a1 = map.AngleOf(end);
    double sweep = a1 - a0;
    if (!std::isfinite(sweep)) { // an end, a start or radii beyond the numbers
        LineTo(end);
        return false;
    }
    // Brings the sweep to the wanted direction and to one turn at most. From 135 to -135 degrees
    // the difference is -270: increasing makes it 90, decreasing leaves it at -270.
    if (increasingAngle) {
        while (sweep < 0.0)
            sweep += 2 * kPi;
        while (sweep > 2 * kPi)
            sweep -= 2 * kPi;
    } else {
        while (sweep > 0.0)
            sweep -= 2 * kPi;
        while (sweep < -2 * kPi)
            sweep += 2 * kPi;
    }
    // Start and end at the same angle can mean no arc or a full turn. ArcTypeNone takes it as no
    // arc and succeeds without adding anything; any other type gives the whole ellipse.
    if (std::fabs(sweep) < 1e-12 || std::fabs(std::fabs(sweep) - 2 * kPi) < 1e-12) {
        if (arcType == ArcTypeNone)
            return true;
        sweep = increasingAngle ? 2 * kPi : -2 * kPi;
    }
    // A piece spans a quarter turn at most, so its weight cos(step / 2) stays clear of 0 and the
    // control point stays near. 200 degrees is 2.22 quarters and gives 3 pieces; the 1e-9 keeps a
    // quarter with a rounding error from becoming two.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
    const double step = sweep / pieces;
    const double w = std::cos(step / 2);
    for (int i = 0; i < pieces; ++i) {
        // The last piece ends at a0 + sweep itself, so that rounding in step * pieces cannot shift
        // the arc's end.
        const double from = a0 + step * i, to = i + 1 == pieces ? a0 + sweep : a0 + step * (i + 1);
        const double mid = (from + to) / 2;
        // The tangents at both ends of the piece meet at its middle angle, 1 / w from the centre
        // of the unit circle. From 0 to 90 degrees w is 0.7071 and the control is (1,1).
        const DPoint control = map.At({std::cos(mid) / w, std::sin(mid) / w});
        // The end is computed on the ellipse: of an end point that lies off it, only the angle
        // counts.
        const DPoint pieceEnd = map.At({std::cos(to), std::sin(to)});
        NURBSArcToEx(w, control, pieceEnd, stored.rotation, centre, stored.radii);
        if (m_bNotEnoughMemory)
            return false;
    }
    return true;
}

void SimplePath::PolylineTo(const DPoint* points, std::uint64_t count) noexcept
{
    if (!points)
        return;
    for (std::uint64_t i = 0; i < count && !m_bNotEnoughMemory; ++i)
        LineTo(points[i]);
}

void SimplePath::PolyBezierTo(const DPoint* points, std::uint64_t count) noexcept
{
    if (!points)
        return;
    // Takes the points in threes and ignores an incomplete rest: 7 points give two curves and the
    // last point is left out.
    for (std::uint64_t i = 0; i + 3 <= count && !m_bNotEnoughMemory; i += 3)
        BezierTo(points[i], points[i + 1], points[i + 2]);
}

void SimplePath::PolyBezier2To(const DPoint* points, std::uint64_t count) noexcept
{
    if (!points)
        return;
    for (std::uint64_t i = 0; i + 2 <= count && !m_bNotEnoughMemory; i += 2)
        Bezier2To(points[i], points[i + 1]);
}

void SimplePath::CardinalSplineTo(
    const DPoint* points, std::uint64_t count, double tension, bool currentIsFirstKnot, bool closed) noexcept
{
    if (!points || count == 0)
        return;
    FastArray<DPoint, 64> knots;
    // The current point becomes the first knot only while a figure is open. The test before MoveTo
    // below must match this one, or the spline would move away from the point it is to continue.
    if (currentIsFirstKnot && m_pLast && !m_pLast->IsClosing() && !knots.PushBack(m_pLast->Point())) {
        m_bNotEnoughMemory = true;
        return;
    }
    if (!knots.Append(points, count)) {
        m_bNotEnoughMemory = true;
        return;
    }
    const std::uint64_t n = knots.Size();
    if (!(currentIsFirstKnot && m_pLast && !m_pLast->IsClosing()))
        MoveTo(knots[0]);
    m_Flags &= ~PathFlags::kShapeBits;
    // One knot gives no curve; the figure then consists of its starting point, closed if asked
    // for.
    if (n < 2) {
        if (closed)
            CloseFigure();
        return;
    }
    // Gives the neighbours beyond the ends. Closed, the index wraps: with 4 knots -1 becomes 3.
    // Open, it is clamped, so the end knots serve as their own neighbours.
    const auto knot = [&](std::int64_t i) {
        if (closed)
            return knots[static_cast<std::uint64_t>((i % static_cast<std::int64_t>(n) + n) % n)];
        return knots[static_cast<std::uint64_t>(std::clamp<std::int64_t>(i, 0, static_cast<std::int64_t>(n) - 1))];
    };
    // The tangent at a knot is tension times the step from its predecessor to its successor, and a
    // Bezier control lies a third of the tangent away. For knots at x = 0, 3, 6 and tension 0.5
    // the controls around the middle knot are 2 and 4, on opposite sides at equal distance, so the
    // join is smooth.
    const double k = tension / 3.0;
    // A closed spline has one segment more, from the last knot back to the first.
    const std::int64_t segments = static_cast<std::int64_t>(closed ? n : n - 1);
    for (std::int64_t i = 0; i < segments && !m_bNotEnoughMemory; ++i) {
        const DPoint p0 = knot(i), p1 = knot(i + 1);
        const DPoint c1 = p0 + (p1 - knot(i - 1)) * k;
        const DPoint c2 = p1 - (knot(i + 2) - p0) * k;
        BezierTo(c1, c2, p1);
    }
    if (closed)
        CloseFigure();
}

void SimplePath::CloseFigure() noexcept
{
    // Sets a flag on the last element and adds no line; an empty store or an already closed figure
    // is left alone, so calling it twice does no harm.
    if (!m_pLast || m_pLast->IsClosing())
        return;
    m_pLast->type |= ELEMENT_CLOSEFIGURE;
    if (m_OpenFigures > 0)
        --m_OpenFigures;
    Grown();
}

void SimplePath::CloseAllOpenFigures() noexcept
{
    for (PathElement* e = m_pFirst; e; e = e->m_pNext) {
        const PathElement* next = e->m_pNext;
        // An open figure ends before a move-to or at the end of the list. A figure that is closed
        // already just gets the same bit again.
        if (!next || next->Code() == ELEMENT_MOVETO)
            e->type |= ELEMENT_CLOSEFIGURE;
    }
    m_OpenFigures = 0;
    Grown();
}

bool SimplePath::AddEllipse(DPoint centre, DPoint radii, double rotation, bool negativeArea) noexcept
{
    if (!UsableRadii(radii) || !std::isfinite(rotation))
        return false;
    m_Flags &= ~PathFlags::kShapeBits;
    const EllipseMap map{centre, radii.x, radii.y, std::cos(rotation), std::sin(rotation)};
    const StoredEllipse stored = Stored(radii, rotation);
    const double w = std::sqrt(0.5);
    // AddElement is used rather than MoveTo, so a pending move-to before the ellipse is not
    // overwritten.
    AddElement(ELEMENT_MOVETO, map.At({1.0, 0.0}));
    for (int i = 1; i <= 4 && !m_bNotEnoughMemory; ++i) {
        const double to = (negativeArea ? -1.0 : 1.0) * i * kPi / 2;
        // The middle angle lies an eighth of a turn before the quarter's end, whichever way the
        // ellipse runs; the control point is then found as in ArcTo.
        const double mid = to - (negativeArea ? -1.0 : 1.0) * kPi / 4;
        // The fourth quarter ends on the very expression the figure started with, since the cosine
        // and sine of a computed full turn need not give exactly 1 and 0.
        NURBSArcToEx(w, map.At({std::cos(mid) / w, std::sin(mid) / w}),
            i == 4 ? map.At({1.0, 0.0}) : map.At({std::cos(to), std::sin(to)}), stored.rotation, centre, stored.radii);
    }
    CloseFigure();
    m_Flags &= ~PathFlags::kShapeBits;
    return !m_bNotEnoughMemory;
}

bool SimplePath::AddPie(const DRect& rect, double startAngle, double sweepAngle, bool negativeArea) noexcept
{
    if (rect.IsEmpty() || !std::isfinite(startAngle) || !std::isfinite(sweepAngle))
        return false;
    const DPoint centre{(rect.xmin + rect.xmax) / 2, (rect.ymin + rect.ymax) / 2};
    DPoint radii{std::fabs(rect.Width()) / 2, std::fabs(rect.Height()) / 2};
    if (!UsableRadii(radii))
        return false;
    m_Flags &= ~PathFlags::kShapeBits;
    const StoredEllipse stored = Stored(radii, 0.0);
    const double sign = negativeArea ? -1.0 : 1.0;
    // More than a full turn either way would cover the same sector twice.
    sweepAngle = std::clamp(sweepAngle, -2 * kPi, 2 * kPi);
    const EllipseMap map{centre, radii.x, radii.y, 1.0, 0.0};
    // A negative area negates the angles, so the pie is mirrored about the horizontal axis: 30
    // degrees with a sweep of 60 runs from -30 to -90.
    const double a0 = sign * startAngle, sweep = sign * sweepAngle;
    AddElement(ELEMENT_MOVETO, centre);
    AddElement(ELEMENT_LINETO, map.At({std::cos(a0), std::sin(a0)}));
    // A zero sweep leaves the centre and one point of the rim, closed, and still counts as
    // success.
    if (sweep != 0.0) {
        const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
        const double step = sweep / pieces, w = std::cos(step / 2);
        for (int i = 0; i < pieces && !m_bNotEnoughMemory; ++i) {
            const double to = a0 + step * (i + 1), mid = to - step / 2;
            NURBSArcToEx(w, map.At({std::cos(mid) / w, std::sin(mid) / w}), map.At({std::cos(to), std::sin(to)}),
                stored.rotation, centre, stored.radii);
        }
    }
    CloseFigure();
    m_Flags &= ~PathFlags::kShapeBits;
    return !m_bNotEnoughMemory;
}

void SimplePath::AddRect(const DRect& rect, bool negativeArea) noexcept
{
    m_Flags &= ~PathFlags::kShapeBits;
    const DPoint corners[4]
        = {{rect.xmin, rect.ymin}, {rect.xmax, rect.ymin}, {rect.xmax, rect.ymax}, {rect.xmin, rect.ymax}};
    AddElement(ELEMENT_MOVETO, corners[0]);
    // Both directions start at the first corner; 4 - i visits the others as 3, 2, 1 in place of 1,
    // 2, 3, which reverses the ring.
    for (int i = 1; i < 4; ++i)
        AddElement(ELEMENT_LINETO, corners[negativeArea ? 4 - i : i]);
    CloseFigure();
}

void SimplePath::AddRoundRect(const DRect& rect, double cornerWidth, double cornerHeight, bool negativeArea) noexcept
{
    // The corner sizes are full widths and heights of the corner ellipse, so they are halved, and
    // then held to half the rectangle: in 10 by 4, corners of 6 by 6 get radii 3 and 2.
    const double rx = std::min(std::fabs(cornerWidth) / 2, std::fabs(rect.Width()) / 2);
    const double ry = std::min(std::fabs(cornerHeight) / 2, std::fabs(rect.Height()) / 2);
    // Without a usable radius in both directions the corners are sharp and a plain rectangle is
    // added.
    if (!(rx > 0.0) || !(ry > 0.0)) {
        AddRect(rect, negativeArea);
        return;
    }
    m_Flags &= ~PathFlags::kShapeBits;
    // Counter-clockwise (positive area): bottom edge, right, top, left, each
    // followed by the corner's quarter ellipse.
    const double x0 = std::min(rect.xmin, rect.xmax), x1 = std::max(rect.xmin, rect.xmax);
    const double y0 = std::min(rect.ymin, rect.ymax), y1 = std::max(rect.ymin, rect.ymax);
    struct Corner
    {
        DPoint centre;
        // The angle at which the corner's quarter begins when running counter-clockwise; it ends a
        // quarter turn later.
        double from;
    };
    const Corner corners[4] = {{{x1 - rx, y0 + ry}, -kPi / 2}, {{x1 - rx, y1 - ry}, 0.0}, {{x0 + rx, y1 - ry}, kPi / 2},
        {{x0 + rx, y0 + ry}, kPi}};
    const double w = std::sqrt(0.5);
    const DPoint radii{std::max(rx, ry), std::min(rx, ry)};
    const double rotation = rx >= ry ? 0.0 : kPi / 2;
    const auto at = [&](const Corner& c, double a) {
        return DPoint{c.centre.x + rx * std::cos(a), c.centre.y + ry * std::sin(a)};
    };
    if (!negativeArea) {
        AddElement(ELEMENT_MOVETO, {x0 + rx, y0});
        for (const Corner& c : corners) {
            AddElement(ELEMENT_LINETO, at(c, c.from));
            const double mid = c.from + kPi / 4, to = c.from + kPi / 2;
            // at(c, mid) lies on the ellipse; stretching its offset from the centre by 1 / w moves
            // it to the point where the end tangents meet.
            NURBSArcToEx(w, c.centre + (at(c, mid) - c.centre) * (1 / w), at(c, to), rotation, c.centre, radii);
        }
    } else {
        AddElement(ELEMENT_MOVETO, {x0 + rx, y0});
        // Runs the corners backwards, each from its end angle to its start. The first one, corner
        // 3, begins exactly at the move-to, so it needs no line before it; the bottom edge is left
        // to CloseFigure.
        for (int i = 3; i >= 0; --i) {
            const Corner& c = corners[i];
            const double to = c.from, from = c.from + kPi / 2, mid = c.from + kPi / 4;
            if (i != 3)
                AddElement(ELEMENT_LINETO, at(c, from));
            NURBSArcToEx(w, c.centre + (at(c, mid) - c.centre) * (1 / w), at(c, to), rotation, c.centre, radii);
        }
    }
    CloseFigure();
    m_Flags &= ~PathFlags::kShapeBits;
}

// --- Whole paths ----------------------------------------------------------------

namespace {

// Copies the elements of source (count of them, so that a store may append
// itself) into target, mapping points; arcs get their ellipse re-derived.
void CopyElements(SimplePath& target, const SimplePath& source, std::uint64_t count, const Transformation2D* transform)
{
    const PathElement* e = source.First();
    DPoint previous{};
    for (std::uint64_t i = 0; i < count && e && !target.NotEnoughMemory(); ++i) {
        if (transform && e->Code() == ELEMENT_ARCTO && Detail::GroupLength(e) == 5) {
            const PathElement* g[5] = {e, e->Next(), e->Next()->Next(), nullptr, nullptr};
            g[3] = g[2]->Next();
            g[4] = g[3]->Next();
            const DPoint p0 = previous, p1 = transform->Apply(g[3]->Point()), p2 = transform->Apply(g[4]->Point());
            const Detail::Ellipse ellipse = Detail::EllipseOfConic(p0, p1, p2, g[0]->x);
            const DPoint params[5] = {{g[0]->x, ellipse.valid ? ellipse.rotation : 0.0},
                ellipse.valid ? ellipse.centre : p1, ellipse.valid ? ellipse.radii : DPoint{}, p1, p2};
            for (int k = 0; k < 5 && i < count; ++k, ++i) {
                PathElement* added = target.AddElement(g[k]->type & ~ELEMENT_MARKED, params[k]);
                if (!added)
                    return;
                added->z = g[k]->z;
                added->m = g[k]->m;
            }
            previous = p2;
            e = g[4]->Next();
            // The inner loop has already counted all elements of the group and the outer loop adds
            // one more on continue, so one is taken back.
            --i;
            continue;
        }
        const DPoint p = transform ? transform->Apply(e->Point()) : e->Point();
        PathElement* added = target.AddElement(e->type, p);
        if (!added)
            return;
        added->z = e->z;
        added->m = e->m;
        previous = p;
        e = e->Next();
    }
}

} // namespace

void SimplePath::AddPath(const SimplePath& source, const Transformation2D* transform) noexcept
{
    m_Flags &= ~PathFlags::kShapeBits;
    // The count is taken before copying begins. When a path is added to itself, the elements
    // appended meanwhile would otherwise be copied on and on.
    CopyElements(*this, source, source.ElementCount(), transform);
}

void SimplePath::AddPath(const LinearPath& source, const Transformation2D* transform) noexcept
{
    m_Flags &= ~PathFlags::kShapeBits;
    const DPoint* points = source.Points();
    const double* z = source.Zs();
    const double* m = source.Ms();
    for (std::uint32_t f = 0; f < source.FigureCount() && !m_bNotEnoughMemory; ++f) {
        const std::uint32_t first = source.FigureStart(f), n = source.GetFigurePointCount(f);
        for (std::uint32_t i = 0; i < n; ++i) {
            const DPoint p = transform ? transform->Apply(points[first + i]) : points[first + i];
            // Each figure's first point becomes a move-to of its own, even when the figure added
            // before it was left open.
            PathElement* e = AddElement(i == 0 ? ELEMENT_MOVETO : ELEMENT_LINETO, p);
            if (!e)
                return;
            // Paths without Z or M hand out a null array, and their points get 0.
            e->z = z ? z[first + i] : 0.0;
            e->m = m ? m[first + i] : 0.0;
        }
        if (n > 0 && source.IsFigureClosed(f))
            CloseFigure();
    }
}

void SimplePath::PathTo(const SimplePath& source) noexcept
{
    if (source.IsEmpty())
        return;
    m_Flags &= ~PathFlags::kShapeBits;
    // Only an open figure can be continued; after a closed one, or on an empty store, the source
    // is copied with its move-to intact.
    const bool continues = m_pLast && !m_pLast->IsClosing();
    const std::uint64_t count = source.ElementCount();
    const PathElement* first = source.First();
    if (continues && first->Code() == ELEMENT_MOVETO) {
        // The first move-to becomes a line from the current point.
        PathElement* e = AddElement(ELEMENT_LINETO | (first->type & ELEMENT_CLOSEFIGURE), first->Point());
        if (!e)
            return;
        e->z = first->z;
        e->m = first->m;
        SimplePath rest(m_pHeap);
        CopyElements(rest, source, count, nullptr);
        if (rest.NotEnoughMemory()) {
            m_bNotEnoughMemory = true;
            return;
        }
        // Its first move-to is already here as a line, so the copy drops it and the rest is linked
        // on: a path ending at (5,5), joined by move (1,1), line (2,2), gets the lines (1,1) and
        // (2,2).
        rest.EraseElement(rest.First());
        MovePathToEnd(rest);
        return;
    }
    CopyElements(*this, source, count, nullptr);
}

void SimplePath::PathTo(const LinearPath& source) noexcept
{
    SimplePath copy(m_pHeap);
    copy.AddPath(source, nullptr);
    if (copy.NotEnoughMemory()) {
        m_bNotEnoughMemory = true;
        return;
    }
    PathTo(copy);
}

void SimplePath::MovePathToEnd(SimplePath& source) noexcept
{
    if (&source == this || source.IsEmpty())
        return;
    m_Flags &= ~PathFlags::kShapeBits;
    // An element must go back to the allocator it came from, so between different heaps the
    // elements are copied, and the source is emptied only once all of them have arrived.
    if (source.m_pHeap != m_pHeap) {
        CopyElements(*this, source, source.ElementCount(), nullptr);
        if (!m_bNotEnoughMemory)
            source.Clear();
        return;
    }
    // Noted before Changed below clears the flag. The two boxes may be combined only when both are
    // still exact.
    const bool keep = m_bPointBoxKept && source.m_bPointBoxKept;
    if (keep) {
        // Adding the source's points one by one takes the same steps as the walk in
        // QuickGetBounds, so the kept box agrees with it.
        if (m_PointBox.IsEmpty())
            m_PointBox = source.m_PointBox;
        else
            for (const PathElement* e = source.m_pFirst; e; e = e->m_pNext)
                KeepPoint(e->Point());
    }
    PathElement* first = source.m_pFirst;
    first->m_pPrev = m_pLast;
    if (m_pLast)
        m_pLast->m_pNext = first;
    else
        m_pFirst = first;
    m_pLast = source.m_pLast;
    m_Count += source.m_Count;
    m_Flags |= source.ElementTypes();
    // The source must let go of the elements before its Clear, which would otherwise destroy those
    // now linked here.
    source.m_pFirst = source.m_pLast = nullptr;
    source.m_Count = 0;
    source.Clear();
    // The counts cannot just be added: when the source does not begin with a move-to, its first
    // elements continue a figure left open here.
    RecountOpenFigures();
    Changed();
    // Changed was called to drop caller-set bounds, but the point box has been brought up to date
    // above, so its state is put back.
    m_bPointBoxKept = keep;
}

void SimplePath::MoveAndClear(SimplePath& source) noexcept
{
    if (&source == this)
        return;
    // Whatever this store held is released first. Flags, id and bounds then come from the source
    // as well; the tracker stays with its store.
    Clear();
    if (source.m_pHeap != m_pHeap) {
        source.CopyTo(*this);
        if (!m_bNotEnoughMemory)
            source.Clear();
        return;
    }
    m_pFirst = source.m_pFirst;
    m_pLast = source.m_pLast;
    m_Count = source.m_Count;
    m_OpenFigures = source.m_OpenFigures;
    m_Flags = source.m_Flags;
    m_Gid = source.m_Gid;
    m_BoundsState = source.m_BoundsState;
    m_CachedBounds = source.m_CachedBounds;
    m_PointBox = source.m_PointBox;
    m_bPointBoxKept = source.m_bPointBoxKept;
    // As in MovePathToEnd, the links are cut first so that clearing the source does not free the
    // elements taken over.
    source.m_pFirst = source.m_pLast = nullptr;
    source.m_Count = 0;
    source.Clear();
}

void SimplePath::CopyTo(SimplePath& target) const noexcept
{
    if (&target == this)
        return;
    target.Clear();
    // The copy uses the target's own allocator, and its point box builds up again as the elements
    // are added.
    CopyElements(target, *this, m_Count, nullptr);
    target.m_Flags = m_Flags;
    target.m_Gid = m_Gid;
    if (!target.m_bNotEnoughMemory) {
        target.m_BoundsState = m_BoundsState;
        target.m_CachedBounds = m_CachedBounds;
    } else {
        // A copy that broke off holds fewer elements than the flags just taken over may claim, so
        // the codes are read from what is there. Caller-set bounds are not passed on either.
        target.RecountCodes();
    }
}

void SimplePath::Swap(SimplePath& other) noexcept
{
    if (&other == this)
        return;
    // The heaps must change places together with the lists, so that each element is still released
    // to its own allocator. The tracker pointers swap without AddRef or Release, as each reference
    // merely changes its holder.
    std::swap(m_pHeap, other.m_pHeap);
    std::swap(m_pFirst, other.m_pFirst);
    std::swap(m_pLast, other.m_pLast);
    std::swap(m_Count, other.m_Count);
    std::swap(m_OpenFigures, other.m_OpenFigures);
    std::swap(m_Flags, other.m_Flags);
    std::swap(m_BoundsState, other.m_BoundsState);
    std::swap(m_bNotEnoughMemory, other.m_bNotEnoughMemory);
    std::swap(m_CachedBounds, other.m_CachedBounds);
    std::swap(m_PointBox, other.m_PointBox);
    std::swap(m_bPointBoxKept, other.m_bPointBoxKept);
    std::swap(m_Gid, other.m_Gid);
    std::swap(m_pTracker, other.m_pTracker);
}

// --- Z, M, tracker ----------------------------------------------------------------

bool SimplePath::AddZs(bool setValue, double value) noexcept
{
    // A path that already has Z values keeps them, and value is ignored; the result is true either
    // way.
    if (IsZAware())
        return true;
    m_Flags |= PathFlags::kZAware;
    for (PathElement* e = m_pFirst; e; e = e->m_pNext)
        e->z = setValue ? value : 0.0;
    return true;
}

// The stored values are zeroed too, so that nothing old is left in the elements once the flag is
// gone.
void SimplePath::DropZs() noexcept
{
    m_Flags &= ~PathFlags::kZAware;
    for (PathElement* e = m_pFirst; e; e = e->m_pNext)
        e->z = 0.0;
}

bool SimplePath::AddMs(bool setValue, double value) noexcept
{
    if (IsMAware())
        return true;
    m_Flags |= PathFlags::kMAware;
    for (PathElement* e = m_pFirst; e; e = e->m_pNext)
        e->m = setValue ? value : 0.0;
    return true;
}

void SimplePath::DropMs() noexcept
{
    m_Flags &= ~PathFlags::kMAware;
    for (PathElement* e = m_pFirst; e; e = e->m_pNext)
        e->m = 0.0;
}

void SimplePath::SetCancelTracker(CancelTracker* tracker) noexcept
{
    // Taken before the old reference is released: if the same tracker is set again and this store
    // holds its last reference, releasing first would destroy it.
    if (tracker)
        tracker->AddRef();
    if (m_pTracker)
        m_pTracker->Release();
    m_pTracker = tracker;
}

} // namespace Kestrum
