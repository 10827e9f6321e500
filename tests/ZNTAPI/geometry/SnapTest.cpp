/*
 * Runs the snap query of path objects against a small in-memory snap system and checks the
 * candidates it receives. A test sets the wanted types, query point, tolerance and perhaps a
 * constraint on SnapSystem; Snap reads them and reports through AddCandidate. Intersections depend
 * on the curve collector, which keeps curves from one Snap call to the next, so two paths meet
 * only if they are snapped in turn with the same collector. Candidates also pile up across calls,
 * so tests clear these lists wherever a later step must not see earlier results.
 */
#include "GeometryTestSupport.h"

#include "geometry/SnapCurves.h"

#include <cmath>

using namespace GeometryTest;

namespace {

// One AddCandidate call as it arrived, with hasZ turned into a plain bool.
struct Candidate
{
    DPoint point;
    double z;
    bool hasZ;
    ULONG kind;
    double distanceSquared;
};

// Keeps the collected curves by value and in order of arrival. GetAt and SetAt use vector::at, so
// an index past the end throws instead of returning a failure code.
class Collector final : public Kw::ComObject<Collector, IZNTSnapCurveCollector>
{
public:
    HRESULT Add(const ZNTSnapCurve* curve) override
    {
        curves.push_back(*curve);
        return S_OK;
    }
    HRESULT GetAt(ULONG index, ZNTSnapCurve* curve) override
    {
        *curve = curves.at(index);
        return S_OK;
    }
    HRESULT SetAt(ULONG index, const ZNTSnapCurve* curve) override
    {
        curves.at(index) = *curve;
        return S_OK;
    }
    HRESULT get_Count(ULONG* count) override
    {
        *count = static_cast<ULONG>(curves.size());
        return S_OK;
    }
    // Public so that tests can count the curves and clear them between steps.
    std::vector<ZNTSnapCurve> curves;
};

// Answers each cancel query from a flag that the test sets beforehand.
class Cancel final : public Kw::ComObject<Cancel, IZNTSnapCancel>
{
public:
    HRESULT QueryCanceled(VARIANT_BOOL* cancel) override
    {
        *cancel = canceled ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    bool canceled = false;
};

// A small snap system of the kind a host supplies.
class SnapSystem final : public Kw::ComObject<SnapSystem, IZNTSnapSystem2DInternal>
{
public:
    // Hands out a pointer to the member, not a copy: it is valid as long as this object lives and
    // shows later changes to the settings.
    HRESULT get_Settings(ZNTSnapSettings** out) override
    {
        *out = &settings;
        return S_OK;
    }
    HRESULT get_CancelTracker(IZNTSnapCancel** out) override { return cancel.CopyTo(out); }
    HRESULT get_Tolerance(double* out) override
    {
        *out = tolerance;
        return S_OK;
    }
    HRESULT get_Point(DPoint* out) override
    {
        *out = query;
        return S_OK;
    }
    // The three constraint getters read the same settings structure that get_Settings exposes, so
    // both ways give the same values.
    HRESULT get_ConstraintPoint(DPoint* out) override
    {
        *out = settings.constraintOrigin;
        return S_OK;
    }
    HRESULT get_ConstraintDirection(DPoint* out) override
    {
        *out = settings.constraintDirection;
        return S_OK;
    }
    HRESULT get_ConstraintDistance(double* out) override
    {
        *out = settings.constraintDistance;
        return S_OK;
    }
    HRESULT get_CurveCollector(IZNTSnapCurveCollector** out) override { return collector.CopyTo(out); }
    // Stores each call without filtering or picking the nearest, so tests see exactly what the
    // path reported, duplicates included.
    HRESULT AddCandidate(const DPoint* point, double z, VARIANT_BOOL hasZ, ULONG kind, double distanceSquared) override
    {
        candidates.push_back({*point, z, hasZ != VARIANT_FALSE, kind, distanceSquared});
        return S_OK;
    }

    // Compares the whole kind word, not single bits: a candidate reported with two types combined
    // is not found under either one. The order of arrival is kept.
    std::vector<Candidate> Of(ULONG kind) const
    {
        std::vector<Candidate> result;
        for (const auto& c : candidates)
            if (c.kind == kind)
                result.push_back(c);
        return result;
    }

    ZNTSnapSettings settings{};
    Kw::ComPtr<Cancel> cancel = Kw::MakeObject<Cancel>();
    Kw::ComPtr<Collector> collector = Kw::MakeObject<Collector>();
    // Large compared with the coordinates used here, so tests that are not about distance leave it
    // alone and receive candidates from the whole path.
    double tolerance = 100;
    DPoint query;
    std::vector<Candidate> candidates;
};

class SnapTest : public ::testing::Test
{
protected:
    TestEngine engine;
    Kw::ComPtr<SnapSystem> snap = Kw::MakeObject<SnapSystem>();

    void Want(ULONG mask) { snap->settings.wantedTypes = mask; }

    // Each figure needs at least one point: the first becomes the move and the rest lines, so
    // three points give PolylineTo a count of 2. The switch to polyline form comes last because
    // that form refuses further segments. The check is an EXPECT because ASSERT cannot be used in
    // a function that returns a value.
    Kw::ComPtr<IZNTPath> Polyline(std::initializer_list<std::vector<DPoint>> figures, bool linear)
    {
        auto path = engine.NewPath();
        for (const auto& figure : figures) {
            path->MoveTo(&figure.front());
            path->PolylineTo(figure.data() + 1, static_cast<LONG>(figure.size() - 1));
        }
        if (linear) {
            EXPECT_EQ(path->put_Representation(tovuZNTPathRepresentationLinear), S_OK);
        }
        return path;
    }
};

// True if at least one candidate lies within the tolerance, boundary included. It says nothing
// about how many there are, so tests check the size separately where it matters.
bool Has(const std::vector<Candidate>& candidates, DPoint p, double tolerance = 1e-9)
{
    for (const auto& c : candidates)
        if (Kestrum::Distance(c.point, p) <= tolerance)
            return true;
    return false;
}

} // namespace

TEST_F(SnapTest, TheToleranceIsStrict)
{
    auto path = Polyline({{{0, 0}, {10, 0}}}, true);
    Want(tovuZNTSnapTypeEndPoint);
    snap->tolerance = 1;
    // Exactly 1 away from the end (0, 0), with a tolerance of 1: not closer than the tolerance, so
    // nothing is reported. The other end is 9 away.
    snap->query = {1, 0};
    ASSERT_EQ(path->Snap(snap.Get()), S_OK);
    EXPECT_TRUE(snap->candidates.empty());
    snap->query = {0.75, 0};
    path->Snap(snap.Get());
    ASSERT_EQ(snap->candidates.size(), 1u);
    // 0.75 squared. Both numbers are exact in binary, so an exact comparison holds.
    EXPECT_EQ(snap->candidates[0].distanceSquared, 0.5625);
    EXPECT_FALSE(snap->candidates[0].hasZ);
}

TEST_F(SnapTest, FigureEndsAndVerticesInBothForms)
{
    // Polyline form: the first and last point of every figure are its ends.
    auto open = Polyline({{{0, 0}, {1, 0}, {1, 1}}, {{3, 3}, {4, 3}}}, true);
    Want(tovuZNTSnapTypeEndPoint);
    snap->query = {2, 2};
    open->Snap(snap.Get());
    const auto ends = snap->Of(tovuZNTSnapTypeEndPoint);
    // Two ends for each of the two figures. The inner point (1, 0) of the first is not among them.
    EXPECT_EQ(ends.size(), 4u);
    for (DPoint p : {DPoint{0, 0}, DPoint{1, 1}, DPoint{3, 3}, DPoint{4, 3}})
        EXPECT_TRUE(Has(ends, p)) << p.x << "," << p.y;

    // Curve form, a closed square: each segment start after the first is a vertex and
    // the figure start is one when the figure ends; no point is an end. The implicit
    // closing edge is not walked, so its start (0, 2) is no candidate.
    snap->candidates.clear();
    auto square = engine.NewPath();
    const DPoint corners[] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    square->AddPolygon(corners, 4);
    Want(tovuZNTSnapTypeEndPoint | tovuZNTSnapTypeVertex);
    snap->query = {1, 1};
    square->Snap(snap.Get());
    EXPECT_TRUE(snap->Of(tovuZNTSnapTypeEndPoint).empty());
    const auto vertices = snap->Of(tovuZNTSnapTypeVertex);
    EXPECT_EQ(vertices.size(), 3u);
    for (DPoint p : {corners[0], corners[1], corners[2]})
        EXPECT_TRUE(Has(vertices, p)) << p.x << "," << p.y;

    // Two cubics in a row: their joint is no vertex; the figure's ends are.
    snap->candidates.clear();
    auto cubics = engine.NewPath();
    const DPoint controls[] = {{1, 1}, {2, 1}, {3, 0}, {4, -1}, {5, -1}, {6, 0}};
    // Six points make two cubics, from (0, 0) to (3, 0) and on to (6, 0).
    cubics->PolyBezierTo(controls, 6);
    Want(tovuZNTSnapTypeVertex);
    snap->query = {3, 0};
    cubics->Snap(snap.Get());
    EXPECT_FALSE(Has(snap->candidates, {3, 0}));
    EXPECT_TRUE(Has(snap->candidates, {0, 0}));
    EXPECT_TRUE(Has(snap->candidates, {6, 0}));
    snap->candidates.clear();
    Want(tovuZNTSnapTypeEndPoint);
    cubics->Snap(snap.Get());
    // Asked for ends instead of vertices, the open figure gives its two outer points; the joint is
    // not counted here either.
    EXPECT_EQ(snap->Of(tovuZNTSnapTypeEndPoint).size(), 2u);
}

TEST_F(SnapTest, FeetMidpointsAndZ)
{
    auto path = engine.NewPath();
    path->AddZs();
    path->MoveToXYZ(0, 0, 2);
    // Z runs from 2 at x = 0 to 6 at x = 4. The foot of (1, 1) is at a quarter of the way, so its
    // Z is 2 + 0.25 * 4 = 3; the middle has 4.
    path->LineToXY(4, 0);
    path->put_CurrentZ(6);
    Want(tovuZNTSnapTypeEdge | tovuZNTSnapTypeMidPoint);
    snap->query = {1, 1};
    snap->tolerance = 3;
    // Snapping must only read the path, so its elements are compared afterwards.
    const auto before = Elements(path.Get());
    ASSERT_EQ(path->Snap(snap.Get()), S_OK);
    EXPECT_EQ(Elements(path.Get()), before);
    const auto feet = snap->Of(tovuZNTSnapTypeEdge);
    ASSERT_EQ(feet.size(), 1u);
    EXPECT_EQ(feet[0].point, (DPoint{1, 0}));
    EXPECT_EQ(feet[0].z, 3.0);
    EXPECT_TRUE(feet[0].hasZ);
    const auto middles = snap->Of(tovuZNTSnapTypeMidPoint);
    ASSERT_EQ(middles.size(), 1u);
    EXPECT_EQ(middles[0].z, 4.0);

    // The foot at either end counts; a segment of no length gives none.
    snap->candidates.clear();
    Want(tovuZNTSnapTypeEdge);
    // The foot on the extended line would be (-1, 0), outside the segment; it is not moved to the
    // nearer end.
    snap->query = {-1, 1};
    auto plain = Polyline({{{0, 0}, {4, 0}}, {{9, 9}, {9, 9}}}, true);
    plain->Snap(snap.Get());
    EXPECT_TRUE(snap->candidates.empty());
    snap->query = {0, 1};
    plain->Snap(snap.Get());
    EXPECT_EQ(snap->Of(tovuZNTSnapTypeEdge).size(), 1u);
    snap->candidates.clear();
    // Half a unit from the figure whose two points coincide, well within the tolerance of 3. It
    // has no direction to project on, and the foot on the other line would lie at x = 9, beyond
    // its end.
    snap->query = {9, 9.5};
    plain->Snap(snap.Get());
    EXPECT_TRUE(snap->candidates.empty());
}

TEST_F(SnapTest, CancelStopsBeforeTheFirstStep)
{
    auto path = Polyline({{{0, 0}, {1, 0}}}, false);
    Want(tovuZNTSnapTypeEndPoint);
    snap->cancel->canceled = true;
    // Both forms are tried, the curve form here and the polyline form below. The query point is
    // left at its default, since no candidate may be reported at all.
    EXPECT_EQ(path->Snap(snap.Get()), ZNT_E_CANCELED);
    auto linear = Polyline({{{0, 0}, {1, 0}}}, true);
    EXPECT_EQ(linear->Snap(snap.Get()), ZNT_E_CANCELED);
    EXPECT_TRUE(snap->candidates.empty());
}

TEST_F(SnapTest, ALineCrossesACubicAtItsRoots)
{
    // The cubic (0,0) (1,2) (3,2) (4,0) has y = 6t(1 − t): y = 1 at t = (1 ± 1/√3) / 2.
    auto cubic = engine.NewPath();
    const DPoint c1{1, 2}, c2{3, 2}, end{4, 0};
    cubic->BezierTo(&c1, &c2, &end);
    auto line = Polyline({{{-1, 1}, {5, 1}}}, true);
    Want(tovuZNTSnapTypeIntersection);
    // The smaller root, about 0.211, which puts the crossing at x of about 0.749. The other one
    // lies near 3.251, outside the tolerance of 0.1, so a single place is reported.
    const double t = (1 - 1 / std::sqrt(3.0)) / 2;
    const double x = 3 * (1 - t) * (1 - t) * t + 9 * (1 - t) * t * t + 4 * t * t * t;
    snap->query = {x + 0.01, 1.01};
    snap->tolerance = 0.1;
    ASSERT_EQ(line->Snap(snap.Get()), S_OK);
    // The line is the first curve in the collector and has nothing to cross yet. The crossing
    // appears when the cubic is snapped next.
    EXPECT_EQ(snap->collector->curves.size(), 1u);
    ASSERT_EQ(cubic->Snap(snap.Get()), S_OK);
    const auto crossings = snap->Of(tovuZNTSnapTypeIntersection);
    ASSERT_EQ(crossings.size(), 2u); // once with the Z of either curve
    EXPECT_NEAR(crossings[0].point.x, x, 1e-9);
    EXPECT_NEAR(crossings[0].point.y, 1, 1e-9);

    // The same curve again, or reversed, is already collected and gives nothing.
    snap->candidates.clear();
    cubic->Snap(snap.Get());
    auto reversed = engine.NewPath();
    reversed->CopyFrom(cubic.Get());
    reversed->Reverse();
    reversed->Snap(snap.Get());
    EXPECT_TRUE(snap->candidates.empty());
    // Still just the line and the cubic: neither the repeat nor the reversed copy was added.
    EXPECT_EQ(snap->collector->curves.size(), 2u);
}

TEST_F(SnapTest, AJointIsNoIntersectionATJunctionIs)
{
    Want(tovuZNTSnapTypeIntersection);
    snap->query = {1, 0.05};
    snap->tolerance = 0.5;
    // The two segments share the end (1, 0), close to the query point, yet merely following one
    // another is no crossing.
    auto joint = Polyline({{{0, 0}, {1, 0}, {1, 1}}}, true);
    joint->Snap(snap.Get());
    EXPECT_TRUE(snap->candidates.empty());

    // Removes the segments of the joint, which would otherwise meet the bar and the stem and blur
    // the result.
    snap->collector->curves.clear();
    auto bar = Polyline({{{0, 0}, {2, 0}}}, true);
    auto stem = Polyline({{{1, 0}, {1, 1}}}, true);
    bar->Snap(snap.Get());
    stem->Snap(snap.Get());
    // The stem begins at (1, 0), in the middle of the bar. An end that touches the inside of
    // another curve counts, unlike two ends that meet.
    EXPECT_TRUE(Has(snap->Of(tovuZNTSnapTypeIntersection), {1, 0}));
}

TEST_F(SnapTest, ConstraintsMeetSegmentsAtComputedPoints)
{
    auto segment = Polyline({{{-2, 0.5}, {2, 0.5}}}, true);
    snap->settings.constraintMode = VARIANT_TRUE;
    // With kind 2 the constraint is a circle of radius constraintDistance about the origin point.
    // At y = 0.5 it gives x = ±sqrt(1 - 0.25), about ±0.866; the positive one is about 0.12 from
    // the query point.
    snap->settings.constraintKind = 2;
    snap->settings.constraintOrigin = {0, 0};
    snap->settings.constraintDistance = 1;
    Want(tovuZNTSnapTypeEdge);
    snap->query = {0.8, 0.6};
    snap->tolerance = 0.3;
    ASSERT_EQ(segment->Snap(snap.Get()), S_OK);
    const auto onCircle = snap->Of(tovuZNTSnapTypeEdge);
    ASSERT_EQ(onCircle.size(), 1u); // the other crossing lies beyond the tolerance
    EXPECT_NEAR(onCircle[0].point.x, std::sqrt(0.75), 1e-12);
    EXPECT_NEAR(onCircle[0].point.y, 0.5, 1e-12);

    // A line constraint reports the whole mask word as the kind.
    snap->candidates.clear();
    // With kind 1 it is a line through constraintOrigin along constraintDirection. Here that is x
    // = 0.5, which meets the segment at (0.5, 0.5), 0.1 from the query point.
    snap->settings.constraintKind = 1;
    snap->settings.constraintDirection = {0, 1};
    snap->settings.constraintOrigin = {0.5, -3};
    Want(tovuZNTSnapTypeEdge | tovuZNTSnapTypeEndPoint);
    snap->query = {0.6, 0.5};
    segment->Snap(snap.Get());
    ASSERT_EQ(snap->candidates.size(), 1u);
    EXPECT_EQ(snap->candidates[0].kind, ULONG{tovuZNTSnapTypeEdge | tovuZNTSnapTypeEndPoint});
    EXPECT_NEAR(snap->candidates[0].point.x, 0.5, 1e-12);
    // Parallel: nothing.
    snap->candidates.clear();
    // The constraint line is now y = -3, which never meets the segment at y = 0.5.
    snap->settings.constraintDirection = {1, 0};
    segment->Snap(snap.Get());
    EXPECT_TRUE(snap->candidates.empty());
}

TEST(SnapCurves, SameCurvesMatchInEitherOrder)
{
    ZNTSnapCurve a{};
    a.type = 1;
    a.start = {0, 0, 0};
    a.end = {1, 1, 0};
    ZNTSnapCurve b = a;
    std::swap(b.start, b.end);
    EXPECT_TRUE(ZNT::IsSameSnapCurve(a, b));
    // After the swap b.end is the former start. A shift of 2e-8 in one coordinate is already
    // enough to make it another curve.
    b.end.x += 2e-8;
    EXPECT_FALSE(ZNT::IsSameSnapCurve(a, b));

    ZNTSnapCurve arc{};
    arc.type = 16;
    arc.start = {1, 0, 0};
    arc.control1 = {1, 1, 0};
    arc.end = {0, 1, 0};
    arc.arcWeight = 0.7071067811865476;
    ZNTSnapCurve other = arc;
    // The points stay equal and the weight alone changes; even 1e-12 makes the arcs differ.
    other.arcWeight += 1e-12;
    EXPECT_FALSE(ZNT::IsSameSnapCurve(arc, other));
}

TEST_F(SnapTest, ACutOffCurveEndsTheWalk)
{
    // Raw elements reach the store only through the internal access; a cubic that
    // lacks its last element must not send the walk off the list.
    auto path = engine.NewPath();
    // A bare pointer to the path's own store: it is not released here and must not be used after
    // the path is gone.
    Kestrum::SimplePath* store = nullptr;
    ASSERT_EQ(Kw::QueryAs<IZNTSimplePathAccess>(path.Get())->GetSimplePath(&store), S_OK);
    store->AddElement(ELEMENT_MOVETO, {0, 0});
    store->AddElement(ELEMENT_LINETO, {1, 0});
    // A cubic needs three elements, but after this one a line follows, so the run breaks off in
    // the middle.
    store->AddElement(ELEMENT_BEZIERTO, {2, 1});
    store->AddElement(ELEMENT_LINETO, {3, 1});
    Want(tovuZNTSnapTypeVertex | tovuZNTSnapTypeEdge | tovuZNTSnapTypeIntersection);
    snap->query = {1, 0.1};
    EXPECT_EQ(path->Snap(snap.Get()), S_OK);
    // The complete line from (0, 0) to (1, 0) before the break is still examined; its foot at (1,
    // 0) is 0.1 from the query point. The walk ends at the break with S_OK rather than with an
    // error.
    EXPECT_FALSE(snap->Of(tovuZNTSnapTypeEdge).empty());
    EXPECT_EQ(path->IsValid(nullptr), S_FALSE);
}
