// Snapping: the path hands every point of itself within the tolerance of the query
// point to the host's snap system as a candidate (end point, vertex, foot on a
// segment, midpoint, crossing), and collects the curves near the query point so
// that later curves can be intersected with them. The path only reads itself.
//
// A tolerance box test comes before any per-segment arithmetic; distances are
// compared squared and strictly.
#include "geometry/SnapCurves.h"
#include "geometry/ZNTPath.h"

#include <KwCore/Assert.h>

#include <cmath>

namespace ZNT {

using Kestrum::DPoint;
using Kestrum::DRect;

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;
// Largest difference per axis at which a constraint hit is taken to be the segment's own end.
constexpr double kSame = 1e-8;
constexpr double kQuarterWeight = 0.7071067811865476;

// The kinds are bits of the wanted-types mask, and Wants tests them one at a time.
constexpr ULONG kEndPoint = tovuZNTSnapTypeEndPoint;
constexpr ULONG kVertex = tovuZNTSnapTypeVertex;
constexpr ULONG kEdge = tovuZNTSnapTypeEdge;
constexpr ULONG kMidPoint = tovuZNTSnapTypeMidPoint;
constexpr ULONG kIntersection = tovuZNTSnapTypeIntersection;

ZNTSnapPoint3 Point3(DPoint p, double z)
{
    return {p.x, p.y, z};
}

DPoint XY(const ZNTSnapPoint3& p)
{
    return {p.x, p.y};
}

ZNTSnapCurve LineRecord(ZNTSnapPoint3 start, ZNTSnapPoint3 end)
{
    ZNTSnapCurve record{};
    record.type = Kestrum::CurveTypeLine;
    record.start = start;
    record.end = end;
    return record;
}

// The box of some points widened by the tolerance on every side.
class ToleranceBox
{
public:
    // With points (0,0) and (10,0) and a tolerance of 2 the box runs from (-2,-2) to (12,2). A
    // query at (5,1) goes on to the exact tests, one at (5,3) is dropped.
    ToleranceBox(std::initializer_list<DPoint> points, double tolerance)
    {
        DRect rect;
        for (DPoint p : points)
            rect.Include(p);
        m_Rect = {rect.xmin - tolerance, rect.ymin - tolerance, rect.xmax + tolerance, rect.ymax + tolerance};
    }
    // An inverted box (a negative tolerance beyond the extent) holds nothing.
    bool Holds(DPoint p) const
    {
        // The edges count as inside, so the box lets through slightly more than the strict
        // distance test in Candidate. A NaN coordinate fails the comparisons and is not held.
        return m_Rect.xmin <= p.x && p.x <= m_Rect.xmax && m_Rect.ymin <= p.y && p.y <= m_Rect.ymax;
    }

private:
    DRect m_Rect;
};

// One element as the snap walk sees it; the assertion sites name it "it".
struct ElementCursor
{
    const Kestrum::PathElement* element;
    std::uint32_t get_Type() const { return element->type; }
    // Returning the cursor itself lets a plain local object be written as it->get_Type() in the
    // assertions.
    const ElementCursor* operator->() const { return this; }
};

// What one snap reads from the snap system, and the candidate rules.
class SnapContext
{
public:
    // Everything is read once, up front, and stays fixed for the whole snap. The fields have
    // defaults for values the system does not supply.
    explicit SnapContext(IZNTSnapSystem2DInternal& system, bool zAware)
        : m_System(system)
        , m_bHasZ(zAware)
    {
        system.get_Settings(&m_pSettings);
        system.get_CurveCollector(m_ipCollector.Put());
        system.get_CancelTracker(m_ipCancel.Put());
        system.get_Point(&m_Query);
        system.get_Tolerance(&m_Tolerance);
        system.get_ConstraintPoint(&m_ConstraintPoint);
        system.get_ConstraintDirection(&m_ConstraintDirection);
        system.get_ConstraintDistance(&m_ConstraintDistance);
        m_ToleranceSquared = m_Tolerance * m_Tolerance;
        // Without settings the mask stays 0, so Wants refuses each kind, and constraint mode stays
        // off.
        if (m_pSettings) {
            m_Mask = m_pSettings->wantedTypes;
            m_bConstraint = m_pSettings->constraintMode != 0;
        }
    }

    bool Canceled()
    {
        VARIANT_BOOL cancel = VARIANT_FALSE;
        // With no tracker, or when the query fails, the snap carries on.
        return m_ipCancel && SUCCEEDED(m_ipCancel->QueryCanceled(&cancel)) && cancel != VARIANT_FALSE;
    }

    bool Wants(ULONG kind) const { return (m_Mask & kind) != 0; }
    bool ConstraintMode() const { return m_bConstraint; }
    double Tolerance() const { return m_Tolerance; }
    DPoint Query() const { return m_Query; }
    double Z(double z) const { return m_bHasZ ? z : 0.0; }

    bool Candidate(DPoint p, double z, ULONG kind)
    {
        const double dx = p.x - m_Query.x;
        const double dy = p.y - m_Query.y;
        const double distanceSquared = dx * dx + dy * dy;
        // Tolerance 5 and an offset of (3,4) give 25 < 25, so the point is refused; (3,3) gives 18
        // and passes. A tolerance of 0 accepts nothing, and the negated form also turns away NaN
        // distances.
        if (!(distanceSquared < m_ToleranceSquared))
            return false;
        m_System.AddCandidate(&p, Z(z), Kw::ToVariantBool(m_bHasZ), kind, distanceSquared);
        return true;
    }

    // The foot of the perpendicular from the query point, kind 8, when it lies on the
    // segment; a segment of zero length gives none.
    void Foot(DPoint p0, double z0, DPoint p1, double z1)
    {
        const DPoint d = p1 - p0;
        // For the segment (0,0) to (10,0) and a query at (4,3), t is 40 / 100 = 0.4 and the foot
        // is (4,0), with Z interpolated by the same t. A zero-length segment gives 0 / 0, a NaN
        // that fails the range test below.
        const double t = Kestrum::Dot(m_Query - p0, d) / Kestrum::Dot(d, d);
        if (t >= 0.0 && t <= 1.0)
            Candidate(p0 + t * d, z0 + t * (z1 - z0), kEdge);
    }

    // The intersection pass: true when the caller is to collect the curve.
    bool SnapIntersections(ZNTSnapCurve& curve)
    {
        if (!m_ipCollector)
            return false;
        ULONG count = 0;
        m_ipCollector->get_Count(&count);
        ZNTSnapCurve record{};
        // The whole collector is searched before anything is reported, so a curve that is already
        // there neither repeats its crossings nor is collected again.
        for (ULONG i = 0; i < count; ++i) {
            m_ipCollector->GetAt(i, &record);
            if (IsSameSnapCurve(curve, record))
                return false;
        }
        for (ULONG i = 0; i < count; ++i) {
            m_ipCollector->GetAt(i, &record);
            ReportCrossings(curve, record, kIntersection);
            ReportMeetings(record, kIntersection);
            // The intersection takes the record by reference and can change its end hit counts.
            // Writing it back keeps those counts for the next curve that meets it. The caller's
            // curve likewise carries its counts into Collect.
            m_ipCollector->SetAt(i, &record);
        }
        return true;
    }

    // Callers do this after SnapIntersections has answered true, so that a curve is not
    // intersected with itself.
    void Collect(const ZNTSnapCurve& curve)
    {
        if (m_ipCollector)
            m_ipCollector->Add(&curve);
    }

    // Where a polyline segment meets the constraint line or circle.
    bool SnapSegmentToConstraint(DPoint p0, DPoint p1, double z0, double z1)
    {
        const DPoint d = p1 - p0;
        const LONG kind = m_pSettings ? m_pSettings->constraintKind : 0;
        // Kind 1 is the line through the constraint point, solved with cross products. With the
        // point (3,0), direction (0,1) and the segment (0,0) to (10,0), the denominator is 10 and
        // t is 3 / 10, which gives (3,0).
        if (kind == 1) {
            const DPoint a = m_ConstraintPoint;
            const DPoint dir = m_ConstraintDirection;
            const double denominator = dir.y * d.x - dir.x * d.y;
            // A segment parallel to the line, or one of zero length, has no single meeting point
            // and gives no candidate, even if it lies on the line.
            if (std::fabs(denominator) <= kEpsilon)
                return false;
            const double t = ((dir.y * a.x - dir.x * a.y) - dir.y * p0.x + dir.x * p0.y) / denominator;
            if (!(t >= 0.0 && t <= 1.0))
                return false;
            // The candidate's kind is the whole mask word, as hosts expect.
            return Candidate(p0 + t * d, z0 + t * (z1 - z0), m_Mask);
        }
        if (kind != 2)
            return false;
        // Kind 2 is the circle around the constraint point. With centre (0,0), r = 5 and the
        // segment (-10,3) to (10,3), a is 400, b is -200 and cross is -60. The discriminant is
        // 10000 - 3600 = 6400, its root 80, and t becomes 0.7 and 0.3: the points (4,3) and
        // (-4,3).
        const DPoint f = p0 - m_ConstraintPoint;
        const double a = Kestrum::Dot(d, d);
        const double b = Kestrum::Dot(f, d);
        const double cross = f.x * d.y - f.y * d.x;
        const double r = m_ConstraintDistance;
        const double discriminant = r * r * a - cross * cross;
        double roots[2];
        int count = 0;
        // A tangent segment gives one root. A zero-length segment also lands here, and its 0 / 0
        // is turned away by the range test in the loop. A clearly negative discriminant leaves
        // count at 0.
        if (std::fabs(discriminant) < kEpsilon) {
            roots[count++] = -b / a;
        } else if (discriminant >= kEpsilon) {
            const double root = std::sqrt(discriminant);
            roots[count++] = (root - b) / a;
            roots[count++] = (-b - root) / a;
        }
        bool reported = false;
        for (int i = 0; i < count; ++i) {
            const double t = roots[i];
            if (!(t >= 0.0 && t <= 1.0))
                continue;
            DPoint x = p0 + t * d;
            const double z = z0 + t * (z1 - z0);
            bool atEnd = false;
            // When end points are wanted, a hit that practically coincides with an end is moved
            // exactly onto it and reported as an end point, not as an edge hit. Its Z stays the
            // interpolated one.
            if (Wants(kEndPoint)) {
                if (Near(x, p0)) {
                    x = p0;
                    atEnd = true;
                }
                if (Near(x, p1)) {
                    x = p1;
                    atEnd = true;
                }
            }
            if (atEnd)
                reported |= Candidate(x, z, kEndPoint);
            else if (Wants(kEdge))
                reported |= Candidate(x, z, kEdge);
        }
        return reported;
    }

    // Where a curve meets the constraint: a line through the query's projection, or
    // the circle as four quarter arcs; every candidate is kind 8.
    void SnapCurveToConstraint(ZNTSnapCurve& curve)
    {
        const LONG kind = m_pSettings ? m_pSettings->constraintKind : 0;
        if (kind == 1) {
            const DPoint a = m_ConstraintPoint;
            const DPoint dir = m_ConstraintDirection;
            // u is the query's position along the direction, measured from the constraint point.
            // Running the line to 2 * u puts the projection in its middle: with the point (0,0),
            // direction (1,0) and a query at (4,1), the line ends at (8,0) and the projection is
            // (4,0).
            const double u = Kestrum::Dot(m_Query - a, dir);
            ZNTSnapCurve line = LineRecord(Point3(a, 0.0), Point3(a + 2 * u * dir, 0.0));
            MeetConstraint(curve, line);
        } else if (kind == 2) {
            const DPoint c = m_ConstraintPoint;
            const double r = m_ConstraintDistance;
            // Each row holds start, corner and end of a quarter, clockwise from the top, and each
            // quarter starts where the one before ended. For centre (0,0) and r = 2 the first is
            // (0,2), (2,2), (2,0).
            const DPoint quarters[4][3] = {{{c.x, c.y + r}, {c.x + r, c.y + r}, {c.x + r, c.y}},
                {{c.x + r, c.y}, {c.x + r, c.y - r}, {c.x, c.y - r}},
                {{c.x, c.y - r}, {c.x - r, c.y - r}, {c.x - r, c.y}},
                {{c.x - r, c.y}, {c.x - r, c.y + r}, {c.x, c.y + r}}};
            for (const auto& quarter : quarters) {
                ZNTSnapCurve arc{};
                arc.type = Kestrum::CurveTypeArc;
                arc.start = Point3(quarter[0], 0.0);
                arc.control1 = Point3(quarter[1], 0.0);
                arc.end = Point3(quarter[2], 0.0);
                // A corner weight of cos 45 degrees makes a rational quadratic follow the circle
                // exactly, not just closely.
                arc.arcWeight = kQuarterWeight;
                arc.arcSecond = 0.0;
                arc.arcFurther1 = c;
                arc.arcFurther2 = {r, r};
                MeetConstraint(curve, arc);
            }
        }
    }

    // This position comes from the settings, not from the constraint values read from the system.
    // SnapSegment uses it in place of the query point for its box test in constraint mode.
    DPoint ConstrainedPosition() const
    {
        if (!m_pSettings)
            return m_Query;
        return m_pSettings->constraintOrigin + m_pSettings->constraintDistance * m_pSettings->constraintDirection;
    }

private:
    static bool Near(DPoint a, DPoint b) { return std::fabs(a.x - b.x) < kSame && std::fabs(a.y - b.y) < kSame; }

    void MeetConstraint(ZNTSnapCurve& curve, ZNTSnapCurve& constraint)
    {
        // The hit counts start afresh for each constraint piece, so a contact with one quarter arc
        // is not added to a contact with the next.
        curve.startHits = curve.endHits = 0;
        ReportCrossings(curve, constraint, kEdge);
    }

    // Each crossing twice (with the Z on either curve), then curve's ends where two
    // contacts were counted.
    void ReportCrossings(ZNTSnapCurve& curve, ZNTSnapCurve& other, ULONG kind)
    {
        // The buffers hold 20 crossings, which IntersectSnapCurves must not exceed. Each pair in
        // zPairs carries two heights for one crossing, so both are offered as candidates.
        DPoint points[20], zPairs[20];
        const int count = IntersectSnapCurves(curve, other, points, zPairs);
        for (int j = 0; j < count; ++j) {
            Candidate(points[j], zPairs[j].x, kind);
            Candidate(points[j], zPairs[j].y, kind);
        }
        ReportMeetings(curve, kind);
    }

    void ReportMeetings(const ZNTSnapCurve& curve, ULONG kind)
    {
        if (curve.startHits >= 2)
            Candidate(XY(curve.start), curve.start.z, kind);
        if (curve.endHits >= 2)
            Candidate(XY(curve.end), curve.end.z, kind);
    }

    IZNTSnapSystem2DInternal& m_System;
    // A plain pointer that is not released here; the settings must stay alive as long as this
    // context, which reads them again for each constraint test.
    ZNTSnapSettings* m_pSettings = nullptr;
    Kw::ComPtr<IZNTSnapCurveCollector> m_ipCollector;
    Kw::ComPtr<IZNTSnapCancel> m_ipCancel;
    DPoint m_Query;
    double m_Tolerance = 0.0;
    double m_ToleranceSquared = 0.0;
    DPoint m_ConstraintPoint;
    DPoint m_ConstraintDirection;
    double m_ConstraintDistance = 0.0;
    ULONG m_Mask = 0;
    bool m_bConstraint = false;
    bool m_bHasZ;
};

HRESULT SnapLinear(const Kestrum::LinearPath& store, SnapContext& snap)
{
    const DPoint* points = store.Points();
    const double* zs = store.Zs();
    auto z = [&](std::uint32_t i) { return zs ? zs[i] : 0.0; };
    // Index of the current figure's first point. It grows by each figure's point count, including
    // figures too short to form a segment.
    std::uint32_t first = 0;
    for (std::uint32_t f = 0; f < store.FigureCount(); ++f) {
        const std::uint32_t n = store.GetFigurePointCount(f);
        for (std::uint32_t k = 0; n >= 2 && k + 1 < n; ++k) {
            // Asked before each segment. Candidates already handed over stay with the snap system
            // when the walk stops here.
            if (snap.Canceled())
                return ZNT_E_CANCELED;
            const std::uint32_t i = first + k;
            const DPoint p0 = points[i], p1 = points[i + 1];
            if (!ToleranceBox({p0, p1}, snap.Tolerance()).Holds(snap.Query()))
                continue;
            // Constraint mode replaces the ordinary candidates: the segment is tested against the
            // constraint, and the rest of the loop body is skipped.
            if (snap.ConstraintMode()) {
                if (snap.Wants(kEndPoint) || snap.Wants(kEdge))
                    snap.SnapSegmentToConstraint(p0, p1, z(i), z(i + 1));
                continue;
            }
            if (snap.Wants(kIntersection)) {
                ZNTSnapCurve record = LineRecord(Point3(p0, snap.Z(z(i))), Point3(p1, snap.Z(z(i + 1))));
                if (snap.SnapIntersections(record))
                    snap.Collect(record);
            }
            if (snap.Wants(kEdge))
                snap.Foot(p0, z(i), p1, z(i + 1));
            // A figure's first and last points are its ends, closed or not.
            if (k == 0 && snap.Wants(kEndPoint))
                snap.Candidate(p0, z(i), kEndPoint);
            else if (snap.Wants(kVertex))
                snap.Candidate(p0, z(i), kVertex);
            // The last segment also has to report its far end, which no later segment starts from.
            // With four points this is k = 2: points 1 and 2 were vertices, point 3 is an end.
            if (k + 2 == n) {
                if (snap.Wants(kEndPoint))
                    snap.Candidate(p1, z(i + 1), kEndPoint);
                else if (snap.Wants(kVertex))
                    snap.Candidate(p1, z(i + 1), kVertex);
            }
            if (snap.Wants(kMidPoint))
                snap.Candidate((p0 + p1) * 0.5, (z(i) + z(i + 1)) * 0.5, kMidPoint);
        }
        first += n;
    }
    return S_OK;
}

// The element after it, which a segment needs; a missing companion or one of another
// code is reported. Null ends the walk: a cut-off segment has no more elements.
const Kestrum::PathElement* Companion(const Kestrum::PathElement* element, std::uint32_t code)
{
    // Null in gives null out, so callers can chain several calls and test the last result alone.
    const Kestrum::PathElement* next = element ? element->Next() : nullptr;
    if (!next)
        return nullptr;
    const ElementCursor it{next};
    switch (code) {
    case Kestrum::ELEMENT_BEZIERTO:
        KW_ASSERT(it->get_Type() & ELEMENT_BEZIERTO, u"");
        break;
    case Kestrum::ELEMENT_BEZIER2TO:
        KW_ASSERT(it->get_Type() & ELEMENT_BEZIER2TO, u"");
        break;
    default:
        KW_ASSERT(it->get_Type() & ELEMENT_ARCTO, u"");
        break;
    }
    // The element is handed back whatever its code was; the assertions above do not change the
    // result.
    return next;
}

// Walks the element list with a current point: each segment starts where the one before ended.
// What a figure's ends are is known only once the figure is over, so they are left to
// FinishFigure.
class SimpleWalk
{
public:
    SimpleWalk(const Kestrum::SimplePath& store, SnapContext& snap)
        : m_Store(store)
        , m_Snap(snap)
    { }

    HRESULT Run()
    {
        const bool zAware = m_Store.IsZAware();
        for (const Kestrum::PathElement* e = m_Store.First(); e;) {
            if (m_Snap.Canceled())
                return ZNT_E_CANCELED;
            const std::uint32_t code = e->Code();
            if (code == Kestrum::ELEMENT_MOVETO) {
                // The previous figure must be finished before the lines below overwrite its start,
                // current point and closed state.
                if (!m_Snap.ConstraintMode() && m_bFigureBegun)
                    FinishFigure();
                m_Start = m_Current = Point3(e->Point(), zAware ? e->z : 0.0);
                m_bFigureBegun = true;
                m_bAfterMoveTo = true;
                m_bClosed = e->IsClosing();
                e = e->Next();
                continue;
            }
            ZNTSnapCurve record{};
            const Kestrum::PathElement* last = BuildRecord(e, code, record, zAware);
            // A segment cut off by the end of the list breaks out instead of returning, so the
            // figure begun before it is still finished after the loop.
            if (!last)
                break;
            // A type of 0 marks an element that forms no segment. It is not snapped, but the
            // current point still moves to it.
            if (record.type != 0)
                SnapSegment(record);
            m_Current = record.type != 0 ? record.end : Point3(e->Point(), zAware ? e->z : 0.0);
            m_bAfterMoveTo = false;
            // The close flag is taken from the segment's last element, so for a cubic it is read
            // from the third one.
            m_bClosed = last->IsClosing();
            e = last->Next();
        }
        // No move follows the last figure, so it is finished here.
        if (!m_Snap.ConstraintMode() && m_bFigureBegun)
            FinishFigure();
        return S_OK;
    }

private:
    // Fills the record of the segment that starts at the current point and answers
    // its last element (e itself for an element that forms no record), or null when
    // the list ends inside the segment.
    const Kestrum::PathElement* BuildRecord(
        const Kestrum::PathElement* e, std::uint32_t code, ZNTSnapCurve& record, bool zAware) const
    {
        auto point3
            = [&](const Kestrum::PathElement* element) { return Point3(element->Point(), zAware ? element->z : 0.0); };
        record.start = m_Current;
        switch (code) {
        case Kestrum::ELEMENT_LINETO:
            record.type = Kestrum::CurveTypeLine;
            record.end = point3(e);
            return e;
        case Kestrum::ELEMENT_BEZIERTO: {
            const auto* second = Companion(e, code);
            const auto* end = Companion(second, code);
            if (!end)
                return nullptr;
            record.type = Kestrum::CurveTypeCubic;
            record.control1 = point3(e);
            record.control2 = point3(second);
            record.end = point3(end);
            return end;
        }
        case Kestrum::ELEMENT_BEZIER2TO: {
            const auto* end = Companion(e, code);
            if (!end)
                return nullptr;
            record.type = Kestrum::CurveTypeQuadratic;
            record.control1 = point3(e);
            record.end = point3(end);
            return end;
        }
        // An arc spans five elements: the first carries two parameters in its x and y, the next
        // two are further points, then come the control point and the end. Z is taken for the last
        // two alone.
        case Kestrum::ELEMENT_ARCTO: {
            const auto* further1 = Companion(e, code);
            const auto* further2 = Companion(further1, code);
            const auto* control = Companion(further2, code);
            const auto* end = Companion(control, code);
            if (!end)
                return nullptr;
            record.type = Kestrum::CurveTypeArc;
            record.arcWeight = e->x;
            record.arcSecond = e->y;
            record.arcFurther1 = further1->Point();
            record.arcFurther2 = further2->Point();
            record.control1 = point3(control);
            record.end = point3(end);
            return end;
        }
        default:
            return e;
        }
    }

    void SnapSegment(ZNTSnapCurve& record)
    {
        const DPoint c = XY(m_Current);
        const DPoint end = XY(record.end);
        const double t = m_Snap.Tolerance();
        // A Bezier curve stays within the hull of its control points, so their box, widened by the
        // tolerance, cannot miss a curve that passes near the query.
        const ToleranceBox box = record.type == Kestrum::CurveTypeCubic
            ? ToleranceBox({c, XY(record.control1), XY(record.control2), end}, t)
            : record.type == Kestrum::CurveTypeLine ? ToleranceBox({c, end}, t)
                                                    : ToleranceBox({c, XY(record.control1), end}, t);
        if (m_Snap.ConstraintMode() && m_Snap.Wants(kEdge)) {
            if (box.Holds(m_Snap.ConstrainedPosition()))
                m_Snap.SnapCurveToConstraint(record);
            return;
        }
        if (!box.Holds(m_Snap.Query()))
            return;
        if (m_Snap.Wants(kIntersection)) {
            // SnapIntersections can change hit counts, so it works on a copy, and the copy with
            // its counts is what gets collected.
            ZNTSnapCurve collected = record;
            if (m_Snap.SnapIntersections(collected))
                m_Snap.Collect(collected);
        }
        // Foot, start vertex and midpoint are worked out for straight segments alone; a curve goes
        // no further than the intersection pass.
        if (record.type != Kestrum::CurveTypeLine)
            return;
        if (m_Snap.Wants(kEdge))
            m_Snap.Foot(c, m_Current.z, end, record.end.z);
        // The start of a figure's first segment is left to FinishFigure, which knows whether it is
        // an end or a vertex.
        if (m_Snap.Wants(kVertex) && !m_bAfterMoveTo)
            m_Snap.Candidate(c, m_Current.z, kVertex);
        if (m_Snap.Wants(kMidPoint))
            m_Snap.Candidate((c + end) * 0.5, (m_Current.z + record.end.z) * 0.5, kMidPoint);
    }

    // There is no box test here, since Candidate checks the distance itself.
    void FinishFigure()
    {
        if (!m_Snap.Wants(kEndPoint) && !m_Snap.Wants(kVertex))
            return;
        if (m_bClosed) {
            // A closed figure has no ends; its start is a vertex.
            if (m_Snap.Wants(kVertex))
                m_Snap.Candidate(XY(m_Start), m_Start.z, kVertex);
            return;
        }
        // An open figure's two ends are offered as end points if those are wanted, and otherwise
        // as vertices.
        const ULONG kind = m_Snap.Wants(kEndPoint) ? kEndPoint : kVertex;
        m_Snap.Candidate(XY(m_Start), m_Start.z, kind);
        m_Snap.Candidate(XY(m_Current), m_Current.z, kind);
    }

    const Kestrum::SimplePath& m_Store;
    SnapContext& m_Snap;
    // Start of the next segment; Run moves it on after each segment, once SnapSegment has used it.
    ZNTSnapPoint3 m_Current{};
    ZNTSnapPoint3 m_Start{};
    bool m_bFigureBegun = false;
    bool m_bAfterMoveTo = false;
    bool m_bClosed = false;
};

// The curve form's walk, beside SnapLinear for the polyline form.
HRESULT SnapSimple(const Kestrum::SimplePath& store, SnapContext& snap)
{
    // The walk's state belongs to a fresh object, so nothing carries over from one snap to the
    // next.
    return SimpleWalk(store, snap).Run();
}

} // namespace

// Results reach the host through the snap system while the walk runs. S_OK therefore says that the
// walk was completed, not that a candidate was found.
HRESULT ZNTPath::Snap(IZNTSnapSystem2DInternal* snapSystem)
{
    RETURN_IF_NULL(snapSystem);
    SnapContext snap(*snapSystem, (ActiveFlags() & Kestrum::PathFlags::kZAware) != 0);
    if (m_bLinear)
        return SnapLinear(m_LinearPath, snap);
    return SnapSimple(m_SimplePath, snap);
}

} // namespace ZNT
