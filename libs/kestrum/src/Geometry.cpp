/*
 * Provides double-precision rectangles and 2D affine transforms. Rectangles grow, shrink and
 * intersect in place, and their methods test IsEmpty first so that the coordinates of an empty one
 * do not enter the arithmetic. A transform maps x to a*x + b*y + tx and y to c*x + d*y + ty;
 * Invert, IsSimilarity and TransformDistance all rest on that layout.
 */
#include "Kestrum/Geometry.h"

#include <algorithm>
#include <cmath>

namespace Kestrum {

bool DRect::Intersect(const DRect& other)
{
    if (IsEmpty() || other.IsEmpty())
        return false;
    if (other.xmin > xmin)
        xmin = other.xmin;
    if (other.ymin > ymin)
        ymin = other.ymin;
    if (other.xmax < xmax)
        xmax = other.xmax;
    if (other.ymax < ymax)
        ymax = other.ymax;
    // Rectangles that merely touch still intersect: [0,4] and [4,9] leave the zero-width range
    // [4,4] and return true.
    if (xmax >= xmin && ymax >= ymin)
        return true;
    SetEmpty();
    return false;
}

void DRect::Inflate(double delta)
{
    if (IsEmpty())
        return;
    xmin -= delta;
    ymin -= delta;
    xmax += delta;
    ymax += delta;
    // A negative delta can push the sides past each other: [0,4] with -3 becomes [3,1], which
    // turns the whole rectangle empty.
    if (xmin > xmax || ymin > ymax)
        SetEmpty();
}

void DRect::SetFromPoints(const DPoint* points, int count)
{
    if (!points || count < 1) {
        SetEmpty();
        return;
    }
    xmin = xmax = points[0].x;
    ymin = ymax = points[0].y;
    for (int i = 1; i < count; ++i) {
        const DPoint& p = points[i];
        // The else is enough because both limits start at the first point, so one value cannot lie
        // below the minimum and above the maximum.
        if (p.x < xmin)
            xmin = p.x;
        else if (p.x > xmax)
            xmax = p.x;
        if (p.y < ymin)
            ymin = p.y;
        else if (p.y > ymax)
            ymax = p.y;
    }
}

void DRect::Include(DPoint p)
{
    if (IsEmpty()) {
        xmin = xmax = p.x;
        ymin = ymax = p.y;
        return;
    }
    xmin = std::min(xmin, p.x);
    xmax = std::max(xmax, p.x);
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
}

void DRect::Include(const DRect& other)
{
    if (other.IsEmpty())
        return;
    if (IsEmpty()) {
        *this = other;
        return;
    }
    xmin = std::min(xmin, other.xmin);
    ymin = std::min(ymin, other.ymin);
    xmax = std::max(xmax, other.xmax);
    ymax = std::max(ymax, other.ymax);
}

bool DRect::Contains(DPoint p) const
{
    return !IsEmpty() && p.x >= xmin && p.x <= xmax && p.y >= ymin && p.y <= ymax;
}

void Transformation2D::SetRotation(double angle)
{
    SetRotationCosSin(std::cos(angle), std::sin(angle));
}

// Replaces the whole transform, translation included. Sine and cosine of a rounded angle rarely
// hit zero exactly, so when one of them is exactly 1 in size the other is forced to zero. For a
// quarter turn the cosine comes out near 6e-17 and a and d become 0.
void Transformation2D::SetRotationCosSin(double cosine, double sine)
{
    tx = 0.0;
    ty = 0.0;
    if (std::fabs(cosine) == 1.0) {
        // A near-zero sine must not leak into an exact half or full turn.
        a = d = cosine;
        b = -0.0;
        c = 0.0;
    } else if (std::fabs(sine) == 1.0) {
        a = d = 0.0;
        b = -sine;
        c = sine;
    } else {
        a = d = cosine;
        b = -sine;
        c = sine;
    }
}

void Transformation2D::Invert(Transformation2D& out) const
{
    const double det = a * d - b * c;
    // A singular transform has no inverse; the result is then all zeros, which callers can tell by
    // its zero determinant.
    if (det == 0.0) {
        out = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        return;
    }
    const double r = 1.0 / det;
    // The copy lets out be this same object. Scale 2 with tx 6 has determinant 4, so r is 0.25, a
    // becomes 0.5 and tx becomes -12 * 0.25 = -3.
    const Transformation2D m = *this;
    out.a = m.d * r;
    out.b = -m.b * r;
    out.tx = (m.ty * m.b - m.tx * m.d) * r;
    out.c = -m.c * r;
    out.d = m.a * r;
    out.ty = (m.tx * m.c - m.ty * m.a) * r;
}

void Transformation2D::TransformPoints(DPoint* points, unsigned count) const
{
    for (unsigned i = 0; i < count; ++i)
        points[i] = Apply(points[i]);
}

void Transformation2D::TransformRect(DRect& rect) const
{
    if (rect.IsEmpty())
        return;
    // All four corners are needed because a rotation can make any of them extreme. A unit square
    // turned by 45 degrees gives a box about 1.414 wide.
    const DPoint corners[4] = {Apply({rect.xmin, rect.ymin}), Apply({rect.xmax, rect.ymin}),
        Apply({rect.xmin, rect.ymax}), Apply({rect.xmax, rect.ymax})};
    DRect result;
    result.xmin = result.xmax = corners[0].x;
    result.ymin = result.ymax = corners[0].y;
    for (int i = 1; i < 4; ++i) {
        result.xmin = std::min(result.xmin, corners[i].x);
        result.xmax = std::max(result.xmax, corners[i].x);
        result.ymin = std::min(result.ymin, corners[i].y);
        result.ymax = std::max(result.ymax, corners[i].y);
    }
    rect = result;
}

void Transformation2D::Prepend(const Transformation2D& first)
{
    *this = Product(*this, first);
}

// The images of the two axes must be equally long and perpendicular, both relative to their
// squared lengths. Scaling by 1 and 2 gives l1 = 1 and l2 = 4, so it passes from a tolerance of
// 0.6 upwards.
bool Transformation2D::IsSimilarity(double tolerance) const
{
    const double l1 = a * a + c * c;
    const double l2 = b * b + d * d;
    const double t = (l1 + l2) * tolerance;
    return t >= std::fabs(l1 - l2) && t >= std::fabs(a * b + c * d);
}

// Measures how the diagonals (-1,1) and (1,1) stretch and uses the larger factor; the division by
// 2 removes their own squared length. Scaling by 3 and 4 gives p = q = 25, a factor of about 3.54.
double Transformation2D::TransformDistance(double length) const
{
    const double p = (b - a) * (b - a) + (d - c) * (d - c);
    const double q = (a + b) * (a + b) + (c + d) * (c + d);
    return std::sqrt(std::max(p, q) / 2) * length;
}

} // namespace Kestrum
