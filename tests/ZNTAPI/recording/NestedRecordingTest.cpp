// A recording painted into another is one record: the nested recording travels whole
// and plays as a unit, as if its records had been drawn where it was painted, on
// top-down and on bottom-up targets, and a damaged one fails the playback cleanly.
#include "RecordingFixture.h"
#include "raster/ImageDecoderRegistry.h"

#include <KwCore/ComObject.h>
#include <KwCore/Creation.h>
#include <codecs/Codecs.h>

namespace {

using namespace test;
using ZNT::Recording::ZNTFGroupDraw;

constexpr int kTargetWidth = 200, kTargetHeight = 150;
constexpr std::uint32_t kTargetClear = 0xFFFFFFFF;

class NestedRecording : public ::testing::Test
{
protected:
    // The nested recording draws a PNG image.
    static void SetUpTestSuite()
    {
        codecs::RegisterCodecClasses();
        ClearCategoryCache();
        InitializeImageDecoders();
    }
    static void TearDownTestSuite() { UninitializeImageDecoders(); }
};

ComPtr<IZNTFill> FillOf(IZNTCanvas2* canvas)
{
    ComPtr<IZNTFill> fill;
    EXPECT_EQ(canvas->get_Fill(fill.Put()), S_OK);
    return fill;
}

// What the nested recording draws: a clipped shape, an image and a line of text, none
// of which looks the same upside down.
void DrawInner(Engine& e, IZNTCanvas2* c)
{
    const Shapes s(e);
    LONG state = -1, clip = -1;
    EXPECT_EQ(c->BracketOpenClippingState(3, &state), S_OK);
    EXPECT_EQ(c->BracketOpenClippingDraw(tovuZNTClipCombineModeIntersect, &clip), S_OK);
    EXPECT_EQ(c->DrawPath(s.disc.Get(), tovuZNTPaintOpFill), S_OK);
    EXPECT_EQ(c->BracketClose(clip), S_OK);
    FillOf(c)->putref_Color(e.Rgb(0xFF2060C0).Get());
    EXPECT_EQ(c->DrawPath(s.wedge.Get(), tovuZNTPaintOpFill), S_OK);
    EXPECT_EQ(c->BracketClose(state), S_OK);

    ComPtr<IZNTCompatibleImage> image;
    auto checker = CheckerImage(e);
    ASSERT_EQ(c->CreateCompatibleImage(checker.Get(), nullptr, nullptr, VARIANT_FALSE, image.Put()), S_OK);
    Kestrum::DRect destination(4, 4, 28, 22);
    EXPECT_EQ(c->DrawCompatibleImage(image.Get(), 0, 0, 4, 3, &destination, tovuZNTTextureFilterNearest), S_OK);

    FillOf(c)->putref_Color(e.Rgb(0xFF803010).Get());
    c->TextTransformTranslate(30, 44);
    const auto text = FormattedText(e, u"Agy", 16);
    EXPECT_EQ(c->TextObjectCreatePoint(text.Get()), S_OK);
    EXPECT_EQ(c->TextObjectDraw(VARIANT_FALSE), S_OK);
}

// The recording that the outer one paints, its page cleared half transparent.
Bytes InnerRecording(Engine& e)
{
    return Record(e, 0x80F0E060, [&](IZNTCanvas2* c) { DrawInner(e, c); });
}

ComPtr<IZNTFile> Open(Engine& e, const Bytes& bytes)
{
    auto stream = ComPtr<IStream>::Adopt(new MemoryStream(bytes));
    ComPtr<IZNTFile> file;
    EXPECT_EQ(e.engine->LoadFile(stream.Get(), file.Put()), S_OK);
    return file;
}

using Nest = std::function<void(IZNTCanvas2*, Kestrum::DRect)>;

// The outer drawing: a shape, the nested recording twice (the second time from the
// cache), and a shape after it in the fill and stroke set before, which the nested
// playback must not have changed.
void DrawOuter(Engine& e, IZNTCanvas2* c, const Nest& nest)
{
    const Shapes s(e);
    ComPtr<IZNTStroke> stroke;
    ASSERT_EQ(c->get_Stroke(stroke.Put()), S_OK);
    FillOf(c)->putref_Color(e.Rgb(0xFFC83214).Get());
    stroke->putref_Color(e.Rgb(0xFF10A040).Get());
    stroke->put_Width(2);
    EXPECT_EQ(c->DrawPath(s.box.Get(), tovuZNTPaintOpFill), S_OK);
    c->TransformTranslate(4, 3);
    nest(c, {30, 6, 70, 36});
    c->TransformReset();
    nest(c, {2, 30, 42, 60});
    EXPECT_EQ(c->DrawPath(s.wedge.Get(), tovuZNTPaintOpFillAndStroke), S_OK);
}

// A raster target of either orientation; bottom-up, its page transformation points y up.
ComPtr<IZNTCanvas2> Target(Engine& e, bool bottomUp)
{
    auto target = e.Raster(kTargetWidth, kTargetHeight);
    EXPECT_EQ(target->put_BottomUpPage(bottomUp ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    if (bottomUp) {
        Kestrum::Transformation2D up{1, 0, 0, 0, -1, kTargetHeight};
        EXPECT_EQ(target->PageTransformSet(&up), S_OK);
    }
    EXPECT_EQ(target->SetFirstTile(e.Rgb(kTargetClear).Get()), S_OK);
    return target;
}

const Kestrum::DRect kPlayRect(10, 10, 190, 140);
constexpr std::uint32_t kOuterClear = 0xFFF4F0E8;

// The playback's mapping of the outer page onto kPlayRect: bottom-up, y = 0 of the page
// goes to the rectangle's top, its ymax.
Kestrum::Transformation2D OuterMapping(bool bottomUp)
{
    const double sx = (kPlayRect.xmax - kPlayRect.xmin) / kWidth;
    const double sy = (kPlayRect.ymax - kPlayRect.ymin) / kHeight;
    return bottomUp ? Kestrum::Transformation2D{sx, 0, kPlayRect.xmin, 0, -sy, kPlayRect.ymax}
                    : Kestrum::Transformation2D{sx, 0, kPlayRect.xmin, 0, sy, kPlayRect.ymin};
}

// The outer drawing made straight on the target, mapped as its playback maps it, with
// the nested recording painted there directly, into the rectangle of the target's own
// units where the outer playback puts it. A playback leaves its target's fill and
// stroke changed; the nested one must not, so they are saved around it here.
Bytes DrawnDirectly(Engine& e, IZNTFile* inner, bool bottomUp)
{
    auto target = Target(e, bottomUp);
    Kestrum::Transformation2D own;
    EXPECT_EQ(target->PageTransformQuery(&own), S_OK);
    FillOf(target.Get())->putref_Color(e.Rgb(kOuterClear).Get());
    Kestrum::DRect background = kPlayRect;
    EXPECT_EQ(target->DrawRectangle(&background, tovuZNTPaintOpFill), S_OK);
    const Kestrum::Transformation2D outer = OuterMapping(bottomUp);
    Kestrum::Transformation2D mapped = outer;
    mapped.Append(own);
    EXPECT_EQ(target->PageTransformSet(&mapped), S_OK);
    DrawOuter(e, target.Get(), [&](IZNTCanvas2* c, Kestrum::DRect rect) {
        Kestrum::Transformation2D world, page;
        c->TransformQuery(&world);
        c->PageTransformQuery(&page);
        Kestrum::Transformation2D placing = world;
        placing.Append(outer);
        placing.TransformRect(rect);
        c->TransformReset();
        c->PageTransformSet(&own);
        EXPECT_EQ(c->GSParamsPush(tovuZNTGraphicStateFill | tovuZNTGraphicStateStroke), S_OK);
        EXPECT_EQ(c->ZNTFilePaint(inner, &rect), S_OK);
        EXPECT_EQ(c->GSParamsPop(), S_OK);
        c->TransformSet(&world);
        c->PageTransformSet(&page);
    });
    return Pixels(target.Get());
}

Bytes Played(Engine& e, const Bytes& recording, bool bottomUp)
{
    auto target = Target(e, bottomUp);
    EXPECT_EQ(Play(e, recording, target.Get(), kPlayRect), S_OK);
    VARIANT_BOOL after = VARIANT_FALSE;
    target->get_BottomUpPage(&after);
    EXPECT_EQ(after != VARIANT_FALSE, bottomUp) << "the target's orientation is its own";
    return Pixels(target.Get());
}

TEST_F(NestedRecording, PlaysAsThoughPaintedDirectlyOnTheTarget)
{
    Engine e;
    const auto inner = Open(e, InnerRecording(e));
    const Bytes blank = Pixels(Target(e, false).Get());
    for (const Scheme scheme : {Scheme::Limited, Scheme::Unlimited, Scheme::Output}) {
        const Bytes nested = Record(
            e, kOuterClear,
            [&](IZNTCanvas2* c) {
                DrawOuter(e, c, [&](IZNTCanvas2* canvas, Kestrum::DRect rect) {
                    EXPECT_EQ(canvas->ZNTFilePaint(inner.Get(), &rect), S_OK);
                });
            },
            scheme);
        const bool output = scheme == Scheme::Output;
        EXPECT_EQ(GroupIndices(nested, ZNTFGroupDraw, output), (std::vector<int>{3, 6, 6, 3}));
        // Saved again from a loaded file, the recording keeps its bytes.
        auto resaved = ComPtr<MemoryStream>::Adopt(new MemoryStream);
        ASSERT_EQ(Open(e, nested).As<IPersistStream>()->Save(resaved.Get(), TRUE), S_OK);
        EXPECT_EQ(resaved->Bytes(), nested);

        for (const bool bottomUp : {false, true}) {
            const std::string name
                = "nested-" + std::to_string(static_cast<int>(scheme)) + (bottomUp ? "-up" : "-down");
            const Bytes expected = DrawnDirectly(e, inner.Get(), bottomUp);
            EXPECT_GT(CountDifferences(expected, blank), 20000) << name;
            ExpectSamePicture(expected, Played(e, resaved->Bytes(), bottomUp), kTargetWidth, kTargetHeight, name);
        }
    }
}

// The bounds a recording announces hold the rectangle, whose page background the
// playback paints, and the nested drawing mapped onto it, even where that lies outside.
TEST_F(NestedRecording, TheRecordWidensTheBoundsToWhereItsPlaybackDraws)
{
    Engine e;
    const struct
    {
        const char* name;
        Kestrum::DRect drawn; // in the nested page of 80 x 60
        Kestrum::DRect rect; // painted into, under the translation (5, 2)
        Kestrum::DRect bounds;
    } cases[] = {
        {"inside the nested page", {8, 6, 44, 34}, {10, 10, 50, 40}, {15, 12, 55, 42}},
        // x' = 10 + x / 2 and y' = 10 + y / 2, then moved.
        {"beyond it", {70, 50, 100, 90}, {10, 10, 50, 40}, {15, 12, 65, 57}},
        {"into an empty rectangle", {8, 6, 44, 34}, Kestrum::DRect::Empty(), Kestrum::DRect::Empty()},
    };
    for (const auto& c : cases) {
        const auto inner = Open(e, Record(e, 0xFFFFFFFF, [&](IZNTCanvas2* canvas) {
            ComPtr<IZNTPath> box;
            e.engine->CreatePath(box.Put());
            box->AddRect(&c.drawn);
            EXPECT_EQ(canvas->DrawPath(box.Get(), tovuZNTPaintOpFill), S_OK);
        }));
        const auto outer = Open(e, Record(e, 0xFFFFFFFF, [&](IZNTCanvas2* canvas) {
            canvas->TransformTranslate(5, 2);
            Kestrum::DRect rect = c.rect;
            EXPECT_EQ(canvas->ZNTFilePaint(inner.Get(), &rect), S_OK);
        }));
        Kestrum::DRect bounds;
        ASSERT_EQ(outer.As<IZNTFileHelper>()->QueryBounds(&bounds), S_OK);
        if (c.bounds.IsEmpty()) {
            EXPECT_TRUE(bounds.IsEmpty()) << c.name;
            continue;
        }
        EXPECT_EQ(std::vector<double>({bounds.xmin, bounds.ymin, bounds.xmax, bounds.ymax}),
            std::vector<double>({c.bounds.xmin, c.bounds.ymin, c.bounds.xmax, c.bounds.ymax}))
            << c.name;
    }
}

// Played onto a recording canvas through the file's own Paint, a recording is copied
// record by record; the copy says nothing of the page's orientation, which the playback
// left as it was, so that playing the copy leaves its target's orientation alone too.
TEST_F(NestedRecording, ACopyPlayedOntoARecordingCanvasKeepsTheTargetsOrientation)
{
    Engine e;
    const auto inner = Open(e, InnerRecording(e));
    const Bytes copied = Record(e, 0xFFFFFFFF, [&](IZNTCanvas2* c) {
        Kestrum::DRect rect(10, 10, 70, 50);
        EXPECT_EQ(inner.As<IZNTFileHelper>()->Paint(c, &rect, 0, 0), S_OK);
    });
    const auto state = GroupIndices(copied, ZNT::Recording::ZNTFGroupState);
    EXPECT_EQ(std::count(state.begin(), state.end(), ZNT::Recording::ZNTF_BottomUpPage.index), 0);
}

// Not an object of this library's recordings.
class StrangeFile final : public Kw::ComObject<StrangeFile, IZNTFile>
{
public:
    HRESULT CreateReader(IZNTFile**) override { return E_NOTIMPL; }
    HRESULT GetInternalData(LONG**) override { return E_NOTIMPL; }
};

// What no canvas could play is refused and leaves no record.
TEST_F(NestedRecording, RefusedPaintsWriteNothing)
{
    Engine e;
    const auto inner = Open(e, InnerRecording(e));
    const auto strange = Kw::MakeObject<StrangeFile>();
    const Bytes recorded = Record(e, 0xFFFFFFFF, [&](IZNTCanvas2* c) {
        Kestrum::DRect rect(0, 0, 40, 30);
        EXPECT_EQ(c->ZNTFilePaint(nullptr, &rect), E_POINTER);
        EXPECT_EQ(c->ZNTFilePaint(inner.Get(), nullptr), E_POINTER);
        EXPECT_EQ(c->ZNTFilePaint(strange.Get(), &rect), E_NOINTERFACE);
    });
    EXPECT_EQ(GroupIndices(recorded, ZNTFGroupDraw), std::vector<int>{});
}

// The nested recording's bytes inside an outer recording, cut or left unfinished:
// the playback fails, and the target keeps its brackets and orientation and draws on.
TEST_F(NestedRecording, ADamagedNestedRecordingFailsCleanly)
{
    Engine e;
    const Bytes inner = InnerRecording(e);
    const auto file = Open(e, inner);
    const Bytes outer = Record(e, 0xFFFFFFFF, [&](IZNTCanvas2* c) {
        Kestrum::DRect rect(10, 10, 70, 50);
        EXPECT_EQ(c->ZNTFilePaint(file.Get(), &rect), S_OK);
    });
    // The nested recording is a cached, sized object argument: 11 0C, u32 size, bytes.
    const auto at = std::search(outer.begin() + 4, outer.end(), inner.begin(), inner.begin() + 4) - outer.begin();
    ASSERT_GT(at, 6);
    ASSERT_EQ(outer[at - 6], 0x11);
    ASSERT_EQ(outer[at - 5], 0x0C);
    std::uint32_t size = 0;
    std::memcpy(&size, &outer[at - 4], 4);
    ASSERT_EQ(size, inner.size());
    // The record-area length follows the signature, the descriptor block and its tag.
    constexpr std::size_t kLengthField = 6 + 165 + 2;

    const struct
    {
        const char* name;
        std::uint32_t kept;
        bool unfinished; // its length says "to the end of the stream"
    } cases[] = {
        {"cut inside its head", 100, false},
        {"cut before its end", size - 3, false},
        // The end record and a byte of the text draw's last argument are gone.
        {"unfinished and cut inside a record", size - 9, true},
    };
    for (const auto& c : cases) {
        Bytes damaged(outer.begin(), outer.begin() + at - 4);
        damaged.insert(damaged.end(), reinterpret_cast<const std::uint8_t*>(&c.kept),
            reinterpret_cast<const std::uint8_t*>(&c.kept) + 4);
        damaged.insert(damaged.end(), inner.begin(), inner.begin() + c.kept);
        if (c.unfinished)
            std::memset(&damaged[at + kLengthField], 0xFF, 8);
        damaged.insert(damaged.end(), outer.begin() + at + size, outer.end());
        std::uint64_t length = 0;
        std::memcpy(&length, &damaged[kLengthField], 8);
        length -= size - c.kept;
        std::memcpy(&damaged[kLengthField], &length, 8);

        for (const bool bottomUp : {false, true}) {
            auto target = Target(e, bottomUp);
            LONG bracketsBefore = -1, bracketsAfter = -1;
            target->QueryOpenBrackets(&bracketsBefore);
            EXPECT_TRUE(FAILED(Play(e, damaged, target.Get(), kPlayRect))) << c.name;
            target->QueryOpenBrackets(&bracketsAfter);
            EXPECT_EQ(bracketsAfter, bracketsBefore) << c.name;
            VARIANT_BOOL orientation = VARIANT_FALSE;
            target->get_BottomUpPage(&orientation);
            EXPECT_EQ(orientation != VARIANT_FALSE, bottomUp) << c.name;
            const Bytes before = Pixels(target.Get());
            const Shapes s(e);
            FillOf(target.Get())->putref_Color(e.Rgb(0xFF000000).Get());
            EXPECT_EQ(target->DrawPath(s.box.Get(), tovuZNTPaintOpFill), S_OK) << c.name;
            EXPECT_GT(CountDifferences(before, Pixels(target.Get())), 500) << c.name;
        }
    }
}

} // namespace
