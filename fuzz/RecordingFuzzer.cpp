// Outside bytes as a recording: opened and played onto a small raster canvas twice,
// the second time through a reader of its own, and the canvas still draws afterwards.
#include "FuzzHost.h"

#include <ZNTRecording.h>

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

    // Whatever the recording did, the host's canvas is whole.
    fuzz::ComPtr<IZNTPath> box;
    fuzz::Engine()->CreatePath(box.Put());
    box->AddRectXYWH(2, 2, 8, 8);
    canvas->DrawPath(box.Get(), tovuZNTPaintOpFill);
    canvas->FlushAll(1, 0);
    return 0;
}
