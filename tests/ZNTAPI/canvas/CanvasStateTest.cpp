/*
 * Checks a canvas's state without a device behind it: its transforms and scissor, the life of the
 * canvas and of the objects it hands out, and its answers to bad arguments. Each test starts from
 * the 200 x 100 information canvas that CanvasFixture makes, and the tests call its COM interface
 * or use Core() to reach the class behind it for questions such as CanDrawPath. The transform test
 * over random edits computes its expected matrices with Then and compares them through ExpectNear,
 * so the canvas is measured against arithmetic kept here. The three aliases name one fixture and
 * only group the tests.
 */
#include "CanvasTestSupport.h"

#include <cmath>
#include <random>

using namespace CanvasTest;

namespace {

// A plain 3x3 product of affine matrices: (m1 then m2) as m2 * m1.
Transformation2D Then(const Transformation2D& first, const Transformation2D& second)
{
    // The argument order matters. With a scale of (2, 3) and a translation of (1, 1), Then(scale,
    // translate) gives tx = 1, ty = 1, while Then(translate, scale) gives tx = 2 * 1 = 2, ty = 3 *
    // 1 = 3.
    return {second.a * first.a + second.b * first.c, second.a * first.b + second.b * first.d,
        second.a * first.tx + second.b * first.ty + second.tx, second.c * first.a + second.d * first.c,
        second.c * first.b + second.d * first.d, second.c * first.tx + second.d * first.ty + second.ty};
}

// Compares entry by entry with a tolerance that grows with the expected value: 1e-9 where 0 is
// expected, about 1e-6 where 1000 is. An absolute limit alone would be too tight for the larger
// products.
void ExpectNear(const Transformation2D& actual, const Transformation2D& expected, const char* what)
{
    // Both arrays list the entries row by row, so the index in a failure message reads 0 a, 1 b, 2
    // tx, 3 c, 4 d, 5 ty.
    const double a[] = {actual.a, actual.b, actual.tx, actual.c, actual.d, actual.ty};
    const double e[] = {expected.a, expected.b, expected.tx, expected.c, expected.d, expected.ty};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(a[i], e[i], 1e-9 * (1 + std::fabs(e[i]))) << what << " entry " << i;
}

using Family = HRESULT (IZNTCanvas::*)(Transformation2D*);

} // namespace

using CanvasTransforms = CanvasFixture;

TEST_F(CanvasTransforms, ScaleThenTranslatePrependsInWorldUnits)
{
    ASSERT_EQ(m_Canvas->TransformScale(2, 3), S_OK);
    Transformation2D m;
    m_Canvas->TransformQuery(&m);
    ExpectNear(m, Matrix(2, 0, 0, 0, 3, 0), "scale");
    // The new translation acts before the scale already present, so (1, 1) is scaled to (2, 3) in
    // the last column. Had it been appended, the column would read (1, 1).
    m_Canvas->TransformTranslate(1, 1);
    m_Canvas->TransformQuery(&m);
    ExpectNear(m, Matrix(2, 0, 2, 0, 3, 3), "scale then translate");
}

// Every family against plain products: order 0 puts the argument first, any other
// order last; scale, rotate and translate put theirs first.
TEST_F(CanvasTransforms, RandomEditsOfEveryFamilyMatchPlainProducts)
{
    // The four families have slots of the same six signatures, so pointers to members let one loop
    // put each of them through the same edits. A new family needs only a row in the table below,
    // with its slots in this order.
    struct FamilySlots
    {
        const char* name;
        HRESULT (IZNTCanvas::*set)(Transformation2D*);
        HRESULT (IZNTCanvas::*query)(Transformation2D*);
        HRESULT (IZNTCanvas::*multiply)(Transformation2D*, tovuZNTMatrixOrder);
        HRESULT (IZNTCanvas::*scale)(double, double);
        HRESULT (IZNTCanvas::*rotate)(double);
        HRESULT (IZNTCanvas::*translate)(double, double);
    };
    const FamilySlots families[] = {
        {"world", &IZNTCanvas::TransformSet, &IZNTCanvas::TransformQuery, &IZNTCanvas::TransformMultiply,
            &IZNTCanvas::TransformScale, &IZNTCanvas::TransformRotate, &IZNTCanvas::TransformTranslate},
        {"page", &IZNTCanvas::PageTransformSet, &IZNTCanvas::PageTransformQuery, &IZNTCanvas::PageTransformMultiply,
            &IZNTCanvas::PageTransformScale, &IZNTCanvas::PageTransformRotate, &IZNTCanvas::PageTransformTranslate},
        {"text", &IZNTCanvas::TextTransformSet, &IZNTCanvas::TextTransformQuery, &IZNTCanvas::TextTransformMultiply,
            &IZNTCanvas::TextTransformScale, &IZNTCanvas::TextTransformRotate, &IZNTCanvas::TextTransformTranslate},
        {"pattern", &IZNTCanvas::PatternTransformSet, &IZNTCanvas::PatternTransformQuery,
            &IZNTCanvas::PatternTransformMultiply, &IZNTCanvas::PatternTransformScale,
            &IZNTCanvas::PatternTransformRotate, &IZNTCanvas::PatternTransformTranslate},
    };
    // The fixed seed makes the generator repeat its numbers from run to run, so a failure can be
    // reproduced. The families draw from one stream, so each sees different values, and moving a
    // row of the table changes the values of those behind it.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-3, 3);
    for (const FamilySlots& f : families) {
        // The six entries all differ and none is 0, so a swapped or dropped entry shows up in the
        // comparison. The determinant is 1 * 1.5 - 0.5 * -0.25 = 1.625, so the start is
        // invertible.
        Transformation2D expected = Matrix(1, 0.5, 2, -0.25, 1.5, -1);
        IZNTCanvas* canvas = m_Canvas.Get();
        ASSERT_EQ((canvas->*f.set)(&expected), S_OK);
        for (int step = 0; step < 200; ++step) {
            const double x = value(random), y = value(random);
            // Each run of five steps goes through the five kinds of edit once. The comparison at
            // every tenth step therefore covers two rounds, ten edits, and the 200 steps give 20
            // comparisons for each family.
            switch (step % 5) {
            case 0: {
                // The language leaves open in which order these arguments draw their numbers. That
                // does no harm, because the same m goes to the canvas and into the expected
                // product.
                Transformation2D m = Matrix(value(random), value(random), x, value(random), value(random), y);
                (canvas->*f.multiply)(&m, tovuZNTMatrixOrderPrepend);
                // Prepending makes m act first and the transform so far second.
                expected = Then(m, expected);
                break;
            }
            case 1: {
                // 7 is cast into the enumeration to stand for an order other than 0. The expected
                // product swaps its arguments compared with case 0: the transform so far acts
                // first, then m.
                Transformation2D m = Matrix(value(random), value(random), x, value(random), value(random), y);
                (canvas->*f.multiply)(&m, static_cast<tovuZNTMatrixOrder>(7));
                expected = Then(expected, m);
                break;
            }
            case 2:
                (canvas->*f.scale)(1 + x / 10, 1 + y / 10);
                // x and y lie between -3 and 3, so the factors stay between 0.7 and 1.3. They
                // never reach 0, and a scale step cannot flatten the transform.
                expected = Then(Matrix(1 + x / 10, 0, 0, 0, 1 + y / 10, 0), expected);
                break;
            case 3:
                (canvas->*f.rotate)(x);
                // The angle is in radians and goes unchanged to std::cos and std::sin. With this
                // sign pattern a quarter turn takes the point (1, 0) to (0, 1); the opposite signs
                // would turn the other way.
                expected = Then(Matrix(std::cos(x), -std::sin(x), 0, std::sin(x), std::cos(x), 0), expected);
                break;
            default:
                (canvas->*f.translate)(x, y);
                expected = Then(Matrix(1, 0, x, 0, 1, y), expected);
                break;
            }
            // Keep the numbers in range: start over from the product now and then.
            if (step % 10 == 9) {
                Transformation2D actual;
                (canvas->*f.query)(&actual);
                // f.name goes into the message because the four families share this line, and a
                // failure would not otherwise tell which one broke.
                ExpectNear(actual, expected, f.name);
                expected = Matrix(1, 0.5, 2, -0.25, 1.5, -1);
                (canvas->*f.set)(&expected);
            }
        }
    }
}

TEST_F(CanvasTransforms, ScissorInWorldAndPageUnitsFollowsTheProducts)
{
    // Points go from world units through the world transform to page units, then through the page
    // transform to device units. World x = 20 becomes page 0.5 * 20 = 10 and device 2 * 10 + 10 =
    // 30, the left edge of the rectangle set below.
    Transformation2D page = Matrix(2, 0, 10, 0, 2, 20);
    Transformation2D world = Matrix(0.5, 0, 0, 0, 0.25, 0);
    m_Canvas->PageTransformSet(&page);
    m_Canvas->TransformSet(&world);
    // The rectangle lies wholly inside the 200 x 100 canvas, so clipping it to the canvas changes
    // nothing and the device scissor must return it as it was set.
    DRect active{30, 40, 130, 80};
    ASSERT_EQ(m_Canvas->SetActiveRectInDeviceUnits(&active), S_OK);
    DRect device, inPage, inWorld;
    m_Canvas->QueryScissorRect(&device);
    m_Canvas->QueryScissorRectInPageUnits(&inPage);
    m_Canvas->QueryScissorRectInWorldUnits(&inWorld);
    EXPECT_EQ(device.xmin, 30);
    EXPECT_EQ(device.ymax, 80);
    // page^-1: (x - 10) / 2, (y - 20) / 2; world^-1 then: x * 2, y * 4.
    EXPECT_DOUBLE_EQ(inPage.xmin, 10);
    EXPECT_DOUBLE_EQ(inPage.ymin, 10);
    EXPECT_DOUBLE_EQ(inPage.xmax, 60);
    EXPECT_DOUBLE_EQ(inPage.ymax, 30);
    // These go one step further, from page to world: 10 * 2 = 20 and 30 * 4 = 120. Applying the
    // two inverses in the other order would give other numbers.
    EXPECT_DOUBLE_EQ(inWorld.xmin, 20);
    EXPECT_DOUBLE_EQ(inWorld.ymax, 120);
}

TEST_F(CanvasTransforms, ActiveRectOutsideTheCanvasBlocksDrawing)
{
    // The rectangle shares no point with the 200 x 100 canvas. Setting it leaves an empty scissor,
    // and the canvas then reports that paths cannot be drawn.
    DRect outside{500, 500, 600, 600};
    m_Canvas->SetActiveRectInDeviceUnits(&outside);
    DRect scissor;
    m_Canvas->QueryScissorRect(&scissor);
    EXPECT_TRUE(scissor.IsEmpty());
    EXPECT_FALSE(Core().CanDrawPath());
    m_Canvas->ResetActiveRect();
    m_Canvas->QueryScissorRect(&scissor);
    // After the reset the scissor reaches the full canvas width again, and drawing is possible
    // without any other call.
    EXPECT_EQ(scissor.xmax, 200);
    EXPECT_TRUE(Core().CanDrawPath());
}

TEST_F(CanvasTransforms, SingularWorldStopsPathsButNotText)
{
    // The determinant is 1 * 4 - 2 * 2 = 0: the second row is twice the first, so the plane
    // collapses onto a line and there is no inverse. Paths are refused in that state, text is not.
    Transformation2D singular = Matrix(1, 2, 0, 2, 4, 0);
    m_Canvas->TransformSet(&singular);
    // The transform is realized after each change and before the canvas is asked what it can draw.
    // Keep that order here and after the reset below.
    Core().RealizeTransform();
    EXPECT_FALSE(Core().CanDrawPath());
    EXPECT_TRUE(Core().CanDrawText());
    m_Canvas->TransformReset();
    Core().RealizeTransform();
    EXPECT_TRUE(Core().CanDrawPath());
}

using CanvasLifecycle = CanvasFixture;

TEST_F(CanvasLifecycle, FreedCanvasRefusesStateButStillLocks)
{
    ASSERT_EQ(m_Canvas->FreeResources(), S_OK);
    // Freeing is not repeatable: the second call reports E_FAIL instead of quietly succeeding.
    EXPECT_EQ(m_Canvas->FreeResources(), E_FAIL);
    Transformation2D m;
    LONG id = 0, mask = 0;
    Kw::ComPtr<IZNTStroke> stroke;
    // The calls run while the array is filled, in the order written, and the loop below only
    // compares their results. A canvas that went on after one refusal is therefore still asked the
    // others.
    const HRESULT refused[] = {m_Canvas->TransformQuery(&m), m_Canvas->BracketOpenGraphicState(&id),
        m_Canvas->BracketClose(0), m_Canvas->QueryOpenBrackets(&mask), m_Canvas->get_Stroke(stroke.Put()),
        m_Canvas->GSParamsPush(1), m_Canvas->SetVirtualSize(10, 10), m_Canvas->ReleaseExtraMemoryPtr(5)};
    for (HRESULT hr : refused)
        EXPECT_EQ(hr, E_FAIL);
    // The variable starts at 0 so that the 1.0 below can only come from the call: the slot fills
    // in a default even though it returns E_FAIL.
    double error = 0;
    EXPECT_EQ(m_Canvas->get_FlattenErrorInPageUnits(&error), E_FAIL);
    EXPECT_EQ(error, 1.0);
    // Locking and the virtual size still answer after the resources are gone. A host can thus
    // finish a balanced Lock and Unlock pair on a freed canvas.
    EXPECT_EQ(m_Canvas->Lock(), S_OK);
    EXPECT_EQ(m_Canvas->Unlock(), S_OK);
    double w = 0, h = 0;
    EXPECT_EQ(m_Canvas->GetVirtualSize(&w, &h), S_OK);
}

TEST_F(CanvasLifecycle, StrokeHeldByTheHostKeepsTheCanvasAlive)
{
    Kw::ComPtr<IZNTStroke> stroke;
    ASSERT_EQ(m_Canvas->get_Stroke(stroke.Put()), S_OK);
    LONG group = -1;
    ASSERT_EQ(m_Canvas->BracketOpenIsolatedGroup(1.0, tovuZNTGroupBlendingModeNormal, &group), S_OK);
    // An open group has a stroke of its own, so the same slot now returns another object than
    // before the bracket was opened.
    Kw::ComPtr<IZNTStroke> inner;
    ASSERT_EQ(m_Canvas->get_Stroke(inner.Put()), S_OK);
    EXPECT_NE(inner.Get(), stroke.Get());
    ASSERT_EQ(m_Canvas->BracketClose(group), S_OK);
    // The group's record is gone; its stroke is not.
    EXPECT_EQ(inner->put_Width(3), S_OK);
    ASSERT_EQ(m_Canvas->FreeResources(), S_OK);
    EXPECT_EQ(stroke->put_Width(2), S_OK);
    // The tracker must be fetched before m_Canvas is reset, since Core() goes through that
    // pointer. It lets the test ask about the canvas later without holding it.
    auto tracker = Core().GetLifeTracker();
    m_Canvas.Reset();
    ASSERT_TRUE(tracker.Get());
    EXPECT_TRUE(tracker->GetCanvas()) << "the strokes still hold the canvas";
    // Both strokes have to go before the canvas does. The test drops them one after the other and
    // expects the tracker to find no canvas only then.
    stroke.Reset();
    inner.Reset();
    EXPECT_FALSE(tracker->GetCanvas());
}

TEST_F(CanvasLifecycle, TrianglePoolLivesUntilTheResourcesGo)
{
    auto* pool = Core().GetTriAllocPtr();
    ASSERT_TRUE(pool);
    // Asking again returns the same pool, not a new one.
    EXPECT_EQ(Core().GetTriAllocPtr(), pool);
    Kestrum::Triangle* node = pool->AllocateNode();
    ASSERT_TRUE(node);
    // Writing to the node shows that its memory is usable. The node is not handed back before
    // FreeResources, and neither it nor the pool is touched afterwards.
    node->sharedEdges = 7;
    ASSERT_EQ(m_Canvas->FreeResources(), S_OK);
}

TEST_F(CanvasLifecycle, IdentifiersAreConsecutive)
{
    // Only the difference between the two identifiers is tested, because the fixture and earlier
    // tests have already made canvases. No other canvas may be created between these two lines.
    auto second = MakeCanvas();
    auto third = MakeCanvas();
    const auto id2 = static_cast<ZNT::ZNTCanvas*>(second.Get())->GetID();
    const auto id3 = static_cast<ZNT::ZNTCanvas*>(third.Get())->GetID();
    EXPECT_EQ(id3, id2 + 1);
}

TEST_F(CanvasLifecycle, NewStrokeAndFillAreBlackAndWhiteAndStay)
{
    Kw::ComPtr<IZNTStroke> stroke, again;
    Kw::ComPtr<IZNTFill> fill;
    ASSERT_EQ(m_Canvas->get_Stroke(stroke.Put()), S_OK);
    ASSERT_EQ(m_Canvas->get_Fill(fill.Put()), S_OK);
    // The second request must return the same object. A host that changes the stroke it holds
    // therefore changes the one the canvas hands out next.
    m_Canvas->get_Stroke(again.Put());
    EXPECT_EQ(stroke.Get(), again.Get());
    Kw::ComPtr<IZNTColor> black, white;
    stroke->get_Color(black.Put());
    fill->get_Color(white.Put());
    // TestClassFactory constructs its colours with 0, so the test looks for values that were given
    // to them after that.
    EXPECT_EQ(FakeColor::ValueOf(black.Get()), 0xFF000000u);
    EXPECT_EQ(FakeColor::ValueOf(white.Get()), 0xFFFFFFFFu);
    double width = 0;
    stroke->get_Width(&width);
    EXPECT_EQ(width, 1.0);
}

TEST_F(CanvasLifecycle, ScratchBlockHasOneHolderAndACookiePerGroup)
{
    BYTE* memory = nullptr;
    LONG size = 0, cookie = 0;
    ASSERT_EQ(m_Canvas->AcquireExtraMemoryPtr(&memory, &size, &cookie), S_OK);
    ASSERT_TRUE(memory);
    // The size is a whole number of 0x10000 byte units and at least 0x100000 bytes. Writing the
    // last byte below checks that the reported size is really there.
    EXPECT_EQ(size % 0x10000, 0);
    EXPECT_GE(size, 0x100000);
    memory[size - 1] = 7;
    // The outputs start with values other than null and 0, so the checks below prove that a
    // refused request clears them. The refusal is S_FALSE, a success code, so a caller must look
    // at the pointer or at the exact result.
    BYTE* second = reinterpret_cast<BYTE*>(1);
    LONG size2 = 1, cookie2 = 1;
    EXPECT_EQ(m_Canvas->AcquireExtraMemoryPtr(&second, &size2, &cookie2), S_FALSE);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(cookie2, 0);
    // A cookie that was not handed out is an error, but 0 is accepted, and the real cookie is
    // still accepted after it.
    EXPECT_EQ(m_Canvas->ReleaseExtraMemoryPtr(cookie + 1), E_INVALIDARG);
    EXPECT_EQ(m_Canvas->ReleaseExtraMemoryPtr(0), S_OK);
    EXPECT_EQ(m_Canvas->ReleaseExtraMemoryPtr(cookie), S_OK);
    // A second release must not wrap the holder count.
    EXPECT_EQ(m_Canvas->ReleaseExtraMemoryPtr(cookie), S_OK);
    ASSERT_EQ(m_Canvas->AcquireExtraMemoryPtr(&memory, &size, &cookie2), S_OK);
    // On the same level the cookie stays the same from one holder to the next. Inside a group,
    // below, it is a different one.
    EXPECT_EQ(cookie2, cookie);
    m_Canvas->ReleaseExtraMemoryPtr(cookie2);

    LONG group = -1;
    ASSERT_EQ(m_Canvas->BracketOpenIsolatedGroup(0.5, tovuZNTGroupBlendingModeNormal, &group), S_OK);
    LONG inGroup = 0;
    ASSERT_EQ(m_Canvas->AcquireExtraMemoryPtr(&memory, &size, &inGroup), S_OK);
    EXPECT_NE(inGroup, cookie);
    m_Canvas->ReleaseExtraMemoryPtr(inGroup);
}

TEST_F(CanvasLifecycle, HostileSizesAndCountsAreRefused)
{
    const double nan = std::nan("");
    const struct
    {
        // The last two pairs aim at conversion to 32 bits: 4294967296 is 2^32, whose low 32 bits
        // are 0, and 2147483648 is 2^31, one more than the largest signed value. NaN needs its own
        // case because each ordered comparison with it is false.
        double w, h;
    } sizes[] = {{-1, 10}, {10, -0.5}, {nan, 10}, {10, HUGE_VAL}, {4294967296.0, 1}, {2147483648.0, 1}};
    for (const auto& s : sizes) {
        EXPECT_EQ(m_Canvas->SetVirtualSize(s.w, s.h), E_INVALIDARG) << s.w << " x " << s.h;
        // A refused size must leave the old one in place, here the fixture's 200 x 100.
        double w = 0, h = 0;
        m_Canvas->GetVirtualSize(&w, &h);
        EXPECT_EQ(w, 200);
        EXPECT_EQ(h, 100);
    }
    // The fraction is exactly one half, so it tells the rounding rules apart: rounding halves up
    // would give 301.
    EXPECT_EQ(m_Canvas->SetVirtualSize(300.5, 40), S_OK);
    double w = 0, h = 0;
    m_Canvas->GetVirtualSize(&w, &h);
    EXPECT_EQ(w, 300); // ties to even
    DRect scissor;
    m_Canvas->QueryScissorRect(&scissor);
    EXPECT_EQ(scissor.xmax, 300) << "the one tile follows the page";
    EXPECT_EQ(scissor.ymax, 40);
    // A list needs a multiple of 3, so 7 fails, and -3 fails although 3 divides it. Six points are
    // a valid count, which is why the null pointer is what gets reported there. A strip is content
    // with 3 points, a fan is refused with 2, and an unknown type fails even with a count that
    // suits a list.
    const struct
    {
        tovuZNTTriangleType type;
        LONG count;
        bool points;
        HRESULT expected;
    } triangles[] = {
        {tovuZNTTriangleTypeList, 7, true, E_INVALIDARG},
        {tovuZNTTriangleTypeList, -3, true, E_INVALIDARG},
        {tovuZNTTriangleTypeList, 6, false, E_POINTER},
        {tovuZNTTriangleTypeStrip, 3, true, S_OK},
        {tovuZNTTriangleTypeFan, 2, true, E_INVALIDARG},
        {static_cast<tovuZNTTriangleType>(3), 9, true, E_FAIL},
    };
    // Nine points cover the largest count in the table.
    const DPoint points[9]{};
    for (const auto& t : triangles)
        EXPECT_EQ(ZNT::ZNTCanvas::CheckDrawTriangles(t.type, t.count, t.points ? points : nullptr), t.expected)
            << t.type << " " << t.count;
    LONG id = 0;
    // The first two values lie just outside the range from 0 to 1. NaN would slip through a test
    // that only asks whether the value is below 0 or above 1.
    for (double opacity : {-0.1, 1.0000001, nan})
        EXPECT_EQ(m_Canvas->BracketOpenIsolatedGroup(opacity, tovuZNTGroupBlendingModeNormal, &id), E_INVALIDARG);
    // The first argument is null as well, yet the expected answer is E_INVALIDARG and not
    // E_POINTER.
    EXPECT_EQ(m_Canvas->DrawCircle(nullptr, -1, tovuZNTPaintOpFill), E_INVALIDARG);
    // -2 is out of range even with a valid pointer. -1 passes the range check, so the null pointer
    // is what the next call reports.
    EXPECT_EQ(m_Canvas->InsertComment(-2, reinterpret_cast<BYTE*>(&id)), ZNT_E_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(m_Canvas->InsertComment(-1, nullptr), E_POINTER);
    EXPECT_EQ(m_Canvas->StartLayerEffectDrawPass(1), E_INVALIDARG);
}

using InformationCanvas = CanvasFixture;

TEST_F(InformationCanvas, DrawsNothingAndLeavesTheDrawingPathEmpty)
{
    DRect rect{10, 10, 50, 40};
    // S_FALSE tells the caller that nothing was drawn. It is still a success code, so code that
    // only tests for failure goes on as usual.
    EXPECT_EQ(m_Canvas->DrawRectangle(&rect, tovuZNTPaintOpFill), S_FALSE);
    VARIANT_BOOL empty = VARIANT_FALSE;
    Core().GetTempDrawingPath()->IsEmpty(&empty);
    EXPECT_EQ(empty, VARIANT_TRUE);
    DPoint from{0, 0}, to{5, 5};
    EXPECT_EQ(m_Canvas->DrawLine(&from, &to), S_FALSE);
    // A shape that fails to build is not left behind for the next one.
    DPoint radii{-5, 2};
    m_Canvas->DrawEllipse(&from, &radii, 0, tovuZNTPaintOpFill);
    Core().GetTempDrawingPath()->IsEmpty(&empty);
    EXPECT_EQ(empty, VARIANT_TRUE);
}

TEST_F(InformationCanvas, AnswersItsDeviceSlotsWithoutDevice)
{
    // 9 is only a marker, so that the Normal found below must have been written by the call. The
    // pointer named data starts non-null for the same reason.
    tovuZNTBlendingMode mode = static_cast<tovuZNTBlendingMode>(9);
    EXPECT_EQ(m_Canvas->get_BlendingMode(&mode), S_FALSE);
    EXPECT_EQ(mode, tovuZNTBlendingModeNormal);
    LONG* data = reinterpret_cast<LONG*>(&mode);
    EXPECT_EQ(m_Canvas->GetInternalData(&data), S_FALSE);
    EXPECT_EQ(data, nullptr);
    Kw::ComPtr<IZNTCanvas2> compatible;
    EXPECT_EQ(m_Canvas->CreateCompatibleCanvas(compatible.Put()), S_FALSE);
    LONG id = -1, mask = 0;
    ASSERT_EQ(m_Canvas->BracketOpenClippingDraw(tovuZNTClipCombineModeIntersect, &id), S_OK);
    EXPECT_EQ(id, 0);
    m_Canvas->QueryOpenBrackets(&mask);
    EXPECT_EQ(mask, tovuZNTBracketClippingDraw);
    // Closing returns S_FALSE but still removes the bracket, as the mask of 0 below shows. The
    // result must not be read as a refusal.
    EXPECT_EQ(m_Canvas->BracketClose(id), S_FALSE);
    m_Canvas->QueryOpenBrackets(&mask);
    EXPECT_EQ(mask, 0);
    EXPECT_EQ(m_Canvas->FlushAll(0, 0), S_FALSE);
    EXPECT_EQ(m_Canvas->ZNTFilePaint(nullptr, nullptr), E_POINTER);
    // The pointer is a live COM object but not a file. That works while the callee uses only the
    // IUnknown slots, which every COM interface has first; calling a file method through it would
    // hit the wrong slot.
    auto notAFile = reinterpret_cast<IZNTFile*>(m_Canvas.Get());
    EXPECT_EQ(m_Canvas->ZNTFilePaint(notAFile, nullptr), E_NOINTERFACE) << "no playback registered";
}

TEST_F(InformationCanvas, SetFirstTileWalksOneTile)
{
    EXPECT_EQ(m_Canvas->SetFirstTile(nullptr), S_OK);
    VARIANT_BOOL more = VARIANT_TRUE;
    // The one tile is already current after SetFirstTile, so the first NextTile ends the walk. The
    // rectangle asked for afterwards is still the whole canvas.
    EXPECT_EQ(m_Canvas->NextTile(&more), S_FALSE);
    EXPECT_EQ(more, VARIANT_FALSE);
    LONG x = -1, y = -1, w = 0, h = 0, count = 0;
    m_Canvas->GetTileRectInDevicePixels(&x, &y, &w, &h);
    m_Canvas->get_TileCount(&count);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(count, 1);
}
