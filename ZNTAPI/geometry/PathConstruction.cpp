// Building and editing a path: figures, segments, whole shapes, raw elements and
// appending other paths. All of it needs the curve form.
#include "geometry/PathStructure.h"
#include "geometry/ZNTPath.h"

#include <algorithm>
#include <cmath>

namespace ZNT {

using Kestrum::DPoint;
using Kestrum::DRect;
namespace PathFlags = Kestrum::PathFlags;

namespace {

// |x| and |y|, the larger first (x stays first on equality).
DPoint OrderedRadii(DPoint radii, bool* exchanged = nullptr)
{
    // Signs are dropped and the order may change: {-3, 5} becomes {5, 3} with exchanged set to
    // true, while {4, -4} becomes {4, 4} with false.
    const double rx = std::fabs(radii.x);
    const double ry = std::fabs(radii.y);
    if (exchanged)
        *exchanged = ry > rx;
    return ry > rx ? DPoint{ry, rx} : DPoint{rx, ry};
}

} // namespace

// A segment begins its own figure at the pending start: when one is pending, and
// also on an empty store or after a closed figure, where the start is the origin
// unless a MoveTo set it.
void ZNTPath::EmitPendingStart() noexcept
{
    const Kestrum::PathElement* last = m_SimplePath.Last();
    // Nothing to do while a figure is open and no start is pending; the segment then continues
    // from the last element.
    if (!m_bStartPending && last && !last->IsClosing())
        return;
    m_SimplePath.MoveTo(m_ptStart);
    // Leaving here keeps the recorded start and its pending flag, since no start element was
    // stored.
    if (m_SimplePath.NotEnoughMemory())
        return;
    Kestrum::PathElement* start = m_SimplePath.Last();
    // Z and M are written only if the store carries them; otherwise the recorded values are
    // dropped below.
    if (m_SimplePath.IsZAware())
        start->z = m_dStartZ;
    if (m_SimplePath.IsMAware())
        start->m = m_dStartM;
    // Reset so that an old start is not used twice. After MoveTo(5, 5), LineTo and CloseFigure, a
    // LineTo(1, 1) starts its figure at (0, 0), not at (5, 5).
    m_ptStart = {};
    m_dStartZ = 0.0;
    m_dStartM = 0.0;
    m_bStartPending = false;
}

// Relies on the store remembering a failed allocation, so one question after several additions is
// enough.
HRESULT ZNTPath::SegmentResult() const noexcept
{
    return m_SimplePath.NotEnoughMemory() ? E_OUTOFMEMORY : S_OK;
}

// The common frame of the segment methods: lock, emit the start, run the operation, drop the shape
// bits. The operation does not run if the start could not be stored, and a shortage of memory
// takes precedence over its own result. Callers must have checked the form and their arguments
// before.
template <class Operation> HRESULT ZNTPath::Segment(Operation&& operation)
{
    const std::scoped_lock lock(Mutex());
    EmitPendingStart();
    if (m_SimplePath.NotEnoughMemory())
        return E_OUTOFMEMORY;
    const HRESULT hr = operation();
    // A store that has gained a segment no longer matches the shape recorded for it.
    m_SimplePath.ClearShapeBits();
    return m_SimplePath.NotEnoughMemory() ? E_OUTOFMEMORY : hr;
}

HRESULT ZNTPath::MoveTo(const DPoint* point)
{
    RETURN_IF_NULL(point);
    return MoveToXYZ(point->x, point->y, 0.0);
}

HRESULT ZNTPath::MoveToXY(double x, double y)
{
    return MoveToXYZ(x, y, 0.0);
}

// Only records the start; no element is stored until a segment follows. A second MoveTo before
// that replaces the first, and one at the very end leaves no trace in the store.
HRESULT ZNTPath::MoveToXYZ(double x, double y, double z)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    m_ptStart = {x, y};
    m_dStartZ = z;
    m_dStartM = 0.0;
    m_bStartPending = true;
    return S_OK;
}

HRESULT ZNTPath::CloseFigure()
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    // The next figure has no segment yet, so there is nothing to close. An earlier figure that a
    // MoveTo left open stays open; CloseAllOpenFigures reaches that one.
    if (m_bStartPending)
        return S_OK;
    const std::scoped_lock lock(Mutex());
    m_SimplePath.CloseFigure();
    // The closed figure takes no more segments; the next one begins at the recorded start, which
    // is the origin unless a MoveTo follows.
    m_bStartPending = true;
    return S_OK;
}

// Accepts both forms, unlike CloseFigure; the pending start matters only to the curve form.
HRESULT ZNTPath::CloseAllOpenFigures()
{
    if (m_bLinear) {
        m_LinearPath.CloseAllFigures();
        return S_OK;
    }
    const std::scoped_lock lock(Mutex());
    m_SimplePath.CloseAllOpenFigures();
    m_bStartPending = true;
    return S_OK;
}

HRESULT ZNTPath::LineTo(const DPoint* point)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    RETURN_IF_NULL(point);
    return Segment([&] {
        m_SimplePath.LineTo(*point);
        return S_OK;
    });
}

HRESULT ZNTPath::LineToXY(double x, double y)
{
    const DPoint point{x, y};
    return LineTo(&point);
}

// Changes the height of the last stored point, or of the pending start, which is stored first for
// this. A store without Z answers S_FALSE and stays unchanged.
HRESULT ZNTPath::put_CurrentZ(double z)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    if (!m_SimplePath.IsZAware())
        return S_FALSE;
    const std::scoped_lock lock(Mutex());
    // Only a pending start is emitted here: with neither it nor an element there is
    // no point to take the value.
    if (m_bStartPending)
        EmitPendingStart();
    if (m_SimplePath.NotEnoughMemory())
        return E_OUTOFMEMORY;
    if (m_SimplePath.IsEmpty())
        return E_POINTER;
    m_SimplePath.Last()->z = z;
    m_SimplePath.ClearShapeBits();
    return S_OK;
}

// The form is checked before the pointers, so a linear path reports its form even when an argument
// is null.
HRESULT ZNTPath::BezierTo(const DPoint* control1, const DPoint* control2, const DPoint* end)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    RETURN_HR_IF(E_POINTER, !control1 || !control2 || !end);
    return Segment([&] {
        m_SimplePath.BezierTo(*control1, *control2, *end);
        return S_OK;
    });
}

HRESULT ZNTPath::Bezier2To(const DPoint* control, const DPoint* end)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    RETURN_HR_IF(E_POINTER, !control || !end);
    return Segment([&] {
        m_SimplePath.Bezier2To(*control, *end);
        return S_OK;
    });
}

HRESULT ZNTPath::NURBSArcTo(double weight, const DPoint* control, const DPoint* end)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    RETURN_HR_IF(E_POINTER, !control || !end);
    return Segment([&] {
        m_SimplePath.NURBSArcTo(weight, *control, *end);
        return S_OK;
    });
}

// The larger radius goes first. Radii {2, 5} are drawn as {5, 2} with the rotation as given, and
// the answer is S_FALSE, which is also what an arc that was not drawn gets.
HRESULT ZNTPath::ArcTo(const DPoint* point1, const DPoint* radii, const DPoint* point2, double rotation,
    VARIANT_BOOL direction, Kestrum::SimplePath::enumArcType arcType)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    RETURN_HR_IF(E_POINTER, !point1 || !radii || !point2);
    bool exchanged = false;
    const DPoint ordered = OrderedRadii(*radii, &exchanged);
    return Segment([&] {
        const bool drawn = m_SimplePath.ArcTo(*point1, ordered, *point2, rotation, direction != VARIANT_FALSE, arcType);
        return drawn && !exchanged ? S_OK : S_FALSE;
    });
}

// Both radii are equal, so ArcTo does not exchange them and S_FALSE can only mean that nothing was
// drawn. A radius of -3 counts as 3. The points are checked in ArcTo.
HRESULT ZNTPath::CircularArcTo(const DPoint* point1, double radius, const DPoint* point2, VARIANT_BOOL direction,
    Kestrum::SimplePath::enumArcType arcType)
{
    const DPoint radii{std::fabs(radius), std::fabs(radius)};
    return ArcTo(point1, &radii, point2, 0.0, direction, arcType);
}

HRESULT ZNTPath::PolylineTo(const DPoint* points, LONG count)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    // A missing or empty list is no error. It returns before Segment, so a pending start stays
    // pending instead of becoming a figure without segments.
    if (!points || count < 1)
        return S_OK;
    return Segment([&] {
        m_SimplePath.PolylineTo(points, static_cast<std::uint64_t>(count));
        return S_OK;
    });
}

HRESULT ZNTPath::PolyBezierTo(const DPoint* points, LONG count)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    if (!points || count < 1)
        return S_OK;
    // Each cubic curve takes two control points and an end: 6 points make two curves, while 7 are
    // refused before anything is stored.
    RETURN_HR_IF(ZNT_E_MALFORMED_ARGUMENT, count % 3 != 0);
    return Segment([&] {
        m_SimplePath.PolyBezierTo(points, static_cast<std::uint64_t>(count));
        return S_OK;
    });
}

HRESULT ZNTPath::PolyBezier2To(const DPoint* points, LONG count)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    if (!points || count < 1)
        return S_OK;
    // A quadratic curve takes one control point and an end, so the count must be even.
    RETURN_HR_IF(ZNT_E_MALFORMED_ARGUMENT, count % 2 != 0);
    return Segment([&] {
        m_SimplePath.PolyBezier2To(points, static_cast<std::uint64_t>(count));
        return S_OK;
    });
}

HRESULT ZNTPath::CardinalSplineTo(
    const DPoint* points, LONG count, double tension, VARIANT_BOOL flag, VARIANT_BOOL closed)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    if (!points || count < 1)
        return S_OK;
    const HRESULT hr = Segment([&] {
        m_SimplePath.CardinalSplineTo(
            points, static_cast<std::uint64_t>(count), tension, flag != VARIANT_FALSE, closed != VARIANT_FALSE);
        return S_OK;
    });
    // After a closed spline the next segment begins a new figure; after an open one it continues
    // from the spline's end.
    m_bStartPending = closed != VARIANT_FALSE;
    return hr;
}

// p[0] is the start and is read only when moveToStart is set; otherwise the curve continues the
// current figure and p[0] is ignored. The curve type decides how many of the following points are
// read.
HRESULT ZNTPath::AddCurve(const tovuZNTCurveParams* curve, VARIANT_BOOL moveToStart)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    RETURN_IF_NULL(curve);
    const std::scoped_lock lock(Mutex());
    const DPoint* p = curve->point;
    // Stores the start directly and does not look at one recorded by an earlier MoveTo.
    if (moveToStart != VARIANT_FALSE)
        m_SimplePath.MoveTo(p[0]);
    else
        EmitPendingStart();
    switch (curve->type) {
    case Kestrum::CurveTypeLine:
        m_SimplePath.LineTo(p[1]);
        break;
    case Kestrum::CurveTypeCubic:
        m_SimplePath.BezierTo(p[1], p[2], p[3]);
        break;
    case Kestrum::CurveTypeQuadratic:
        m_SimplePath.Bezier2To(p[1], p[2]);
        break;
    case Kestrum::CurveTypeArc:
        // The arc keeps two scalars in the coordinates of p[1]: x goes in as the first argument
        // and y as the fourth. The remaining arguments are the points p[2] to p[5].
        m_SimplePath.NURBSArcToEx(p[1].x, p[4], p[5], p[1].y, p[2], p[3]);
        break;
    default:
        return E_INVALIDARG;
    }
    // The direct MoveTo above does not touch this flag. Left set, it would make the next segment
    // start a new figure instead of continuing from this curve.
    m_bStartPending = false;
    m_SimplePath.ClearShapeBits();
    return SegmentResult();
}

// S_FALSE means that nothing was drawn. Unlike ArcTo, this does not report that the radii were
// exchanged.
HRESULT ZNTPath::AddEllipse(const DPoint* center, const DPoint* radii, double rotation)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    RETURN_HR_IF(E_POINTER, !center || !radii);
    const std::scoped_lock lock(Mutex());
    const bool drawn = m_SimplePath.AddEllipse(*center, OrderedRadii(*radii), rotation, true);
    // The ellipse is a figure of its own, so a following segment must not be attached to it.
    m_bStartPending = true;
    if (m_SimplePath.NotEnoughMemory())
        return E_OUTOFMEMORY;
    return drawn ? S_OK : S_FALSE;
}

HRESULT ZNTPath::AddCircle(const DPoint* center, double radius)
{
    const DPoint radii{std::fabs(radius), std::fabs(radius)};
    return AddEllipse(center, &radii, 0.0);
}

// Angles pass to the store as they are. S_FALSE and the pending start follow the same rules as in
// AddEllipse.
HRESULT ZNTPath::AddPie(const DRect* rect, double startAngle, double sweepAngle)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    RETURN_IF_NULL(rect);
    const std::scoped_lock lock(Mutex());
    const bool drawn = m_SimplePath.AddPie(*rect, startAngle, sweepAngle, true);
    m_bStartPending = true;
    if (m_SimplePath.NotEnoughMemory())
        return E_OUTOFMEMORY;
    return drawn ? S_OK : S_FALSE;
}

HRESULT ZNTPath::AddPolygon(const DPoint* points, LONG count)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    // An empty list is accepted silently here, whereas one or two points get S_FALSE from
    // AddPolygonImpl.
    if (!points || count < 1)
        return S_OK;
    return AddPolygonImpl(points, count, false);
}

HRESULT ZNTPath::AddPolygonReversed(const DPoint* points, LONG count)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    if (!points || count < 1)
        return S_OK;
    return AddPolygonImpl(points, count, true);
}

// Adds the points as one closed figure, in the given order or backwards. Fewer than three points
// enclose no area, so they add nothing and answer S_FALSE. Callers have checked the form and the
// pointer.
HRESULT ZNTPath::AddPolygonImpl(const DPoint* points, LONG count, bool reversed)
{
    if (count < 3)
        return S_FALSE;
    const std::scoped_lock lock(Mutex());
    m_SimplePath.InvalidateCachedBounds();
    m_SimplePath.ClearShapeBits();
    const auto n = static_cast<std::size_t>(count);
    if (reversed) {
        m_SimplePath.MoveTo(points[n - 1]);
        // The condition lowers i before the body runs. With n = 4 the figure starts at point 3 and
        // the loop visits 2, 1 and 0, which also works for the unsigned index.
        for (std::size_t i = n - 1; i-- > 0;)
            m_SimplePath.LineTo(points[i]);
    } else {
        m_SimplePath.MoveTo(points[0]);
        for (std::size_t i = 1; i < n; ++i)
            m_SimplePath.LineTo(points[i]);
    }
    m_SimplePath.CloseFigure();
    if (m_SimplePath.NotEnoughMemory())
        return E_OUTOFMEMORY;
    // The flags describe the whole store, so they are set only when it holds nothing but this
    // polygon, seen by its element count being n. Simplify relies on kReversedPolygon to skip its
    // algorithm.
    if (reversed && m_SimplePath.ElementCount() == n)
        m_SimplePath.SetFlags(m_SimplePath.GetFlags() | PathFlags::kReversedPolygon | PathFlags::kSinglePolygon);
    return S_OK;
}

HRESULT ZNTPath::AddRect(const DRect* rect)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    // A missing or empty rectangle adds nothing and leaves a pending start as it was.
    if (!rect || rect->IsEmpty())
        return S_OK;
    const std::scoped_lock lock(Mutex());
    m_SimplePath.AddRect(*rect, true);
    m_bStartPending = true;
    return SegmentResult();
}

// The value goes to the curve store as a whole, not to the elements of this rectangle, and it is
// added whatever AddRect answered.
HRESULT ZNTPath::AddRectGID(const DRect* rect, double gid)
{
    const HRESULT hr = AddRect(rect);
    m_SimplePath.AddGID(gid);
    return hr;
}

HRESULT ZNTPath::get_GID(double* gid)
{
    RETURN_IF_NULL(gid);
    *gid = m_SimplePath.GetGID();
    return S_OK;
}

HRESULT ZNTPath::AddRectXYWH(double x, double y, double width, double height)
{
    // The sizes lose their sign, so (x, y) is always the lower corner: x = 10 with width -4 spans
    // 10 to 14, not 6 to 10.
    const DRect rect{x, y, x + std::fabs(width), y + std::fabs(height)};
    return AddRect(&rect);
}

HRESULT ZNTPath::AddRoundRect(const DRect* rect, const DPoint* cornerRadii)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    if (!rect || rect->IsEmpty())
        return S_OK;
    RETURN_IF_NULL(cornerRadii);
    const DPoint radii = OrderedRadii(*cornerRadii);
    const std::scoped_lock lock(Mutex());
    // The store takes the full width and height of the corner ellipse, hence the factor 2. Radii
    // {3, 5} are ordered to {5, 3} and passed as 10 and 6.
    m_SimplePath.AddRoundRect(*rect, 2 * radii.x, 2 * radii.y, true);
    m_bStartPending = true;
    return SegmentResult();
}

// ---- Raw elements ----------------------------------------------------------------

HRESULT ZNTPath::SetElementsSafeArray(SAFEARRAY* points, SAFEARRAY* types)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    RETURN_HR_IF(E_POINTER, !points || !types);
    RETURN_HR_IF(E_INVALIDARG, points->cDims != 1 || types->cDims != 1);
    // The element size is the only test of what the arrays hold; it keeps the casts below from
    // reading past their data.
    RETURN_HR_IF(E_INVALIDARG, points->cbElements != sizeof(DPoint) || types->cbElements != sizeof(ULONG));
    const ULONG count = points->rgsabound[0].cElements;
    // Both arrays must pair up one to one, and the count has to fit the LONG that SetElements
    // takes.
    RETURN_HR_IF(E_INVALIDARG, types->rgsabound[0].cElements != count || count > 0x7FFFFFFF);
    void* pointData = nullptr;
    void* typeData = nullptr;
    RETURN_IF_FAILED(SafeArrayAccessData(points, &pointData));
    // Each successful access is matched by its own release, so the points are released even when
    // the types cannot be accessed.
    HRESULT hr = SafeArrayAccessData(types, &typeData);
    if (SUCCEEDED(hr)) {
        hr = SetElements(
            static_cast<const DPoint*>(pointData), static_cast<const ULONG*>(typeData), static_cast<LONG>(count));
        SafeArrayUnaccessData(types);
    }
    SafeArrayUnaccessData(points);
    return hr;
}

// Replaces the whole path. The arguments are checked before the old content goes; any later
// failure leaves the path empty rather than half filled.
HRESULT ZNTPath::SetElements(const DPoint* points, const ULONG* types, LONG count)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    RETURN_HR_IF(E_INVALIDARG, count < 0);
    RETURN_HR_IF(E_POINTER, count > 0 && (!points || !types));
    SetEmpty();
    const std::scoped_lock lock(Mutex());
    // Stops at the first failed allocation; the check after the loop turns that into the error.
    for (LONG i = 0; i < count && !m_SimplePath.NotEnoughMemory(); ++i)
        m_SimplePath.AddElement(types[i], points[i]);
    m_SimplePath.ClearShapeBits();
    m_SimplePath.InvalidateCachedBounds();
    if (m_SimplePath.NotEnoughMemory()) {
        m_SimplePath.Clear();
        return E_OUTOFMEMORY;
    }
    // The structure can be judged only when the list is complete, since what an element may be
    // depends on its neighbours.
    if (!IsWellFormed(m_SimplePath)) {
        m_SimplePath.Clear();
        return ZNT_E_INVALID_GEOMETRY;
    }
    return S_OK;
}

// Overwrites the first count points and keeps the rest; it does not lengthen the path. With five
// elements and count 3, elements 0 to 2 come from xyz[0] to xyz[8] and elements 3 and 4 stay. The
// linear form has no element types and accepts a null types pointer.
HRESULT ZNTPath::PutElementsZ(const double* xyz, const ULONG* types, LONG count)
{
    if (count < 1)
        return S_OK;
    RETURN_HR_IF(E_POINTER, !xyz || (!m_bLinear && !types));
    const std::scoped_lock lock(Mutex());
    if (m_bLinear) {
        // Triples beyond the stored points are ignored.
        const std::uint32_t n = std::min<std::uint32_t>(static_cast<std::uint32_t>(count), m_LinearPath.PointCount());
        DPoint* points = m_LinearPath.Points();
        double* zs = m_LinearPath.Zs();
        for (std::uint32_t i = 0; i < n; ++i) {
            points[i] = {xyz[3 * i], xyz[3 * i + 1]};
            // A linear path without heights keeps only x and y of each triple.
            if (zs)
                zs[i] = xyz[3 * i + 2];
        }
        m_LinearPath.InvalidateCachedBounds();
        return S_OK;
    }
    // The new list is built aside and checked whole, so that a broken structure
    // leaves the path as it was and the code bits and open figures follow the types.
    Kestrum::SimplePath work(m_SimplePath.ForceGetPathElementAllocatorPtr());
    // Gives the work store the path's flags before elements arrive, so that they are added under
    // the same settings.
    work.SetFlags(m_SimplePath.GetFlags());
    const bool zAware = m_SimplePath.IsZAware();
    std::size_t i = 0;
    for (const Kestrum::PathElement* e = m_SimplePath.First(); e; e = e->Next(), ++i) {
        const bool replaced = i < static_cast<std::size_t>(count);
        const DPoint point = replaced ? DPoint{xyz[3 * i], xyz[3 * i + 1]} : e->Point();
        Kestrum::PathElement* added = work.AddElement(replaced ? types[i] : e->type, point);
        if (!added)
            return E_OUTOFMEMORY;
        // The new height counts only if the path carries Z; M has no place in the triples and
        // stays with its position in the list.
        added->z = replaced && zAware ? xyz[3 * i + 2] : e->z;
        added->m = e->m;
    }
    work.InvalidateCachedBounds();
    RETURN_HR_IF(ZNT_E_INVALID_GEOMETRY, !IsWellFormed(work));
    // The work store replaces the old one, so the id has to be carried over by hand.
    work.AddGID(m_SimplePath.GetGID());
    m_SimplePath.MoveAndClear(work);
    m_SimplePath.InvalidateCachedBounds();
    return S_OK;
}

// ---- Other paths -------------------------------------------------------------------

HRESULT ZNTPath::AddPath(IZNTPath* source, const Kestrum::Transformation2D* transform)
{
    RETURN_IF_NULL(source);
    ZNTPath* other = FromInterface(source);
    RETURN_HR_IF(E_INVALIDARG, !other);
    if (other->IsEmptyInt())
        return S_OK;
    // An identity transform counts as none, which keeps two linear paths on the short way below.
    const Kestrum::Transformation2D* mapping = transform && !transform->IsIdentity() ? transform : nullptr;
    const std::scoped_lock lock(Mutex());
    if (m_bLinear && other->m_bLinear && !mapping) {
        const HRESULT hr = m_LinearPath.AddPath(other->m_LinearPath);
        // Only a shortage of memory falls through to the curve form; any other answer, success
        // included, is final.
        if (hr != E_OUTOFMEMORY)
            return hr;
    }
    // The curve store can take both forms and a transform, so this path changes to it before
    // anything is appended.
    RETURN_IF_FAILED(SwitchRepresentation(false));
    // For a path appended to itself the form was switched above: read it afresh.
    if (other->m_bLinear)
        m_SimplePath.AddPath(other->m_LinearPath, mapping);
    else
        m_SimplePath.AddPath(other->m_SimplePath, mapping);
    if (m_SimplePath.NotEnoughMemory())
        return E_OUTOFMEMORY;
    // If the last appended figure is open, the next segment continues it; if it is closed, the
    // next segment begins a new one.
    m_bStartPending = m_SimplePath.Last() && m_SimplePath.Last()->IsClosing();
    return S_OK;
}

HRESULT ZNTPath::MovePathToEnd(IZNTPath* source)
{
    RETURN_IF_NULL(source);
    ZNTPath* other = FromInterface(source);
    RETURN_HR_IF(E_INVALIDARG, !other);
    // Moving a path behind itself changes nothing, and the way below would end by emptying it.
    if (other == this)
        return S_OK;
    // Elements can change owner only between two curve stores that are compatible; other pairs are
    // copied through AddPath.
    if (!m_bLinear && !other->m_bLinear && IsCompatibleWith(source)) {
        const std::scoped_lock lock(Mutex());
        m_SimplePath.MovePathToEnd(other->m_SimplePath);
        // The source has given its elements away, so its next segment needs a start of its own.
        other->m_bStartPending = true;
        return SegmentResult();
    }
    // The source is emptied only after the copy succeeded, so a failure does not lose its content.
    const HRESULT hr = AddPath(source, nullptr);
    if (SUCCEEDED(hr))
        other->SetEmpty();
    return hr;
}

// Continues the current figure with the source instead of beginning a new one, as AddPath does. An
// empty source returns before the pending start is stored.
HRESULT ZNTPath::PathTo(IZNTPath* source)
{
    RETURN_IF_NULL(source);
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    ZNTPath* other = FromInterface(source);
    RETURN_HR_IF(E_INVALIDARG, !other);
    if (other->IsEmptyInt())
        return S_OK;
    const std::scoped_lock lock(Mutex());
    // Stored before the copy is taken, so a path continued with itself reads this start too.
    EmitPendingStart();
    if (other == this) {
        // Continuing a figure with itself reads from a copy.
        Kestrum::SimplePath copy(m_SimplePath.ForceGetPathElementAllocatorPtr());
        m_SimplePath.CopyTo(copy);
        if (copy.NotEnoughMemory())
            return E_OUTOFMEMORY;
        m_SimplePath.PathTo(copy);
    } else if (other->m_bLinear) {
        m_SimplePath.PathTo(other->m_LinearPath);
    } else {
        m_SimplePath.PathTo(other->m_SimplePath);
    }
    if (m_SimplePath.NotEnoughMemory())
        return E_OUTOFMEMORY;
    // As in AddPath, the last element decides whether the next segment continues or begins a
    // figure.
    m_bStartPending = m_SimplePath.Last() && m_SimplePath.Last()->IsClosing();
    return S_OK;
}

// Keeps the form. A pending start is not an element yet and stays as recorded.
HRESULT ZNTPath::Reverse()
{
    if (m_bLinear)
        m_LinearPath.Reverse();
    else
        m_SimplePath.Reverse();
    return S_OK;
}

} // namespace ZNT
