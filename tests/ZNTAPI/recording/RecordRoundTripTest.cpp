// Every family of records, drawn directly and through record, save, load and play:
// the played picture must equal the direct one pixel for pixel.
#include "RecordingFixture.h"
#include "raster/ImageDecoderRegistry.h"

#include <KwCore/Creation.h>
#include <ZNTBrushes.h>
#include <ZNTImage.h>

#include <codecs/Codecs.h>
#include <png.h>
#include <random>

namespace {

using namespace test;

// Checks that a drawing survives being recorded: a scene is drawn on a raster canvas, then drawn
// again through Record, whose bytes are played onto another raster canvas, and the two pixel
// buffers are compared. A scene takes only an engine and a canvas interface, so one body serves
// both routes and has to do the same thing at each call. Fixed scenes go through the families of
// calls one by one, RandomScene mixes them from a seed, and a last test covers saving through
// IPersistStream. Directly drawn pages start in kClear and played targets do not, so the page
// colour has to come out of the recording.
constexpr std::uint32_t kClear = 0xFFF4F0E8;

// The canvas's own fill and stroke, held for the length of a scene. Scenes change colour, width or
// effect through these pointers and then call DrawPath without handing anything back, so a Pen
// belongs to the one canvas it was made from.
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

// The checker as a texture brush, three pixels a texel.
ComPtr<IZNTTextureBrush> CheckerBrush(Engine& e)
{
    ComPtr<IZNTTextureBrush> brush;
    EXPECT_EQ(CheckerImage(e)->CreateTextureBrush(nullptr, nullptr, brush.Put()), S_OK);
    // The first and fifth numbers are the diagonal of the matrix: both are 3, so a texel covers
    // three pixels each way, and the zeros leave out shear and offset.
    const Kestrum::Transformation2D scale{3, 0, 0, 0, 3, 0};
    brush->put_Transform(&scale);
    return brush;
}

using Scene = std::function<void(Engine&, IZNTCanvas2*)>;

// The table behind EveryFamilyPlaysAsDrawnDirectly. A new scene must change the blank page by more
// than 500 differences, and must end with its brackets closed, as the bracket count of the target
// is compared before and after playing.
const struct
{
    const char* name;
    // Called once for the direct picture and once more for each caching scheme, so it must not
    // keep state from one call to the next.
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
            // The append order is passed here explicitly, while the translate, rotate and scale
            // calls around it take none and use their default; a recording has to keep the two
            // apart for the wedge to land in the same place.
            c->PageTransformMultiply(&shear, tovuZNTMatrixOrderAppend);
            c->PageTransformScale(0.9, 0.9);
            // The scene draws paths in plain colours, with neither texture nor text, so this call
            // and the next should not show. They check that the records of these two families
            // disturb nothing else when played.
            c->PatternTransformRotate(0.5);
            c->TextTransformScale(2, 2);
            p.stroke->put_Width(2.5);
            EXPECT_EQ(c->DrawPath(s.wedge.Get(), tovuZNTPaintOpStroke), S_OK);
            // Page and world transformations are separate and each needs its own reset. Colour and
            // width are not touched by either, so the box is drawn untransformed but still in the
            // blue fill and with the 2.5 wide stroke.
            c->PageTransformReset();
            c->TransformReset();
            EXPECT_EQ(c->DrawPath(s.box.Get(), tovuZNTPaintOpFillAndStroke), S_OK);
        }},
    {"graphic-state pushes undo what changed inside",
        [](Engine& e, IZNTCanvas2* c) {
            Shapes s(e);
            Pen p(c);
            p.fill->putref_Color(e.Rgb(0xFFC03020).Get());
            // The red fill is set before the push and the translation, the width of 6 and the
            // green stroke after it, so the pop has to bring back the old stroke and
            // transformation while the fill stays red.
            EXPECT_EQ(c->GSParamsPush(0x3FF), S_OK);
            c->PageTransformTranslate(10, 8);
            p.stroke->put_Width(6);
            p.stroke->putref_Color(e.Rgb(0xFF10A040).Get());
            EXPECT_EQ(c->DrawPath(s.wedge.Get(), tovuZNTPaintOpFillAndStroke), S_OK);
            EXPECT_EQ(c->GSParamsPop(), S_OK);
            // Only the state after the pop holds: the stream must say it again.
            EXPECT_EQ(c->DrawPath(s.box.Get(), tovuZNTPaintOpFillAndStroke), S_OK);
            // Builds on the page transformation as it stood before the push. If playback kept the
            // translation by (10, 8), the circle would be drawn out of place here.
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
            // What is drawn until this bracket closes shapes the clip: the disc limits the wedge
            // that follows. The clipping state around it ends that limit, so the box after the
            // inner close is whole again.
            EXPECT_EQ(c->BracketOpenClippingDraw(tovuZNTClipCombineModeIntersect, &clip), S_OK);
            EXPECT_EQ(c->DrawPath(s.disc.Get(), tovuZNTPaintOpFill), S_OK);
            EXPECT_EQ(c->BracketClose(clip), S_OK);
            p.fill->putref_Color(e.Rgb(0xFFE0A010).Get());
            EXPECT_EQ(c->DrawPath(s.wedge.Get(), tovuZNTPaintOpFill), S_OK);
            EXPECT_EQ(c->BracketClose(inner), S_OK);
            EXPECT_EQ(c->DrawPath(s.box.Get(), tovuZNTPaintOpFill), S_OK);
            // The box just drawn still had the translation by 12 from inside this bracket. The
            // stroked box below comes after the close and is drawn without it, so the two show
            // whether the state was restored.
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
            // The assertion leaves only this lambda, not the test that called it: on failure the
            // null list is not used below, and the caller goes on to compare what was drawn so
            // far.
            ASSERT_EQ(
                KwCreateInstance(CLSID_ZNTLayerEffectList, nullptr, 23, IID_IZNTLayerEffectList, effects.PutVoid()),
                S_OK);
            // The count is set first, so that the entries 0 and 1 exist when the blur and the
            // colour effect are put into them.
            effects->put_Count(2);
            effects->SetBlur(0, 1.5f);
            effects->SetColorEffect(1, tovuZNTLayerEffectGrayscale, 0.7f);
            // The list is handed over once. Before the second group the same object is emptied in
            // place and not put again, so the recording has to notice a change made behind an
            // unchanged pointer.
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
            // One variable is enough for this run of brackets, since each is closed before the
            // next opens. The last pair is nested and needs a second one.
            LONG id = -1;
            p.fill->putref_Color(e.Rgb(0xFF808080).Get());
            p.stroke->put_Width(2);
            EXPECT_EQ(c->BracketOpenColorSubstitution(e.Rgb(0xFF00C000).Get(), nullptr, &id), S_OK);
            EXPECT_EQ(c->DrawPath(s.box.Get(), tovuZNTPaintOpFillAndStroke), S_OK);
            EXPECT_EQ(c->BracketClose(id), S_OK);
            EXPECT_EQ(c->BracketOpenWireMode(e.Rgb(0xFFB00000).Get(), &id), S_OK);
            EXPECT_EQ(c->DrawPath(s.disc.Get(), tovuZNTPaintOpFill), S_OK);
            EXPECT_EQ(c->BracketClose(id), S_OK);
            // Gives the halo a page scale other than one, so that its width of 3 and the scaled
            // wedge must agree in the recording. The scale is taken back before the next bracket.
            c->PageTransformScale(1.2, 1.2);
            EXPECT_EQ(c->BracketOpenHaloMode(3, e.Rgb(0xFFFFFF00).Get(), &id), S_OK);
            EXPECT_EQ(c->DrawPath(s.wedge.Get(), tovuZNTPaintOpStroke), S_OK);
            EXPECT_EQ(c->BracketClose(id), S_OK);
            c->PageTransformReset();
            EXPECT_EQ(c->BracketOpenNoOverlapMode(&id), S_OK);
            // Half transparent on purpose: where two shapes cover the same pixel, painting both
            // would give a darker blue than painting one, so the bracket's effect can be seen.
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
            // The identifier is that of the overprint bracket, the outer one. The named group
            // inside it is not closed by a call of its own.
            EXPECT_EQ(c->BracketClose(id), S_OK);
        }},
    {"fill effects, settings, active rectangles and comments",
        [](Engine& e, IZNTCanvas2* c) {
            Shapes s(e);
            Pen p(c);
            p.fill->putref_Color(e.Rgb(0xFF4080C0).Get());
            p.fill->put_Effect(tovuZNTFillEffectTypeSoftedge);
            // The parameters of an effect are reached by asking the fill itself for another
            // interface, after the effect type has been chosen. The object stays the canvas's
            // fill, so the radius applies to the next draw.
            ComPtr<IZNTSimpleFillEffect> simple = p.fill.As<IZNTSimpleFillEffect>();
            simple->put_Radius(4);
            EXPECT_EQ(c->DrawPath(s.disc.Get(), tovuZNTPaintOpFill), S_OK);
            // An emboss draws only with its effect brush: without one the fill is
            // refused, here as on the raster canvas, and nothing is recorded.
            p.fill->put_Effect(tovuZNTFillEffectTypeEmboss);
            p.fill.As<IZNTEmbossFillEffect>()->put_Rotation(1.0);
            EXPECT_EQ(c->DrawPath(s.box.Get(), tovuZNTPaintOpFill), E_FAIL);
            // Needed before the next fill: with the emboss still set and no effect brush, the
            // wedge below would be refused as the box was.
            p.fill->put_Effect(tovuZNTFillEffectTypeNone);
            EXPECT_EQ(c->put_RenderingIntent(tovuZNTColorRenderingIntentPerceptual), S_OK);
            EXPECT_EQ(c->put_BlackPointCompensation(VARIANT_FALSE), S_OK);
            EXPECT_EQ(c->put_BlendingMode(static_cast<tovuZNTBlendingMode>(1)), S_OK);
            Kestrum::DRect active(10, 10, 50, 40);
            EXPECT_EQ(c->SetActiveRectInDeviceUnits(&active), S_OK);
            BYTE comment[] = "a comment of twenty bytes";
            EXPECT_EQ(c->InsertComment(-1, comment), S_OK);
            EXPECT_EQ(c->DrawPath(s.wedge.Get(), tovuZNTPaintOpFill), S_OK);
            // Ends the limit to the area from (10, 10) to (50, 40) before the dashed stroke. The
            // wedge is thus filled inside the rectangle only and stroked in full, which shows a
            // reset that got lost.
            EXPECT_EQ(c->ResetActiveRect(), S_OK);
            p.stroke->put_Width(1.5);
            double dashes[] = {4, 2};
            p.stroke->SetTemplate(dashes, 2);
            EXPECT_EQ(c->DrawPath(s.wedge.Get(), tovuZNTPaintOpStroke), S_OK);
        }},
    {"strokes whose texture follows them",
        [](Engine& e, IZNTCanvas2* c) {
            Shapes s(e);
            Pen p(c);
            p.stroke->putref_Brush(CheckerBrush(e).Get());
            p.stroke->put_BrushFollowsStroke(VARIANT_TRUE);
            p.stroke->put_Width(8);
            p.stroke->put_Joins(tovuZNTJoinsRound);
            EXPECT_EQ(c->DrawPath(s.wedge.Get(), tovuZNTPaintOpStroke), S_OK);
            ComPtr<IZNTPath> wave;
            e.engine->CreatePath(wave.Put());
            const Kestrum::DPoint controls[3] = {{30, 0}, {50, 70}, {76, 16}};
            wave->MoveToXY(6, 48);
            // Three points make one cubic curve: it starts at (6, 48), is pulled by (30, 0) and
            // (50, 70) and ends at (76, 16). Its bends make the texture turn along the stroke,
            // which the straight scale of the brush alone would not.
            wave->PolyBezierTo(controls, 3);
            // Changes the caps only. The brush, the width of 8 and the round joins set for the
            // wedge still apply to the curve.
            p.stroke->put_Caps(tovuZNTCapsRound);
            EXPECT_EQ(c->DrawPath(wave.Get(), tovuZNTPaintOpStroke), S_OK);
        }},
    {"triangles and compatible images",
        [](Engine& e, IZNTCanvas2* c) {
            Pen p(c);
            p.fill->putref_Color(e.Rgb(0xFF208060).Get());
            Kestrum::DPoint fan[] = {{40, 30}, {70, 10}, {75, 45}, {45, 58}, {10, 40}};
            // Five points as a fan give three triangles, which all share the first point, (40,
            // 30). The same array serves the refused call below, where four points cannot be split
            // into whole triangles of three.
            EXPECT_EQ(c->FillTriangles(tovuZNTTriangleTypeFan, 5, fan, 0, nullptr), S_OK);
            // A refused count is not recorded.
            EXPECT_EQ(c->FillTriangles(tovuZNTTriangleTypeList, 4, fan, 0, nullptr), E_INVALIDARG);
            // Recordings realise compatible images for their descriptor too; playback
            // realises the image again on the target.
            ComPtr<IZNTCompatibleImage> image;
            auto source = CheckerImage(e);
            ASSERT_EQ(c->CreateCompatibleImage(source.Get(), nullptr, nullptr, VARIANT_FALSE, image.Put()), S_OK);
            c->TransformTranslate(4, 2);
            Kestrum::DRect destination(4, 4, 28, 28);
            // Four image pixels are spread over 24 units each way, so one becomes a block of six.
            // With nearest filtering the blocks keep hard edges, and a playback that is off by a
            // pixel or smooths the image changes the result.
            EXPECT_EQ(c->DrawCompatibleImage(image.Get(), 0, 0, 4, 4, &destination, tovuZNTTextureFilterNearest), S_OK);
        }},
};

class RecordRoundTrip : public ::testing::Test
{
protected:
    // The brush and image scenes decode a PNG.
    static void SetUpTestSuite()
    {
        codecs::RegisterCodecClasses();
        ClearCategoryCache();
        InitializeImageDecoders();
    }
    // Matches InitializeImageDecoders in the set-up. Both run once for the whole suite, so the
    // tests share the decoders; the codec registration is not undone here.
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
    // Taken once and used for all scenes, as the blank page does not depend on them.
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
            // Loaded once and played twice below: playing must not use up the file or change it. A
            // failed load would leave nothing to play, hence the assertion.
            ASSERT_EQ(e.engine->LoadFile(stream.Get(), file.Put()), S_OK) << scene.name << ", " << scheme.name;
            for (int playing = 0; playing < 2; ++playing) {
                auto played = e.Raster();
                // Black, where the direct picture began in kClear. Any part of the page that
                // playback leaves unpainted therefore shows up as a difference.
                ASSERT_EQ(played->SetFirstTile(e.Rgb(0xFF000000).Get()), S_OK);
                if (playing == 1) {
                    ComPtr<IZNTStroke> stroke;
                    played->get_Stroke(stroke.Put());
                    stroke->put_Width(9);
                    double dashes[] = {1, 2, 3};
                    stroke->SetTemplate(dashes, 3);
                    stroke->put_Caps(tovuZNTCapsSquare);
                }
                // Playback opens the recording's brackets on the target itself. The count before
                // and after must agree, or later drawing on that canvas would fall into a bracket
                // left open.
                LONG bracketsBefore = -1;
                played->QueryOpenBrackets(&bracketsBefore);
                // The full page of the fixture. A rectangle of another size would scale the scene,
                // and an exact pixel comparison could no longer hold.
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
// A texture brush travels with its image: the played fill is the direct one.
TEST_F(RecordRoundTrip, ABrushFillPlaysAsDrawnDirectly)
{
    Engine e;
    Shapes s(e);
    auto brush = CheckerBrush(e);
    ASSERT_TRUE(brush);
    // Captures the brush and the shapes by reference, so the direct and the recorded run use the
    // very same objects. Both must outlive the calls below.
    const auto scene = [&](IZNTCanvas2* c) {
        Pen p(c);
        p.fill->putref_Brush(brush.Get());
        EXPECT_EQ(c->DrawPath(s.wedge.Get(), tovuZNTPaintOpFill), S_OK);
        // A colour replaces the texture brush on the same fill. The disc shows that playback
        // leaves the brush behind as well as taking it up.
        p.fill->putref_Color(e.Rgb(0xFF20A040).Get());
        EXPECT_EQ(c->DrawPath(s.disc.Get(), tovuZNTPaintOpFill), S_OK);
    };
    auto direct = e.Raster();
    ASSERT_EQ(direct->SetFirstTile(e.Rgb(kClear).Get()), S_OK);
    scene(direct.Get());
    auto blank = e.Raster();
    ASSERT_EQ(blank->SetFirstTile(e.Rgb(kClear).Get()), S_OK);
    const Bytes directPixels = Pixels(direct.Get());
    EXPECT_GT(CountDifferences(directPixels, Pixels(blank.Get())), 500);

    const Bytes recorded = Record(e, kClear, scene);
    auto played = e.Raster();
    // No colour is given to this target; kClear is passed only to Record, so the page colour that
    // the comparison expects has to be played.
    ASSERT_EQ(played->SetFirstTile(nullptr), S_OK);
    EXPECT_EQ(Play(e, recorded, played.Get(), {0, 0, kWidth, kHeight}), S_OK);
    EXPECT_EQ(CountDifferences(directPixels, Pixels(played.Get())), 0);
    // Both path draws must be in the stream. Had the one with the brush been refused, a single
    // entry would be left, and this check names that cause more plainly than the pixel count.
    EXPECT_EQ(GroupIndices(recorded, ZNT::Recording::ZNTFGroupDraw), (std::vector<int>{3, 3}));
}

} // namespace

namespace {

// A seeded script of drawing calls: shapes, colours, pens, fill effects, blending,
// transformations, pushes and brackets (graphic and clipping states, clips, groups,
// substitution, no-overlap, wire and halo modes) nested at random, every bracket and push closed in the end. Calls
// that the canvas refuses (an isolated group inside a no-overlap bracket, a pop of
// a push made in a closed group) are part of the script: a recording must answer
// and play them as the canvas does.
class RandomScene
{
public:
    explicit RandomScene(unsigned seed)
        : m_Random(seed)
    { }

    // Each step picks one of twelve actions: three of them draw, two open a bracket, two close
    // one, and the rest change state. Which numbers are drawn next depends on what the canvas
    // answered, because only accepted pushes and brackets are counted. A recording canvas that
    // answers differently from the raster canvas thus drifts into another script and fails the
    // comparison.
    void Run(Engine& e, IZNTCanvas2* c)
    {
        Shapes s(e);
        Pen p(c);
        // Identifiers of the open brackets, outermost first. The random steps close from the back,
        // so a bracket is closed before the one around it.
        std::vector<LONG> brackets;
        // Counts pushes accepted and not yet popped by this script. Closing a bracket may already
        // have discarded some of them, so it is an upper bound for what the canvas still holds.
        int pushes = 0;
        for (int step = 0; step < 40; ++step) {
            switch (Pick(12)) {
            case 0:
            case 1:
            case 2: {
                IZNTPath* shapes[] = {s.box.Get(), s.wedge.Get(), s.disc.Get()};
                const tovuZNTPaintOp ops[] = {tovuZNTPaintOpFill, tovuZNTPaintOpStroke, tovuZNTPaintOpFillAndStroke};
                EXPECT_EQ(c->DrawPath(shapes[Pick(3)], ops[Pick(3)]), S_OK);
                break;
            }
            case 3:
                (Pick(2) ? p.fill->putref_Color(Color(e).Get()) : p.stroke->putref_Color(Color(e).Get()));
                break;
            case 4: {
                // Widths run from 0.5 to 7.5 in steps of one, so a stroke of width zero does not
                // occur.
                p.stroke->put_Width(0.5 + Pick(8));
                if (Pick(3) == 0) {
                    double dashes[] = {1.0 + Pick(6), 1.0 + Pick(4)};
                    p.stroke->SetTemplate(dashes, 2);
                } else {
                    p.stroke->ClearTemplate();
                }
                p.stroke->put_Joins(static_cast<tovuZNTJoins>(Pick(3)));
                break;
            }
            case 5:
                switch (Pick(4)) {
                case 0:
                    // Picks 0 to 19 become angles from -0.5 to 0.45. Small steps keep the shapes
                    // on the page even when several transformations pile up before a reset.
                    c->TransformRotate((Pick(20) - 10) * 0.05);
                    break;
                case 1:
                    c->PageTransformTranslate(Pick(9) - 4.0, Pick(9) - 4.0);
                    break;
                case 2:
                    c->TransformScale(0.8 + Pick(5) * 0.1, 0.8 + Pick(5) * 0.1);
                    break;
                default:
                    c->PageTransformReset();
                    c->TransformReset();
                }
                break;
            case 6:
                if (pushes < 3 && Pick(2)) {
                    // The comparison binds tighter than the addition, so the counter grows by one
                    // only when the push was accepted. With three pushes open no second number is
                    // drawn, and the step pops instead.
                    pushes += c->GSParamsPush(0x3FF) == S_OK;
                } else if (pushes > 0) {
                    c->GSParamsPop();
                    --pushes;
                }
                break;
            case 7:
            case 8: {
                // At most four brackets are open at a time. The break gives up the step before a
                // kind is picked.
                if (brackets.size() >= 4)
                    break;
                LONG id = -1;
                HRESULT hr = S_OK;
                switch (Pick(8)) {
                case 5:
                    hr = c->BracketOpenWireMode(Color(e).Get(), &id);
                    break;
                case 6:
                    hr = c->BracketOpenHaloMode(1.0 + Pick(3), Color(e).Get(), &id);
                    break;
                case 7: {
                    // A clip drawn at once, inside a clipping state that ends it.
                    LONG state = -1, clip = -1;
                    hr = c->BracketOpenClippingState(3, &state);
                    // Leaves the inner switch with the failure still in hr, so the identifier is
                    // not kept below.
                    if (FAILED(hr))
                        break;
                    if (SUCCEEDED(c->BracketOpenClippingDraw(tovuZNTClipCombineModeIntersect, &clip))) {
                        c->DrawPath(Pick(2) ? s.disc.Get() : s.box.Get(), tovuZNTPaintOpFill);
                        c->BracketClose(clip);
                    }
                    // The clip bracket is already closed; the clipping state is the one that stays
                    // open. Later shapes are cut to the disc or box until this identifier is
                    // closed.
                    id = state;
                    break;
                }
                case 0:
                    hr = c->BracketOpenGraphicState(&id);
                    break;
                case 1:
                    hr = c->BracketOpenClippingState(3, &id);
                    break;
                case 2:
                    hr = c->BracketOpenIsolatedGroup(
                        0.3 + Pick(7) * 0.1, static_cast<tovuZNTGroupBlendingMode>(0), &id);
                    break;
                case 3:
                    hr = c->BracketOpenColorSubstitution(Color(e).Get(), Color(e).Get(), &id);
                    break;
                default:
                    hr = c->BracketOpenNoOverlapMode(&id);
                }
                // A refused bracket has no identifier to close, so it is not remembered, and the
                // scene goes on inside whatever was open before.
                if (SUCCEEDED(hr))
                    brackets.push_back(id);
                break;
            }
            case 9:
                // No emboss: without its effect brush a canvas refuses it, after it
                // may have painted the stroke of a fill-and-stroke.
                p.fill->put_Effect(Pick(2) ? tovuZNTFillEffectTypeSoftedge : tovuZNTFillEffectTypeNone);
                p.fill.As<IZNTSimpleFillEffect>()->put_Radius(Pick(4));
                // Outside brackets only: the raster canvas, unlike the canvas core,
                // changes the blending inside a colour substitution too.
                if (const auto blending = static_cast<tovuZNTBlendingMode>(Pick(4)); brackets.empty())
                    c->put_BlendingMode(blending);
                break;
            default:
                if (!brackets.empty()) {
                    c->BracketClose(brackets.back());
                    brackets.pop_back();
                }
            }
        }
        // Closing the outermost bracket closes those nested in it, so the front identifier is
        // enough for the whole list.
        if (!brackets.empty())
            c->BracketClose(brackets.front());
        // Comes after the brackets, so pushes made inside them may be gone and some pops refused.
        // The results are ignored for that reason, and both routes meet the same refusals.
        for (; pushes > 0; --pushes)
            c->GSParamsPop();
    }

private:
    // Returns 0 to count - 1 and moves the generator on by one; count must be above zero, as it is
    // the divisor. A raw value of 27 with a count of 12 gives 3.
    int Pick(int count) { return static_cast<int>(m_Random() % static_cast<unsigned>(count)); }
    ComPtr<IZNTColor> Color(Engine& e)
    {
        // Two picks out of three are opaque, the third has alpha 0x90. The colour bits come from a
        // further number: 0x90000000 with 0x123456 gives 0x90123456.
        const std::uint32_t alpha = Pick(3) ? 0xFF000000u : 0x90000000u;
        return e.Rgb(alpha | (m_Random() & 0xFFFFFFu));
    }

    // Its state is the script: adding, removing or reordering a pick changes all that follows for
    // every seed.
    std::mt19937 m_Random;
};

} // namespace

// Seeded random scenes, drawn directly and through each caching scheme: equal pixels.
TEST_F(RecordRoundTrip, RandomScenesPlayAsDrawnDirectly)
{
    Engine e;
    const Scheme schemes[] = {Scheme::Limited, Scheme::Unlimited, Scheme::Output};
    for (unsigned seed = 1; seed <= 96; ++seed) {
        auto direct = e.Raster();
        ASSERT_EQ(direct->SetFirstTile(e.Rgb(kClear).Get()), S_OK);
        // A fresh object for each run, here and in the recording below, restarts the generator at
        // the seed. One object used twice would go on with other numbers and draw a different
        // scene.
        RandomScene(seed).Run(e, direct.Get());
        const Bytes directPixels = Pixels(direct.Get());
        for (const Scheme scheme : schemes) {
            const Bytes recorded = Record(
                e, kClear, [&](IZNTCanvas2* canvas) { RandomScene(seed).Run(e, canvas); }, scheme);
            auto played = e.Raster();
            ASSERT_EQ(played->SetFirstTile(e.Rgb(0xFF000000).Get()), S_OK);
            // The message carries the seed, which is all that is needed to run a failing scene
            // again on its own.
            EXPECT_EQ(Play(e, recorded, played.Get(), {0, 0, kWidth, kHeight}), S_OK)
                << seed << " " << static_cast<int>(scheme);
            EXPECT_EQ(CountDifferences(directPixels, Pixels(played.Get())), 0)
                << "seed " << seed << ", scheme " << static_cast<int>(scheme);
        }
    }
}

namespace {

using namespace test;

// The recording canvas persists as the file it becomes: nothing while it records,
// after finishing exactly the bytes the engine saved.
TEST(RecordingPersistence, TheCanvasSavesItsFinishedRecording)
{
    Engine e;
    Shapes shapes(e);
    auto recording = RecordingCanvas(e, tovuZNTFCachingTypeLimited);
    ASSERT_TRUE(recording);
    auto persist = recording.As<IPersistStream>();
    ASSERT_TRUE(persist);
    CLSID id{};
    EXPECT_EQ(persist->GetClassID(&id), S_OK);
    // The identifier is that of the file, not of a recording canvas: whoever creates an object
    // from the saved stream gets something to play.
    EXPECT_EQ(id, CLSID_ZNTFile);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    ASSERT_EQ(recording->SetFirstTile(e.Rgb(0xFFFFFFFF).Get()), S_OK);
    ASSERT_EQ(recording->DrawPath(shapes.box.Get(), tovuZNTPaintOpFill), S_OK);

    auto early = ComPtr<MemoryStream>::Adopt(new MemoryStream);
    // Saving too early has to fail without touching the stream, which the empty buffer on the next
    // line confirms.
    EXPECT_EQ(persist->Save(early.Get(), TRUE), E_UNEXPECTED);
    EXPECT_TRUE(early->Bytes().empty());
    ULARGE_INTEGER size{};
    EXPECT_EQ(persist->GetSizeMax(&size), S_OK);
    // While recording, the size only has to be above zero. Once the recording is finished it must
    // be exact, as the end of the test checks.
    EXPECT_GT(size.QuadPart, 0u);

    // Ends the recording, so its order among these steps matters: the refusals above need a canvas
    // that still records, the comparison below one that is done.
    const Bytes saved = Saved(e, recording.Get());
    auto copy = ComPtr<MemoryStream>::Adopt(new MemoryStream);
    EXPECT_EQ(persist->Save(copy.Get(), TRUE), S_OK);
    EXPECT_EQ(copy->Bytes(), saved);
    EXPECT_EQ(persist->GetSizeMax(&size), S_OK);
    EXPECT_EQ(size.QuadPart, saved.size());
}

} // namespace
