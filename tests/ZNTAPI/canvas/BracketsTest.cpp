/*
 * Opens and closes nested drawing brackets on a canvas and checks what each opening returns and
 * which state each closing gives back. Both suites are aliases of one fixture: calls go through
 * the interface in m_Canvas, while Core() shows the state of the implementation behind it. The
 * usual path is to set values, open a bracket or push parameters, change the values, close or pop,
 * and compare. Identifiers count up from 0 within a test, and some openings use two, so expected
 * numbers depend on the order of the calls.
 */
#include "CanvasTestSupport.h"

using namespace CanvasTest;

namespace {

// Starts from -1 because 0 is a real answer, given when no bracket is open; an output that was
// never written cannot pass for it.
LONG OpenKinds(IZNTCanvas2* canvas)
{
    LONG mask = -1;
    EXPECT_EQ(canvas->QueryOpenBrackets(&mask), S_OK);
    return mask;
}

} // namespace

using Brackets = CanvasFixture;

// Each opening with the identifier, status and open-kind mask it must give, in order.
TEST_F(Brackets, NestsGiveTheirIdentifiersMasksAndStatuses)
{
    auto red = FakeColor::Make(0xFFFF0000u);
    auto blue = FakeColor::Make(0xFF0000FFu);
    WCHAR name[] = u"layer";
    struct Step
    {
        const char* what;
        std::function<HRESULT(LONG*)> open;
        HRESULT status;
        LONG id;
        LONG mask; // after the opening
    };
    // All steps share this canvas and run in order, so each identifier and mask builds on the rows
    // above it; a row cannot be moved or dropped alone.
    IZNTCanvas2* c = m_Canvas.Get();
    // A gap in the identifiers shows an opening that used two: the first wire takes 0 and 1, so
    // the next row gets 2, and the graphic state takes 7 and 8. Inside the wire, a further wire,
    // halo or clipping draw answers S_FALSE and leaves the mask alone, yet still gets an
    // identifier to close.
    const Step steps[] = {
        {"wire", [&](LONG* id) { return c->BracketOpenWireMode(red.Get(), id); }, S_OK, 0, 1 | 4},
        {"wire in wire", [&](LONG* id) { return c->BracketOpenWireMode(red.Get(), id); }, S_FALSE, 2, 1 | 4},
        {"halo in wire", [&](LONG* id) { return c->BracketOpenHaloMode(2, blue.Get(), id); }, S_FALSE, 3, 1 | 4},
        {"overprint", [&](LONG* id) { return c->BracketOpenOverprint(id); }, S_OK, 4, 1 | 4 | 256},
        {"overprint again", [&](LONG* id) { return c->BracketOpenOverprint(id); }, S_OK, 5, 1 | 4 | 256},
        {"named group", [&](LONG* id) { return c->BracketOpenNamedGroup(name, id); }, S_OK, 6, 1 | 4 | 256},
        {"graphic state", [&](LONG* id) { return c->BracketOpenGraphicState(id); }, S_OK, 7, 1 | 4 | 128 | 256},
        {"clipping draw in wire",
            [&](LONG* id) { return c->BracketOpenClippingDraw(tovuZNTClipCombineModeIntersect, id); }, S_FALSE, 9,
            1 | 4 | 128 | 256},
        {"first win", [&](LONG* id) { return c->BracketOpenNoOverlapMode(id); }, S_OK, 10, 1 | 4 | 16 | 128 | 256},
    };
    for (const Step& s : steps) {
        // No row expects -7, so an opening that does not write its output fails below.
        LONG id = -7;
        EXPECT_EQ(s.open(&id), s.status) << s.what;
        EXPECT_EQ(id, s.id) << s.what;
        EXPECT_EQ(OpenKinds(c), s.mask) << s.what;
    }
    // The last identifier given was 10, so 11 was never open. Of the negative values, -2 is
    // refused, while -1 is accepted and leaves identifier 4 open for the close that follows.
    EXPECT_EQ(c->BracketClose(11), ZNT_E_BRACKET_NOT_OPEN);
    EXPECT_EQ(c->BracketClose(-2), E_INVALIDARG);
    EXPECT_EQ(c->BracketClose(-1), S_OK);
    // Closing the inactive wire changes nothing but the count.
    EXPECT_EQ(c->BracketClose(4), S_OK);
    // Identifier 4 belongs to the first overprint. Closing it also ends what was opened after it,
    // so bits 16, 128 and 256 are all gone and the 1 | 4 of the wire remains.
    EXPECT_EQ(OpenKinds(c), 1 | 4);
    EXPECT_EQ(c->BracketClose(0), S_OK);
    EXPECT_EQ(OpenKinds(c), 0);
    // A second close of the same identifier is an error, not a silent success.
    EXPECT_EQ(c->BracketClose(0), ZNT_E_BRACKET_NOT_OPEN);
}

TEST_F(Brackets, HaloWithNegativeWidthActsAsZeroAndClosesItsSubstitution)
{
    auto color = FakeColor::Make(0xFF00FF00u);
    LONG id = -1;
    ASSERT_EQ(m_Canvas->BracketOpenHaloMode(-3, color.Get(), &id), S_OK);
    EXPECT_EQ(Core().GetHaloWidthInPageUnits(), 0.0);
    EXPECT_EQ(OpenKinds(m_Canvas.Get()), 2 | 4);
    EXPECT_EQ(Core().GetHandleGeneratorValue(), 2u) << "halo and its substitution";
    ASSERT_TRUE(Core().GetHaloFillColor());
    EXPECT_EQ(FakeColor::ValueOf(Core().GetHaloFillColor()), 0xFF00FF00u);
    ASSERT_EQ(m_Canvas->BracketClose(id), S_OK);
    // Only the halo's identifier was closed, so the fill substitution that opened along with it
    // must have ended too.
    EXPECT_EQ(Core().GetFillSubstitutionColor(), nullptr);
    EXPECT_EQ(Core().GetHaloFillColor(), nullptr);
}

TEST_F(Brackets, NestedSubstitutionGivesTheOuterColoursBack)
{
    auto outerFill = FakeColor::Make(0xFF111111u);
    auto outerStroke = FakeColor::Make(0xFF222222u);
    auto innerFill = FakeColor::Make(0xFF333333u);
    LONG outer = -1, inner = -1;
    ASSERT_EQ(m_Canvas->BracketOpenColorSubstitution(outerFill.Get(), outerStroke.Get(), &outer), S_OK);
    ASSERT_EQ(m_Canvas->BracketOpenColorSubstitution(innerFill.Get(), nullptr, &inner), S_OK);
    EXPECT_EQ(FakeColor::ValueOf(Core().GetFillSubstitutionColor()), 0xFF333333u);
    // The missing stroke colour does not fall through to the outer 0xFF222222. The inner bracket
    // replaces both colours, which is why both are compared again after its close.
    EXPECT_EQ(FakeColor::ValueOf(Core().GetStrokeSubstitutionColor()), 0x00000000u) << "missing is transparent";
    ASSERT_EQ(m_Canvas->BracketClose(inner), S_OK);
    ASSERT_TRUE(Core().GetFillSubstitutionColor());
    EXPECT_EQ(FakeColor::ValueOf(Core().GetFillSubstitutionColor()), 0xFF111111u);
    EXPECT_EQ(FakeColor::ValueOf(Core().GetStrokeSubstitutionColor()), 0xFF222222u);
    // One colour is enough, as the inner bracket showed, but two nulls are refused. The outer
    // bracket is not affected and can still be closed next.
    EXPECT_EQ(m_Canvas->BracketOpenColorSubstitution(nullptr, nullptr, &inner), E_POINTER);
    ASSERT_EQ(m_Canvas->BracketClose(outer), S_OK);
    EXPECT_EQ(Core().GetFillSubstitutionColor(), nullptr);
}

TEST_F(Brackets, BlendingModeIsCheckedAndFrozenInsideASubstitution)
{
    EXPECT_EQ(m_Canvas->put_BlendingMode(static_cast<tovuZNTBlendingMode>(23)), S_FALSE) << "information canvas";
    // The core's rule, seen on the base implementation.
    ZNT::ZNTCanvas& core = Core();
    // The qualified name bypasses virtual dispatch; a plain call would end in the information
    // canvas's answer seen above.
    EXPECT_EQ(core.ZNTCanvas::put_BlendingMode(static_cast<tovuZNTBlendingMode>(24)), E_INVALIDARG);
    ASSERT_EQ(core.ZNTCanvas::put_BlendingMode(tovuZNTBlendingModeMultiply), S_OK);
    auto color = FakeColor::Make(0xFF000000u);
    LONG id = -1;
    ASSERT_EQ(m_Canvas->BracketOpenColorSubstitution(color.Get(), color.Get(), &id), S_OK);
    // S_OK does not mean the value was taken: while the substitution is open the put is dropped,
    // as the Multiply read next shows.
    EXPECT_EQ(core.ZNTCanvas::put_BlendingMode(tovuZNTBlendingModeScreen), S_OK);
    tovuZNTBlendingMode mode{};
    core.ZNTCanvas::get_BlendingMode(&mode);
    EXPECT_EQ(mode, tovuZNTBlendingModeMultiply);
    m_Canvas->BracketClose(id);
    core.ZNTCanvas::get_BlendingMode(&mode);
    // Still Multiply after the close, so Screen was not kept back to be applied later.
    EXPECT_EQ(mode, tovuZNTBlendingModeMultiply);
}

TEST_F(Brackets, GroupStartsFromTheParentAndLeavesNothingOfItsOwnBehind)
{
    // Two device units per page unit; the scissor and flatten checks at the end rest on this
    // factor. The parent's stroke width of 5 likewise differs from a group's default of 1, so a
    // value leaking either way shows.
    Transformation2D page = Matrix(2, 0, 0, 0, 2, 0);
    m_Canvas->PageTransformSet(&page);
    DRect active{10, 10, 150, 90};
    m_Canvas->SetActiveRectInDeviceUnits(&active);
    Kw::ComPtr<IZNTStroke> parentStroke;
    m_Canvas->get_Stroke(parentStroke.Put());
    parentStroke->put_Width(5);
    // Queried rather than written down as numbers, so the later comparison holds for whatever the
    // canvas makes of the active rectangle.
    DRect parentScissor;
    m_Canvas->QueryScissorRect(&parentScissor);

    LONG group = -1;
    ASSERT_EQ(m_Canvas->BracketOpenIsolatedGroup(1.0, tovuZNTGroupBlendingModeMultiply, &group), S_OK);
    Transformation2D inGroup;
    m_Canvas->PageTransformQuery(&inGroup);
    EXPECT_EQ(inGroup, page);
    Kw::ComPtr<IZNTStroke> groupStroke;
    m_Canvas->get_Stroke(groupStroke.Put());
    double width = 0;
    groupStroke->get_Width(&width);
    EXPECT_EQ(width, 1.0) << "a group starts with a default stroke";
    // The group scales its page and narrows its clip; realising caches both.
    m_Canvas->PageTransformScale(10, 10);
    DRect narrow{20, 20, 30, 30};
    m_Canvas->SetActiveRectInDeviceUnits(&narrow);
    DRect groupScissor;
    m_Canvas->QueryScissorRect(&groupScissor);
    // Inside the group a page unit is 2 * 10 = 20 device units. Realising here fills the caches
    // with values for that scale, so a cache left stale by the close would be noticed.
    Core().RealizeTransform();
    double groupError = 0;
    m_Canvas->get_FlattenErrorInPageUnits(&groupError);
    ASSERT_EQ(m_Canvas->BracketClose(group), S_OK);

    DRect scissor, inPage;
    m_Canvas->QueryScissorRect(&scissor);
    m_Canvas->QueryScissorRectInPageUnits(&inPage);
    EXPECT_EQ(scissor.xmin, parentScissor.xmin);
    EXPECT_EQ(scissor.xmax, parentScissor.xmax);
    // Device xmax divided by the parent's scale of 2; converted with the group's 20 it would come
    // out ten times too small.
    EXPECT_DOUBLE_EQ(inPage.xmax, parentScissor.xmax / 2) << "the page scissor is the parent's again";
    double error = 0;
    m_Canvas->get_FlattenErrorInPageUnits(&error);
    // The same device error is larger in page units at a smaller scale: going from 20 back to 2
    // makes it ten times the group's value.
    EXPECT_DOUBLE_EQ(error, groupError * 10) << "the flatten error is the parent's again";
    EXPECT_DOUBLE_EQ(Core().GetFullTransform().a, 2.0);
    parentStroke->get_Width(&width);
    EXPECT_EQ(width, 5.0);
}

TEST_F(Brackets, EachGroupKeepsItsOwnLayerEffects)
{
    Kw::ComPtr<IZNTLayerEffectList> list;
    ASSERT_EQ(ZNT::ZNTLayerEffectList::Create(list.Put()), S_OK);
    // Three slots, of which only 0 and 2 are filled. The empty one is not carried into a group, so
    // the outer group holds two effects and the bloom moves from index 2 to index 1.
    list->put_Count(3);
    list->SetBlur(0, 4);
    list->SetBloom(2, 1, 2, 3);
    ASSERT_EQ(m_Canvas->put_LayerEffectList(list.Get()), S_OK);
    // The refused null leaves the earlier list in place, since the outer group still receives its
    // effects.
    EXPECT_EQ(m_Canvas->put_LayerEffectList(nullptr), E_POINTER);
    LONG outer = -1, inner = -1;
    ASSERT_EQ(m_Canvas->BracketOpenIsolatedGroup(1.0, tovuZNTGroupBlendingModeNormal, &outer), S_OK);
    ZNT::ZNTCanvasDataBase* outerData = Core().GetCurrentData();
    // The list is changed without a second put and the inner group sees the change, so the canvas
    // reads the list when a group opens. The outer group must have its own copy by then, or its
    // blur and bloom would be lost.
    list->put_Count(1);
    list->SetColorEffect(0, tovuZNTLayerEffectInvert, 1);
    ASSERT_EQ(m_Canvas->BracketOpenIsolatedGroup(1.0, tovuZNTGroupBlendingModeNormal, &inner), S_OK);
    ZNT::ZNTCanvasDataBase* innerData = Core().GetCurrentData();
    ASSERT_EQ(innerData->groupEffects.Size(), 1u);
    EXPECT_EQ(innerData->groupEffects[0].effect, tovuZNTLayerEffectInvert);
    ASSERT_EQ(outerData->groupEffects.Size(), 2u) << "the inner group did not overwrite the outer's effects";
    EXPECT_EQ(outerData->groupEffects[0].effect, tovuZNTLayerEffectBlur);
    EXPECT_EQ(outerData->groupEffects[1].effect, tovuZNTLayerEffectBloom);
    m_Canvas->BracketClose(outer);
}

TEST_F(Brackets, GroupIsRefusedInsideFirstWinDrawing)
{
    LONG firstWin = -1, group = -1;
    ASSERT_EQ(m_Canvas->BracketOpenNoOverlapMode(&firstWin), S_OK);
    EXPECT_EQ(m_Canvas->BracketOpenIsolatedGroup(1.0, tovuZNTGroupBlendingModeNormal, &group), ZNT_E_INVALID_OPERATION);
    // A refusal has no side effects: the output keeps its -1, and the generator stays at 1, the
    // one identifier the first bracket used.
    EXPECT_EQ(group, -1);
    EXPECT_EQ(Core().GetHandleGeneratorValue(), 1u);
}

using GraphicStates = CanvasFixture;

// Every value changed inside a graphic state or a parameter push is back afterwards.
TEST_F(GraphicStates, EveryGroupComesBackAfterTheBracket)
{
    Kw::ComPtr<IZNTStroke> stroke;
    Kw::ComPtr<IZNTFill> fill;
    m_Canvas->get_Stroke(stroke.Put());
    m_Canvas->get_Fill(fill.Put());
    const double dash[] = {4, 2};
    stroke->SetTemplate(const_cast<double*>(dash), 2);
    // Width and world matrix get values other than the defaults before the opening, so finding
    // them again proves that they were saved and not merely reset. Caps, fill and rendering intent
    // are first touched inside the bracket and must return to their defaults.
    stroke->put_Width(3);
    Transformation2D world = Matrix(1, 2, 3, 4, 5, 6);
    m_Canvas->TransformSet(&world);

    LONG id = -1;
    ASSERT_EQ(m_Canvas->BracketOpenGraphicState(&id), S_OK);
    // Bit 64 appears here beside 128, but not in the step table above, where the graphic state
    // opens inside a wire.
    EXPECT_EQ(OpenKinds(m_Canvas.Get()), 128 | 64);
    EXPECT_EQ(Core().GetHandleGeneratorValue(), 2u) << "graphic state and its clipping state";
    stroke->put_Width(9);
    stroke->ClearTemplate();
    stroke->put_OffsetInTemplate(2);
    stroke->put_Caps(tovuZNTCapsSquare);
    fill->put_Effect(tovuZNTFillEffectTypeSoftedge);
    auto red = FakeColor::Make(0xFFFF0000u);
    fill->putref_Color(red.Get());
    m_Canvas->TransformScale(2, 2);
    m_Canvas->PageTransformTranslate(5, 5);
    m_Canvas->put_RenderingIntent(tovuZNTColorRenderingIntentSaturation);
    m_Canvas->put_BlackPointCompensation(VARIANT_FALSE);
    m_Canvas->put_BottomUpPage(VARIANT_TRUE);
    // S_FALSE is no failure here: the checks below still find every value restored.
    EXPECT_EQ(m_Canvas->BracketClose(id), S_FALSE) << "the information canvas's clipping-state close";

    Kw::ComPtr<IZNTStroke> after;
    m_Canvas->get_Stroke(after.Put());
    EXPECT_EQ(after.Get(), stroke.Get()) << "the same stroke, its values copied back";
    // The offset starts at -1 so that the expected 0 has to come from the getter.
    double width = 0, offset = -1;
    LONG count = 0;
    tovuZNTCaps caps{};
    stroke->get_Width(&width);
    stroke->get_TemplateSize(&count);
    stroke->get_OffsetInTemplate(&offset);
    stroke->get_Caps(&caps);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(caps, tovuZNTCapsRound);
    tovuZNTFillEffectType effect{};
    fill->get_Effect(&effect);
    EXPECT_EQ(effect, tovuZNTFillEffectTypeNone);
    Kw::ComPtr<IZNTColor> color;
    fill->get_Color(color.Put());
    EXPECT_EQ(FakeColor::ValueOf(color.Get()), 0xFFFFFFFFu);
    Transformation2D m;
    m_Canvas->TransformQuery(&m);
    EXPECT_EQ(m, world);
    m_Canvas->PageTransformQuery(&m);
    EXPECT_EQ(m, Transformation2D{});
    tovuZNTColorRenderingIntent intent{};
    m_Canvas->get_RenderingIntent(&intent);
    EXPECT_EQ(intent, tovuZNTColorRenderingIntentRelativeColorimetric);
    // With a null output the status itself carries the flag: S_OK for true, S_FALSE for false.
    // Both flags were set to the opposite inside the bracket.
    EXPECT_EQ(m_Canvas->get_BlackPointCompensation(nullptr), S_OK);
    EXPECT_EQ(m_Canvas->get_BottomUpPage(nullptr), S_FALSE);
}

TEST_F(GraphicStates, ParameterStackRestoresOnlyItsGroups)
{
    // An empty mask is refused and pushes nothing, so the pop after it finds an empty stack and
    // reports that as S_FALSE.
    EXPECT_EQ(m_Canvas->GSParamsPush(0), ZNT_E_MALFORMED_ARGUMENT);
    EXPECT_EQ(m_Canvas->GSParamsPop(), S_FALSE);
    ASSERT_EQ(m_Canvas->GSParamsPush(tovuZNTGraphicStateWorldTransform | tovuZNTGraphicStateRenderingIntent
                  | tovuZNTGraphicStateBlackPointCompensation),
        S_OK);
    m_Canvas->TransformScale(2, 2);
    m_Canvas->PageTransformScale(3, 3);
    m_Canvas->put_RenderingIntent(tovuZNTColorRenderingIntentAbsoluteColorimetric);
    m_Canvas->put_BlackPointCompensation(VARIANT_FALSE);
    // Realised while the scale of 2 is in force, so the pop has to flag the world as modified for
    // the combined transform to be built again.
    Core().RealizeTransform();
    ASSERT_EQ(m_Canvas->GSParamsPop(), S_OK);
    Transformation2D m;
    m_Canvas->TransformQuery(&m);
    EXPECT_EQ(m, Transformation2D{});
    EXPECT_TRUE(Core().GetTransformModified() & ZNT::kModifiedWorld);
    m_Canvas->PageTransformQuery(&m);
    EXPECT_EQ(m.a, 3) << "the page was not pushed";
    tovuZNTColorRenderingIntent intent{};
    m_Canvas->get_RenderingIntent(&intent);
    EXPECT_EQ(intent, tovuZNTColorRenderingIntentRelativeColorimetric);
    EXPECT_EQ(m_Canvas->get_BlackPointCompensation(nullptr), S_OK);
}

TEST_F(GraphicStates, BracketStartsWithAnEmptyParameterStackAndGivesItBack)
{
    ASSERT_EQ(m_Canvas->GSParamsPush(tovuZNTGraphicStateWorldTransform), S_OK);
    LONG id = -1;
    ASSERT_EQ(m_Canvas->BracketOpenGraphicState(&id), S_OK);
    EXPECT_EQ(m_Canvas->GSParamsPop(), S_FALSE) << "empty inside the bracket";
    m_Canvas->BracketClose(id);
    // The entry pushed before the bracket was hidden, not lost: the next pop finds it and undoes
    // this scale of 4, made after the close.
    m_Canvas->TransformScale(4, 4);
    EXPECT_EQ(m_Canvas->GSParamsPop(), S_OK);
    Transformation2D m;
    m_Canvas->TransformQuery(&m);
    EXPECT_EQ(m, Transformation2D{});
}

// The halo's width is fixed in device size at opening: a later page scale shrinks it
// in page units, and closing gives the previous halo back.
TEST_F(Brackets, HaloWidthKeepsItsDeviceSize)
{
    auto color = FakeColor::Make(0xFF000000u);
    Transformation2D page = Matrix(2, 0, 0, 0, 2, 0);
    m_Canvas->PageTransformSet(&page);
    LONG halo = -1;
    // 4 page units at a page scale of 2 are 8 device units. After the further scale by 2 a page
    // unit covers 4 device units, and 8 / 4 gives the 2 expected below.
    ASSERT_EQ(m_Canvas->BracketOpenHaloMode(4, color.Get(), &halo), S_OK);
    Core().RealizeTransform();
    EXPECT_DOUBLE_EQ(Core().GetHaloWidthInPageUnits(), 4);
    m_Canvas->PageTransformScale(2, 2);
    // Realising comes before each reading of the width in this test, so it is measured against the
    // page transform now in force.
    Core().RealizeTransform();
    EXPECT_DOUBLE_EQ(Core().GetHaloWidthInPageUnits(), 2);
    ASSERT_EQ(m_Canvas->BracketClose(halo), S_OK);
    Core().RealizeTransform();
    EXPECT_DOUBLE_EQ(Core().GetHaloWidthInPageUnits(), 0);
}
