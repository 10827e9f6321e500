// What the recording tests share: an engine with its factory, raster and recording
// canvases, pictures of a canvas, and recording a drawing into bytes.
#pragma once

#include "MemoryStream.h"
#include "canvas/DescriptorSetups.h"

#include <KwCore/ComPtr.h>
#include <KwCore/Status.h>
#include <ZNTCanvas.h>
#include <ZNTColor.h>
#include <ZNTDescriptors.h>
#include <ZNTErrors.h>
#include <ZNTFrame.h>
#include <ZNTGeometry.h>
#include <ZNTIdentifiers.h>
#include <ZNTRaster.h>
#include <ZNTRecording.h>
#include <ZNTStreams.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

extern "C" HRESULT DllGetClassObject(REFCLSID classId, REFIID riid, void** object);

namespace test {

using Kw::ComPtr;
using Bytes = std::vector<std::uint8_t>;

inline constexpr double kWidth = 80, kHeight = 60;

struct Engine
{
    ComPtr<IZNTEngine> engine;
    ComPtr<IZNTClassFactory> factory;

    Engine()
    {
        ComPtr<IClassFactory> engineClass;
        EXPECT_EQ(DllGetClassObject(CLSID_ZNTEngine, IID_IClassFactory, engineClass.PutVoid()), S_OK);
        EXPECT_EQ(engineClass->CreateInstance(nullptr, IID_IZNTEngine, engine.PutVoid()), S_OK);
        EXPECT_EQ(engine->get_ClassFactory(factory.Put()), S_OK);
    }

    ComPtr<IZNTCanvas2> Canvas(IZNTCanvasDescriptorSetup* setup, double width = kWidth, double height = kHeight)
    {
        auto held = ComPtr<IZNTCanvasDescriptorSetup>::Adopt(setup);
        EXPECT_EQ(held->PutSize(width, height), S_OK);
        ComPtr<IZNTCanvasDescriptor> descriptor;
        EXPECT_EQ(held->CreateDescriptor(descriptor.Put()), S_OK);
        ComPtr<IZNTCanvas2> canvas;
        EXPECT_EQ(engine->CreateCanvas(descriptor.Get(), canvas.Put()), S_OK);
        return canvas;
    }
    ComPtr<IZNTCanvas2> Raster(double width = kWidth, double height = kHeight)
    {
        return Canvas(new ZNT::ZNTRasterizerSetup, width, height);
    }
    ComPtr<IZNTCanvas2> Recording() { return Canvas(new ZNT::ZNTFileCanvasSetup); }

    ComPtr<IZNTColor> Rgb(std::uint32_t argb)
    {
        ComPtr<IZNTRGBColor> color;
        EXPECT_EQ(factory->CreateRGBColor(color.Put()), S_OK);
        color->put_RGBA8(static_cast<tovuRGBA8>(argb));
        return color.As<IZNTColor>();
    }
};

inline Bytes Pixels(IZNTCanvas2* canvas)
{
    EXPECT_EQ(canvas->FlushAll(1, 0), S_OK);
    auto result = ComPtr<IZNTCanvas2>(canvas).As<IZNTRasterCanvasFlushResult>();
    const ZNT_BitmapHeader* header = nullptr;
    void* bits = nullptr;
    EXPECT_EQ(result->GetRenderedBitmap(&header, &bits, nullptr, nullptr), S_OK);
    const auto* bytes = static_cast<const BYTE*>(bits);
    return {bytes, bytes + header->stride * header->height};
}

// Records draw on a page started with clearColor and hands back the saved bytes.
inline Bytes Record(Engine& e, std::uint32_t clearColor, const std::function<void(IZNTCanvas2*)>& draw)
{
    auto recording = e.Recording();
    EXPECT_TRUE(recording);
    EXPECT_EQ(recording->SetFirstTile(e.Rgb(clearColor).Get()), S_OK);
    draw(recording.Get());
    ComPtr<IStream> saved;
    EXPECT_EQ(CreateZNTMemoryStream(0, saved.Put()), S_OK);
    EXPECT_EQ(e.engine->SaveFile(recording.Get(), saved.Get()), S_OK);
    const auto access = saved.As<IZNTMemoryStreamAccess>();
    BYTE* data = nullptr;
    ULONGLONG size = 0;
    access->get_DataPointer(&data);
    access->get_Size(&size);
    return {data, data + size};
}

inline HRESULT Play(Engine& e, const Bytes& bytes, IZNTCanvas2* target, Kestrum::DRect rect)
{
    auto stream = ComPtr<IStream>::Adopt(new test::MemoryStream(bytes));
    ComPtr<IZNTFile> file;
    RETURN_IF_FAILED(e.engine->LoadFile(stream.Get(), file.Put()));
    // The canvas's own entry, which hands itself to the file's player.
    return target->ZNTFilePaint(file.Get(), &rect);
}

inline int CountDifferences(const Bytes& a, const Bytes& b)
{
    EXPECT_EQ(a.size(), b.size());
    int differences = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        differences += a[i] != b[i];
    return differences;
}

} // namespace test
