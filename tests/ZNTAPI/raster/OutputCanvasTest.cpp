// An output canvas of the PNG encoder, made as a host makes one: an output setup creates
// the encoder by class, the output context is the stream the file goes to, and the
// engine makes a raster canvas that hands its flushed pixels to the encoder. libpng reads
// the file back.
#include "ImageFixture.h"
#include "MemoryStream.h"
#include "RasterFixture.h"

#include <ZNTImageCodecs.h>

#include <array>
#include <cstring>

using namespace RasterTest;
using Kw::ComPtr;

namespace {

// The sides differ, and so do the resolutions, so swapped axes cannot pass the checks.
constexpr LONG kWidth = 64, kHeight = 48;
constexpr double kResolutionX = 150, kResolutionY = 75;

struct OutputPage
{
    tovuZNTColorPrecisionType precision;
    ULONG option; // 24 RGB, 32 RGBA
};

// An output canvas of the PNG encoder writing into stream.
ComPtr<IZNTCanvas2> OutputCanvas(RasterFixture& f, IStream* stream, const OutputPage& page)
{
    ComPtr<IClassFactory> setupClass;
    // A function that returns a value cannot use the ASSERT macros, so a failed step is recorded
    // here and the code runs on.
    EXPECT_EQ(DllGetClassObject(CLSID_ZNTOutputCanvasSetup, IID_IClassFactory, setupClass.PutVoid()), S_OK);
    ComPtr<IZNTCanvasDescriptorSetup> setup;
    EXPECT_EQ(setupClass->CreateInstance(nullptr, IID_IZNTCanvasDescriptorSetup, setup.PutVoid()), S_OK);
    EXPECT_EQ(setup->PutSize(kWidth, kHeight), S_OK);
    EXPECT_EQ(setup->PutResolution(kResolutionX, kResolutionY), S_OK);
    EXPECT_EQ(setup->put_ColorPrecision(page.precision), S_OK);
    // Another interface of the same setup object: size, precision and output all end up in the one
    // descriptor created below, so they must be set before CreateDescriptor.
    const auto output = setup.As<IZNTOutputCanvasDescriptorSetup>();
    EXPECT_EQ(output->put_OutputOption(page.option), S_OK);
    EXPECT_EQ(output->SetOutput(stream, &CLSID_ZNTPngEncoder, nullptr), S_OK);
    ComPtr<IZNTCanvasDescriptor> descriptor;
    EXPECT_EQ(setup->CreateDescriptor(descriptor.Put()), S_OK);
    ComPtr<IZNTCanvas2> canvas;
    EXPECT_EQ(f.engine->CreateCanvas(descriptor.Get(), canvas.Put()), S_OK);
    return canvas;
}

// On a transparent page: a translucent red square, and an opaque blue one across it.
void DrawPage(RasterFixture& f, IZNTCanvas2* canvas)
{
    ASSERT_EQ(canvas->SetFirstTile(nullptr), S_OK);
    ComPtr<IZNTFill> fill;
    ASSERT_EQ(canvas->get_Fill(fill.Put()), S_OK);
    // Uses the canvas's own fill, so a new colour counts for the next draw without being handed
    // back. An ASSERT that fails in here leaves the lambda, not DrawPage.
    const auto square = [&](double left, double top, double right, double bottom, IZNTColor* color) {
        auto path = f.Path();
        Kestrum::DRect rect(left, top, right, bottom);
        ASSERT_EQ(path->AddRect(&rect), S_OK);
        ASSERT_EQ(fill->putref_Color(color), S_OK);
        ASSERT_EQ(canvas->DrawPath(path.Get(), tovuZNTPaintOpFill), S_OK);
    };
    square(8, 8, 40, 40, f.Rgb(255, 0, 0, 128).Get());
    // The left edge half covers column 24 and the top edge covers three quarters of row 16, so the
    // page also holds partly covered pixels, some of them over the red.
    square(24.5, 16.25, 60, 44, f.Rgb(0, 0, 255).Get());
}

// Pixel (x, y) of the flushed output bitmap as red, green, blue, alpha.
std::array<unsigned, 4> OutputPixel(IZNTCanvas2* canvas, int x, int y)
{
    const ZNT_BitmapHeader* header = nullptr;
    void* bits = nullptr;
    EXPECT_EQ(
        Kw::QueryAs<IZNTRasterCanvasFlushResult>(canvas)->GetOutputBitmap(&header, &bits, nullptr, nullptr), S_OK);
    const int channelBytes = header->precision == tovuZNTColorPrecisionType16bit ? 2 : 1;
    // The stride counts bytes, and a pixel has four channels whatever the output option. At 16
    // bits, pixel (3, 2) starts at 2 * stride + 24.
    const BYTE* pixel = static_cast<const BYTE*>(bits) + y * header->stride + x * 4 * channelBytes;
    const auto channel = [&](int c) {
        if (channelBytes == 1)
            return unsigned{pixel[c]};
        std::uint16_t value = 0;
        // Copied rather than read through a cast pointer, which would break the aliasing rules.
        std::memcpy(&value, pixel + 2 * c, 2);
        return unsigned{value};
    };
    // The bitmap stores blue, green, red, alpha; the result is turned into the channel order of
    // the PNG samples.
    return {channel(2), channel(1), channel(0), channel(3)};
}

} // namespace

TEST(OutputCanvas, ThePngEncoderWritesThePixelsTheResolutionAndTheProfile)
{
    // Supplies the engine, paths and colours; its own 1 x 1 canvas is not drawn on.
    RasterFixture f(1, 1);
    const OutputPage pages[] = {
        {tovuZNTColorPrecisionType8bit, 32},
        {tovuZNTColorPrecisionType16bit, 32},
        {tovuZNTColorPrecisionType8bit, 24},
        {tovuZNTColorPrecisionType16bit, 24},
    };
    for (const OutputPage& page : pages) {
        SCOPED_TRACE(::testing::Message() << "precision " << page.precision << ", option " << page.option);
        const auto stream = Kw::MakeObject<test::MemoryStream>();
        const auto canvas = OutputCanvas(f, stream.Get(), page);
        DrawPage(f, canvas.Get());
        ASSERT_EQ(canvas->FlushAll(1, 1), S_OK);
        VARIANT_BOOL more = VARIANT_TRUE;
        // The page is a single tile, so there is no next one after the flush.
        EXPECT_EQ(canvas->NextTile(&more), S_FALSE);

        StoredPng png;
        ASSERT_TRUE(ReadStoredPng(stream->Bytes(), png));
        const bool alpha = page.option == 32;
        const bool wide = page.precision == tovuZNTColorPrecisionType16bit;
        ASSERT_EQ(png.width, static_cast<png_uint_32>(kWidth));
        ASSERT_EQ(png.height, static_cast<png_uint_32>(kHeight));
        ASSERT_EQ(png.depth, wide ? 16 : 8);
        ASSERT_EQ(png.channels, alpha ? 4 : 3);

        // The file holds the pixels the canvas flushed, channel for channel.
        int differing = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Four channels come back here, but the loop stops at png.channels, so a 24-bit
                // page leaves the alpha out of the comparison.
                const auto expected = OutputPixel(canvas.Get(), x, y);
                for (int c = 0; c < png.channels; ++c)
                    differing
                        += png.samples[(static_cast<std::size_t>(y) * kWidth + x) * png.channels + c] != expected[c];
            }
        EXPECT_EQ(differing, 0);
        // Half-covered red: straight with alpha, over black without.
        const unsigned max = wide ? 65535 : 255, half = wide ? 128 * 257 : 128;
        // Pixel (12, 12) lies in the red square and outside the blue one. Multiplying by 257
        // widens 8 bits to 16 exactly: 255 becomes 65535 and 128 becomes 32896.
        const std::size_t red = (12 * kWidth + 12) * png.channels;
        EXPECT_NEAR(png.samples[red], alpha ? max : half, 1);
        EXPECT_EQ(png.samples[red + 1], 0);
        EXPECT_EQ(png.samples[red + 2], 0);
        if (alpha) {
            EXPECT_EQ(png.samples[red + 3], half);
        }
        // Pixel (50, 30) lies in the opaque blue alone, as the red ends at x = 40.
        const std::size_t blue = (30 * kWidth + 50) * png.channels;
        EXPECT_EQ(png.samples[blue + 2], max);

        // Pixels per metre of 150 x 75 per inch.
        EXPECT_TRUE(png.hasResolution);
        // 150 / 0.0254 = 5905.5 and 75 / 0.0254 = 2952.8, both rounded to the nearest whole
        // number.
        EXPECT_EQ(png.pixelsPerMetreX, 5906u);
        EXPECT_EQ(png.pixelsPerMetreY, 2953u);

        // The profile of the descriptor's working space, as colour management stores it.
        ComPtr<IZNTCanvasDescriptor> descriptor;
        ASSERT_EQ(canvas->get_Descriptor(descriptor.Put()), S_OK);
        ComPtr<IZNTColorSpace> working;
        ASSERT_EQ(descriptor->GetWorkingColorSpace(working.Put(), nullptr, nullptr, nullptr), S_OK);
        ComPtr<IZNTColorManagement> management;
        ASSERT_EQ(f.engine->get_ColorManagement(management.Put()), S_OK);
        const auto icc = working.As<IZNTICCColorSpace>();
        ASSERT_TRUE(icc);
        ULONG size = 0;
        // Asked with no buffer, the call gives the size; the second call fills a vector of that
        // length.
        ASSERT_EQ(management->SaveColorSpaceToMemory(icc.Get(), 0, nullptr, &size), S_OK);
        std::vector<std::uint8_t> profile(size);
        ASSERT_EQ(management->SaveColorSpaceToMemory(icc.Get(), size, profile.data(), &size), S_OK);
        // Guards the comparison below, which reads bytes 36 to 39, where an ICC header carries its
        // signature.
        ASSERT_GE(png.profile.size(), 40u);
        EXPECT_EQ(std::memcmp(png.profile.data() + 36, "acsp", 4), 0);
        EXPECT_EQ(png.profile, profile);
    }
}

TEST(OutputCanvas, AFailedWriteOrAPagePngCannotHoldFailsTheFlush)
{
    RasterFixture f(1, 1);
    const OutputPage rgba{tovuZNTColorPrecisionType8bit, 32};
    const auto good = Kw::MakeObject<test::MemoryStream>();
    const auto written = OutputCanvas(f, good.Get(), rgba);
    DrawPage(f, written.Get());
    ASSERT_EQ(written->FlushAll(1, 1), S_OK);
    // Counts the writes of a page that succeeds, so that the table can name the last one by
    // number. This holds as long as the failing case draws the same page with the same option and
    // precision.
    const int writes = good->Writes();
    // At least three writes, so the first and the last are different ones with something between
    // them.
    ASSERT_GT(writes, 2);

    const struct
    {
        const char* what;
        int failingWrite; // 0: none
        bool failOnlyThatOne;
        ULONG option;
        HRESULT flush;
    } cases[] = {
        {"the signature, at the first flush", 1, false, 32, STG_E_MEDIUMFULL},
        {"the end of the file, at the last row", writes, true, 32, STG_E_MEDIUMFULL},
        {"an output option without a PNG layout", 0, false, 16, E_INVALIDARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto stream = Kw::MakeObject<test::MemoryStream>();
        // Failing just the last write shows that an error at the very end is reported too; the
        // other mode fails from the given write onwards.
        if (c.failOnlyThatOne)
            stream->FailOnlyWrite(c.failingWrite);
        else if (c.failingWrite)
            stream->FailFromWrite(c.failingWrite);
        const auto canvas = OutputCanvas(f, stream.Get(), {tovuZNTColorPrecisionType8bit, c.option});
        DrawPage(f, canvas.Get());
        // Creating the canvas and drawing succeed in all three cases, even with option 16; the
        // error comes out of the flush.
        EXPECT_EQ(canvas->FlushAll(1, 1), c.flush);
    }
}
