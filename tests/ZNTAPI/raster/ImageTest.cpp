/*
 * Tests ZNTImage against PNG data that libpng encodes in memory: loading from the middle of a
 * stream, the persisted byte layout, damaged copies of that layout, cloning, and an image that
 * holds nothing. The fixture registers the codec classes and initializes the decoders once for the
 * suite, before LoadPng hands an image to them. LoadPng pads the encoded bytes, loads them and
 * checks where the caller's stream ends up. Saved forms come back through BytesOf, so the tests
 * can check or patch single offsets.
 */
#include "raster/Image.h"
#include "raster/ImageDecoderRegistry.h"

#include <KwCore/Creation.h>
#include <ZNTErrors.h>
#include <ZNTStreams.h>
#include <codecs/Codecs.h>

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

namespace {

using Kw::ComPtr;

std::vector<std::uint8_t> PngBytes(int width, int height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4), 0x7F);
    png_alloc_size_t size = 0;
    // With a null buffer libpng just reports the size it needs; the second call, given the same
    // pixels, fills a vector of that size. A row stride of 0 means tightly packed rows.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<std::uint8_t> bytes(size);
    png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr);
    return bytes;
}

// A stream of the shared runtime holding bytes, positioned at 0.
ComPtr<IStream> StreamOf(const std::vector<std::uint8_t>& bytes)
{
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
    ULONG written = 0;
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    return stream;
}

// The whole stream from its start, wherever it stood before; it is left standing at its end, so a
// caller that reads on must seek first.
std::vector<std::uint8_t> BytesOf(IStream* stream)
{
    STATSTG statistics{};
    stream->Stat(&statistics, STATFLAG_NONAME);
    std::vector<std::uint8_t> bytes(statistics.cbSize.QuadPart);
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    return bytes;
}

class ImageTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        codecs::RegisterCodecClasses();
        ClearCategoryCache();
        InitializeImageDecoders();
    }
    static void TearDownTestSuite() { UninitializeImageDecoders(); }

    static ComPtr<ZNTImage> LoadPng(int width, int height, bool keepStream, ComPtr<IStream>* source = nullptr)
    {
        auto bytes = PngBytes(width, height);
        // Encoded bytes in the middle of a stream: three bytes before, two after.
        bytes.insert(bytes.begin(), {1, 2, 3});
        bytes.insert(bytes.end(), {4, 5});
        auto stream = StreamOf(bytes);
        LARGE_INTEGER at{3};
        stream->Seek(at, STREAM_SEEK_SET, nullptr);
        auto image = ComPtr<ZNTImage>::Adopt(new ZNTImage());
        BSTR key = SysAllocString(u"png");
        // The size passed is the PNG alone: the padding adds 3 + 2 = 5 bytes to the stream.
        EXPECT_EQ(
            image->LoadEncoded(key, stream.Get(), bytes.size() - 5, keepStream ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
        SysFreeString(key);
        ULARGE_INTEGER position{};
        stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_CUR, &position);
        // For n encoded bytes the stream holds n + 5, and the image ends at 3 + n, which is size()
        // - 2.
        EXPECT_EQ(position.QuadPart, bytes.size() - 2) << "the caller's stream stands after the image";
        if (source)
            *source = stream;
        return image;
    }
};

} // namespace

TEST_F(ImageTest, ReportsWhatTheDecoderFound)
{
    auto image = LoadPng(7, 5, false);
    VARIANT_BOOL empty = VARIANT_TRUE;
    // The answer comes twice, as S_FALSE and as VARIANT_FALSE; other tests here pass null and go
    // by the HRESULT alone.
    EXPECT_EQ(image->get_IsEmpty(&empty), S_FALSE);
    EXPECT_EQ(empty, VARIANT_FALSE);
    double width = 0, height = 0, x = 0, y = 0;
    EXPECT_EQ(image->GetSize(&width, nullptr), S_OK);
    EXPECT_EQ(image->GetSize(nullptr, &height), S_OK);
    EXPECT_EQ(image->GetResolution(&x, &y), S_OK);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 5);
    EXPECT_EQ(x, 96.0); // libpng writes no resolution
    ComPtr<IUnknown> decoder;
    EXPECT_EQ(image->get_Decoder(decoder.Put()), S_OK);
    EXPECT_TRUE(Kw::QueryAs<IZNTImageDecoder>(decoder.Get()));
    EXPECT_FALSE(image->IsInternalFormat());
}

TEST_F(ImageTest, PersistedFormRoundTripsWithItsLayout)
{
    auto image = LoadPng(4, 3, false);
    ULONGLONG encoded = 0;
    image->get_EncodedSize(&encoded);
    image->put_IsPremultiplied(VARIANT_TRUE);

    ComPtr<IStream> saved = StreamOf({});
    ASSERT_EQ(image->ItemSave(saved.Get(), TRUE), S_OK);
    const auto bytes = BytesOf(saved.Get());
    // The 69 extra bytes are the 49-byte header, a 4-byte marker, a 4-byte blob id, the 8-byte
    // blob size and 4 more that these checks do not decode.
    ASSERT_EQ(bytes.size(), 69 + encoded);
    std::uint64_t headerSize = 0, dataSize = 0, blobSize = 0;
    std::memcpy(&headerSize, &bytes[0], 8);
    std::memcpy(&dataSize, &bytes[8], 8);
    std::memcpy(&blobSize, &bytes[57], 8);
    EXPECT_EQ(headerSize, 49u);
    EXPECT_EQ(dataSize, encoded);
    EXPECT_EQ(bytes[16], 1 | 2); // no explicit colour space, premultiplied
    // LoadPng passed the key in lower case; the saved name is in capitals. It starts at byte 17,
    // after two 8-byte sizes and the flag byte.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(&bytes[17]), 3), u"PNG");
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 49, bytes.begin() + 57),
        (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0x00, 4, 0, 0, 0}));
    // The blob size counts its own 8 bytes along with the encoded data.
    EXPECT_EQ(blobSize, encoded + 8);
    EXPECT_EQ(image->IsDirty(), S_FALSE);

    saved->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    auto loaded = ComPtr<ZNTImage>::Adopt(new ZNTImage());
    ASSERT_EQ(loaded->ItemLoad(saved.Get()), S_OK);
    double width = 0;
    loaded->GetSize(&width, nullptr);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(loaded->get_IsPremultiplied(nullptr), S_OK);
}

TEST_F(ImageTest, DamagedPersistedFormsLeaveAnEmptyImage)
{
    auto image = LoadPng(2, 2, false);
    ComPtr<IStream> saved = StreamOf({});
    ASSERT_EQ(image->ItemSave(saved.Get(), FALSE), S_OK);
    const auto good = BytesOf(saved.Get());

    // Each case gets a fresh copy, so damage does not add up. The copy never grows: offset plus
    // patch length must stay within it.
    auto patched = [&](std::size_t offset, std::vector<std::uint8_t> bytes) {
        auto copy = good;
        std::copy(bytes.begin(), bytes.end(), copy.begin() + static_cast<std::ptrdiff_t>(offset));
        return copy;
    };
    // Offsets follow the layout checked above. Byte 47 starts the last UTF-16 unit of the header,
    // so writing x there removes the final terminator; a blob size of 8 leaves no encoded bytes;
    // 60 bytes end inside the blob size field.
    const struct
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        HRESULT expected;
    } cases[] = {
        {"header below its minimum", patched(0, {48}), ZNT_E_INVALID_STREAM_DATA},
        {"type name without terminator", patched(47, {'x', 0}), ZNT_E_INVALID_STREAM_DATA},
        {"wrong marker", patched(49, {0xFE}), ZNT_E_INVALID_STREAM_DATA},
        {"wrong blob id", patched(53, {5}), ZNT_E_INVALID_STREAM_DATA},
        {"empty blob", patched(57, {8, 0, 0, 0, 0, 0, 0, 0}), E_FAIL},
        {"cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 60), E_FAIL},
        {"not an image", patched(65, {0, 0, 0, 0}), ZNT_E_NO_IMAGE_DECODER},
    };
    for (const auto& c : cases) {
        auto stream = StreamOf(c.bytes);
        // Starts with a picture in it, so being empty afterwards shows that the failed load
        // dropped the old content.
        auto loaded = LoadPng(2, 2, false);
        const HRESULT hr = loaded->ItemLoad(stream.Get());
        EXPECT_TRUE(FAILED(hr)) << c.what;
        // E_FAIL in the table stands for any failure; other codes must match exactly.
        if (c.expected != E_FAIL) {
            EXPECT_EQ(hr, c.expected) << c.what;
        }
        EXPECT_EQ(loaded->get_IsEmpty(nullptr), S_OK) << c.what;
    }
}

TEST_F(ImageTest, CloneReadsTheSameBytesThroughItsOwnDecoder)
{
    ComPtr<IStream> source;
    auto image = LoadPng(6, 2, true, &source);
    ComPtr<IZNTImage> clone;
    ASSERT_EQ(image->Clone(clone.Put()), S_OK);
    // The original goes first, so the clone cannot lean on it for the bytes read below.
    image.Reset();
    // The clone keeps reading the caller's bytes through its own clone of the stream.
    auto copy = StreamOf({});
    ULONGLONG size = 0;
    clone->get_EncodedSize(&size);
    EXPECT_EQ(clone->SaveEncoded(copy.Get()), S_OK);
    auto expected = PngBytes(6, 2);
    // The caller's stream still has its five padding bytes; none of them may reach the copy.
    EXPECT_EQ(BytesOf(copy.Get()), expected);
    EXPECT_EQ(size, expected.size());
}

TEST_F(ImageTest, EmptyImageSavesNothing)
{
    auto image = ComPtr<ZNTImage>::Adopt(new ZNTImage());
    auto stream = StreamOf({});
    EXPECT_EQ(image->SavePersisted(stream.Get()), S_FALSE);
    EXPECT_TRUE(BytesOf(stream.Get()).empty());
    BSTR path = SysAllocString(u"/nonexistent/never-written.png");
    // The directory does not exist, so S_OK means that an empty image does not try to write.
    EXPECT_EQ(image->SaveToFile(path), S_OK);
    SysFreeString(path);
    EXPECT_EQ(image->LoadFromFile(nullptr, VARIANT_FALSE), ZNT_E_EMPTY_FILE_NAME);
    EXPECT_EQ(image->putref_ColorSpace(nullptr, 1), ZNT_E_INVALID_OPERATION);
}
