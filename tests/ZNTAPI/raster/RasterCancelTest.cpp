// Long operations stop when their tracker says so: fills, strokes and playback on a
// raster canvas, and a boolean of two large paths. Each answers ZNT_E_CANCELED, and
// the canvas or path afterwards works as if nothing had happened.
#include "CancelTracker.h"
#include "MemoryStream.h"
#include "RasterFixture.h"

#include <KwCore/Status.h>
#include <ZNTRecording.h>
#include <ZNTRuntime.h>
#include <ZNTStreams.h>

#include <cmath>
#include <numbers>

using namespace RasterTest;

namespace {

constexpr double kSize = 64;

// A star of many thousand points: enough work that a draw asks its tracker.
ComPtr<IZNTPath> Star(RasterFixture& f, int points, double phase = 0)
{
    auto path = f.Path();
    std::vector<Kestrum::DPoint> outline;
    for (int i = 0; i < points; ++i) {
        const double angle = 2 * std::numbers::pi * i / points + phase;
        const double radius = i % 2 ? 12 : 30;
        outline.push_back({kSize / 2 + radius * std::cos(angle), kSize / 2 + radius * std::sin(angle)});
    }
    EXPECT_EQ(path->MoveTo(&outline[0]), S_OK);
    EXPECT_EQ(path->PolylineTo(outline.data() + 1, static_cast<LONG>(outline.size() - 1)), S_OK);
    EXPECT_EQ(path->CloseFigure(), S_OK);
    return path;
}

void Paint(RasterFixture& f, IZNTCanvas2* canvas)
{
    ComPtr<IZNTFill> fill;
    ComPtr<IZNTStroke> stroke;
    ASSERT_EQ(canvas->get_Fill(fill.Put()), S_OK);
    ASSERT_EQ(canvas->get_Stroke(stroke.Put()), S_OK);
    fill->putref_Color(f.Rgb(200, 40, 30, 200).Get());
    stroke->putref_Color(f.Rgb(20, 40, 200).Get());
    stroke->put_Width(3);
}

std::vector<BYTE> Picture(RasterFixture& f)
{
    int width = 0, height = 0;
    return f.Pixels(width, height);
}

HRESULT Record(RasterFixture& f, IZNTPath* path, std::vector<std::uint8_t>& bytes)
{
    auto setup = ComPtr<IZNTCanvasDescriptorSetup>::Adopt(new ZNT::ZNTFileCanvasSetup);
    RETURN_IF_FAILED(setup->PutSize(kSize, kSize));
    ComPtr<IZNTCanvasDescriptor> descriptor;
    RETURN_IF_FAILED(setup->CreateDescriptor(descriptor.Put()));
    ComPtr<IZNTCanvas2> recording;
    RETURN_IF_FAILED(f.engine->CreateCanvas(descriptor.Get(), recording.Put()));
    RETURN_IF_FAILED(recording->SetFirstTile(nullptr));
    Paint(f, recording.Get());
    for (int i = 0; i < 300; ++i) // many records: playback asks its tracker between them
        RETURN_IF_FAILED(recording->DrawPath(path, tovuZNTPaintOpFill));
    ComPtr<IStream> saved;
    RETURN_IF_FAILED(CreateZNTMemoryStream(0, saved.Put()));
    RETURN_IF_FAILED(f.engine->SaveFile(recording.Get(), saved.Get()));
    const auto access = saved.As<IZNTMemoryStreamAccess>();
    BYTE* data = nullptr;
    ULONGLONG size = 0;
    RETURN_IF_FAILED(access->get_DataPointer(&data));
    RETURN_IF_FAILED(access->get_Size(&size));
    bytes.assign(data, data + size);
    return S_OK;
}

} // namespace

TEST(RasterCancel, DrawsAndPlaybackStopAndTheCanvasDrawsOnUnchanged)
{
    RasterFixture reference(kSize, kSize);
    auto star = Star(reference, 40000);
    ASSERT_EQ(reference.canvas->SetFirstTile(nullptr), S_OK);
    Paint(reference, reference.canvas.Get());
    ASSERT_EQ(reference.canvas->DrawPath(star.Get(), tovuZNTPaintOpFillAndStroke), S_OK);
    const auto expected = Picture(reference);

    std::vector<std::uint8_t> recorded;
    ASSERT_EQ(Record(reference, Star(reference, 1000).Get(), recorded), S_OK);
    // One figure of a million points: a single fill or stroke long enough to be stopped
    // in the middle, while its points are gathered and between its bands of rows.
    auto million = Star(reference, 1'000'000);

    // A draw asks its tracker before it starts and, when long, as it goes; playback asks
    // between records too. A stop ends the work at the question that said it.
    const auto fill = [](RasterFixture& f, IZNTPath* path) { return f.canvas->DrawPath(path, tovuZNTPaintOpFill); };
    const auto stroke = [](RasterFixture& f, IZNTPath* path) { return f.canvas->DrawPath(path, tovuZNTPaintOpStroke); };
    struct Case
    {
        const char* name;
        std::vector<int> cancelFrom;
        IZNTPath* path;
        std::function<HRESULT(RasterFixture&, IZNTPath*)> run;
    };
    const Case cases[] = {
        {"fill", {1}, star.Get(), fill},
        {"stroke", {1}, star.Get(), stroke},
        {"long fill", {2, 5, 20}, million.Get(), fill},
        {"long stroke", {2, 3, 5}, million.Get(), stroke},
        {"playback", {1, 2, 5}, nullptr,
            [&recorded](RasterFixture& f, IZNTPath*) {
                auto stream = ComPtr<IStream>::Adopt(new test::MemoryStream(recorded));
                ComPtr<IZNTFile> file;
                RETURN_IF_FAILED(f.engine->LoadFile(stream.Get(), file.Put()));
                Kestrum::DRect rect(0, 0, kSize, kSize);
                return f.canvas->ZNTFilePaint(file.Get(), &rect);
            }},
    };
    for (const Case& c : cases) {
        for (int from : c.cancelFrom) {
            RasterFixture f(kSize, kSize);
            ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
            Paint(f, f.canvas.Get());
            auto tracker = Kw::MakeObject<test::CancelTracker>();
            ASSERT_EQ(f.canvas.As<ICancelTrackerSupport>()->putref_CancelTracker(tracker.Get()), S_OK);
            tracker->CancelFromQuestion(from);
            EXPECT_EQ(c.run(f, c.path), ZNT_E_CANCELED) << c.name << " from question " << from;
            EXPECT_EQ(tracker->Questions(), from) << c.name;

            // The same canvas, asked again without a stop, gives the direct picture.
            // (Playback leaves the host's fill and stroke colours white and black.)
            tracker->Reset();
            ASSERT_EQ(f.canvas->SetFirstTile(nullptr), S_OK);
            Paint(f, f.canvas.Get());
            ASSERT_EQ(f.canvas->DrawPath(star.Get(), tovuZNTPaintOpFillAndStroke), S_OK) << c.name;
            EXPECT_EQ(Picture(f), expected) << c.name << " from question " << from;
        }
    }
}

TEST(RasterCancel, ABooleanStopsAndLeavesItsPathAsItWas)
{
    RasterFixture f(kSize, kSize);
    auto star = Star(f, 4000), turned = Star(f, 4000, 0.01);
    ULONG before = 0, after = 0;
    ASSERT_EQ(star->get_ElementCount(&before), S_OK);
    auto tracker = Kw::MakeObject<test::CancelTracker>();
    tracker->CancelFromQuestion(1);
    EXPECT_EQ(
        star->Combine(turned.Get(), Kestrum::GeometricCombineUnion, tracker.Get(), Kestrum::GeomAlgorithmDefault, 0),
        ZNT_E_CANCELED);
    ASSERT_EQ(star->get_ElementCount(&after), S_OK);
    EXPECT_EQ(after, before);
    tracker->Reset();
    EXPECT_EQ(
        star->Combine(turned.Get(), Kestrum::GeometricCombineUnion, tracker.Get(), Kestrum::GeomAlgorithmDefault, 0),
        S_OK);
}
