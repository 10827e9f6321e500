/*
 * Checks transforms, rounding and rectangles, by bit pattern where the sign of a zero or the empty
 * marker matters and within a tolerance where rounding is expected. Transforms are written row by
 * row as a, b, tx, c, d, ty, so x becomes a·x + b·y + tx and y becomes c·x + d·y + ty.
 */
#include "Kestrum/Geometry.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>

using namespace Kestrum;

namespace {

// Plain comparison takes 0.0 and -0.0 as equal and a NaN as unequal to itself; the bits tell the
// first pair apart and let the second match.
std::uint64_t Bits(double v)
{
    return std::bit_cast<std::uint64_t>(v);
}

void ExpectBitwise(const Transformation2D& m, const double (&expected)[6])
{
    const double actual[6] = {m.a, m.b, m.tx, m.c, m.d, m.ty};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Bits(actual[i]), Bits(expected[i])) << "entry " << i << ": " << actual[i];
}

} // namespace

TEST(Rotation, ExactEntriesAtQuarterTurns)
{
    Transformation2D m;
    m.SetRotation(0.0);
    ExpectBitwise(m, {1.0, -0.0, 0.0, 0.0, 1.0, 0.0});
    // The library sine of this double is about 1.2e-16, not 0, so the exact zeros show that the
    // entries are snapped.
    m.SetRotation(std::numbers::pi);
    ExpectBitwise(m, {-1.0, -0.0, 0.0, 0.0, -1.0, 0.0});
    // A sine of 1 forces the cosine to 0 although 0.5 is passed. In the next case a cosine of 1
    // clears the tiny sine.
    m.SetRotationCosSin(0.5, 1.0);
    ExpectBitwise(m, {0.0, -1.0, 0.0, 1.0, 0.0, 0.0});
    m.SetRotationCosSin(1.0, 1e-17);
    ExpectBitwise(m, {1.0, -0.0, 0.0, 0.0, 1.0, 0.0});

    m.SetRotation(0.3);
    const DPoint p = m.Apply({1.0, 0.0});
    EXPECT_DOUBLE_EQ(p.x, std::cos(0.3));
    EXPECT_DOUBLE_EQ(p.y, std::sin(0.3)); // the x axis turns towards the y axis
}

TEST(Transformation, InverseUndoesAndSingularIsZero)
{
    // The determinant is 2·3 − 1·(−1) = 7. The point (0.25, −4) goes to (1.5, −19.25) and must
    // come back.
    const Transformation2D m{2.0, 1.0, 5.0, -1.0, 3.0, -7.0};
    Transformation2D inverse;
    m.Invert(inverse);
    const DPoint p{0.25, -4.0};
    const DPoint back = inverse.Apply(m.Apply(p));
    EXPECT_NEAR(back.x, p.x, 1e-14);
    EXPECT_NEAR(back.y, p.y, 1e-14);

    // The determinant is 1·4 − 2·2 = 0. The result is zero throughout, translation included,
    // rather than infinities from a division.
    Transformation2D{1.0, 2.0, 3.0, 2.0, 4.0, 5.0}.Invert(inverse);
    ExpectBitwise(inverse, {0.0, 0.0, 0.0, 0.0, 0.0, 0.0});
}

TEST(Transformation, AppendAppliesAfterPrependBefore)
{
    // These two do not commute, so a swapped order would show. The point goes to (2.75, −5.875)
    // and then to (9.875, −0.25).
    const Transformation2D first{2.0, 0.5, 1.0, -0.25, 3.0, 2.0};
    const Transformation2D second{0.0, -1.0, 4.0, 1.0, 0.0, -3.0};
    const DPoint p{1.5, -2.5};
    const DPoint expected = second.Apply(first.Apply(p));

    Transformation2D appended = first;
    appended.Append(second);
    Transformation2D prepended = second;
    prepended.Prepend(first);
    for (const Transformation2D& m : {appended, prepended}) {
        const DPoint q = m.Apply(p);
        EXPECT_DOUBLE_EQ(q.x, expected.x);
        EXPECT_DOUBLE_EQ(q.y, expected.y);
    }
}

TEST(Transformation, SimilarityAndDistance)
{
    Transformation2D rotation;
    rotation.SetRotation(0.7);
    Transformation2D scaled = rotation;
    scaled.Append(Transformation2D::Scaling(3.0, 3.0));
    EXPECT_TRUE(scaled.IsSimilarity(1e-12));
    EXPECT_NEAR(scaled.TransformDistance(2.0), 6.0, 1e-12);

    const Transformation2D stretch = Transformation2D::Scaling(1.0, 2.0);
    EXPECT_FALSE(stretch.IsSimilarity(0.01));
    // sqrt(max((b-a)²+(d-c)², (a+b)²+(c+d)²) / 2) = sqrt(5 / 2)
    EXPECT_DOUBLE_EQ(stretch.TransformDistance(1.0), std::sqrt(2.5));
}

TEST(Rounding, HalvesGoAwayFromZeroAsTheLibrarySays)
{
    // Adding 0.5 and taking the floor fails for 0.49999999999999994, as the sum rounds to 1. From
    // 2^52 on, doubles are whole and must come back unchanged.
    const double cases[] = {0.0, -0.0, 0.5, -0.5, 1.5, -2.5, 0.49999999999999994, -0.49999999999999994,
        2.4999999999999996, 1e-300, 65535.5, -131071.99999999999, 4503599627370495.5, -4503599627370495.5,
        4503599627370496.0, 9007199254740993.0, -1e18};
    for (const double v : cases)
        EXPECT_EQ(RoundHalfAway(v), std::llround(v)) << v;
}

TEST(Rect, EmptyRuleAndIntersect)
{
    // Emptiness hangs on a marker in xmin: an ordinary NaN or an infinity there does not count,
    // while the marker with its sign flipped does.
    const double quietNaN = std::bit_cast<double>(0x7FF8000000000000ull);
    EXPECT_TRUE(DRect{}.IsEmpty());
    EXPECT_FALSE((DRect{quietNaN, 0, 1, 1}.IsEmpty()));
    EXPECT_FALSE((DRect{-INFINITY, 0, 1, 1}.IsEmpty()));
    EXPECT_TRUE((DRect{-DRect::EmptyValue(), 0, 1, 1}.IsEmpty()));

    const struct
    {
        // Both false cases return the same value but leave different rectangles: disjoint input
        // empties the target, an empty argument leaves it as it was.
        DRect a, b;
        bool result;
        DRect expected;
    } cases[] = {
        {{0, 0, 2, 2}, {1, 1, 3, 3}, true, {1, 1, 2, 2}},
        {{0, 0, 1, 1}, {1, 0, 2, 1}, true, {1, 0, 1, 1}}, // touching: zero width
        {{0, 0, 1, 1}, {2, 2, 3, 3}, false, DRect::Empty()}, // disjoint
        {{0, 0, 1, 1}, DRect::Empty(), false, {0, 0, 1, 1}}, // empty other: unchanged
    };
    for (const auto& c : cases) {
        DRect r = c.a;
        EXPECT_EQ(r.Intersect(c.b), c.result);
        const double got[4] = {r.xmin, r.ymin, r.xmax, r.ymax};
        const double want[4] = {c.expected.xmin, c.expected.ymin, c.expected.xmax, c.expected.ymax};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Bits(got[i]), Bits(want[i]));
    }
}

TEST(Rect, InflateAndTransform)
{
    DRect r{0, 0, 1, 1};
    // Shrinking by 0.5 leaves the single point (0.5, 0.5), which is not empty. Shrinking by 1
    // would cross the edges, so every check of emptiness must then hold, with the marker even in
    // ymax.
    r.Inflate(-0.5);
    EXPECT_FALSE(r.IsEmpty());
    EXPECT_EQ(r.Width(), 0.0);
    r = {0, 0, 1, 1};
    r.Inflate(-1.0);
    EXPECT_EQ(Bits(r.ymax), DRect::kEmptyPattern);

    Transformation2D quarter;
    // A quarter turn sends (x, y) to (−y, x), so y from 2 to 5 becomes x from −5 to −2. The
    // corners swap order and the bounds must be sorted again.
    quarter.SetRotation(std::numbers::pi / 2);
    DRect box{1, 2, 3, 5};
    quarter.TransformRect(box);
    EXPECT_DOUBLE_EQ(box.xmin, -5);
    EXPECT_DOUBLE_EQ(box.xmax, -2);
    EXPECT_DOUBLE_EQ(box.ymin, 1);
    EXPECT_DOUBLE_EQ(box.ymax, 3);

    DRect empty;
    quarter.TransformRect(empty);
    EXPECT_TRUE(empty.IsEmpty());

    const DPoint points[] = {{3, -1}, {-2, 4}, {0, 0}};
    r.SetFromPoints(points, 3);
    EXPECT_EQ(r.xmin, -2);
    EXPECT_EQ(r.ymin, -1);
    EXPECT_EQ(r.xmax, 3);
    EXPECT_EQ(r.ymax, 4);
}
