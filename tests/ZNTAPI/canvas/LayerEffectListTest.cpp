/*
 * Tests the list of layer effects, the list of draw passes and the function that fills in colour
 * effect matrices. The list tests start from MakeList, write records through typed setters and
 * read them back through the getter of the same kind, checking limits, colour ownership and
 * copying. The matrix test works out its expected values in double and compares them with the
 * float results. Each test builds its own objects, so none depends on another's state.
 */
#include "FakeColor.h"

#include <canvas/LayerEffectList.h>

#include <gtest/gtest.h>

#include <cmath>

using CanvasTest::FakeColor;
using ZNT::ZNTLayerEffectList;

namespace {

// Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function that
// returns a pointer.
Kw::ComPtr<IZNTLayerEffectList> MakeList(int count)
{
    Kw::ComPtr<IZNTLayerEffectList> list;
    EXPECT_EQ(ZNTLayerEffectList::Create(list.Put()), S_OK);
    EXPECT_EQ(list->put_Count(count), S_OK);
    return list;
}

} // namespace

TEST(LayerEffectList, CountStaysWithinTenAndNewRecordsAreEmpty)
{
    auto list = MakeList(3);
    // Refused counts must leave the list alone, which is why the count read below is still 3.
    for (int count : {11, -1, 1 << 30})
        EXPECT_EQ(list->put_Count(count), E_INVALIDARG) << count;
    INT count = 0;
    ASSERT_EQ(list->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
    for (int i = 0; i < 3; ++i) {
        // Starts as a different kind, so the check fails if the getter returns S_OK without
        // writing.
        tovuZNTLayerEffect effect = tovuZNTLayerEffectBloom;
        ASSERT_EQ(list->GetEffect(i, &effect), S_OK);
        EXPECT_EQ(effect, tovuZNTLayerEffectEmpty);
        float radius = 0;
        // A typed getter works just for records of its own kind, and an empty record has none to
        // match.
        EXPECT_EQ(list->GetBlur(i, &radius), E_INVALIDARG);
    }
    // Ten is the largest accepted count. Its valid indices are 0 to 9, so index 10 is the first
    // one past the end.
    EXPECT_EQ(list->put_Count(10), S_OK);
    tovuZNTLayerEffect effect{};
    EXPECT_EQ(list->GetEffect(10, &effect), E_INVALIDARG);
    EXPECT_EQ(list->GetEffect(-1, &effect), E_INVALIDARG);
    EXPECT_EQ(list->get_Count(nullptr), E_POINTER);
}

TEST(LayerEffectList, SettersRefuseValuesOutsideTheirLimits)
{
    auto list = MakeList(1);
    auto color = FakeColor::Make(0xFF102030u);
    // The setters run while this array is being initialized, in the order written, and most of
    // them address the same record. Just their result codes are compared. NaN has its own row
    // because it compares false with both limits, so a check for "below 0 or above 1000" would let
    // it pass. The colour effect rows show that neither the empty kind nor blur is accepted as a
    // colour effect.
    const struct
    {
        const char* what;
        HRESULT hr;
        HRESULT expected;
    } cases[] = {
        {"blur 1000", list->SetBlur(0, 1000.0f), S_OK},
        {"blur 1000.5", list->SetBlur(0, 1000.5f), E_INVALIDARG},
        {"blur -0.1", list->SetBlur(0, -0.1f), E_INVALIDARG},
        {"blur NaN", list->SetBlur(0, std::nanf("")), E_INVALIDARG},
        {"shadow at the limits", list->SetDropShadow(0, 2, 1000, -1000, color.Get()), S_OK},
        {"shadow x 1001", list->SetDropShadow(0, 2, 1001, 0, color.Get()), E_INVALIDARG},
        {"shadow y -1001", list->SetDropShadow(0, 2, 0, -1001, color.Get()), E_INVALIDARG},
        {"shadow without colour", list->SetDropShadow(0, 2, 0, 0, nullptr), E_POINTER},
        {"bloom radius 1001", list->SetBloom(0, 1001, 1, 1), E_INVALIDARG},
        {"colour effect 0", list->SetColorEffect(0, tovuZNTLayerEffectEmpty, 1), E_INVALIDARG},
        {"colour effect 8", list->SetColorEffect(0, tovuZNTLayerEffectBlur, 1), E_INVALIDARG},
        {"index 1", list->SetBlur(1, 1), E_INVALIDARG},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.hr, c.expected) << c.what;
}

TEST(LayerEffectList, RecordsReadBackByKindAndHoldTheirShadowColour)
{
    auto list = MakeList(3);
    auto color = FakeColor::Make(0xFF405060u);
    ASSERT_EQ(list->SetDropShadow(0, 4.5f, 7, -3, color.Get()), S_OK);
    ASSERT_EQ(list->SetBloom(1, 2.0f, 0.75f, 0.25f), S_OK);
    ASSERT_EQ(list->SetColorEffect(2, tovuZNTLayerEffectSepia, 0.5f), S_OK);

    float radius = 0;
    INT x = 0, y = 0;
    Kw::ComPtr<IZNTColor> shadow;
    ASSERT_EQ(list->GetDropShadow(0, &radius, &x, &y, shadow.Put()), S_OK);
    // Exact comparison is fine here: 4.5, 0.75, 0.25 and 0.5 have exact binary representations.
    EXPECT_EQ(radius, 4.5f);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, -3);
    // Pointer equality shows that the list holds the caller's colour object and not a duplicate.
    EXPECT_EQ(shadow.Get(), color.Get());
    float strength = 0, threshold = 0;
    ASSERT_EQ(list->GetBloom(1, &radius, &strength, &threshold), S_OK);
    EXPECT_EQ(strength, 0.75f);
    EXPECT_EQ(threshold, 0.25f);
    tovuZNTLayerEffect effect{};
    float amount = 0;
    ASSERT_EQ(list->GetColorEffect(2, &effect, &amount), S_OK);
    EXPECT_EQ(effect, tovuZNTLayerEffectSepia);
    EXPECT_EQ(amount, 0.5f);
    // The index is valid but the kind is wrong: record 0 holds a shadow and record 1 a bloom.
    EXPECT_EQ(list->GetBlur(0, &radius), E_INVALIDARG);
    EXPECT_EQ(list->GetDropShadow(1, &radius, &x, &y, shadow.Put()), E_INVALIDARG);

    // Shrinking the list releases the removed record's colour.
    shadow.Reset();
    // AddRef returns the raised count, so subtracting 1 gives the count before the call. The
    // Release that follows restores it, and the probe leaves no trace.
    const ULONG before = color->AddRef() - 1;
    color->Release();
    ASSERT_EQ(list->put_Count(0), S_OK);
    const ULONG after = color->AddRef() - 1;
    color->Release();
    EXPECT_EQ(after, before - 1);
}

TEST(LayerEffectList, CopyKeepsOnlyTheNonEmptyRecordsInOrder)
{
    // Record 1 stays empty on purpose, to leave a gap between the blur and the bloom.
    auto source = MakeList(3);
    ASSERT_EQ(source->SetBlur(0, 3.0f), S_OK);
    ASSERT_EQ(source->SetBloom(2, 5.0f, 1.0f, 0.5f), S_OK);
    ZNTLayerEffectList target;
    // The list lives on the stack, so the added reference keeps balanced AddRef and Release calls
    // during the copy from reaching zero and deleting it.
    target.AddRef();
    // Four records beforehand show that the copy replaces the old contents and does not append to
    // them.
    ASSERT_EQ(target.put_Count(4), S_OK);
    ASSERT_EQ(target.CopyEffectsFrom(source.Get()), S_OK);
    // Of three source records the empty middle one is dropped, so the bloom moves from index 2 to
    // index 1.
    ASSERT_EQ(target.Count(), 2u);
    EXPECT_EQ(target.Record(0).effect, tovuZNTLayerEffectBlur);
    EXPECT_EQ(target.Record(0).value, 3.0f);
    EXPECT_EQ(target.Record(1).effect, tovuZNTLayerEffectBloom);
    EXPECT_EQ(target.Record(1).value, 5.0f);
}

TEST(LayerEffectList, DrawPassListOffersTheOneDefaultPass)
{
    auto passes = Kw::MakeObject<ZNT::ZNTLayerEffectDrawPassList>();
    INT count = 0;
    ASSERT_EQ(passes->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    // The outputs start with values other than the expected ones, so a pass that is not written
    // shows up.
    INT id = -1;
    RECT increment{1, 1, 1, 1};
    double scale = 0;
    ASSERT_EQ(passes->GetPass(0, &id, &increment, &scale), S_OK);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(scale, 1.0);
    // The OR is zero only if each of the four sides is zero, negative values included.
    EXPECT_EQ(increment.left | increment.top | increment.right | increment.bottom, 0);
    EXPECT_EQ(passes->GetPass(1, &id, &increment, &scale), E_INVALIDARG);
    EXPECT_EQ(passes->GetPass(0, nullptr, &increment, &scale), E_POINTER);
}

// The shorthand matrices of the filter-effect definitions, evaluated in double.
TEST(ColorEffectMatrix, MatchesTheShorthandDefinitions)
{
    // Brightness, contrast, invert and saturate use the amount directly. Grayscale and sepia use
    // s, because they move away from the identity as the amount grows: at 0.3 they keep 0.7 of the
    // way back to it.
    const double a = 0.3, s = 1 - a;
    const double pi = std::acos(-1.0);
    const double n = std::sin(30 * pi / 180), c = std::cos(30 * pi / 180);
    const struct
    {
        tovuZNTLayerEffect effect;
        float amount;
        // The first three columns weigh red, green and blue, and the fourth is a constant offset.
        // For contrast at 0.3 the offset is 0.5 - 0.5*0.3 = 0.35; for invert the diagonal is 1 -
        // 2*0.3 = 0.4 with an offset of 0.3.
        double rows[3][4];
    } cases[] = {
        {tovuZNTLayerEffectBrightness, 0.3f, {{a, 0, 0, 0}, {0, a, 0, 0}, {0, 0, a, 0}}},
        {tovuZNTLayerEffectContrast, 0.3f, {{a, 0, 0, 0.35}, {0, a, 0, 0.35}, {0, 0, a, 0.35}}},
        {tovuZNTLayerEffectInvert, 0.3f, {{0.4, 0, 0, a}, {0, 0.4, 0, a}, {0, 0, 0.4, a}}},
        {tovuZNTLayerEffectGrayscale, 0.3f,
            {{0.2126 + 0.7874 * s, 0.7152 - 0.7152 * s, 0.0722 - 0.0722 * s, 0},
                {0.2126 - 0.2126 * s, 0.7152 + 0.2848 * s, 0.0722 - 0.0722 * s, 0},
                {0.2126 - 0.2126 * s, 0.7152 - 0.7152 * s, 0.0722 + 0.9278 * s, 0}}},
        {tovuZNTLayerEffectSaturate, 0.3f,
            {{0.213 + 0.787 * a, 0.715 - 0.715 * a, 0.072 - 0.072 * a, 0},
                {0.213 - 0.213 * a, 0.715 + 0.285 * a, 0.072 - 0.072 * a, 0},
                {0.213 - 0.213 * a, 0.715 - 0.715 * a, 0.072 + 0.928 * a, 0}}},
        {tovuZNTLayerEffectSepia, 0.3f,
            {{0.393 + 0.607 * s, 0.769 - 0.769 * s, 0.189 - 0.189 * s, 0},
                {0.349 - 0.349 * s, 0.686 + 0.314 * s, 0.168 - 0.168 * s, 0},
                {0.272 - 0.272 * s, 0.534 - 0.534 * s, 0.131 + 0.869 * s, 0}}},
        {tovuZNTLayerEffectHueRotate, 30.0f,
            {{0.213 + 0.787 * c - 0.213 * n, 0.715 - 0.715 * c - 0.715 * n, 0.072 - 0.072 * c + 0.928 * n, 0},
                {0.213 - 0.213 * c + 0.143 * n, 0.715 + 0.285 * c + 0.140 * n, 0.072 - 0.072 * c - 0.283 * n, 0},
                {0.213 - 0.213 * c - 0.787 * n, 0.715 - 0.715 * c + 0.715 * n, 0.072 + 0.928 * c + 0.072 * n, 0}}},
    };
    for (const auto& e : cases) {
        float m[4][4];
        // The fill value makes a cell that was never written stand out, and lets the loop below
        // prove that the last row is left alone.
        for (auto& row : m)
            for (float& v : row)
                v = -7.0f;
        make_color_effect_matrix(m, e.effect, e.amount);
        // The tolerance covers the difference between float results and expectations computed in
        // double.
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(m[r][k], e.rows[r][k], 2e-6) << e.effect << " [" << r << "][" << k << "]";
        for (float v : m[3])
            EXPECT_EQ(v, -7.0f) << "row 3 is not the matrix's";
    }
    // A quarter turn is exact.
    float m[4][4] = {};
    // At 90 degrees the sine is 1 and the cosine 0, so the first cell is 0.213 - 0.213 = 0. A
    // float comparison with zero has almost no tolerance, so a cosine that is merely close to zero
    // can fail here.
    make_color_effect_matrix(m, tovuZNTLayerEffectHueRotate, 90.0f);
    EXPECT_FLOAT_EQ(m[0][0], 0.213f - 0.213f);
    float untouched[4][4] = {{5}};
    // Blur has no colour matrix, so the array must come back as it was.
    make_color_effect_matrix(untouched, tovuZNTLayerEffectBlur, 1.0f);
    EXPECT_EQ(untouched[0][0], 5.0f);
}
