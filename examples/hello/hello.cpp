// The shortest host: one shape, drawn on an output canvas that writes hello.png.
//
//     hello [OUT_FILE]
#include "../common/ExampleHost.h"

#include <cmath>

using example::check;
using example::Ref;

int main(int argc, char** argv)
{
    const std::string file = argc > 1 ? argv[1] : "hello.png";
    const LONG width = 320, height = 200;
    const example::Session session; // starts the library; checks at the end that nothing outlived it

    // The thread's engine makes canvases and paths; a setup describes the canvas. An output
    // setup names the object its pixels go to, here the PNG encoder, and the stream it writes.
    auto engine = example::create<IZNTEngine>(CLSID_ZNTEngine);
    auto setup = example::create<IZNTCanvasDescriptorSetup>(CLSID_ZNTOutputCanvasSetup);
    check(setup->PutSize(width, height), "PutSize");
    const std::u16string path(file.begin(), file.end());
    Ref<IStream> png;
    check(CreateZNTFileStream(path.c_str(), tovuZNTFileStreamModeCreate, 0, 0, &png, nullptr), file.c_str());
    auto output = setup.as<IZNTOutputCanvasDescriptorSetup>();
    output->put_OutputOption(32); // red, green, blue and alpha; 24 leaves alpha out
    check(output->SetOutput(png.get(), &CLSID_ZNTPngEncoder, nullptr), "SetOutput");
    Ref<IZNTCanvasDescriptor> descriptor;
    check(setup->CreateDescriptor(&descriptor), "CreateDescriptor");
    Ref<IZNTCanvas2> canvas;
    check(engine->CreateCanvas(descriptor.get(), &canvas), "CreateCanvas");

    // Colours come from the library's class factory, as 0xAARRGGBB.
    Ref<IZNTClassFactory> factory;
    check(engine->get_ClassFactory(&factory), "get_ClassFactory");
    auto rgb = [&](tovuRGBA8 value) {
        Ref<IZNTRGBColor> color;
        check(factory->CreateRGBColor(&color), "CreateRGBColor");
        color->put_RGBA8(value);
        return color.as<IZNTColor>();
    };
    check(canvas->SetFirstTile(rgb(0xFFFFFFFF).get()), "SetFirstTile"); // a white page

    // A star whose five sides curve inwards: quadratic curves from tip to tip.
    const double pi = 3.141592653589793;
    auto onCircle = [](double radius, double angle) {
        return Kestrum::DPoint{160 + radius * std::cos(angle), 100 + radius * std::sin(angle)};
    };
    Ref<IZNTPath> star;
    check(engine->CreatePath(&star), "CreatePath");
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
    check(canvas->get_Fill(&fill), "get_Fill");
    check(canvas->get_Stroke(&stroke), "get_Stroke");
    fill->putref_Color(rgb(0xFF3A78D8).get());
    stroke->putref_Color(rgb(0xFF1A1A2E).get());
    stroke->put_Width(6);
    check(canvas->DrawPath(star.get(), tovuZNTPaintOp(tovuZNTPaintOpFill | tovuZNTPaintOpStroke)), "DrawPath");

    check(canvas->FlushAll(1, 1), "FlushAll"); // finish, convert to the output colour space, encode
    VARIANT_BOOL more = VARIANT_FALSE;
    check(canvas->NextTile(&more), "NextTile"); // the page is one tile: this ends the file
    std::printf("%s\n", file.c_str());
    return 0;
}
