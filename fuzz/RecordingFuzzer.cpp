// Outside bytes as a recording: opened and played onto a small raster canvas twice,
// the second time through a reader of its own, then painted into another recording,
// which is saved, opened and played in turn; the canvas still draws afterwards.
#include "FuzzHost.h"

#include <ZNTRecording.h>

namespace {

// The file painted into a new recording of the canvas's size, as that recording saves.
fuzz::ComPtr<IStream> Nested(IZNTFile* file, const Kestrum::DRect& rect)
{
    const auto setup = fuzz::Create<IZNTCanvasDescriptorSetup>(CLSID_ZNTFileCanvasSetup);
    fuzz::ComPtr<IZNTCanvasDescriptor> descriptor;
    fuzz::ComPtr<IZNTCanvas2> outer;
    if (!setup || FAILED(setup->PutSize(rect.xmax, rect.ymax)) || FAILED(setup->CreateDescriptor(descriptor.Put()))
        || FAILED(fuzz::Engine()->CreateCanvas(descriptor.Get(), outer.Put()))
        || FAILED(outer->SetFirstTile(fuzz::Rgb(0xFFF0E0D0).Get())))
        return {};
    Kestrum::DRect inner(2, 1, 20, 13);
    outer->TransformRotate(0.3);
    if (FAILED(outer->ZNTFilePaint(file, &inner)))
        return {};
    const auto saved = fuzz::Output();
    if (FAILED(fuzz::Engine()->SaveFile(outer.Get(), saved.Get())))
        return {};
    return saved;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto canvas = fuzz::SmallCanvas();
    if (!canvas)
        return 0;
    fuzz::ComPtr<IZNTFile> file;
    if (FAILED(fuzz::Engine()->LoadFile(fuzz::Input(data, size).Get(), file.Put())))
        return 0;
    Kestrum::DRect rect(0, 0, 24, 16);
    canvas->ZNTFilePaint(file.Get(), &rect);

    fuzz::ComPtr<IZNTFile> reader;
    if (SUCCEEDED(file->CreateReader(reader.Put())))
        canvas->ZNTFilePaint(reader.Get(), &rect);

    fuzz::ComPtr<IZNTFile> nested;
    if (const auto saved = Nested(file.Get(), rect);
        saved && SUCCEEDED(fuzz::Engine()->LoadFile(fuzz::Rewound(saved.Get()), nested.Put())))
        canvas->ZNTFilePaint(nested.Get(), &rect);

    // Whatever the recording did, the host's canvas is whole.
    fuzz::ComPtr<IZNTPath> box;
    fuzz::Engine()->CreatePath(box.Put());
    box->AddRectXYWH(2, 2, 8, 8);
    canvas->DrawPath(box.Get(), tovuZNTPaintOpFill);
    canvas->FlushAll(1, 0);
    return 0;
}
