// Kestrum: one curve of a path, as a value.
//
// A SimplePathCurve is a line, a cubic or quadratic Bézier segment or an arc
// (a rational quadratic piece of an ellipse), with Z at both ends. t runs from
// 0 at the start to 1 at the end. Lengths are exact to double precision (by
// adaptive Gauss–Legendre quadrature), tangents are unit vectors.
#pragma once

#include "Kestrum/Geometry.h"

#include <ZNTBase.h>

#include <cstdint>

namespace Kestrum {

enum CurveType : std::uint32_t
{
    CurveTypeNone = 0,
    CurveTypeLine = 1,
    CurveTypeCubic = 2,
    CurveTypeQuadratic = 4,
    CurveTypeArc = 16,
};

// Where two curves touch at an end of either (see FindIntersection).
struct CurveContact
{
    bool atStartA = false;
    bool atEndA = false;
    bool atStartB = false;
    bool atEndB = false;
    friend bool operator==(const CurveContact&, const CurveContact&) = default;
};

struct CurveContacts
{
    static constexpr int kCapacity = 16;
    CurveContact items[kCapacity];
    int count = 0;
};

class SimplePathCurve
{
public:
    static constexpr int kMaxIntersections = 20;

    SimplePathCurve() = default;

    void InitSegment(DPoint start, double startZ, DPoint end, double endZ) noexcept;
    void InitBezier3(DPoint start, double startZ, DPoint control1, DPoint control2, DPoint end, double endZ) noexcept;
    void InitBezier2(DPoint start, double startZ, DPoint control, DPoint end, double endZ) noexcept;
    // An arc piece: weight in [0, 1] (clamped), the ellipse's rotation, centre
    // and radii, the conic's control point and end.
    void InitArc(DPoint start, double startZ, double weight, double rotation, DPoint centre, DPoint radii,
        DPoint control, DPoint end, double endZ) noexcept;

    CurveType Type() const noexcept { return m_Type; }
    DPoint Start() const noexcept { return m_P[0]; }
    DPoint End() const noexcept;
    double StartZ() const noexcept { return m_StartZ; }
    double EndZ() const noexcept { return m_EndZ; }
    double StartM() const noexcept { return m_StartM; }
    double EndM() const noexcept { return m_EndM; }
    void SetM(double startM, double endM) noexcept
    {
        m_StartM = startM;
        m_EndM = endM;
    }

    // The curve record's points: start, then by type
    //   line: end;  cubic: control1, control2, end;  quadratic: control, end;
    //   arc: (weight, rotation), centre, radii, control, end.
    // Answers how many were written (2, 4, 3 or 6); out holds 6 entries.
    int GetParams(DPoint out[6]) const noexcept;

    // Plane length; length3D (when given) also counts the Z change, linear in the length.
    double Length(double* length3D = nullptr) const noexcept;
    DPoint Value(double t) const noexcept;
    // Unit tangent at t; at a degenerate point the nearest defined direction,
    // (0, 0) for a curve of one point.
    DPoint Tangent(double t) const noexcept;
    // The first derivative at t (not normalised).
    DPoint Derivative(double t) const noexcept;
    double ZAt(double t) const noexcept { return m_StartZ + (m_EndZ - m_StartZ) * t; }
    // t of the point at the given arc length from the start (clamped).
    double ParameterAtLength(double length) const noexcept;

    // Maps the curve's points; an arc's ellipse is derived anew from its conic.
    void Transform(const Transformation2D& transform) noexcept;

    // first := [0, t], second := [t, 1].
    void Split(double t, SimplePathCurve& first, SimplePathCurve& second) const noexcept;
    // The piece [t0, t1].
    SimplePathCurve Piece(double t0, double t1) const noexcept;

    // Exact bounds, and the bounds of the control polygon.
    DRect Bounds() const noexcept;
    DRect ControlBounds() const noexcept;

    // The curve's share of the winding number of point: crossings of the ray
    // from point towards +x, upward +1 and downward −1 (half-open in y, so
    // that joined curves count a shared end once).
    int Winding(DPoint point) const noexcept;
    // Distance from point to the nearest point of the curve.
    double DistanceTo(DPoint point) const noexcept;

    // Arc geometry: centre, radii, rotation, and whether the arc runs in
    // increasing angle. False for other curve types.
    bool GetArcProperties(DPoint& centre, DPoint& radii, double& rotation, bool& increasingAngle) const noexcept;

    // Points of a polyline within tolerance (> 0) of the curve, its start
    // excluded, its end included, in order; calls sink(context, point, t) for
    // each. A sink answering false stops the walk and Flatten answers false.
    using FlattenSink = bool (*)(void* context, DPoint point, double t);
    bool Flatten(double tolerance, FlattenSink sink, void* context) const noexcept;

    template <typename F> bool Flatten(double tolerance, F&& sink) const noexcept
    {
        return Flatten(
            tolerance, [](void* context, DPoint p, double t) -> bool { return (*static_cast<F*>(context))(p, t); },
            &sink);
    }

    // Crossings of a and b, at most kMaxIntersections: points[j] is the
    // crossing, zPairs[j] its Z on a (x) and on b (y). An end meeting an end is
    // a contact only (reported in contacts as distinct tuples); an end lying on
    // the other curve's inside is a crossing. Overlapping curves give none.
    static int FindIntersection(const SimplePathCurve& a, const SimplePathCurve& b, DPoint points[kMaxIntersections],
        DPoint zPairs[kMaxIntersections], CurveContacts& contacts) noexcept;

private:
    CurveType m_Type = CurveTypeNone;
    // start, then the controls and the end in record order (line: start, end).
    DPoint m_P[4];
    double m_Weight = 1.0;
    double m_Rotation = 0.0;
    DPoint m_Centre;
    DPoint m_Radii;
    double m_StartZ = 0.0;
    double m_EndZ = 0.0;
    double m_StartM = 0.0;
    double m_EndM = 0.0;
};

// The cubic control points equal to a quadratic segment.
void RecalcBezierQuadraticToCubic(
    DPoint start, DPoint control, DPoint end, DPoint& control1, DPoint& control2) noexcept;

// Crossing of segments a0-a1 and b0-b1 (ends included): point and the
// parameters on both. False when they do not meet or are parallel.
bool IntersectSegmentSegment(
    DPoint a0, DPoint a1, DPoint b0, DPoint b1, DPoint& point, double& ta, double& tb) noexcept;

} // namespace Kestrum
