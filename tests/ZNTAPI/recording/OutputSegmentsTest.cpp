// Output mode: a recording canvas with an output target hands out one complete
// recording per flush, and the segments played in order give the direct picture.
#include "RecordingFixture.h"

namespace {

using namespace test;

class Handler final : public Kw::ComObject<Handler, IUnknown>
{ };

struct Drawing : Shapes
{
    using Shapes::Shapes;

    // Three parts; the second changes the fill inside a scope that draws nothing
    // but a clip, which in output mode is cut from the stream.
    void Part(Engine& e, IZNTCanvas2* c, int part, bool output)
    {
        ComPtr<IZNTFill> fill;
        ComPtr<IZNTStroke> stroke;
        ASSERT_EQ(c->get_Fill(fill.Put()), S_OK);
        ASSERT_EQ(c->get_Stroke(stroke.Put()), S_OK);
        if (part == 0) {
            fill->putref_Color(e.Rgb(0xFFD03020).Get());
            EXPECT_EQ(c->DrawPath(box.Get(), tovuZNTPaintOpFill), S_OK);
        } else if (part == 1) {
            LONG scope = -1, clip = -1;
            EXPECT_EQ(c->BracketOpenClippingState(3, &scope), S_OK);
            fill->putref_Color(e.Rgb(0xFFE0C000).Get());
            EXPECT_EQ(c->BracketOpenClippingDraw(tovuZNTClipCombineModeIntersect, &clip), S_OK);
            EXPECT_EQ(c->DrawPath(disc.Get(), tovuZNTPaintOpFill), S_OK);
            EXPECT_EQ(c->BracketClose(clip), S_OK);
            EXPECT_EQ(c->BracketClose(scope), output ? S_FALSE : S_OK);
            EXPECT_EQ(c->DrawPath(disc.Get(), tovuZNTPaintOpFill), S_OK);
        } else {
            stroke->putref_Color(e.Rgb(0xFF2040C0).Get());
            stroke->put_Width(3);
            EXPECT_EQ(c->DrawPath(wedge.Get(), tovuZNTPaintOpStroke), S_OK);
        }
    }
};

TEST(OutputSegments, SegmentsPlayedInOrderGiveTheDirectPicture)
{
    Engine e;
    Drawing drawing(e);
    auto direct = e.Raster();
    ASSERT_EQ(direct->SetFirstTile(e.Rgb(0xFFFFFFFF).Get()), S_OK);
    for (int part = 0; part < 3; ++part)
        drawing.Part(e, direct.Get(), part, false);

    auto encoder = Kw::MakeObject<SavingEncoder>();
    auto handler = Kw::MakeObject<Handler>();
    auto recording = RecordingCanvas(e, tovuZNTFCachingTypeLimited, encoder.Get(), handler.Get());
    ASSERT_TRUE(recording);
    EXPECT_TRUE(recording.As<IZNTOutputCanvas>());
    EXPECT_EQ(recording->FlushAll(0, 0), STG_E_INVALIDFUNCTION);
    for (int part = 0; part < 3; ++part) {
        // A transparent page: the segments compose.
        ASSERT_EQ(recording->SetFirstTile(nullptr), S_OK);
        EXPECT_EQ(recording->SetFirstTile(nullptr), STG_E_INVALIDFUNCTION);
        drawing.Part(e, recording.Get(), part, true);
        ASSERT_EQ(recording->FlushRect(nullptr, 0, 0), S_OK);
    }
    EXPECT_EQ(encoder->calls, (std::vector<std::string>{"attach", "segment", "segment", "segment"}));
    ASSERT_EQ(encoder->segments.size(), 3u);

    auto played = e.Raster();
    ASSERT_EQ(played->SetFirstTile(e.Rgb(0xFFFFFFFF).Get()), S_OK);
    for (const Bytes& segment : encoder->segments)
        EXPECT_EQ(Play(e, segment, played.Get(), {0, 0, kWidth, kHeight}), S_OK);
    EXPECT_EQ(CountDifferences(Pixels(direct.Get()), Pixels(played.Get())), 0);

    // The cut scope left no bracket records behind, its clip included.
    EXPECT_EQ(GroupIndices(encoder->segments[1], ZNT::Recording::ZNTFGroupBracket, true), std::vector<int>{});
}

TEST(OutputSegments, AScopeWithADrawingOrWithoutOutputIsKept)
{
    Engine e;
    Drawing drawing(e);
    auto encoder = Kw::MakeObject<SavingEncoder>();
    auto recording = RecordingCanvas(e, tovuZNTFCachingTypeLimited, encoder.Get());
    ASSERT_TRUE(recording);
    ASSERT_EQ(recording->SetFirstTile(nullptr), S_OK);
    LONG outer = -1, inner = -1, state = -1;
    // A graphic state's own scope is never cut; a host scope with a drawing neither,
    // nor the scope around it.
    ASSERT_EQ(recording->BracketOpenGraphicState(&state), S_OK);
    ASSERT_EQ(recording->BracketClose(state), S_OK);
    ASSERT_EQ(recording->BracketOpenClippingState(3, &outer), S_OK);
    ASSERT_EQ(recording->BracketOpenClippingState(3, &inner), S_OK);
    ASSERT_EQ(recording->DrawPath(drawing.box.Get(), tovuZNTPaintOpFill), S_OK);
    EXPECT_EQ(recording->BracketClose(inner), S_OK);
    EXPECT_EQ(recording->BracketClose(outer), S_OK);
    // An empty scope inside a kept named group: the group still gets its close.
    LONG group = -1, empty = -1;
    WCHAR name[] = u"g";
    ASSERT_EQ(recording->BracketOpenNamedGroup(name, &group), S_OK);
    ASSERT_EQ(recording->BracketOpenClippingState(3, &empty), S_OK);
    EXPECT_EQ(recording->BracketClose(group), S_FALSE);
    ASSERT_EQ(recording->FlushRect(nullptr, 0, 0), S_OK);
    ASSERT_EQ(encoder->segments.size(), 1u);

    // Opens and closes pair up: (2,7) (2,11) (2,4) (2,4) (2,11) (2,11) (2,1) (2,11).
    const Bytes& bytes = encoder->segments[0];
    EXPECT_EQ(
        GroupIndices(bytes, ZNT::Recording::ZNTFGroupBracket, true), (std::vector<int>{7, 11, 4, 4, 11, 11, 1, 11}));

    auto played = e.Raster();
    ASSERT_EQ(played->SetFirstTile(nullptr), S_OK);
    EXPECT_EQ(Play(e, bytes, played.Get(), {0, 0, kWidth, kHeight}), S_OK);
    LONG open = -1;
    played->QueryOpenBrackets(&open);
    EXPECT_EQ(open, 0);
}

// The host's value at the start of the output reaches the target with the canvas.
TEST(OutputSegments, BeginOutputHandsTheHostsValueToTheTarget)
{
    Engine e;
    auto encoder = Kw::MakeObject<SavingEncoder>();
    auto recording = RecordingCanvas(e, tovuZNTFCachingTypeLimited, encoder.Get());
    ASSERT_TRUE(recording);
    auto output = recording.As<IZNTOutputCanvas>();
    ASSERT_TRUE(output);
    EXPECT_EQ(output->BeginOutput(0x5A17), S_OK);
    EXPECT_EQ(output->EndOutput(), S_OK);
    EXPECT_EQ(encoder->calls, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(encoder->begun.first, recording.Get());
    EXPECT_EQ(encoder->begun.second, 0x5A17);
}

} // namespace

namespace {

using ZNT::Recording::ZNTFGroupBracket;
using ZNT::Recording::ZNTFGroupState;

// What single calls on a recording canvas answer and write: refused calls leave
// no record, accepted ones exactly theirs. A bracket open first writes the
// settings the stream has not said (blending 6, intent 9, compensation 10, simple
// text 11).
TEST(RecorderRecords, CallsWriteTheirRecordsOrNoneWhenRefused)
{
    Engine e;
    const struct
    {
        const char* name;
        std::function<HRESULT(IZNTCanvas2*)> call;
        HRESULT result;
        std::vector<int> state, brackets; // indices of the records of groups 0 and 2
    } cases[] = {
        {"a comment under 16 bytes",
            [](IZNTCanvas2* c) {
                BYTE text[] = "abc";
                return c->InsertComment(-1, text);
            },
            ZNT_E_VALUE_OUT_OF_RANGE, {0, 1, 12}, {}},
        {"a comment of 16 bytes",
            [](IZNTCanvas2* c) {
                BYTE bytes[16] = {1, 2, 3};
                return c->InsertComment(16, bytes);
            },
            S_OK, {0, 1, 12}, {12}},
        {"a blending mode the canvas refuses",
            [](IZNTCanvas2* c) { return c->put_BlendingMode(static_cast<tovuZNTBlendingMode>(30)); }, E_INVALIDARG,
            {0, 1, 12}, {}},
        {"a clip combination the canvas refuses",
            [](IZNTCanvas2* c) { return c->SetClipCombineMode(static_cast<tovuZNTClipCombineMode>(7)); }, E_INVALIDARG,
            {0, 1, 12}, {}},
        {"a clip combination", [](IZNTCanvas2* c) { return c->SetClipCombineMode(tovuZNTClipCombineModeXor); }, S_OK,
            {0, 1, 5, 12}, {}},
        {"a null active rectangle", [](IZNTCanvas2* c) { return c->SetActiveRectInDeviceUnits(nullptr); }, S_OK,
            {0, 1, 4, 12}, {}},
        {"a null path", [](IZNTCanvas2* c) { return c->DrawPath(nullptr, tovuZNTPaintOpFill); }, S_OK, {0, 1, 12}, {}},
        {"a pop without a push", [](IZNTCanvas2* c) { return c->GSParamsPop(); }, S_FALSE, {0, 1, 12}, {}},
        {"a graphic state opened and closed",
            [](IZNTCanvas2* c) {
                LONG id = -1;
                RETURN_IF_FAILED(c->BracketOpenGraphicState(&id));
                return c->BracketClose(id);
            },
            S_OK, {0, 1, 6, 9, 10, 11, 12}, {7, 11}},
        {"a named group inside a clipping state, both closed by the outer",
            [](IZNTCanvas2* c) {
                LONG outer = -1, inner = -1;
                WCHAR name[] = u"n";
                RETURN_IF_FAILED(c->BracketOpenClippingState(3, &outer));
                RETURN_IF_FAILED(c->BracketOpenNamedGroup(name, &inner));
                return c->BracketClose(outer);
            },
            S_OK, {0, 1, 6, 9, 10, 11, 12}, {4, 1, 11}},
    };
    for (const auto& c : cases) {
        const Bytes bytes = Record(e, 0, [&](IZNTCanvas2* canvas) { EXPECT_EQ(c.call(canvas), c.result) << c.name; });
        EXPECT_EQ(GroupIndices(bytes, ZNTFGroupState), c.state) << c.name;
        EXPECT_EQ(GroupIndices(bytes, ZNTFGroupBracket), c.brackets) << c.name;
    }
}

} // namespace
