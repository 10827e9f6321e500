/*
 * Tests how a decoder is found from a key and the bytes of a stream. Fake decoders, each accepting
 * a single leading byte, show the order of the search and count the attempts; the library's own
 * decoders are then tried on a real PNG. Each test initialises the registry itself and
 * uninitialises it at the end. Classes are registered before that, as the registry is expected to
 * know them from then on.
 */
#include "raster/ImageDecoderRegistry.h"
#include "MemoryStream.h"

#include <KwCore/ComObject.h>
#include <KwCore/Creation.h>
#include <ZNTErrors.h>
#include <ZNTIdentifiers.h>
#include <ZNTImageCodecs.h>
#include <ZNTPlatform/ComponentRuntime.h>
#include <codecs/Codecs.h>

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <stdexcept>
#include <string>

namespace {

using Kw::ComPtr;

// A decoder that accepts bytes starting with its tag, registered under keys of the test's choosing.
struct FakeFormat
{
    // The keys are one string with bars between them. The decoder and its class object refer to
    // this record rather than copy it, so a test can read and reset the count of initializations
    // from outside.
    const CLSID classId;
    const char16_t* keys;
    char tag;
    bool throwOnKeys = false;
    int initializations = 0;
};

class FakeDecoder final
    : public Kw::ComObject<FakeDecoder, IZNTImageDecoderType, IZNTImageDecoder, IZNTImageDecoderInfo>
{
public:
    explicit FakeDecoder(FakeFormat& format)
        : m_Format(format)
    { }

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
        // The exception leaves through the interface method on purpose: the registry has to
        // survive it and do without this decoder.
        if (m_Format.throwOnKeys)
            throw std::runtime_error("broken decoder");
        *keys = SysAllocString(m_Format.keys);
        return S_OK;
    }
    HRESULT get_TypeName(BSTR* name) override
    {
        *name = nullptr;
        // The fakes have no name, yet Alpha and Beta must still be found, so a missing name may
        // not rule a decoder out.
        return E_NOTIMPL;
    }
    HRESULT Initialize(IStream* stream) override
    {
        // Counted before the byte is looked at, so refusals count as attempts too.
        ++m_Format.initializations;
        char first = 0;
        ULONG read = 0;
        // This moves the stream on by one byte even when the decoder refuses, so the next decoder
        // depends on the registry to put it back.
        stream->Read(&first, 1, &read);
        return read == 1 && first == m_Format.tag ? S_OK : E_FAIL;
    }
    HRESULT GetFrame(IUnknown**) override { return E_NOTIMPL; }
    HRESULT CreateInstance(IUnknown**) override { return E_NOTIMPL; }
    HRESULT SetDataSize(ULONGLONG) override { return S_OK; }

private:
    FakeFormat& m_Format;
};

class FakeClassObject final : public Kw::ComObject<FakeClassObject, IClassFactory>
{
public:
    explicit FakeClassObject(FakeFormat& format)
        : m_Format(format)
    { }
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** object) override
    {
        auto decoder = Kw::MakeObject<FakeDecoder>(m_Format);
        return decoder->QueryInterface(riid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    FakeFormat& m_Format;
};

// The bar at the end leaves an empty third key: "alp|ALP|" splits into alp, ALP and nothing.
FakeFormat gAlpha{{0xA1, 1, 1, {1}}, u"alp|ALP|", 'a'};
FakeFormat gBeta{{0xB2, 2, 2, {2}}, u"bet", 'b'};
FakeFormat gBroken{{0xC3, 3, 3, {3}}, u"brk", 'c', true};

DWORD Register(FakeFormat& format)
{
    const std::array category{CATID_ZNTImageDecoders};
    DWORD cookie = 0;
    // A failure is reported but does not stop the test; the caller keeps the cookie to revoke the
    // class later.
    EXPECT_EQ(Platform::RegisterRuntimeClass(
                  format.classId, Kw::MakeObject<FakeClassObject>(format).Get(), category, &cookie),
        S_OK);
    return cookie;
}

HRESULT Find(const char16_t* key, const char* bytes, ComPtr<IUnknown>& decoder)
{
    // The length comes from strlen, so the bytes end before the first zero and the terminator is
    // not part of the stream.
    auto stream = Kw::MakeObject<test::MemoryStream>(std::vector<std::uint8_t>(bytes, bytes + std::strlen(bytes)));
    return FindImageDecoder(key, stream.Get(), stream->Bytes().size(), decoder.Put());
}

} // namespace

TEST(ImageDecoderRegistry, EmptyRegistryFindsNothing)
{
    InitializeImageDecoders();
    ComPtr<IUnknown> decoder;
    EXPECT_EQ(Find(u"png", "\x89PNG", decoder), ZNT_E_NO_IMAGE_DECODER);
    EXPECT_EQ(Find(nullptr, "x", decoder), ZNT_E_NO_IMAGE_DECODER);
    // A missing stream is an error of its own, told apart from a search that finds no decoder.
    EXPECT_EQ(FindImageDecoder(u"png", nullptr, 0, decoder.Put()), E_POINTER);
    UninitializeImageDecoders();
}

TEST(ImageDecoderRegistry, TriesTheKeysDecodersOnceAndLeavesBrokenDecodersOut)
{
    const DWORD cookies[] = {Register(gAlpha), Register(gBeta), Register(gBroken)};
    ClearCategoryCache();
    InitializeImageDecoders();

    // A key in capitals finds the entries made in small letters; the final pass
    // does not try them again.
    gAlpha.initializations = gBeta.initializations = 0;
    ComPtr<IUnknown> decoder;
    // No fake accepts 'z', so the search runs to its end: Beta is tried for its key, then Alpha in
    // the last pass.
    EXPECT_EQ(Find(u"BET", "z", decoder), ZNT_E_NO_IMAGE_DECODER);
    EXPECT_EQ(gBeta.initializations, 1);
    // Alpha has three entries (alp, alp and the empty key), each tried in the last pass.
    EXPECT_EQ(gAlpha.initializations, 3);

    EXPECT_EQ(Find(u"bet", "b", decoder), S_OK);
    EXPECT_TRUE(Kw::QueryAs<IZNTImageDecoder>(decoder.Get()));
    // The stream is put back after each refusal, so the decoder of another key still sees the bytes.
    EXPECT_EQ(Find(u"bet", "a", decoder), S_OK);

    // The count is reset so that it covers the next search only. That search offers 'c', the very
    // byte this decoder accepts, so a count of 0 shows it was left out and not merely refused.
    gBroken.initializations = 0;
    EXPECT_EQ(Find(u"brk", "c", decoder), ZNT_E_NO_IMAGE_DECODER);
    EXPECT_EQ(gBroken.initializations, 0);

    UninitializeImageDecoders();
    for (const DWORD cookie : cookies)
        Platform::RevokeRuntimeClass(cookie);
}

TEST(ImageDecoderRegistry, FindsTheLibrarysDecodersByContent)
{
    ASSERT_EQ(codecs::RegisterCodecClasses(), S_OK);
    ClearCategoryCache();
    InitializeImageDecoders();

    // A 2 x 2 PNG written by libpng, searched for under the wrong key.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    const std::uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 128};
    png_alloc_size_t size = 0;
    // With no buffer, libpng only works out the size; the second call writes the bytes.
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr));
    std::vector<std::uint8_t> bytes(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, nullptr));

    auto stream = Kw::MakeObject<test::MemoryStream>(bytes);
    ComPtr<IUnknown> decoder;
    // The key names another format, so the PNG decoder can only be reached by trying the content.
    ASSERT_EQ(FindImageDecoder(u"JPG", stream.Get(), bytes.size(), decoder.Put()), S_OK);
    char mime[128];
    ULONG length = 0;
    ASSERT_EQ(Kw::QueryAs<IZNTImageDecoderType>(decoder.Get())->GetMimeType(sizeof mime, mime, &length), S_OK);
    // The string is built from the returned length, which therefore must not include a terminator.
    EXPECT_EQ(std::string(mime, length), "image/png");

    // These are the eight signature bytes of a PNG with nothing after them; a matching signature
    // alone must not be enough. None of them is zero, so Find passes on all eight.
    const char notAnImage[] = "\x89PNG\r\n\x1a\n";
    EXPECT_EQ(Find(u"png", notAnImage, decoder), ZNT_E_NO_IMAGE_DECODER);
    UninitializeImageDecoders();
}
