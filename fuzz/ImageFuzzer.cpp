// Outside bytes as an image: encoded (PNG, JPEG, the library's own raster format, or
// left for the decoders to recognise) or in the stored form with its colour space.
// An image that loads is drawn onto a small raster canvas, which decodes it.
#include "FuzzHost.h"

#include <ZNTBrushes.h>
#include <ZNTImage.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static const char16_t* const kTypes[] = {u"png", u"jpg", u"zntb", u""};
    const unsigned route = data[0] % 5;
    ++data, --size;

    fuzz::ComPtr<IZNTImage> image;
    if (FAILED(fuzz::Factory()->CreateImage(image.Put())))
        return 0;
    const auto input = fuzz::Input(data, size);
    HRESULT loaded;
    if (route < 4) {
        BSTR type = SysAllocString(kTypes[route]);
        loaded = image->LoadEncoded(type, input.Get(), size, VARIANT_FALSE);
        SysFreeString(type);
    } else {
        loaded = image->LoadPersisted(input.Get(), VARIANT_FALSE);
    }
    if (FAILED(loaded))
        return 0;

    const auto canvas = fuzz::SmallCanvas();
    fuzz::ComPtr<IZNTCompatibleImage> drawable;
    if (canvas
        && SUCCEEDED(canvas->CreateCompatibleImage(image.Get(), nullptr, nullptr, VARIANT_FALSE, drawable.Put()))) {
        double width = 0, height = 0;
        image->GetSize(&width, &height);
        Kestrum::DRect target(1, 1, 22, 14);
        canvas->DrawCompatibleImage(drawable.Get(), 0, 0, static_cast<LONG>(width), static_cast<LONG>(height), &target,
            tovuZNTTextureFilterBilinear);
        canvas->FlushAll(1, 0);
    }
    const auto saved = fuzz::Output();
    image->SavePersisted(saved.Get());
    return 0;
}
