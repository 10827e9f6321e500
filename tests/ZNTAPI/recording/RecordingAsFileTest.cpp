// A recording canvas answers IZNTFileHelper as its recorded file does: while it
// records, with the recording so far and no playback; once finished, with the playback
// of its saved file.
#include "RecordingFixture.h"

namespace {

using namespace test;

// This page colour starts the pages in all three tests. It differs from the white 0xFFFFFFFF that
// the playback targets start with and that the first test later gives the host's colour object.
constexpr std::uint32_t kClear = 0xFF102030;

// The caller must pass a colour object: the interface asked for here is used without a null check.
// If the read fails, value stays 0, which differs from kClear, so the caller's comparison fails as
// well.
std::uint32_t Argb(IZNTColor* color)
{
    tovuRGBA8 value{};
    EXPECT_EQ(ComPtr<IZNTColor>(color).As<IZNTRGBColor>()->get_RGBA8(&value), S_OK);
    return static_cast<std::uint32_t>(value);
}

// As vectors, two rectangles compare in one EXPECT_EQ, and a failure prints all four numbers. The
// comparison is exact, with no tolerance for rounding.
std::vector<double> Sides(const Kestrum::DRect& rect)
{
    return {rect.xmin, rect.ymin, rect.xmax, rect.ymax};
}

// It returns a value, so it can only use EXPECT: a failed query is reported and an empty pointer
// still comes back. A caller that goes on to use the helper relies on the query having succeeded.
ComPtr<IZNTFileHelper> HelperOf(IUnknown* object)
{
    ComPtr<IZNTFileHelper> helper;
    EXPECT_EQ(object->QueryInterface(IID_IZNTFileHelper, helper.PutVoid()), S_OK);
    return helper;
}

TEST(RecordingAsFile, WhileRecordingItShowsTheRecordingSoFarAndDoesNotPlay)
{
    Engine e;
    auto recording = e.Recording();
    const auto helper = HelperOf(recording.Get());
    ASSERT_TRUE(helper);
    // One object: its storage leads back to the same helper; it is no IZNTFile, which
    // only a finished recording hands out.
    ComPtr<IZNTFileStorage> storage;
    ASSERT_EQ(helper->QueryInterface(IID_IZNTFileStorage, storage.PutVoid()), S_OK);
    EXPECT_EQ(HelperOf(storage.Get()).Get(), helper.Get());
    ComPtr<IZNTFile> file;
    EXPECT_EQ(helper->QueryInterface(IID_IZNTFile, file.PutVoid()), E_NOINTERFACE);
    ComPtr<IZNTColor> clear;
    // S_FALSE is a success code, so FAILED would not notice the missing colour. The test therefore
    // compares the exact code and also checks that the pointer stayed empty.
    EXPECT_EQ(helper->get_ClearColor(clear.Put()), S_FALSE) << "no page started";
    EXPECT_FALSE(clear);
    ComPtr<IZNTCanvasDescriptor> descriptor, canvasDescriptor;
    ASSERT_EQ(helper->get_Descriptor(descriptor.Put()), S_OK);
    ASSERT_EQ(recording->get_Descriptor(canvasDescriptor.Put()), S_OK);
    EXPECT_EQ(descriptor.Get(), canvasDescriptor.Get());

    // The page's colour as it was when the page started, not the host's object.
    auto hostColor = e.Rgb(kClear);
    ASSERT_EQ(recording->SetFirstTile(hostColor.Get()), S_OK);
    // Had the canvas kept a reference to this object, the helper would now report 0xFFFFFFFF
    // instead of kClear.
    hostColor.As<IZNTRGBColor>()->put_RGBA8(static_cast<tovuRGBA8>(0xFFFFFFFF));
    ASSERT_EQ(helper->get_ClearColor(clear.Put()), S_OK);
    EXPECT_EQ(Argb(clear.Get()), kClear);

    const Shapes s(e);
    Kestrum::DRect bounds;
    ASSERT_EQ(recording->DrawPath(s.box.Get(), tovuZNTPaintOpFill), S_OK);
    ASSERT_EQ(helper->QueryBounds(&bounds), S_OK);
    // A fill has no line width to add, so the bounds are exactly the box, 8, 6 to 44, 34.
    EXPECT_EQ(Sides(bounds), Sides(Shapes::kPage.box));
    recording->TransformTranslate(10, 0);
    ASSERT_EQ(recording->DrawPath(s.box.Get(), tovuZNTPaintOpFill), S_OK);
    ASSERT_EQ(helper->QueryBounds(&bounds), S_OK);
    // The second box lies 10 to the right, at x 18 to 54. Joined with the first, at 8 to 44, this
    // gives 8 to 54, while y stays 6 to 34. The bounds are thus in page units, with the
    // transformation applied.
    EXPECT_EQ(Sides(bounds), (std::vector<double>{8, 6, 54, 34}));

    // No half picture: the target is left as it was.
    auto target = e.Raster();
    ASSERT_EQ(target->SetFirstTile(e.Rgb(0xFFFFFFFF).Get()), S_OK);
    // Pixels flushes the target and copies its bytes, so this copy stays as it is whatever the
    // refused Paint does to the canvas.
    const Bytes blank = Pixels(target.Get());
    Kestrum::DRect rect(0, 0, kWidth, kHeight);
    EXPECT_EQ(helper->Paint(target.Get(), &rect, 0, 0), E_UNEXPECTED);
    EXPECT_EQ(CountDifferences(blank, Pixels(target.Get())), 0);

    // The position stack holds positions of the stream being written.
    const auto persist = recording.As<IPersistStream>();
    // GetSizeMax serves as a measure of how much has been written. The first size is taken before
    // the push, so the last comparison also shows that the push itself leaves no bytes behind.
    ULARGE_INTEGER pushed{}, later{}, restored{};
    ASSERT_EQ(persist->GetSizeMax(&pushed), S_OK);
    EXPECT_EQ(helper->PushStreamPosition(7), S_OK);
    ASSERT_EQ(recording->DrawPath(s.wedge.Get(), tovuZNTPaintOpFill), S_OK);
    ASSERT_EQ(persist->GetSizeMax(&later), S_OK);
    // The size must have grown here, or the later check that it went back would prove nothing.
    EXPECT_GT(later.QuadPart, pushed.QuadPart);
    ULONGLONG value = 0;
    // Restoring takes the stream back to the pushed position, dropping the wedge, and returns the
    // caller's own number, 7. The entry stays on the stack until the pop below, after which a
    // second restore has nothing to go to.
    EXPECT_EQ(helper->RestoreStreamPosition(&value), S_OK);
    EXPECT_EQ(value, 7u);
    ASSERT_EQ(persist->GetSizeMax(&restored), S_OK);
    EXPECT_EQ(restored.QuadPart, pushed.QuadPart);
    EXPECT_EQ(helper->PopStreamPosition(), S_OK);
    EXPECT_EQ(helper->RestoreStreamPosition(&value), E_UNEXPECTED);
    EXPECT_EQ(helper->PopStreamPosition(), S_OK) << "an empty stack pops nothing";
}

// The finished canvas plays as the file SaveFile handed out, and its settings reach its
// playback: ignoring the target's transformations, the recording draws at its own scale.
TEST(RecordingAsFile, FinishedItPlaysAsItsSavedFile)
{
    Engine e;
    auto recording = e.Recording();
    ASSERT_EQ(recording->SetFirstTile(e.Rgb(kClear).Get()), S_OK);
    const Shapes s(e);
    ComPtr<IZNTFill> fill;
    ASSERT_EQ(recording->get_Fill(fill.Put()), S_OK);
    fill->putref_Color(e.Rgb(0xFFE0A010).Get());
    ASSERT_EQ(recording->DrawPath(s.wedge.Get(), tovuZNTPaintOpFill), S_OK);
    ASSERT_EQ(recording->DrawPath(s.disc.Get(), tovuZNTPaintOpStroke), S_OK);
    ComPtr<IZNTFile> file;
    // Saving finishes the recording. The canvas's helper plays only from here on; before this call
    // its Paint would answer E_UNEXPECTED, as in the test above.
    ASSERT_EQ(e.engine->SaveFile(recording.Get(), file.Put()), S_OK);
    const auto canvas = HelperOf(recording.Get());
    const auto saved = HelperOf(file.Get());

    Kestrum::DRect canvasBounds, savedBounds;
    ASSERT_EQ(canvas->QueryBounds(&canvasBounds), S_OK);
    ASSERT_EQ(saved->QueryBounds(&savedBounds), S_OK);
    EXPECT_EQ(Sides(canvasBounds), Sides(savedBounds));
    ComPtr<IZNTColor> clear;
    ASSERT_EQ(canvas->get_ClearColor(clear.Put()), S_OK);
    EXPECT_EQ(Argb(clear.Get()), kClear);

    // The setting stays with the helper between calls, so each run sets it anew and reads it back.
    // That way the order of the runs below does not matter.
    const auto play = [&](IZNTFileHelper* helper, bool ignoreTransforms) {
        EXPECT_EQ(helper->put_IgnoreTargetTransforms(ignoreTransforms ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
        VARIANT_BOOL ignoring = VARIANT_FALSE;
        EXPECT_EQ(helper->get_IgnoreTargetTransforms(&ignoring), S_OK);
        EXPECT_EQ(ignoring != VARIANT_FALSE, ignoreTransforms);
        auto target = e.Raster(200, 150);
        EXPECT_EQ(target->SetFirstTile(e.Rgb(0xFFFFFFFF).Get()), S_OK);
        // The rectangle is 160 x 120, twice the 80 x 60 page in both directions, and is set off
        // from the target's corner. A playback that ignores scale or offset therefore gives a
        // clearly different picture.
        Kestrum::DRect rect(20, 10, 180, 130);
        EXPECT_EQ(helper->Paint(target.Get(), &rect, 0, 0), S_OK);
        Kestrum::DRect stored;
        EXPECT_EQ(helper->QueryStoredRect(&stored), S_OK);
        EXPECT_TRUE(stored.IsEmpty()) << "no record is being played";
        // The pixels are copied out before the target is released at the end of the lambda.
        return Pixels(target.Get());
    };
    const Bytes mapped = play(saved.Get(), false);
    ExpectSamePicture(mapped, play(canvas.Get(), false), 200, 150, "finished-canvas");
    // A second run from the same canvas shows that playing does not use up the recording or leave
    // state that changes the next picture.
    ExpectSamePicture(mapped, play(canvas.Get(), false), 200, 150, "finished-canvas-again");
    const Bytes unmapped = play(saved.Get(), true);
    // The count is of bytes, four to a pixel, so more than 2000 means at least 501 pixels differ.
    // Without this check the last comparison would also pass if both helpers ignored the setting.
    EXPECT_GT(CountDifferences(mapped, unmapped), 2000);
    ExpectSamePicture(unmapped, play(canvas.Get(), true), 200, 150, "finished-canvas-unmapped");
}

// After a segment went out, an output canvas records again and plays nothing.
TEST(RecordingAsFile, AnOutputCanvasRecordingItsNextSegmentDoesNotPlay)
{
    Engine e;
    auto encoder = Kw::MakeObject<SavingEncoder>();
    // Passing an encoder is what puts the canvas in output mode.
    auto recording = RecordingCanvas(e, tovuZNTFCachingTypeLimited, encoder.Get());
    ASSERT_EQ(recording->SetFirstTile(e.Rgb(kClear).Get()), S_OK);
    const Shapes s(e);
    ASSERT_EQ(recording->DrawPath(s.box.Get(), tovuZNTPaintOpFill), S_OK);
    // The flush hands the box's segment to the encoder. The helper is asked only afterwards, so
    // the empty bounds and the missing page colour below show that nothing of the sent segment is
    // carried over.
    ASSERT_EQ(recording->FlushRect(nullptr, 0, 0), S_OK);
    const auto helper = HelperOf(recording.Get());
    Kestrum::DRect bounds;
    ASSERT_EQ(helper->QueryBounds(&bounds), S_OK);
    EXPECT_TRUE(bounds.IsEmpty()) << "nothing drawn in this segment";
    ComPtr<IZNTColor> clear;
    EXPECT_EQ(helper->get_ClearColor(clear.Put()), S_FALSE) << "its page has not started";
    auto target = e.Raster();
    Kestrum::DRect rect(0, 0, kWidth, kHeight);
    EXPECT_EQ(helper->Paint(target.Get(), &rect, 0, 0), E_UNEXPECTED);
}

} // namespace
