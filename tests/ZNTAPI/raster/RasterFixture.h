// The canvas that raster tests draw on: an engine of this thread, a raster canvas made
// through the engine from a rasterizer setup, colours, paths and the rendered pixels.
#pragma once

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
#include <functional>
#include <numbers>
#include <vector>

extern "C" HRESULT DllGetClassObject(REFCLSID classId, REFIID riid, void** object);

namespace RasterTest {

using Kw::ComPtr;

// An engine of this thread, a raster canvas of width x height, and the factory for colours.
struct RasterFixture
{
    ComPtr<IZNTEngine> engine;
    ComPtr<IZNTClassFactory> factory;
    ComPtr<IZNTCanvas2> canvas;

    // configure (optional) adjusts the setup, with the engine at hand, before the descriptor is made.
    RasterFixture(
        double width, double height, const std::function<void(ZNT::ZNTRasterizerSetup&, IZNTEngine&)>& configure = {})
    {
        ComPtr<IClassFactory> engineClass;
        EXPECT_EQ(DllGetClassObject(CLSID_ZNTEngine, IID_IClassFactory, engineClass.PutVoid()), S_OK);
        EXPECT_EQ(engineClass->CreateInstance(nullptr, IID_IZNTEngine, engine.PutVoid()), S_OK);
        EXPECT_EQ(engine->get_ClassFactory(factory.Put()), S_OK);
        auto descriptorSetup = ComPtr<IZNTCanvasDescriptorSetup>::Adopt(
            static_cast<IZNTCanvasDescriptorSetup*>(new ZNT::ZNTRasterizerSetup));
        EXPECT_EQ(descriptorSetup->PutSize(width, height), S_OK);
        if (configure)
            configure(*static_cast<ZNT::ZNTRasterizerSetup*>(descriptorSetup.Get()), *engine.Get());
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

    // Fills a rectangle (world units) with an opaque or translucent colour.
    void FillRect(double left, double top, double right, double bottom, IZNTColor* color)
    {
        auto path = Path();
        Kestrum::DRect rect(left, top, right, bottom);
        ASSERT_EQ(path->AddRect(&rect), S_OK);
        ComPtr<IZNTFill> fill;
        ASSERT_EQ(canvas->get_Fill(fill.Put()), S_OK);
        ASSERT_EQ(fill->putref_Color(color), S_OK);
        ASSERT_EQ(canvas->DrawPath(path.Get(), tovuZNTPaintOpFill), S_OK);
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

inline double AlphaSum(const std::vector<BYTE>& pixels)
{
    double sum = 0;
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        sum += pixels[i] / 255.0;
    return sum;
}

} // namespace RasterTest
