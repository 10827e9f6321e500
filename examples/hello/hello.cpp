// The shortest host: one shape, drawn on a raster canvas and saved as hello.png.
//
//     hello [OUT_FILE]
#include <ZNTCanvas.h>
#include <ZNTColor.h>
#include <ZNTDescriptors.h>
#include <ZNTFrame.h>
#include <ZNTGeometry.h>
#include <ZNTIdentifiers.h>
#include <ZNTImageCodecs.h>
#include <ZNTRaster.h>
#include <ZNTStreams.h>

#include <cmath>
#include <cstdio>
#include <string>

extern "C" HRESULT DllGetClassObject(REFCLSID classId, REFIID riid, void** object);

namespace {

// Releases an interface pointer when it goes out of scope.
template <class T> struct Ref
{
    T* p = nullptr;
    ~Ref()
    {
        if (p)
            p->Release();
    }
    T* operator->() const { return p; }
    T** operator&() { return &p; }
    void** Out() { return reinterpret_cast<void**>(&p); }
};

bool Check(HRESULT hr, const char* what)
{
    if (FAILED(hr))
        std::fprintf(stderr, "hello: %s failed (0x%08X)\n", what, static_cast<unsigned>(hr));
    return SUCCEEDED(hr);
}

template <class T> HRESULT Create(REFCLSID classId, Ref<T>& object)
{
    Ref<IClassFactory> classObject;
    HRESULT hr = DllGetClassObject(classId, IID_IClassFactory, classObject.Out());
    if (SUCCEEDED(hr))
        hr = classObject->CreateInstance(nullptr, IID_OF<T>, object.Out());
    return hr;
}

// Converts the canvas's pixels to straight RGB and writes them with the PNG encoder.
HRESULT SavePng(IZNTCanvas2* canvas, LONG width, LONG height, const std::u16string& path)
{
    HRESULT hr = canvas->FlushAll(1, 1);
    Ref<IZNTRasterCanvasFlushResult> result;
    if (SUCCEEDED(hr))
        hr = canvas->QueryInterface(IID_IZNTRasterCanvasFlushResult, result.Out());
    const ZNT_BitmapHeader* header = nullptr;
    void* bits = nullptr;
    if (SUCCEEDED(hr))
        hr = result->GetOutputBitmap(&header, &bits, nullptr, nullptr);

    Ref<IZNTPngEncoder> png;
    Ref<IZNTRasterEncoder> encoder;
    Ref<IStream> file, pixels;
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(CLSID_ZNTPngEncoder, nullptr, CLSCTX_INPROC_SERVER, IID_IZNTPngEncoder, png.Out());
    if (SUCCEEDED(hr))
        hr = png->Initialize(width, height, tovuZNTColorSpaceTypeRGB, tovuZNTColorPrecisionType8bit);
    if (SUCCEEDED(hr))
        hr = png->QueryInterface(IID_IZNTRasterEncoder, encoder.Out());
    if (SUCCEEDED(hr))
        hr = CreateZNTFileStream(path.c_str(), tovuZNTFileStreamModeCreate, 0, 0, &file, nullptr);
    if (SUCCEEDED(hr))
        hr = encoder->AttachOutput(file.p);
    if (SUCCEEDED(hr))
        hr = CreateZNTMemoryStreamOnMemory(static_cast<BYTE*>(bits), header->stride * height, true, &pixels);
    if (SUCCEEDED(hr))
        hr = encoder->EncodeTile(pixels.p, width, height, static_cast<LONG>(header->stride));
    if (SUCCEEDED(hr))
        hr = encoder->DetachOutput();
    return hr;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string out = argc > 1 ? argv[1] : "hello.png";
    const LONG width = 320, height = 200;

    Ref<IZNTEngine> engine;
    Ref<IZNTCanvasDescriptorSetup> setup;
    Ref<IZNTCanvasDescriptor> descriptor;
    Ref<IZNTCanvas2> canvas;
    if (!Check(Create(CLSID_ZNTEngine, engine), "the engine")
        || !Check(Create(CLSID_ZNTRasterizerSetup, setup), "the setup"))
        return 1;
    if (!Check(setup->PutSize(width, height), "the size")
        || !Check(setup->CreateDescriptor(&descriptor), "the descriptor")
        || !Check(engine->CreateCanvas(descriptor.p, &canvas), "the canvas"))
        return 1;

    // Colours come from the library's class factory: white paper, a blue fill, a dark outline.
    Ref<IZNTClassFactory> factory;
    Ref<IZNTRGBColor> paper, blue, ink;
    engine->get_ClassFactory(&factory);
    factory->CreateRGBColor(&paper);
    factory->CreateRGBColor(&blue);
    factory->CreateRGBColor(&ink);
    paper->put_RGBA8(0xFFFFFFFF); // 0xAARRGGBB
    blue->put_RGBA8(0xFF3A78D8);
    ink->put_RGBA8(0xFF1A1A2E);

    Ref<IZNTColor> paperColor;
    paper->QueryInterface(IID_IZNTColor, paperColor.Out());
    if (!Check(canvas->SetFirstTile(paperColor.p), "the page"))
        return 1;

    // A star of five points whose sides curve inwards: quadratic curves from tip to tip,
    // each pulled towards the centre by its control point.
    const double pi = 3.141592653589793;
    const Kestrum::DPoint centre{160, 100};
    auto onCircle = [&](double radius, double angle) {
        return Kestrum::DPoint{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
    };
    Ref<IZNTPath> star;
    engine->CreatePath(&star);
    const Kestrum::DPoint top = onCircle(85, -pi / 2);
    star->MoveTo(&top);
    for (int i = 1; i <= 5; ++i) {
        const double angle = -pi / 2 + i * 2 * pi / 5;
        const Kestrum::DPoint control = onCircle(38, angle - pi / 5), tip = onCircle(85, angle);
        star->Bezier2To(&control, &tip);
    }
    star->CloseFigure();

    Ref<IZNTFill> fill;
    Ref<IZNTStroke> stroke;
    Ref<IZNTColor> blueColor, inkColor;
    blue->QueryInterface(IID_IZNTColor, blueColor.Out());
    ink->QueryInterface(IID_IZNTColor, inkColor.Out());
    canvas->get_Fill(&fill);
    canvas->get_Stroke(&stroke);
    fill->putref_Color(blueColor.p);
    stroke->putref_Color(inkColor.p);
    stroke->put_Width(6);
    stroke->put_Joins(tovuZNTJoinsRound);
    if (!Check(canvas->DrawPath(star.p, static_cast<tovuZNTPaintOp>(tovuZNTPaintOpFill | tovuZNTPaintOpStroke)),
            "drawing"))
        return 1;

    const std::u16string path(out.begin(), out.end());
    if (!Check(SavePng(canvas.p, width, height, path), "saving"))
        return 1;
    std::printf("%s\n", out.c_str());
    return 0;
}
