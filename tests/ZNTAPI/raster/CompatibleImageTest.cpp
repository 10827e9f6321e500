/*
 * Drives images from encoded bytes to canvas pixels and compares those pixels with values computed
 * in the test. The usual path is to build an image in memory, load it, realise it for a canvas as
 * a compatible image or a texture brush, draw, and read the canvas back; SetFirstTile comes before
 * any drawing. Pixels read from the default canvas are blue, green, red, alpha with colour
 * premultiplied, whereas the PNG sources are straight red, green, blue, alpha. A fake decoder
 * bypasses the file formats to feed claims and data that disagree. Tiling is checked against the
 * same picture held in one tile and against a computed bit pattern.
 */
#include "raster/CompatibleImage.h"
#include "ImageFixture.h"
#include "RasterFixture.h"

#include <KwCore/ComObject.h>
#include <ZNTImage.h>
#include <ZNTStreams.h>

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace RasterTest;
using Kw::ComPtr;

namespace {

// A 4 x 3 opaque PNG whose pixel (x, y) is (red 60x, green 80y, blue 200), written by libpng.
std::vector<std::uint8_t> TestPng()
{
    // This is libpng's simplified API. The largest samples are 60 × 3 = 180 and 80 × 2 = 160, so
    // the narrowing casts below lose nothing.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 4;
    image.height = 3;
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            pixels.insert(
                pixels.end(), {static_cast<std::uint8_t>(60 * x), static_cast<std::uint8_t>(80 * y), 200, 255});
    // The first call has no buffer and only computes the size; the second writes into a buffer of
    // that size. A row stride of 0 lets libpng derive it from width and format, which matches the
    // tightly packed pixels.
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<std::uint8_t> bytes(size);
    png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr);
    return bytes;
}

// A 2 x 2 RGBA PNG of the given texels, written by libpng.
std::vector<std::uint8_t> TwoByTwoPng(const std::uint8_t (&texels)[16])
{
    return PngOf(2, 2, texels);
}

// A decoder that reports a header and delivers rows as told.
class FakeDecoder final : public Kw::ComObject<FakeDecoder, IZNTRasterDecoder, IZNTRasterSource>
{
public:
    // The header is what the decoder claims; the fields below are what it delivers. They are
    // independent, so a test can make them contradict each other. Set them before decoding starts.
    ZNT_BitmapHeader header{};
    std::int64_t rowsDelivered = 0; // rows of the one band
    ULONG rowBytesDelivered = 0; // bytes each row read delivers
    std::vector<BYTE> palette; // blue, green, red, alpha entries

    struct Band final : Kw::ComObject<Band, ISequentialStream>
    {
        ULONG bytes = 0;
        // Nothing is consumed: a call delivers up to `bytes` bytes of 0x80 however often it is
        // made, so one Read stands for one row. With bytes = 7 and a request for 12, it returns 7
        // and still S_OK; the reader has to notice the shortfall from the count.
        HRESULT Read(void* data, ULONG count, ULONG* read) override
        {
            const ULONG n = std::min(count, bytes);
            std::memset(data, 0x80, n);
            *read = n;
            return S_OK;
        }
        HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    };

    HRESULT GetFrame(IUnknown** frame) override
    {
        *frame = static_cast<IZNTRasterSource*>(this);
        // The caller receives its own reference to this same object, which serves as both decoder
        // and frame.
        AddRef();
        return S_OK;
    }
    HRESULT get_BandCount(ULONG* count) override
    {
        *count = 1;
        return S_OK;
    }
    HRESULT BeginDecode() override
    {
        // Rearms the single band, so the same decoder can be run again.
        m_bDone = false;
        return S_OK;
    }
    HRESULT DecodeNextBand(IUnknown** band, ULONG* rows) override
    {
        *band = nullptr;
        *rows = 0;
        // The outputs are cleared first, so the end of the data is S_FALSE with a null band and
        // zero rows.
        if (m_bDone)
            return S_FALSE;
        m_bDone = true;
        // Detach passes the creation reference on to the caller, so no AddRef is needed. The byte
        // count has to be set before that, while the smart pointer still holds the band.
        auto made = Kw::MakeObject<Band>();
        made->bytes = rowBytesDelivered;
        *rows = static_cast<ULONG>(rowsDelivered);
        *band = static_cast<ISequentialStream*>(made.Detach());
        return S_OK;
    }
    HRESULT get_DataSize(ULONGLONG* size) override
    {
        *size = 0;
        return S_OK;
    }
    HRESULT get_PixelFormat(LONG* format) override
    {
        *format = header.format;
        return S_OK;
    }
    HRESULT GetColorType(tovuZNTColorSpaceType* type, LONG*) override
    {
        *type = static_cast<tovuZNTColorSpaceType>(header.colorType);
        return S_OK;
    }
    HRESULT GetPalette(LONG* byteSize, void** entries, LONG* count) override
    {
        *entries = nullptr;
        *byteSize = *count = 0;
        // Without a palette the answer is S_FALSE, with null entries and zero counts already
        // written.
        if (palette.empty())
            return S_FALSE;
        *entries = CoTaskMemAlloc(palette.size());
        // The copy lives in COM task memory, which the receiver releases with CoTaskMemFree. Four
        // bytes make an entry, so 8 palette bytes are reported as 2 entries.
        std::memcpy(*entries, palette.data(), palette.size());
        *byteSize = static_cast<LONG>(palette.size());
        *count = static_cast<LONG>(palette.size() / 4);
        return S_OK;
    }
    HRESULT ReadHeader(ULONG size, ZNT_BitmapHeader* out) override
    {
        // The size is tested before the output is touched, so a refused call leaves the caller's
        // header as it was.
        if (size != 64)
            return E_INVALIDARG;
        *out = header;
        return S_OK;
    }
    // Declaring the samples straight obliges the image to multiply colour by alpha itself, which
    // the expected 0x40 further down relies on.
    HRESULT get_IsPremultiplied(VARIANT_BOOL* premultiplied) override
    {
        *premultiplied = VARIANT_FALSE;
        return S_OK;
    }

private:
    bool m_bDone = false;
};

} // namespace

TEST(CompatibleImage, ScalesItsPixelsOntoTheDestination)
{
    RasterFixture f(16, 12);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    auto image = LoadImage(f, TestPng());
    ComPtr<IZNTCompatibleImage> compatible;
    ASSERT_EQ(f.canvas->CreateCompatibleImage(image.Get(), nullptr, nullptr, VARIANT_FALSE, compatible.Put()), S_OK);
    double width = 0, height = 0;
    ASSERT_EQ(compatible->GetSize(&width, &height), S_OK);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 3);

    // Columns 1..3 and rows 0..2 of the image, twice as large, at (4, 2).
    Kestrum::DRect destination(4, 2, 10, 8);
    ASSERT_EQ(f.canvas->DrawCompatibleImage(compatible.Get(), 1, 0, 3, 3, &destination, tovuZNTTextureFilter{}), S_OK);
    int w = 0, h = 0;
    const auto pixels = f.Pixels(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are packed without padding here, so the offset follows from width and 4 bytes
            // per pixel.
            const BYTE* p = &pixels[(y * w + x) * 4];
            const bool inside = x >= 4 && x < 10 && y >= 2 && y < 8;
            ASSERT_EQ(p[3], inside ? 255 : 0) << x << ", " << y;
            if (!inside)
                continue;
            // Goes back from canvas to source: destination pixel (9, 7) belongs to image pixel (1
            // + 5 / 2, 5 / 2) = (3, 2), the bottom right one. Integer division gives both canvas
            // pixels of a doubled one the same source.
            const int imageX = 1 + (x - 4) / 2, imageY = (y - 2) / 2;
            EXPECT_EQ(p[0], 200) << x << ", " << y;
            EXPECT_EQ(p[1], 80 * imageY) << x << ", " << y;
            EXPECT_EQ(p[2], 60 * imageX) << x << ", " << y;
        }

    // The source rectangle must lie inside the image.
    EXPECT_EQ(f.canvas->DrawCompatibleImage(compatible.Get(), 2, 0, 3, 3, &destination, tovuZNTTextureFilter{}),
        ZNT_E_VALUE_OUT_OF_RANGE);
    // Another canvas of another layout cannot draw it.
    RasterFixture other(16, 12, [](ZNT::ZNTRasterizerSetup& setup, IZNTEngine&) {
        EXPECT_EQ(setup.put_ColorSpaceType(tovuZNTColorSpaceTypeCMYK), S_OK);
    });
    ASSERT_EQ(other.canvas->SetFirstTile(nullptr), S_OK);
    EXPECT_EQ(other.canvas->DrawCompatibleImage(compatible.Get(), 0, 0, 4, 3, &destination, tovuZNTTextureFilter{}),
        ZNT_E_INCOMPATIBLE_IMAGE);
}

TEST(CompatibleImage, RefusesWhatADecoderClaimsButCannotHold)
{
    RasterFixture f(8, 8);
    ComPtr<IZNTColorManagement> management;
    ASSERT_EQ(f.engine->get_ColorManagement(management.Put()), S_OK);
    ComPtr<IZNTColorSpace> rgb;
    ASSERT_EQ(management->QueryEmbeddedColorSpace(tovuZNTColorSpaceTypeRGB, rgb.Put()), S_OK);
    // Source and destination are the same colour space, so the expected values follow from the
    // decoder's bytes and alpha alone.
    ZNT::CompatibleImageTarget target;
    ASSERT_EQ(
        management->CreateColorTransformation(rgb.Get(), rgb.Get(), tovuZNTColorRenderingIntentRelativeColorimetric,
            VARIANT_FALSE, tovuZNTColorConversionRuleByColorModel, tovuZNTColorTransformQualityNone,
            target.transformation.Put()),
        S_OK);

    // Only the geometry varies between cases. A row of 3 pixels at 4 bytes needs 12 bytes, the
    // stride of the sound case.
    const auto header = [](std::int64_t width, std::int64_t height, std::int64_t stride) {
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
    };
    const struct
    {
        // The cases fall into two groups. A header that is impossible in itself, such as a stride
        // of 11 for 12-byte rows or a width of 2 to the power 40, gives the out-of-range error. A
        // plausible header whose data does not match gives the invalid-data error.
        const char* name;
        ZNT_BitmapHeader header;
        // Must equal the header's height exactly: one row too many is refused just like one too
        // few.
        std::int64_t rows;
        ULONG rowBytes;
        HRESULT expected;
    } cases[] = {
        {"sound", header(3, 2, 12), 2, 12, S_OK},
        {"zero width", header(0, 2, 12), 2, 12, ZNT_E_VALUE_OUT_OF_RANGE},
        {"negative height", header(3, -2, 12), 2, 12, ZNT_E_VALUE_OUT_OF_RANGE},
        {"huge width", header(std::int64_t{1} << 40, 1, 12), 1, 12, ZNT_E_VALUE_OUT_OF_RANGE},
        {"stride below a row", header(3, 2, 11), 2, 11, ZNT_E_VALUE_OUT_OF_RANGE},
        {"stride beyond 32 bits", header(3, 2, std::int64_t{1} << 33), 2, 12, ZNT_E_VALUE_OUT_OF_RANGE},
        {"short rows", header(3, 2, 12), 2, 7, ZNT_E_INVALID_STREAM_DATA},
        {"missing rows", header(3, 2, 12), 1, 12, ZNT_E_INVALID_STREAM_DATA},
        {"extra rows", header(3, 2, 12), 3, 12, ZNT_E_INVALID_STREAM_DATA},
    };
    for (const auto& c : cases) {
        auto decoder = Kw::MakeObject<FakeDecoder>();
        decoder->header = c.header;
        decoder->rowsDelivered = c.rows;
        decoder->rowBytesDelivered = c.rowBytes;
        // The image is new for every case, so the empty buffer expected after a failure cannot be
        // confused with leftovers of an earlier decode.
        auto image = Kw::MakeObject<ZNT::ZNTCompatibleImage>();
        EXPECT_EQ(image->DecodeRaster(decoder.Get(), target), c.expected) << c.name;
        // Success leaves 3 × 4 × 2 = 24 bytes; a failure must leave no partly filled buffer
        // behind.
        EXPECT_EQ(image->Pixels().size(), c.expected == S_OK ? 3u * 4 * 2 : 0u) << c.name;
        if (c.expected == S_OK) {
            // Straight 0x80 everywhere, premultiplied by alpha 0x80.
            EXPECT_EQ(image->Pixels()[0], 0x40);
            EXPECT_EQ(image->Pixels()[3], 0x80);
        }
    }
}

TEST(TextureBrush, RepeatsItsImageOverTheFill)
{
    RasterFixture f(16, 16);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    // A 2 x 2 image: red, green / blue, white.
    const std::uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    auto image = LoadImage(f, TwoByTwoPng(texels));

    ComPtr<IZNTTextureBrush> brush;
    ASSERT_EQ(image->CreateTextureBrush(nullptr, nullptr, brush.Put()), S_OK);
    Kestrum::Transformation2D transform;
    ASSERT_EQ(brush->get_Transform(&transform), S_OK);
    // The default transform stretches the unit square to the image's physical size: 2 pixels at 96
    // per inch are 2 × 72 / 96 = 1.5 points.
    EXPECT_DOUBLE_EQ(transform.a, 2 * 72.0 / 96); // the image's size at its resolution, in points
    // Each texel covers 2 x 2 pixels, and the image repeats every 4.
    transform = Kestrum::Transformation2D::Scaling(4, 4);
    ASSERT_EQ(brush->put_Transform(&transform), S_OK);
    // Nearest sampling keeps texels from blending at their edges, which the exact comparison below
    // needs.
    ASSERT_EQ(brush->put_Filter(tovuZNTTextureFilterNearest), S_OK);
    ComPtr<IZNTFill> fill;
    ASSERT_EQ(f.canvas->get_Fill(fill.Put()), S_OK);
    ASSERT_EQ(fill->putref_Brush(brush.Get()), S_OK);
    auto path = f.Path();
    Kestrum::DRect rect(0, 0, 16, 16);
    ASSERT_EQ(path->AddRect(&rect), S_OK);
    ASSERT_EQ(f.canvas->DrawPath(path.Get(), tovuZNTPaintOpFill), S_OK);

    int width = 0, height = 0;
    const auto pixels = f.Pixels(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Halving gives the texel and the remainder by 2 the repeat: x = 3 falls on texel 1, x
            // = 4 on texel 0 again. The texels are red first and the canvas blue first, hence the
            // crossed indices in the comparison.
            const std::uint8_t* texel = &texels[(((y / 2) % 2) * 2 + (x / 2) % 2) * 4];
            const BYTE* p = &pixels[(y * width + x) * 4];
            ASSERT_TRUE(p[0] == texel[2] && p[1] == texel[1] && p[2] == texel[0] && p[3] == 255)
                << x << ", " << y << ": " << int{p[2]} << " " << int{p[1]} << " " << int{p[0]};
        }
}

TEST(TextureBrush, AMaterialBracketMultipliesThePaintByItsTexture)
{
    RasterFixture f(16, 16);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    // A checkerboard of white and black. Scaled to 16 × 16 a single repeat covers the canvas, so a
    // texel becomes a square of 8 × 8 pixels and the probes at 4 and 12 lie well inside the
    // squares.
    const std::uint8_t texels[16] = {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255};
    auto image = LoadImage(f, TwoByTwoPng(texels));
    ComPtr<IZNTTextureBrush> brush;
    ASSERT_EQ(image->CreateTextureBrush(nullptr, nullptr, brush.Put()), S_OK);
    const auto transform = Kestrum::Transformation2D::Scaling(16, 16);
    ASSERT_EQ(brush->put_Transform(&transform), S_OK);
    ASSERT_EQ(brush->put_Filter(tovuZNTTextureFilterNearest), S_OK);
    LONG material = -1;
    // Paint laid down between open and close is multiplied by the texture. The returned number
    // identifies the bracket and is needed to close it.
    ASSERT_EQ(f.canvas->BracketOpenMaterial(brush.Get(), tovuZNTMaterialModeDefault, &material), S_OK);
    f.FillRect(0, 0, 16, 16, f.Rgb(255, 0, 0).Get());
    ASSERT_EQ(f.canvas->BracketClose(material), S_OK);
    // This strip crosses a black square of the texture. If the bracket were still in effect, the
    // probe at (12, 1) would be black instead of blue.
    f.FillRect(0, 0, 16, 2, f.Rgb(0, 0, 255).Get());
    int width = 0, height = 0;
    const auto pixels = f.Pixels(width, height);
    const auto at = [&](int x, int y) {
        return std::vector<BYTE>(&pixels[(y * width + x) * 4], &pixels[(y * width + x) * 4] + 4);
    };
    EXPECT_EQ(at(4, 4), (std::vector<BYTE>{0, 0, 255, 255})) << "red times white";
    EXPECT_EQ(at(12, 4), (std::vector<BYTE>{0, 0, 0, 255})) << "red times black";
    EXPECT_EQ(at(4, 12), (std::vector<BYTE>{0, 0, 0, 255}));
    EXPECT_EQ(at(12, 12), (std::vector<BYTE>{0, 0, 255, 255}));
    EXPECT_EQ(at(12, 1), (std::vector<BYTE>{255, 0, 0, 255})) << "after the close the paint is plain";
}

// Images hold no spot channels: on a CMYK frame with spots they are drawn without spot ink.
TEST(CompatibleImage, DrawsOnACmykFrameWithSpotChannels)
{
    RasterFixture f(8, 6, [](ZNT::ZNTRasterizerSetup& setup, IZNTEngine&) {
        EXPECT_EQ(setup.put_ColorSpaceType(tovuZNTColorSpaceTypeCMYK), S_OK);
        EXPECT_EQ(setup.put_UseSpotColors(VARIANT_TRUE), S_OK);
        EXPECT_EQ(setup.put_SpotColorComponentCount(2), S_OK);
    });
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    auto image = LoadImage(f, TestPng());
    ComPtr<IZNTCompatibleImage> compatible;
    ASSERT_EQ(f.canvas->CreateCompatibleImage(image.Get(), nullptr, nullptr, VARIANT_FALSE, compatible.Put()), S_OK);
    Kestrum::DRect destination(0, 0, 4, 3);
    ASSERT_EQ(f.canvas->DrawCompatibleImage(compatible.Get(), 0, 0, 4, 3, &destination, tovuZNTTextureFilter{}), S_OK);
    // The flush comes before the rendered bitmap is asked for. The bitmap is then read directly,
    // since this layout is not the 4 bytes per pixel that the other tests index.
    ASSERT_EQ(f.canvas->FlushAll(1, 0), S_OK);
    const ZNT_BitmapHeader* header = nullptr;
    void* bits = nullptr;
    ASSERT_EQ(f.canvas.As<IZNTRasterCanvasFlushResult>()->GetRenderedBitmap(&header, &bits, nullptr, nullptr), S_OK);
    ASSERT_EQ(header->spot, 2);
    // A pixel has 7 bytes: four process inks, two spot channels and alpha. This is pixel (2, 1),
    // which is red 120, green 80, blue 200 in the source and so cannot come out free of ink.
    const auto* pixel = static_cast<const BYTE*>(bits) + header->stride * 1 + 2 * 7;
    EXPECT_EQ(pixel[4], 0) << "no ink in the first spot channel";
    EXPECT_EQ(pixel[5], 0) << "nor in the second";
    EXPECT_EQ(pixel[6], 255);
    EXPECT_GT(pixel[0] + pixel[1] + pixel[2] + pixel[3], 0) << "process inks";
    // Pixel (6, 5) lies outside the 4 × 3 destination and has to stay transparent.
    const auto* outside = static_cast<const BYTE*>(bits) + header->stride * 5 + 6 * 7;
    EXPECT_EQ(outside[6], 0);
}

// A tint scales premultiplied pixels: its alpha scales colour and alpha alike.
TEST(CompatibleImage, ATranslucentTintKeepsColourWithinAlpha)
{
    RasterFixture f(8, 6);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    auto image = LoadImage(f, TestPng());
    ComPtr<IZNTCompatibleImage> compatible;
    ASSERT_EQ(f.canvas->CreateCompatibleImage(
                  image.Get(), nullptr, f.Rgb(255, 255, 255, 128).Get(), VARIANT_FALSE, compatible.Put()),
        S_OK);
    Kestrum::DRect destination(0, 0, 4, 3);
    ASSERT_EQ(f.canvas->DrawCompatibleImage(compatible.Get(), 0, 0, 4, 3, &destination, tovuZNTTextureFilter{}), S_OK);
    int width = 0, height = 0;
    const auto pixels = f.Pixels(width, height);
    const BYTE* p = &pixels[(2 * width + 3) * 4]; // image pixel (3, 2): red 180, green 160, blue 200
    // Multiplying by 257 widens 8 bits to 16 so that 255 becomes 65535. Here the factor is 32896 /
    // 65535, about 0.502, giving alpha 128 and blue about 100.
    const double alpha = 128.0 * 257 / 65535; // the tint's 16-bit alpha
    EXPECT_NEAR(p[3], 255 * alpha, 1);
    EXPECT_NEAR(p[0], 200 * alpha, 1);
    EXPECT_NEAR(p[1], 160 * alpha, 1);
    EXPECT_NEAR(p[2], 180 * alpha, 1);
    // Premultiplied colour may never exceed alpha. Had the tint scaled alpha only, blue would
    // still be 200 against an alpha of 128.
    EXPECT_LE(p[0], p[3]);
}

TEST(CompatibleImage, IsIdenticalComparesPixelsAndPalettes)
{
    RasterFixture f(8, 8);
    ComPtr<IZNTColorManagement> management;
    ASSERT_EQ(f.engine->get_ColorManagement(management.Put()), S_OK);
    ComPtr<IZNTColorSpace> rgb;
    ASSERT_EQ(management->QueryEmbeddedColorSpace(tovuZNTColorSpaceTypeRGB, rgb.Put()), S_OK);
    ZNT::CompatibleImageTarget target;
    ASSERT_EQ(
        management->CreateColorTransformation(rgb.Get(), rgb.Get(), tovuZNTColorRenderingIntentRelativeColorimetric,
            VARIANT_FALSE, tovuZNTColorConversionRuleByColorModel, tovuZNTColorTransformQualityNone,
            target.transformation.Put()),
        S_OK);
    // The target is captured by reference, so changes made to it later in the test affect the
    // images decoded after them. A palette switches the fake to one index byte per pixel, 3 bytes
    // a row, and the rowBytes argument is then ignored.
    const auto decoded = [&](ULONG rowBytes, std::vector<BYTE> palette = {}) {
        auto decoder = Kw::MakeObject<FakeDecoder>();
        std::memcpy(decoder->header.magic, kZNTBitmapMagic, 4);
        decoder->header.format = palette.empty() ? ZNTBitmapFormatDevice : ZNTBitmapFormat8BitB;
        decoder->header.precision = 1;
        decoder->header.colorType = tovuZNTColorSpaceTypeRGB;
        decoder->header.width = 3;
        decoder->header.height = 2;
        decoder->header.stride = palette.empty() ? 12 : 3;
        decoder->rowsDelivered = 2;
        decoder->rowBytesDelivered = palette.empty() ? rowBytes : 3;
        // The move comes last because the format, stride and row size above still ask whether the
        // palette is empty.
        decoder->palette = std::move(palette);
        auto image = Kw::MakeObject<ZNT::ZNTCompatibleImage>();
        EXPECT_EQ(image->DecodeRaster(decoder.Get(), target), S_OK);
        return image;
    };
    // The same indices over palettes that differ in one entry.
    auto indexed = decoded(3, {0, 0, 0, 255, 255, 255, 255, 255});
    // Only the red byte of the second entry differs; the index bytes are the same in both images.
    auto reindexed = decoded(3, {0, 0, 0, 255, 255, 255, 0, 255});
    EXPECT_TRUE(indexed->IsIdentical(*decoded(3, {0, 0, 0, 255, 255, 255, 255, 255})));
    EXPECT_FALSE(indexed->IsIdentical(*reindexed)) << "other palettes";
    auto first = decoded(12), second = decoded(12);
    EXPECT_TRUE(first->IsIdentical(*second));
    // Later decodes use this tint. Zero in the first three channels turns the colour black, so the
    // pixels must differ from the untinted image although the decoder delivers the same bytes.
    target.haveTint = true;
    target.tint[0] = target.tint[1] = target.tint[2] = 0;
    target.tint[4] = 65535;
    auto tinted = decoded(12);
    EXPECT_FALSE(first->IsIdentical(*tinted)) << "other pixels";
}

// A colour map replaces the source colours it names, after conversion, before alpha is
// multiplied in; other pixels keep their colour.
TEST(CompatibleImage, AColourMapReplacesTheColoursItNames)
{
    RasterFixture f(4, 2);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    // red, green / blue, half-transparent red (RGBA).
    const std::uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0, 0, 128};
    auto image = LoadImage(f, TwoByTwoPng(texels));
    ComPtr<IZNTColorMap> map;
    ASSERT_EQ(f.factory->CreateColorMap(map.Put()), S_OK);
    // Storing an interface pointer in a VT_UNKNOWN array adds a reference, and destroying the
    // array releases it. The caller owns the returned array.
    const auto vector = [](std::initializer_list<IZNTColor*> colors) {
        SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(colors.size()));
        LONG index = 0;
        for (IZNTColor* color : colors) {
            SafeArrayPutElement(array, &index, color);
            ++index;
        }
        return array;
    };
    auto red = f.Rgb(255, 0, 0), blue = f.Rgb(0, 0, 255), yellow = f.Rgb(255, 255, 0), grey = f.Rgb(9, 9, 9);
    // The two arrays correspond by position: red maps to yellow and blue to grey.
    SAFEARRAY* from = vector({red.Get(), blue.Get()});
    SAFEARRAY* to = vector({yellow.Get(), grey.Get()});
    ASSERT_EQ(map->SetColors(from, to), S_OK);
    // The arrays are destroyed before the map is used, so the map may not depend on them after
    // SetColors has returned.
    SafeArrayDestroy(from);
    SafeArrayDestroy(to);
    ComPtr<IZNTCompatibleImage> compatible;
    ASSERT_EQ(f.canvas->CreateCompatibleImage(image.Get(), map.Get(), nullptr, VARIANT_FALSE, compatible.Put()), S_OK);
    // Two texels are spread over four columns while the rows stay 1:1, so x = 0 and x = 2 sample
    // the left and the right texel.
    Kestrum::DRect destination(0, 0, 4, 2);
    ASSERT_EQ(
        f.canvas->DrawCompatibleImage(compatible.Get(), 0, 0, 2, 2, &destination, tovuZNTTextureFilterNearest), S_OK);
    int width = 0, height = 0;
    const auto pixels = f.Pixels(width, height);
    const auto at = [&](int x, int y) {
        const BYTE* p = &pixels[(y * width + x) * 4];
        // Reordered to red first so that the expectations read like the source texels.
        return std::vector<int>{p[2], p[1], p[0], p[3]}; // red, green, blue, alpha
    };
    EXPECT_EQ(at(0, 0), (std::vector<int>{255, 255, 0, 255})); // red became yellow
    EXPECT_EQ(at(2, 0), (std::vector<int>{0, 255, 0, 255})); // green is not in the map
    EXPECT_EQ(at(0, 1), (std::vector<int>{9, 9, 9, 255})); // blue became grey
    // Translucent red is another colour: it stays red, premultiplied.
    EXPECT_EQ(at(2, 1), (std::vector<int>{128, 0, 0, 128}));
}

TEST(CompatibleImage, ATintMultipliesStraightPixelsByItsChannels)
{
    // RGB: every channel times the tint's, (a t + 32767) / 65535; blue, green, red, alpha.
    BYTE rgb[4] = {200, 100, 50, 255};
    // For an RGB pixel the fourth entry applies to alpha; the fifth takes no part in the expected
    // values. The first channel gives (200 × 32768 + 32767) / 65535 = 100, the second keeps its
    // 100 under a full tint, and the zero entry clears the third.
    const std::uint16_t half[5] = {32768, 65535, 0, 32768, 0};
    ZNT::Apply_color_tint(half, rgb, 1, tovuZNTColorSpaceTypeRGB, tovuZNTColorPrecisionType8bit);
    EXPECT_EQ(rgb[0], (200 * 32768 + 32767) / 65535);
    EXPECT_EQ(rgb[1], 100);
    EXPECT_EQ(rgb[2], 0);
    EXPECT_EQ(rgb[3], (255 * 32768 + 32767) / 65535);
    // CMYK inks move towards full ink: M - ((M - c)(65535 - t) + 32767) / 65535.
    std::uint16_t cmyk[5] = {0, 65535, 20000, 1000, 65535};
    // A tint of 65535 fills an ink completely and 0 leaves it as it was. For the third ink the
    // formula gives 65535 - 34151 = 31384, more ink than the 20000 it began with. The fifth value
    // is alpha, which is multiplied as in RGB.
    const std::uint16_t ink[5] = {65535, 0, 16384, 0, 49152};
    ZNT::Apply_color_tint(ink, cmyk, 1, tovuZNTColorSpaceTypeCMYK, tovuZNTColorPrecisionType16bit);
    EXPECT_EQ(cmyk[0], 65535);
    EXPECT_EQ(cmyk[1], 65535);
    // The product is 45535 × 49151 = 2238090785, beyond the range of a signed 32-bit int, so the
    // expected value is computed in 64 bits.
    EXPECT_EQ(cmyk[2], 65535 - ((65535 - 20000) * (65535ull - 16384) + 32767) / 65535);
    EXPECT_EQ(cmyk[3], 1000);
    EXPECT_EQ(cmyk[4], (65535ull * 49152 + 32767) / 65535);
    // Grey takes no tint.
    BYTE grey[2] = {77, 200};
    ZNT::Apply_color_tint(half, grey, 1, tovuZNTColorSpaceTypeGray, tovuZNTColorPrecisionType8bit);
    EXPECT_EQ(grey[0], 77);
    EXPECT_EQ(grey[1], 200);
}

// An image larger than a tile is kept as bordered tiles and drawn tile by tile: rotated,
// scaled and filtered, it is the picture of the same image kept in one tile, without seams.
// Where two tiles meet inside a pixel, each share of the pixel is composed and rounded on
// its own: such pixels may move by two steps of 8 bits, never more.
TEST(CompatibleImage, ATiledImageDrawsAsItsSingleTile)
{
    constexpr int kImageWidth = 1100, kImageHeight = 600;
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(kImageWidth) * kImageHeight * 4);
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x) {
            // Smooth ramps in red and green, a hard 7 by 5 checker in blue and a varying alpha
            // give a misplaced or wrongly filtered tile edge something to show up against. Alpha
            // runs from 140 to 140 + 115 = 255, so the cast does not wrap.
            std::uint8_t* t = &texels[(static_cast<std::size_t>(y) * kImageWidth + x) * 4];
            t[0] = static_cast<std::uint8_t>(x * 255 / kImageWidth),
            t[1] = static_cast<std::uint8_t>(y * 255 / kImageHeight);
            t[2] = (x / 7 + y / 5) % 2 ? 230 : 20, t[3] = static_cast<std::uint8_t>(140 + (x + y) % 116);
        }
    const auto png = PngOf(kImageWidth, kImageHeight, texels.data());
    std::vector<BYTE> pictures[2];
    std::size_t tiles[2] = {};
    // Pass 0 lets the image be split and pass 1 asks for a single tile. Everything else, including
    // a new canvas per pass, is the same, so differences in the pictures come from the tiling.
    for (int singleTile = 0; singleTile < 2; ++singleTile) {
        RasterFixture f(700, 500);
        ASSERT_EQ(f.canvas->SetFirstTile(f.Rgb(240, 236, 220).Get()), S_OK);
        auto image = LoadImage(f, png);
        ComPtr<IZNTCompatibleImage> compatible;
        ASSERT_EQ(f.canvas->CreateCompatibleImage(
                      image.Get(), nullptr, nullptr, singleTile ? VARIANT_TRUE : VARIANT_FALSE, compatible.Put()),
            S_OK);
        // Taken from the implementation class because this test reaches the tile tree through it,
        // not through the interface.
        tiles[singleTile] = ZNT::ZNTCompatibleImage::FromInterface(compatible.Get())->Tiles().NodeCount();
        ASSERT_EQ(f.canvas->TransformTranslate(350, 250), S_OK);
        ASSERT_EQ(f.canvas->TransformRotate(0.3), S_OK);
        Kestrum::DRect destination(-330, -190, 330, 170);
        // The source is inset from the image edges, and 1060 × 580 pixels shrink to 660 × 360,
        // factors of about 0.623 and 0.621. With the rotation, tile borders therefore fall inside
        // canvas pixels and not on their edges.
        ASSERT_EQ(f.canvas->DrawCompatibleImage(compatible.Get(), 20, 10, kImageWidth - 40, kImageHeight - 20,
                      &destination, tovuZNTTextureFilterBilinear),
            S_OK);
        int width = 0, height = 0;
        pictures[singleTile] = f.Pixels(width, height);
    }
    EXPECT_EQ(tiles[1], 1u);
    EXPECT_GT(tiles[0], 1u) << "three tiles across and two down, in a tree";
    int largest = 0;
    // The comparison covers colour and alpha bytes alike. Both canvases are 700 × 500, so one
    // index serves both pictures.
    for (std::size_t i = 0; i < pictures[0].size(); ++i)
        largest = std::max(largest, std::abs(int{pictures[0][i]} - int{pictures[1][i]}));
    // The pictures are written only when the limit is exceeded, to let the seams be looked at.
    if (largest > 2) {
        WritePicture("tiled-image-tiles.png", pictures[0], 700, 500);
        WritePicture("tiled-image-single.png", pictures[1], 700, 500);
    }
    EXPECT_LE(largest, 2);
}

namespace {

// zntb bytes of a one-bit image: header, a palette of two blue, green, red, alpha entries, rows.
std::vector<std::uint8_t> OneBitZntb(int width, int height, const std::vector<std::uint8_t>& rows)
{
    ZNT_BitmapHeader header{};
    std::memcpy(header.magic, kZNTBitmapMagic, 4);
    header.format = ZNTBitmapFormat1Bit;
    header.precision = tovuZNTColorPrecisionType8bit;
    header.one = 1;
    header.colorType = tovuZNTColorSpaceTypeRGB;
    // Rows are padded to whole bytes: a width of 8195 needs 8202 / 8 = 1025 bytes. The rows passed
    // in must use the same stride, as they are appended unchanged.
    header.stride = (width + 7) / 8;
    header.width = width;
    header.height = height;
    std::vector<std::uint8_t> bytes(sizeof header);
    std::memcpy(bytes.data(), &header, sizeof header);
    const std::uint8_t palette[8] = {160, 40, 20, 255, 30, 200, 250, 255};
    bytes.insert(bytes.end(), std::begin(palette), std::end(palette));
    bytes.insert(bytes.end(), rows.begin(), rows.end());
    return bytes;
}

ComPtr<IZNTImage> LoadZntb(RasterFixture& f, const std::vector<std::uint8_t>& bytes)
{
    ComPtr<IZNTImage> image;
    EXPECT_EQ(f.factory->CreateImage(image.Put()), S_OK);
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
    ULONG written = 0;
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    // Writing leaves the stream position at the end, so it is moved back to the start before
    // loading.
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    BSTR key = SysAllocString(u"zntb");
    EXPECT_EQ(image->LoadEncoded(key, stream.Get(), bytes.size(), VARIANT_FALSE), S_OK);
    // The key string remains the caller's and is freed once the load has returned.
    SysFreeString(key);
    return image;
}

} // namespace

// A one-bit image wider than 8192 pixels is kept in tiles of 512 whose stored rectangles start
// inside a byte of the source rows; drawn 1:1 every pixel is its palette colour.
TEST(CompatibleImage, AWideOneBitImageDrawsEveryPixelFromItsTiles)
{
    // 8195 is 16 × 512 + 3, so a seventeenth tile only 3 pixels wide is needed at the right edge.
    constexpr int kImageWidth = 8195, kImageHeight = 12;
    const std::size_t rowBytes = (kImageWidth + 7) / 8;
    std::vector<std::uint8_t> rows(rowBytes * kImageHeight, 0);
    // The pattern repeats every 5 pixels and so never lines up with 8-bit bytes, which exposes a
    // shifted tile. The last column is always set, so losing the right edge is noticed too.
    const auto bit = [](int x, int y) { return (x * 7 + y * 3) % 5 < 2 || x == kImageWidth - 1; };
    // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1. The buffer
    // starts at zero, so only set bits are written.
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x)
            if (bit(x, y))
                rows[y * rowBytes + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    RasterFixture f(kImageWidth, kImageHeight);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    auto image = LoadZntb(f, OneBitZntb(kImageWidth, kImageHeight, rows));
    ComPtr<IZNTCompatibleImage> compatible;
    ASSERT_EQ(f.canvas->CreateCompatibleImage(image.Get(), nullptr, nullptr, VARIANT_FALSE, compatible.Put()), S_OK);
    const auto* realised = ZNT::ZNTCompatibleImage::FromInterface(compatible.Get());
    ASSERT_EQ(realised->DeviceHeader().format, ZNTBitmapFormat1Bit);
    // The count includes the tree's inner nodes, hence more than the 17 tiles themselves.
    EXPECT_GT(realised->Tiles().NodeCount(), 17u) << "17 tiles across, in a tree";
    Kestrum::DRect destination(0, 0, kImageWidth, kImageHeight);
    ASSERT_EQ(f.canvas->DrawCompatibleImage(
                  compatible.Get(), 0, 0, kImageWidth, kImageHeight, &destination, tovuZNTTextureFilter{}),
        S_OK);
    int width = 0, height = 0;
    const auto pixels = f.Pixels(width, height);
    int wrong = 0;
    for (int y = 0; y < kImageHeight; ++y)
        for (int x = 0; x < kImageWidth; ++x) {
            const BYTE* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            const std::vector<BYTE> expected
                = bit(x, y) ? std::vector<BYTE>{30, 200, 250, 255} : std::vector<BYTE>{160, 40, 20, 255};
            // The counter advances on a mismatch only, and just the first five are reported one by
            // one. A broken tile would otherwise flood the log with thousands of messages; the
            // total is still checked at the end.
            if (std::vector<BYTE>(p, p + 4) != expected && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << ", " << y;
        }
    EXPECT_EQ(wrong, 0);
}
