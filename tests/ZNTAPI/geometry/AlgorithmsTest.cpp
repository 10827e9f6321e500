/*
 * Checks the path algorithms (widening, combining, simplifying, flattening, clipping, dicing,
 * dashing) against areas and points worked out independently by plain geometry. Tests build inputs
 * through the fixture's engine, run one algorithm in place or into a second path, and measure the
 * outcome. Areas go through SignedArea, which works on a clone, so measuring leaves the path under
 * test as it was. The tests take the absolute value of that area because they do not fix the
 * direction in which a result is wound. Element-for-element comparisons are used where the exact
 * output matters, and Intervals reduces dashed lines to comparable ranges.
 */
#include "GeometryTestSupport.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace GeometryTest;
namespace PathFlags = Kestrum::PathFlags;

namespace {

constexpr double pi = std::numbers::pi;

// The area a path encloses: its figures as flattened polygons, by the shoelace
// formula, summed with their signs.
double SignedArea(IZNTPath* path)
{
    // Flattening rewrites the elements, so it runs on a clone; callers go on to compare or reuse
    // the path they pass in.
    Kw::ComPtr<IZNTPath> flat;
    EXPECT_EQ(path->Clone(flat.Put()), S_OK);
    // A path in linear form refuses FlattenPath with ZNT_E_PATH_IS_LINEAR, so the clone is first
    // switched to the simple form.
    flat->put_Representation(tovuZNTPathRepresentationSimple);
    // The tolerance is far finer than the 1e-4 and 1e-3 margins on curved results, so the error of
    // the chords does not decide a test.
    flat->FlattenPath(1e-6, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE);
    const auto elements = Elements(flat.Get());
    double area = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= elements.size(); ++i) {
        // A figure ends at the next move or at the end of the list, hence the loop runs one step
        // past the last element. The test i > start keeps a figure's own opening move from ending
        // it. Only the low five bits of the type are compared, so higher bits do not hide a move.
        // An empty path gives 0.
        if (i == elements.size() || (i > start && (elements[i].type & 0x1F) == ELEMENT_MOVETO)) {
            for (std::size_t j = start; j < i; ++j) {
                const auto& a = elements[j];
                // The last point is joined back to the first. If a figure already repeats its
                // first point, this extra edge has no length and adds nothing.
                const auto& b = elements[j + 1 < i ? j + 1 : start];
                // Each term is twice a triangle's signed area. The square (0,0), (1,0), (1,1),
                // (0,1) adds 0 + 1 + 1 + 0 = 2, which the final halving turns into 1. A figure
                // wound the other way counts negative, so holes subtract.
                area += a.x * b.y - b.x * a.y;
            }
            start = i;
        }
    }
    return area / 2;
}

// A tracker that reports cancellation from the first time it is asked, whatever Cancel or Reset
// did before. StrokeOwner also uses one simply as a COM object with an identity.
class Canceling final : public Kw::ComObject<Canceling, ICancelTracker>
{
public:
    HRESULT Cancel() override { return S_OK; }
    HRESULT Reset() override { return S_OK; }
    HRESULT IsCanceled(VARIANT_BOOL* canceled) override
    {
        *canceled = VARIANT_TRUE;
        return S_OK;
    }
};

// GoogleTest builds a new fixture for each test, so no engine state passes from one test to the
// next.
class AlgorithmsTest : public ::testing::Test
{
protected:
    // As a fixture member it outlives the smart pointers local to a test body, which matters
    // because the paths use its lock and element heap.
    TestEngine engine;

    Kw::ComPtr<IZNTPath> Circle(double x, double y, double r)
    {
        auto path = engine.NewPath();
        const DPoint centre{x, y};
        EXPECT_EQ(path->AddCircle(&centre, r), S_OK);
        return path;
    }

    // Builds a five-pointed star of outer radius 1 whose edges cross, so that the inner pentagon
    // is wound twice. The two fill rules disagree about exactly that pentagon.
    Kw::ComPtr<IZNTPath> Pentagram(bool nonZero)
    {
        auto path = engine.NewPath();
        DPoint points[5];
        for (int k = 0; k < 5; ++k) {
            // Each step turns 144 degrees, which skips one corner: 90, 234, 18, 162, 306. A step
            // of 72 degrees would draw a plain pentagon without crossings.
            const double angle = pi / 2 + k * 4 * pi / 5;
            points[k] = {std::cos(angle), std::sin(angle)};
        }
        path->AddPolygon(points, 5);
        // With the flag cleared the even-odd rule applies, and the doubly wound centre counts as
        // outside.
        path->put_FillRuleFlag(nonZero ? PathFlags::kNonZeroWinding : 0);
        return path;
    }
};

} // namespace

TEST_F(AlgorithmsTest, ARoundCappedSegmentCoversLengthTimesWidthAndACircle)
{
    const double length = 10, width = 2;
    // What each cap adds to the 20 units of the bare 10 by 2 strip: butt nothing, square two 1 by
    // 2 blocks (4), round two half discs of radius 1 (about 3.14). A single segment has no corner,
    // so the join passed below has no influence.
    const struct
    {
        tovuZNTCaps cap;
        double extra;
    } cases[] = {{tovuZNTCapsButt, 0}, {tovuZNTCapsSquare, width * width}, {tovuZNTCapsRound, pi * width * width / 4}};
    for (const auto& c : cases) {
        auto path = engine.NewPath();
        // A line added to an empty path starts at the origin, so the segment runs from (0,0) to
        // (10,0).
        path->LineToXY(length, 0);
        ASSERT_EQ(path->WidenPathEx(width, c.cap, tovuZNTJoinsRound, 4.0f, 1e-4), S_OK) << c.cap;
        // The round caps together are about 6.28 long; a deviation of 1e-4 along them changes the
        // area by at most about 6.3e-4, which fits within 1e-3.
        EXPECT_NEAR(std::fabs(SignedArea(path.Get())), length * width + c.extra, 1e-3) << c.cap;
    }
    auto path = engine.NewPath();
    path->LineToXY(1, 0);
    // Each of the three calls spoils one argument. The path must survive them unchanged, because
    // the same unit segment is widened successfully below and has to give an area of 1.
    EXPECT_EQ(path->WidenPathEx(0, tovuZNTCapsRound, tovuZNTJoinsRound, 1, 0.1), E_INVALIDARG);
    EXPECT_EQ(path->WidenPathEx(1, tovuZNTCapsRound, tovuZNTJoinsRound, -1, 0.1), E_INVALIDARG);
    EXPECT_EQ(path->WidenPathEx(1, tovuZNTCapsRound, tovuZNTJoinsRound, 1, 0), E_INVALIDARG);

    // A polyline path is widened into a curve-form outline.
    path->put_Representation(tovuZNTPathRepresentationLinear);
    ASSERT_EQ(path->WidenPathEx(1, tovuZNTCapsButt, tovuZNTJoinsMiter, 4.0f, 0.01), S_OK);
    tovuZNTPathRepresentation form{};
    path->get_Representation(&form);
    EXPECT_EQ(form, tovuZNTPathRepresentationSimple);
    EXPECT_NEAR(std::fabs(SignedArea(path.Get())), 1.0, 1e-9);
}

TEST_F(AlgorithmsTest, UnitCirclesOneApartOverlapInTheLensArea)
{
    // The lens consists of two equal circular segments, each cut off by a 120 degree arc: 2 *
    // (pi/3 - sqrt(3)/4), about 1.2284.
    const double lens = 2 * pi / 3 - std::sqrt(3.0) / 2;
    // The second round repeats the work far from the origin. Doubles near 1e7 are about 1.9e-9
    // apart, so the expected precision is still attainable there, but not for code that loses
    // digits to large coordinates.
    for (const double shift : {0.0, 1e7}) {
        auto a = Circle(shift, 0, 1);
        auto b = Circle(shift + 1, 0, 1);
        auto intersection = engine.NewPath();
        // Combine overwrites the path it is called on, so it works on a copy; the circle is needed
        // again for the union.
        intersection->CopyFrom(a.Get());
        ASSERT_EQ(intersection->Combine(
                      b.Get(), Kestrum::GeometricCombineIntersection, nullptr, Kestrum::GeomAlgorithmDefault, 1e-5),
            S_OK);
        const double common = std::fabs(SignedArea(intersection.Get()));
        EXPECT_NEAR(common, lens, 1e-4) << shift;
        auto united = engine.NewPath();
        united->CopyFrom(a.Get());
        ASSERT_EQ(
            united->Combine(b.Get(), Kestrum::GeometricCombineUnion, nullptr, Kestrum::GeomAlgorithmDefault, 1e-5),
            S_OK);
        // The union and the overlap together make up both circles: about 5.0548 + 1.2284 = 6.2832.
        // This checks the union without a formula of its own.
        EXPECT_NEAR(std::fabs(SignedArea(united.Get())) + common, 2 * pi, 1e-3) << shift;
    }

    // A path combined with itself is unchanged in area.
    auto self = Circle(0, 0, 1);
    // Operand and target are the same object here, so the input must not be lost while the result
    // is being written.
    ASSERT_EQ(
        self->Combine(self.Get(), Kestrum::GeometricCombineUnion, nullptr, Kestrum::GeomAlgorithmDefault, 1e-5), S_OK);
    EXPECT_NEAR(std::fabs(SignedArea(self.Get())), pi, 1e-4);
}

TEST_F(AlgorithmsTest, PentagramSimplifiesUnderItsFillRule)
{
    // Outer radius 1, inner radius cos 72° / cos 36°: the star is ten triangles, the
    // even-odd area leaves out the inner pentagon.
    const double r = std::cos(2 * pi / 5) / std::cos(pi / 5);
    // Each triangle has sides 1 and r with 36 degrees between them. With r about 0.3820 the star
    // covers about 1.1226.
    const double star = 10 * 0.5 * r * std::sin(pi / 5);
    // About 0.3469, which leaves roughly 0.7757 for the even-odd star.
    const double pentagon = 5 * 0.5 * r * r * std::sin(2 * pi / 5);
    for (const bool nonZero : {true, false}) {
        auto path = Pentagram(nonZero);
        ASSERT_EQ(path->Simplify(Kestrum::GeomAlgorithmDefault, 1e-9, VARIANT_FALSE, nullptr), S_OK);
        // Before simplification the shoelace sum would be star + pentagon, about 1.4695, under
        // either rule, since the centre is wound twice. The expected values appear only once the
        // crossings have been resolved.
        EXPECT_NEAR(std::fabs(SignedArea(path.Get())), nonZero ? star : star - pentagon, 1e-6) << nonZero;
        const auto once = Elements(path.Get());
        // Simplifying an already simple path must change nothing, not even the order of the
        // elements or the starting points, as the comparison below is exact.
        ASSERT_EQ(path->Simplify(Kestrum::GeomAlgorithmDefault, 1e-9, VARIANT_FALSE, nullptr), S_OK);
        EXPECT_EQ(Elements(path.Get()), once) << nonZero;
    }
}

TEST_F(AlgorithmsTest, SimplifyShortCutsAndCancellation)
{
    // A path that is one reversed polygon is only turned, never handed to the library.
    auto reversed = engine.NewPath();
    const DPoint triangle[] = {{0, 0}, {1, 0}, {1, 1}};
    reversed->AddPolygonReversed(triangle, 3);
    auto expected = engine.NewPath();
    expected->CopyFrom(reversed.Get());
    // Reversing the copy gives the exact element sequence that Simplify has to produce, so a
    // result with the right shape but another starting point would fail.
    expected->Reverse();
    ASSERT_EQ(reversed->Simplify(Kestrum::GeomAlgorithmDefault, 0.0, VARIANT_FALSE, nullptr), S_OK);
    EXPECT_EQ(Elements(reversed.Get()), Elements(expected.Get()));

    auto open = engine.NewPath();
    open->LineToXY(4, 0);
    open->LineToXY(4, 4);
    auto cancel = Kw::MakeObject<Canceling>();
    // The tracker is already cancelled when the call starts. Afterwards the figure is expected to
    // count as closed while still having its three elements, the implied move and two lines.
    EXPECT_EQ(open->Simplify(Kestrum::GeomAlgorithmDefault, 1e-9, VARIANT_TRUE, cancel.Get()), ZNT_E_CANCELED);
    EXPECT_EQ(open->IsEveryFigureClosed(nullptr), S_OK);
    EXPECT_EQ(Elements(open.Get()).size(), 3u);
}

TEST_F(AlgorithmsTest, ArgumentAndFormRules)
{
    auto path = Circle(0, 0, 1);
    EXPECT_EQ(path->FlattenPath(-1, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE), ZNT_E_VALUE_OUT_OF_RANGE);
    // Zero is not out of range like -1; it is reported as running out of memory. Both failures
    // must leave the curves in place, or the Clip below would not be refused for having them.
    EXPECT_EQ(path->FlattenPath(0, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE), E_OUTOFMEMORY);
    const DRect clip{0, 0, 1, 1};
    EXPECT_EQ(path->Clip(&clip, 0), ZNT_E_PATH_HAS_CURVES);
    Kw::ComPtr<IZNTMultiPath> pieces;
    EXPECT_EQ(path->Dice(-1, nullptr, pieces.Put()), E_INVALIDARG);
    // A refused Dice hands out no collection.
    EXPECT_EQ(pieces.Get(), nullptr);

    // Flattening keeps every point within the tolerance of the circle.
    ASSERT_EQ(path->FlattenPath(1e-3, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE), S_OK);
    // With a null out-parameter the answer is carried by the return value alone: S_OK for yes,
    // S_FALSE for no. Both are success codes, so the tests compare them exactly.
    EXPECT_EQ(path->get_HasCurves(nullptr), S_FALSE);
    for (const auto& e : Elements(path.Get()))
        EXPECT_NEAR(std::hypot(e.x, e.y), 1.0, 1e-3);

    auto square = engine.NewPath();
    // The 4 by 4 square contains the clip rectangle entirely, so what remains is the unit square
    // itself.
    const DRect big{-2, -2, 2, 2};
    square->AddRect(&big);
    ASSERT_EQ(square->Clip(&clip, 0), S_OK);
    EXPECT_NEAR(std::fabs(SignedArea(square.Get())), 1.0, 1e-9);

    square->put_Representation(tovuZNTPathRepresentationLinear);
    EXPECT_EQ(square->FlattenPath(1, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE), ZNT_E_PATH_IS_LINEAR);
}

TEST_F(AlgorithmsTest, MultipathCombinesAllItsMembers)
{
    Kw::ComPtr<IZNTMultiPath> circles;
    ASSERT_EQ(engine.CreateMultiPath(circles.Put()), S_OK);
    auto result = engine.NewPath();
    // Combining a collection without members succeeds and yields an empty path.
    EXPECT_EQ(circles->CombinePaths(
                  result.Get(), Kestrum::GeometricCombineUnion, nullptr, Kestrum::GeomAlgorithmDefault, 1e-5),
        S_OK);
    EXPECT_EQ(result->IsEmpty(nullptr), S_OK);

    // The index -1 appends. The temporary pointer is gone after this statement, so the circle
    // lives on through the collection alone.
    circles->InsertPath(-1, Circle(0, 0, 1).Get());
    auto polyline = engine.NewPath();
    // One corner lies at the circle's centre, so a quarter of the circle falls inside the square
    // and three quarters, about 2.356, stick out.
    const DPoint square[] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};
    polyline->AddPolygon(square, 4);
    polyline->put_Representation(tovuZNTPathRepresentationLinear);
    circles->InsertPath(-1, polyline.Get());
    // The members have different representations, one simple and one linear, and the result must
    // come out in simple form.
    ASSERT_EQ(circles->CombinePaths(
                  result.Get(), Kestrum::GeometricCombineUnion, nullptr, Kestrum::GeomAlgorithmDefault, 1e-5),
        S_OK);
    // The square plus three quarters of the unit circle.
    EXPECT_NEAR(std::fabs(SignedArea(result.Get())), 9 + 0.75 * pi, 1e-4);
    tovuZNTPathRepresentation form{};
    result->get_Representation(&form);
    EXPECT_EQ(form, tovuZNTPathRepresentationSimple);
}

namespace {

// The x intervals that the open figures of a dashed horizontal line cover, merged
// where they touch.
std::vector<std::pair<double, double>> Intervals(IZNTPath* path)
{
    std::vector<std::pair<double, double>> intervals;
    // Relies on the first element being a move, as a line extends the interval opened last. A
    // figure (3,0) to (5,0) becomes the pair 3, 5.
    for (const auto& e : Elements(path)) {
        if ((e.type & 0x1F) == ELEMENT_MOVETO)
            intervals.push_back({e.x, e.x});
        else
            intervals.back().second = e.x;
    }
    std::vector<std::pair<double, double>> merged;
    for (const auto& interval : intervals) {
        // Compares with the last merged interval only, so the dashes must arrive from left to
        // right. For example 3 to 4 followed by 4 to 5 becomes 3 to 5, which makes a dash drawn in
        // two parts equal to one drawn whole.
        if (!merged.empty() && std::fabs(merged.back().second - interval.first) < 1e-9)
            merged.back().second = interval.second;
        else
            merged.push_back(interval);
    }
    return merged;
}

} // namespace

TEST_F(AlgorithmsTest, PointsInAPentagramFollowTheFillRule)
{
    for (const bool nonZero : {true, false}) {
        auto path = Pentagram(nonZero);
        // The first pass asks the path as built, the second after simplification, and the answers
        // have to agree.
        for (int pass = 0; pass < 2; ++pass) {
            // The centre is wound twice. (0,0.8) lies in the upper point, between the inner radius
            // of 0.38 and 1, where both rules say inside. (0.9,0.9) is about 1.27 from the centre
            // and so beyond the star.
            const DPoint centre{0, 0}, tip{0, 0.8}, outside{0.9, 0.9};
            VARIANT_BOOL inside = VARIANT_FALSE;
            EXPECT_EQ(path->IsPointInPath(&centre, 0, VARIANT_FALSE, &inside), nonZero ? S_OK : S_FALSE) << pass;
            EXPECT_EQ(path->IsPointInPath(&tip, 0, VARIANT_FALSE, &inside), S_OK) << pass;
            EXPECT_EQ(path->IsPointInPath(&outside, 0, VARIANT_FALSE, &inside), S_FALSE) << pass;
            // The same variable received the answer for the tip, so this shows that a negative
            // answer is written as well.
            EXPECT_EQ(inside, VARIANT_FALSE);
            path->Simplify(Kestrum::GeomAlgorithmDefault, 1e-9, VARIANT_FALSE, nullptr);
        }
    }
}

TEST_F(AlgorithmsTest, CentroidsAreWeightedByAreaOrLength)
{
    auto a = engine.NewPath();
    // Areas 4 and 8, centres (1,1) and (11,2).
    const DRect small{0, 0, 2, 2}, large{10, 0, 12, 4};
    a->AddRect(&small);
    DPoint centroid;
    VARIANT_BOOL found = VARIANT_FALSE;
    ASSERT_EQ(a->QueryCentroid(VARIANT_TRUE, &centroid, &found), S_OK);
    EXPECT_NEAR(centroid.x, 1, 1e-12);
    EXPECT_NEAR(centroid.y, 1, 1e-12);
    // Weighted by length instead of area, a square still has its centroid in the middle.
    ASSERT_EQ(a->QueryCentroid(VARIANT_FALSE, &centroid, &found), S_OK);
    EXPECT_NEAR(centroid.x, 1, 1e-12);

    auto b = engine.NewPath();
    b->AddRect(&large);
    Kw::ComPtr<IZNTMultiPath> both;
    engine.CreateMultiPath(both.Put());
    both->InsertPath(-1, a.Get());
    both->InsertPath(-1, b.Get());
    ASSERT_EQ(both->QueryCentroid(VARIANT_TRUE, &centroid, &found), S_OK);
    // The larger rectangle counts double: 92 / 12 is about 7.67 for x, and 20 / 12 about 1.67 for
    // y.
    EXPECT_NEAR(centroid.x, (4 * 1 + 8 * 11) / 12.0, 1e-12);
    EXPECT_NEAR(centroid.y, (4 * 1 + 8 * 2) / 12.0, 1e-12);

    auto empty = engine.NewPath();
    // Without any geometry there is no centroid; that is reported as S_FALSE and a cleared flag,
    // not as an error.
    EXPECT_EQ(empty->QueryCentroid(VARIANT_TRUE, &centroid, &found), S_FALSE);
    EXPECT_EQ(found, VARIANT_FALSE);
}

TEST_F(AlgorithmsTest, DicedRingKeepsItsAreaAndItsHole)
{
    auto ring = engine.NewPath();
    const DRect outer{0, 0, 10, 10}, inner{3, 3, 7, 7};
    ring->AddRect(&outer);
    ring->AddRect(&inner);
    Kw::ComPtr<IZNTMultiPath> pieces;
    // The limit of six elements is below the ring's eight, so at least one cut is unavoidable.
    ASSERT_EQ(ring->Dice(6, nullptr, pieces.Put()), S_OK);
    ULONG count = 0;
    pieces->get_PathCount(&count);
    ASSERT_GT(count, 1u);
    double area = 0;
    for (ULONG i = 0; i < count; ++i) {
        Kw::ComPtr<IZNTPath> piece;
        pieces->get_Path(static_cast<LONG>(i), piece.Put());
        ULONG points = 0;
        piece->get_ElementCount(&points);
        EXPECT_LE(points, 6u);
        EXPECT_EQ(piece->get_ZAware(nullptr), S_FALSE);
        // The absolute value is taken per piece, so pieces wound in opposite directions cannot
        // cancel each other.
        area += std::fabs(SignedArea(piece.Get()));
        const DPoint hole{5, 5};
        VARIANT_BOOL inside = VARIANT_FALSE;
        // The total area alone could hide a filled hole that is balanced by a gap elsewhere, so
        // every piece is also asked about the hole's centre.
        EXPECT_EQ(piece->IsPointInPath(&hole, 0, VARIANT_FALSE, &inside), S_FALSE) << i;
    }
    EXPECT_NEAR(area, 100 - 16, 1e-9);
    EXPECT_EQ(Elements(ring.Get()).size(), 8u); // the path itself is unchanged
}

TEST_F(AlgorithmsTest, DashesCarryTheirPhaseAndAClipOnlyCulls)
{
    // Two units drawn and one skipped, a period of 3. On the line from 0 to 10 this gives dashes
    // 0-2, 3-5, 6-8 and 9-10.
    const double pattern[] = {2, 1};
    auto whole = engine.NewPath();
    whole->LineToXY(10, 0);
    auto once = engine.NewPath();
    double end = 0;
    ASSERT_EQ(
        whole->OutlineToUserStyle(pattern, 2, 0, 0, tovuZNTStrokeTemplateOptsCarryPhase, nullptr, once.Get(), &end),
        S_OK);

    auto first = engine.NewPath();
    first->LineToXY(5, 0);
    auto second = engine.NewPath();
    second->MoveToXY(5, 0);
    second->LineToXY(10, 0);
    auto twice = engine.NewPath();
    auto tail = engine.NewPath();
    double phase = 0;
    ASSERT_EQ(
        first->OutlineToUserStyle(pattern, 2, 0, 0, tovuZNTStrokeTemplateOptsCarryPhase, nullptr, twice.Get(), &phase),
        S_OK);
    // The second half starts at 5, two units into the period, so the phase must make it begin with
    // the gap and draw its first dash at 6. Starting afresh would draw 5-7, which would merge with
    // 3-5.
    ASSERT_EQ(second->OutlineToUserStyle(
                  pattern, 2, phase, 0, tovuZNTStrokeTemplateOptsCarryPhase, nullptr, tail.Get(), &end),
        S_OK);
    twice->AddPath(tail.Get(), nullptr);
    EXPECT_EQ(Intervals(twice.Get()), Intervals(once.Get()));
    EXPECT_EQ(Intervals(once.Get()).front(), (std::pair<double, double>{0, 2}));

    // A clip drops the dashes outside it and moves none of the others.
    const DRect clip{3.5, -1, 20, 1};
    auto clipped = engine.NewPath();
    ASSERT_EQ(
        whole->OutlineToUserStyle(pattern, 2, 0, 0, tovuZNTStrokeTemplateOptsNone, &clip, clipped.Get(), &end), S_OK);
    for (const auto& interval : Intervals(clipped.Get())) {
        // The clip begins at 3.5, inside the dash 3-5. The exact search finds a dash kept whole
        // but not one trimmed to 3.5-5.
        const auto all = Intervals(once.Get());
        EXPECT_NE(std::find(all.begin(), all.end(), interval), all.end()) << interval.first;
    }
    EXPECT_EQ(end, 0.0); // without carrying, the given offset comes back
    // An empty pattern is accepted, not rejected.
    EXPECT_EQ(
        whole->OutlineToUserStyle(pattern, 0, 0, 0, tovuZNTStrokeTemplateOptsNone, nullptr, clipped.Get(), &end), S_OK);
}

TEST_F(AlgorithmsTest, SplitVerticesTrimEachSegment)
{
    auto path = engine.NewPath();
    path->LineToXY(10, 0);
    path->LineToXY(10, 10);
    // One unit is taken from the start and two from the end of each segment, and each becomes a
    // figure of its own: 0 to 10 turns into 1 to 8, along x and then along y.
    ASSERT_EQ(path->SplitVertexManipulator(1, 2, 0), S_OK);
    EXPECT_EQ(Elements(path.Get()),
        (std::vector<Element>{
            {1, 0, ELEMENT_MOVETO}, {8, 0, ELEMENT_LINETO}, {10, 1, ELEMENT_MOVETO}, {10, 8, ELEMENT_LINETO}}));
}

#include "canvas/Stroke.h"

namespace {

// What a stroke needs of its canvas: an identity and nothing else here.
class StrokeOwner final : public ZNT::DrawPropertiesOwner
{
public:
    // Returns a borrowed pointer without adding a reference; it stays valid as long as this owner
    // lives.
    IUnknown* OwnerIdentity() noexcept override { return m_Identity.Get(); }
    HRESULT CreateRGBColor(IZNTRGBColor**) noexcept override { return E_NOTIMPL; }

private:
    // Any COM object would do. This member holds the reference that keeps it alive after the
    // temporaries are gone.
    Kw::ComPtr<IUnknown> m_Identity = Kw::QueryAs<IUnknown>(Kw::MakeObject<Canceling>().Get());
};

} // namespace

TEST_F(AlgorithmsTest, WidenPathTakesTheStrokesPen)
{
    // Declared before the stroke is created and destroyed after its release at the end, so the
    // stroke never outlives its owner.
    StrokeOwner owner;
    ZNT::ZNTStroke* stroke = ZNT::ZNTStroke::Create(&owner);
    ASSERT_NE(stroke, nullptr);
    stroke->put_Width(3);
    stroke->put_Caps(tovuZNTCapsButt);
    auto path = engine.NewPath();
    path->LineToXY(10, 0);
    EXPECT_EQ(path->WidenPath(nullptr, 0.01), E_POINTER);
    ASSERT_EQ(path->WidenPath(stroke, 0.01), S_OK);
    // Length 10 times the stroke's width of 3; butt caps add nothing. The null stroke refused just
    // before must not have changed the path.
    EXPECT_NEAR(std::fabs(SignedArea(path.Get())), 30, 1e-9);
    // The stroke is held by a raw pointer, so it is released by hand.
    stroke->ReleaseFromData();
}
