/*
 * Tests the path from a setup object to a canvas: which values a setup accepts, how a descriptor
 * reports its kind and compares itself with another, and how a descriptor leads to a canvas. The
 * tests write through the setter methods and read the stored fields through a reference to the
 * common base class, so they see what was kept and not just what was answered. They work without
 * CanvasFixture, so the test that creates a canvas registers and clears the class factory itself.
 */
#include "CanvasTestSupport.h"

#include <canvas/CanvasCreation.h>
#include <canvas/DescriptorSetups.h>

#include <cmath>

using namespace CanvasTest;
using ZNT::ZNTCanvasDescriptorBaseBase;

namespace {

// Gives a new setup of the wanted class to a pointer that releases it at the end of the test.
template <class Setup> Kw::ComPtr<Setup> MakeSetup()
{
    return Kw::ComPtr<Setup>::Adopt(new Setup);
}

// A stand-in colour space of one model.
class FakeSpace final : public Kw::ComObject<FakeSpace, IZNTColorSpace>
{
public:
    // The type is fixed at construction and is the only thing the space can tell; its names are
    // not implemented. That is enough for tests in which the model decides whether a space is
    // accepted.
    explicit FakeSpace(tovuZNTColorSpaceType type)
        : m_Type(type)
    { }
    HRESULT get_Name(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_LibraryName(BSTR*) override { return E_NOTIMPL; }
    HRESULT get_ColorSpaceType(tovuZNTColorSpaceType* type) override
    {
        *type = m_Type;
        return S_OK;
    }
    HRESULT get_IsEmbedded(VARIANT_BOOL*) override { return S_FALSE; }

private:
    tovuZNTColorSpaceType m_Type;
};

} // namespace

TEST(DescriptorSetup, StartsWithTheSetupDefaults)
{
    auto setup = MakeSetup<ZNT::ZNTRasterizerSetup>();
    // The reference reads the live fields of the setup, not a copy, so it also shows later
    // changes.
    const ZNTCanvasDescriptorBaseBase& f = *setup;
    EXPECT_EQ(f.width, 120.0);
    EXPECT_EQ(f.height, 120.0);
    EXPECT_EQ(f.resolutionX, 120.0);
    EXPECT_EQ(f.limitValue, 64.0);
    EXPECT_EQ(f.colorModel, tovuZNTColorSpaceTypeRGB);
    EXPECT_EQ(f.colorPrecision, tovuZNTColorPrecisionType8bit);
    EXPECT_EQ(f.renderOption, 3u);
    EXPECT_EQ(f.sizeOption, 0x100000);
    EXPECT_EQ(f.working.intent, tovuZNTColorRenderingIntentRelativeColorimetric);
    EXPECT_EQ(f.working.rule, tovuZNTColorConversionRuleByColorSpace);
}

// The refused calls are all made while the table is built, before the loop compares their results.
// The field checks after the loop therefore see the setup after the whole series of refusals.
TEST(DescriptorSetup, RefusesValuesThatLaterSizeBuffers)
{
    auto setup = MakeSetup<ZNT::ZNTRasterizerSetup>();
    // NaN and infinity are tested apart from the plain bad numbers: NaN fails every ordered
    // comparison, and infinity passes a check that only asks for a positive value.
    const double nan = std::nan(""), inf = HUGE_VAL;
    const struct
    {
        const char* what;
        HRESULT hr;
        HRESULT expected;
    } cases[] = {
        {"size 0", setup->PutSize(0, 10), ZNT_E_VALUE_OUT_OF_RANGE},
        {"size NaN", setup->PutSize(nan, 10), ZNT_E_VALUE_OUT_OF_RANGE},
        {"size infinite", setup->PutSize(10, inf), ZNT_E_VALUE_OUT_OF_RANGE},
        {"size 2^31", setup->PutSize(2147483648.0, 10), ZNT_E_VALUE_OUT_OF_RANGE},
        {"resolution negative", setup->PutResolution(-1, 96), ZNT_E_VALUE_OUT_OF_RANGE},
        {"resolution NaN", setup->PutResolution(96, nan), ZNT_E_VALUE_OUT_OF_RANGE},
        {"limit infinite", setup->put_LimitValue(inf), ZNT_E_VALUE_OUT_OF_RANGE},
        {"precision 0", setup->put_ColorPrecision(static_cast<tovuZNTColorPrecisionType>(0)), E_INVALIDARG},
        {"precision 3", setup->put_ColorPrecision(static_cast<tovuZNTColorPrecisionType>(3)), E_INVALIDARG},
        {"model 3", setup->put_ColorSpaceType(tovuZNTColorSpaceTypeHSV), E_INVALIDARG},
        {"size option -1", setup->put_SizeOption(-1), E_INVALIDARG},
        {"spot components 28", setup->put_SpotColorComponentCount(28), E_INVALIDARG},
        {"frame buffer option 0", setup->put_FrameBufferOption(0), E_INVALIDARG},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.hr, c.expected) << c.what;
    const ZNTCanvasDescriptorBaseBase& f = *setup;
    EXPECT_EQ(f.width, 120.0) << "refused values change nothing";
    EXPECT_EQ(f.resolutionY, 120.0);
    EXPECT_EQ(f.colorPrecision, tovuZNTColorPrecisionType8bit);
    // A limit below 1 is not refused but raised: 0.25 is accepted with S_OK and stored as 1.0.
    // Infinity, in the table above, is an error.
    EXPECT_EQ(setup->put_LimitValue(0.25), S_OK);
    EXPECT_EQ(f.limitValue, 1.0);
    EXPECT_EQ(setup->put_ColorPrecision(tovuZNTColorPrecisionType16bit), S_OK);
    // 27 is accepted and 28, in the table above, is refused, which pins the upper bound from both
    // sides.
    EXPECT_EQ(setup->put_SpotColorComponentCount(27), S_OK);
}

TEST(DescriptorSetup, ARenderingSpaceDecidesTheModel)
{
    auto setup = MakeSetup<ZNT::ZNTRasterizerSetup>();
    auto rgb = Kw::MakeObject<FakeSpace>(tovuZNTColorSpaceTypeRGB);
    auto lab = Kw::MakeObject<FakeSpace>(tovuZNTColorSpaceTypeLAB);
    ASSERT_EQ(setup->putref_ColorSpace(rgb.Get()), S_OK);
    // While a rendering space is set, the call succeeds but has no effect: the model stays that of
    // the space, RGB. A caller cannot tell this from the result.
    EXPECT_EQ(setup->put_ColorSpaceType(tovuZNTColorSpaceTypeCMYK), S_OK);
    const ZNTCanvasDescriptorBaseBase& f = *setup;
    EXPECT_EQ(f.colorModel, tovuZNTColorSpaceTypeRGB);
    // The Lab space is refused and the RGB space set before stays in place. The working space,
    // below, refuses Lab as well.
    EXPECT_EQ(setup->putref_ColorSpace(lab.Get()), E_INVALIDARG);
    EXPECT_EQ(f.renderingSpace.Get(), static_cast<IZNTColorSpace*>(rgb.Get()));
    EXPECT_EQ(setup->SetWorkingColorSpace(lab.Get(), tovuZNTColorRenderingIntentPerceptual, VARIANT_FALSE,
                  tovuZNTColorConversionRuleByColorModel),
        E_INVALIDARG);
    // Removing the space leaves the model at RGB. From here on the type setter takes effect again,
    // as the switch to CMYK shows.
    ASSERT_EQ(setup->putref_ColorSpace(nullptr), S_OK);
    EXPECT_EQ(f.colorModel, tovuZNTColorSpaceTypeRGB);
    EXPECT_EQ(setup->put_ColorSpaceType(tovuZNTColorSpaceTypeCMYK), S_OK);
    EXPECT_EQ(f.colorModel, tovuZNTColorSpaceTypeCMYK);
}

TEST(DescriptorSetup, OutputSetupNeedsItsOutputObject)
{
    auto setup = MakeSetup<ZNT::ZNTOutputCanvasSetup>();
    Kw::ComPtr<IZNTCanvasDescriptor> descriptor;
    // Without an output object the setup cannot produce a descriptor. The two SetOutput calls
    // below fail differently: a missing class identifier is E_POINTER, a class that is no output
    // object is E_FAIL.
    EXPECT_EQ(setup->CreateDescriptor(descriptor.Put()), E_FAIL);
    Kw::ComPtr<IZNTOutputCanvasDescriptorSetup> output;
    ASSERT_EQ(setup->QueryInterface(IID_IZNTOutputCanvasDescriptorSetup, output.PutVoid()), S_OK);
    EXPECT_EQ(output->SetOutput(nullptr, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(output->SetOutput(nullptr, &CLSID_ZNTPath, nullptr), E_FAIL) << "no output object of that class";
}

TEST(Descriptor, AnswersItsKindWithASuccessCode)
{
    ZNT::ZNTRasterizerDescriptor raster(false);
    // The descriptor is a local variable, so its reference count must not fall to 0 through a
    // Release. This extra reference, which is not given back, prevents that.
    raster.AddRef();
    ULONG type = 0;
    EXPECT_EQ(raster.get_CanvasType(&type), ZNT_S_RASTER_CANVAS);
    EXPECT_EQ(type, 17u);
    // The kind is in the return code as well as in the output, so a caller that passes null still
    // learns it. Since it is a success code other than S_OK, callers must not compare with S_OK.
    EXPECT_EQ(raster.get_CanvasType(nullptr), ZNT_S_RASTER_CANVAS);
    EXPECT_EQ(raster.get_UseSpotColors(nullptr), S_FALSE);
    VARIANT_BOOL reserved = VARIANT_TRUE;
    EXPECT_EQ(raster.get_Reserved(&reserved), S_FALSE);
    EXPECT_EQ(reserved, VARIANT_FALSE);
    Kw::ComPtr<IZNTOutputCanvasDescriptor> output;
    EXPECT_EQ(raster.QueryInterface(IID_IZNTOutputCanvasDescriptor, output.PutVoid()), E_NOINTERFACE)
        << "only output descriptors answer it";
    ZNT::ZNTFileCanvasDescriptor recording(true);
    recording.AddRef();
    EXPECT_EQ(recording.get_CanvasType(&type), ZNT_S_RECORDING_CANVAS);
    EXPECT_EQ(recording.QueryInterface(IID_IZNTOutputCanvasDescriptor, output.PutVoid()), S_OK);
}

TEST(Descriptor, CompatibilityIgnoresSizeAndTheFormOfCompensation)
{
    auto space = Kw::MakeObject<FakeSpace>(tovuZNTColorSpaceTypeRGB);
    // Builds descriptors that differ only in width and in the compensation flag. They share one
    // colour space object, so a difference in the answer cannot come from the spaces.
    auto make = [&](double width, VARIANT_BOOL compensation) {
        auto* d = new ZNT::ZNTRasterizerDescriptor(false);
        d->SetSize(width, 50);
        d->renderingSpace = space;
        d->working.space = space;
        d->working.blackPointCompensation = compensation;
        return Kw::ComPtr<IZNTCanvasDescriptor>::Adopt(d);
    };
    auto made = make(100, VARIANT_TRUE);
    // A loaded descriptor carries 1 for "on".
    auto loaded = make(300, static_cast<VARIANT_BOOL>(1));
    VARIANT_BOOL compatible = VARIANT_FALSE;
    EXPECT_EQ(made->IsCompatible(loaded.Get(), &compatible), S_OK);
    EXPECT_EQ(compatible, VARIANT_TRUE);
    // Here the width matches and only the compensation differs, which is enough to make the two
    // incompatible.
    auto off = make(100, VARIANT_FALSE);
    EXPECT_EQ(made->IsCompatible(off.Get(), &compatible), S_FALSE);
    EXPECT_EQ(compatible, VARIANT_FALSE);
    // An information descriptor is of another kind than the rasterizer one, and the answer is
    // S_FALSE, not an error.
    auto info = Kw::ComPtr<IZNTCanvasDescriptor>::Adopt(new ZNT::ZNTInformationCanvasDescriptor);
    EXPECT_EQ(made->IsCompatible(info.Get(), &compatible), S_FALSE);
}

TEST(CanvasCreation, ChoosesTheCanvasByTypeAndRefusesTheRest)
{
    auto engine = Kw::MakeObject<TestEngine>();
    auto factory = Kw::MakeObject<TestClassFactory>();
    // No fixture does this here, and the new canvas needs a registered factory for its colours.
    SetZNTClassFactoryInternal(factory.Get());
    Kw::ComPtr<IZNTCanvas2> canvas;
    ASSERT_EQ(ZNT::CreateCanvasForDescriptor(engine.Get(), MakeDescriptor().Get(), canvas.Put()), S_OK);
    ASSERT_TRUE(canvas);
    EXPECT_EQ(
        static_cast<ZNT::ZNTCanvas*>(canvas.Get())->GetClassNameW(), std::u16string_view(u"ZNTInformationCanvas"));
    // Emptied before the pointer is passed again, so that the check after the refused call proves
    // that no canvas was handed out.
    canvas.Reset();
    // An output descriptor without a target.
    auto output = Kw::ComPtr<IZNTCanvasDescriptor>::Adopt(new ZNT::ZNTRasterizerDescriptor(true));
    EXPECT_EQ(ZNT::CreateCanvasForDescriptor(engine.Get(), output.Get(), canvas.Put()), E_INVALIDARG);
    EXPECT_FALSE(canvas);
    EXPECT_EQ(ZNT::CreateCanvasForDescriptor(engine.Get(), nullptr, canvas.Put()), E_POINTER);
    // Cleared at the end so that the next test does not find this test's factory registered.
    SetZNTClassFactoryInternal(nullptr);
}
