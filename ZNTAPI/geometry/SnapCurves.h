// Snap curve records: one segment or curve as it travels between a path and the
// host's snap system, and what two records have in common (sameness, crossings).
#pragma once

#include <Kestrum/Curve.h>
#include <ZNTGeometry.h>

namespace ZNT {

// The library curve of a record; false for a type other than 1, 2, 4 and 16.
bool InitCurveFromSnapCurve(const ZNTSnapCurve& record, Kestrum::SimplePathCurve& curve) noexcept;

// The same points (within 1e-8 each, x, y and z) in the same or the reversed order;
// arcs also with exactly the same weight, second parameter and further points.
bool IsSameSnapCurve(const ZNTSnapCurve& a, const ZNTSnapCurve& b) noexcept;

// The crossings of two records (at most 20): points[j] the crossing, zPairs[j] its Z
// on a (x) and on b (y). Contacts at the records' ends raise their hit counts.
int IntersectSnapCurves(
    ZNTSnapCurve& a, ZNTSnapCurve& b, Kestrum::DPoint points[20], Kestrum::DPoint zPairs[20]) noexcept;

} // namespace ZNT
