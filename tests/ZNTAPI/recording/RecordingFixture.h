// What the recording tests share: an engine with its factory, raster and recording
// canvases, pictures of a canvas, and recording a drawing into bytes.
#pragma once

#include "MemoryStream.h"
#include "Pictures.h"
#include "canvas/DescriptorSetups.h"
#include "recording/RecordReader.h"
#include "recording/RecordingCanvas.h"

#include <KwCore/ComObject.h>
#include <KwCore/ComPtr.h>
#include <KwCore/Status.h>
#include <KwCore/Stream.h>
#include <KwCore/Strings.h>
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
#include <ZNTText.h>

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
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

// How a recording keeps the objects it sent: the two caching types, and output
// mode, whose canvas hands its recording to an output target at a flush.
enum class Scheme
{
    Limited,
    Unlimited,
    Output,
};

// Saves every segment it receives, and the order of the calls.
class SavingEncoder final : public Kw::ComObject<SavingEncoder, IZNTFileEncoder>
{
public:
    HRESULT AttachOutput(IUnknown* handler) override
    {
        calls.push_back(handler ? "attach" : "attach null");
        return S_OK;
    }
    HRESULT DetachOutput() override
    {
        calls.push_back("detach");
        return S_OK;
    }
    HRESULT WriteSegment(IZNTFile* segment) override
    {
        calls.push_back("segment");
        auto copy = ComPtr<MemoryStream>::Adopt(new MemoryStream);
        const HRESULT hr = ComPtr<IZNTFile>(segment).As<IPersistStream>()->Save(copy.Get(), TRUE);
        segments.push_back(copy->Bytes());
        return hr;
    }
    HRESULT BeginOutput(IZNTCanvas2* canvas, std::intptr_t value) override
    {
        calls.push_back("begin");
        begun = {canvas, value};
        return S_OK;
    }
    HRESULT EndOutput() override
    {
        calls.push_back("end");
        return S_OK;
    }

    std::vector<std::string> calls;
    std::pair<IZNTCanvas2*, std::intptr_t> begun{};
    std::vector<Bytes> segments;
};

// A recording canvas of the page size; with an encoder, in output mode.
inline ComPtr<IZNTCanvas2> RecordingCanvas(
    Engine& e, tovuZNTFCachingType caching, IZNTFileEncoder* encoder = nullptr, IUnknown* handler = nullptr)
{
    auto setup = ComPtr<ZNT::ZNTFileCanvasSetup>::Adopt(new ZNT::ZNTFileCanvasSetup);
    EXPECT_EQ(setup->PutSize(kWidth, kHeight), S_OK);
    EXPECT_EQ(setup->put_CachingType(caching), S_OK);
    ComPtr<IZNTCanvasDescriptor> descriptor;
    EXPECT_EQ(setup->CreateDescriptor(descriptor.Put()), S_OK);
    ComPtr<IZNTCanvas2> canvas;
    EXPECT_EQ(
        ZNT::Recording::ZNTFileCanvas::Make(e.engine.Get(), descriptor.Get(), encoder, handler, canvas.Put()), S_OK);
    return canvas;
}

// The bytes of a recording, finished and saved.
inline Bytes Saved(Engine& e, IZNTCanvas2* recording)
{
    ComPtr<IStream> saved;
    EXPECT_EQ(CreateZNTMemoryStream(0, saved.Put()), S_OK);
    EXPECT_EQ(e.engine->SaveFile(recording, saved.Get()), S_OK);
    const auto access = saved.As<IZNTMemoryStreamAccess>();
    BYTE* data = nullptr;
    ULONGLONG size = 0;
    access->get_DataPointer(&data);
    access->get_Size(&size);
    return {data, data + size};
}

// Records draw on a page started with clearColor and hands back the saved bytes.
inline Bytes Record(
    Engine& e, std::uint32_t clearColor, const std::function<void(IZNTCanvas2*)>& draw, Scheme scheme = Scheme::Limited)
{
    if (scheme == Scheme::Output) {
        auto encoder = Kw::MakeObject<SavingEncoder>();
        auto canvas = RecordingCanvas(e, tovuZNTFCachingTypeLimited, encoder.Get());
        EXPECT_EQ(canvas->SetFirstTile(e.Rgb(clearColor).Get()), S_OK);
        draw(canvas.Get());
        EXPECT_EQ(canvas->FlushRect(nullptr, 0, 0), S_OK);
        EXPECT_EQ(encoder->segments.size(), 1u);
        return encoder->segments.empty() ? Bytes{} : encoder->segments.front();
    }
    auto recording
        = RecordingCanvas(e, scheme == Scheme::Unlimited ? tovuZNTFCachingTypeUnlimited : tovuZNTFCachingTypeLimited);
    EXPECT_TRUE(recording);
    EXPECT_EQ(recording->SetFirstTile(e.Rgb(clearColor).Get()), S_OK);
    draw(recording.Get());
    return Saved(e, recording.Get());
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

// Pixels of two canvases of width x height compared; when they differ, both pictures
// and their difference (black where equal) are written as name-*.png.
inline void ExpectSamePicture(
    const Bytes& expected, const Bytes& actual, int width, int height, const std::string& name)
{
    const int differences = CountDifferences(expected, actual);
    EXPECT_EQ(differences, 0) << name;
    if (differences == 0 || expected.size() != actual.size())
        return;
    Bytes difference(expected.size());
    for (std::size_t i = 0; i + 3 < expected.size(); i += 4) {
        for (int c = 0; c < 3; ++c)
            difference[i + c] = static_cast<std::uint8_t>(std::abs(expected[i + c] - actual[i + c]));
        difference[i + 3] = 255;
    }
    WritePicture(name + "-expected.png", expected, width, height);
    WritePicture(name + "-actual.png", actual, width, height);
    WritePicture(name + "-difference.png", difference, width, height);
}

// The opcodes of a saved recording's records, in stream order: the head is the
// signature, the 161-byte descriptor block with its length, and the typed length and
// bounds of the record area. Output segments give their cached objects' ids.
inline std::vector<ZNT::Recording::Opcode> RecordOpcodes(const Bytes& bytes, bool outputMode = false)
{
    constexpr std::size_t kAreaStart = 6 + 165 + 44;
    std::vector<ZNT::Recording::Opcode> opcodes;
    if (bytes.size() < kAreaStart)
        return opcodes;
    auto stream = ComPtr<IStream>::Adopt(new MemoryStream(Bytes(bytes.begin() + kAreaStart, bytes.end())));
    ZNT::Recording::RecordReader reader(stream.Get());
    reader.SetOutputMode(outputMode);
    while (reader.BytesLeft() > 0) {
        ZNT::Recording::Opcode opcode{};
        std::uint8_t arguments = 0;
        Kestrum::DRect bounds;
        if (FAILED(reader.ReadRecordHeader(opcode, arguments, bounds)))
            break;
        opcodes.push_back(opcode);
        // The object-cache record's arguments are 10 bytes each; the triangle
        // record's arrays are not skipped by their element size.
        if (opcode == ZNT::Recording::ZNTF_ObjectCaches) {
            if (FAILED(reader.Skip(10u * arguments)))
                break;
        } else if (opcode == ZNT::Recording::ZNTF_FillTriangles || FAILED(reader.SkipArguments(arguments))) {
            break;
        }
    }
    return opcodes;
}

// The indices of the records of one group.
inline std::vector<int> GroupIndices(const Bytes& bytes, ZNT::Recording::ZNTFOpcodeGroup group, bool outputMode = false)
{
    std::vector<int> indices;
    const auto opcodes = RecordOpcodes(bytes, outputMode);
    EXPECT_TRUE(!opcodes.empty() && opcodes.back() == ZNT::Recording::ZNTF_EndOfStream) << "records unreadable";

    for (const auto& opcode : opcodes)
        if (opcode.group == group)
            indices.push_back(opcode.index);
    return indices;
}

// Three shapes that the scenes draw: a box, a wedge and a tilted disc.
struct Shapes
{
    // Where the three shapes lie: a box, a closed wedge of three points and an ellipse.
    struct Layout
    {
        Kestrum::DRect box;
        Kestrum::DPoint wedge[3];
        Kestrum::DPoint centre, radii;
        double rotation;
    };
    static constexpr Layout kPage{{8, 6, 44, 34}, {{6, 54}, {74, 40}, {38, 4}}, {48, 30}, {20, 13}, 0.4};

    ComPtr<IZNTPath> box, wedge, disc;

    explicit Shapes(Engine& e, const Layout& layout = kPage)
    {
        e.engine->CreatePath(box.Put());
        e.engine->CreatePath(wedge.Put());
        e.engine->CreatePath(disc.Put());
        box->AddRect(&layout.box);
        wedge->MoveToXY(layout.wedge[0].x, layout.wedge[0].y);
        wedge->LineToXY(layout.wedge[1].x, layout.wedge[1].y);
        wedge->LineToXY(layout.wedge[2].x, layout.wedge[2].y);
        wedge->CloseFigure();
        disc->AddEllipse(&layout.centre, &layout.radii, layout.rotation);
    }
};

// A formatted text of value in DejaVu Sans Book of the size given, in a paragraph of
// the default format.
inline ComPtr<IZNTFormattedText> FormattedText(Engine& e, const char16_t* value, double size)
{
    ComPtr<IZNTFont> font;
    EXPECT_EQ(e.factory->CreateFont(font.Put()), S_OK);
    Kw::BString family(u"DejaVu Sans"), style(u"Book");
    font->put_FamilyName(family.Get());
    font->put_StyleName(style.Get());
    font->put_Size(size);
    font->put_Width(size);
    ComPtr<IZNTParagraphFormat> format;
    EXPECT_EQ(e.factory->CreateParagraphFormat(format.Put()), S_OK);
    ComPtr<IZNTFormattedText> text;
    EXPECT_EQ(e.factory->CreateFormattedText(text.Put()), S_OK);
    Kw::BString chars(value);
    EXPECT_EQ(text->InitializeText(chars.Get(), font.Get(), format.Get(), nullptr), S_OK);
    return text;
}

// A 4 x 4 checker of two opaque colours, as a PNG image written by libpng.
inline ComPtr<IZNTImage> CheckerImage(Engine& e)
{
    std::uint8_t texels[4 * 16];
    for (int i = 0; i < 16; ++i) {
        const bool dark = ((i % 4) + (i / 4)) % 2 != 0;
        const std::uint8_t rgba[4] = {std::uint8_t(dark ? 30 : 230), 90, std::uint8_t(dark ? 200 : 40), 255};
        std::memcpy(&texels[4 * i], rgba, 4);
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = 4;
    png.height = 4;
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&png, nullptr, &size, 0, texels, 0, nullptr);
    Bytes encoded(size);
    png_image_write_to_memory(&png, encoded.data(), &size, 0, texels, 0, nullptr);
    ComPtr<IZNTImage> image;
    EXPECT_EQ(e.factory->CreateImage(image.Put()), S_OK);
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
    EXPECT_EQ(KwStreamWriteBytes(stream.Get(), encoded.data(), encoded.size()), S_OK);
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    const Kw::BString key(u"png");
    EXPECT_EQ(image->LoadEncoded(key.Get(), stream.Get(), encoded.size(), VARIANT_FALSE), S_OK);
    return image;
}

} // namespace test
