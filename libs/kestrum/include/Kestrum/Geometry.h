// Kestrum: the value types of plane geometry.
//
// A point, an axis-aligned rectangle and an affine transformation, used by every
// part of the library and by its callers. They hold plain doubles and never
// allocate. The rules stated here (exact zeros in rotations, the empty
// rectangle, the order of products) are relied on bit for bit by callers.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace Kestrum {

struct DPoint
{
    double x = 0.0;
    double y = 0.0;

    friend constexpr DPoint operator+(DPoint a, DPoint b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr DPoint operator-(DPoint a, DPoint b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr DPoint operator*(DPoint a, double s) { return {a.x * s, a.y * s}; }
    friend constexpr DPoint operator*(double s, DPoint a) { return {a.x * s, a.y * s}; }
    friend constexpr bool operator==(DPoint a, DPoint b) { return a.x == b.x && a.y == b.y; }
};

constexpr double Dot(DPoint a, DPoint b)
{
    return a.x * b.x + a.y * b.y;
}

// The z component of the 3-D cross product: positive when b turns left of a.
constexpr double Cross(DPoint a, DPoint b)
{
    return a.x * b.y - a.y * b.x;
}

// std::llround (halves away from zero) without a call into the library: below 2^52 the part
// after the point is exact, beyond it and for NaN the library answers.
inline long long RoundHalfAway(double v)
{
    constexpr double kExact = 4503599627370496.0; // 2^52
    if (!(std::fabs(v) < kExact))
        return std::llround(v);
    const auto whole = static_cast<long long>(v);
    const double rest = v - static_cast<double>(whole);
    return whole + (rest >= 0.5 ? 1 : 0) - (rest <= -0.5 ? 1 : 0);
}

inline double Length(DPoint a)
{
    return std::hypot(a.x, a.y);
}

inline double Distance(DPoint a, DPoint b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// An axis-aligned rectangle: xmin, ymin, xmax, ymax, in this order.
//
// The empty rectangle is a NaN pattern, not a flag: it is empty when the bit
// pattern of xmin with the sign cleared lies above the default quiet NaN
// 0x7FF8000000000000. Operations that empty a rectangle write the marker
// 0x7FF8000000000001 into all four coordinates. The default quiet NaN and the
// infinities do not count as empty. A default-constructed rectangle is empty.
struct DRect
{
    static constexpr std::uint64_t kEmptyPattern = 0x7FF8000000000001ull;
    static constexpr std::uint64_t kQuietNaNPattern = 0x7FF8000000000000ull;

    double xmin = std::bit_cast<double>(kEmptyPattern);
    double ymin = std::bit_cast<double>(kEmptyPattern);
    double xmax = std::bit_cast<double>(kEmptyPattern);
    double ymax = std::bit_cast<double>(kEmptyPattern);

    constexpr DRect() = default;
    constexpr DRect(double xminValue, double yminValue, double xmaxValue, double ymaxValue)
        : xmin(xminValue)
        , ymin(yminValue)
        , xmax(xmaxValue)
        , ymax(ymaxValue)
    { }

    static constexpr double EmptyValue() { return std::bit_cast<double>(kEmptyPattern); }
    static constexpr DRect Empty() { return {}; }

    static constexpr bool IsEmptyValue(double xminValue)
    {
        return (std::bit_cast<std::uint64_t>(xminValue) & 0x7FFFFFFFFFFFFFFFull) > kQuietNaNPattern;
    }

    constexpr bool IsEmpty() const { return IsEmptyValue(xmin); }
    constexpr void SetEmpty() { xmin = ymin = xmax = ymax = EmptyValue(); }

    double Width() const { return xmax - xmin; }
    double Height() const { return ymax - ymin; }

    // this := this ∩ other. Either rectangle empty: false, this unchanged.
    // Touching rectangles give a valid zero-width result (true); disjoint
    // ones make this empty (false).
    bool Intersect(const DRect& other);

    // Grows every side by delta. An empty rectangle stays empty; a negative
    // delta that inverts a side empties it.
    void Inflate(double delta);

    // this := bounds of count ≥ 1 points.
    void SetFromPoints(const DPoint* points, int count);

    // Widens this to enclose the point; an empty rectangle becomes the point.
    void Include(DPoint p);
    // Widens this to enclose other; an empty other changes nothing.
    void Include(const DRect& other);

    // True when the point lies inside or on the border. False for an empty rectangle.
    bool Contains(DPoint p) const;
};

// An affine map (x, y) -> (a·x + b·y + tx, c·x + d·y + ty). The six doubles are
// stored in the order a, b, tx, c, d, ty. The default is the identity.
struct Transformation2D
{
    double a = 1.0;
    double b = 0.0;
    double tx = 0.0;
    double c = 0.0;
    double d = 1.0;
    double ty = 0.0;

    static constexpr Transformation2D Identity() { return {}; }
    static constexpr Transformation2D Translation(double dx, double dy) { return {1.0, 0.0, dx, 0.0, 1.0, dy}; }
    static constexpr Transformation2D Scaling(double sx, double sy) { return {sx, 0.0, 0.0, 0.0, sy, 0.0}; }

    constexpr DPoint Apply(DPoint p) const { return {a * p.x + b * p.y + tx, c * p.x + d * p.y + ty}; }
    // The linear part only: maps a direction, not a position.
    constexpr DPoint ApplyVector(DPoint v) const { return {a * v.x + b * v.y, c * v.x + d * v.y}; }

    constexpr double Determinant() const { return a * d - b * c; }
    constexpr bool IsIdentity() const { return a == 1.0 && b == 0.0 && tx == 0.0 && c == 0.0 && d == 1.0 && ty == 0.0; }

    // A rotation by angle radians; a positive angle turns the x axis towards
    // the y axis. When |cos| is exactly 1 the result is {cos, -0.0, 0, +0.0,
    // cos, 0} whatever the sine; when |sin| is exactly 1 the diagonal is 0.
    void SetRotation(double angle);
    // The same rule from a given cosine and sine.
    void SetRotationCosSin(double cosine, double sine);

    // out := inverse of this; all six values 0 when the determinant is exactly 0.
    void Invert(Transformation2D& out) const;

    void TransformPoints(DPoint* points, unsigned count) const;
    // rect := bounds of its four mapped corners; an empty rectangle stays empty.
    void TransformRect(DRect& rect) const;

    // this := next × this: next is applied after this. Inline: text applies one per glyph.
    constexpr void Append(const Transformation2D& next) { *this = Product(next, *this); }
    // this := this × first: first is applied before this.
    void Prepend(const Transformation2D& first);

    // True when the matrix keeps angles: both columns have the same squared
    // length and are orthogonal, within tolerance × the sum of the squared lengths.
    bool IsSimilarity(double tolerance) const;

    // A source length mapped to the target by the larger image of the two unit
    // diagonals: length × sqrt(max((b − a)² + (d − c)², (a + b)² + (c + d)²) / 2).
    double TransformDistance(double length) const;

    friend constexpr bool operator==(const Transformation2D&, const Transformation2D&) = default;

private:
    // l × r: r is applied first, then l.
    static constexpr Transformation2D Product(const Transformation2D& l, const Transformation2D& r)
    {
        return {l.a * r.a + l.b * r.c, l.a * r.b + l.b * r.d, l.a * r.tx + l.b * r.ty + l.tx, l.c * r.a + l.d * r.c,
            l.c * r.b + l.d * r.d, l.c * r.tx + l.d * r.ty + l.ty};
    }
};

} // namespace Kestrum
