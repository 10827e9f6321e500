/*
 * Checks how a raster canvas stores spot inks: which frame channel a spot gets, when the frame
 * grows, and what is painted when spots are off or the output is RGB. Most tests build a CMYK
 * canvas, start a page with SetFirstTile, draw with Spot, Cmyk or an image, then compare raw bytes
 * copied out by Rendered. A pixel is C, M, Y, K, then one byte per spot, then alpha. Ink is stored
 * as (255 - alpha) + ink * alpha / 255, so a channel without ink reads 0 where opaque and 255
 * where transparent. Channels go to spots in the order they are first drawn on a page.
 */
#include "RasterFixture.h"

#include <ZNTImage.h>
#include <ZNTStreams.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace RasterTest;
using Kw::ComPtr;

namespace {

// Frame::At and the stride check in Rendered use this width too, so every canvas read through
// Frame must be made with it.
constexpr int kWidth = 20, kHeight = 10;

// A CMYK canvas with spot colours and reserved spot channels.
RasterFixture CmykCanvas(ULONG reserved, bool spots = true)
{
    // The lambda may capture by reference because the fixture's constructor runs it before
    // returning.
    return RasterFixture(kWidth, kHeight, [&](ZNT::ZNTRasterizerSetup& setup, IZNTEngine&) {
        EXPECT_EQ(setup.put_ColorSpaceType(tovuZNTColorSpaceTypeCMYK), S_OK);
        EXPECT_EQ(setup.put_UseSpotColors(spots ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
        // With 0 reserved the frame starts without spot channels, and the first spot drawn has to
        // add one.
        EXPECT_EQ(setup.put_SpotColorComponentCount(reserved), S_OK);
    });
}

ComPtr<IZNTColorSpace> SpotSpace(RasterFixture& f, const char16_t* name)
{
    // Helpers that return a value can only use EXPECT: gtest's ASSERT macros need a void function.
    // A failed step here is reported, but the code runs on.
    ComPtr<IZNTColorManagement> management;
    EXPECT_EQ(f.engine->get_ColorManagement(management.Put()), S_OK);
    ComPtr<IZNTColorSpace> rgb;
    // The white and red below are RGB colours, so RGB is passed as the alternative space.
    EXPECT_EQ(management->QueryEmbeddedColorSpace(tovuZNTColorSpaceTypeRGB, rgb.Put()), S_OK);
    BSTR text = SysAllocString(name);
    ComPtr<IZNTSpotColorSpace> spot;
    // No ink is white, full ink pure red.
    EXPECT_EQ(management->CreateSpotColorSpace(
                  text, nullptr, rgb.Get(), f.Rgb(255, 255, 255).Get(), f.Rgb(255, 0, 0).Get(), nullptr, spot.Put()),
        S_OK);
    SysFreeString(text);
    return spot.As<IZNTColorSpace>();
}

// Tint and alpha are passed straight. The canvas does the weighting: tint 128 at alpha 255 is
// stored as 128.
ComPtr<IZNTColor> Spot(RasterFixture& f, IZNTColorSpace* space, BYTE tint, BYTE alpha = 255)
{
    ComPtr<IZNTColor> color;
    EXPECT_EQ(f.factory->CreateColor(tovuZNTColorSpaceTypeSpot, color.Put()), S_OK);
    EXPECT_EQ(color->putref_ColorSpace(space), S_OK);
    EXPECT_EQ(color.As<IZNTSpotColor>()->put_Tint8(tint), S_OK);
    EXPECT_EQ(color->put_Alpha8(alpha), S_OK);
    return color;
}

// Straight values as well: cyan 255 at alpha 128 ends up in the frame as 127 + 128 = 255, and the
// three empty inks as 127.
ComPtr<IZNTColor> Cmyk(RasterFixture& f, BYTE c, BYTE m, BYTE y, BYTE k, BYTE alpha = 255)
{
    ComPtr<IZNTColor> color;
    EXPECT_EQ(f.factory->CreateColor(tovuZNTColorSpaceTypeCMYK, color.Put()), S_OK);
    const Color_CMYKA8 value{c, m, y, k, alpha};
    EXPECT_EQ(color.As<IZNTCMYKColor>()->put_CMYKA8(&value), S_OK);
    return color;
}

// A copy of the pixels, so a test can hold an earlier frame while it draws and flushes again.
struct Frame
{
    std::vector<BYTE> pixels;
    int channels = 0; // alpha included
    int spots = 0;
    // The last byte of a pixel is alpha and byte 4 is the first spot, or alpha itself when there
    // are no spots. With one spot, At(5, 5) starts at (5 * 20 + 5) * 6 = 630. Coordinates are not
    // checked, and the pointer lives only as long as the frame.
    const BYTE* At(int x, int y) const { return &pixels[(static_cast<std::size_t>(y) * kWidth + x) * channels]; }
};

// Unlike RasterFixture::Pixels this also reports the channel count, which can change between two
// flushes of the same canvas.
Frame Rendered(RasterFixture& f)
{
    EXPECT_EQ(f.canvas->FlushAll(1, 0), S_OK);
    const ZNT_BitmapHeader* header = nullptr;
    void* bits = nullptr;
    EXPECT_EQ(f.canvas.As<IZNTRasterCanvasFlushResult>()->GetRenderedBitmap(&header, &bits, nullptr, nullptr), S_OK);
    Frame frame;
    frame.spots = header->spot;
    frame.channels = 5 + header->spot;
    // At() assumes rows without padding; with one spot a row must be 20 * 6 = 120 bytes.
    EXPECT_EQ(header->stride, std::int64_t{kWidth} * frame.channels);
    const auto* bytes = static_cast<const BYTE*>(bits);
    frame.pixels.assign(bytes, bytes + header->stride * header->height);
    return frame;
}

} // namespace

TEST(RasterSpots, SpotsTakeReservedChannelsThenGrowTheFrame)
{
    auto f = CmykCanvas(1);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    // Making a spot space claims no channel: both exist before the first fill, yet the first frame
    // has a single spot.
    auto first = SpotSpace(f, u"Raster Test Orange");
    auto second = SpotSpace(f, u"Raster Test Violet");
    f.FillRect(0, 0, 10, kHeight, Spot(f, first.Get(), 255).Get());
    Frame one = Rendered(f);
    ASSERT_EQ(one.spots, 1);
    // Opaque spot ink and no process ink; the transparent rest holds M - alpha = 255.
    EXPECT_EQ(std::vector<BYTE>(one.At(5, 5), one.At(5, 5) + 6), (std::vector<BYTE>{0, 0, 0, 0, 255, 255}));
    EXPECT_EQ(std::vector<BYTE>(one.At(15, 5), one.At(15, 5) + 6), (std::vector<BYTE>{255, 255, 255, 255, 255, 0}));

    // The second spot grows the frame by one channel without ink: 0 where opaque, 255 where not.
    f.FillRect(10, 0, 15, kHeight, Spot(f, second.Get(), 128).Get());
    // No SetFirstTile in between, so this is the same page with the first fill still on it.
    // Columns 15 to 19 stay empty to show the new channel on transparent pixels.
    Frame two = Rendered(f);
    ASSERT_EQ(two.spots, 2);
    EXPECT_EQ(std::vector<BYTE>(two.At(5, 5), two.At(5, 5) + 7), (std::vector<BYTE>{0, 0, 0, 0, 255, 0, 255}));
    EXPECT_EQ(std::vector<BYTE>(two.At(12, 5), two.At(12, 5) + 7), (std::vector<BYTE>{0, 0, 0, 0, 0, 128, 255}));
    EXPECT_EQ(
        std::vector<BYTE>(two.At(17, 5), two.At(17, 5) + 7), (std::vector<BYTE>{255, 255, 255, 255, 255, 255, 0}));

    SAFEARRAY* colors = nullptr;
    ASSERT_EQ(f.canvas.As<IZNTRasterCanvasFlushResult>()->GetSpotColors(&colors), S_OK);
    IUnknown** spaces = nullptr;
    // The array stays locked while its data is accessed and must be unlocked before
    // SafeArrayDestroy, which refuses a locked array.
    ASSERT_EQ(SafeArrayAccessData(colors, reinterpret_cast<void**>(&spaces)), S_OK);
    EXPECT_EQ(colors->rgsabound[0].cElements, 2u);
    // COM guarantees one IUnknown pointer per object, so comparing through IUnknown tests identity
    // whatever interface the array was filled from. The order is that of the channels.
    EXPECT_EQ(spaces[0], first.As<IUnknown>().Get());
    EXPECT_EQ(spaces[1], second.As<IUnknown>().Get());
    SafeArrayUnaccessData(colors);
    SafeArrayDestroy(colors);

    // A new page hands channels out afresh: the second spot now comes first.
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    f.FillRect(0, 0, 5, kHeight, Spot(f, second.Get(), 255).Get());
    Frame page = Rendered(f);
    // The frame keeps both channels from the page before; only their assignment starts again. Byte
    // 5 is now the unused one and reads 0 under opaque ink.
    EXPECT_EQ(page.spots, 2);
    EXPECT_EQ(page.At(2, 5)[4], 255);
    EXPECT_EQ(page.At(2, 5)[5], 0);
}

TEST(RasterSpots, GrowingInsideAGroupChangesNothingElse)
{
    auto f = CmykCanvas(0);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    // 50% cyan on transparent: cyan stays at M, the other inks at M - alpha.
    f.FillRect(0, 0, kWidth, kHeight, Cmyk(f, 255, 0, 0, 0, 128).Get());
    Frame before = Rendered(f);
    ASSERT_EQ(before.spots, 0);
    EXPECT_EQ(std::vector<BYTE>(before.At(3, 3), before.At(3, 3) + 5), (std::vector<BYTE>{255, 127, 127, 127, 128}));

    auto space = SpotSpace(f, u"Raster Test Gold");
    LONG group = -1;
    // The group is opened before the spot is first drawn, so the channel has to be added while the
    // group and the page beneath it are both in use.
    ASSERT_EQ(f.canvas->BracketOpenIsolatedGroup(1.0, tovuZNTGroupBlendingModeNormal, &group), S_OK);
    f.FillRect(10, 0, kWidth, kHeight, Spot(f, space.Get(), 255).Get());
    ASSERT_EQ(f.canvas->BracketClose(group), S_OK);
    Frame after = Rendered(f);
    ASSERT_EQ(after.spots, 1);
    for (int x = 0; x < kWidth; ++x) {
        const BYTE* p = after.At(x, 5);
        if (x < 10) {
            // Untouched, and the new channel holds no ink: M - alpha.
            EXPECT_EQ(std::vector<BYTE>(p, p + 6), (std::vector<BYTE>{255, 127, 127, 127, 127, 128})) << x;
        } else {
            // Full opaque spot ink covers the half-transparent cyan, so both the spot and the
            // alpha reach 255.
            EXPECT_EQ(p[4], 255) << x;
            EXPECT_EQ(p[5], 255) << x;
        }
    }
}

TEST(RasterSpots, OverprintKeepsProcessInkUnderASpotAndKnockOutClearsIt)
{
    // Both runs draw the same things on a fresh canvas; only the bracket around the spot fill
    // differs.
    for (const bool overprint : {true, false}) {
        auto f = CmykCanvas(1);
        ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
        f.FillRect(0, 0, kWidth, kHeight, Cmyk(f, 255, 0, 0, 0).Get());
        auto space = SpotSpace(f, u"Raster Test Teal");
        LONG id = -1;
        if (overprint) {
            ASSERT_EQ(f.canvas->BracketOpenOverprint(&id), S_OK);
        }
        f.FillRect(5, 0, 15, kHeight, Spot(f, space.Get(), 200).Get());
        if (overprint) {
            ASSERT_EQ(f.canvas->BracketClose(id), S_OK);
        }
        Frame frame = Rendered(f);
        const BYTE* p = frame.At(10, 5);
        EXPECT_EQ(p[0], overprint ? 255 : 0) << "cyan under the spot, overprint " << overprint;
        // The spot's own tint is the same either way; overprint decides only about the inks
        // beneath it. Column 2 lies outside the spot fill and keeps its cyan in both runs.
        EXPECT_EQ(p[4], 200);
        EXPECT_EQ(frame.At(2, 5)[0], 255);
    }
}

TEST(RasterSpots, WithoutSpotColoursASpotPaintsItsAlternative)
{
    // No setup callback, so this is the default canvas, read as four bytes per pixel in the order
    // blue, green, red, alpha.
    RasterFixture f(kWidth, kHeight);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    auto space = SpotSpace(f, u"Raster Test Crimson");
    f.FillRect(0, 0, kWidth, kHeight, Spot(f, space.Get(), 255).Get());
    int width = 0, height = 0;
    const auto pixels = f.Pixels(width, height);
    // Full ink is the tint colour at full ink: opaque red.
    EXPECT_EQ(std::vector<BYTE>(pixels.begin(), pixels.begin() + 4), (std::vector<BYTE>{0, 0, 255, 255}));
}

// Spot inks reach an RGB output through their own transformation, multiplied into the
// converted process inks; translucent pixels without the ink stay as converted.
TEST(RasterSpots, AnRgbOutputMergesOnlyInkedSpotPixels)
{
    // Results go out through a parameter because ASSERT needs a void function. A failed ASSERT
    // leaves only this lambda, not the test.
    const auto render = [](bool withSpot, std::vector<BYTE>& output) {
        RasterFixture f(kWidth, kHeight, [](ZNT::ZNTRasterizerSetup& setup, IZNTEngine& engine) {
            ComPtr<IZNTColorManagement> management;
            ASSERT_EQ(engine.get_ColorManagement(management.Put()), S_OK);
            ComPtr<IZNTColorSpace> rgb;
            ASSERT_EQ(management->QueryEmbeddedColorSpace(tovuZNTColorSpaceTypeRGB, rgb.Put()), S_OK);
            EXPECT_EQ(setup.put_ColorSpaceType(tovuZNTColorSpaceTypeCMYK), S_OK);
            EXPECT_EQ(setup.SetDeviceColorSpace(rgb.Get(), tovuZNTColorRenderingIntentRelativeColorimetric,
                          VARIANT_FALSE, tovuZNTColorConversionRuleByColorModel),
                S_OK);
            EXPECT_EQ(setup.put_UseSpotColors(VARIANT_TRUE), S_OK);
            EXPECT_EQ(setup.put_SpotColorComponentCount(1), S_OK);
        });
        ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
        auto space = SpotSpace(f, u"Raster Test Scarlet");
        if (withSpot)
            f.FillRect(0, 0, 10, kHeight, Spot(f, space.Get(), 255).Get());
        // Alpha 64 is the point of this fill: a spot channel without ink holds 255 - 64 = 191
        // here, which the merge must not take for ink.
        f.FillRect(10, 0, kWidth, kHeight, Cmyk(f, 255, 0, 0, 0, 64).Get());
        // Here the second argument is 1 and GetOutputBitmap is read, where Rendered passes 0 and
        // reads the CMYK frame.
        ASSERT_EQ(f.canvas->FlushAll(1, 1), S_OK);
        const ZNT_BitmapHeader* header = nullptr;
        void* bits = nullptr;
        ASSERT_EQ(f.canvas.As<IZNTRasterCanvasFlushResult>()->GetOutputBitmap(&header, &bits, nullptr, nullptr), S_OK);
        ASSERT_EQ(header->colorType, tovuZNTColorSpaceTypeRGB);
        const auto* bytes = static_cast<const BYTE*>(bits);
        output.assign(bytes, bytes + header->stride * header->height);
    };
    std::vector<BYTE> spot, plain;
    render(true, spot);
    render(false, plain);
    // Stops before the indexing below if a render gave up early and left its vector empty.
    ASSERT_FALSE(HasFatalFailure());
    const std::size_t stride = std::size_t{kWidth} * 4;
    // Full ink of a spot whose full ink is red, over no process ink.
    EXPECT_EQ(
        std::vector<BYTE>(&spot[5 * stride + 4 * 4], &spot[5 * stride + 4 * 4] + 3), (std::vector<BYTE>{0, 0, 255}));
    // The right half is drawn alike in both runs, so the spot on the left must not change a single
    // byte of it.
    for (int x = 10; x < kWidth; ++x)
        EXPECT_EQ(std::vector<BYTE>(&spot[5 * stride + x * 4], &spot[5 * stride + x * 4] + 4),
            std::vector<BYTE>(&plain[5 * stride + x * 4], &plain[5 * stride + x * 4] + 4))
            << x;
}

namespace {

// A zntb image of spot tints (tint, alpha per pixel) in the given spot colour space.
ComPtr<IZNTImage> SpotImage(RasterFixture& f, IZNTColorSpace* space, const std::vector<BYTE>& pixels, int width)
{
    // Two bytes per pixel, so the height follows from the data: 6 bytes at width 3 give a stride
    // of 6 and one row. The width must not be 0, and the data must be whole rows.
    ZNT_BitmapHeader header{};
    std::memcpy(header.magic, kZNTBitmapMagic, 4);
    header.format = ZNTBitmapFormatDevice;
    header.precision = tovuZNTColorPrecisionType8bit;
    header.one = 1;
    header.colorType = tovuZNTColorSpaceTypeSpot;
    header.stride = width * 2;
    header.width = width;
    header.height = static_cast<std::int64_t>(pixels.size()) / header.stride;
    header.spot = 9; // a channel the file names is never taken
    std::vector<BYTE> bytes(sizeof header);
    std::memcpy(bytes.data(), &header, sizeof header);
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
    ULONG written = 0;
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    // Writing moved the stream position to the end; the loader needs it back at the header.
    stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
    ComPtr<IZNTImage> image;
    EXPECT_EQ(f.factory->CreateImage(image.Put()), S_OK);
    BSTR key = SysAllocString(u"zntb");
    EXPECT_EQ(image->LoadEncoded(key, stream.Get(), bytes.size(), VARIANT_FALSE), S_OK);
    SysFreeString(key);
    // The header says only that the pixels are spot tints; which spot they belong to is set here.
    EXPECT_EQ(image->putref_ColorSpace(space, 1), S_OK);
    return image;
}

} // namespace

// A spot-colour image paints its spot's channel of the page it is drawn on, asked of the
// canvas at every drawing; without spot channels it paints process inks.
TEST(RasterSpots, ASpotImagePaintsTheChannelOfItsSpotOnEachPage)
{
    auto f = CmykCanvas(0);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    auto gold = SpotSpace(f, u"Raster Test Image Gold");
    auto other = SpotSpace(f, u"Raster Test Image Blue");
    // Three texels: full tint, half tint, and tint 200 at alpha 0, which must leave no trace.
    const auto image = SpotImage(f, gold.Get(), {255, 255, 128, 255, 200, 0}, 3);
    ComPtr<IZNTCompatibleImage> compatible;
    // Made once and drawn on two pages, so a channel number fixed at this point would be wrong on
    // the second page.
    ASSERT_EQ(f.canvas->CreateCompatibleImage(image.Get(), nullptr, nullptr, VARIANT_FALSE, compatible.Put()), S_OK);
    Kestrum::DRect destination(0, 0, 3, 1);
    // Source and destination are both 3 x 1, so each texel lands on exactly one pixel and its
    // bytes can be compared directly.
    ASSERT_EQ(f.canvas->DrawCompatibleImage(compatible.Get(), 0, 0, 3, 1, &destination, tovuZNTTextureFilter{}), S_OK);
    Frame one = Rendered(f);
    ASSERT_EQ(one.spots, 1);
    EXPECT_EQ(std::vector<BYTE>(one.At(0, 0), one.At(0, 0) + 6), (std::vector<BYTE>{0, 0, 0, 0, 255, 255}));
    EXPECT_EQ(std::vector<BYTE>(one.At(1, 0), one.At(1, 0) + 6), (std::vector<BYTE>{0, 0, 0, 0, 128, 255}));
    EXPECT_EQ(one.At(2, 0)[5], 0) << "a transparent texel paints nothing";

    // On the next page another spot comes first: the image's spot takes the second channel.
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    // Drawn first, this spot takes byte 4 and pushes the image's spot to byte 5.
    f.FillRect(10, 0, 12, 1, Spot(f, other.Get(), 255).Get());
    ASSERT_EQ(f.canvas->DrawCompatibleImage(compatible.Get(), 0, 0, 3, 1, &destination, tovuZNTTextureFilter{}), S_OK);
    Frame two = Rendered(f);
    ASSERT_EQ(two.spots, 2);
    EXPECT_EQ(std::vector<BYTE>(two.At(0, 0), two.At(0, 0) + 7), (std::vector<BYTE>{0, 0, 0, 0, 0, 255, 255}));
    EXPECT_EQ(two.At(10, 0)[4], 255);

    // Spot colours off: the image goes to process inks through its alternative red.
    auto plain = CmykCanvas(0, false);
    ASSERT_EQ(plain.canvas->SetFirstTile(nullptr), S_OK);
    // The second canvas has its own engine, so the space and the image are made again from it.
    const auto again = SpotImage(plain, SpotSpace(plain, u"Raster Test Image Gold").Get(), {255, 255}, 1);
    ASSERT_EQ(
        plain.canvas->CreateCompatibleImage(again.Get(), nullptr, nullptr, VARIANT_FALSE, compatible.Put()), S_OK);
    Kestrum::DRect pixel(0, 0, 1, 1);
    ASSERT_EQ(plain.canvas->DrawCompatibleImage(compatible.Get(), 0, 0, 1, 1, &pixel, tovuZNTTextureFilter{}), S_OK);
    Frame process = Rendered(plain);
    EXPECT_EQ(process.spots, 0);
    // Only a lower bound on the sum, since the exact split between the two inks depends on the
    // colour conversion.
    EXPECT_GT(process.At(0, 0)[1] + process.At(0, 0)[2], 200) << "magenta and yellow make the red";
    // With no spot channels byte 4 is alpha.
    EXPECT_EQ(process.At(0, 0)[4], 255);
}
