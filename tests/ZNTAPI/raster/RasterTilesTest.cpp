// Pages larger than the canvas's limit value are walked in tiles: each tile draws the
// whole scene, and the encoder receives bands of full rows, in the order it asks for.
// The tiled picture is the picture of one tile.
#include "BandEncoder.h"
#include "ImageFixture.h"
#include "RasterFixture.h"

#include "raster/RasterCanvas.h"

#include <KwCore/ComObject.h>
#include <ZNTAPILib/CanvasTileSize.h>
#include <ZNTBrushes.h>
#include <ZNTImageCodecs.h>
#include <ZNTStreams.h>
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace RasterTest;
using Kw::ComPtr;

namespace {

// With a limit of 1 MiB and 4 bytes a pixel, 64 full rows of this page pass the limit:
// tiles are 4096 x 64, two columns (4096 and 104) and five rows (four of 64, one of 44).
constexpr LONG kPageWidth = 4200, kPageHeight = 300;
constexpr LONG kTileWidth = 4096, kTileHeight = 64;
constexpr LONG kBandRows = (1 << 20) / (kPageWidth * 4); // 62 rows: one band within 1 MiB

// An encoder that keeps the rows it is given, as a host's encoder would write them.
using test::BandEncoder;

// A page canvas of the given limit (MiB), with an encoder and its output when given.
ComPtr<IZNTCanvas2> PageCanvas(RasterFixture& f, double limit, IUnknown* encoder = nullptr, IUnknown* output = nullptr)
{
    auto setup = ComPtr<IZNTCanvasDescriptorSetup>::Adopt(new ZNT::ZNTRasterizerSetup);
    EXPECT_EQ(setup->PutSize(kPageWidth, kPageHeight), S_OK);
    EXPECT_EQ(setup->put_LimitValue(limit), S_OK);
    ComPtr<IZNTCanvasDescriptor> descriptor;
    EXPECT_EQ(setup->CreateDescriptor(descriptor.Put()), S_OK);
    ComPtr<IZNTCanvas2> canvas;
    EXPECT_EQ(ZNT::ZNTRasterCanvas::Make(f.engine.Get(), descriptor.Get(), encoder, output, canvas.Put()), S_OK);
    return canvas;
}

// A scene that crosses every tile edge: a rotated translucent ellipse, a dashed stroke
// with round joins, a dashed stroke whose texture follows it, a clip, a multiplying group, a
// texture brush and a rotated image.
void DrawScene(RasterFixture& f, IZNTCanvas2* canvas, IZNTTextureBrush* brush, IZNTImage* image)
{
    ComPtr<IZNTFill> fill;
    ComPtr<IZNTStroke> stroke;
    ASSERT_EQ(canvas->get_Fill(fill.Put()), S_OK);
    ASSERT_EQ(canvas->get_Stroke(stroke.Put()), S_OK);

    auto ellipse = f.Path();
    const Kestrum::DPoint centre{2100, 150}, radii{2000, 120};
    ASSERT_EQ(ellipse->AddEllipse(&centre, &radii, 0.05), S_OK);
    ASSERT_EQ(fill->putref_Color(f.Rgb(30, 120, 200, 170).Get()), S_OK);
    ASSERT_EQ(canvas->DrawPath(ellipse.Get(), tovuZNTPaintOpFill), S_OK);

    auto zigzag = f.Path();
    ASSERT_EQ(zigzag->MoveToXY(10, 20), S_OK);
    for (int i = 1; i <= 20; ++i)
        ASSERT_EQ(zigzag->LineToXY(10 + i * 209.3, i % 2 ? 283.7 : 17.2), S_OK);
    const double dashes[] = {37, 11};
    ASSERT_EQ(stroke->put_Width(9.5), S_OK);
    ASSERT_EQ(stroke->SetTemplate(const_cast<double*>(dashes), 2), S_OK);
    ASSERT_EQ(stroke->putref_Color(f.Rgb(200, 40, 20, 220).Get()), S_OK);
    ASSERT_EQ(canvas->DrawPath(zigzag.Get(), tovuZNTPaintOpStroke), S_OK);
    // The brush along a dashed wave; its translucent texels take two passes.
    auto wave = f.Path();
    const Kestrum::DPoint controls[3] = {{1500, -150}, {2700, 450}, {4150, 70}};
    ASSERT_EQ(wave->MoveToXY(40, 230), S_OK);
    ASSERT_EQ(wave->PolyBezierTo(controls, 3), S_OK);
    ASSERT_EQ(stroke->putref_Brush(brush), S_OK);
    ASSERT_EQ(stroke->put_BrushFollowsStroke(VARIANT_TRUE), S_OK);
    ASSERT_EQ(stroke->put_Width(21), S_OK);
    ASSERT_EQ(canvas->DrawPath(wave.Get(), tovuZNTPaintOpStroke), S_OK);
    ASSERT_EQ(stroke->put_BrushFollowsStroke(VARIANT_FALSE), S_OK);

    LONG clip = 0;
    ASSERT_EQ(canvas->BracketOpenClippingDraw(tovuZNTClipCombineModeReplace, &clip), S_OK);
    const Kestrum::DPoint clipCentre{4090, 64}, clipRadii{700, 100};
    auto oval = f.Path();
    ASSERT_EQ(oval->AddEllipse(&clipCentre, &clipRadii, 0), S_OK);
    ASSERT_EQ(canvas->DrawPath(oval.Get(), tovuZNTPaintOpFill), S_OK);
    ASSERT_EQ(canvas->BracketClose(clip), S_OK);
    LONG group = 0;
    ASSERT_EQ(canvas->BracketOpenIsolatedGroup(0.8, tovuZNTGroupBlendingModeMultiply, &group), S_OK);
    for (int i = 0; i < 3; ++i) {
        auto disc = f.Path();
        const Kestrum::DPoint at{3700 + 280.0 * i, 90.0 + 30 * i}, r{230, 90};
        ASSERT_EQ(disc->AddEllipse(&at, &r, 0.3 * i), S_OK);
        ASSERT_EQ(fill->putref_Color(f.Rgb(i == 0 ? 250 : 90, i == 1 ? 230 : 60, i == 2 ? 240 : 80, 200).Get()), S_OK);
        ASSERT_EQ(canvas->DrawPath(disc.Get(), tovuZNTPaintOpFill), S_OK);
    }
    ASSERT_EQ(canvas->BracketClose(group), S_OK);
    ASSERT_EQ(canvas->SetClipCombineMode(tovuZNTClipCombineModeReplace), S_OK);

    auto box = f.Path();
    ASSERT_EQ(box->AddRectXYWH(3000, 40, 1150, 230), S_OK);
    ASSERT_EQ(fill->putref_Brush(brush), S_OK);
    ASSERT_EQ(canvas->DrawPath(box.Get(), tovuZNTPaintOpFill), S_OK);

    ComPtr<IZNTCompatibleImage> drawable;
    ASSERT_EQ(canvas->CreateCompatibleImage(image, nullptr, nullptr, VARIANT_FALSE, drawable.Put()), S_OK);
    ASSERT_EQ(canvas->TransformRotate(0.12), S_OK);
    Kestrum::DRect target(500, -30, 1700, 230);
    ASSERT_EQ(canvas->DrawCompatibleImage(drawable.Get(), 0, 0, 40, 30, &target, tovuZNTTextureFilterBilinear), S_OK);
    ASSERT_EQ(canvas->TransformReset(), S_OK);
}

struct SceneObjects
{
    ComPtr<IZNTTextureBrush> brush;
    ComPtr<IZNTImage> image;

    explicit SceneObjects(RasterFixture& f)
    {
        std::vector<std::uint8_t> texels(40 * 30 * 4);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                std::uint8_t* t = &texels[(y * 40 + x) * 4];
                t[0] = static_cast<std::uint8_t>(x * 6), t[1] = static_cast<std::uint8_t>(y * 8);
                t[2] = (x / 5 + y / 5) % 2 ? 220 : 30, t[3] = static_cast<std::uint8_t>(255 - x * 2);
            }
        image = LoadImage(f, PngOf(40, 30, texels.data()));
        const std::uint8_t small[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 255, 255, 255, 60};
        const auto pattern = LoadImage(f, PngOf(2, 2, small));
        EXPECT_EQ(pattern->CreateTextureBrush(nullptr, nullptr, brush.Put()), S_OK);
    }
};

// Draws the scene on every tile of canvas, flushing each with conversion.
void WalkPage(RasterFixture& f, IZNTCanvas2* canvas, const SceneObjects& objects)
{
    ASSERT_EQ(canvas->SetFirstTile(f.Rgb(250, 248, 240).Get()), S_OK);
    for (VARIANT_BOOL more = VARIANT_TRUE; more;) {
        DrawScene(f, canvas, objects.brush.Get(), objects.image.Get());
        ASSERT_EQ(canvas->FlushAll(1, 1), S_OK);
        ASSERT_TRUE(SUCCEEDED(canvas->NextTile(&more)));
    }
}

// The straight RGBA rows of the page drawn in one tile.
std::vector<BYTE> OneTilePicture(RasterFixture& f, const SceneObjects& objects)
{
    const auto canvas = PageCanvas(f, 1024);
    LONG tiles = 0;
    EXPECT_EQ(canvas->get_TileCount(&tiles), S_OK);
    EXPECT_EQ(tiles, 1);
    WalkPage(f, canvas.Get(), objects);
    const ZNT_BitmapHeader* header = nullptr;
    void* bits = nullptr;
    EXPECT_EQ(canvas.As<IZNTRasterCanvasFlushResult>()->GetOutputBitmap(&header, &bits, nullptr, nullptr), S_OK);
    std::vector<BYTE> rgba(static_cast<std::size_t>(kPageWidth) * kPageHeight * 4);
    for (LONG y = 0; y < kPageHeight; ++y)
        for (LONG x = 0; x < kPageWidth; ++x) {
            const BYTE* from = static_cast<const BYTE*>(bits) + y * header->stride + x * 4;
            BYTE* to = &rgba[(static_cast<std::size_t>(y) * kPageWidth + x) * 4];
            to[0] = from[2], to[1] = from[1], to[2] = from[0], to[3] = from[3];
        }
    return rgba;
}

// The largest difference of a channel between the pictures; writes both for a look when
// they differ at all. Edges that cross a tile's side give inside the tile exactly the coverage
// they give on the whole page, so a tiled page is the one-tile picture to the bit.
int LargestDifference(const std::vector<BYTE>& expected, const std::vector<BYTE>& actual, const char* name)
{
    if (expected.size() != actual.size())
        return 256;
    int largest = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        largest = std::max(largest, std::abs(int{expected[i]} - int{actual[i]}));
    if (largest > 0) {
        const auto write = [](const std::vector<BYTE>& rgba, const std::string& file) {
            png_image png{};
            png.version = PNG_IMAGE_VERSION;
            png.width = kPageWidth;
            png.height = kPageHeight;
            png.format = PNG_FORMAT_RGBA;
            png_image_write_to_file(&png, file.c_str(), 0, rgba.data(), 0, nullptr);
        };
        write(expected, std::string(name) + "-expected.png");
        write(actual, std::string(name) + "-actual.png");
    }
    return largest;
}

// The bytes a memory stream holds.
std::vector<BYTE> StreamBytes(IUnknown* stream)
{
    const auto access = Kw::QueryAs<IZNTMemoryStreamAccess>(stream);
    BYTE* data = nullptr;
    ULONGLONG size = 0;
    EXPECT_EQ(access->get_DataPointer(&data), S_OK);
    EXPECT_EQ(access->get_Size(&size), S_OK);
    return {data, data + size};
}

} // namespace

TEST(RasterTiles, TheTileSizeKeepsATileAndABandWithinTheLimit)
{
    const struct
    {
        std::int64_t width, height;
        double limit;
        std::uint32_t bytes;
        std::int32_t tileWidth, tileHeight;
    } cases[] = {
        {2048, 1024, 64, 4, 2048, 1024}, // 8 MiB: one tile
        {20000, 20000, 64, 4, 20000, (64 << 20) / 80000}, // full rows, 838 of them
        {20000, 20000, 64, 8, 20000, (64 << 20) / 160000}, // 16 bits a channel: half the rows
        {kPageWidth, kPageHeight, 1, 4, kTileWidth, kTileHeight}, // 64 full rows pass 1 MiB
        {300000, 10, 1, 4, (1 << 20) / 40, 10}, // ten rows of 1.2 MB each
        {100, 1, 0.25, 4, 100, 1}, // limits below 1 MiB are 1 MiB
    };
    for (const auto& c : cases) {
        RasterFixture f(1, 1, [&](ZNT::ZNTRasterizerSetup& setup, IZNTEngine&) { setup.put_LimitValue(c.limit); });
        ComPtr<IZNTCanvasDescriptor> descriptor;
        ASSERT_EQ(f.canvas->get_Descriptor(descriptor.Put()), S_OK);
        std::uint64_t budget = 0;
        std::int32_t width = 0, height = 0;
        ASSERT_EQ(AdjustCanvasTileSize(c.width, c.height, descriptor.Get(), budget, c.bytes, width, height), S_OK);
        EXPECT_EQ(width, c.tileWidth) << c.width << " x " << c.height;
        EXPECT_EQ(height, c.tileHeight) << c.width << " x " << c.height;
        EXPECT_EQ(budget, static_cast<std::uint64_t>(std::max(c.limit, 1.0) * 1048576));
    }
    std::uint64_t budget = 0;
    std::int32_t width = 0, height = 0;
    EXPECT_EQ(AdjustCanvasTileSize(0, 10, nullptr, budget, 4, width, height), E_INVALIDARG);
}

TEST(RasterTiles, APageInTilesAndBandsIsThePictureOfOneTile)
{
    RasterFixture f(1, 1);
    const SceneObjects objects(f);
    const auto expected = OneTilePicture(f, objects);

    // The library's PNG encoder, fed by the tile accumulator, read back by libpng.
    ComPtr<IZNTPngEncoder> png;
    ASSERT_EQ(
        CoCreateInstance(CLSID_ZNTPngEncoder, nullptr, CLSCTX_INPROC_SERVER, IID_IZNTPngEncoder, png.PutVoid()), S_OK);
    ASSERT_EQ(png->Initialize(kPageWidth, kPageHeight, tovuZNTColorSpaceTypeRGB, tovuZNTColorPrecisionType8bit), S_OK);
    ComPtr<IStream> output;
    ASSERT_EQ(CreateZNTMemoryStream(0, output.Put()), S_OK);
    const auto canvas = PageCanvas(f, 1, png.Get(), output.Get());
    SIZE tile{};
    ASSERT_EQ(canvas.As<IZNTRasterCanvas>()->GetTileSize(&tile), S_OK);
    EXPECT_EQ(tile.cx, kTileWidth);
    EXPECT_EQ(tile.cy, kTileHeight);
    LONG tiles = 0;
    ASSERT_EQ(canvas->get_TileCount(&tiles), S_OK);
    EXPECT_EQ(tiles, 10);
    WalkPage(f, canvas.Get(), objects);

    const auto stored = StreamBytes(output.Get());
    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&read, stored.data(), stored.size()));
    read.format = PNG_FORMAT_RGBA;
    ASSERT_EQ(read.width, static_cast<png_uint_32>(kPageWidth));
    ASSERT_EQ(read.height, static_cast<png_uint_32>(kPageHeight));
    std::vector<BYTE> decoded(PNG_IMAGE_SIZE(read));
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, decoded.data(), 0, nullptr));
    EXPECT_EQ(LargestDifference(expected, decoded, "tiles-png"), 0);
}

TEST(RasterTiles, APageWidenedByItsVirtualSizeIsCutIntoBandsAsOneMadeThatLarge)
{
    RasterFixture f(1, 1);
    const SceneObjects objects(f);
    const auto expected = OneTilePicture(f, objects);

    // An output canvas of the PNG encoder, one tile of 4096 x 64 within 1 MiB, widened to the page.
    ComPtr<IClassFactory> setupClass;
    ASSERT_EQ(DllGetClassObject(CLSID_ZNTOutputCanvasSetup, IID_IClassFactory, setupClass.PutVoid()), S_OK);
    ComPtr<IZNTCanvasDescriptorSetup> setup;
    ASSERT_EQ(setupClass->CreateInstance(nullptr, IID_IZNTCanvasDescriptorSetup, setup.PutVoid()), S_OK);
    ASSERT_EQ(setup->PutSize(kTileWidth, kTileHeight), S_OK);
    ASSERT_EQ(setup->put_LimitValue(1), S_OK);
    const auto output = setup.As<IZNTOutputCanvasDescriptorSetup>();
    ASSERT_EQ(output->put_OutputOption(32), S_OK);
    ComPtr<IStream> file;
    ASSERT_EQ(CreateZNTMemoryStream(0, file.Put()), S_OK);
    ASSERT_EQ(output->SetOutput(file.Get(), &CLSID_ZNTPngEncoder, nullptr), S_OK);
    ComPtr<IZNTCanvasDescriptor> descriptor;
    ASSERT_EQ(setup->CreateDescriptor(descriptor.Put()), S_OK);
    ComPtr<IZNTCanvas2> canvas;
    ASSERT_EQ(f.engine->CreateCanvas(descriptor.Get(), canvas.Put()), S_OK);
    LONG tiles = 0;
    ASSERT_EQ(canvas->get_TileCount(&tiles), S_OK);
    ASSERT_EQ(tiles, 1);
    ASSERT_EQ(canvas->SetVirtualSize(kPageWidth, kPageHeight), S_OK);
    ASSERT_EQ(canvas->get_TileCount(&tiles), S_OK);
    EXPECT_EQ(tiles, 10);
    WalkPage(f, canvas.Get(), objects);

    StoredPng png;
    ASSERT_TRUE(ReadStoredPng(StreamBytes(file.Get()), png));
    ASSERT_EQ(png.width, static_cast<png_uint_32>(kPageWidth));
    ASSERT_EQ(png.height, static_cast<png_uint_32>(kPageHeight));
    ASSERT_EQ(png.channels, 4);
    const std::vector<BYTE> decoded(png.samples.begin(), png.samples.end());
    EXPECT_EQ(LargestDifference(expected, decoded, "virtual-size-png"), 0);
}

TEST(RasterTiles, BandsComeInFullRowsWithinTheBudgetAndBottomUpFromTheLastRow)
{
    RasterFixture f(1, 1);
    const SceneObjects objects(f);
    const auto expected = OneTilePicture(f, objects);
    for (const bool bottomUp : {false, true}) {
        const auto encoder = Kw::MakeObject<BandEncoder>();
        encoder->bottomUp = bottomUp;
        const auto canvas = PageCanvas(f, 1, static_cast<IZNTRasterEncoder*>(encoder.Get()));
        WalkPage(f, canvas.Get(), objects);
        EXPECT_EQ(encoder->detached, 1) << "once, after the last tile";

        // Each tile row of 64 comes as a band of 62 rows and one of 2; the last row of 44 at once.
        std::vector<LONG> tileRows = {0, 64, 128, 192, 256};
        if (bottomUp)
            std::reverse(tileRows.begin(), tileRows.end());
        std::vector<BYTE> page(expected.size());
        std::size_t next = 0;
        for (const LONG top : tileRows) {
            const LONG rows = std::min<LONG>(kTileHeight, kPageHeight - top);
            for (LONG done = 0; done < rows; ++next) {
                ASSERT_LT(next, encoder->bands.size());
                const auto& band = encoder->bands[next];
                EXPECT_EQ(band.width, kPageWidth);
                EXPECT_EQ(band.height, std::min(kBandRows, rows - done));
                std::memcpy(
                    &page[static_cast<std::size_t>(top + done) * kPageWidth * 4], band.rows.data(), band.rows.size());
                done += band.height;
            }
        }
        EXPECT_EQ(next, encoder->bands.size());
        for (std::size_t i = 0; i + 3 < page.size(); i += 4)
            std::swap(page[i], page[i + 2]); // the encoder's rows are blue, green, red, alpha
        EXPECT_EQ(LargestDifference(expected, page, bottomUp ? "tiles-bottom-up" : "tiles-bands"), 0);
    }
}

TEST(RasterTiles, ABottomUpWalkStartsAtTheLastRowAndAOneTilePageNeedsNoBands)
{
    RasterFixture f(1, 1);
    const auto encoder = Kw::MakeObject<BandEncoder>();
    encoder->bottomUp = true;
    const auto canvas = PageCanvas(f, 1, static_cast<IZNTRasterEncoder*>(encoder.Get()));
    const auto raster = canvas.As<IZNTRasterCanvas>();
    LONG x = 0, y = 0, width = 0, height = 0;
    ASSERT_EQ(canvas->GetTileRectInDevicePixels(&x, &y, &width, &height), S_OK);
    EXPECT_EQ(y, 4 * kTileHeight) << "the last row of tiles comes first";
    EXPECT_EQ(height, kPageHeight - 4 * kTileHeight);
    // Rows 4 to 0, columns 0 and 1: the last tile (column 1, row 4) is the second visited.
    std::vector<int> lastAt;
    ASSERT_EQ(canvas->SetFirstTile(nullptr), S_OK);
    int visited = 0;
    for (VARIANT_BOOL more = VARIANT_TRUE; more; ++visited) {
        if (raster->get_IsLastTile(nullptr) == S_OK)
            lastAt.push_back(visited);
        ASSERT_TRUE(SUCCEEDED(canvas->NextTile(&more)));
    }
    EXPECT_EQ(visited, 10);
    EXPECT_EQ(lastAt, std::vector<int>{1});

    // A page that fits its limit is one tile, handed to the encoder as it is.
    const auto whole = Kw::MakeObject<BandEncoder>();
    const auto single = PageCanvas(f, 8, static_cast<IZNTRasterEncoder*>(whole.Get()));
    SIZE tile{};
    ASSERT_EQ(single.As<IZNTRasterCanvas>()->GetTileSize(&tile), S_OK);
    EXPECT_EQ(tile.cx, kPageWidth);
    EXPECT_EQ(tile.cy, kPageHeight);
    ASSERT_EQ(single->SetFirstTile(nullptr), S_OK);
    ASSERT_EQ(single->FlushAll(1, 1), S_OK);
    ASSERT_EQ(whole->bands.size(), 1u);
    EXPECT_EQ(whole->bands[0].width, kPageWidth);
    EXPECT_EQ(whole->bands[0].height, kPageHeight);
}

TEST(RasterTiles, ACompatibleCanvasStandsOnTheCurrentTile)
{
    RasterFixture f(1, 1);
    const auto canvas = PageCanvas(f, 1);
    ASSERT_EQ(canvas->SetFirstTile(nullptr), S_OK);
    VARIANT_BOOL more = VARIANT_TRUE;
    for (int step = 0; step < 3; ++step)
        ASSERT_TRUE(SUCCEEDED(canvas->NextTile(&more)));
    LONG x = 0, y = 0, width = 0, height = 0;
    ASSERT_EQ(canvas->GetTileRectInDevicePixels(&x, &y, &width, &height), S_OK);
    ASSERT_GT(y, 0);
    ComPtr<IZNTCanvas2> compatible;
    ASSERT_EQ(canvas->CreateCompatibleCanvas(compatible.Put()), S_OK);
    LONG cx = 0, cy = 0, cw = 0, ch = 0;
    ASSERT_EQ(compatible->GetTileRectInDevicePixels(&cx, &cy, &cw, &ch), S_OK);
    EXPECT_EQ(std::vector<LONG>({cx, cy, cw, ch}), std::vector<LONG>({x, y, width, height}));
}
