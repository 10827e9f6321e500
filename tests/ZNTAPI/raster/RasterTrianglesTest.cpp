/*
 * Checks how a raster canvas paints filled triangles and strokes, and how often a triangle
 * processor asks whether to cancel. The drawing tests start the first tile, draw through the
 * canvas interface, then read the pixels back and judge them by grey value or alpha. Translucent
 * colours are what expose double painting, since a pixel painted twice would come out denser than
 * the colour's own alpha. The last test bypasses the drawing calls and feeds batches straight to a
 * processor, with a counting tracker attached to the canvas.
 */
#include "RasterFixture.h"

#include "raster/RasterCanvas.h"
#include "raster/TriangleProcessors.h"

#include <KwCore/ComObject.h>
#include <ZNTRuntime.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace RasterTest;
using Kw::ComPtr;

namespace {

// Gives the implementation object behind the interface, which the processor's constructor needs.
// The internal pointer has to be read as ZNTCanvas first, so that the static_cast can adjust it to
// the derived class. That cast is unchecked, so pass only raster canvases, and keep the canvas
// alive while the reference is in use.
ZNT::ZNTRasterCanvas& Implementation(IZNTCanvas2* canvas)
{
    LONG* internal = nullptr;
    EXPECT_EQ(canvas->GetInternalData(&internal), S_OK);
    return static_cast<ZNT::ZNTRasterCanvas&>(*reinterpret_cast<ZNT::ZNTCanvas*>(internal));
}

// Counts the questions as well as answering them, so a test can tell which batch asked. Cancel and
// Reset leave the count alone.
class Tracker final : public Kw::ComObject<Tracker, ICancelTracker>
{
public:
    HRESULT Cancel() override
    {
        canceled = true;
        return S_OK;
    }
    HRESULT Reset() override
    {
        canceled = false;
        return S_OK;
    }
    HRESULT IsCanceled(VARIANT_BOOL* answer) override
    {
        ++questions;
        *answer = canceled ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    bool canceled = false;
    int questions = 0;
};

// Points at the four bytes of pixel (x, y), alpha in byte 3, in rows packed without padding. The
// caller keeps x and y in range and the vector alive. With width 200, (40, 63) starts at byte (63
// * 200 + 40) * 4 = 50560.
const BYTE* At(const std::vector<BYTE>& pixels, int width, int x, int y)
{
    return &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
}

} // namespace

TEST(RasterTriangles, ShadedFansTakeOneValuePerTriangleAndRepeatTheLast)
{
    RasterFixture f(200, 100);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    ComPtr<IZNTFill> fill;
    ASSERT_EQ(f.canvas->get_Fill(fill.Put()), S_OK);
    ASSERT_EQ(fill->putref_Color(f.Rgb(255, 255, 255).Get()), S_OK);
    // Three triangles round (100, 90): left, middle and right.
    Kestrum::DPoint fan[] = {{100, 90}, {10, 90}, {10, 10}, {190, 10}, {190, 90}};
    // Five fan points make three triangles, so the third has no value of its own and takes 0.75
    // again.
    float values[] = {0.25f, 0.75f};
    ASSERT_EQ(f.canvas->FillTriangles(tovuZNTTriangleTypeFan, 5, fan, 2, values), S_OK);
    int width = 0, height = 0;
    const auto pixels = f.Pixels(width, height);
    const struct
    {
        // The points are the triangles' centroids, well away from any edge: the left one is ((100
        // + 10 + 10) / 3, (90 + 90 + 10) / 3), about (40, 63). On white, 0.25 gives 63.75, so 64,
        // and 0.75 gives 191.25, so 191.
        int x, y;
        BYTE grey;
    } cases[] = {{40, 63, 64}, {100, 37, 191}, {160, 63, 191}}; // 255 v rounded
    for (const auto& c : cases) {
        const BYTE* pixel = At(pixels, width, c.x, c.y);
        EXPECT_EQ(pixel[0], c.grey) << c.x;
        EXPECT_EQ(pixel[2], c.grey) << c.x;
        EXPECT_EQ(pixel[3], 255) << c.x;
    }
}

TEST(RasterTriangles, AListIsOnePaintWithoutSeams)
{
    RasterFixture f(100, 100);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    ComPtr<IZNTFill> fill;
    ASSERT_EQ(f.canvas->get_Fill(fill.Put()), S_OK);
    ASSERT_EQ(fill->putref_Color(f.Rgb(0, 0, 0, 128).Get()), S_OK);
    // A square as two triangles, and a third one lying over both.
    Kestrum::DPoint list[] = {{20, 20}, {80, 20}, {80, 80}, {20, 20}, {80, 80}, {20, 80}, {20, 20}, {80, 20}, {50, 80}};
    ASSERT_EQ(f.canvas->FillTriangles(tovuZNTTriangleTypeList, 9, list, 0, nullptr), S_OK);
    int width = 0, height = 0;
    const auto pixels = f.Pixels(width, height);
    // Blending the overlap twice would give about 192 instead of 128, and a seam would show as a
    // different alpha along the shared diagonal.
    for (int y = 20; y < 80; ++y)
        for (int x = 20; x < 80; ++x)
            ASSERT_EQ(At(pixels, width, x, y)[3], 128) << x << "," << y;
    // The third triangle lies inside the square, so the sum also shows that nothing spilled past
    // its 60 x 60 pixels.
    EXPECT_NEAR(AlphaSum(pixels), 3600 * 128 / 255.0, 0.5);
}

TEST(RasterTriangles, BadListsAreRefusedAndEmptyOnesDrawNothing)
{
    RasterFixture f(20, 20);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    Kestrum::DPoint points[4] = {{1, 1}, {10, 1}, {10, 10}, {1, 10}};
    // A list needs a multiple of three points and a strip at least three. Null points are an error
    // only when the count is not zero.
    const struct
    {
        tovuZNTTriangleType type;
        LONG count;
        Kestrum::DPoint* points;
        HRESULT expected;
    } cases[] = {
        {tovuZNTTriangleTypeList, 4, points, E_INVALIDARG},
        {tovuZNTTriangleTypeStrip, 2, points, E_INVALIDARG},
        {static_cast<tovuZNTTriangleType>(5), 3, points, E_FAIL},
        {tovuZNTTriangleTypeFan, 3, nullptr, E_POINTER},
        {tovuZNTTriangleTypeList, 0, nullptr, S_OK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.canvas->FillTriangles(c.type, c.count, c.points, 0, nullptr), c.expected) << c.type;
    // All the calls went to one canvas, so a single sum shows that neither the refused lists nor
    // the empty one left a mark.
    int width = 0, height = 0;
    EXPECT_EQ(AlphaSum(f.Pixels(width, height)), 0);
}

// A stroke of thousands of segments that cross each other is still one paint.
TEST(RasterTriangles, AStrokeOfThousandsOfCrossingSegmentsIsOnePaint)
{
    // Only 128 can reveal double painting, because opaque alpha cannot rise above 255; both values
    // reveal holes.
    for (const BYTE alpha : {BYTE{255}, BYTE{128}}) {
        RasterFixture f(200, 200);
        ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
        ComPtr<IZNTStroke> stroke;
        f.canvas->get_Stroke(stroke.Put());
        stroke->putref_Color(f.Rgb(0, 0, 0, alpha).Get());
        stroke->put_Width(4);
        stroke->put_Joins(tovuZNTJoinsBevel);
        auto path = f.Path();
        // A zig-zag that sweeps the square 30 times each way: every line crosses many others.
        path->MoveToXY(10, 10);
        // Each sweep down or up takes 100 segments: at i = 100 the sine is 1 and y is 190, at i =
        // 200 y is back at 10. Steps are at most about 2.8 pixels, less than the stroke's width of
        // 4.
        const int kSegments = 6000;
        for (int i = 1; i <= kSegments; ++i) {
            const double t = static_cast<double>(i) / kSegments;
            const double x = (i % 2) ? 190 : 10;
            const double y = 10 + 180 * std::fabs(std::sin(t * 30 * 3.14159265358979));
            path->LineToXY(x, y);
        }
        ASSERT_EQ(f.canvas->DrawPath(path.Get(), tovuZNTPaintOpStroke), S_OK);
        int width = 0, height = 0;
        const auto pixels = f.Pixels(width, height);
        int full = 0;
        BYTE most = 0;
        for (std::size_t i = 3; i < pixels.size(); i += 4) {
            most = std::max(most, pixels[i]);
            full += pixels[i] == alpha;
        }
        EXPECT_EQ(most, alpha);
        // The swept square has 180 * 180 = 32400 pixels; the bound leaves room for partly covered
        // ones.
        EXPECT_GT(full, 20000) << int{alpha};
    }
}

TEST(RasterTriangles, StrokesTriangulateButDrawNothingWithTheStrokeSwitchOff)
{
    RasterFixture f(50, 50);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    auto profiler = f.canvas.As<IZNTCanvasProfiler>();
    ASSERT_TRUE(profiler);
    ASSERT_EQ(profiler->StrokeSwitch(0), S_OK);
    ComPtr<IZNTStroke> stroke;
    f.canvas->get_Stroke(stroke.Put());
    stroke->put_Width(8);
    auto path = f.Path();
    path->MoveToXY(5, 25);
    path->LineToXY(45, 25);
    // The call still succeeds with the switch off; only the pixels tell that nothing was painted.
    EXPECT_EQ(f.canvas->DrawPath(path.Get(), tovuZNTPaintOpStroke), S_OK);
    int width = 0, height = 0;
    EXPECT_EQ(AlphaSum(f.Pixels(width, height)), 0);
}

TEST(RasterTriangles, TheDepthProcessorAsksForCancelAtTheSixthBatchThenEveryFifth)
{
    RasterFixture f(20, 20);
    ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
    auto tracker = Kw::MakeObject<Tracker>();
    // The tracker is set on the canvas, not on the processor, which reaches it through the canvas
    // it is built on.
    ASSERT_EQ(f.canvas.As<ICancelTrackerSupport>()->putref_CancelTracker(tracker.Get()), S_OK);
    ZNT::LocalTriangleProcessorZ processor(Implementation(f.canvas.Get()));
    EXPECT_EQ(processor.GetMaxBatchSize(), 100u);
    Kestrum::TriangleList triangles, texture;
    triangles.Add({1, 1}, {5, 1}, {1, 5});
    texture.Add({0, 0}, {1, 0}, {0, 1});
    std::vector<int> asked;
    for (int batch = 1; batch <= 16; ++batch) {
        // A change in the count across one call marks that batch as one that asked.
        const int before = tracker->questions;
        ASSERT_EQ(processor.ProcessBatch(&triangles, &texture), S_OK) << batch;
        if (tracker->questions != before)
            asked.push_back(batch);
    }
    EXPECT_EQ(asked, (std::vector<int>{6, 11, 16}));
    tracker->Cancel();
    HRESULT hr = S_OK;
    int batch = 16;
    // Cancelling takes effect only at the next question, so batches 17 to 20 still succeed and 21
    // fails. The bound of 30 ends the loop if the cancel is never noticed.
    while (hr == S_OK && batch < 30) {
        ++batch;
        hr = processor.ProcessBatch(&triangles, &texture);
    }
    EXPECT_EQ(hr, ZNT_E_CANCELED);
    EXPECT_EQ(batch, 21);
    // An empty texture list is nothing to draw.
    Kestrum::TriangleList none;
    // The tracker is still cancelled here, yet the call succeeds.
    EXPECT_EQ(processor.ProcessBatch(&triangles, &none), S_OK);
}
