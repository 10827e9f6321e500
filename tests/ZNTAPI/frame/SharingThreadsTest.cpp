// Eight threads, an engine and a raster canvas each, draw one scene with objects they
// share: colours of two models, an image and its texture brush, a font for a line of
// text, and one recording. Every thread gets the picture that one thread alone gets.
#include <KwCore/ComPtr.h>
#include <KwCore/Status.h>
#include <ZNTBrushes.h>
#include <ZNTCanvas.h>
#include <ZNTColor.h>
#include <ZNTDescriptors.h>
#include <ZNTFrame.h>
#include <ZNTGeometry.h>
#include <ZNTIdentifiers.h>
#include <ZNTImage.h>
#include <ZNTImageCodecs.h>
#include <ZNTRaster.h>
#include <ZNTRecording.h>
#include <ZNTStreams.h>
#include <ZNTText.h>

#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Kw::ComPtr;
using Pixels = std::vector<BYTE>;

// The raster canvas and the recording canvas both get this size, so the recording is painted back
// at its own scale.
constexpr LONG kWidth = 96, kHeight = 64;

// Goes through the class object and gives a null pointer on any failure. The error code is lost,
// so callers test the pointer and report E_FAIL themselves.
template <class T> ComPtr<T> Create(REFCLSID classId)
{
    ComPtr<IClassFactory> classObject;
    ComPtr<T> object;
    if (SUCCEEDED(DllGetClassObject(classId, IID_IClassFactory, classObject.PutVoid())))
        classObject->CreateInstance(nullptr, IID_OF<T>, object.PutVoid());
    return object;
}

// The setup class decides what kind of canvas comes out: the rasterizer's gives pixels, the file
// canvas's gives a recording. The size has to be set before the descriptor is made, and the
// descriptor is what the engine builds from.
ComPtr<IZNTCanvas2> Canvas(IZNTEngine* engine, REFCLSID setupClass)
{
    const auto setup = Create<IZNTCanvasDescriptorSetup>(setupClass);
    ComPtr<IZNTCanvasDescriptor> descriptor;
    ComPtr<IZNTCanvas2> canvas;
    if (setup && SUCCEEDED(setup->PutSize(kWidth, kHeight)) && SUCCEEDED(setup->CreateDescriptor(descriptor.Put())))
        engine->CreateCanvas(descriptor.Get(), canvas.Put());
    return canvas;
}

std::vector<BYTE> StreamBytes(IStream* stream)
{
    const auto access = Kw::QueryAs<IZNTMemoryStreamAccess>(stream);
    BYTE* data = nullptr;
    ULONGLONG size = 0;
    if (!access || FAILED(access->get_DataPointer(&data)) || FAILED(access->get_Size(&size)))
        return {};
    // Copies the bytes, so the result outlives the stream. Pointers don't convert to BYTE, so the
    // braces pick the constructor that takes a range.
    return {data, data + size};
}

// What the threads share, made on the main thread.
struct Shared
{
    // The threads get the struct as const, which fixes the pointers but not the objects behind
    // them; a call on a shared object may still change its state.
    ComPtr<IZNTColor> paper, red, cyan;
    ComPtr<IZNTImage> image;
    ComPtr<IZNTTextureBrush> brush;
    ComPtr<IZNTFont> font;
    ComPtr<IZNTFile> recording;

    // Has to finish before any thread starts, as it fills the members without a lock. The order
    // matters inside too: the brush is made from the image, and the recording is drawn with the
    // red colour.
    HRESULT Make(IZNTEngine* engine)
    {
        ComPtr<IZNTClassFactory> factory;
        RETURN_IF_FAILED(engine->get_ClassFactory(factory.Put()));
        ComPtr<IZNTRGBColor> rgb;
        RETURN_IF_FAILED(factory->CreateRGBColor(rgb.Put()));
        RETURN_IF_FAILED(rgb->put_RGBA8(0xFFF8F4EC));
        paper = rgb.As<IZNTColor>();
        // The first colour stays alive through the reference that paper holds, so rgb is free to
        // take the second.
        RETURN_IF_FAILED(factory->CreateRGBColor(rgb.Put()));
        RETURN_IF_FAILED(rgb->put_RGBA8(0xB0D02818));
        red = rgb.As<IZNTColor>();
        ComPtr<IZNTCMYKColor> cmyk;
        RETURN_IF_FAILED(factory->CreateCMYKColor(cmyk.Put()));
        const Color_CMYKA8 value{200, 20, 0, 10, 255};
        RETURN_IF_FAILED(cmyk->put_CMYKA8(&value));
        cyan = cmyk.As<IZNTColor>();
        RETURN_IF_FAILED(factory->CreateFont(font.Put()));
        BSTR family = SysAllocString(u"DejaVu Sans");
        // The result is kept and the string freed before it is checked, because RETURN_IF_FAILED
        // would leave the function with the string still allocated.
        const HRESULT named = font->put_FamilyName(family);
        SysFreeString(family);
        RETURN_IF_FAILED(named);
        RETURN_IF_FAILED(font->put_SizeKeepAspect(14));

        // An 8 x 8 checker as a PNG of the library's own encoder, loaded as an image.
        std::vector<BYTE> checker(8 * 8 * 4);
        for (int i = 0; i < 64; ++i) {
            // Since i / 16 is half the row, the cells are 2 x 2 pixels. Pixel 0 gives 0 and so 40,
            // pixel 2 gives 1 and so 230, pixel 16 (row 2) gives 1, and pixel 18 gives 2, which is
            // 40 again.
            const BYTE v = ((i % 8) / 2 + i / 16) % 2 ? 230 : 40;
            checker[i * 4] = v, checker[i * 4 + 1] = static_cast<BYTE>(255 - v), checker[i * 4 + 2] = 90;
            checker[i * 4 + 3] = 255;
        }
        ComPtr<IZNTPngEncoder> png;
        RETURN_IF_FAILED(
            CoCreateInstance(CLSID_ZNTPngEncoder, nullptr, CLSCTX_INPROC_SERVER, IID_IZNTPngEncoder, png.PutVoid()));
        RETURN_IF_FAILED(png->Initialize(8, 8, tovuZNTColorSpaceTypeRGB, tovuZNTColorPrecisionType8bit));
        const auto encoder = png.As<IZNTRasterEncoder>();
        ComPtr<IStream> encoded, rows;
        RETURN_IF_FAILED(CreateZNTMemoryStream(0, encoded.Put()));
        RETURN_IF_FAILED(encoder->AttachOutput(encoded.Get()));
        RETURN_IF_FAILED(CreateZNTMemoryStreamOnMemory(checker.data(), checker.size(), true, rows.Put()));
        RETURN_IF_FAILED(encoder->EncodeTile(rows.Get(), 8, 8, 32));
        // The encoded bytes are taken only after the encoder has let go of its output.
        RETURN_IF_FAILED(encoder->DetachOutput());
        // Must stay alive until LoadEncoded has returned, since the input stream is made over this
        // memory.
        const auto bytes = StreamBytes(encoded.Get());
        RETURN_IF_FAILED(factory->CreateImage(image.Put()));
        ComPtr<IStream> input;
        RETURN_IF_FAILED(
            CreateZNTMemoryStreamOnMemory(const_cast<BYTE*>(bytes.data()), bytes.size(), true, input.Put()));
        BSTR type = SysAllocString(u"png");
        const HRESULT loaded = image->LoadEncoded(type, input.Get(), bytes.size(), VARIANT_FALSE);
        SysFreeString(type);
        RETURN_IF_FAILED(loaded);
        RETURN_IF_FAILED(image->CreateTextureBrush(nullptr, nullptr, brush.Put()));

        // One recording of a few shapes, shared as one file.
        const auto recorder = Canvas(engine, CLSID_ZNTFileCanvasSetup);
        RETURN_HR_IF(E_FAIL, !recorder);
        RETURN_IF_FAILED(recorder->SetFirstTile(nullptr));
        ComPtr<IZNTFill> fill;
        RETURN_IF_FAILED(recorder->get_Fill(fill.Put()));
        RETURN_IF_FAILED(fill->putref_Color(red.Get()));
        ComPtr<IZNTPath> disc;
        RETURN_IF_FAILED(engine->CreatePath(disc.Put()));
        // With these radii no point is more than 18 from the centre, so the disc stays within 52
        // to 88 across and 22 to 58 down, inside the canvas.
        const Kestrum::DPoint centre{70, 40}, radii{18, 12};
        RETURN_IF_FAILED(disc->AddEllipse(&centre, &radii, 0.4));
        RETURN_IF_FAILED(recorder->DrawPath(disc.Get(), tovuZNTPaintOpFill));
        ComPtr<IStream> saved;
        RETURN_IF_FAILED(CreateZNTMemoryStream(0, saved.Put()));
        RETURN_IF_FAILED(engine->SaveFile(recorder.Get(), saved.Get()));
        // Saving leaves the position behind the written data, and loading has to begin at its
        // start.
        RETURN_IF_FAILED(saved->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr));
        return engine->LoadFile(saved.Get(), recording.Put());
    }
};

// The scene, drawn with the calling thread's engine.
HRESULT Draw(const Shared& shared, Pixels& pixels)
{
    // Engine, canvas, paths and text objects are new for each call; only what comes out of Shared
    // is used by several threads at once.
    const auto engine = Create<IZNTEngine>(CLSID_ZNTEngine);
    RETURN_HR_IF(E_FAIL, !engine);
    const auto canvas = Canvas(engine.Get(), CLSID_ZNTRasterizerSetup);
    RETURN_HR_IF(E_FAIL, !canvas);
    RETURN_IF_FAILED(canvas->SetFirstTile(shared.paper.Get()));
    ComPtr<IZNTFill> fill;
    RETURN_IF_FAILED(canvas->get_Fill(fill.Put()));
    ComPtr<IZNTPath> box, wedge;
    RETURN_IF_FAILED(engine->CreatePath(box.Put()));
    RETURN_IF_FAILED(engine->CreatePath(wedge.Put()));
    RETURN_IF_FAILED(box->AddRectXYWH(4, 4, 40, 30));
    RETURN_IF_FAILED(wedge->MoveToXY(10, 60));
    RETURN_IF_FAILED(wedge->LineToXY(90, 50));
    RETURN_IF_FAILED(wedge->LineToXY(50, 10));
    RETURN_IF_FAILED(wedge->CloseFigure());

    RETURN_IF_FAILED(fill->putref_Brush(shared.brush.Get()));
    RETURN_IF_FAILED(canvas->DrawPath(box.Get(), tovuZNTPaintOpFill));
    // The fill belongs to the canvas and applies to whatever is drawn next, so the colour replaces
    // the brush only after the box has been drawn.
    RETURN_IF_FAILED(fill->putref_Color(shared.cyan.Get()));
    RETURN_IF_FAILED(canvas->DrawPath(wedge.Get(), tovuZNTPaintOpFill));
    // Made by this canvas from the shared image, so the drawable itself is not shared.
    ComPtr<IZNTCompatibleImage> drawable;
    RETURN_IF_FAILED(
        canvas->CreateCompatibleImage(shared.image.Get(), nullptr, nullptr, VARIANT_FALSE, drawable.Put()));
    // Stretches the 8 x 8 image to 40 x 20, five times across and two and a half times down, so
    // the bilinear filter has work to do.
    Kestrum::DRect target(50, 2, 90, 22);
    RETURN_IF_FAILED(canvas->DrawCompatibleImage(drawable.Get(), 0, 0, 8, 8, &target, tovuZNTTextureFilterBilinear));
    ComPtr<IZNTFile> reader;
    // Each call paints through a reader of its own, and the threads have only the recording behind
    // it in common.
    RETURN_IF_FAILED(shared.recording->CreateReader(reader.Put()));
    Kestrum::DRect rect(0, 0, kWidth, kHeight);
    RETURN_IF_FAILED(canvas->ZNTFilePaint(reader.Get(), &rect));

    // A line of text in the shared font, laid out and drawn by this thread.
    ComPtr<IZNTClassFactory> factory;
    // Text and paragraph format come from this thread's engine; the font they are combined with
    // comes from another one.
    RETURN_IF_FAILED(engine->get_ClassFactory(factory.Put()));
    ComPtr<IZNTFormattedText> text;
    ComPtr<IZNTParagraphFormat> format;
    RETURN_IF_FAILED(factory->CreateFormattedText(text.Put()));
    RETURN_IF_FAILED(factory->CreateParagraphFormat(format.Put()));
    BSTR words = SysAllocString(u"Shared font");
    const HRESULT set = text->SetText(words, shared.font.Get(), format.Get(), nullptr);
    SysFreeString(words);
    RETURN_IF_FAILED(set);
    RETURN_IF_FAILED(fill->putref_Color(shared.red.Get()));
    RETURN_IF_FAILED(canvas->TextTransformTranslate(4, 44));
    RETURN_IF_FAILED(canvas->TextObjectCreatePoint(text.Get()));
    RETURN_IF_FAILED(canvas->TextObjectDraw(VARIANT_FALSE));

    // Everything must be drawn before the flush, and the bitmap is fetched from its result.
    RETURN_IF_FAILED(canvas->FlushAll(1, 0));
    const auto result = canvas.As<IZNTRasterCanvasFlushResult>();
    const ZNT_BitmapHeader* header = nullptr;
    void* bits = nullptr;
    RETURN_IF_FAILED(result->GetRenderedBitmap(&header, &bits, nullptr, nullptr));
    const auto* bytes = static_cast<const BYTE*>(bits);
    // Copies the pixels while the canvas still exists, as it is released on return. assign also
    // replaces the picture of an earlier round.
    pixels.assign(bytes, bytes + header->stride * header->height);
    return S_OK;
}

} // namespace

TEST(SharingThreads, EightEnginesShareObjectsAndDrawTheSamePicture)
{
    const auto engine = Create<IZNTEngine>(CLSID_ZNTEngine);
    ASSERT_TRUE(engine);
    Shared shared;
    ASSERT_EQ(shared.Make(engine.Get()), S_OK);
    // This drawing uses the shared objects once before the threads do. Objects used for the first
    // time by several threads together are the subject of the next test.
    Pixels alone;
    ASSERT_EQ(Draw(shared, alone), S_OK);
    // Paper, brush, ink, image and recording all reach the picture.
    std::set<std::uint32_t> colours;
    // Packs the four bytes of a pixel into one key. The last is widened first because a byte of
    // 128 or more shifted by 24 doesn't fit a signed int. Without this count, eight blank pictures
    // would equal a blank reference and pass.
    for (std::size_t i = 0; i + 3 < alone.size(); i += 4)
        colours.insert(alone[i] | alone[i + 1] << 8 | alone[i + 2] << 16 | std::uint32_t{alone[i + 3]} << 24);
    EXPECT_GE(colours.size(), 6u);

    constexpr int kThreads = 8;
    std::vector<Pixels> pictures(kThreads);
    // Both vectors have their full size before the first thread starts, so each thread writes to
    // its own elements and nothing is reallocated.
    std::vector<HRESULT> results(kThreads, E_FAIL);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            // The results start as E_FAIL, so round 0 has to be let through explicitly. After that
            // a failure ends the loop and its code is kept for the check below.
            for (int round = 0; round < 3 && (round == 0 || results[i] == S_OK); ++round)
                results[i] = Draw(shared, pictures[i]);
        });
    // The results may be read only once all threads have been joined.
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(results[i], S_OK) << "thread " << i;
        EXPECT_EQ(pictures[i], alone) << "thread " << i;
    }
}

// Realising writes the names of the installed face into the description: "DejaVu Sans"
// asked in style "Regular" is first the family's nearest face (Book, substituted), and once
// that face is held it is the font itself, whose names the description takes. Threads that
// realise a shared font for the first time together write and read those names at once;
// they end with the names that one thread alone gives.
TEST(SharingThreads, EightThreadsRealiseOneFontForTheFirstTimeTogether)
{
    const auto engine = Create<IZNTEngine>(CLSID_ZNTEngine);
    ASSERT_TRUE(engine);
    ComPtr<IZNTClassFactory> factory;
    ASSERT_EQ(engine->get_ClassFactory(factory.Put()), S_OK);
    const auto newFont = [&] {
        ComPtr<IZNTFont> font;
        BSTR family = SysAllocString(u"DejaVu Sans");
        EXPECT_EQ(factory->CreateFont(font.Put()), S_OK);
        EXPECT_EQ(font->put_FamilyName(family), S_OK);
        SysFreeString(family);
        return font;
    };
    // Each name is followed by a bar, so a name that moves from one field to another changes the
    // text. A getter that fails or gives null adds just its bar.
    const auto namesOf = [](IZNTFont* font) {
        std::u16string names;
        for (auto get : {&IZNTFont::get_FamilyName, &IZNTFont::get_StyleName, &IZNTFont::get_PreferredFamilyName,
                 &IZNTFont::get_PreferredStyleName}) {
            BSTR name = nullptr;
            if (SUCCEEDED((font->*get)(&name)) && name)
                names.append(name, SysStringLen(name));
            names += u'|';
            SysFreeString(name);
        }
        return names;
    };
    // The reference is realised as often as each thread realises the shared font, so that its
    // names have settled.
    constexpr int kRealisations = 3;
    const auto alone = newFont();
    for (int i = 0; i < kRealisations; ++i)
        ASSERT_TRUE(SUCCEEDED(alone->Realize(nullptr)));
    const std::u16string expected = namesOf(alone.Get());

    constexpr int kThreads = 8;
    for (int round = 0; round < 4; ++round) {
        // A font can be realised for the first time only once, so every round needs a new one.
        const auto font = newFont();
        std::latch start(kThreads);
        std::vector<HRESULT> results(kThreads, E_FAIL);
        std::vector<std::u16string> names(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                // Holds each thread until the eighth has arrived, so that the first calls of
                // Realize fall together and not in the order of thread creation.
                start.arrive_and_wait();
                // The assignment in the condition keeps the latest result, and a failing one stops
                // the loop before the names are read.
                for (int k = 0; k < kRealisations && SUCCEEDED(results[i] = font->Realize(nullptr)); ++k)
                    names[i] = namesOf(font.Get());
            });
        for (auto& thread : threads)
            thread.join();
        for (int i = 0; i < kThreads; ++i) {
            EXPECT_TRUE(results[i] == S_OK || results[i] == S_FALSE) << "thread " << i;
            // Even four failing getters would leave four bars, so an empty text means that the
            // thread never got past Realize. The names themselves are not compared here, because
            // they may still change while other threads are realising.
            EXPECT_FALSE(names[i].empty()) << "thread " << i;
        }
        // Read after the joins, when no thread can change the names any more.
        EXPECT_TRUE(namesOf(font.Get()) == expected);
    }
}
