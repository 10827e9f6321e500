/*
 * Checks path objects through their IZNTPath interface: building figures, writing raw elements,
 * switching between curve and polyline form, copying, swapping, streaming, bounds and safe arrays.
 * The fixture holds one engine and one empty path, and further paths come from that same engine.
 * Expected content is mostly written as a list of points with type words and read back through
 * Elements, which gives the same list in either form. Several tests take such a list before a call
 * and compare it afterwards, to show that a refused or neutral call changed nothing.
 */
#include "GeometryTestSupport.h"

#include <cmath>
#include <numbers>

using namespace GeometryTest;
namespace PathFlags = Kestrum::PathFlags;

namespace {

// Short names keep the expected lists readable. The first five are element kinds; the last is a
// flag that is OR-ed onto a kind, so L | Z is a line whose end closes its figure.
constexpr ULONG M = ELEMENT_MOVETO;
constexpr ULONG L = ELEMENT_LINETO;
constexpr ULONG C = ELEMENT_BEZIERTO;
constexpr ULONG Q = ELEMENT_BEZIER2TO;
constexpr ULONG A = ELEMENT_ARCTO;
constexpr ULONG Z = ELEMENT_CLOSEFIGURE;

// The engine is declared before the path because the path's initializer calls it; destruction runs
// in reverse, so the path is released while the engine still exists.
class PathTest : public ::testing::Test
{
protected:
    TestEngine engine;
    Kw::ComPtr<IZNTPath> path = engine.NewPath();

    // Appends one closed figure of four elements, M, L, L, L | Z, to whatever the path already
    // holds. ASSERT_EQ returns from this helper only, so a failure is reported but the calling
    // test goes on.
    void Square()
    {
        const DPoint points[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
        ASSERT_EQ(path->AddPolygon(points, 4), S_OK);
    }
};

} // namespace

TEST_F(PathTest, OnlyLineOnlyPathsTakeThePolylineForm)
{
    const DPoint c1{1, 1}, c2{2, 1}, end{3, 0};
    path->BezierTo(&c1, &c2, &end);
    // A cubic cannot be held as a polyline, so the request fails and the form read back next is
    // still the curve form.
    EXPECT_EQ(path->put_Representation(tovuZNTPathRepresentationLinear), E_FAIL);
    tovuZNTPathRepresentation form{};
    path->get_Representation(&form);
    EXPECT_EQ(form, tovuZNTPathRepresentationSimple);

    auto lines = engine.NewPath();
    lines->LineToXY(3, 4);
    EXPECT_EQ(lines->put_Representation(tovuZNTPathRepresentationLinear), S_OK);
    lines->get_Representation(&form);
    EXPECT_EQ(form, tovuZNTPathRepresentationLinear);
    const auto before = Elements(lines.Get());
    // In polyline form the segment calls are refused with their own code. Switch back to the curve
    // form before adding to such a path.
    EXPECT_EQ(lines->LineToXY(5, 5), ZNT_E_PATH_IS_LINEAR);
    EXPECT_EQ(Elements(lines.Get()), before);
    // Every value other than 1 asks for the curve form.
    EXPECT_EQ(lines->put_Representation(static_cast<tovuZNTPathRepresentation>(5)), S_OK);
    lines->get_Representation(&form);
    EXPECT_EQ(form, tovuZNTPathRepresentationSimple);
    EXPECT_EQ(Elements(lines.Get()), before);
}

TEST_F(PathTest, SegmentsBeginTheirFigureAtThePendingStart)
{
    path->LineToXY(3, 4);
    EXPECT_EQ(Elements(path.Get()), (std::vector<Element>{{0, 0, M}, {3, 4, L}}));

    // After SetEmpty no start is pending, yet the segment still gets its move-to.
    path->SetEmpty();
    path->LineToXY(1, 1);
    EXPECT_EQ(Elements(path.Get()), (std::vector<Element>{{0, 0, M}, {1, 1, L}}));

    // After a closed figure (here a polygon, which sets no pending start) likewise.
    path->SetEmpty();
    // The square fills elements 0 to 3, so the line that follows must add two: a move-to at index
    // 4 and the line at index 5.
    Square();
    path->LineToXY(9, 9);
    auto elements = Elements(path.Get());
    ASSERT_EQ(elements.size(), 6u);
    EXPECT_EQ(elements[4], (Element{0, 0, M}));
    EXPECT_EQ(elements[5], (Element{9, 9, L}));

    auto aware = engine.NewPath();
    aware->AddZs();
    aware->MoveToXYZ(1, 2, 7);
    aware->LineToXY(5, 5);
    // Three doubles per element, so xyz[2] is the Z of the move-to. It must be the 7 given to
    // MoveToXYZ, although the figure is only written out when LineToXY, which carries no Z, is
    // called.
    double xyz[6];
    ULONG types[2];
    ASSERT_EQ(aware->QueryElementsZ(xyz, types, 2), S_OK);
    EXPECT_EQ(xyz[2], 7.0);
    EXPECT_EQ(types[0], M);
}

TEST_F(PathTest, FillRuleFlagCarriesOnlyItsBit)
{
    // Every bit is set on purpose: a setter that stored the word as it came would also switch on
    // unrelated path flags.
    EXPECT_EQ(path->put_FillRuleFlag(0xFFFFFFFFu), S_OK);
    ULONG value = 0;
    path->get_FillRuleFlag(&value);
    EXPECT_EQ(value, PathFlags::kNonZeroWinding);
    // No other bit got in: the path does not claim Z or M values it has not got.
    EXPECT_EQ(path->get_ZAware(nullptr), S_FALSE);
    // A null out-pointer is accepted here and the HRESULT alone carries the answer, S_FALSE
    // meaning no. Other queries in these tests, such as IsEmpty and IsValid, are used the same
    // way.
    EXPECT_EQ(path->get_MAware(nullptr), S_FALSE);
    path->put_FillRuleFlag(0);
    path->get_FillRuleFlag(&value);
    EXPECT_EQ(value, 0u);
}

TEST_F(PathTest, SetElementsAcceptsOnlyWholeFigures)
{
    // After a move, a line takes one element, Q two, C three and A five. A list passes when every
    // figure is a move followed by complete segments, with the close flag only on the last element
    // of a segment and a new move after it. So M, Q, Q | Z passes, while M, Q | Z, Q does not.
    const struct
    {
        std::vector<ULONG> types;
        // Written to x of the second point, where an arc keeps its weight. With the same five A
        // elements 0.5 passes and 1.5 is refused; in rows without arcs it is just a coordinate.
        double arcWeight;
        HRESULT expected;
    } cases[] = {
        {{M, C, C, C}, 0, S_OK},
        {{M, C, C}, 0, ZNT_E_INVALID_GEOMETRY},
        {{M, L | Z, L}, 0, ZNT_E_INVALID_GEOMETRY},
        {{M, 3}, 0, ZNT_E_INVALID_GEOMETRY},
        {{M | ELEMENT_MARKED, L}, 0, S_OK},
        {{L, L}, 0, ZNT_E_INVALID_GEOMETRY},
        {{M, L, L, L | Z}, 0, S_OK},
        {{M}, 0, ZNT_E_INVALID_GEOMETRY},
        {{M, M, L}, 0, ZNT_E_INVALID_GEOMETRY},
        {{M, Q, Q | Z, M, L}, 0, S_OK},
        {{M, Q | Z, Q}, 0, ZNT_E_INVALID_GEOMETRY},
        {{M, A, A, A, A, A}, 0.5, S_OK},
        {{M, A, A, A, A, A}, 1.5, ZNT_E_INVALID_GEOMETRY},
        {{M, A, A, A, A}, 0.5, ZNT_E_INVALID_GEOMETRY},
        {{M | Z, L}, 0, ZNT_E_INVALID_GEOMETRY},
    };
    for (const auto& c : cases) {
        // The points are nearly identical, so segments of no length occur and the verdict rests on
        // the type words and the arc weight alone.
        std::vector<DPoint> points(c.types.size(), DPoint{1, 2});
        if (c.types.size() > 1)
            points[1].x = c.arcWeight;
        EXPECT_EQ(path->SetElements(points.data(), c.types.data(), static_cast<LONG>(c.types.size())), c.expected)
            << ::testing::PrintToString(c.types);
        // The rows share one path. The second row is refused right after the first has filled it,
        // and the path must then be empty: a refused list does not leave the earlier content in
        // place.
        EXPECT_EQ(path->IsEmpty(nullptr), c.expected == S_OK ? S_FALSE : S_OK);
        if (c.expected == S_OK) {
            EXPECT_EQ(path->IsValid(nullptr), S_OK);
        }
    }
    // A negative count is an invalid argument, and that is the answer even though both array
    // pointers are null too.
    EXPECT_EQ(path->SetElements(nullptr, nullptr, -1), E_INVALIDARG);
}

TEST_F(PathTest, PutElementsZRefusesBrokenStructureAndRefreshesWhatFollows)
{
    const DPoint points[] = {{0, 0}, {1, 0}, {1, 1}};
    const ULONG types[] = {M, L, L};
    ASSERT_EQ(path->SetElements(points, types, 3), S_OK);
    EXPECT_EQ(path->IsEveryFigureClosed(nullptr), S_FALSE);

    // A cubic element alone would send walkers off the list: refused, path unchanged.
    const double broken[] = {0, 0, 0, 2, 2, 0};
    const ULONG brokenTypes[] = {M, C};
    // Unlike SetElements, which ends up empty when it refuses a list, this call keeps the elements
    // it had.
    EXPECT_EQ(path->PutElementsZ(broken, brokenTypes, 2), ZNT_E_INVALID_GEOMETRY);
    EXPECT_EQ(Elements(path.Get()), (std::vector<Element>{{0, 0, M}, {1, 0, L}, {1, 1, L}}));

    // Closing the figure through the type words: the open-figure count follows.
    const double xyz[] = {5, 5, 0, 6, 5, 0, 6, 6, 0};
    const ULONG closing[] = {M, L, L | Z};
    EXPECT_EQ(path->PutElementsZ(xyz, closing, 3), S_OK);
    // The same query answered S_FALSE before the write. Only the type word of the last element
    // differs now, so an answer kept from before would be wrong.
    EXPECT_EQ(path->IsEveryFigureClosed(nullptr), S_OK);
    EXPECT_EQ(Elements(path.Get()), (std::vector<Element>{{5, 5, M}, {6, 5, L}, {6, 6, L | Z}}));
    EXPECT_EQ(path->IsValid(nullptr), S_OK);
}

TEST_F(PathTest, PolylineElementsReadAsFiguresOfMovesAndLines)
{
    Square();
    // From here the elements have to be put together from the polyline form, including the close
    // flag on the last line.
    ASSERT_EQ(path->put_Representation(tovuZNTPathRepresentationLinear), S_OK);
    DPoint points[10];
    ULONG types[10] = {};
    ASSERT_EQ(path->QueryElements(points, types, 10), S_OK);
    EXPECT_EQ(std::vector<ULONG>(types, types + 4), (std::vector<ULONG>{M, L, L, L | Z}));
    // The third word is a marker behind the two requested ones. It must still be 99, which shows
    // that the call writes no further than the capacity it was given, although the path has four
    // elements.
    ULONG two[3] = {0, 0, 99};
    path->QueryElements(points, two, 2);
    EXPECT_EQ(two[2], 99u);
    // A capacity of zero is a valid request, not an error.
    EXPECT_EQ(path->QueryElements(points, types, 0), S_OK);
}

TEST_F(PathTest, ArgumentRulesOfTheSegmentSlots)
{
    const DPoint four[4] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}};
    // Points come in complete groups: three for each cubic, two for each quadratic. So 4 and 3 are
    // refused as malformed, while 0 is a valid call that adds nothing.
    EXPECT_EQ(path->PolyBezierTo(four, 4), ZNT_E_MALFORMED_ARGUMENT);
    EXPECT_EQ(path->PolyBezierTo(four, 0), S_OK);
    EXPECT_EQ(path->PolyBezier2To(four, 3), ZNT_E_MALFORMED_ARGUMENT);
    // Two points make no polygon. That is answered with S_FALSE, which the SUCCEEDED macro counts
    // as success, so a caller who cares must compare the code itself.
    EXPECT_EQ(path->AddPolygon(four, 2), S_FALSE);
    // None of the calls above may have left anything behind, not even a lone move-to.
    EXPECT_EQ(path->IsEmpty(nullptr), S_OK);

    // Radii are made absolute and ordered larger first; an exchange answers S_FALSE.
    const DPoint centre{0, 0}, end{-10, 0};
    path->MoveToXY(10, 0);
    // Made absolute this is (2, 5); the second is larger, so the two are exchanged to (5, 2) and
    // the call answers S_FALSE.
    const DPoint swapped{-2, 5};
    EXPECT_EQ(path->ArcTo(&centre, &swapped, &end, 0.0, VARIANT_TRUE, Kestrum::SimplePath::ArcTypeNone), S_FALSE);
    auto other = engine.NewPath();
    other->MoveToXY(10, 0);
    // Made absolute this is (10, 10), which needs no exchange. Dropping a sign alone therefore
    // still gives S_OK.
    const DPoint ordered{10, -10};
    EXPECT_EQ(other->ArcTo(&centre, &ordered, &end, 0.0, VARIANT_TRUE, Kestrum::SimplePath::ArcTypeNone), S_OK);
    // A start or an end that is not a number gives a line, never an arc of no known sweep.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const DPoint radii{3, 3};
    // The first pair has the bad coordinate in the end point, the second in the start point.
    for (const auto& [from, to] : {std::pair{DPoint{10, 0}, DPoint{nan, 1}}, std::pair{DPoint{nan, 0}, DPoint{1, 1}}}) {
        auto wild = engine.NewPath();
        wild->MoveTo(&from);
        EXPECT_EQ(wild->ArcTo(&centre, &radii, &to, 0.0, VARIANT_TRUE, Kestrum::SimplePath::ArcTypeFullTurn), S_FALSE);
        ULONG count = 0;
        wild->get_ElementCount(&count);
        // A move and a line make 2 elements; a move and one arc would make 6.
        EXPECT_EQ(count, 2u);
    }

    auto rect = engine.NewPath();
    // Negative sizes are taken by their amount and the corner stays the minimum: x runs from 10 to
    // 10 + 4 and y from 20 to 20 + 6, not down to 6 and 14.
    rect->AddRectXYWH(10, 20, -4, -6);
    DRect bounds;
    rect->QueryBounds(&bounds);
    EXPECT_EQ(bounds.xmin, 10.0);
    EXPECT_EQ(bounds.ymin, 20.0);
    EXPECT_EQ(bounds.xmax, 14.0);
    EXPECT_EQ(bounds.ymax, 26.0);

    const auto before = Elements(rect.Get());
    DRect empty = DRect::Empty();
    // An empty rectangle is accepted with S_OK but adds no figure.
    EXPECT_EQ(rect->AddRect(&empty), S_OK);
    EXPECT_EQ(Elements(rect.Get()), before);
}

TEST_F(PathTest, ReversedPolygonMarksAWholePath)
{
    const DPoint points[] = {{0, 0}, {1, 0}, {1, 1}};
    // The points go in back to front, so the figure starts at (1, 1) and the closing flag sits on
    // (0, 0), the first point of the input.
    ASSERT_EQ(path->AddPolygonReversed(points, 3), S_OK);
    EXPECT_EQ(Elements(path.Get()), (std::vector<Element>{{1, 1, M}, {1, 0, L}, {0, 0, L | Z}}));
    // The flag word is read from the curve store behind the interface, hence the cast to the
    // implementing class.
    auto* store = static_cast<ZNT::ZNTPath*>(path.Get());
    // Comparing with the full mask demands both bits; a test for non-zero would pass with one of
    // them.
    EXPECT_EQ(store->Curves().GetFlags() & 0x30000u, 0x30000u);
    path->AddPolygonReversed(points, 3);
    // The mark speaks for the path as a whole. With a second figure appended it no longer holds,
    // and both bits must be gone.
    EXPECT_EQ(store->Curves().GetFlags() & 0x30000u, 0u);
}

TEST_F(PathTest, AnObjectAsItsOwnSourceIsSafe)
{
    Square();
    const auto square = Elements(path.Get());
    // Source and target are one object here, so an implementation that cleared its target before
    // reading the source would lose the square. The elements are compared after each call for that
    // reason.
    EXPECT_EQ(path->CopyFrom(path.Get()), S_OK);
    EXPECT_EQ(Elements(path.Get()), square);
    // Moving normally appends to the target and empties the source. With one object as both,
    // neither may happen: the four elements stay, neither doubled nor dropped.
    EXPECT_EQ(path->MovePathToEnd(path.Get()), S_OK);
    EXPECT_EQ(Elements(path.Get()), square);
    EXPECT_EQ(path->Swap(path.Get()), S_OK);
    EXPECT_EQ(Elements(path.Get()), square);
    Kw::ComPtr<IClone> clone;
    // Another interface of the same object, not a new path, so Assign is once more given itself as
    // source.
    ASSERT_EQ(path->QueryInterface(clone.Put()), S_OK);
    EXPECT_EQ(clone->Assign(clone.Get()), S_OK);
    EXPECT_EQ(Elements(path.Get()), square);

    // AddPath differs from the calls above: it really appends, so 4 elements become 8. The source
    // grows while it is being read, so its length has to be settled before the first element is
    // added.
    ASSERT_EQ(path->AddPath(path.Get(), nullptr), S_OK);
    auto doubled = square;
    doubled.insert(doubled.end(), square.begin(), square.end());
    EXPECT_EQ(Elements(path.Get()), doubled);

    // The polyline form appends to itself as well.
    path->put_Representation(tovuZNTPathRepresentationLinear);
    ASSERT_EQ(path->AddPath(path.Get(), nullptr), S_OK);
    // 8 elements appended to themselves make 16.
    EXPECT_EQ(Elements(path.Get()).size(), 16u);
}

TEST_F(PathTest, CopiesSwapsAndMovesKeepTheirForms)
{
    Square();
    auto polyline = engine.NewPath();
    polyline->LineToXY(7, 7);
    polyline->put_Representation(tovuZNTPathRepresentationLinear);

    Kw::ComPtr<IZNTPath> clone;
    // A clone takes over the representation as well as the points.
    ASSERT_EQ(polyline->Clone(clone.Put()), S_OK);
    tovuZNTPathRepresentation form{};
    clone->get_Representation(&form);
    EXPECT_EQ(form, tovuZNTPathRepresentationLinear);
    // Here the out-pointer is required, unlike in IsEmpty or IsValid, where null is accepted.
    EXPECT_EQ(clone->IsEqual(polyline.Get(), nullptr), E_POINTER);
    VARIANT_BOOL equal = VARIANT_FALSE;
    EXPECT_EQ(clone->IsEqual(polyline.Get(), &equal), S_OK);

    // A curve path and its polyline copy are equal until their flag words differ.
    auto curve = engine.NewPath();
    curve->LineToXY(7, 7);
    // The form is no part of equality: the same elements in curve and in polyline form compare as
    // equal.
    EXPECT_EQ(curve->IsEqual(polyline.Get(), &equal), S_OK);
    curve->put_FillRuleFlag(PathFlags::kNonZeroWinding);
    EXPECT_EQ(curve->IsEqual(polyline.Get(), &equal), S_FALSE);
    // Null as the other path is a plain "not equal", not an error.
    EXPECT_EQ(curve->IsEqual(nullptr, &equal), S_FALSE);

    const auto square = Elements(path.Get());
    // One path is in curve form and the other in polyline form, so the swap has to exchange more
    // than two stores of the same kind.
    ASSERT_EQ(path->Swap(polyline.Get()), S_OK);
    EXPECT_EQ(Elements(polyline.Get()), square);
    EXPECT_EQ(Elements(path.Get()), (std::vector<Element>{{0, 0, M}, {7, 7, L}}));

    // Moving from a curve path into a polyline one appends and empties the source.
    auto target = engine.NewPath();
    target->LineToXY(1, 1);
    target->put_Representation(tovuZNTPathRepresentationLinear);
    ASSERT_EQ(target->MovePathToEnd(polyline.Get()), S_OK);
    EXPECT_EQ(polyline->IsEmpty(nullptr), S_OK);
    // Since the swap, the variable polyline holds the square: 2 elements of the target plus 4
    // moved ones.
    EXPECT_EQ(Elements(target.Get()).size(), 2u + square.size());
}

TEST_F(PathTest, ObjectsCountInTheirEngine)
{
    // The fixture's own path is the one counted here.
    EXPECT_EQ(engine.Live(ZNT::GeometryKind::Path), 1);
    {
        // The inner scope releases the second path at its closing brace, so the count can be seen
        // to fall back to 1.
        auto second = engine.NewPath();
        EXPECT_EQ(engine.Live(ZNT::GeometryKind::Path), 2);
        EXPECT_EQ(engine.References(), 2);
    }
    EXPECT_EQ(engine.Live(ZNT::GeometryKind::Path), 1);
    // Starts as a non-null value, so the null check below proves that QueryInterface cleared the
    // pointer, as COM requires when an interface is not supported.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(path->QueryInterface(IID_ICancelTrackerSupport, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    Kw::ComPtr<IZNTGeometry> geometry;
    EXPECT_EQ(path->QueryInterface(geometry.Put()), S_OK);
    Kw::ComPtr<IPersist> persist;
    EXPECT_EQ(path->QueryInterface(persist.Put()), S_OK);
    Kw::ComPtr<IMarshal> marshal;
    EXPECT_EQ(path->QueryInterface(marshal.Put()), S_OK);
}

TEST_F(PathTest, EmptyPathQueries)
{
    // Starts at 7 so that the 0 read back must have been written by the call; the bounds below
    // start with ordinary numbers for the same reason.
    ULONG count = 7;
    EXPECT_EQ(path->get_ElementCount(&count), S_OK);
    EXPECT_EQ(count, 0u);
    DRect bounds{1, 2, 3, 4};
    EXPECT_EQ(path->QueryBounds(&bounds), S_OK);
    // The bounds of an empty path are NaN. A NaN never equals itself, so the bits are compared,
    // which also fixes the exact pattern.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(bounds.xmin), 0x7FF8000000000001ull);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(bounds.ymax), 0x7FF8000000000001ull);
    // With no figures there is none that is open, so the answer is yes.
    EXPECT_EQ(path->IsEveryFigureClosed(nullptr), S_OK);
    EXPECT_EQ(path->IsEmpty(nullptr), S_OK);
}

TEST_F(PathTest, TransformedBoundsOfARotatedEllipse)
{
    // Half-width of an ellipse a, b rotated by θ: sqrt(a² cos²θ + b² sin²θ).
    const double a = 5, b = 2, theta = 0.4;
    const DPoint centre{1, 1}, radii{a, b};
    // Added without rotation; the turn comes in through the transformation passed to the query.
    ASSERT_EQ(path->AddEllipse(&centre, &radii, 0.0), S_OK);
    Kestrum::Transformation2D rotation;
    rotation.SetRotation(theta);
    DRect bounds;
    ASSERT_EQ(path->QueryTransformedBounds(&rotation, &bounds), S_OK);
    // The rotation is about the origin, so the centre moves too and the expected box lies around
    // its new place.
    const DPoint c = rotation.Apply(centre);
    // With these numbers the half-width is about 4.67 and the half-height about 2.68. Turning the
    // corners of the plain box instead would give 5 cos θ + 2 sin θ, about 5.38, so that shortcut
    // fails the test.
    const double halfWidth
        = std::sqrt(a * a * std::cos(theta) * std::cos(theta) + b * b * std::sin(theta) * std::sin(theta));
    const double halfHeight
        = std::sqrt(a * a * std::sin(theta) * std::sin(theta) + b * b * std::cos(theta) * std::cos(theta));
    EXPECT_NEAR(bounds.xmin, c.x - halfWidth, 1e-9);
    EXPECT_NEAR(bounds.xmax, c.x + halfWidth, 1e-9);
    EXPECT_NEAR(bounds.ymin, c.y - halfHeight, 1e-9);
    EXPECT_NEAR(bounds.ymax, c.y + halfHeight, 1e-9);

    // A pure scaling maps the plain bounds.
    DRect plain, scaled;
    path->QueryBounds(&plain);
    const auto scale = Kestrum::Transformation2D::Scaling(2, 3);
    path->QueryTransformedBounds(&scale, &scaled);
    // The plain box is about -4 to 6 by -1 to 3, so the scaled xmin is about -8 and ymax about 9.
    // The comparison is exact because each value is one multiplication of the plain bound.
    EXPECT_EQ(scaled.xmin, plain.xmin * 2);
    EXPECT_EQ(scaled.ymax, plain.ymax * 3);
}

TEST_F(PathTest, TwoPolylinePathsSwapTheirFigures)
{
    Square();
    // Gives this path two figures, one closed and one open, against three in the other, so a swap
    // that exchanged the points but not the figure bounds would show.
    path->MoveToXY(20, 20);
    path->LineToXY(21, 21);
    auto other = engine.NewPath();
    for (int i = 0; i < 3; ++i) {
        other->MoveToXY(i, 10);
        other->LineToXY(i, 11);
        // Figures 0 and 2 are closed and figure 1 stays open, so a closed mark that lands on the
        // wrong figure is noticed.
        if (i % 2 == 0)
            other->CloseFigure();
    }
    // Both lists are taken in curve form. Comparing them after the switch and the swap checks that
    // neither step alters the elements.
    const auto square = Elements(path.Get());
    const auto line = Elements(other.Get());
    path->put_Representation(tovuZNTPathRepresentationLinear);
    other->put_Representation(tovuZNTPathRepresentationLinear);
    ASSERT_EQ(path->Swap(other.Get()), S_OK);
    EXPECT_EQ(Elements(path.Get()), line);
    EXPECT_EQ(Elements(other.Get()), square);
}

TEST_F(PathTest, AnEllipseSurvivesShearReversalAndAStreamOnItsEquation)
{
    const double a = 5, b = 2, theta = 0.4;
    const DPoint centre{1, 1}, radii{a, b};
    ASSERT_EQ(path->AddEllipse(&centre, &radii, theta), S_OK);
    // A sheared ellipse is still an ellipse, so the arcs can follow the shear exactly and the
    // tight tolerance below is fair.
    const Kestrum::Transformation2D shear{1, 0.3, 0, 0, 1, 0};
    path->Transform(&shear);
    path->Reverse();
    auto stream = NewStream();
    ASSERT_EQ(Kw::QueryAs<IPersistStream>(path.Get())->Save(stream.Get(), FALSE), S_OK);
    // Save leaves the stream position behind the data; without going back to the start, Load would
    // find nothing to read.
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    auto loaded = engine.NewPath();
    ASSERT_EQ(Kw::QueryAs<IPersistStream>(loaded.Get())->Load(stream.Get()), S_OK);

    // Back through the shear, about the centre and unrotated, every point lies on
    // (x / a)² + (y / b)² = 1.
    Kestrum::Transformation2D unshear;
    shear.Invert(unshear);
    Kw::ComPtr<IZNTPathEnum> walk;
    ASSERT_EQ(loaded->CreateEnum(walk.Put()), S_OK);
    int samples = 0;
    VARIANT_BOOL valid = VARIANT_FALSE;
    // FirstCurve and NextCurve both set valid, which turns false after the last curve and ends the
    // loop.
    for (walk->FirstCurve(&valid); valid; walk->NextCurve(&valid)) {
        for (const double t : {0.0, 0.3, 0.5, 0.8}) {
            DPoint p;
            ASSERT_EQ(walk->QueryCurveValue(t, &p), S_OK);
            // Steps are undone in reverse order: the shear came last, so it goes first, then the
            // centre, then the turn by theta. In another order the points would miss the ellipse.
            const DPoint q = unshear.Apply(p) - centre;
            const double x = q.x * std::cos(theta) + q.y * std::sin(theta);
            const double y = -q.x * std::sin(theta) + q.y * std::cos(theta);
            EXPECT_NEAR(x * x / (a * a) + y * y / (b * b), 1.0, 1e-9);
            ++samples;
        }
    }
    // Guards against a walk that ends early or never starts, in which case no distance would be
    // checked. At 4 samples a curve, more than 8 means at least three curves.
    EXPECT_GT(samples, 8);
}

TEST_F(PathTest, ZValuesSurviveFormSwitchesAndCopies)
{
    path->AddZs();
    path->MoveToXYZ(0, 0, 1);
    path->LineToXY(1, 0);
    // LineToXY carries no Z; put_CurrentZ gives one to the point just added. The path becomes (0,
    // 0, 1), (1, 0, 2), (1, 1, 3), and the Z values are read at offsets 2, 5 and 8.
    path->put_CurrentZ(2);
    path->LineToXY(1, 1);
    path->put_CurrentZ(3);
    ASSERT_EQ(path->put_Representation(tovuZNTPathRepresentationLinear), S_OK);
    Kw::ComPtr<IZNTPath> copy;
    // The clone is taken in polyline form and then turned back, so the Z values pass through both
    // forms and a copy.
    ASSERT_EQ(path->Clone(copy.Put()), S_OK);
    ASSERT_EQ(copy->put_Representation(tovuZNTPathRepresentationSimple), S_OK);
    double xyz[9] = {};
    ULONG types[3] = {};
    copy->QueryElementsZ(xyz, types, 3);
    EXPECT_EQ(xyz[2], 1.0);
    EXPECT_EQ(xyz[5], 2.0);
    EXPECT_EQ(xyz[8], 3.0);
    path->QueryElementsZ(xyz, types, 3);
    EXPECT_EQ(xyz[8], 3.0);
}

TEST_F(PathTest, SafeArraysAreCheckedAndSized)
{
    Square();
    // Elements of 16 bytes hold one point of two doubles, those of 4 bytes one type word. The
    // lengths 1 and 9 are both wrong on purpose: one array has to grow to 4 and the other to
    // shrink.
    SAFEARRAY* points = SafeArrayCreateVectorOfSize(16, 0, 1);
    SAFEARRAY* types = SafeArrayCreateVectorOfSize(4, 0, 9);
    ASSERT_EQ(path->QueryElementsSafeArray(points, types), S_OK);
    EXPECT_EQ(points->rgsabound[0].cElements, 4u);
    EXPECT_EQ(types->rgsabound[0].cElements, 4u);
    EXPECT_EQ(static_cast<ULONG*>(types->pvData)[3], ELEMENT_LINETO | ELEMENT_CLOSEFIGURE);

    auto copy = engine.NewPath();
    ASSERT_EQ(copy->SetElementsSafeArray(points, types), S_OK);
    EXPECT_EQ(Elements(copy.Get()), Elements(path.Get()));
    SAFEARRAY* shorter = SafeArrayCreateVectorOfSize(4, 0, 3);
    // Four points with three type words do not match, so the input is refused. As an output array
    // the same one is fine.
    EXPECT_EQ(copy->SetElementsSafeArray(points, shorter), E_INVALIDARG);
    EXPECT_EQ(path->QueryElementsSafeArray(points, shorter), S_OK); // resized to the count

    const SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
    SAFEARRAY* twoDimensional = SafeArrayCreate(VT_R8, 2, square);
    ASSERT_NE(twoDimensional, nullptr);
    // The element size is set to that of a point, so the two dimensions are the reason left for
    // refusing the array.
    twoDimensional->cbElements = 16;
    EXPECT_EQ(path->QueryElementsSafeArray(twoDimensional, types), E_INVALIDARG);
    EXPECT_EQ(copy->SetElementsSafeArray(twoDimensional, types), E_INVALIDARG);
    // Restored so that the descriptor matches its memory again before it is destroyed.
    twoDimensional->cbElements = 8;

    // The call sets the length of its arrays, so a fixed-size one is refused, even though types
    // was already brought to four elements above.
    types->fFeatures |= FADF_FIXEDSIZE;
    EXPECT_EQ(path->QueryElementsSafeArray(points, types), ZNT_E_VALUE_OUT_OF_RANGE);
    // The flag is taken back so that the array is destroyed with the features it was created with.
    types->fFeatures &= static_cast<USHORT>(~FADF_FIXEDSIZE);
    for (SAFEARRAY* array : {points, types, shorter, twoDimensional})
        SafeArrayDestroy(array);
}

TEST_F(PathTest, ClassIdentityIsPartOfTheObject)
{
    Kw::ComPtr<IClassID> identity;
    ASSERT_EQ(path->QueryInterface(identity.Put()), S_OK);
    CLSID classId{};
    EXPECT_EQ(identity->GetCLSID(&classId), S_OK);
    EXPECT_EQ(classId, CLSID_ZNTPath);
    EXPECT_EQ(identity->GetCLSID(nullptr), E_POINTER);
    Kw::ComPtr<IZNTPath> back;
    ASSERT_EQ(identity->QueryInterface(back.Put()), S_OK);
    // The way out to another interface and back must end at the same pointer, not at a second
    // object or a wrapper.
    EXPECT_EQ(back.Get(), path.Get());
    Kw::ComPtr<IPersistStream> persist;
    path->QueryInterface(persist.Put());
    persist->GetClassID(&classId);
    EXPECT_EQ(classId, CLSID_ZNTPath);
}
