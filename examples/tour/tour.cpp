// A tour for a host: start-up, colours in two models, a drawing recorded once and
// played back, text at a point, a page three tiles tall streamed tile by tile into a
// PNG, and shut-down with every object of the library gone again.
//
//     tour [OUT_FILE]   writes tour.png
#include "../common/ExampleHost.h"

#include <ZNTRecording.h>
#include <ZNTText.h>

#include <cmath>

using example::check;
using example::Ref;

namespace {

const LONG kWidth = 480, kTileHeight = 120, kPageHeight = 360;

// The objects of one run; they go before the library shuts down.
struct Tour
{
    Ref<IZNTEngine> engine;
    Ref<IZNTClassFactory> factory;

    Ref<IZNTColor> Rgb(tovuRGBA8 value)
    {
        Ref<IZNTRGBColor> color;
        check(factory->CreateRGBColor(&color), "CreateRGBColor");
        color->put_RGBA8(value);
        return color.as<IZNTColor>();
    }

    // A CMYK colour in the default CMYK space; the canvas converts it.
    Ref<IZNTColor> Cmyk(BYTE cyan, BYTE magenta, BYTE yellow, BYTE black, BYTE alpha)
    {
        Ref<IZNTCMYKColor> color;
        check(factory->CreateCMYKColor(&color), "CreateCMYKColor");
        const Color_CMYKA8 value{cyan, magenta, yellow, black, alpha};
        color->put_CMYKA8(&value);
        return color.as<IZNTColor>();
    }

    Ref<IZNTCanvas2> Canvas(REFCLSID setupClass, LONG width, LONG height)
    {
        auto setup = example::create<IZNTCanvasDescriptorSetup>(setupClass);
        check(setup->PutSize(width, height), "PutSize");
        Ref<IZNTCanvasDescriptor> descriptor;
        check(setup->CreateDescriptor(&descriptor), "CreateDescriptor");
        Ref<IZNTCanvas2> canvas;
        check(engine->CreateCanvas(descriptor.get(), &canvas), "CreateCanvas");
        return canvas;
    }

    // Draws onto a recording canvas and opens what it recorded for playback.
    Ref<IZNTFile> Record()
    {
        auto recorder = Canvas(CLSID_ZNTFileCanvasSetup, kWidth, kPageHeight);
        check(recorder->SetFirstTile(Rgb(0xFFFAF7F0).get()), "SetFirstTile");
        Ref<IZNTFill> fill;
        Ref<IZNTStroke> stroke;
        check(recorder->get_Fill(&fill), "get_Fill");
        check(recorder->get_Stroke(&stroke), "get_Stroke");
        stroke->put_Width(3);
        stroke->putref_Color(Rgb(0xFF202840).get());
        for (int i = 0; i < 6; ++i) {
            Ref<IZNTPath> ring;
            check(engine->CreatePath(&ring), "CreatePath");
            const Kestrum::DPoint centre{60.0 + 72 * i, 180 + 110 * std::sin(i * 0.9)}, radii{46, 30};
            ring->AddEllipse(&centre, &radii, 0.3 * i);
            fill->putref_Color(i % 2 ? Cmyk(220, 30, 0, 0, 170).get() : Rgb(0xB0E0602A).get());
            check(recorder->DrawPath(ring.get(), tovuZNTPaintOpFillAndStroke), "DrawPath");
        }
        Ref<IStream> recorded;
        check(CreateZNTMemoryStream(0, &recorded), "CreateZNTMemoryStream");
        check(engine->SaveFile(recorder.get(), recorded.get()), "SaveFile");
        check(recorded->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr), "Seek");
        Ref<IZNTFile> file;
        check(engine->LoadFile(recorded.get(), &file), "LoadFile");
        return file;
    }

    // A line of text in a font of the system, set at a point.
    Ref<IZNTFormattedText> Caption(const char16_t* words)
    {
        Ref<IZNTFont> font;
        check(factory->CreateFont(&font), "CreateFont");
        BSTR family = SysAllocString(u"DejaVu Sans");
        font->put_FamilyName(family);
        SysFreeString(family);
        font->put_SizeKeepAspect(22);
        Ref<IZNTParagraphFormat> format;
        check(factory->CreateParagraphFormat(&format), "CreateParagraphFormat");
        Ref<IZNTFormattedText> text;
        check(factory->CreateFormattedText(&text), "CreateFormattedText");
        BSTR value = SysAllocString(words);
        const HRESULT hr = text->SetText(value, font.get(), format.get(), nullptr);
        SysFreeString(value);
        check(hr, "SetText");
        return text;
    }
};

} // namespace

int main(int argc, char** argv)
{
    const std::string file = argc > 1 ? argv[1] : "tour.png";
    // The session starts the library (through its lifetime object) and, when it goes
    // last, shuts it down and checks that no object of the library outlived the run.
    const example::Session session;
    {
        // The engine is the calling thread's own; its factory makes the everyday objects.
        Tour tour;
        tour.engine = example::create<IZNTEngine>(CLSID_ZNTEngine);
        check(tour.engine->get_ClassFactory(&tour.factory), "get_ClassFactory");
        const auto recording = tour.Record();
        const auto caption = tour.Caption(u"Drawn once, played in three tiles");

        // One tile of the canvas at a time walks a page three tiles tall; each
        // tile is drawn in full and streamed into the PNG before the next.
        auto canvas = tour.Canvas(CLSID_ZNTRasterizerSetup, kWidth, kTileHeight);
        check(canvas->SetVirtualSize(kWidth, kPageHeight), "SetVirtualSize");
        Ref<IZNTPngEncoder> png;
        check(CoCreateInstance(CLSID_ZNTPngEncoder, nullptr, CLSCTX_INPROC_SERVER, IID_IZNTPngEncoder, png.out()),
            "the PNG encoder");
        check(png->Initialize(kWidth, kPageHeight, tovuZNTColorSpaceTypeRGB, tovuZNTColorPrecisionType8bit),
            "Initialize");
        auto encoder = png.as<IZNTRasterEncoder>();
        const std::u16string path(file.begin(), file.end());
        Ref<IStream> output;
        check(CreateZNTFileStream(path.c_str(), tovuZNTFileStreamModeCreate, 0, 0, &output, nullptr), file.c_str());
        check(encoder->AttachOutput(output.get()), "AttachOutput");

        Ref<IZNTFill> fill;
        check(canvas->get_Fill(&fill), "get_Fill");
        check(canvas->SetFirstTile(nullptr), "SetFirstTile");
        for (VARIANT_BOOL more = VARIANT_TRUE; more;) {
            Kestrum::DRect page(0, 0, kWidth, kPageHeight);
            check(canvas->ZNTFilePaint(recording.get(), &page), "ZNTFilePaint");
            fill->putref_Color(tour.Rgb(0xFF1A1A2E).get());
            check(canvas->TextTransformTranslate(24, 16), "TextTransformTranslate");
            check(canvas->TextObjectCreatePoint(caption.get()), "TextObjectCreatePoint");
            check(canvas->TextObjectDraw(VARIANT_FALSE), "TextObjectDraw");
            check(canvas->TextTransformReset(), "TextTransformReset");

            check(canvas->FlushAll(1, 1), "FlushAll");
            Ref<IZNTRasterCanvasFlushResult> result = canvas.as<IZNTRasterCanvasFlushResult>();
            const ZNT_BitmapHeader* header = nullptr;
            void* bits = nullptr;
            check(result->GetOutputBitmap(&header, &bits, nullptr, nullptr), "GetOutputBitmap");
            Ref<IStream> rows;
            check(CreateZNTMemoryStreamOnMemory(static_cast<BYTE*>(bits), header->stride * kTileHeight, true, &rows),
                "rows");
            check(
                encoder->EncodeTile(rows.get(), kWidth, kTileHeight, static_cast<LONG>(header->stride)), "EncodeTile");
            check(canvas->NextTile(&more), "NextTile");
        }
        check(encoder->DetachOutput(), "DetachOutput");
    }
    std::printf("%s\n", file.c_str());
    return 0;
}
