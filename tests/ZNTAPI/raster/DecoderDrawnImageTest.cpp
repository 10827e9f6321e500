/*
 * Puts a made-up decoder through the whole path of an image that has no raster. The test registers
 * its class, loads six bytes through it, makes a compatible image and draws that on a 20 x 20
 * canvas, where the decoder's own Draw must supply the pixels. The class has to be registered
 * before the decoders are initialised, and the end of the test undoes this in reverse.
 */
#include "RasterFixture.h"

#include "raster/ImageDecoderRegistry.h"

#include <KwCore/ComObject.h>
#include <KwCore/Creation.h>
#include <ZNTImage.h>
#include <ZNTImageCodecs.h>
#include <ZNTPlatform/ComponentRuntime.h>
#include <ZNTStreams.h>

#include <gtest/gtest.h>

#include <array>

using namespace RasterTest;
using Kw::ComPtr;

namespace {

constexpr CLSID kVectorDecoder = {0x6E3A1F92, 0x4B5C, 0x5D7E, {0x8F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76}};

// A decoder of images that are not rasters (kind 1, bytes starting "VEC"): it draws its
// image as a rectangle of the canvas's fill.
class VectorDecoder final : public Kw::ComObject<VectorDecoder, IZNTImageDecoderType, IZNTImageDecoder,
                                IZNTImageDecoderInfo, IZNTImageFrame, IZNTImageBoundsProvider>
{
public:
    HRESULT get_UseClassObject(BOOL* use) override
    {
        *use = FALSE;
        return S_OK;
    }
    HRESULT GetMimeType(ULONG, char*, ULONG* length) override
    {
        *length = 0;
        return S_OK;
    }
    HRESULT get_TypeKeys(BSTR* keys) override
    {
        *keys = SysAllocString(u"vec");
        return S_OK;
    }
    HRESULT get_TypeName(BSTR* name) override
    {
        *name = SysAllocString(u"Vector");
        return S_OK;
    }
    HRESULT Initialize(IStream* stream) override
    {
        char tag[3] = {};
        ULONG read = 0;
        stream->Read(tag, 3, &read);
        // A stream shorter than three bytes is refused as well; the test's "VECTOR" passes on its
        // first three.
        return read == 3 && tag[0] == 'V' && tag[1] == 'E' && tag[2] == 'C' ? S_OK : E_FAIL;
    }
    HRESULT GetFrame(IUnknown** frame) override
    {
        *frame = static_cast<IZNTImageFrame*>(this);
        // The decoder is its own frame, so the caller gets a counted reference to this same
        // object.
        AddRef();
        return S_OK;
    }
    HRESULT CreateInstance(IUnknown** decoder) override
    {
        *decoder = static_cast<IZNTImageDecoder*>(Kw::MakeObject<VectorDecoder>().Detach());
        return S_OK;
    }
    HRESULT SetDataSize(ULONGLONG) override { return S_OK; }
    HRESULT get_Kind(ULONG* kind) override
    {
        *kind = 1;
        return S_OK;
    }
    HRESULT GetResolution(double* x, double* y) override
    {
        *x = *y = 72;
        return S_OK;
    }
    HRESULT GetSize(double* width, double* height) override
    {
        *width = *height = 10;
        return S_OK;
    }
    HRESULT GetEmbeddedColorSpace(IZNTColorSpace** space, LONG* flag) override
    {
        *space = nullptr;
        if (flag)
            *flag = 0;
        return S_FALSE;
    }
    HRESULT GetImageRect(Kestrum::DRect* rect) override
    {
        *rect = Kestrum::DRect(0, 0, 10, 10);
        return S_OK;
    }
    HRESULT Draw(IZNTCanvas2* canvas, Kestrum::DRect* destination) override
    {
        // The colour comes from the canvas's current fill, which is how the test can tell that
        // this method did the drawing.
        return canvas->DrawRectangle(destination, tovuZNTPaintOpFill);
    }
};

class VectorClassObject final : public Kw::ComObject<VectorClassObject, IClassFactory>
{
public:
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** object) override
    {
        // The reference taken by QueryInterface keeps the decoder alive once the temporary pointer
        // lets go; if the interface is refused, the decoder dies here.
        return Kw::MakeObject<VectorDecoder>()->QueryInterface(riid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

} // namespace

TEST(DecoderDrawnImage, AnImageWithoutARasterIsDrawnByItsDecoder)
{
    const std::array category{CATID_ZNTImageDecoders};
    DWORD cookie = 0;
    ASSERT_EQ(
        Platform::RegisterRuntimeClass(kVectorDecoder, Kw::MakeObject<VectorClassObject>().Get(), category, &cookie),
        S_OK);
    // The decoders are initialised only after the cache is cleared, so that the class registered
    // above is found.
    ClearCategoryCache();
    InitializeImageDecoders();
    {
        // The fixture, image and stream live in this inner block, so they are released before the
        // decoders are uninitialised and the class is revoked.
        RasterFixture f(20, 20);
        ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
        ComPtr<IZNTImage> image;
        ASSERT_EQ(f.factory->CreateImage(image.Put()), S_OK);
        ComPtr<IStream> stream;
        ASSERT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
        ULONG written = 0;
        stream->Write("VECTOR", 6, &written);
        // Writing leaves the position at 6; without going back to the start, Initialize would read
        // nothing and refuse the image.
        stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
        BSTR key = SysAllocString(u"vec");
        ASSERT_EQ(image->LoadEncoded(key, stream.Get(), 6, VARIANT_FALSE), S_OK);
        SysFreeString(key);
        ComPtr<IZNTCompatibleImage> compatible;
        ASSERT_EQ(
            f.canvas->CreateCompatibleImage(image.Get(), nullptr, nullptr, VARIANT_FALSE, compatible.Put()), S_OK);
        ComPtr<IZNTFill> fill;
        ASSERT_EQ(f.canvas->get_Fill(fill.Put()), S_OK);
        ASSERT_EQ(fill->putref_Color(f.Rgb(0, 0, 255).Get()), S_OK);
        // The 10 x 10 source lands on 10 x 10 whole pixels, from 5 to 15 each way, hence the alpha
        // sum of 100 below.
        Kestrum::DRect destination(5, 5, 15, 15);
        ASSERT_EQ(
            f.canvas->DrawCompatibleImage(compatible.Get(), 0, 0, 10, 10, &destination, tovuZNTTextureFilterLow), S_OK);
        int width = 0, height = 0;
        const auto pixels = f.Pixels(width, height);
        EXPECT_NEAR(AlphaSum(pixels), 100, 0.5);
        // Pixel (10, 10) lies inside the rectangle; with a width of 20 its first byte is at (10 *
        // 20 + 10) * 4 = 840.
        EXPECT_EQ(pixels[(10 * width + 10) * 4], 255); // blue
    }
    UninitializeImageDecoders();
    Platform::RevokeRuntimeClass(cookie);
    // The tests after this one find the decoders of the library as they were.
    ClearCategoryCache();
    InitializeImageDecoders();
}
