/*
 * Exercises the image decoders, the PNG encoder and the codec registration by passing bytes
 * through in-memory streams and comparing pixels or result codes. Input files come from cairo,
 * from libjpeg or from a hand-built header, and Decode drives the chosen decoder through its whole
 * call sequence. Encoded PNGs are read back with libpng itself, so an error shared by this
 * library's own encoder and decoder could not cancel out. The damaged inputs go the same way, and
 * a failure at whichever step comes back as the result of Decode.
 */
#include "MemoryStream.h"

#include <KwCore/ComPtr.h>
#include <KwCore/Creation.h>
#include <KwCore/Status.h>
#include <ZNTErrors.h>
#include <ZNTIdentifiers.h>
#include <ZNTImageCodecs.h>
#include <codecs/Codecs.h>

#include <cairo.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace {

using Kw::ComPtr;

// What Decode hands back: the header as the decoder reported it, and the rows of all bands joined
// top to bottom, with header.stride bytes for each row.
struct Decoded
{
    ZNT_BitmapHeader header{};
    std::vector<std::uint8_t> rows;
};

// Runs a decoder over bytes the way the library does: initialise, header, bands.
HRESULT Decode(REFCLSID classId, std::vector<std::uint8_t> bytes, Decoded& out)
{
    ComPtr<IZNTImageDecoder> decoder;
    RETURN_IF_FAILED(codecs::CreateImageDecoder(classId, IID_IZNTImageDecoder, decoder.PutVoid()));
    auto stream = Kw::MakeObject<test::MemoryStream>(std::move(bytes));
    // The size is announced before Initialize, which receives only the stream.
    RETURN_IF_FAILED(decoder->SetDataSize(stream->Bytes().size()));
    RETURN_IF_FAILED(decoder->Initialize(stream.Get()));
    ComPtr<IUnknown> frame;
    RETURN_IF_FAILED(decoder->GetFrame(frame.Put()));
    auto source = Kw::QueryAs<IZNTRasterSource>(frame.Get());
    if (!source)
        return E_NOINTERFACE;
    RETURN_IF_FAILED(source->ReadHeader(64, &out.header));
    // Two objects are in play: the header comes from the frame, while the bands come from the
    // decoder, asked here for its raster interface.
    auto raster = decoder.As<IZNTRasterDecoder>();
    RETURN_IF_FAILED(raster->BeginDecode());
    // Sized once from the header, so each band can be read straight into its place. A 37 by 21
    // image with a stride of 148 needs 3108 bytes.
    out.rows.resize(static_cast<std::size_t>(out.header.stride * out.header.height));
    std::size_t offset = 0;
    for (;;) {
        ComPtr<IUnknown> band;
        ULONG rows = 0;
        const HRESULT hr = raster->DecodeNextBand(band.Put(), &rows);
        RETURN_IF_FAILED(hr);
        // S_FALSE is a success code, so the failure check above lets it through. It marks the end
        // of the bands and has to be tested before the band is used.
        if (hr == S_FALSE)
            break;
        auto reader = Kw::QueryAs<ISequentialStream>(band.Get());
        const auto size = static_cast<ULONG>(rows * out.header.stride);
        ULONG read = 0;
        RETURN_IF_FAILED(reader->Read(out.rows.data() + offset, size, &read));
        // A stream may report success and still deliver fewer bytes than asked, so the count is
        // compared as well.
        if (read != size)
            return E_FAIL;
        offset += size;
    }
    // A decoder that stops early without an error is caught here: the bands have to add up to
    // exactly stride times height.
    return offset == out.rows.size() ? S_OK : E_FAIL;
}

// Write callback for cairo, which may call it several times for one file. The closure is the
// vector that CairoPng passes in, and each call appends to it.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// A PNG written by cairo: opaque pixels whose colour encodes their position.
std::vector<std::uint8_t> CairoPng(int width, int height, cairo_format_t format = CAIRO_FORMAT_ARGB32)
{
    cairo_surface_t* surface = cairo_image_surface_create(format, width, height);
    auto* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // cairo pixels are native 32-bit words with alpha on top, then red, green and blue. At
            // x = 40, y = 2 red is 280 % 256 = 24, green 26 and blue 42, giving 0xFF181A2A. With
            // full alpha, cairo's premultiplied colours equal the plain ones, so the tests can
            // compare exact values.
            const std::uint32_t pixel = 0xFF000000u | (x * 7 % 256) << 16 | (y * 13 % 256) << 8 | ((x + y) % 256);
            std::memcpy(data + y * stride + x * 4, &pixel, 4);
        }
    // cairo has to be told that the pixels were changed behind its back before it uses the surface
    // again.
    cairo_surface_mark_dirty(surface);
    std::vector<std::uint8_t> bytes;
    cairo_surface_write_to_png_stream(surface, AppendBytes, &bytes);
    cairo_surface_destroy(surface);
    return bytes;
}

// Read position in a borrowed byte vector. It has to outlive the libpng read that uses it.
struct PngBytes
{
    const std::vector<std::uint8_t>* bytes;
    std::size_t position = 0;
};

std::vector<std::vector<std::uint8_t>> ReadPngRows(const std::vector<std::uint8_t>& bytes)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngBytes source{&bytes};
    png_set_read_fn(png, &source, [](png_structp p, png_bytep data, png_size_t length) {
        auto* from = static_cast<PngBytes*>(png_get_io_ptr(p));
        std::memcpy(data, from->bytes->data() + from->position, length);
        from->position += length;
    });
    // The identity transform leaves samples as stored in the file, so the caller sees PNG channel
    // order and big-endian 16-bit values.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    std::vector<std::vector<std::uint8_t>> rows;
    png_bytepp pointers = png_get_rows(png, info);
    // The row pointers belong to libpng and are freed with the read struct below, so the rows are
    // copied out first.
    for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y)
        rows.emplace_back(pointers[y], pointers[y] + png_get_rowbytes(png, info));
    png_destroy_read_struct(&png, &info, nullptr);
    return rows;
}

} // namespace

TEST(PngDecoder, ReadsCairoPixelsAsBlueGreenRedAlpha)
{
    for (const auto format : {CAIRO_FORMAT_ARGB32, CAIRO_FORMAT_RGB24}) {
        Decoded image;
        ASSERT_EQ(Decode(CLSID_ZNTPngDecoder, CairoPng(37, 21, format), image), S_OK);
        EXPECT_EQ(image.header.width, 37);
        EXPECT_EQ(image.header.height, 21);
        EXPECT_EQ(image.header.stride, 37 * 4);
        EXPECT_EQ(image.header.format, ZNTBitmapFormatDevice);
        EXPECT_EQ(image.header.colorType, tovuZNTColorSpaceTypeRGB);
        EXPECT_EQ(image.header.precision, tovuZNTColorPrecisionType8bit);
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 37; ++x) {
                // Rows have no padding, so pixel (5, 1) starts at byte (37 + 5) * 4 = 168 and
                // should hold 6, 13, 35, 255. In row 20 green wraps: 260 % 256 = 4.
                const std::uint8_t* p = &image.rows[static_cast<std::size_t>(y * 37 + x) * 4];
                ASSERT_EQ(p[0], (x + y) % 256);
                ASSERT_EQ(p[1], y * 13 % 256);
                ASSERT_EQ(p[2], x * 7 % 256);
                ASSERT_EQ(p[3], 255);
            }
    }
}

TEST(PngDecoder, RefusesForeignTruncatedAndHugeFiles)
{
    // The first half still holds the signature and the header, so the decoder cannot refuse this
    // file as foreign.
    auto truncated = CairoPng(64, 64);
    truncated.resize(truncated.size() / 2);
    Decoded image;
    EXPECT_TRUE(FAILED(Decode(CLSID_ZNTPngDecoder, truncated, image)));
    EXPECT_TRUE(FAILED(Decode(CLSID_ZNTPngDecoder, {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, image)));

    // A valid signature and header chunk claiming 2^30 x 2^30 pixels.
    auto huge = CairoPng(1, 1);
    // Width and height are big-endian and start at byte 16, after 8 bytes of signature, 4 of chunk
    // length and 4 of chunk type.
    const std::uint8_t dimensions[8] = {0x40, 0, 0, 0, 0x40, 0, 0, 0};
    std::memcpy(huge.data() + 16, dimensions, 8);
    EXPECT_TRUE(FAILED(Decode(CLSID_ZNTPngDecoder, huge, image)));
}

TEST(PngEncoder, WritesWhatLibpngReadsBack)
{
    for (const auto precision : {tovuZNTColorPrecisionType8bit, tovuZNTColorPrecisionType16bit}) {
        // The precision constant is used directly as the number of bytes per channel.
        const LONG width = 5, height = 70, bytes = precision;
        ComPtr<IZNTPngEncoder> setup;
        ASSERT_EQ(codecs::CreatePngEncoder(IID_IZNTPngEncoder, setup.PutVoid()), S_OK);
        ASSERT_EQ(setup->Initialize(width, height, tovuZNTColorSpaceTypeRGB, precision), S_OK);
        // The setup and encoding interfaces belong to the same object, and Initialize has to fix
        // the image size before tiles arrive.
        auto encoder = setup.As<IZNTRasterEncoder>();
        auto output = Kw::MakeObject<test::MemoryStream>();
        ASSERT_EQ(encoder->AttachOutput(output.Get()), S_OK);

        // Two bands of 64 and 6 rows; channel c of pixel (x, y) is a known function.
        auto value
            = [&](LONG x, LONG y, int c) { return static_cast<std::uint32_t>((x * 31 + y * 17 + c * 50) % 256) * 257; };
        for (const auto& [first, count] : {std::pair{0, 64}, std::pair{64, 6}}) {
            std::vector<std::uint8_t> band(static_cast<std::size_t>(width * 4 * bytes * count));
            for (LONG y = 0; y < count; ++y)
                for (LONG x = 0; x < width; ++x)
                    for (int c = 0; c < 4; ++c) {
                        // Multiplying by 257 repeats a byte in both halves of a 16-bit value, so
                        // one expected value serves both depths: 50 becomes 12850, or 0x3232, of
                        // which the 8-bit case stores 0x32. Adding first makes the second band
                        // continue the pattern at row 64 instead of starting again.
                        const std::uint32_t v = value(x, first + y, c);
                        std::uint8_t* at = &band[static_cast<std::size_t>(((y * width + x) * 4 + c) * bytes)];
                        if (bytes == 1)
                            at[0] = static_cast<std::uint8_t>(v >> 8);
                        else
                            std::memcpy(at, &v, 2);
                    }
            auto pixels = Kw::MakeObject<test::MemoryStream>(std::move(band));
            ASSERT_EQ(encoder->EncodeTile(pixels.Get(), width, count, width * 4 * bytes), S_OK);
        }
        // Detaching finishes the file, so it has to come before the bytes are read back.
        ASSERT_EQ(encoder->DetachOutput(), S_OK);

        // libpng's own reader, untransformed: red, green, blue, alpha, big-endian at 16 bits.
        const auto rows = ReadPngRows(output->Bytes());
        ASSERT_EQ(rows.size(), 70u);
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c) {
                    // Swaps blue and red: c = 0 is looked up in channel 2 and c = 2 in channel 0,
                    // while green and alpha stay put.
                    const int channel = c == 3 ? 3 : 2 - c; // ours are blue, green, red, alpha
                    const std::uint8_t* at
                        = &rows[static_cast<std::size_t>(y)][static_cast<std::size_t>((x * 4 + channel) * bytes)];
                    // Widens an 8-bit sample to the 16-bit scale of value, so 0x32 becomes 12850
                    // again.
                    const std::uint32_t read = bytes == 1 ? at[0] * 257u : (at[0] << 8 | at[1]);
                    ASSERT_EQ(read, value(x, y, c)) << precision << " " << x << "," << y << " " << c;
                }
    }
}

TEST(PngEncoder, ReportsEveryFailedWrite)
{
    // Two tiles of a small image, so that the header, the image data and the end are
    // written at different times.
    const auto encode = [](test::MemoryStream& output) -> HRESULT {
        ComPtr<IZNTPngEncoder> setup;
        RETURN_IF_FAILED(codecs::CreatePngEncoder(IID_IZNTPngEncoder, setup.PutVoid()));
        RETURN_IF_FAILED(setup->Initialize(3, 4, tovuZNTColorSpaceTypeRGB, tovuZNTColorPrecisionType8bit));
        auto encoder = setup.As<IZNTRasterEncoder>();
        HRESULT hr = encoder->AttachOutput(&output);
        // The 3 by 4 image goes out as two tiles of 2 rows, each 2 * 12 = 24 bytes. The loop stops
        // at the first error.
        for (int tile = 0; tile < 2 && SUCCEEDED(hr); ++tile) {
            auto pixels = Kw::MakeObject<test::MemoryStream>(std::vector<std::uint8_t>(24, 0x80));
            hr = encoder->EncodeTile(pixels.Get(), 3, 2, 12);
        }
        // DetachOutput is called even after a failed tile. The earlier error wins; otherwise the
        // result of detaching counts, because a write may fail only when the end of the file is
        // written.
        const HRESULT detached = encoder->DetachOutput();
        return FAILED(hr) ? hr : detached;
    };
    // The encode lambda is run by the helper against outputs whose writes fail. Whatever it
    // returns names runs that still reported success, so it has to be empty.
    const auto successes = test::SuccessesDespiteFailedWrites(encode);
    EXPECT_TRUE(successes.empty()) << testing::PrintToString(successes);
}

TEST(PngEncoder, RefusesWhatPngCannotHoldAndBadTiles)
{
    ComPtr<IZNTPngEncoder> setup;
    ASSERT_EQ(codecs::CreatePngEncoder(IID_IZNTPngEncoder, setup.PutVoid()), S_OK);
    // A refused Initialize must leave the encoder usable, since the same object is initialised
    // properly two lines further on.
    EXPECT_EQ(setup->Initialize(4, 4, tovuZNTColorSpaceTypeCMYK, tovuZNTColorPrecisionType8bit), E_INVALIDARG);
    EXPECT_EQ(setup->Initialize(0, 4, tovuZNTColorSpaceTypeRGB, tovuZNTColorPrecisionType8bit), E_INVALIDARG);
    ASSERT_EQ(setup->Initialize(4, 4, tovuZNTColorSpaceTypeRGB, tovuZNTColorPrecisionType8bit), S_OK);
    auto encoder = setup.As<IZNTRasterEncoder>();
    auto output = Kw::MakeObject<test::MemoryStream>();
    ASSERT_EQ(encoder->AttachOutput(output.Get()), S_OK);
    // Exactly one full image: 4 pixels * 4 channels * 4 rows = 64 bytes.
    auto pixels = Kw::MakeObject<test::MemoryStream>(std::vector<std::uint8_t>(64));
    EXPECT_EQ(encoder->EncodeTile(pixels.Get(), 2, 4, 16), E_INVALIDARG); // narrower than the image
    EXPECT_EQ(encoder->EncodeTile(pixels.Get(), 4, 5, 16), E_INVALIDARG); // more rows than it has
    EXPECT_EQ(encoder->EncodeTile(pixels.Get(), 4, 4, 8), E_INVALIDARG); // stride below a row
    EXPECT_EQ(encoder->DetachOutput(), E_FAIL); // nothing complete was written
}

namespace {

// Lays out a file as a 64-byte header followed by extraBytes of payload. Each payload byte holds
// its own file offset, so the first is 64 and a shifted read shows at once.
std::vector<std::uint8_t> ZntbImage(ZNT_BitmapHeader header, std::size_t extraBytes)
{
    std::vector<std::uint8_t> bytes(64 + extraBytes);
    std::memcpy(bytes.data(), &header, 64);
    for (std::size_t i = 64; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i);
    return bytes;
}

// A header for RGB device pixels with one byte per channel, hence 4 bytes per pixel. Nothing is
// checked here, so tests can pass impossible sizes on purpose.
ZNT_BitmapHeader DeviceHeader(std::int64_t width, std::int64_t height, std::int64_t stride)
{
    ZNT_BitmapHeader h{};
    std::memcpy(h.magic, kZNTBitmapMagic, 4);
    h.format = ZNTBitmapFormatDevice;
    h.precision = 1;
    h.one = 1;
    h.colorType = tovuZNTColorSpaceTypeRGB;
    h.width = width;
    h.height = height;
    h.stride = stride;
    return h;
}

} // namespace

TEST(ZntbDecoder, DeliversStoredRowsAndRefusesDamagedHeaders)
{
    Decoded image;
    ASSERT_EQ(Decode(CLSID_ZNTZntbDecoder, ZntbImage(DeviceHeader(3, 2, 12), 24), image), S_OK);
    // Rows come back as stored: 24 bytes running from 64 to 87.
    for (std::size_t i = 0; i < 24; ++i)
        ASSERT_EQ(image.rows[i], 64 + i);

    ZNT_BitmapHeader wrongMagic = DeviceHeader(3, 2, 12);
    wrongMagic.magic[0] = 'X';
    ZNT_BitmapHeader badPrecision = DeviceHeader(3, 2, 12);
    badPrecision.precision = 3;
    ZNT_BitmapHeader badType = DeviceHeader(3, 2, 12);
    badType.colorType = 9;
    // Apart from the short header and the overflow, each case departs from the accepted 3 by 2
    // image in one respect, so the expected code points at that check. Unrecognised files give one
    // code, bad contents another. In the overflow case the stride of 2^42 is exactly 4 bytes for
    // each of 2^40 pixels, so the row check holds and only stride times height, 2^82, exceeds 64
    // bits.
    const struct
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        HRESULT expected;
    } cases[] = {
        {"short header", std::vector<std::uint8_t>(40), ZNT_E_INVALID_RECORDED_FILE},
        {"wrong magic", ZntbImage(wrongMagic, 24), ZNT_E_INVALID_RECORDED_FILE},
        {"precision", ZntbImage(badPrecision, 24), ZNT_E_INVALID_STREAM_DATA},
        {"colour type", ZntbImage(badType, 24), ZNT_E_INVALID_STREAM_DATA},
        {"zero width", ZntbImage(DeviceHeader(0, 2, 12), 24), ZNT_E_INVALID_STREAM_DATA},
        {"negative height", ZntbImage(DeviceHeader(3, -2, 12), 24), ZNT_E_INVALID_STREAM_DATA},
        {"stride below a row", ZntbImage(DeviceHeader(3, 2, 8), 24), ZNT_E_INVALID_STREAM_DATA},
        {"rows missing", ZntbImage(DeviceHeader(3, 2, 12), 23), ZNT_E_INVALID_STREAM_DATA},
        {"overflowing size", ZntbImage(DeviceHeader(INT64_C(1) << 40, INT64_C(1) << 40, INT64_C(1) << 42), 24),
            ZNT_E_INVALID_STREAM_DATA},
        {"palette on device pixels", ZntbImage(DeviceHeader(3, 2, 12), 28), ZNT_E_INVALID_STREAM_DATA},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decode(CLSID_ZNTZntbDecoder, c.bytes, image), c.expected) << c.what;
}

namespace {

// Compresses an image in which every pixel is the same: the channels are 40, 100, 160 and, with
// four components, 220. Flat colour leaves little for JPEG to lose.
std::vector<std::uint8_t> LibjpegFile(int width, int height, int components, J_COLOR_SPACE space)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, libjpeg allocates the memory itself and leaves it to the caller
    // to free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = space;
    // The defaults depend on in_color_space, so that is set first. They also choose a quality, so
    // the call to jpeg_set_quality has to follow.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width * components));
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width * components; ++x)
            row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(40 + (x % components) * 60);
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    // The buffer and size are final only after jpeg_finish_compress. Destroying the compressor
    // does not release the buffer, hence the separate free.
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

} // namespace

TEST(JpegDecoder, ReadsFlatColourAndCmykWithinQuantisation)
{
    Decoded image;
    ASSERT_EQ(Decode(CLSID_ZNTJpegDecoder, LibjpegFile(16, 8, 3, JCS_RGB), image), S_OK);
    EXPECT_EQ(image.header.colorType, tovuZNTColorSpaceTypeRGB);
    // The tolerance of 3 covers rounding in colour conversion and quantisation, while alpha is
    // added by the decoder and has to be exact.
    for (std::size_t p = 0; p < 16 * 8; ++p) {
        EXPECT_NEAR(image.rows[p * 4 + 2], 40, 3); // red
        EXPECT_NEAR(image.rows[p * 4 + 1], 100, 3);
        EXPECT_NEAR(image.rows[p * 4 + 0], 160, 3);
        EXPECT_EQ(image.rows[p * 4 + 3], 255);
    }
    // libjpeg writes CMYK with an Adobe marker, so the stored values are read as inverted inks.
    ASSERT_EQ(Decode(CLSID_ZNTJpegDecoder, LibjpegFile(8, 8, 4, JCS_CMYK), image), S_OK);
    EXPECT_EQ(image.header.colorType, tovuZNTColorSpaceTypeCMYK);
    // CMYK pixels take 5 bytes in the output, with the four inks first.
    EXPECT_EQ(image.header.stride, 8 * 5);
    // Checks the first pixel only. The stored 40, 100, 160 and 220 should come out as about 215,
    // 155, 95 and 35.
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(image.rows[static_cast<std::size_t>(c)], 255 - (40 + c * 60), 3) << c;

    auto truncated = LibjpegFile(64, 64, 3, JCS_RGB);
    truncated.resize(300);
    EXPECT_TRUE(FAILED(Decode(CLSID_ZNTJpegDecoder, truncated, image)));
}

TEST(CodecRegistration, PutsTheDecodersInTheirCategoryAndTheEncoderInTheTable)
{
    // Registration comes first, because both the category listing and the creation by class id
    // below depend on it.
    ASSERT_EQ(codecs::RegisterCodecClasses(), S_OK);
    CategoryMgr decoders(CATID_ZNTImageDecoders);
    std::vector<std::string> mimeTypes;
    for (;;) {
        ComPtr<IZNTImageDecoderType> decoder;
        CLSID classId{};
        // Anything but S_OK ends the listing, errors included. An early stop still fails the test,
        // because the list below would be too short.
        if (decoders.CreateNext(1, IID_IZNTImageDecoderType, decoder.PutVoid(), &classId) != S_OK)
            break;
        char buffer[128];
        ULONG length = 0;
        ASSERT_EQ(decoder->GetMimeType(sizeof buffer, buffer, &length), S_OK);
        // Built from the reported length, so it does not rely on a terminating zero.
        mimeTypes.emplace_back(buffer, length);
    }
    // Compares order as well as content, so adding a decoder to the category or reordering the
    // registration means changing this list.
    EXPECT_EQ(mimeTypes, (std::vector<std::string>{"image/x-tovu-zntb", "image/png", "image/jpeg"}));

    ComPtr<IZNTPngEncoder> encoder;
    // The encoder is absent from the decoder list and is reached by its class id instead.
    EXPECT_EQ(KwCreateInstance(CLSID_ZNTPngEncoder, nullptr, 1, IID_IZNTPngEncoder, encoder.PutVoid()), S_OK);
    EXPECT_TRUE(encoder);
}
