#include "FakeOwner.h"

#include <canvas/Fill.h>
#include <canvas/Stroke.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using CanvasTest::FakeColor;
using CanvasTest::FakeOwner;
using ZNT::ZNTFill;
using ZNT::ZNTStroke;

namespace {

// The data record's reference, dropped at the end of the test.
struct DataStroke
{
    explicit DataStroke(FakeOwner& owner)
        : stroke(ZNTStroke::Create(&owner))
    { }
    ~DataStroke() { stroke->ReleaseFromData(); }
    ZNTStroke* operator->() const { return stroke; }
    ZNTStroke* stroke;
};

struct DataFill
{
    explicit DataFill(FakeOwner& owner)
        : fill(ZNTFill::Create(&owner))
    { }
    ~DataFill() { fill->ReleaseFromData(); }
    ZNTFill* operator->() const { return fill; }
    ZNTFill* fill;
};

} // namespace

TEST(Stroke, StartsAsAOnePageUnitRoundPenWithoutTemplate)
{
    FakeOwner owner;
    DataStroke stroke(owner);
    double width = 0;
    float miter = 0;
    tovuZNTCaps caps{};
    tovuZNTJoins joins{};
    LONG count = -1;
    stroke->get_Width(&width);
    stroke->get_MiterLimit(&miter);
    stroke->get_Caps(&caps);
    stroke->get_Joins(&joins);
    stroke->get_TemplateSize(&count);
    EXPECT_EQ(width, 1.0);
    EXPECT_EQ(miter, 10.0f);
    EXPECT_EQ(caps, tovuZNTCapsRound);
    EXPECT_EQ(joins, tovuZNTJoinsRound);
    EXPECT_EQ(count, 0);
    VARIANT_BOOL follows = VARIANT_TRUE;
    EXPECT_EQ(stroke->get_BrushFollowsStroke(&follows), S_FALSE);
    EXPECT_EQ(follows, VARIANT_FALSE);
    EXPECT_FALSE(stroke->HasExtPropOrTemplate());
}

TEST(Stroke, CapsAndJoinsKeepTheirOwnBitsAndMiterLimitClampsAtZero)
{
    FakeOwner owner;
    DataStroke stroke(owner);
    stroke->put_Joins(tovuZNTJoinsMiter);
    stroke->put_Caps(tovuZNTCapsButt);
    tovuZNTJoins joins{};
    stroke->get_Joins(&joins);
    EXPECT_EQ(joins, tovuZNTJoinsMiter);
    EXPECT_EQ(stroke->GetPenDescriptor().flags, (2u << 8) | (2u << 12));
    stroke->put_MiterLimit(-3.0f);
    EXPECT_EQ(stroke->GetMiterLimit(), 0.0f);
}

TEST(Stroke, UnchangedValuesKeepACleanStrokeClean)
{
    FakeOwner owner;
    DataStroke stroke(owner);
    stroke->put_Width(2.5);
    stroke->SetDirty(false);
    stroke->put_Width(2.5);
    stroke->put_Caps(tovuZNTCapsRound);
    EXPECT_FALSE(stroke->IsDirty());
    stroke->put_Width(3.0);
    EXPECT_TRUE(stroke->IsDirty());
    stroke->SetDirty(false);
    stroke->put_OffsetInTemplate(0.0); // head setters always mark
    EXPECT_TRUE(stroke->IsDirty());
    EXPECT_EQ(stroke->GetTemplatePtr(), nullptr) << "a default head value allocates nothing";
}

TEST(Stroke, TemplateLimits)
{
    FakeOwner owner;
    DataStroke stroke(owner);
    std::vector<double> values(8188, 1.0);
    const double dash[] = {4, 2};
    ASSERT_EQ(stroke->SetTemplate(const_cast<double*>(dash), 2), S_OK);
    const struct
    {
        const char* what;
        std::vector<double> values;
        LONG count;
        HRESULT expected;
    } cases[] = {
        {"8187 values", values, 8187, S_OK},
        {"8188 values", values, 8188, ZNT_E_VALUE_OUT_OF_RANGE},
        {"1.8e302", {1.8e302}, 1, ZNT_E_VALUE_OUT_OF_RANGE},
        {"largest", {1.7976931348623154e302}, 1, S_OK},
        {"negative", {1, -1e-300}, 2, ZNT_E_VALUE_OUT_OF_RANGE},
        {"NaN", {1, std::nan("")}, 2, ZNT_E_VALUE_OUT_OF_RANGE},
        {"infinity", {HUGE_VAL}, 1, ZNT_E_VALUE_OUT_OF_RANGE},
        {"count 0 keeps the template", {9}, 0, S_OK},
        {"count -3 keeps the template", {9}, -3, S_OK},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(stroke->SetTemplate(const_cast<double*>(dash), 2), S_OK);
        auto copy = c.values;
        EXPECT_EQ(stroke->SetTemplate(copy.data(), c.count), c.expected) << c.what;
        const LONG expectedCount = c.expected == S_OK && c.count > 0 ? c.count : 2;
        EXPECT_EQ(stroke->TemplateSizeInternal(), expectedCount) << c.what;
        if (expectedCount == 2) {
            EXPECT_EQ(stroke->GetTemplatePtr()[0], 4.0) << c.what;
        }
    }
    EXPECT_EQ(stroke->SetTemplate(nullptr, 1), E_POINTER);
}

TEST(Stroke, ExtendedPropertiesRefuseNegativeNaNAndSharesAboveOne)
{
    FakeOwner owner;
    DataStroke stroke(owner);
    const double nan = std::nan("");
    const struct
    {
        double v1, v2;
        VARIANT_BOOL r1, r2;
        HRESULT expected;
    } cases[] = {
        {0.5, 2.0, VARIANT_TRUE, VARIANT_FALSE, S_OK},
        {1.0, 1.0, VARIANT_TRUE, VARIANT_TRUE, S_OK},
        {1.5, 0.0, VARIANT_TRUE, VARIANT_FALSE, E_INVALIDARG},
        {-0.1, 0.0, VARIANT_FALSE, VARIANT_FALSE, E_INVALIDARG},
        {nan, 0.0, VARIANT_FALSE, VARIANT_FALSE, E_INVALIDARG},
        {0.0, nan, VARIANT_FALSE, VARIANT_TRUE, E_INVALIDARG},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stroke->SetExtendedProperties(c.v1, c.v2, c.r1, c.r2), c.expected) << c.v1 << " " << c.v2;
    double v1 = 0, v2 = 0;
    VARIANT_BOOL r1 = 0, r2 = 0;
    ASSERT_EQ(stroke->GetExtendedProperties(&v1, &v2, &r1, &r2), S_OK);
    EXPECT_EQ(v1, 1.0);
    EXPECT_EQ(v2, 1.0);
    EXPECT_EQ(r1, VARIANT_TRUE);
    EXPECT_EQ(r2, VARIANT_TRUE);
    EXPECT_TRUE(stroke->HasExtPropOrTemplate());
}

TEST(Stroke, CopyFromAStrokeWithoutHeadResetsTheTargetsHead)
{
    FakeOwner owner;
    DataStroke plain(owner);
    DataStroke target(owner);
    const double dash[] = {3, 1, 2};
    target->SetTemplate(const_cast<double*>(dash), 3);
    target->put_OffsetInTemplate(5);
    target->SetExtendedProperties(0.25, 0, VARIANT_TRUE, VARIANT_FALSE);
    target->put_BrushFollowsStroke(VARIANT_TRUE);
    target->put_Width(7);
    ASSERT_EQ(plain->CopyTo(*target.stroke), S_OK);

    double offset = -1, v1 = -1, v2 = -1;
    VARIANT_BOOL r1 = -1, r2 = -1;
    target->get_OffsetInTemplate(&offset);
    target->GetExtendedProperties(&v1, &v2, &r1, &r2);
    EXPECT_EQ(offset, 0.0);
    EXPECT_EQ(v1, 0.0);
    EXPECT_EQ(r1, VARIANT_FALSE);
    EXPECT_EQ(target->get_BrushFollowsStroke(nullptr), S_FALSE);
    EXPECT_EQ(target->TemplateSizeInternal(), 0);
    EXPECT_EQ(target->GetWidth(), 1.0);
    EXPECT_FALSE(target->HasExtPropOrTemplate());
}

TEST(Stroke, CloneCopiesTemplateAndDuplicatesTheColour)
{
    FakeOwner owner;
    DataStroke stroke(owner);
    auto red = FakeColor::Make(0xFFFF0000u);
    stroke->putref_Color(red.Get());
    const double dash[] = {3, 1};
    stroke->SetTemplate(const_cast<double*>(dash), 2);
    stroke->put_TemplateOptions(tovuZNTStrokeTemplateOptsFitFigure);
    ZNTStroke* clone = nullptr;
    ASSERT_EQ(stroke->CloneInternal(&clone), S_OK);
    EXPECT_EQ(clone->TemplateSizeInternal(), 2);
    EXPECT_EQ(clone->GetTemplatePtr()[1], 1.0);
    tovuZNTStrokeTemplateOpts options{};
    clone->get_TemplateOptions(&options);
    EXPECT_EQ(options, tovuZNTStrokeTemplateOptsFitFigure);
    Kw::ComPtr<IZNTColor> color;
    clone->get_Color(color.Put());
    ASSERT_TRUE(color);
    EXPECT_NE(color.Get(), red.Get());
    EXPECT_EQ(FakeColor::ValueOf(color.Get()), 0xFFFF0000u);
    color.Reset();
    clone->ReleaseFromData();
}

TEST(DrawProperties, OutsideReferencesHoldTheOwnerAndOutliveTheData)
{
    FakeOwner owner;
    ZNTStroke* stroke = ZNTStroke::Create(&owner);
    EXPECT_EQ(owner.HeldReferences(), 0u) << "the data's reference does not hold the owner";
    Kw::ComPtr<IZNTStroke> host(stroke);
    EXPECT_EQ(owner.HeldReferences(), 1u);
    stroke->ReleaseFromData(); // the group closes
    EXPECT_EQ(owner.HeldReferences(), 1u);
    EXPECT_EQ(host->put_Width(4), S_OK);
    Kw::ComPtr<IZNTDrawProperties> properties;
    ASSERT_EQ(host.As(&properties), S_OK);
    EXPECT_EQ(owner.HeldReferences(), 2u);
    properties.Reset();
    host.Reset();
    EXPECT_EQ(owner.HeldReferences(), 0u);
}

TEST(DrawProperties, NullColourOrBrushBecomesOpaqueBlack)
{
    FakeOwner owner;
    DataFill fill(owner);
    ASSERT_EQ(fill->putref_Brush(nullptr), S_OK);
    tovuZNTFillType type = tovuZNTFillTypeBrush;
    fill->get_Type(&type);
    EXPECT_EQ(type, tovuZNTFillTypeColor);
    Kw::ComPtr<IZNTColor> color;
    ASSERT_EQ(fill->get_Color(color.Put()), S_OK);
    ASSERT_TRUE(color);
    EXPECT_EQ(FakeColor::ValueOf(color.Get()), 0xFF000000u);
    Kw::ComPtr<IZNTBrush> brush;
    EXPECT_EQ(fill->get_Brush(brush.Put()), S_OK);
    EXPECT_FALSE(brush);
}

TEST(Fill, EffectValuesAndInflateSize)
{
    FakeOwner owner;
    DataFill fill(owner);
    double size = -1;
    fill->QueryInflateSize(3, &size);
    EXPECT_EQ(size, 0.0);
    tovuZNTEmbossOptions emboss{};
    fill->get_EmbossOptions(&emboss);
    EXPECT_EQ(emboss, 1);
    fill->put_Effect(tovuZNTFillEffectTypeSoftedge);
    fill->put_Radius(4.5);
    fill->QueryInflateSize(100, &size);
    EXPECT_EQ(size, 4.5);
    fill->put_Effect(tovuZNTFillEffectTypeEmboss);
    fill->QueryInflateSize(1, &size);
    EXPECT_EQ(size, 0.0);
    for (double bad : {-0.1, std::nan("")}) {
        EXPECT_EQ(fill->put_Radius(bad), ZNT_E_VALUE_OUT_OF_RANGE);
        EXPECT_EQ(fill->GetRadius(), 4.5);
    }
    fill->SetDirty(false);
    fill->put_EmbossOptions(tovuZNTEmbossOptions(3));
    fill->put_SoftedgeOptions(tovuZNTSoftedgeOptions(2));
    EXPECT_FALSE(fill->IsDirty());
    EXPECT_EQ(fill->putref_EffectBrush(nullptr), E_POINTER);
}

TEST(Fill, InterfacesAreOneObject)
{
    FakeOwner owner;
    DataFill fill(owner);
    Kw::ComPtr<IZNTFill> asFill(fill.fill);
    auto soft = Kw::QueryAs<IZNTSoftedgeFillEffect>(asFill.Get());
    auto simple = Kw::QueryAs<IZNTSimpleFillEffect>(soft.Get());
    ASSERT_TRUE(soft && simple);
    simple->put_Radius(2);
    EXPECT_EQ(fill->GetRadius(), 2.0);
    EXPECT_EQ(Kw::QueryAs<IUnknown>(simple.Get()).Get(), Kw::QueryAs<IUnknown>(asFill.Get()).Get());
    EXPECT_FALSE(Kw::QueryAs<IZNTStroke>(asFill.Get()));
}

TEST(Stroke, ArrayTemplateMustHoldDoublesAndAnEmptyOneClears)
{
    FakeOwner owner;
    DataStroke stroke(owner);
    const double dash[] = {5, 1};
    stroke->SetTemplate(const_cast<double*>(dash), 2);
    SAFEARRAY* integers = SafeArrayCreateVector(VT_I4, 0, 2);
    EXPECT_EQ(stroke->put_Template(integers), E_INVALIDARG);
    SafeArrayDestroy(integers);
    EXPECT_EQ(stroke->TemplateSizeInternal(), 2);
    SAFEARRAY* bad = SafeArrayCreateVector(VT_R8, 0, 1);
    void* data = nullptr;
    SafeArrayAccessData(bad, &data);
    static_cast<double*>(data)[0] = std::nan("");
    SafeArrayUnaccessData(bad);
    EXPECT_EQ(stroke->put_Template(bad), ZNT_E_VALUE_OUT_OF_RANGE);
    SafeArrayDestroy(bad);
    SAFEARRAY* got = nullptr;
    ASSERT_EQ(stroke->get_Template(&got), S_OK);
    ASSERT_EQ(got->rgsabound[0].cElements, 2u);
    SafeArrayAccessData(got, &data);
    EXPECT_EQ(static_cast<double*>(data)[0], 5.0);
    SafeArrayUnaccessData(got);
    SafeArrayDestroy(got);
    SAFEARRAY* empty = SafeArrayCreateVector(VT_R8, 0, 0);
    EXPECT_EQ(stroke->put_Template(empty), S_OK);
    SafeArrayDestroy(empty);
    EXPECT_EQ(stroke->TemplateSizeInternal(), 0);
    EXPECT_EQ(stroke->put_Template(nullptr), E_POINTER);
}

namespace {

// A texture brush of a given image size that counts its clones.
class FakeBrush final : public Kw::ComObject<FakeBrush, IZNTTextureBrush>
{
public:
    FakeBrush(LONGLONG width, LONGLONG height, int* clones)
        : m_Width(width)
        , m_Height(height)
        , m_pClones(clones)
    { }
    HRESULT QueryOtherInterface(REFIID riid, void** object)
    {
        if (riid != IID_IZNTBrush)
            return E_NOINTERFACE;
        *object = static_cast<IZNTBrush*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT get_BrushType(LONG* type) override
    {
        *type = 0;
        return S_OK;
    }
    HRESULT Clone(IZNTTextureBrush** copy) override
    {
        ++*m_pClones;
        *copy = new FakeBrush(m_Width, m_Height, m_pClones);
        return S_OK;
    }
    HRESULT put_Transform(const Kestrum::Transformation2D*) override { return S_OK; }
    HRESULT get_Transform(Kestrum::Transformation2D*) override { return S_OK; }
    HRESULT put_Filter(tovuZNTTextureFilter) override { return S_OK; }
    HRESULT get_Filter(tovuZNTTextureFilter*) override { return S_OK; }
    HRESULT put_WrapMode(tovuZNTTextureWrapMode, tovuZNTTextureWrapMode) override { return S_OK; }
    HRESULT get_WrapMode(tovuZNTTextureWrapMode*, tovuZNTTextureWrapMode*) override { return S_OK; }
    HRESULT GetImageSizeInPixels(LONGLONG* width, LONGLONG* height) override
    {
        *width = m_Width;
        *height = m_Height;
        return S_OK;
    }
    HRESULT GetImageResolution(double*, double*) override { return E_NOTIMPL; }
    HRESULT Realize(IZNTCanvas2*) override { return E_NOTIMPL; }

private:
    LONGLONG m_Width, m_Height;
    int* m_pClones;
};

} // namespace

TEST(Fill, EffectBrushNeedsAnImageAndCopiesAreClearedOrCloned)
{
    FakeOwner owner;
    DataFill source(owner);
    DataFill target(owner);
    int clones = 0;
    auto empty = Kw::MakeObject<FakeBrush>(0, 5, &clones);
    auto brush = Kw::MakeObject<FakeBrush>(4, 4, &clones);
    EXPECT_EQ(source->putref_EffectBrush(empty.Get()), E_INVALIDARG);
    ASSERT_EQ(target->putref_EffectBrush(brush.Get()), S_OK);
    // The source has no effect brush: the target's goes, as the restore of a state must.
    ASSERT_EQ(source->CopyTo(*target.fill), S_OK);
    Kw::ComPtr<IZNTTextureBrush> held;
    target->get_EffectBrush(held.Put());
    EXPECT_FALSE(held);
    ASSERT_EQ(source->putref_EffectBrush(brush.Get()), S_OK);
    source->put_Effect(tovuZNTFillEffectTypeSoftedge);
    ASSERT_EQ(source->CopyTo(*target.fill), S_OK);
    target->get_EffectBrush(held.Put());
    ASSERT_TRUE(held);
    EXPECT_NE(held.Get(), static_cast<IZNTTextureBrush*>(brush.Get()));
    EXPECT_EQ(clones, 1);
}
