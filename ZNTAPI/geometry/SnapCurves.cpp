#include "geometry/SnapCurves.h"

#include <cmath>

namespace ZNT {

using Kestrum::DPoint;

namespace {

constexpr double kSame = 1e-8;

bool Same(double a, double b)
{
    return std::fabs(a - b) < kSame;
}

bool Same(const ZNTSnapPoint3& a, const ZNTSnapPoint3& b)
{
    return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z);
}

DPoint XY(const ZNTSnapPoint3& p)
{
    return {p.x, p.y};
}

} // namespace

bool InitCurveFromSnapCurve(const ZNTSnapCurve& r, Kestrum::SimplePathCurve& curve) noexcept
{
    switch (r.type) {
    case Kestrum::CurveTypeLine:
        curve.InitSegment(XY(r.start), r.start.z, XY(r.end), r.end.z);
        return true;
    case Kestrum::CurveTypeCubic:
        curve.InitBezier3(XY(r.start), r.start.z, XY(r.control1), XY(r.control2), XY(r.end), r.end.z);
        return true;
    case Kestrum::CurveTypeQuadratic:
        curve.InitBezier2(XY(r.start), r.start.z, XY(r.control1), XY(r.end), r.end.z);
        return true;
    case Kestrum::CurveTypeArc:
        curve.InitArc(XY(r.start), r.start.z, r.arcWeight, r.arcSecond, r.arcFurther1, r.arcFurther2, XY(r.control1),
            XY(r.end), r.end.z);
        return true;
    default:
        return false;
    }
}

bool IsSameSnapCurve(const ZNTSnapCurve& a, const ZNTSnapCurve& b) noexcept
{
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case Kestrum::CurveTypeLine:
        return (Same(a.start, b.start) && Same(a.end, b.end)) || (Same(a.start, b.end) && Same(a.end, b.start));
    case Kestrum::CurveTypeCubic:
        return (Same(a.start, b.start) && Same(a.control1, b.control1) && Same(a.control2, b.control2)
                   && Same(a.end, b.end))
            || (Same(a.start, b.end) && Same(a.control1, b.control2) && Same(a.control2, b.control1)
                && Same(a.end, b.start));
    case Kestrum::CurveTypeQuadratic:
    case Kestrum::CurveTypeArc: {
        const bool points = Same(a.control1, b.control1)
            && ((Same(a.start, b.start) && Same(a.end, b.end)) || (Same(a.start, b.end) && Same(a.end, b.start)));
        if (a.type == Kestrum::CurveTypeQuadratic || !points)
            return points;
        return a.arcWeight == b.arcWeight && a.arcSecond == b.arcSecond && a.arcFurther1 == b.arcFurther1
            && a.arcFurther2 == b.arcFurther2;
    }
    default:
        return false;
    }
}

int IntersectSnapCurves(ZNTSnapCurve& a, ZNTSnapCurve& b, DPoint points[20], DPoint zPairs[20]) noexcept
{
    Kestrum::SimplePathCurve curveA, curveB;
    if (!InitCurveFromSnapCurve(a, curveA) || !InitCurveFromSnapCurve(b, curveB))
        return 0;
    Kestrum::CurveContacts contacts;
    const int count = Kestrum::SimplePathCurve::FindIntersection(curveA, curveB, points, zPairs, contacts);
    for (int i = 0; i < contacts.count; ++i) {
        const Kestrum::CurveContact& contact = contacts.items[i];
        if (contact.atStartA)
            ++a.startHits;
        else if (contact.atEndA)
            ++a.endHits;
        if (contact.atStartB)
            ++b.startHits;
        else if (contact.atEndB)
            ++b.endHits;
    }
    return count;
}

} // namespace ZNT
