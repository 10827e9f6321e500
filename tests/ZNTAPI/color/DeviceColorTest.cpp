// Colours realised on a canvas of the library: the canvas's descriptor says the
// model, precision and space; the colour answers from its cache the second time.
#include <KwCore/ComPtr.h>
#include <ZNTCanvas.h>
#include <ZNTColor.h>
#include <ZNTDescriptors.h>
#include <ZNTFrame.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Asks the library's own entry point for the class factory, so no COM registration is needed. A
// failure is recorded as a test failure and gives back a null pointer, which the caller has to
// check.
template <class T> Kw::ComPtr<T> Create(REFCLSID classId)
{
    Kw::ComPtr<IClassFactory> factory;
    Kw::ComPtr<T> object;
    EXPECT_EQ(DllGetClassObject(classId, IID_IClassFactory, factory.PutVoid()), S_OK);
    if (factory) {
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_OF<T>, object.PutVoid()), S_OK);
    }
    return object;
}

class DeviceColors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_lifetime = Create<IZNTGraphicsLifetime>(CLSID_ZNTGraphicsLifetime);
        m_engine = Create<IZNTEngine>(CLSID_ZNTEngine);
        // A fatal failure in SetUp keeps the test body from running, so the tests may use both
        // members without checking them.
        ASSERT_TRUE(m_lifetime && m_engine);
    }

    // The option goes to the descriptor unchanged; the tests use 0 except where a spot colour is
    // to be painted from its CMYK equivalent, which passes 1.
    Kw::ComPtr<IZNTCanvas2> Canvas(tovuZNTColorSpaceType model, tovuZNTColorPrecisionType precision, ULONG option = 0)
    {
        auto setup = Create<IZNTCanvasDescriptorSetup>(CLSID_ZNTInformationCanvasSetup);
        Kw::ComPtr<IZNTCanvasDescriptor> descriptor;
        Kw::ComPtr<IZNTCanvas2> canvas;
        EXPECT_EQ(setup->PutSize(100, 100), S_OK);
        EXPECT_EQ(setup->put_ColorSpaceType(model), S_OK);
        EXPECT_EQ(setup->put_ColorPrecision(precision), S_OK);
        EXPECT_EQ(setup->put_ExtendedOption(option), S_OK);
        EXPECT_EQ(setup->CreateDescriptor(descriptor.Put()), S_OK);
        EXPECT_EQ(m_engine->CreateCanvas(descriptor.Get(), canvas.Put()), S_OK);
        return canvas;
    }

    Kw::ComPtr<IZNTColor> NewColor(tovuZNTColorSpaceType type)
    {
        Kw::ComPtr<IZNTClassFactory> factory;
        Kw::ComPtr<IZNTColor> color;
        EXPECT_EQ(m_engine->get_ClassFactory(factory.Put()), S_OK);
        EXPECT_EQ(factory->CreateColor(type, color.Put()), S_OK);
        return color;
    }

    // Declared before the engine, so it is destroyed after it: members go in reverse order.
    Kw::ComPtr<IZNTGraphicsLifetime> m_lifetime;
    Kw::ComPtr<IZNTEngine> m_engine;
};

} // namespace

TEST_F(DeviceColors, FollowTheCanvasModelAndPrecision)
{
    auto black = NewColor(tovuZNTColorSpaceTypeRGB);
    auto rgb8 = Canvas(tovuZNTColorSpaceTypeRGB, tovuZNTColorPrecisionType8bit);
    BYTE buffer[32] = {};
    LONG count = 0;
    ASSERT_EQ(black->GetDeviceColor(rgb8.Get(), sizeof buffer, buffer, &count), S_OK);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(0, std::memcmp(buffer, "\0\0\0\xFF", 4));
    LONG sizeOnly = 0;
    // A size of zero with a null buffer is a query: it succeeds and reports the four bytes needed.
    EXPECT_EQ(black->GetDeviceColor(rgb8.Get(), 0, nullptr, &sizeOnly), S_OK);
    EXPECT_EQ(sizeOnly, 4);

    auto cmyk16 = Canvas(tovuZNTColorSpaceTypeCMYK, tovuZNTColorPrecisionType16bit);
    // Twelve bytes are six 16-bit words: C, M, Y, K, alpha and the ink selector. Black therefore
    // shows in word 3 and the selector in word 5.
    ASSERT_EQ(black->GetDeviceColor(cmyk16.Get(), sizeof buffer, buffer, &count), S_OK);
    EXPECT_EQ(count, 12);
    std::uint16_t words[6];
    std::memcpy(words, buffer, sizeof words);
    EXPECT_EQ(words[3], 65535) << "black in full black ink";
    EXPECT_EQ(words[5], 0x00FF);

    // A CMYK colour puts its channel mask into the ink selector.
    auto cyanOnly = Kw::QueryAs<IZNTCMYKColor>(NewColor(tovuZNTColorSpaceTypeCMYK).Get());
    // 0x5 sets bits 0 and 2. The selector expected below, 0xF5, holds them in its low half with
    // the upper four bits set.
    cyanOnly->put_ChannelMask(0x5);
    auto cmyk8 = Canvas(tovuZNTColorSpaceTypeCMYK, tovuZNTColorPrecisionType8bit);
    ASSERT_EQ(cyanOnly->GetDeviceColor(cmyk8.Get(), sizeof buffer, buffer, &count), S_OK);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(buffer[5], 0xF5);

    VARIANT_BOOL equal = VARIANT_FALSE;
    // The second colour is a separate object, so the answer rests on what both realise for this
    // canvas and not on identity.
    EXPECT_EQ(black->IsDeviceColorEqual(NewColor(tovuZNTColorSpaceTypeRGB).Get(), rgb8.Get(), &equal), S_OK);
    EXPECT_EQ(equal, VARIANT_TRUE);
}

TEST_F(DeviceColors, SpotsPaintTheirCmykEquivalentWhereTheCanvasAsks)
{
    Kw::ComPtr<IZNTColorManagement> management;
    ASSERT_EQ(m_lifetime->get_ColorManagement(management.Put()), S_OK);
    Kw::ComPtr<IZNTColorSpace> rgb;
    management->QueryEmbeddedColorSpace(tovuZNTColorSpaceTypeRGB, rgb.Put());
    auto equivalent = Kw::QueryAs<IZNTCMYKColor>(NewColor(tovuZNTColorSpaceTypeCMYK).Get());
    const Color_CMYKA16 cyan{65535, 0, 0, 0, 65535, 0xFF, 0};
    equivalent->put_CMYKA16(&cyan);
    BSTR name = SysAllocString(u"Canvas Cyan");
    Kw::ComPtr<IZNTSpotColorSpace> space;
    // Both RGB colours handed over are the default black, so the cyan expected below can come only
    // from the equivalent.
    ASSERT_EQ(management->CreateSpotColorSpace(name, nullptr, rgb.Get(), NewColor(tovuZNTColorSpaceTypeRGB).Get(),
                  NewColor(tovuZNTColorSpaceTypeRGB).Get(), equivalent.Get(), space.Put()),
        S_OK);
    SysFreeString(name);
    auto spot = Kw::QueryAs<IZNTSpotColor>(NewColor(tovuZNTColorSpaceTypeSpot).Get());
    ASSERT_EQ(spot->putref_ColorSpace(space.Get()), S_OK);
    // About half tint: 65535 * 32768 / 65535 leaves 32768 of the equivalent's full cyan, while
    // alpha stays at 65535.
    spot->put_Tint16(32768);

    auto canvas = Canvas(tovuZNTColorSpaceTypeCMYK, tovuZNTColorPrecisionType16bit, 1);
    BYTE buffer[32] = {};
    LONG count = 0;
    ASSERT_EQ(spot->GetDeviceColor(canvas.Get(), sizeof buffer, buffer, &count), S_OK);
    ASSERT_EQ(count, 12);
    std::uint16_t words[6];
    std::memcpy(words, buffer, sizeof words);
    EXPECT_EQ(words[0], 32768);
    // The words are promoted to int before the addition, so the sum cannot wrap and is zero only
    // if all three inks are.
    EXPECT_EQ(words[1] + words[2] + words[3], 0);
    EXPECT_EQ(words[4], 65535);
    EXPECT_EQ(words[5], 0x00FF);
}
