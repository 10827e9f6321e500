// Conics: the rational quadratic segments that carry the library's arcs.
//
// A conic segment runs from P0 through the control P1 to P2 with weight w
// (end weights 1): C(t) = ((1−t)²P0 + 2w·t(1−t)P1 + t²P2) / ((1−t)² + 2w·t(1−t) + t²).
// For 0 < w < 1 it is a piece of an ellipse; a circular piece of sweep δ has
// w = cos(δ/2) and its control where the end tangents meet.
#pragma once

#include "Kestrum/Geometry.h"

#include <cmath>

namespace Kestrum::Detail {

struct Ellipse
{
    DPoint centre;
    DPoint radii; // larger first
    double rotation = 0.0;
    bool valid = false;
};

inline DPoint ConicValue(DPoint p0, DPoint p1, DPoint p2, double w, double t)
{
    const double s = 1.0 - t;
    const double b0 = s * s, b1 = 2.0 * w * s * t, b2 = t * t;
    const double den = b0 + b1 + b2;
    return {(b0 * p0.x + b1 * p1.x + b2 * p2.x) / den, (b0 * p0.y + b1 * p1.y + b2 * p2.y) / den};
}

inline DPoint ConicDerivative(DPoint p0, DPoint p1, DPoint p2, double w, double t)
{
    // N/W with N, W quadratic; (N'W − NW') / W².
    const double s = 1.0 - t;
    const double W = s * s + 2.0 * w * s * t + t * t;
    const double dW = -2.0 * s + 2.0 * w * (1.0 - 2.0 * t) + 2.0 * t;
    const DPoint N = p0 * (s * s) + p1 * (2.0 * w * s * t) + p2 * (t * t);
    const DPoint dN = p0 * (-2.0 * s) + p1 * (2.0 * w * (1.0 - 2.0 * t)) + p2 * (2.0 * t);
    return (dN * W - N * dW) * (1.0 / (W * W));
}

// The ellipse that a conic segment of weight 0 < w < 1 lies on, from its
// conjugate semi-diameters: the one through the shoulder point and the one
// parallel to the chord.
inline Ellipse EllipseOfConic(DPoint p0, DPoint p1, DPoint p2, double w)
{
    Ellipse e;
    if (!(w > 0.0 && w < 1.0))
        return e;
    const DPoint mid = (p0 + p2) * 0.5;
    const double w2 = w * w;
    e.centre = (mid - p1 * w2) * (1.0 / (1.0 - w2));
    const DPoint shoulder = (mid + p1 * w) * (1.0 / (1.0 + w));
    const DPoint a1 = shoulder - e.centre;
    const double la = Length(a1);
    if (!(la > 0.0) || !std::isfinite(la))
        return e;
    const double alpha = Length(mid - e.centre) / la;
    const double rest = 1.0 - alpha * alpha;
    if (!(rest > 0.0))
        return e;
    const DPoint b1 = (p0 - mid) * (1.0 / std::sqrt(rest));
    // Singular values of [a1 b1]: the ellipse is centre + a1·cos t + b1·sin t.
    const double A = a1.x, B = b1.x, C = a1.y, D = b1.y;
    const double E = (A + D) / 2, F = (A - D) / 2, G = (C + B) / 2, H = (C - B) / 2;
    const double Q = std::hypot(E, H), R = std::hypot(F, G);
    const double sx = Q + R, sy = std::fabs(Q - R);
    const double a1angle = std::atan2(G, F), a2angle = std::atan2(H, E);
    e.rotation = (a2angle + a1angle) / 2;
    e.radii = {sx, sy};
    e.valid = std::isfinite(sx) && std::isfinite(sy) && std::isfinite(e.rotation) && sx > 0.0;
    return e;
}

// The standard-form halves of a conic split at t = 1/2: weights become
// sqrt((1 + w) / 2), the shoulder point is shared.
struct ConicHalves
{
    DPoint left1, mid, right1;
    double weight;
};

inline ConicHalves SplitConicInHalf(DPoint p0, DPoint p1, DPoint p2, double w)
{
    ConicHalves h;
    h.left1 = (p0 + p1 * w) * (1.0 / (1.0 + w));
    h.right1 = (p1 * w + p2) * (1.0 / (1.0 + w));
    h.mid = (h.left1 + h.right1) * 0.5;
    h.weight = std::sqrt((1.0 + w) / 2.0);
    return h;
}

} // namespace Kestrum::Detail
