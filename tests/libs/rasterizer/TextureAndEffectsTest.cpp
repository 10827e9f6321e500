// Texture wraps and filters, image tiles, and the layer effects of a composition.

#include "RasterTestSupport.h"

#include <cmath>

using namespace Raster;
using RasterTest::Frame;

namespace {

// A 2 x 2 texture of four opaque colours, red in the alpha-free channel index 2.
const std::uint8_t kTexels[2 * 2 * 4] = {
    0, 0, 10, 255, 0, 0, 20, 255, // row 0: red 10, 20
    0, 0, 30, 255, 0, 0, 40, 255, // row 1: red 30, 40
};

// Expects tx and ty in 0..1. RedAt(1, 0) reads byte (0 * 2 + 1) * 4 + 2 = 6, which is 20.
std::uint32_t RedAt(int tx, int ty)
{
    return kTexels[(ty * 2 + tx) * 4 + 2];
}

} // namespace

// Compares every pixel of a frame much larger than the texture with a plain integer model of each
// wrap mode. All four texels have different reds, so a wrong texel in either direction shows up as
// a wrong value.
TEST(Textures, WrapModesRepeatMirrorClampOrHide)
{
    const struct
    {
        long wrap;
        int (*map)(int); // texel index of texel coordinate i, or -1 for transparent
    } cases[] = {
        {0, [](int i) { return ((i % 2) + 2) % 2; }},
        {2,
            [](int i) {
                // Adding 4 before the second remainder makes negative coordinates positive, as %
                // keeps the sign in C++. The period of four reads 0, 1, 1, 0: i = 2 gives 1, and i
                // = -1 gives m = 3 and so texel 0.
                const int m = ((i % 4) + 4) % 4;
                return m < 2 ? m : 3 - m;
            }},
        {1, [](int i) { return std::clamp(i, 0, 1); }},
        {3, [](int i) { return i < 0 || i > 1 ? -1 : i; }},
    };
    for (const auto& c : cases) {
        Frame frame(24, 24);
        Rasterizer& r = *frame.rasterizer;
        const PixelSize size{2, 2};
        // The 8 is the length of a row in bytes: two texels of four one-byte channels.
        const TextureHandle handle = r.CreateTexture(true, &size, kTexels, 8, 1, 0, nullptr, 0);
        ASSERT_NE(handle, 0u);
        // One texel is 3 pixels; the texture's origin sits at pixel (6, 6).
        const Transform textureToDevice{6, 0, 6, 0, 6, 6};
        // The transform takes the unit square, not texel units, to 6 x 6 pixels; its third and
        // sixth values are the offsets. The 24 pixel frame therefore spans texel coordinates -2 to
        // 5, which exercises the wrap on both sides of the texture.
        r.SetTexture(handle, &textureToDevice, nullptr);
        // Unfiltered sampling returns stored texels unchanged, which is what allows the exact
        // comparison below.
        ASSERT_TRUE(r.SetTextureFilter(0, 0));
        ASSERT_TRUE(r.SetTextureWrap(c.wrap, c.wrap));
        const Rect all{0, 0, 24, 24};
        r.FillRect(&all);
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 24; ++x) {
                // The floor matters left of and above the origin: x = 5 gives -0.33, which must
                // become -1, while a bare cast would truncate it to 0.
                const int tx = c.map(static_cast<int>(std::floor((x - 6) / 3.0)));
                const int ty = c.map(static_cast<int>(std::floor((y - 6) / 3.0)));
                // A hidden texel leaves the frame at its initial zero. The test for negative
                // indices comes first so that RedAt is never called with -1.
                const std::uint32_t expected = tx < 0 || ty < 0 ? 0 : RedAt(tx, ty);
                ASSERT_EQ(frame.At(x, y, 2), expected) << "wrap " << c.wrap << " at " << x << "," << y;
            }
        }
        PixelSize current;
        // Starts as true so that the check below passes only if the call really writes false.
        bool twoPass = true;
        ASSERT_TRUE(r.GetCurrentTexture(&current, &twoPass));
        EXPECT_EQ(current.cx, 2);
        EXPECT_FALSE(twoPass) << "all texels are opaque";
        r.DeleteTexture(handle);
        EXPECT_FALSE(r.IsTextureValid(handle));
    }
}

TEST(Textures, BilinearFilteringInterpolatesBetweenTexelCentres)
{
    // Black to white across two texels, clamped: textures at 16 bits, image tiles at 8.
    for (const int bytes : {2, 1}) {
        Frame frame(40, 1, ColorModel::Rgb, bytes);
        Rasterizer& r = *frame.rasterizer;
        // Only channel 2 differs between the two texels, which is why the loop below reads that
        // channel and expects full alpha throughout.
        const std::uint16_t texels16[2 * 4] = {0, 0, 0, 65535, 0, 0, 65535, 65535};
        const std::uint8_t texels8[2 * 4] = {0, 0, 0, 255, 0, 0, 255, 255};
        const auto* texels = bytes == 2 ? reinterpret_cast<const std::uint8_t*>(texels16) : texels8;
        const PixelSize size{2, 1};
        if (bytes == 2) {
            const TextureHandle handle = r.CreateTexture(true, &size, texels, 16, 2, 0, nullptr, 0);
            // A texture's transform starts from the unit square, so 40 stretches both texels over
            // the frame. The image transform in the other branch starts from image pixels and
            // needs 20 for the same size.
            const Transform textureToDevice{40, 0, 0, 0, 1, 0};
            r.SetTexture(handle, &textureToDevice, nullptr);
            r.SetTextureFilter(1, 1);
            r.SetTextureWrap(1, 1);
            const Rect all{0, 0, 40, 1};
            r.FillRect(&all);
            r.DeleteTexture(handle);
        } else {
            const Transform imageToDevice{20, 0, 0, 0, 1, 0};
            r.SetTransform(&imageToDevice);
            r.SetImageFilter(true, 1);
            const PixelRect source{0, 0, 2, 1};
            const Rect device{0, 0, 40, 1};
            ASSERT_TRUE(r.DrawImage(&device, &source, &size, texels, 8, true, 1, 0, nullptr, 0, {0, 0}));
        }
        // Texel centres at x = 10 and 30; linear in between, constant outside.
        for (int x = 0; x < 40; ++x) {
            // Pixel x has its centre at x + 0.5. For x = 15 the fraction is (15.5 - 10) / 20 =
            // 0.275, or about 70 of 255; the clamp gives the flat ends before the first and after
            // the last texel centre.
            const double expected = std::clamp((x + 0.5 - 10) / 20, 0.0, 1.0) * frame.Max();
            EXPECT_NEAR(frame.At(x, 0, 2), expected, bytes == 2 ? 2 : 1) << x << " at " << bytes * 8 << " bits";
            EXPECT_EQ(frame.At(x, 0, 3), frame.Max()) << x;
        }
    }
}

TEST(Images, IndexedTilesDrawThroughTheTransform)
{
    Frame frame(8, 8);
    Rasterizer& r = *frame.rasterizer;
    // Entries are in blue, green, red, alpha order: opaque red, opaque green and blue at alpha
    // 128. The colours are straight, so the last one is stored as 255 * 128 / 255 = 128 in the
    // frame.
    const std::uint8_t palette[3 * 4] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 128};
    // A tile of 2 x 2 indices at image position (2, 0); index 9 is beyond the palette.
    const std::uint8_t indices[2 * 2] = {0, 1, 2, 9};
    // Each image pixel becomes 2 x 2 device pixels, so a tile at image x = 2 starts at device x =
    // 4 and covers x 4 to 7 and y 0 to 3. Index 1 lands on x 6 to 7, y 0 to 1, where (6, 1) is
    // read.
    const Transform imageToDevice{2, 0, 0, 0, 2, 0};
    r.SetTransform(&imageToDevice);
    const PixelRect source{0, 0, 2, 2};
    const PixelSize tile{2, 2};
    const Rect device{4, 0, 8, 4};
    ASSERT_TRUE(r.DrawImage(&device, &source, &tile, indices, 2, true, 1, 7, palette, 3, {2, 0}));
    EXPECT_EQ(frame.At(4, 0, 2), 255u);
    EXPECT_EQ(frame.At(6, 1, 1), 255u);
    EXPECT_EQ(frame.At(5, 2, 0), 128u) << "premultiplied blue at half alpha";
    EXPECT_EQ(frame.At(7, 3, 0), 128u) << "a bad index takes the last entry";
    EXPECT_EQ(frame.At(2, 2, 3), 0u) << "left of the tile";
}

TEST(LayerEffects, BlurMakesAnEdgeFollowTheErrorFunction)
{
    // Tall enough that the vertical pass leaves the middle row alone.
    constexpr int kWidth = 200, kHeight = 160;
    // The middle row is 80 pixels from the top and bottom edges, more than six times the larger
    // sigma. The columns compared start 60 pixels from the left edge, five times that sigma, so
    // only the edge at x = 100 shapes the result.
    for (const double sigma : {3.0, 12.0}) {
        Frame group(kWidth, kHeight, ColorModel::Rgb, 2), target(kWidth, kHeight, ColorModel::Rgb, 2);
        const auto white = RasterTest::Rgb16(65535, 65535, 65535, 65535);
        group.rasterizer->SetColor(white.data());
        const Rect left{0, 0, 100, kHeight};
        group.rasterizer->FillRect(&left);
        LayerEffectRecord blur;
        blur.type = 8;
        blur.value = static_cast<float>(sigma);
        target.rasterizer->SetLayerEffects({&blur, 1});
        // The effects and the source must both be in place before ComposeFromSource, which applies
        // the effects to the group's pixels while drawing them into the target.
        target.rasterizer->SetComposeSource(group.rasterizer.get());
        const PixelPoint origin{0, 0};
        const PixelRect all{0, 0, kWidth, kHeight};
        ASSERT_TRUE(target.rasterizer->ComposeFromSource(&origin, &all, ComposeFuncOver, 1));
        for (int x = 60; x < 140; ++x) {
            // A step blurred by a Gaussian is half the complementary error function of the
            // distance over sigma * sqrt(2). At x = 100 and sigma 3 the distance is 0.5 and the
            // alpha about 0.43; one pixel to the left it is about 0.57.
            const double expected = 0.5 * std::erfc((x + 0.5 - 100) / (sigma * std::sqrt(2.0)));
            EXPECT_NEAR(target.Alpha(x, kHeight / 2), expected, 0.02) << "sigma " << sigma << " x " << x;
        }
    }
}

TEST(LayerEffects, BlurReachesRadiusAThousand)
{
    Frame group(64, 64), target(64, 64);
    const auto white = RasterTest::Rgb8(255, 255, 255, 255);
    group.rasterizer->SetColor(white.data());
    const Rect all{0, 0, 64, 64};
    group.rasterizer->FillRect(&all);
    LayerEffectRecord blur;
    blur.type = 8;
    // An ideal Gaussian of this size leaves about 64 * 64 / (2 * pi * 1000 * 1000) = 0.00065 of
    // full alpha at the centre, or 0.17 of 255. The limit of 3 below leaves room for rounding.
    blur.value = 1000;
    target.rasterizer->SetLayerEffects({&blur, 1});
    target.rasterizer->SetComposeSource(group.rasterizer.get());
    const PixelPoint origin{0, 0};
    const PixelRect rect{0, 0, 64, 64};
    ASSERT_TRUE(target.rasterizer->ComposeFromSource(&origin, &rect, ComposeFuncOver, 1));
    // A box of about 1880 pixels spreads the 64 pixels thin: far below one step per pass.
    EXPECT_LE(target.At(32, 32, 3), 3u);
}

TEST(LayerEffects, ShadowLiesBeneathAndMatricesActOnStraightColour)
{
    Frame group(16, 8), target(16, 8);
    const auto red = RasterTest::Rgb8(200, 0, 0, 255);
    group.rasterizer->SetColor(red.data());
    // The square covers pixels 2 to 5 each way. Moved by (5, 1), its shadow covers x 7 to 10 and y
    // 3 to 6, so (9, 4) lies in the shadow alone and (9, 1) above it.
    const Rect square{2, 2, 6, 6};
    group.rasterizer->FillRect(&square);
    LayerEffectRecord effects[2];
    effects[0].type = 4; // grayscale, amount 1
    effects[0].value = 1;
    effects[1].type = 9; // drop shadow, no blur, offset (5, 1), opaque blue
    effects[1].value = 0;
    effects[1].first = 5;
    effects[1].second = 1;
    const auto blue = RasterTest::Rgb8(0, 0, 255, 255);
    std::memcpy(effects[1].color, blue.data(), blue.size());
    // The grayscale record comes before the shadow, and the shadow is expected to keep its full
    // blue of 255, so the first effect must not act on what the second adds.
    target.rasterizer->SetLayerEffects(effects);
    target.rasterizer->SetComposeSource(group.rasterizer.get());
    const PixelPoint origin{0, 0};
    const PixelRect all{0, 0, 16, 8};
    ASSERT_TRUE(target.rasterizer->ComposeFromSource(&origin, &all, ComposeFuncOver, 1));
    // Only red contributes to the luminance: 0.2126 * 200 is about 42.5, expected alike in all
    // three colour channels.
    const double gray = (0.2126 * 200) / 255;
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(target.At(3, 3, c), gray * 255, 1) << c;
    EXPECT_EQ(target.At(9, 4, 0), 255u) << "the shadow shows beside the shape";
    EXPECT_NEAR(target.At(5, 4, 0), gray * 255, 1) << "the opaque shape covers its shadow";
    EXPECT_EQ(target.At(9, 1, 3), 0u);
}

TEST(Textures, TheHighFilterAveragesWhenShrinking)
{
    // A checkerboard of single texels, eight texels to a pixel: the average is half grey.
    std::vector<std::uint8_t> texels(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 4; ++c)
                texels[(y * 16 + x) * 4 + c] = (x + y) % 2 == 0 || c == 3 ? 255 : 0;
    // Both levels draw the same scene, so the filter level alone accounts for the different
    // counts.
    for (const long level : {1L, 2L}) {
        Frame frame(8, 8);
        Rasterizer& r = *frame.rasterizer;
        const PixelSize size{16, 16};
        const TextureHandle handle = r.CreateTexture(true, &size, texels.data(), 64, 1, 0, nullptr, 0);
        // Pixel centres fall on texel centres, where plain bilinear returns one texel.
        const Transform textureToDevice{2, 0, 1.0 / 16, 0, 2, 1.0 / 16};
        // The unit square becomes 2 pixels, so 16 texels shrink to 2. The first pixel centre maps
        // to (0.5 - 1/16) / 2 * 16 = 3.5, the centre of texel 3, and the next to 11.5. These
        // indices are all odd, so x + y is even and a single sample always hits white.
        r.SetTexture(handle, &textureToDevice, nullptr);
        r.SetTextureFilter(1, level);
        const Rect all{0, 0, 8, 8};
        r.FillRect(&all);
        // Counts pixels within 8 steps of 128. One colour channel is enough because the texels are
        // grey.
        int nearHalf = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                nearHalf += std::abs(static_cast<int>(frame.At(x, y, 0)) - 128) <= 8 ? 1 : 0;
        if (level == 2)
            EXPECT_EQ(nearHalf, 64);
        else
            EXPECT_EQ(nearHalf, 0) << "plain bilinear samples one spot and aliases";
        r.DeleteTexture(handle);
    }
}

TEST(Textures, MaterialModesModulateThePaint)
{
    // Material texels are straight: one texel, green at alpha 0.5.
    const std::uint8_t material[4] = {0, 255, 0, 128};
    const PixelSize one{1, 1};
    const struct
    {
        int mode;
        std::uint32_t blue, green, red, alpha; // expected over transparent black
    } cases[] = {
        // Mode 1: paint (red, opaque) times texel (green 1, alpha 0.5): no red survives the
        // texel's zero red, alpha halves.
        {1, 0, 0, 0, 128},
        // Mode 2: the texel's colour over the paint by the texel's alpha, the paint's alpha kept.
        {2, 0, 128, 127, 255},
    };
    // In mode 2 the texel's alpha is 128 / 255 = 0.502, so green becomes 255 * 0.502 = 128 and the
    // paint's red keeps 255 * 0.498 = 127.
    for (const auto& c : cases) {
        Frame frame(4, 4);
        Rasterizer& r = *frame.rasterizer;
        const auto red = RasterTest::Rgb8(255, 0, 0, 255);
        r.SetColor(red.data());
        const TextureHandle handle = r.CreateTexture(true, &one, material, 4, 1, 0, nullptr, 0);
        r.LockTextureState(true);
        // This one runs the other way from the transforms given to SetTexture elsewhere: it takes
        // device pixels to the unit square, so 0.25 spreads the single texel over the 4 pixel
        // frame.
        const Transform toUnit{0.25, 0, 0, 0, 0.25, 0};
        r.SetTexture(handle, nullptr, nullptr);
        r.SetTextureTransform(&toUnit);
        // The mode decides how the texel combines with the red set by SetColor, so it has to be
        // set before the fill.
        r.SetMaterialMode(c.mode);
        r.LockTextureState(false);
        const Rect all{0, 0, 4, 4};
        r.FillRect(&all);
        EXPECT_NEAR(frame.At(1, 1, 0), c.blue, 1) << "mode " << c.mode;
        EXPECT_NEAR(frame.At(1, 1, 1), c.green, 1) << "mode " << c.mode;
        EXPECT_NEAR(frame.At(1, 1, 2), c.red, 1) << "mode " << c.mode;
        EXPECT_NEAR(frame.At(1, 1, 3), c.alpha, 1) << "mode " << c.mode;
        r.DeleteTexture(handle);
    }
}

TEST(Images, SubstitutionPaintsTheColourThroughTheImageAlpha)
{
    Frame frame(2, 1);
    Rasterizer& r = *frame.rasterizer;
    // The first pixel's own channels, 10, 20 and 30, differ from those of the blue paint, so the
    // checks can tell the paint from the image.
    const std::uint8_t tile[2 * 4] = {10, 20, 30, 255, 0, 0, 0, 0}; // opaque, then transparent
    const auto blue = RasterTest::Rgb8(0, 0, 255, 255);
    r.SetColor(blue.data());
    r.SetImageSubstitution(true);
    const PixelRect source{0, 0, 2, 1};
    const PixelSize size{2, 1};
    const Rect device{0, 0, 2, 1};
    // No transform is set, so the test relies on the initial one taking each image pixel to one
    // device pixel.
    ASSERT_TRUE(r.DrawImage(&device, &source, &size, tile, 8, true, 1, 0, nullptr, 0, {0, 0}));
    EXPECT_EQ(frame.At(0, 0, 0), 255u) << "the colour, not the image's pixel";
    EXPECT_EQ(frame.At(0, 0, 2), 0u);
    EXPECT_EQ(frame.At(1, 0, 3), 0u) << "nothing where the image is transparent";
}

TEST(LayerEffects, BloomAddsWhatExceedsTheThreshold)
{
    Frame group(8, 8), target(8, 8);
    const auto gray = RasterTest::Rgb8(204, 204, 102, 255); // 0.8, 0.8 and 0.4
    group.rasterizer->SetColor(gray.data());
    const Rect all{0, 0, 8, 8};
    group.rasterizer->FillRect(&all);
    LayerEffectRecord bloom;
    bloom.type = 10;
    bloom.value = 0; // no blur: the excess stays in place
    const float strength = 0.5f, threshold = 0.5f;
    // Bloom reads these fields as floats, so the four bytes are copied unchanged; the shadow test
    // assigns plain numbers to the same fields.
    std::memcpy(&bloom.first, &strength, 4);
    std::memcpy(&bloom.second, &threshold, 4);
    target.rasterizer->SetLayerEffects({&bloom, 1});
    target.rasterizer->SetComposeSource(group.rasterizer.get());
    const PixelPoint origin{0, 0};
    const PixelRect rect{0, 0, 8, 8};
    ASSERT_TRUE(target.rasterizer->ComposeFromSource(&origin, &rect, ComposeFuncOver, 1));
    // Red is 0.8 and exceeds the threshold by 0.3. Half of that is added, giving 0.95, or about
    // 242 of 255.
    EXPECT_NEAR(target.At(4, 4, 2), (0.8 + 0.5 * 0.3) * 255, 1) << "red gains half its excess";
    EXPECT_NEAR(target.At(4, 4, 0), 102, 1) << "blue lies below the threshold";
}

TEST(Textures, BilinearFilteringFollowsTheWrapAcrossTheEdge)
{
    // Black and white texels, 10 pixels each: at the texture's edges the filter mixes with
    // the neighbour the wrap names.
    const std::uint8_t texels[2 * 4] = {0, 0, 0, 255, 255, 255, 255, 255};
    // Texel centres lie at 5 and 15. Pixel 0 has its centre at 0.5, which is 4.5 of 10 pixels
    // before the first, so the neighbour outside weighs 0.45. Under repeat that neighbour is
    // white, giving 0.45; at pixel 19 it is black, leaving 0.55.
    const struct
    {
        long wrap;
        double left, right; // white fraction at pixels 0 and 19
    } cases[] = {
        {0, 0.45, 0.55}, // repeat: the other end of the next copy
        {1, 0.0, 1.0}, // clamp: the edge texel itself
        {2, 0.0, 1.0}, // mirror: the edge texel again
    };
    for (const auto& c : cases) {
        Frame frame(20, 1);
        Rasterizer& r = *frame.rasterizer;
        const PixelSize size{2, 1};
        const TextureHandle handle = r.CreateTexture(true, &size, texels, 8, 1, 0, nullptr, 0);
        const Transform textureToDevice{20, 0, 0, 0, 1, 0};
        r.SetTexture(handle, &textureToDevice, nullptr);
        r.SetTextureFilter(1, 1);
        r.SetTextureWrap(c.wrap, c.wrap);
        const Rect all{0, 0, 20, 1};
        r.FillRect(&all);
        EXPECT_NEAR(frame.At(0, 0, 0), c.left * 255, 1.5) << "wrap " << c.wrap;
        EXPECT_NEAR(frame.At(19, 0, 0), c.right * 255, 1.5) << "wrap " << c.wrap;
        // Pixel 9 lies between both texel centres, at (9.5 - 5) / 10 = 0.45, so its value must be
        // the same for every wrap.
        EXPECT_NEAR(frame.At(9, 0, 0), 0.45 * 255, 1.5) << "inside: between the texel centres";
        r.DeleteTexture(handle);
    }
}
