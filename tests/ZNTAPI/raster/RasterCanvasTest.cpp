#include "canvas/DescriptorSetups.h"

#include <KwCore/ComObject.h>
#include <KwCore/ComPtr.h>
#include <ZNTCanvas.h>
#include <ZNTColor.h>
#include <ZNTDescriptors.h>
#include <ZNTErrors.h>
#include <ZNTFrame.h>
#include <ZNTGeometry.h>
#include <ZNTIdentifiers.h>
#include <ZNTRaster.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

extern "C" HRESULT DllGetClassObject(REFCLSID classId, REFIID riid, void** object);

namespace {

using Kw::ComPtr;

// An engine of this thread, a raster canvas of width x height, and the factory for colours.
struct RasterFixture
{
    ComPtr<IZNTEngine> engine;
    ComPtr<IZNTClassFactory> factory;
    ComPtr<IZNTCanvas2> canvas;

    RasterFixture(double width, double height)
    {
        ComPtr<IClassFactory> engineClass;
        EXPECT_EQ(DllGetClassObject(CLSID_ZNTEngine, IID_IClassFactory, engineClass.PutVoid()), S_OK);
        EXPECT_EQ(engineClass->CreateInstance(nullptr, IID_IZNTEngine, engine.PutVoid()), S_OK);
        EXPECT_EQ(engine->get_ClassFactory(factory.Put()), S_OK);
        auto descriptorSetup = ComPtr<IZNTCanvasDescriptorSetup>::Adopt(
            static_cast<IZNTCanvasDescriptorSetup*>(new ZNT::ZNTRasterizerSetup));
        EXPECT_EQ(descriptorSetup->PutSize(width, height), S_OK);
        ComPtr<IZNTCanvasDescriptor> descriptor;
        EXPECT_EQ(descriptorSetup->CreateDescriptor(descriptor.Put()), S_OK);
        EXPECT_EQ(engine->CreateCanvas(descriptor.Get(), canvas.Put()), S_OK);
    }

    ComPtr<IZNTColor> Rgb(BYTE red, BYTE green, BYTE blue, BYTE alpha = 255)
    {
        ComPtr<IZNTRGBColor> color;
        EXPECT_EQ(factory->CreateRGBColor(color.Put()), S_OK);
        color->put_RGBA8(static_cast<tovuRGBA8>(alpha) << 24 | red << 16 | green << 8 | blue);
        return color.As<IZNTColor>();
    }

    ComPtr<IZNTPath> Path()
    {
        ComPtr<IZNTPath> path;
        EXPECT_EQ(engine->CreatePath(path.Put()), S_OK);
        return path;
    }

    // The rendered pixels after a flush.
    std::vector<BYTE> Pixels(int& width, int& height)
    {
        EXPECT_EQ(canvas->FlushAll(1, 0), S_OK);
        auto result = canvas.As<IZNTRasterCanvasFlushResult>();
        const ZNT_BitmapHeader* header = nullptr;
        void* bits = nullptr;
        EXPECT_EQ(result->GetRenderedBitmap(&header, &bits, nullptr, nullptr), S_OK);
        width = static_cast<int>(header->width);
        height = static_cast<int>(header->height);
        const auto* bytes = static_cast<const BYTE*>(bits);
        return {bytes, bytes + header->stride * header->height};
    }
};

double AlphaSum(const std::vector<BYTE>& pixels)
{
    double sum = 0;
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        sum += pixels[i] / 255.0;
    return sum;
}

} // namespace

TEST(RasterCanvas, FillsAPathWithItsColourAndArea)
{
    RasterFixture f(64, 48);
    ASSERT_TRUE(f.canvas);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    auto path = f.Path();
    Kestrum::DRect rect(10, 8, 40.5, 28);
    ASSERT_EQ(path->AddRect(&rect), S_OK);
    ComPtr<IZNTFill> fill;
    ASSERT_EQ(f.canvas->get_Fill(fill.Put()), S_OK);
    ASSERT_EQ(fill->putref_Color(f.Rgb(200, 100, 50).Get()), S_OK);
    ASSERT_EQ(f.canvas->DrawPath(path.Get(), tovuZNTPaintOpFill), S_OK);

    int width = 0, height = 0;
    const auto pixels = f.Pixels(width, height);
    ASSERT_EQ(width, 64);
    ASSERT_EQ(height, 48);
    EXPECT_NEAR(AlphaSum(pixels), 30.5 * 20, 0.5);
    const BYTE* inside = &pixels[(20 * 64 + 20) * 4];
    EXPECT_EQ(inside[0], 50);
    EXPECT_EQ(inside[1], 100);
    EXPECT_EQ(inside[2], 200);
    EXPECT_EQ(inside[3], 255);
    EXPECT_NEAR(pixels[(20 * 64 + 40) * 4 + 3], 128, 2); // the half-covered column
    EXPECT_EQ(pixels[(2 * 64 + 2) * 4 + 3], 0);
}

TEST(RasterCanvas, StrokesHaveTheirWidthAndCurvesTheirArea)
{
    RasterFixture f(100, 100);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    ComPtr<IZNTStroke> stroke;
    ASSERT_EQ(f.canvas->get_Stroke(stroke.Put()), S_OK);
    ASSERT_EQ(stroke->putref_Color(f.Rgb(0, 0, 0).Get()), S_OK);
    ASSERT_EQ(stroke->put_Width(6), S_OK);
    ASSERT_EQ(stroke->put_Caps(tovuZNTCapsButt), S_OK);
    auto line = f.Path();
    line->MoveToXY(20, 50);
    line->LineToXY(80, 50);
    ASSERT_EQ(f.canvas->DrawPath(line.Get(), tovuZNTPaintOpStroke), S_OK);
    int width = 0, height = 0;
    EXPECT_NEAR(AlphaSum(f.Pixels(width, height)), 60 * 6, 1.0);

    RasterFixture g(100, 100);
    ASSERT_EQ(g.canvas->SetFirstTile(nullptr), S_OK);
    auto disc = g.Path();
    const Kestrum::DPoint centre{50, 50}, radii{30, 30};
    ASSERT_EQ(disc->AddEllipse(&centre, &radii, 0), S_OK);
    ComPtr<IZNTFill> fill;
    g.canvas->get_Fill(fill.Put());
    fill->putref_Color(g.Rgb(0, 0, 255).Get());
    ASSERT_EQ(g.canvas->DrawPath(disc.Get(), tovuZNTPaintOpFill), S_OK);
    // Curves are flattened within a quarter pixel at normal quality: the inscribed polygon
    // loses about (4/3) x 0.25 / r of the area.
    const double area = std::numbers::pi * 900;
    const double flattened = AlphaSum(g.Pixels(width, height));
    EXPECT_LT(flattened, area);
    EXPECT_GT(flattened, area * (1 - 4.0 / 3 * 0.25 / 30));
}

TEST(RasterCanvas, AnIsolatedGroupComposesOnceWithItsOpacity)
{
    RasterFixture f(40, 20);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    LONG group = -1;
    ASSERT_EQ(f.canvas->BracketOpenIsolatedGroup(0.5, tovuZNTGroupBlendingModeNormal, &group), S_OK);
    // A group has draw properties of its own.
    ComPtr<IZNTFill> fill;
    f.canvas->get_Fill(fill.Put());
    fill->putref_Color(f.Rgb(255, 0, 0).Get());
    // Two overlapping opaque squares: inside the group they are one opaque shape.
    for (const double left : {5.0, 15.0}) {
        auto square = f.Path();
        Kestrum::DRect rect(left, 5, left + 15, 15);
        square->AddRect(&rect);
        ASSERT_EQ(f.canvas->DrawPath(square.Get(), tovuZNTPaintOpFill), S_OK);
    }
    int width = 0, height = 0;
    auto inside = f.Pixels(width, height);
    EXPECT_EQ(inside[(10 * 40 + 17) * 4 + 3], 0) << "nothing reaches the page before the group closes";
    ASSERT_EQ(f.canvas->BracketClose(group), S_OK);
    const auto pixels = f.Pixels(width, height);
    for (const int x : {7, 17, 27}) {
        const BYTE* p = &pixels[(10 * 40 + x) * 4];
        EXPECT_NEAR(p[3], 128, 1) << x;
        EXPECT_NEAR(p[2], 128, 1) << x; // premultiplied red
        EXPECT_EQ(p[0], 0) << x;
    }
    EXPECT_EQ(pixels[(2 * 40 + 2) * 4 + 3], 0);
}

TEST(RasterCanvas, DashesCoverTheirShareOfTheLine)
{
    RasterFixture f(200, 40);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    ComPtr<IZNTStroke> stroke;
    f.canvas->get_Stroke(stroke.Put());
    stroke->putref_Color(f.Rgb(0, 0, 0).Get());
    stroke->put_Width(4);
    stroke->put_Caps(tovuZNTCapsButt);
    double dashes[] = {15, 5}; // three quarters inked
    ASSERT_EQ(stroke->SetTemplate(dashes, 2), S_OK);
    auto line = f.Path();
    line->MoveToXY(20, 20);
    line->LineToXY(180, 20); // eight whole periods
    ASSERT_EQ(f.canvas->DrawPath(line.Get(), tovuZNTPaintOpStroke), S_OK);
    int width = 0, height = 0;
    const auto pixels = f.Pixels(width, height);
    EXPECT_NEAR(AlphaSum(pixels), 160 * 0.75 * 4, 2.0);
    EXPECT_EQ(pixels[(20 * 200 + 37) * 4 + 3], 0); // in the gap after the first dash
    EXPECT_EQ(pixels[(20 * 200 + 27) * 4 + 3], 255); // inside the first dash
}
