// Every family of records, drawn directly and through record, save, load and play:
// the played picture must equal the direct one pixel for pixel.
#include "RecordingFixture.h"
#include "raster/ImageDecoderRegistry.h"

#include <KwCore/Creation.h>
#include <ZNTBrushes.h>
#include <ZNTImage.h>

#include <codecs/Codecs.h>
#include <png.h>

namespace {

using namespace test;

constexpr std::uint32_t kClear = 0xFFF4F0E8;

struct Shapes
{
    ComPtr<IZNTPath> box, wedge, disc;

    explicit Shapes(Engine& e)
    {
        e.engine->CreatePath(box.Put());
        e.engine->CreatePath(wedge.Put());
        e.engine->CreatePath(disc.Put());
        const Kestrum::DRect rect(8, 6, 44, 34);
        box->AddRect(&rect);
        wedge->MoveToXY(6, 54);
        wedge->LineToXY(74, 40);
        wedge->LineToXY(38, 4);
        wedge->CloseFigure();
        const Kestrum::DPoint centre{48, 30}, radii{20, 13};
        disc->AddEllipse(&centre, &radii, 0.4);
    }
};

struct Pen
{
    ComPtr<IZNTFill> fill;
    ComPtr<IZNTStroke> stroke;

    explicit Pen(IZNTCanvas2* canvas)
    {
        EXPECT_EQ(canvas->get_Fill(fill.Put()), S_OK);
        EXPECT_EQ(canvas->get_Stroke(stroke.Put()), S_OK);
    }
};

// A 4 x 4 checker of two opaque colours, as a texture brush.
ComPtr<IZNTTextureBrush> CheckerBrush(Engine& e)
{
    std::uint8_t texels[4 * 4 * 4];
    for (int i = 0; i < 16; ++i) {
        const bool dark = ((i % 4) + (i / 4)) % 2 != 0;
        const std::uint8_t rgba[4] = {std::uint8_t(dark ? 30 : 230), 90, std::uint8_t(dark ? 200 : 40), 255};
        std::memcpy(&texels[4 * i], rgba, 4);
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = 4;
    png.height = 4;
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&png, nullptr, &size, 0, texels, 0, nullptr);
    Bytes encoded(size);
    png_image_write_to_memory(&png, encoded.data(), &size, 0, texels, 0, nullptr);
    ComPtr<IZNTImage> image;
    EXPECT_EQ(e.factory->CreateImage(image.Put()), S_OK);
    ComPtr<IStream> stream;
    EXPECT_EQ(CreateZNTMemoryStream(0, stream.Put()), S_OK);
    ULONG written = 0;
    stream->Write(encoded.data(), static_cast<ULONG>(encoded.size()), &written);
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    BSTR key = SysAllocString(u"png");
    EXPECT_EQ(image->LoadEncoded(key, stream.Get(), encoded.size(), VARIANT_FALSE), S_OK);
    SysFreeString(key);
    ComPtr<IZNTTextureBrush> brush;
    EXPECT_EQ(image->CreateTextureBrush(nullptr, nullptr, brush.Put()), S_OK);
    const Kestrum::Transformation2D scale{3, 0, 0, 0, 3, 0};
    brush->put_Transform(&scale);
    return brush;
}

using Scene = std::function<void(Engine&, IZNTCanvas2*)>;

const struct
{
    const char* name;
    Scene draw;
} kScenes[] = {
    {"transformations of all four families",
        [](Engine& e, IZNTCanvas2* c) {
            Shapes s(e);
            Pen p(c);
            p.fill->putref_Color(e.Rgb(0xFF2060C0).Get());
            c->TransformTranslate(40, 30);
            c->TransformRotate(0.3);
            c->TransformScale(0.8, 1.1);
            c->TransformTranslate(-40, -30);
            EXPECT_EQ(c->DrawPath(s.disc.Get(), tovuZNTPaintOpFill), S_OK);
            Kestrum::Transformation2D shear{1, 0.2, 0, 0, 1, 0};
            c->PageTransformMultiply(&shear, tovuZNTMatrixOrderAppend);
            c->PageTransformScale(0.9, 0.9);
            c->PatternTransformRotate(0.5);
            c->TextTransformScale(2, 2);
            p.stroke->put_Width(2.5);
            EXPECT_EQ(c->DrawPath(s.wedge.Get(), tovuZNTPaintOpStroke), S_OK);
            c->PageTransformReset();
            c->TransformReset();
            EXPECT_EQ(c->DrawPath(s.box.Get(), tovuZNTPaintOpFillAndStroke), S_OK);
        }},
    {"graphic-state pushes undo what changed inside",
        [](Engine& e, IZNTCanvas2* c) {
            Shapes s(e);
            Pen p(c);
            p.fill->putref_Color(e.Rgb(0xFFC03020).Get());
            EXPECT_EQ(c->GSParamsPush(0x3FF), S_OK);
            c->PageTransformTranslate(10, 8);
            p.stroke->put_Width(6);
            p.stroke->putref_Color(e.Rgb(0xFF10A040).Get());
            EXPECT_EQ(c->DrawPath(s.wedge.Get(), tovuZNTPaintOpFillAndStroke), S_OK);
            EXPECT_EQ(c->GSParamsPop(), S_OK);
            // Only the state after the pop holds: the stream must say it again.
            EXPECT_EQ(c->DrawPath(s.box.Get(), tovuZNTPaintOpFillAndStroke), S_OK);
            c->PageTransformScale(0.5, 0.5);
            EXPECT_EQ(c->DrawPath(s.disc.Get(), tovuZNTPaintOpStroke), S_OK);
        }},
    {"graphic-state and clipping-state brackets nested",
        [](Engine& e, IZNTCanvas2* c) {
            Shapes s(e);
            Pen p(c);
            LONG outer = -1, inner = -1, clip = -1;
            p.fill->putref_Color(e.Rgb(0xFF3050D0).Get());
            EXPECT_EQ(c->BracketOpenGraphicState(&outer), S_OK);
            c->TransformTranslate(12, 0);
            EXPECT_EQ(c->BracketOpenClippingState(3, &inner), S_OK);
            EXPECT_EQ(c->BracketOpenClippingDraw(tovuZNTClipCombineModeIntersect, &clip), S_OK);
            EXPECT_EQ(c->DrawPath(s.disc.Get(), tovuZNTPaintOpFill), S_OK);
            EXPECT_EQ(c->BracketClose(clip), S_OK);
            p.fill->putref_Color(e.Rgb(0xFFE0A010).Get());
            EXPECT_EQ(c->DrawPath(s.wedge.Get(), tovuZNTPaintOpFill), S_OK);
            EXPECT_EQ(c->BracketClose(inner), S_OK);
            EXPECT_EQ(c->DrawPath(s.box.Get(), tovuZNTPaintOpFill), S_OK);
            EXPECT_EQ(c->BracketClose(outer), S_OK);
            p.stroke->put_Width(3);
            EXPECT_EQ(c->DrawPath(s.box.Get(), tovuZNTPaintOpStroke), S_OK);
        }},
    {"isolated groups with effects and blending",
        [](Engine& e, IZNTCanvas2* c) {
            Shapes s(e);
            Pen p(c);
            p.fill->putref_Color(e.Rgb(0xFF20A0E0).Get());
            EXPECT_EQ(c->DrawPath(s.wedge.Get(), tovuZNTPaintOpFill), S_OK);
            ComPtr<IZNTLayerEffectList> effects;
            ASSERT_EQ(
                KwCreateInstance(CLSID_ZNTLayerEffectList, nullptr, 23, IID_IZNTLayerEffectList, effects.PutVoid()),
                S_OK);
            effects->put_Count(2);
            effects->SetBlur(0, 1.5f);
            effects->SetColorEffect(1, tovuZNTLayerEffectGrayscale, 0.7f);
            EXPECT_EQ(c->put_LayerEffectList(effects.Get()), S_OK);
            LONG group = -1, second = -1;
            EXPECT_EQ(c->BracketOpenIsolatedGroup(0.6, static_cast<tovuZNTGroupBlendingMode>(0), &group), S_OK);
            p.fill->putref_Color(e.Rgb(0xFFD02040).Get());
            EXPECT_EQ(c->DrawPath(s.disc.Get(), tovuZNTPaintOpFill), S_OK);
            EXPECT_EQ(c->BracketClose(group), S_OK);
            // A later group without effects must not inherit the target's last list.
            effects->put_Count(0);
            EXPECT_EQ(c->put_BlendingMode(static_cast<tovuZNTBlendingMode>(2)), S_OK);
            EXPECT_EQ(c->BracketOpenIsolatedGroup(0.8, static_cast<tovuZNTGroupBlendingMode>(0), &second), S_OK);
            EXPECT_EQ(c->DrawPath(s.box.Get(), tovuZNTPaintOpFill), S_OK);
            EXPECT_EQ(c->BracketClose(second), S_OK);
        }},
    {"substitution, wire, halo, no-overlap and overprint brackets",
        [](Engine& e, IZNTCanvas2* c) {
            Shapes s(e);
            Pen p(c);
            LONG id = -1;
            p.fill->putref_Color(e.Rgb(0xFF808080).Get());
            p.stroke->put_Width(2);
            EXPECT_EQ(c->BracketOpenColorSubstitution(e.Rgb(0xFF00C000).Get(), nullptr, &id), S_OK);
            EXPECT_EQ(c->DrawPath(s.box.Get(), tovuZNTPaintOpFillAndStroke), S_OK);
            EXPECT_EQ(c->BracketClose(id), S_OK);
            EXPECT_EQ(c->BracketOpenWireMode(e.Rgb(0xFFB00000).Get(), &id), S_OK);
            EXPECT_EQ(c->DrawPath(s.disc.Get(), tovuZNTPaintOpFill), S_OK);
            EXPECT_EQ(c->BracketClose(id), S_OK);
            c->PageTransformScale(1.2, 1.2);
            EXPECT_EQ(c->BracketOpenHaloMode(3, e.Rgb(0xFFFFFF00).Get(), &id), S_OK);
            EXPECT_EQ(c->DrawPath(s.wedge.Get(), tovuZNTPaintOpStroke), S_OK);
            EXPECT_EQ(c->BracketClose(id), S_OK);
            c->PageTransformReset();
            EXPECT_EQ(c->BracketOpenNoOverlapMode(&id), S_OK);
            p.fill->putref_Color(e.Rgb(0x800000FF).Get());
            EXPECT_EQ(c->DrawPath(s.disc.Get(), tovuZNTPaintOpFill), S_OK);
            EXPECT_EQ(c->DrawPath(s.box.Get(), tovuZNTPaintOpFill), S_OK);
            EXPECT_EQ(c->BracketClose(id), S_OK);
            EXPECT_EQ(c->BracketOpenOverprint(&id), S_OK);
            EXPECT_EQ(c->DrawPath(s.wedge.Get(), tovuZNTPaintOpFill), S_OK);
            // Closing the outer of two brackets closes both, here and on the target.
            LONG named = -1;
            WCHAR name[] = u"label";
            EXPECT_EQ(c->BracketOpenNamedGroup(name, &named), S_OK);
            EXPECT_EQ(c->BracketClose(id), S_OK);
        }},
    {"fill effects, settings, active rectangles and comments",
        [](Engine& e, IZNTCanvas2* c) {
            Shapes s(e);
            Pen p(c);
            p.fill->putref_Color(e.Rgb(0xFF4080C0).Get());
            p.fill->put_Effect(tovuZNTFillEffectTypeSoftedge);
            ComPtr<IZNTSimpleFillEffect> simple = p.fill.As<IZNTSimpleFillEffect>();
            simple->put_Radius(4);
            EXPECT_EQ(c->DrawPath(s.disc.Get(), tovuZNTPaintOpFill), S_OK);
            // An emboss draws only with its effect brush (the brush families record one).
            p.fill->put_Effect(tovuZNTFillEffectTypeEmboss);
            p.fill.As<IZNTEmbossFillEffect>()->put_Rotation(1.0);
            p.fill->put_Effect(tovuZNTFillEffectTypeNone);
            EXPECT_EQ(c->put_RenderingIntent(tovuZNTColorRenderingIntentPerceptual), S_OK);
            EXPECT_EQ(c->put_BlackPointCompensation(VARIANT_FALSE), S_OK);
            EXPECT_EQ(c->put_BlendingMode(static_cast<tovuZNTBlendingMode>(1)), S_OK);
            Kestrum::DRect active(10, 10, 50, 40);
            EXPECT_EQ(c->SetActiveRectInDeviceUnits(&active), S_OK);
            BYTE comment[] = "a comment of twenty bytes";
            EXPECT_EQ(c->InsertComment(-1, comment), S_OK);
            EXPECT_EQ(c->DrawPath(s.wedge.Get(), tovuZNTPaintOpFill), S_OK);
            EXPECT_EQ(c->ResetActiveRect(), S_OK);
            p.stroke->put_Width(1.5);
            double dashes[] = {4, 2};
            p.stroke->SetTemplate(dashes, 2);
            EXPECT_EQ(c->DrawPath(s.wedge.Get(), tovuZNTPaintOpStroke), S_OK);
        }},
};

class RecordRoundTrip : public ::testing::Test
{
protected:
    // The brush scene decodes a PNG.
    static void SetUpTestSuite()
    {
        codecs::RegisterCodecClasses();
        ClearCategoryCache();
        InitializeImageDecoders();
    }
    static void TearDownTestSuite() { UninitializeImageDecoders(); }
};

// Every scene in every caching scheme; each recording is played twice from one
// file, the second time onto a target whose own pen is wide and dashed: the
// recording's state, not the target's, must hold.
TEST_F(RecordRoundTrip, EveryFamilyPlaysAsDrawnDirectly)
{
    Engine e;
    auto blank = e.Raster();
    ASSERT_EQ(blank->SetFirstTile(e.Rgb(kClear).Get()), S_OK);
    const Bytes blankPixels = Pixels(blank.Get());
    const struct
    {
        const char* name;
        Scheme scheme;
    } schemes[] = {{"limited", Scheme::Limited}, {"unlimited", Scheme::Unlimited}, {"output", Scheme::Output}};
    for (const auto& scene : kScenes) {
        auto direct = e.Raster();
        ASSERT_EQ(direct->SetFirstTile(e.Rgb(kClear).Get()), S_OK);
        scene.draw(e, direct.Get());
        const Bytes directPixels = Pixels(direct.Get());
        // Each scene marks the page: the comparison is not of two blanks.
        EXPECT_GT(CountDifferences(directPixels, blankPixels), 500) << scene.name;

        for (const auto& scheme : schemes) {
            const Bytes recorded = Record(
                e, kClear, [&](IZNTCanvas2* canvas) { scene.draw(e, canvas); }, scheme.scheme);
            auto stream = ComPtr<IStream>::Adopt(new MemoryStream(recorded));
            ComPtr<IZNTFile> file;
            ASSERT_EQ(e.engine->LoadFile(stream.Get(), file.Put()), S_OK) << scene.name << ", " << scheme.name;
            for (int playing = 0; playing < 2; ++playing) {
                auto played = e.Raster();
                ASSERT_EQ(played->SetFirstTile(e.Rgb(0xFF000000).Get()), S_OK);
                if (playing == 1) {
                    ComPtr<IZNTStroke> stroke;
                    played->get_Stroke(stroke.Put());
                    stroke->put_Width(9);
                    double dashes[] = {1, 2, 3};
                    stroke->SetTemplate(dashes, 3);
                    stroke->put_Caps(tovuZNTCapsSquare);
                }
                LONG bracketsBefore = -1;
                played->QueryOpenBrackets(&bracketsBefore);
                Kestrum::DRect rect(0, 0, kWidth, kHeight);
                EXPECT_EQ(played->ZNTFilePaint(file.Get(), &rect), S_OK) << scene.name << ", " << scheme.name;
                EXPECT_EQ(CountDifferences(directPixels, Pixels(played.Get())), 0)
                    << scene.name << ", " << scheme.name << ", playing " << playing;
                LONG bracketsAfter = -1;
                played->QueryOpenBrackets(&bracketsAfter);
                EXPECT_EQ(bracketsAfter, bracketsBefore) << scene.name;
            }
        }
    }
}

// Texture brushes cannot save themselves yet: a drawing with one is refused, and
// the recording goes on whole without it.
TEST_F(RecordRoundTrip, ABrushThatCannotBeStoredIsRefusedAndTheRecordingGoesOn)
{
    Engine e;
    Shapes s(e);
    auto brush = CheckerBrush(e);
    ASSERT_TRUE(brush);
    const Bytes recorded = Record(e, kClear, [&](IZNTCanvas2* c) {
        Pen p(c);
        p.fill->putref_Brush(brush.Get());
        EXPECT_EQ(c->DrawPath(s.wedge.Get(), tovuZNTPaintOpFill), E_NOTIMPL);
        p.fill->putref_Color(e.Rgb(0xFF20A040).Get());
        EXPECT_EQ(c->DrawPath(s.disc.Get(), tovuZNTPaintOpFill), S_OK);
    });
    auto played = e.Raster();
    ASSERT_EQ(played->SetFirstTile(nullptr), S_OK);
    EXPECT_EQ(Play(e, recorded, played.Get(), {0, 0, kWidth, kHeight}), S_OK);
    EXPECT_EQ(GroupIndices(recorded, ZNT::Recording::ZNTFGroupDraw), std::vector<int>{3});
}

} // namespace
