/*
 * Exercises the geometry COM objects through their interfaces: the stateless matrix helper, the
 * drawing manager that fits a world rectangle into a device frame, and the chain that stacks
 * matrices, values, items and hit-test inputs. Small factory functions create the object under
 * test, so a test begins from a newly made manager or chain. Matrices are written row by row, x' =
 * a x + b y + t, and results are checked by mapping points rather than by reading coefficients.
 * Much of the contract sits in the HRESULT: S_OK and S_FALSE carry an answer, while E_POINTER and
 * E_INVALIDARG refuse the call.
 */
#include "geometry/DrawingTransformationManager.h"
#include "geometry/TransformationChain.h"
#include "geometry/TransformationHelper.h"

#include <KwCore/ComObject.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>

using Kestrum::DPoint;
using Kestrum::DRect;
using Matrix = Kestrum::Transformation2D;

namespace {

// EXPECT is used here, not ASSERT, because a fatal assertion returns void and cannot stand in a
// function that returns a value. A failed creation is therefore reported, but the caller still
// goes on with the returned pointer.
Kw::ComPtr<IZNTTransformationHelper> Helper()
{
    Kw::ComPtr<IZNTTransformationHelper> helper;
    EXPECT_EQ(ZNT::GetTransformationHelper(IID_IZNTTransformationHelper, helper.PutVoid()), S_OK);
    return helper;
}

Kw::ComPtr<IZNTDrawingTransformationManager> NewManager()
{
    Kw::ComPtr<IZNTDrawingTransformationManager> manager;
    EXPECT_EQ(ZNT::CreateDrawingTransformationManager(nullptr, IID_IZNTDrawingTransformationManager, manager.PutVoid()),
        S_OK);
    return manager;
}

// The tolerance is absolute and applied to each coordinate separately, so it suits values of
// moderate size such as those used here.
void ExpectNear(DPoint actual, DPoint expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

} // namespace

TEST(TransformationHelper, PredicatesFollowTheirFormulas)
{
    auto helper = Helper();
    VARIANT_BOOL answer = 0;
    Matrix identity;
    Matrix shifted = Matrix::Translation(0.5, 0.0);
    EXPECT_EQ(helper->IsIdentity(&identity, 0.0, &answer), S_OK);
    EXPECT_EQ(answer, VARIANT_TRUE);
    EXPECT_EQ(helper->IsIdentity(&shifted, 0.0, &answer), S_FALSE);
    EXPECT_EQ(answer, VARIANT_FALSE);
    // The tolerance is inclusive: an offset of 0.5 passes with tolerance 0.5 and fails with 0.49.
    EXPECT_EQ(helper->IsIdentity(&shifted, 0.5, &answer), S_OK);
    EXPECT_EQ(helper->IsIdentity(&shifted, 0.49, &answer), S_FALSE);

    // With tolerance 0 the singular test is exactly "determinant 0".
    const struct
    {
        // The determinant uses the four linear entries only. {2, 4, 0, 1, 2, 0} gives 2 × 2 - 4 ×
        // 1 = 0; with 2.0000001 it is about 2e-7 and no longer singular. In the third case the
        // translation of 5 must not hide a zero linear part.
        Matrix m;
        bool singular;
    } cases[] = {{{2, 4, 0, 1, 2, 0}, true}, {{2, 4, 0, 1, 2.0000001, 0}, false}, {{0, 0, 5, 0, 0, 5}, true},
        {{1, 0, 0, 0, 1, 0}, false}};
    for (auto c : cases)
        EXPECT_EQ(helper->IsSingular(&c.m, 0.0, &answer), c.singular ? S_OK : S_FALSE) << c.m.a << " " << c.m.d;

    Matrix mirror = Matrix::Scaling(1, -1);
    EXPECT_EQ(helper->IsMirroring(&mirror, &answer), S_OK);
    Matrix rotation;
    rotation.SetRotation(0.3);
    // Sine and cosine of 0.3 are rounded, so the rotation is only an isometry within a small
    // tolerance. Doubling keeps angles but not lengths: a similarity, yet no isometry.
    EXPECT_EQ(helper->IsIsometry(&rotation, 1e-12, &answer), S_OK);
    Matrix doubled = Matrix::Scaling(2, 2);
    EXPECT_EQ(helper->IsIsometry(&doubled, 1e-12, &answer), S_FALSE);
    EXPECT_EQ(helper->IsSimilarity(&doubled, 1e-12, &answer), S_OK);
}

TEST(TransformationHelper, EditsApplyAfterTheMatrix)
{
    auto helper = Helper();
    const Matrix base{2, 1, 3, -1, 4, 5};
    const DPoint p{1.5, -2};
    // base takes (1.5, -2) to (3 - 2 + 3, -1.5 - 8 + 5) = (4, -4.5). The edits below must act on
    // that result: translating gives (11, -7.5), scaling (8, -13.5), and the quarter turn about
    // (1, 1) gives (6.5, 4). An edit applied before base would land elsewhere.
    const DPoint mapped = base.Apply(p);

    Matrix m = base;
    helper->Translate(7, -3, &m);
    ExpectNear(m.Apply(p), {mapped.x + 7, mapped.y - 3});
    m = base;
    helper->Scale(2, 3, &m);
    ExpectNear(m.Apply(p), {mapped.x * 2, mapped.y * 3});
    m = base;
    DPoint centre{1, 1};
    helper->RotateAt(std::numbers::pi / 2, &centre, &m);
    ExpectNear(m.Apply(p), {1 - (mapped.y - 1), 1 + (mapped.x - 1)});

    // SetRotationAt builds the matrix from the angle and centre alone. The point (2, 1) lies one
    // unit along x from the centre, and a quarter turn puts it one unit along y, at (1, 2).
    Matrix about;
    helper->SetRotationAt(std::numbers::pi / 2, &centre, &about);
    EXPECT_EQ(about.Apply({2, 1}), (DPoint{1, 2}));

    // Order 1: other follows m; order 0 and any other value: other precedes m.
    Matrix other{0, -1, 1, 1, 0, 2};
    for (const auto order : {0, 2, 1}) {
        // Multiply writes its product into m, so m is reset before the next order is tried.
        m = base;
        helper->Multiply(&m, &other, static_cast<tovuZNTMatrixOrder>(order));
        const DPoint expected = order == 1 ? other.Apply(base.Apply(p)) : base.Apply(other.Apply(p));
        ExpectNear(m.Apply(p), expected);
    }
}

TEST(TransformationHelper, InverseMappingOfASingularMatrixGivesTheOrigin)
{
    auto helper = Helper();
    // The second row is twice the first, so the determinant is 1 × 4 - 2 × 2 = 0 and no inverse
    // exists. The call still succeeds and overwrites the points with the origin, so S_OK alone
    // does not tell a caller that the mapping was meaningful.
    Matrix singular{1, 2, 3, 2, 4, 6};
    DPoint points[] = {{5, 7}, {-1, 3}};
    EXPECT_EQ(helper->TransformPoints(&singular, points, 2, VARIANT_TRUE), S_OK);
    EXPECT_EQ(points[0], (DPoint{0, 0}));
    EXPECT_EQ(points[1], (DPoint{0, 0}));
    EXPECT_EQ(helper->TransformPoints(&singular, points, -1, VARIANT_FALSE), E_INVALIDARG);

    // Forward, (3, 2) becomes (2 × 3 + 1, 4 × 2 - 2) = (7, 6); backward it returns exactly, since
    // these steps lose no bits.
    Matrix m{2, 0, 1, 0, 4, -2};
    DPoint point{3, 2};
    helper->TransformPoint(&m, &point, VARIANT_FALSE);
    helper->TransformPoint(&m, &point, VARIANT_TRUE);
    EXPECT_EQ(point, (DPoint{3, 2}));
}

TEST(DrawingTransformationManager, FitsTheWorldIntoTheFrame)
{
    auto manager = NewManager();
    VARIANT_BOOL undefined = 0;
    // The return code runs opposite to the output: S_FALSE comes with VARIANT_TRUE while no bounds
    // are set, and S_OK means that the transformation is defined. The output pointer is optional,
    // as the later call with null shows.
    EXPECT_EQ(manager->get_IsUndefined(&undefined), S_FALSE);
    EXPECT_EQ(undefined, VARIANT_TRUE);

    DRect world{0, 0, 100, 50};
    DRect frame{0, 0, 200, 200};
    // The axes would allow 200 / 100 = 2 and 200 / 50 = 4. The smaller factor is used for both, so
    // the world keeps its proportions and fits, with its centre placed on the frame's centre.
    manager->SetBounds(&world, &frame);
    double sx = 0, sy = 0;
    manager->QueryAxisScales(&sx, &sy);
    EXPECT_EQ(sx, 2.0);
    EXPECT_EQ(sy, 2.0);
    DPoint centre, deviceCentre;
    manager->get_Center(&centre);
    manager->get_DeviceCenter(&deviceCentre);
    EXPECT_EQ(centre, (DPoint{50, 25}));
    EXPECT_EQ(deviceCentre, (DPoint{100, 100}));
    EXPECT_EQ(manager->get_IsUndefined(nullptr), S_OK);

    // Without keep-centre a later frame leaves the fitted scales alone.
    manager->put_KeepCenter(VARIANT_FALSE);
    // A new fit to this frame would give min(800 / 100, 200 / 50) = 4, so reading 2 proves that
    // none took place.
    DRect wider{0, 0, 800, 200};
    manager->put_DeviceFrame(&wider);
    manager->QueryAxisScales(&sx, &sy);
    EXPECT_EQ(sx, 2.0);

    auto flat = NewManager();
    // A world of zero width has no usable x factor. Both scales fall back to 1, although the
    // height alone would allow 200 / 50 = 4.
    DRect line{0, 0, 0, 50};
    flat->SetBounds(&line, &frame);
    flat->QueryAxisScales(&sx, &sy);
    EXPECT_EQ(sx, 1.0);
    EXPECT_EQ(sy, 1.0);
}

TEST(DrawingTransformationManager, ZoomKeepsTheWorldPointUnderTheCursor)
{
    auto manager = NewManager();
    DRect world{-50, -20, 150, 80};
    DRect frame{0, 0, 640, 480};
    manager->SetBounds(&world, &frame);
    // Rotation and flip are set so that the cursor can only stay on its world point if Zoom takes
    // the whole transformation into account, not just scale and offset.
    manager->SetRotation(30, nullptr);
    manager->put_FlipY(VARIANT_TRUE);

    DPoint cursor{123, 321};
    DPoint before, after;
    manager->DeviceToWorld(&cursor, &before);
    EXPECT_EQ(manager->Zoom(&cursor, 2.5), S_OK);
    manager->DeviceToWorld(&cursor, &after);
    ExpectNear(after, before, 1e-9);
    double zoom = 0;
    // get_Scale reports the zoom alone. The fit contributes min(640 / 200, 480 / 100) = 3.2, which
    // is not multiplied in here.
    manager->get_Scale(&zoom);
    EXPECT_EQ(zoom, 2.5);
}

TEST(DrawingTransformationManager, ZoomLimitsKeepTheScalesFinite)
{
    // The limits are given as bit patterns so that the exact comparisons below do not depend on
    // how a decimal literal is rounded.
    constexpr double minimum = std::bit_cast<double>(0x37F0000010000010ull);
    constexpr double maximum = std::bit_cast<double>(0x47EFFFFFE0000000ull);
    const struct
    {
        // S_FALSE tells the caller that the factor was replaced by a limit. NaN compares false
        // with every number, so an ordinary range test could let it through; it must end at the
        // minimum, like zero and negative factors.
        double factor;
        double zoom;
    } cases[] = {{1e-40, minimum}, {0.0, minimum}, {-1.0, minimum}, {std::nan(""), minimum}, {INFINITY, maximum}};
    for (const auto c : cases) {
        // A new manager per case keeps one clamped zoom from influencing the next.
        auto manager = NewManager();
        DRect world{0, 0, 10, 10};
        manager->SetBounds(&world, &world);
        DPoint at{5, 5};
        EXPECT_EQ(manager->Zoom(&at, c.factor), S_FALSE) << c.factor;
        double zoom = 0, sx = 0;
        manager->get_Scale(&zoom);
        manager->QueryAxisScales(&sx, nullptr);
        EXPECT_EQ(zoom, c.zoom) << c.factor;
        EXPECT_EQ(sx, c.zoom) << c.factor; // the fitted scale was 1
    }
}

TEST(DrawingTransformationManager, FlipMirrorsAboutTheDeviceCentre)
{
    auto manager = NewManager();
    DRect world{0, 0, 100, 100};
    // World and frame are equal, so the fit is 1:1 about (50, 50): a point at device y 10 moves to
    // 90 when flipped, and x stays.
    manager->SetBounds(&world, &world);
    DPoint p{30, 10}, plain, flipped;
    manager->WorldToDevice(&p, &plain);
    manager->put_FlipY(VARIANT_TRUE);
    manager->WorldToDevice(&p, &flipped);
    EXPECT_EQ(flipped.x, plain.x);
    EXPECT_EQ(flipped.y - 50, -(plain.y - 50));
}

TEST(DrawingTransformationManager, EqualityIsByteWise)
{
    auto a = NewManager();
    auto b = NewManager();
    EXPECT_EQ(a->IsEqual(b.Get(), nullptr), S_OK);
    DPoint centre{0, 0};
    // -0.0 equals 0.0 as a number but has a different sign bit, so comparing bytes can tell
    // managers apart that a comparison by value would call equal. The clone has to reproduce those
    // bits as well.
    b->SetRotation(-0.0, &centre);
    VARIANT_BOOL equal = VARIANT_TRUE;
    EXPECT_EQ(a->IsEqual(b.Get(), &equal), S_FALSE);
    EXPECT_EQ(equal, VARIANT_FALSE);
    Kw::ComPtr<IZNTDrawingTransformationManager> copy;
    ASSERT_EQ(b->Clone(copy.Put()), S_OK);
    EXPECT_EQ(b->IsEqual(copy.Get(), nullptr), S_OK);
}

namespace {

// A host test object that counts what the chain asks of it.
class CountingTestObject final : public Kw::ComObject<CountingTestObject, IZNTGraphicTestObject>
{
public:
    // The counter belongs to the test and must outlive this object and its duplicates, which hold
    // the bare pointer.
    explicit CountingTestObject(int* transforms)
        : m_pTransforms(transforms)
    { }
    HRESULT HostSlot3() override { return E_NOTIMPL; }
    HRESULT HostSlot4() override { return E_NOTIMPL; }
    HRESULT HostSlot5() override { return E_NOTIMPL; }
    HRESULT HostSlot6() override { return E_NOTIMPL; }
    HRESULT HostSlot7() override { return E_NOTIMPL; }
    HRESULT HostSlot8() override { return E_NOTIMPL; }
    HRESULT HostSlot9() override { return E_NOTIMPL; }
    HRESULT HostSlot10() override { return E_NOTIMPL; }
    HRESULT HostSlot11() override { return E_NOTIMPL; }
    HRESULT Duplicate(IZNTGraphicTestObject** copy) override
    {
        // A duplicate shares the counter, so a transform applied to the chain's own copy is still
        // seen by the test.
        return Kw::CreateObject<CountingTestObject>(copy, m_pTransforms);
    }
    HRESULT HostSlot13() override { return E_NOTIMPL; }
    HRESULT HostSlot14() override { return E_NOTIMPL; }
    HRESULT Transform(const Matrix*) override
    {
        ++*m_pTransforms;
        return S_OK;
    }

private:
    int* m_pTransforms;
};

Kw::ComPtr<IZNTTransformationChain> NewChain()
{
    Kw::ComPtr<IZNTTransformationChain> chain;
    EXPECT_EQ(ZNT::CreateTransformationChain(nullptr, IID_IZNTTransformationChain, chain.PutVoid()), S_OK);
    return chain;
}

} // namespace

TEST(TransformationChain, StartsEmptyAndBoundsItsItemIndex)
{
    auto chain = NewChain();
    USHORT value = 0;
    // The outputs start with values that differ from the expected ones, so a getter that writes
    // nothing is caught.
    Matrix matrix{2, 2, 2, 2, 2, 2};
    ULONG count = 7;
    chain->get_Value(&value);
    chain->get_Matrix(&matrix);
    chain->get_ItemCount(&count);
    EXPECT_EQ(value, 0xFFFF);
    EXPECT_TRUE(matrix.IsIdentity());
    EXPECT_EQ(count, 0u);

    tovuZNTTransformationChainItem* item = nullptr;
    ASSERT_EQ(chain->CreateItem(&item), S_OK);
    EXPECT_TRUE(item->matrices[5].IsIdentity());
    EXPECT_TRUE(item->matrix.IsIdentity());
    EXPECT_EQ(chain->PushItem(item), S_OK);
    // The invalid non-null start value shows that a failed lookup clears the output. It is never
    // dereferenced.
    auto* got = reinterpret_cast<tovuZNTTransformationChainItem*>(1);
    EXPECT_EQ(chain->get_Item(-1, &got), S_FALSE);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(chain->get_Item(1, &got), S_FALSE);
    EXPECT_EQ(chain->GetLastItem(&got), S_OK);
    // The chain hands back the very pointer that was pushed, not a copy of the item.
    EXPECT_EQ(got, item);
    chain->PopItem();
    EXPECT_EQ(chain->GetLastItem(&got), S_FALSE);
    // Pops beyond what was pushed touch nothing.
    EXPECT_EQ(chain->PopItem(), S_FALSE);
    EXPECT_EQ(chain->PopMatrix(), S_FALSE);
    EXPECT_EQ(chain->PopValue(), S_FALSE);
    EXPECT_EQ(chain->PopGraphicTestInput(), S_FALSE);
}

TEST(TransformationChain, TestInputIsSavedWholeAndCarriedThroughTransforms)
{
    auto chain = NewChain();
    GraphicTestInputImpl input{};
    // No input has been set yet, so the added tolerance must not appear in what is read back.
    chain->AddGraphicTestTolerance(5);
    chain->get_GraphicTestInput(&input);
    EXPECT_EQ(input.tolerance, 0.0);

    input = {1, {3, 4}, nullptr, 1.5};
    chain->put_GraphicTestInput(&input);
    // Push saves the current input; the transform then changes the current one only, and Pop
    // brings back point and tolerance together.
    chain->PushGraphicTestInput();
    Matrix scale = Matrix::Scaling(2, 2);
    chain->TransformGraphicTestInput(&scale);
    chain->get_GraphicTestInput(&input);
    EXPECT_EQ(input.point, (DPoint{6, 8}));
    EXPECT_EQ(input.tolerance, 3.0); // sqrt(max(8, 8) / 2) × 1.5
    chain->PopGraphicTestInput();
    chain->get_GraphicTestInput(&input);
    EXPECT_EQ(input.point, (DPoint{3, 4}));
    EXPECT_EQ(input.tolerance, 1.5);

    int transforms = 0;
    auto object = Kw::MakeObject<CountingTestObject>(&transforms);
    input = {2, {}, object.Get(), 1.0};
    chain->put_GraphicTestInput(&input);
    chain->PushGraphicTestInput();
    chain->get_GraphicTestInput(&input);
    EXPECT_NE(input.object, object.Get()); // the pushed input's object was duplicated
    chain->TransformGraphicTestInput(&scale);
    Matrix identity;
    // An identity matrix does not reach the object, so the two calls leave the count at 1.
    chain->TransformGraphicTestInput(&identity);
    EXPECT_EQ(transforms, 1);
    chain->PopGraphicTestInput();
    chain->get_GraphicTestInput(&input);
    EXPECT_EQ(input.object, object.Get());
}

TEST(TransformationHelper, MissingPointersAreRefused)
{
    auto helper = Helper();
    Kestrum::Transformation2D m = Kestrum::Transformation2D::Translation(1, 2);
    // Kept to show at the end that none of the refused calls altered m.
    const Kestrum::Transformation2D before = m;
    Kestrum::DPoint centre{3, 4};
    VARIANT_BOOL answer = VARIANT_FALSE;
    EXPECT_EQ(helper->Copy(&m, nullptr), E_POINTER);
    EXPECT_EQ(helper->Copy(nullptr, &m), E_POINTER);
    EXPECT_EQ(helper->IsIdentity(&m, 0.0, nullptr), E_POINTER);
    EXPECT_EQ(helper->IsSingular(nullptr, 0.0, &answer), E_POINTER);
    EXPECT_EQ(helper->SetRotationAt(1.0, nullptr, &m), E_POINTER);
    EXPECT_EQ(helper->RotateAt(1.0, &centre, nullptr), E_POINTER);
    EXPECT_EQ(helper->Multiply(&m, nullptr, tovuZNTMatrixOrderAppend), E_POINTER);
    EXPECT_EQ(helper->TransformPoints(&m, nullptr, 2, VARIANT_FALSE), E_POINTER);
    // With a count of 0 no point is read, so a null array is accepted; with a count of 2 it is
    // refused.
    EXPECT_EQ(helper->TransformPoints(&m, nullptr, 0, VARIANT_FALSE), S_OK);
    EXPECT_EQ(helper->TransformPoint(&m, nullptr, VARIANT_FALSE), E_POINTER);
    EXPECT_EQ(m, before);
}
