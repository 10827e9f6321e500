// Curves as values: evaluation, exact length, bounds, splitting, flattening
// and intersection.
//
// Lengths integrate the speed with 8-point Gauss–Legendre rules on adaptively
// halved intervals, which is exact to rounding for the smooth speeds of
// Bézier pieces and conics. Flattening of polynomial curves picks a uniform
// count from the bound h²·max|B''|/8 on the chord error; elliptic arcs take their
// points from a fixed grid of angles of their ellipse, and other conics are halved in
// standard form, until the shoulder lies within the tolerance of the chord.
// Intersections subdivide both curves against each other's control hulls.
#include "Kestrum/Curve.h"

#include "Conic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace Kestrum {

using Detail::ConicDerivative;
using Detail::ConicValue;

namespace {

constexpr double kGaussNodes[8] = {-0.9602898564975363, -0.7966664774136267, -0.5255324099163290, -0.1834346424956498,
    0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
constexpr double kGaussWeights[8] = {0.1012285362903763, 0.2223810344533745, 0.3137066458778873, 0.3626837833783620,
    0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};

template <typename F> double Gauss(const F& f, double a, double b)
{
    const double h = (b - a) / 2, m = (a + b) / 2;
    double sum = 0.0;
    for (int i = 0; i < 8; ++i)
        sum += kGaussWeights[i] * f(m + h * kGaussNodes[i]);
    return sum * h;
}

template <typename F> double AdaptiveGauss(const F& f, double a, double b, double whole, int depth)
{
    const double m = (a + b) / 2;
    const double left = Gauss(f, a, m), right = Gauss(f, m, b);
    // A sum that is not a number never settles: splitting it further gains nothing.
    if (depth <= 0 || !std::isfinite(left + right)
        || std::fabs(left + right - whole) <= 1e-14 * std::fabs(left + right) + 1e-300)
        return left + right;
    return AdaptiveGauss(f, a, m, left, depth - 1) + AdaptiveGauss(f, m, b, right, depth - 1);
}

DPoint Lerp(DPoint a, DPoint b, double t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Roots in (0, 1) of a + b·t + c·t².
int QuadraticRoots(double a, double b, double c, double roots[2])
{
    int n = 0;
    auto keep = [&](double t) {
        if (t > 0.0 && t < 1.0 && std::isfinite(t))
            roots[n++] = t;
    };
    if (std::fabs(c) < 1e-12 * (std::fabs(a) + std::fabs(b)) || c == 0.0) {
        if (b != 0.0)
            keep(-a / b);
        return n;
    }
    const double disc = b * b - 4 * a * c;
    if (disc < 0.0)
        return 0;
    const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
    keep(q / c);
    if (q != 0.0)
        keep(a / q);
    return n;
}

double DistanceToLine(DPoint p, DPoint a, DPoint b)
{
    const DPoint d = b - a;
    const double len = Length(d);
    if (!(len > 0.0))
        return Distance(p, a);
    return std::fabs(Cross(d, p - a)) / len;
}

} // namespace

void SimplePathCurve::InitSegment(DPoint start, double startZ, DPoint end, double endZ) noexcept
{
    *this = {};
    m_Type = CurveTypeLine;
    m_P[0] = start;
    m_P[1] = end;
    m_StartZ = startZ;
    m_EndZ = endZ;
}

void SimplePathCurve::InitBezier3(
    DPoint start, double startZ, DPoint control1, DPoint control2, DPoint end, double endZ) noexcept
{
    *this = {};
    m_Type = CurveTypeCubic;
    m_P[0] = start;
    m_P[1] = control1;
    m_P[2] = control2;
    m_P[3] = end;
    m_StartZ = startZ;
    m_EndZ = endZ;
}

void SimplePathCurve::InitBezier2(DPoint start, double startZ, DPoint control, DPoint end, double endZ) noexcept
{
    *this = {};
    m_Type = CurveTypeQuadratic;
    m_P[0] = start;
    m_P[1] = control;
    m_P[2] = end;
    m_StartZ = startZ;
    m_EndZ = endZ;
}

void SimplePathCurve::InitArc(DPoint start, double startZ, double weight, double rotation, DPoint centre, DPoint radii,
    DPoint control, DPoint end, double endZ) noexcept
{
    *this = {};
    m_Type = CurveTypeArc;
    m_P[0] = start;
    m_P[1] = control;
    m_P[2] = end;
    m_Weight = std::isnan(weight) ? 0.0 : std::clamp(weight, 0.0, 1.0);
    m_Rotation = rotation;
    m_Centre = centre;
    m_Radii = radii;
    m_StartZ = startZ;
    m_EndZ = endZ;
}

DPoint SimplePathCurve::End() const noexcept
{
    switch (m_Type) {
    case CurveTypeLine:
        return m_P[1];
    case CurveTypeCubic:
        return m_P[3];
    case CurveTypeQuadratic:
    case CurveTypeArc:
        return m_P[2];
    default:
        return m_P[0];
    }
}

int SimplePathCurve::GetParams(DPoint out[6]) const noexcept
{
    out[0] = m_P[0];
    switch (m_Type) {
    case CurveTypeLine:
        out[1] = m_P[1];
        return 2;
    case CurveTypeCubic:
        out[1] = m_P[1];
        out[2] = m_P[2];
        out[3] = m_P[3];
        return 4;
    case CurveTypeQuadratic:
        out[1] = m_P[1];
        out[2] = m_P[2];
        return 3;
    case CurveTypeArc:
        out[1] = {m_Weight, m_Rotation};
        out[2] = m_Centre;
        out[3] = m_Radii;
        out[4] = m_P[1];
        out[5] = m_P[2];
        return 6;
    default:
        return 1;
    }
}

DPoint SimplePathCurve::Value(double t) const noexcept
{
    switch (m_Type) {
    case CurveTypeLine:
        return t == 1.0 ? m_P[1] : Lerp(m_P[0], m_P[1], t);
    case CurveTypeCubic: {
        const double s = 1.0 - t;
        return m_P[0] * (s * s * s) + m_P[1] * (3 * s * s * t) + m_P[2] * (3 * s * t * t) + m_P[3] * (t * t * t);
    }
    case CurveTypeQuadratic: {
        const double s = 1.0 - t;
        return m_P[0] * (s * s) + m_P[1] * (2 * s * t) + m_P[2] * (t * t);
    }
    case CurveTypeArc:
        return ConicValue(m_P[0], m_P[1], m_P[2], m_Weight, t);
    default:
        return m_P[0];
    }
}

DPoint SimplePathCurve::Derivative(double t) const noexcept
{
    switch (m_Type) {
    case CurveTypeLine:
        return m_P[1] - m_P[0];
    case CurveTypeCubic: {
        const double s = 1.0 - t;
        return (m_P[1] - m_P[0]) * (3 * s * s) + (m_P[2] - m_P[1]) * (6 * s * t) + (m_P[3] - m_P[2]) * (3 * t * t);
    }
    case CurveTypeQuadratic:
        return (m_P[1] - m_P[0]) * (2 * (1 - t)) + (m_P[2] - m_P[1]) * (2 * t);
    case CurveTypeArc:
        return ConicDerivative(m_P[0], m_P[1], m_P[2], m_Weight, t);
    default:
        return {};
    }
}

DPoint SimplePathCurve::Tangent(double t) const noexcept
{
    DPoint d = Derivative(t);
    double len = Kestrum::Length(d);
    if (!(len > 1e-300)) {
        // A cusp or a control on its end: the direction of the nearest
        // distinct control, seen from the point.
        const DPoint p = Value(t);
        DPoint candidates[3];
        int n = 0;
        if (t < 0.5) {
            for (int i = 1; i < 4; ++i)
                candidates[n++] = m_P[std::min(i, m_Type == CurveTypeCubic ? 3 : 2)] - p;
        } else {
            for (int i = 2; i >= 0; --i)
                candidates[n++] = p - m_P[i];
        }
        for (int i = 0; i < n; ++i) {
            const double l = Kestrum::Length(candidates[i]);
            if (l > 1e-300)
                return candidates[i] * (1.0 / l);
        }
        return {};
    }
    return d * (1.0 / len);
}

double SimplePathCurve::Length(double* length3D) const noexcept
{
    double length = 0.0;
    if (m_Type == CurveTypeLine) {
        length = Distance(m_P[0], m_P[1]);
    } else if (m_Type != CurveTypeNone) {
        const auto speed = [this](double t) { return Kestrum::Length(Derivative(t)); };
        length = AdaptiveGauss(speed, 0.0, 1.0, Gauss(speed, 0.0, 1.0), 14);
    }
    if (length3D)
        *length3D = std::hypot(length, m_EndZ - m_StartZ);
    return length;
}

double SimplePathCurve::ParameterAtLength(double target) const noexcept
{
    const double total = Length();
    if (!(target > 0.0) || !(total > 0.0))
        return 0.0;
    if (target >= total)
        return 1.0;
    if (m_Type == CurveTypeLine)
        return target / total;
    // Newton on the arc length, kept inside a bisection bracket.
    double lo = 0.0, hi = 1.0, t = target / total;
    const auto speed = [this](double u) { return Kestrum::Length(Derivative(u)); };
    for (int i = 0; i < 50; ++i) {
        const double s = AdaptiveGauss(speed, 0.0, t, Gauss(speed, 0.0, t), 12) - target;
        if (std::fabs(s) <= 1e-12 * total)
            break;
        if (s > 0)
            hi = t;
        else
            lo = t;
        const double v = speed(t);
        double next = v > 0 ? t - s / v : (lo + hi) / 2;
        if (!(next > lo && next < hi))
            next = (lo + hi) / 2;
        t = next;
    }
    return t;
}

void SimplePathCurve::Transform(const Transformation2D& transform) noexcept
{
    const int n = m_Type == CurveTypeCubic ? 4 : m_Type == CurveTypeLine ? 2 : m_Type == CurveTypeNone ? 1 : 3;
    for (int i = 0; i < n; ++i)
        m_P[i] = transform.Apply(m_P[i]);
    if (m_Type == CurveTypeArc) {
        const Detail::Ellipse e = Detail::EllipseOfConic(m_P[0], m_P[1], m_P[2], m_Weight);
        m_Centre = e.valid ? e.centre : m_P[1];
        m_Radii = e.valid ? e.radii : DPoint{};
        m_Rotation = e.valid ? e.rotation : 0.0;
    }
}

void SimplePathCurve::Split(double t, SimplePathCurve& first, SimplePathCurve& second) const noexcept
{
    const SimplePathCurve self = *this;
    first = self;
    second = self;
    const double zt = self.ZAt(t);
    const double mt = self.m_StartM + (self.m_EndM - self.m_StartM) * t;
    first.m_EndZ = zt;
    second.m_StartZ = zt;
    first.m_EndM = mt;
    second.m_StartM = mt;
    switch (self.m_Type) {
    case CurveTypeLine: {
        const DPoint p = self.Value(t);
        first.m_P[1] = p;
        second.m_P[0] = p;
        break;
    }
    case CurveTypeCubic: {
        const DPoint a = Lerp(self.m_P[0], self.m_P[1], t), b = Lerp(self.m_P[1], self.m_P[2], t),
                     c = Lerp(self.m_P[2], self.m_P[3], t);
        const DPoint d = Lerp(a, b, t), e = Lerp(b, c, t);
        const DPoint f = Lerp(d, e, t);
        first.m_P[1] = a;
        first.m_P[2] = d;
        first.m_P[3] = f;
        second.m_P[0] = f;
        second.m_P[1] = e;
        second.m_P[2] = c;
        break;
    }
    case CurveTypeQuadratic: {
        const DPoint a = Lerp(self.m_P[0], self.m_P[1], t), b = Lerp(self.m_P[1], self.m_P[2], t);
        const DPoint c = Lerp(a, b, t);
        first.m_P[1] = a;
        first.m_P[2] = c;
        second.m_P[0] = c;
        second.m_P[1] = b;
        break;
    }
    case CurveTypeArc: {
        // Rational de Casteljau in homogeneous coordinates, then back to
        // standard form (end weights 1).
        const double w = self.m_Weight;
        const double wa = 1.0 + (w - 1.0) * t, wb = w + (1.0 - w) * t;
        const DPoint ha = Lerp(self.m_P[0], self.m_P[1] * w, t), hb = Lerp(self.m_P[1] * w, self.m_P[2], t);
        const double ws = wa + (wb - wa) * t;
        const DPoint hs = Lerp(ha, hb, t);
        const DPoint s = hs * (1.0 / ws);
        first.m_P[1] = wa != 0.0 ? ha * (1.0 / wa) : self.m_P[0];
        first.m_P[2] = s;
        first.m_Weight = ws > 0.0 ? std::clamp(wa / std::sqrt(ws), 0.0, 1.0) : 0.0;
        second.m_P[0] = s;
        second.m_P[1] = wb != 0.0 ? hb * (1.0 / wb) : self.m_P[2];
        second.m_Weight = ws > 0.0 ? std::clamp(wb / std::sqrt(ws), 0.0, 1.0) : 0.0;
        break;
    }
    default:
        break;
    }
}

SimplePathCurve SimplePathCurve::Piece(double t0, double t1) const noexcept
{
    SimplePathCurve left, right, piece;
    if (t0 <= 0.0) {
        if (t1 >= 1.0)
            return *this;
        Split(t1, piece, right);
        return piece;
    }
    Split(t0, left, right);
    if (t1 >= 1.0)
        return right;
    right.Split((t1 - t0) / (1.0 - t0), piece, left);
    return piece;
}

DRect SimplePathCurve::ControlBounds() const noexcept
{
    DRect r;
    r.Include(m_P[0]);
    const int n = m_Type == CurveTypeCubic ? 4 : m_Type == CurveTypeLine ? 2 : m_Type == CurveTypeNone ? 1 : 3;
    for (int i = 1; i < n; ++i)
        r.Include(m_P[i]);
    return r;
}

namespace {

// Parameters in (0, 1) where the curve's coordinate of the axis is extreme.
int AxisExtrema(CurveType type, const DPoint* p, double weight, int axis, double roots[2])
{
    const auto c = [&](int i) { return axis == 0 ? p[i].x : p[i].y; };
    if (type == CurveTypeCubic) {
        // B'(t)/3 = a + b t + c t² with the differences of the controls.
        const double d0 = c(1) - c(0), d1 = c(2) - c(1), d2 = c(3) - c(2);
        return QuadraticRoots(d0, 2 * (d1 - d0), d0 - 2 * d1 + d2, roots);
    }
    if (type == CurveTypeQuadratic) {
        const double den = c(0) - 2 * c(1) + c(2);
        if (den != 0.0) {
            const double t = (c(0) - c(1)) / den;
            if (t > 0.0 && t < 1.0) {
                roots[0] = t;
                return 1;
            }
        }
        return 0;
    }
    if (type == CurveTypeArc) {
        // Numerator N = a0 + a1 t + a2 t², weight W = b0 + b1 t + b2 t²;
        // extrema where N'W − NW' = 0, a quadratic.
        const double w = weight;
        const double a0 = c(0), a1 = 2 * (w * c(1) - c(0)), a2 = c(0) - 2 * w * c(1) + c(2);
        const double b0 = 1.0, b1 = 2 * (w - 1.0), b2 = 2.0 - 2 * w;
        return QuadraticRoots(a1 * b0 - a0 * b1, 2 * (a2 * b0 - a0 * b2), a2 * b1 - a1 * b2, roots);
    }
    return 0;
}

} // namespace

DRect SimplePathCurve::Bounds() const noexcept
{
    DRect r;
    r.Include(m_P[0]);
    r.Include(End());
    double roots[2];
    for (int axis = 0; axis < 2; ++axis) {
        const int n = AxisExtrema(m_Type, m_P, m_Weight, axis, roots);
        for (int i = 0; i < n; ++i)
            r.Include(Value(roots[i]));
    }
    return r;
}

int SimplePathCurve::Winding(DPoint point) const noexcept
{
    if (m_Type == CurveTypeNone)
        return 0;
    double cuts[4] = {0.0, 0.0, 0.0, 1.0};
    int n = 1;
    double roots[2];
    const int k = AxisExtrema(m_Type, m_P, m_Weight, 1, roots);
    if (k == 2 && roots[0] > roots[1])
        std::swap(roots[0], roots[1]);
    for (int i = 0; i < k; ++i)
        cuts[n++] = roots[i];
    cuts[n] = 1.0;
    int winding = 0;
    for (int i = 0; i < n; ++i) {
        const double t0 = cuts[i], t1 = cuts[i + 1];
        const DPoint a = i == 0 ? m_P[0] : Value(t0), b = i + 1 == n ? End() : Value(t1);
        const bool up = a.y <= point.y && point.y < b.y, down = b.y <= point.y && point.y < a.y;
        if (!up && !down)
            continue;
        // Monotone in y on [t0, t1]: bisect for the crossing.
        double lo = t0, hi = t1;
        for (int j = 0; j < 64 && hi - lo > 0.0; ++j) {
            const double mid = (lo + hi) / 2;
            if (mid <= lo || mid >= hi)
                break;
            const double y = Value(mid).y;
            if ((y < point.y) == up)
                lo = mid;
            else
                hi = mid;
        }
        const DPoint hit = m_Type == CurveTypeLine ? DPoint{a.x + (b.x - a.x) * (point.y - a.y) / (b.y - a.y), point.y}
                                                   : Value((lo + hi) / 2);
        if (hit.x > point.x)
            winding += up ? 1 : -1;
    }
    return winding;
}

double SimplePathCurve::DistanceTo(DPoint point) const noexcept
{
    if (m_Type == CurveTypeLine || m_Type == CurveTypeNone) {
        const DPoint a = m_P[0], b = End(), d = b - a;
        const double l2 = Dot(d, d);
        const double t = l2 > 0.0 ? std::clamp(Dot(point - a, d) / l2, 0.0, 1.0) : 0.0;
        return Distance(point, a + d * t);
    }
    // The nearest of a few samples, refined by Newton steps on |C(t) − p|².
    constexpr int kSamples = 32;
    double best = Distance(point, m_P[0]), bestT = 0.0;
    for (int i = 1; i <= kSamples; ++i) {
        const double t = static_cast<double>(i) / kSamples;
        const double d = Distance(point, Value(t));
        if (d < best) {
            best = d;
            bestT = t;
        }
    }
    double t = bestT;
    for (int i = 0; i < 16; ++i) {
        const DPoint q = Value(t) - point, d = Derivative(t);
        const double h = 1e-6;
        const DPoint d2 = (Derivative(std::min(1.0, t + h)) - Derivative(std::max(0.0, t - h)))
            * (1.0 / (std::min(1.0, t + h) - std::max(0.0, t - h)));
        const double f = Dot(q, d), df = Dot(d, d) + Dot(q, d2);
        if (!(std::fabs(df) > 0.0))
            break;
        const double next = std::clamp(t - f / df, 0.0, 1.0);
        if (std::fabs(next - t) < 1e-14)
            break;
        t = next;
    }
    return std::min(best, Distance(point, Value(t)));
}

bool SimplePathCurve::GetArcProperties(
    DPoint& centre, DPoint& radii, double& rotation, bool& increasingAngle) const noexcept
{
    if (m_Type != CurveTypeArc)
        return false;
    centre = m_Centre;
    radii = m_Radii;
    rotation = m_Rotation;
    increasingAngle = Cross(m_P[1] - m_P[0], m_P[2] - m_P[1]) > 0.0;
    return true;
}

namespace {

struct FlattenState
{
    SimplePathCurve::FlattenSink sink;
    void* context;
    double tolerance;
    bool ok = true;
};

// An elliptic arc flattened at fixed angles of its ellipse, so that every arc of one
// ellipse, and of any ellipse that coincides with it, gets the same vertices wherever it
// begins. Halving each arc from its own start would give two circles that differ only in
// where they start (a circle turned by any angle) vertices that are near but not equal:
// their chords cross at every step, and a boolean of k such rings meets k² crossings a step.
//
// The ellipse is centre + M·(cos θ, sin θ) with M the symmetric square root of its shape
// matrix, which depends on the ellipse alone (for a circle M = r·I), and θ runs over a
// dyadic grid of kArcGridSteps steps a turn. A grid interval is halved while its middle
// lies farther than the tolerance from its chord, the test that halving the conic makes:
// for an arc that begins on the grid both give the same points. The flattener is not
// usable when the conic gives no ellipse to trust (none at all, a nearly flat one, or one
// that does not reproduce the arc's ends); the conic is halved then.
class EllipseGridFlattener
{
public:
    static constexpr int kQuarterDepth = 17; // halvings of a quarter turn, as the conic allows
    static constexpr std::int64_t kArcGridSteps = std::int64_t{4} << kQuarterDepth;

    EllipseGridFlattener(FlattenState& state, DPoint p0, DPoint p1, DPoint p2, double w)
        : m_State(state)
        , m_End(p2)
    {
        const double turn = 2 * std::numbers::pi;
        const Detail::Ellipse e = Detail::EllipseOfConic(p0, p1, p2, w);
        const double turning = Cross(p1 - p0, p2 - p1);
        if (!e.valid || !(e.radii.y > e.radii.x * 1e-6) || turning == 0.0 || !std::isfinite(turning)
            || !std::isfinite(e.centre.x) || !std::isfinite(e.centre.y))
            return;
        const double a = e.radii.x, b = e.radii.y, cs = std::cos(e.rotation), sn = std::sin(e.rotation);
        m_Centre = e.centre;
        m_M = {a * cs * cs + b * sn * sn, (a - b) * cs * sn, a * sn * sn + b * cs * cs};
        const DPoint inverse[2] = {{cs * cs / a + sn * sn / b, cs * sn * (1 / a - 1 / b)},
            {cs * sn * (1 / a - 1 / b), sn * sn / a + cs * cs / b}};
        const auto angleOf = [&](DPoint p) {
            const DPoint d = p - m_Centre;
            return std::atan2(inverse[1].x * d.x + inverse[1].y * d.y, inverse[0].x * d.x + inverse[0].y * d.y);
        };
        // The conic is the image of a circular arc of sweep 2·acos(w), turning as its control polygon turns.
        m_Half = std::acos(w);
        m_Forward = turning > 0.0;
        const double start = std::fmod(angleOf(p0) + turn, turn);
        const double sweep = (m_Forward ? 2.0 : -2.0) * m_Half;
        // The ends come back to within the tolerance, or within rounding when that is finer.
        const double slack = std::max(state.tolerance,
            64 * std::numeric_limits<double>::epsilon() * (a + std::fabs(m_Centre.x) + std::fabs(m_Centre.y)));
        if (!(Distance(PointAtAngle(start), p0) <= slack) || !(Distance(PointAtAngle(start + sweep), p2) <= slack))
            return;
        const double steps = kArcGridSteps / turn;
        m_Low = (m_Forward ? start : start + sweep) * steps;
        m_High = (m_Forward ? start + sweep : start) * steps;
        m_bUsable = std::isfinite(m_Low) && std::isfinite(m_High) && m_High > m_Low;
    }

    bool IsUsable() const { return m_bUsable; }

    bool Run()
    {
        const std::int64_t quarter = kArcGridSteps / 4;
        const std::int64_t first = static_cast<std::int64_t>(std::floor(m_Low / quarter));
        const std::int64_t last = static_cast<std::int64_t>(std::floor(m_High / quarter));
        for (std::int64_t i = 0; i <= last - first && m_State.ok; ++i) {
            const std::int64_t q = m_Forward ? first + i : last - i;
            Visit(q * quarter, (q + 1) * quarter, GridPoint(q * quarter), GridPoint((q + 1) * quarter), kQuarterDepth);
        }
        if (m_State.ok)
            m_State.ok = m_State.sink(m_State.context, m_End, 1.0);
        return m_State.ok;
    }

private:
    DPoint PointAtAngle(double theta) const
    {
        const double c = std::cos(theta), s = std::sin(theta);
        return {m_Centre.x + m_M[0] * c + m_M[1] * s, m_Centre.y + m_M[1] * c + m_M[2] * s};
    }

    // The grid point of step g, computed from g modulo a turn alone: every arc and every
    // coincident ellipse gets the same numbers.
    DPoint GridPoint(std::int64_t g) const
    {
        const std::int64_t wrapped = ((g % kArcGridSteps) + kArcGridSteps) % kArcGridSteps;
        return PointAtAngle(static_cast<double>(wrapped) * (2 * std::numbers::pi / kArcGridSteps));
    }

    // The grid interval [g0, g1] with its end points, walked in the arc's direction; emits
    // the grid points inside the arc.
    void Visit(std::int64_t g0, std::int64_t g1, DPoint at0, DPoint at1, int depth)
    {
        if (!m_State.ok || g1 <= m_Low || g0 >= m_High)
            return;
        if (depth > 0) {
            const std::int64_t mid = g0 + (g1 - g0) / 2;
            const DPoint atMid = GridPoint(mid);
            if (DistanceToLine(atMid, at0, at1) > m_State.tolerance) {
                if (m_Forward) {
                    Visit(g0, mid, at0, atMid, depth - 1);
                    Visit(mid, g1, atMid, at1, depth - 1);
                } else {
                    Visit(mid, g1, atMid, at1, depth - 1);
                    Visit(g0, mid, at0, atMid, depth - 1);
                }
                return;
            }
        }
        // The far end of the interval in the arc's direction, unless it is (nearly) the arc's own end.
        const std::int64_t g = m_Forward ? g1 : g0;
        const double margin = 1e-6 * static_cast<double>(g1 - g0);
        if (g > m_Low + margin && g < m_High - margin)
            m_State.ok = m_State.sink(m_State.context, m_Forward ? at1 : at0, ParameterOf(g));
    }

    // The conic's t at grid step g: a circular arc of half sweep h in standard form
    // reaches the angle h + ψ from its start at t = (1 + tan(ψ/2) / tan(h/2)) / 2.
    double ParameterOf(std::int64_t g) const
    {
        const double along = (m_Forward ? static_cast<double>(g) - m_Low : m_High - static_cast<double>(g))
            * (2 * std::numbers::pi / kArcGridSteps);
        const double t = 0.5 * (1.0 + std::tan((along - m_Half) / 2) / std::tan(m_Half / 2));
        return std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.5;
    }

    FlattenState& m_State;
    DPoint m_End;
    DPoint m_Centre;
    std::array<double, 3> m_M{}; // the symmetric M: [0] [1] over [1] [2]
    double m_Half = 0.0; // half the sweep, in radians
    double m_Low = 0.0, m_High = 0.0; // the arc's span in grid steps, low to high
    bool m_Forward = true;
    bool m_bUsable = false;
};

void FlattenConic(FlattenState& s, DPoint p0, DPoint p1, DPoint p2, double w, double t0, double t1, int depth)
{
    if (!s.ok)
        return;
    const double height = DistanceToLine(p1, p0, p2) * w / (1.0 + w);
    if (depth <= 0 || !(height > s.tolerance)) {
        s.ok = s.sink(s.context, p2, t1);
        return;
    }
    const Detail::ConicHalves h = Detail::SplitConicInHalf(p0, p1, p2, w);
    const double tm = (t0 + t1) / 2;
    FlattenConic(s, p0, h.left1, h.mid, h.weight, t0, tm, depth - 1);
    FlattenConic(s, h.mid, h.right1, p2, h.weight, tm, t1, depth - 1);
}

} // namespace

bool SimplePathCurve::Flatten(double tolerance, FlattenSink sink, void* context) const noexcept
{
    if (!(tolerance > 0.0))
        tolerance = 1e-9;
    const auto uniform = [&](double secondDerivativeBound) {
        double n = std::ceil(std::sqrt(secondDerivativeBound / (8.0 * tolerance)));
        if (!(n >= 1.0))
            n = 1.0;
        // Enough for any visible use; bounds the work on absurd input.
        n = std::min(n, 100000.0);
        const int count = static_cast<int>(n);
        for (int i = 1; i < count; ++i) {
            const double t = static_cast<double>(i) / count;
            if (!sink(context, Value(t), t))
                return false;
        }
        return sink(context, End(), 1.0);
    };
    switch (m_Type) {
    case CurveTypeLine:
        return sink(context, m_P[1], 1.0);
    case CurveTypeCubic: {
        const double m = std::max(
            Kestrum::Length(m_P[0] - m_P[1] * 2.0 + m_P[2]), Kestrum::Length(m_P[1] - m_P[2] * 2.0 + m_P[3]));
        return uniform(6.0 * m);
    }
    case CurveTypeQuadratic:
        return uniform(2.0 * Kestrum::Length(m_P[0] - m_P[1] * 2.0 + m_P[2]));
    case CurveTypeArc: {
        FlattenState state{sink, context, tolerance};
        if (m_Weight > 0.0 && m_Weight < 1.0) {
            EllipseGridFlattener grid(state, m_P[0], m_P[1], m_P[2], m_Weight);
            if (grid.IsUsable())
                return grid.Run();
        }
        // 2^17 points bound the work on absurd tolerances, as for the polynomials.
        FlattenConic(state, m_P[0], m_P[1], m_P[2], m_Weight, 0.0, 1.0, 17);
        return state.ok;
    }
    default:
        return true;
    }
}

// ---------------------------------------------------------------------------
// Intersections

namespace {

struct CurvePiece
{
    SimplePathCurve curve;
    double t0, t1;
};

struct IntersectionSearch
{
    double epsilon;
    int candidates = 0;
    bool overlap = false;
    struct Hit
    {
        DPoint point;
        double ta, tb;
    };
    std::array<Hit, 128> hits;
};

bool IsFlat(const SimplePathCurve& c, double epsilon)
{
    DPoint p[6];
    const int n = c.GetParams(p);
    const DPoint a = c.Start(), b = c.End();
    switch (c.Type()) {
    case CurveTypeLine:
        return true;
    case CurveTypeCubic:
        return DistanceToLine(p[1], a, b) <= epsilon && DistanceToLine(p[2], a, b) <= epsilon;
    case CurveTypeQuadratic:
        return DistanceToLine(p[1], a, b) <= epsilon;
    case CurveTypeArc:
        return DistanceToLine(p[4], a, b) <= epsilon;
    default:
        (void)n;
        return true;
    }
}

double ChordParameter(DPoint a, DPoint b, DPoint p)
{
    const DPoint d = b - a;
    const double l2 = Dot(d, d);
    return l2 > 0.0 ? std::clamp(Dot(p - a, d) / l2, 0.0, 1.0) : 0.0;
}

void Search(IntersectionSearch& s, const CurvePiece& a, const CurvePiece& b, int depth)
{
    if (s.overlap)
        return;
    DRect ra = a.curve.ControlBounds(), rb = b.curve.ControlBounds();
    ra.Inflate(s.epsilon);
    if (!ra.Intersect(rb))
        return;
    const bool flatA = IsFlat(a.curve, s.epsilon), flatB = IsFlat(b.curve, s.epsilon);
    if ((flatA && flatB) || depth <= 0) {
        DPoint p;
        double ta, tb;
        const DPoint a0 = a.curve.Start(), a1 = a.curve.End(), b0 = b.curve.Start(), b1 = b.curve.End();
        if (!IntersectSegmentSegment(a0, a1, b0, b1, p, ta, tb)) {
            // Parallel chords that lie on each other: an overlap.
            if (DistanceToLine(b0, a0, a1) <= s.epsilon && DistanceToLine(b1, a0, a1) <= s.epsilon
                && Distance(a0, a1) > s.epsilon && Distance(b0, b1) > s.epsilon) {
                const double u0 = ChordParameter(a0, a1, b0), u1 = ChordParameter(a0, a1, b1);
                if (std::fabs(u1 - u0) * Distance(a0, a1) > 2 * s.epsilon)
                    s.overlap = true;
            }
            return;
        }
        if (s.candidates >= static_cast<int>(s.hits.size())) {
            s.overlap = true;
            return;
        }
        s.hits[s.candidates++] = {p, a.t0 + (a.t1 - a.t0) * ta, b.t0 + (b.t1 - b.t0) * tb};
        return;
    }
    const bool splitA = !flatA && (flatB || ra.Width() + ra.Height() >= rb.Width() + rb.Height());
    const CurvePiece& big = splitA ? a : b;
    SimplePathCurve l, r;
    big.curve.Split(0.5, l, r);
    const double tm = (big.t0 + big.t1) / 2;
    const CurvePiece left{l, big.t0, tm}, right{r, tm, big.t1};
    if (splitA) {
        Search(s, left, b, depth - 1);
        Search(s, right, b, depth - 1);
    } else {
        Search(s, a, left, depth - 1);
        Search(s, a, right, depth - 1);
    }
}

// The parameter of the curve point nearest p, by Newton steps from a guess
// (subdivided pieces of conics are not linear in the parameter).
double NearestParameter(const SimplePathCurve& c, DPoint p, double t)
{
    for (int i = 0; i < 8; ++i) {
        const DPoint d = c.Derivative(t);
        const double dd = Dot(d, d);
        if (!(dd > 0.0))
            break;
        const double next = std::clamp(t - Dot(c.Value(t) - p, d) / dd, 0.0, 1.0);
        if (std::fabs(next - t) < 1e-15)
            break;
        t = next;
    }
    return t;
}

} // namespace

int SimplePathCurve::FindIntersection(const SimplePathCurve& a, const SimplePathCurve& b,
    DPoint points[kMaxIntersections], DPoint zPairs[kMaxIntersections], CurveContacts& contacts) noexcept
{
    contacts.count = 0;
    if (a.m_Type == CurveTypeNone || b.m_Type == CurveTypeNone)
        return 0;
    DRect all = a.ControlBounds();
    all.Include(b.ControlBounds());
    const double scale = std::max({std::fabs(all.xmin), std::fabs(all.xmax), std::fabs(all.ymin), std::fabs(all.ymax),
        all.Width(), all.Height()});
    if (!std::isfinite(scale))
        return 0;
    const double epsilon = std::max(scale * 1e-10, 1e-300);

    // Ends meeting ends are contacts, never crossings.
    const DPoint ends[2][2] = {{a.Start(), a.End()}, {b.Start(), b.End()}};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            if (Distance(ends[0][i], ends[1][j]) <= epsilon * 16 && contacts.count < CurveContacts::kCapacity) {
                CurveContact c;
                c.atStartA = i == 0;
                c.atEndA = i == 1;
                c.atStartB = j == 0;
                c.atEndB = j == 1;
                bool known = false;
                for (int k = 0; k < contacts.count; ++k)
                    known = known || contacts.items[k] == c;
                if (!known)
                    contacts.items[contacts.count++] = c;
            }

    IntersectionSearch search{epsilon};
    Search(search, {a, 0.0, 1.0}, {b, 0.0, 1.0}, 60);
    if (search.overlap)
        return 0;

    int count = 0;
    const double merge = epsilon * 64;
    for (int i = 0; i < search.candidates && count < kMaxIntersections; ++i) {
        const DPoint p = search.hits[i].point;
        const double ta = NearestParameter(a, p, search.hits[i].ta);
        const double tb = NearestParameter(b, p, search.hits[i].tb);
        bool atContact = false;
        for (int c = 0; c < contacts.count; ++c) {
            const CurveContact& k = contacts.items[c];
            atContact = atContact || Distance(p, k.atStartA ? ends[0][0] : ends[0][1]) <= merge;
        }
        bool duplicate = false;
        for (int j = 0; j < count; ++j)
            duplicate = duplicate || Distance(points[j], p) <= merge;
        if (atContact || duplicate)
            continue;
        points[count] = p;
        zPairs[count] = {a.ZAt(ta), b.ZAt(tb)};
        ++count;
    }
    return count;
}

void RecalcBezierQuadraticToCubic(DPoint start, DPoint control, DPoint end, DPoint& control1, DPoint& control2) noexcept
{
    control1 = start + (control - start) * (2.0 / 3.0);
    control2 = end + (control - end) * (2.0 / 3.0);
}

bool IntersectSegmentSegment(DPoint a0, DPoint a1, DPoint b0, DPoint b1, DPoint& point, double& ta, double& tb) noexcept
{
    const DPoint r = a1 - a0, s = b1 - b0, q = b0 - a0;
    const double den = Cross(r, s);
    if (den == 0.0 || !std::isfinite(den))
        return false;
    const double u = Cross(q, s) / den, v = Cross(q, r) / den;
    // A little slack keeps crossings exactly at an end.
    constexpr double kSlack = 1e-12;
    if (!(u >= -kSlack && u <= 1.0 + kSlack && v >= -kSlack && v <= 1.0 + kSlack))
        return false;
    ta = std::clamp(u, 0.0, 1.0);
    tb = std::clamp(v, 0.0, 1.0);
    point = a0 + r * ta;
    return true;
}

} // namespace Kestrum
