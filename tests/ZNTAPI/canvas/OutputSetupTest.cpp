// Descriptors made by setups, with colour management, the output object and the
// output handler stood in by classes registered for the test.
#include "CanvasTestSupport.h"

#include <canvas/DescriptorSetups.h>

#include <ZNTPlatform/ComponentRuntime.h>

#include <functional>
#include <string>
#include <vector>

using namespace CanvasTest;

namespace {

// Carries nothing but its model. The tests tell one space from another by pointer, so two spaces
// of the same type still count as different.
class Space final : public Kw::ComObject<Space, IZNTColorSpace>
{
public:
    explicit Space(tovuZNTColorSpaceType type)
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

// Supplies the RGB and CMYK spaces that a descriptor falls back on. The gray getter answers
// E_NOTIMPL, as do the setters.
class Policy final : public Kw::ComObject<Policy, IZNTColorManagementPolicy>
{
public:
    Kw::ComPtr<IZNTColorSpace> rgb = Kw::MakeObject<Space>(tovuZNTColorSpaceTypeRGB);
    Kw::ComPtr<IZNTColorSpace> cmyk = Kw::MakeObject<Space>(tovuZNTColorSpaceTypeCMYK);

    HRESULT putref_RGBColorSpace(IZNTColorSpace*) override { return E_NOTIMPL; }
    // Each call hands out the same object with a new reference, which is what the pointer
    // comparisons in the tests rely on.
    HRESULT get_RGBColorSpace(IZNTColorSpace** space) override { return rgb.CopyTo(space); }
    HRESULT putref_CMYKColorSpace(IZNTColorSpace*) override { return E_NOTIMPL; }
    HRESULT get_CMYKColorSpace(IZNTColorSpace** space) override { return cmyk.CopyTo(space); }
    HRESULT putref_GrayColorSpace(IZNTColorSpace*) override { return E_NOTIMPL; }
    HRESULT get_GrayColorSpace(IZNTColorSpace**) override { return E_NOTIMPL; }
    HRESULT put_ColorConversionRule(tovuZNTColorConversionRule) override { return E_NOTIMPL; }
    HRESULT get_ColorConversionRule(tovuZNTColorConversionRule*) override { return E_NOTIMPL; }
    HRESULT put_ColorRenderingIntent(tovuZNTColorRenderingIntent) override { return E_NOTIMPL; }
    HRESULT get_ColorRenderingIntent(tovuZNTColorRenderingIntent*) override { return E_NOTIMPL; }
    HRESULT put_BlackPointCompensation(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT get_ColorTransformationQuality(tovuZNTColorTransformQuality*) override { return E_NOTIMPL; }
    HRESULT put_ColorTransformationQuality(tovuZNTColorTransformQuality) override { return E_NOTIMPL; }
    HRESULT get_BlackPointCompensation(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT Duplicate(IZNTColorManagementPolicy**) override { return E_NOTIMPL; }
    HRESULT Assign(IZNTColorManagementPolicy*) override { return E_NOTIMPL; }
};

class Settings final : public Kw::ComObject<Settings, IZNTColorManagementSettings>
{
public:
    // Held by its concrete type so that a test can reach the rgb member directly through the
    // settings.
    Kw::ComPtr<Policy> policy = Kw::MakeObject<Policy>();
    HRESULT put_Mode(ULONG) override { return E_NOTIMPL; }
    HRESULT get_Mode(ULONG*) override { return E_NOTIMPL; }
    HRESULT putref_Policy(IZNTColorManagementPolicy*) override { return E_NOTIMPL; }
    HRESULT get_Policy(IZNTColorManagementPolicy** out) override
    {
        *out = policy.Get();
        // The extra reference belongs to the caller, while the member keeps its own.
        policy->AddRef();
        return S_OK;
    }
};

// Does no colour work. Its identity is what counts: a test can see whether a canvas hands out the
// same transformation twice.
class Transformation final : public Kw::ComObject<Transformation, IZNTColorTransformation>
{
public:
    HRESULT TransformBuffer(LONG*, tovuZNTColorSpaceType, tovuZNTColorPrecisionType, LONG*, tovuZNTColorSpaceType,
        tovuZNTColorPrecisionType, ULONG) override
    {
        return E_NOTIMPL;
    }
    HRESULT TransformColor(IZNTColor*, IZNTColor*) override { return E_NOTIMPL; }
    HRESULT TransformColor2(IZNTColor*, IZNTColor**) override { return E_NOTIMPL; }
    HRESULT get_IsPassThrough(VARIANT_BOOL*) override { return E_NOTIMPL; }
};

// Serves the default settings, one embedded space and new transformations, and logs each
// transformation request. Loading, saving and the other factory calls answer E_NOTIMPL.
class Management final : public Kw::ComObject<Management, IZNTColorManagement>
{
public:
    // The arguments of one CreateColorTransformation call. The two spaces are borrowed pointers
    // kept for comparison, so a request does not keep them alive.
    struct Request
    {
        IZNTColorSpace* in;
        IZNTColorSpace* out;
        tovuZNTColorRenderingIntent intent;
        VARIANT_BOOL compensation;
        tovuZNTColorConversionRule rule;
        tovuZNTColorTransformQuality quality;
    };
    // Entries stand in the order of the calls, and their number shows whether a canvas made a
    // transformation again or reused the one it had.
    std::vector<Request> requests;

    Kw::ComPtr<Settings> settings = Kw::MakeObject<Settings>();
    // A different object from the policy's RGB space, so a comparison can tell which of the two a
    // descriptor took.
    Kw::ComPtr<IZNTColorSpace> embeddedRgb = Kw::MakeObject<Space>(tovuZNTColorSpaceTypeRGB);

    HRESULT get_DefaultColorManagementSettings(IZNTColorManagementSettings** out) override
    {
        *out = settings.Get();
        settings->AddRef();
        return S_OK;
    }
    HRESULT QueryEmbeddedColorSpace(tovuZNTColorSpaceType, IZNTColorSpace** result) override
    {
        // The requested type is ignored, so a request for another model gets the RGB space too.
        return embeddedRgb.CopyTo(result);
    }
    HRESULT CreateColorSpaceNewGamma(IZNTICCColorSpace*, double, IZNTICCColorSpace**) override { return E_NOTIMPL; }
    HRESULT CreateCalibratedRGBColorSpace(double[3], double[3], double[3], double, double, IZNTICCColorSpace**) override
    {
        return E_NOTIMPL;
    }
    HRESULT CreateColorSpaceNewToneCurves(unsigned short*, LONG, unsigned short*, LONG, unsigned short*, LONG,
        double[3], double[3], double, double, IZNTICCColorSpace**) override
    {
        return E_NOTIMPL;
    }
    HRESULT CreateSpotColorSpace(
        BSTR, BSTR, IZNTColorSpace*, IZNTColor*, IZNTColor*, IZNTCMYKColor*, IZNTSpotColorSpace**) override
    {
        return E_NOTIMPL;
    }
    HRESULT FindSpotColorSpace(BSTR, BSTR, IZNTSpotColorSpace**) override { return E_NOTIMPL; }
    HRESULT SaveColorSpaceToFile(IZNTICCColorSpace*, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT LoadICCColorSpaceFromFile(LPCWSTR, IZNTICCColorSpace**) override { return E_NOTIMPL; }
    HRESULT SaveColorSpaceToStream(IZNTColorSpace*, IStream*) override { return E_NOTIMPL; }
    HRESULT LoadColorSpaceFromStream(IStream*, IZNTColorSpace**) override { return E_NOTIMPL; }
    HRESULT SaveColorSpaceDescriptorToStream(IZNTColorSpace*, IStream*) override { return E_NOTIMPL; }
    HRESULT LoadColorSpaceDescriptorFromStream(IStream*, VARIANT_BOOL, IZNTColorSpace**) override { return E_NOTIMPL; }
    HRESULT LoadColorSpaceFromMemory(ULONG, void*, IZNTICCColorSpace**) override { return E_NOTIMPL; }
    HRESULT SaveColorSpaceToMemory(IZNTICCColorSpace*, ULONG, BYTE*, ULONG*) override { return E_NOTIMPL; }
    HRESULT CreateColorTransformation(IZNTColorSpace* in, IZNTColorSpace* out, tovuZNTColorRenderingIntent intent,
        VARIANT_BOOL compensation, tovuZNTColorConversionRule rule, tovuZNTColorTransformQuality quality,
        IZNTColorTransformation** result) override
    {
        // Logged before the object is made. Each call returns a new transformation with one
        // reference for the caller, so repeated creation would show both in the list and in the
        // pointers.
        requests.push_back({in, out, intent, compensation, rule, quality});
        *result = new Transformation;
        return S_OK;
    }
    HRESULT CreateColorTransformationFromPolicy(
        IZNTColorSpace*, IZNTColorSpace*, IZNTColorManagementPolicy*, IZNTColorTransformation**) override
    {
        return E_NOTIMPL;
    }
    HRESULT CreateSimpleColorTransformation(
        tovuZNTColorSpaceType, tovuZNTColorSpaceType, IZNTColorManagementPolicy*, IZNTColorTransformation**) override
    {
        return E_NOTIMPL;
    }
    HRESULT putref_DefaultColorManagementSettings(IZNTColorManagementSettings*) override { return E_NOTIMPL; }
    HRESULT putref_CurrentColorManagementModule(IZNTColorManagementModule*) override { return E_NOTIMPL; }
    HRESULT get_CurrentColorManagementModule(IZNTColorManagementModule**) override { return E_NOTIMPL; }
    HRESULT EnumerateEmbeddedColorSpaces(IZNTColorSpaceCallback*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetColorManagementModuleEnumerator(IZNTColorManagementModuleEnumerator**) override { return E_NOTIMPL; }
};

// Shared by the output object and the handler, which class objects create out of the test's reach.
// One common list of texts also keeps the order of calls across the two objects. SetUp empties it
// for each test.
std::vector<std::string> g_Calls;

// Output object of raster output: records what it is handed.
class OutputObject final : public Kw::ComObject<OutputObject, IZNTOutputObject, IZNTOutputTargetKind>
{
public:
    // The numbered slots here and in Handler log nothing and answer E_NOTIMPL.
    HRESULT ModuleSlot3() override { return E_NOTIMPL; }
    HRESULT ModuleSlot4() override { return E_NOTIMPL; }
    // Logs just the fact of the call: the handler is neither kept nor examined.
    HRESULT putref_OutputHandler(IUnknown*) override
    {
        g_Calls.push_back("object.handler");
        return S_OK;
    }
    HRESULT putref_Settings(IUnknown*) override
    {
        g_Calls.push_back("object.settings");
        return S_OK;
    }
};

// Turns each value it receives into one line of text in g_Calls, so a test can check arguments and
// order with a single vector comparison.
class Handler final : public Kw::ComObject<Handler, IZNTOutputHandler, IZNTOutputHandlerOptions>
{
public:
    HRESULT ModuleSlot3() override { return E_NOTIMPL; }
    HRESULT ModuleSlot4() override { return E_NOTIMPL; }
    HRESULT ModuleSlot5() override { return E_NOTIMPL; }
    HRESULT ModuleSlot6() override { return E_NOTIMPL; }
    HRESULT ModuleSlot7() override { return E_NOTIMPL; }
    HRESULT ModuleSlot8() override { return E_NOTIMPL; }
    HRESULT ModuleSlot9() override { return E_NOTIMPL; }
    HRESULT ModuleSlot10() override { return E_NOTIMPL; }
    HRESULT ModuleSlot11() override { return E_NOTIMPL; }
    HRESULT ModuleSlot13() override { return E_NOTIMPL; }
    HRESULT ModuleSlot15() override { return E_NOTIMPL; }
    HRESULT ModuleSlot16() override { return E_NOTIMPL; }
    HRESULT PutResolution(double x, double y) override
    {
        // Cast to int so the text reads "resolution 150 75" and not with the six decimals that
        // std::to_string gives a double. Fractions are cut off, so tests should use whole numbers.
        g_Calls.push_back("resolution " + std::to_string(int(x)) + " " + std::to_string(int(y)));
        return S_OK;
    }
    HRESULT PutSize(double w, double h) override
    {
        g_Calls.push_back("size " + std::to_string(int(w)) + " " + std::to_string(int(h)));
        return S_OK;
    }
    HRESULT PutColorSpace(IZNTColorSpace* space, tovuZNTColorRenderingIntent intent) override
    {
        tovuZNTColorSpaceType type{};
        // The space is used without a null test, so the caller has to supply one.
        space->get_ColorSpaceType(&type);
        // Enumerators are written as their numbers, which is why the expected texts contain
        // entries such as "space 1 intent 1".
        g_Calls.push_back("space " + std::to_string(type) + " intent " + std::to_string(intent));
        return S_OK;
    }
    HRESULT put_OutputOption(ULONG option) override
    {
        g_Calls.push_back("option " + std::to_string(option));
        return S_OK;
    }
    HRESULT PutColorFormat(tovuZNTColorSpaceType model, tovuZNTColorPrecisionType precision) override
    {
        g_Calls.push_back("format " + std::to_string(model) + " " + std::to_string(precision));
        return S_OK;
    }
    HRESULT put_InvertedOutputFlag(VARIANT_BOOL flag) override
    {
        // Any nonzero value reads as on, which suits VARIANT_TRUE being -1.
        g_Calls.push_back(std::string("inverted flag ") + (flag ? "on" : "off"));
        return S_OK;
    }
};

// A class object that makes what make gives.
class Maker final : public Kw::ComObject<Maker, IClassFactory>
{
public:
    explicit Maker(std::function<Kw::ComPtr<IUnknown>()> make)
        : m_Make(std::move(make))
    { }
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** object) override
    {
        // The temporary pointer keeps the new object alive until the end of the statement. If the
        // query succeeds, the caller's reference takes over; if it fails, a fresh object is
        // destroyed here. The outer object for aggregation is ignored.
        return m_Make()->QueryInterface(riid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    std::function<Kw::ComPtr<IUnknown>()> m_Make;
};

// Registered in SetUp for OutputObject and handed to SetOutput as the class to create.
constexpr CLSID kTestOutputClass{0x1E57C0DE, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};

class OutputSetup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Engine->m_ipColorManagement = m_Management;
        // Hands out the fixture's one engine each time, unlike the two registrations below, which
        // make a new object per call. The lambda holds a plain this, so it must not be called
        // after the fixture is gone.
        Register(CLSID_ZNTEngine, [this] { return Kw::ComPtr<IUnknown>(static_cast<IZNTEngine*>(m_Engine.Get())); });
        // The object has two interfaces, each with its own IUnknown base, so the cast chooses one
        // and avoids an ambiguous conversion.
        Register(kTestOutputClass,
            [] { return Kw::ComPtr<IUnknown>(static_cast<IZNTOutputObject*>(Kw::MakeObject<OutputObject>().Get())); });
        // This registration has to stay last: a test below revokes the handler by taking the back
        // of m_Cookies.
        Register(CLSID_ZNTOutputHandlerRaster,
            [] { return Kw::ComPtr<IUnknown>(static_cast<IZNTOutputHandler*>(Kw::MakeObject<Handler>().Get())); });
        g_Calls.clear();
    }
    void TearDown() override
    {
        // The registry is outside the fixture. An entry left behind would serve later tests and
        // call a lambda whose fixture no longer exists.
        for (DWORD cookie : m_Cookies)
            Platform::RevokeRuntimeClass(cookie);
    }
    // A failed ASSERT leaves just this function, so SetUp would go on, with the failure recorded
    // and no cookie stored.
    void Register(REFCLSID classId, std::function<Kw::ComPtr<IUnknown>()> make)
    {
        auto maker = Kw::MakeObject<Maker>(std::move(make));
        DWORD cookie = 0;
        ASSERT_EQ(Platform::RegisterRuntimeClass(classId, maker.Get(), {}, &cookie), S_OK);
        // Stored only after a successful registration, so TearDown does not revoke something that
        // was never registered.
        m_Cookies.push_back(cookie);
    }

    Kw::ComPtr<TestEngine> m_Engine = Kw::MakeObject<TestEngine>();
    Kw::ComPtr<Management> m_Management = Kw::MakeObject<Management>();
    std::vector<DWORD> m_Cookies;
};

} // namespace

TEST_F(OutputSetup, DescriptorWithoutSpacesTakesThePolicysSpaces)
{
    auto setup = Kw::ComPtr<ZNT::ZNTRasterizerSetup>::Adopt(new ZNT::ZNTRasterizerSetup);
    // Asks for spot colours on a setup without colour spaces. The descriptor ends up on RGB and
    // has to drop this request.
    setup->put_UseSpotColors(VARIANT_TRUE);
    setup->put_SpotColorComponentCount(27);
    Kw::ComPtr<IZNTCanvasDescriptor> descriptor;
    ASSERT_EQ(setup->CreateDescriptor(descriptor.Put()), S_OK);
    Kw::ComPtr<IZNTColorSpace> working, device, rendering;
    descriptor->GetWorkingColorSpace(working.Put(), nullptr, nullptr, nullptr);
    descriptor->GetDeviceColorSpace(device.Put(), nullptr, nullptr, nullptr);
    descriptor->get_ColorSpace(rendering.Put());
    // Borrowed from the policy, which the fixture keeps alive through m_Management.
    IZNTColorSpace* policyRgb = m_Management->settings->policy->rgb.Get();
    // Working, device and rendering space are all the same object, and not merely three spaces of
    // the same type.
    EXPECT_EQ(working.Get(), policyRgb);
    EXPECT_EQ(device.Get(), policyRgb);
    EXPECT_EQ(rendering.Get(), policyRgb);
    double w = 0, h = 0, limit = 0;
    descriptor->GetSize(&w, &h);
    descriptor->get_LimitValue(&limit);
    // Neither the size nor the limit was set above, so 120 and 64 are the setup's own defaults.
    EXPECT_EQ(w, 120);
    EXPECT_EQ(limit, 64);
    auto raster = Kw::QueryAs<IZNTRasterCanvasDescriptor>(descriptor.Get());
    // Starts at 9, so the expected 0 has to be written by the getter and cannot be left over from
    // the initial value.
    ULONG spots = 9;
    raster->get_SpotColorComponentCount(&spots);
    EXPECT_EQ(spots, 0u) << "no spot channels on RGB";
    // The answer lies in the return code, so no output is needed. It is S_FALSE although the setup
    // was told VARIANT_TRUE.
    EXPECT_EQ(raster->get_UseSpotColors(nullptr), S_FALSE);
}

TEST_F(OutputSetup, HandsTheOutsideObjectsTheirValuesInOrder)
{
    auto setup = Kw::ComPtr<ZNT::ZNTOutputCanvasSetup>::Adopt(new ZNT::ZNTOutputCanvasSetup);
    // The two values differ, as do those of the resolution, so swapped arguments would show in the
    // recorded text.
    setup->PutSize(300, 200);
    setup->PutResolution(150, 75);
    setup->put_ColorPrecision(tovuZNTColorPrecisionType16bit);
    setup->put_OutputOption(7);
    // Reaches the handler with the opposite sense: false here is expected as "inverted flag on"
    // below.
    setup->put_OutputFlag(VARIANT_FALSE);
    auto settings = Kw::MakeObject<Settings>();
    // The output object is named by class id, so it comes from the registered Maker and the test
    // holds no pointer to it until it asks the descriptor.
    ASSERT_EQ(
        setup->SetOutput(nullptr, &kTestOutputClass, static_cast<IZNTColorManagementSettings*>(settings.Get())), S_OK);
    Kw::ComPtr<IZNTCanvasDescriptor> descriptor;
    ASSERT_EQ(setup->CreateDescriptor(descriptor.Put()), S_OK);
    // The object gets its settings first and the handler last, after the handler has taken all its
    // values, so it never sees a half-configured one. The space and intent were not set on this
    // setup and show what it chooses by itself, while "option 7" and the precision in "format 1 2"
    // come from the calls above.
    const std::vector<std::string> expected = {"object.settings", "resolution 150 75", "size 300 200",
        "space 1 intent 1", "option 7", "format 1 2", "inverted flag on", "object.handler"};
    EXPECT_EQ(g_Calls, expected);
    ULONG type = 0;
    descriptor->get_CanvasType(&type);
    EXPECT_EQ(type, 17u) << "an output object of raster output";
    auto output = Kw::QueryAs<IZNTOutputCanvasDescriptor>(descriptor.Get());
    ASSERT_TRUE(output);
    Kw::ComPtr<IUnknown> target;
    output->get_OutputTarget(target.Put());
    // The target comes back as a plain IUnknown, so a query is needed to confirm that it is an
    // output object.
    EXPECT_TRUE(Kw::QueryAs<IZNTOutputObject>(target.Get()));
}

TEST_F(OutputSetup, CanvasMakesItsColourTransformationsOnceFromItsDescriptor)
{
    auto setup = Kw::ComPtr<ZNT::ZNTRasterizerSetup>::Adopt(new ZNT::ZNTRasterizerSetup);
    auto device = Kw::MakeObject<Space>(tovuZNTColorSpaceTypeRGB);
    // Only the device space is given. The working space is left to the policy, so the two requests
    // checked below have different targets.
    setup->SetDeviceColorSpace(
        device.Get(), tovuZNTColorRenderingIntentPerceptual, VARIANT_FALSE, tovuZNTColorConversionRuleByColorModel);
    setup->put_ColorTransformationQuality(tovuZNTColorTransformQualityBest);
    Kw::ComPtr<IZNTCanvasDescriptor> descriptor;
    ASSERT_EQ(setup->CreateDescriptor(descriptor.Put()), S_OK);
    // The raw pointer is kept for CreationResult, which is called on the concrete class. The next
    // line takes over its reference, so it must not be released separately.
    auto* made = new ZNT::ZNTInformationCanvas(m_Engine.Get(), descriptor.Get());
    auto canvas = Kw::ComPtr<IZNTCanvas2>::Adopt(made);
    // A constructor cannot return an HRESULT, so the result has to be asked for before the canvas
    // is used.
    ASSERT_EQ(made->CreationResult(), S_OK);

    Kw::ComPtr<IZNTColorTransformation> working, again, emulated, toDevice;
    ASSERT_EQ(canvas->get_WorkingColorTransformation(working.Put()), S_OK);
    ASSERT_EQ(canvas->get_WorkingColorTransformation(again.Put()), S_OK);
    EXPECT_EQ(working.Get(), again.Get()) << "made once and kept";
    ASSERT_EQ(canvas->get_EmulatedDeviceColorTransformation(emulated.Put()), S_OK);
    // Having no emulated device is not an error: the call returns S_OK with a null transformation,
    // and callers must test the pointer.
    EXPECT_FALSE(emulated) << "no emulated device";
    ASSERT_EQ(canvas->get_DeviceColorTransformation(toDevice.Put()), S_OK);
    // Four getter calls lead to two requests: the repeated working one is served from the kept
    // object, and the emulated one asks for nothing.
    ASSERT_EQ(m_Management->requests.size(), 2u);
    IZNTColorSpace* policyRgb = m_Management->settings->policy->rgb.Get();
    const auto& w = m_Management->requests[0];
    // Source and target are the same space, yet a transformation is still requested, with the
    // quality set on the setup.
    EXPECT_EQ(w.in, policyRgb);
    EXPECT_EQ(w.out, policyRgb);
    EXPECT_EQ(w.quality, tovuZNTColorTransformQualityBest);
    const auto& d = m_Management->requests[1];
    EXPECT_EQ(d.in, policyRgb) << "from the working space when there is no emulated device";
    // The target and the three values after it are those passed to SetDeviceColorSpace, so they
    // travelled through the descriptor unchanged.
    EXPECT_EQ(d.out, static_cast<IZNTColorSpace*>(device.Get()));
    EXPECT_EQ(d.intent, tovuZNTColorRenderingIntentPerceptual);
    EXPECT_EQ(d.compensation, VARIANT_FALSE);
    EXPECT_EQ(d.rule, tovuZNTColorConversionRuleByColorModel);
    canvas->FreeResources();
    // Once resources are freed the getter fails and does not make the transformation anew.
    EXPECT_EQ(canvas->get_WorkingColorTransformation(again.Put()), E_FAIL);
}

TEST_F(OutputSetup, WithoutAnOutsideHandlerTheLibrarysValueHandlerServes)
{
    // The back cookie belongs to the raster output handler, the last one registered in SetUp.
    ASSERT_EQ(Platform::RevokeRuntimeClass(m_Cookies.back()), S_OK);
    // Removed from the list so that TearDown does not revoke the same cookie a second time.
    m_Cookies.pop_back();
    auto setup = Kw::ComPtr<ZNT::ZNTOutputCanvasSetup>::Adopt(new ZNT::ZNTOutputCanvasSetup);
    setup->PutSize(64, 32);
    // With null settings the object is not given any, which is why "object.settings" is missing
    // from the expected calls.
    ASSERT_EQ(setup->SetOutput(nullptr, &kTestOutputClass, nullptr), S_OK);
    Kw::ComPtr<IZNTCanvasDescriptor> descriptor;
    ASSERT_EQ(setup->CreateDescriptor(descriptor.Put()), S_OK);
    // The library's own handler writes nothing to g_Calls, so the values leave no entries. The one
    // entry proves that the output object was still given a handler.
    const std::vector<std::string> expected = {"object.handler"};
    EXPECT_EQ(g_Calls, expected);
}
