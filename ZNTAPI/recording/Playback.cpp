// Playback: prepares the target, reads the records one by one and hands each to its
// player, then restores the target.
//
// In normal mode the target's state is saved (graphic-state push, a clipping-state
// bracket, text objects), its background painted with the recording's clear colour
// and its page transformation set to map the recorded page onto the rectangle. A
// recording comes from outside, so the players never let it reach below that
// level: bracket ids are taken relative to the playback's own bracket, and pops of
// graphic states and text objects beyond the recording's own pushes are damage. At
// the end the playback's bracket is closed first (with every bracket the recording
// left open), then the pushes the recording left are unwound, then its own.
//
// Every opcode has one entry in ZNTFOpcodeTable: its player and the number of
// arguments the player needs. The loop checks that count before the call, so a
// player reads its arguments without counting them again.
#include "canvas/Canvas.h"
#include "recording/RecordedFile.h"

#include <KwCore/Creation.h>
#include <KwCore/Stream.h>
#include <ZNTErrors.h>
#include <ZNTIdentifiers.h>

#include <cmath>
#include <limits>
#include <optional>

namespace ZNT::Recording {

using Kestrum::DPoint;
using Kestrum::DRect;
using Kestrum::Transformation2D;

// Declared ahead of its definition because the player type below is a pointer to one of its
// members.
class Playback;

// A player reads the arguments of its record (their count first) and calls the
// target; consumed is how many arguments it read, the loop skips the rest.
using ZNTFPlayer = HRESULT (Playback::*)(std::uint8_t arguments, std::uint8_t& consumed) noexcept;

namespace {

// The transformation families and their edits, in the order of their opcodes.
enum class Family
{
    // The numeric value indexes kFamilyCalls, so a new family needs its row at the same position
    // there. Pattern and Page are played through a stored local matrix, while Text and World go
    // straight to the target; PlayTransform makes that choice at compile time.
    Pattern,
    Text,
    Page,
    World,
};
enum class Edit
{
    // The numeric value indexes kEditArguments. The opcode tables name each edit explicitly, so
    // their order is free to differ from this one.
    Set,
    Reset,
    Multiply,
    Scale,
    Rotate,
    Translate,
};

// The target's operations of one family.
struct FamilyCalls
{
    // Pointers to members let PlayTransform and DeriveLocalTransforms be written once for four
    // sets of equally shaped methods. They are called on the target as
    // (target.*calls.set)(&matrix).
    HRESULT (IZNTCanvas2::*set)(Transformation2D*);
    HRESULT (IZNTCanvas2::*reset)();
    HRESULT (IZNTCanvas2::*query)(Transformation2D*);
    HRESULT (IZNTCanvas2::*multiply)(Transformation2D*, tovuZNTMatrixOrder);
    HRESULT (IZNTCanvas2::*scale)(double, double);
    HRESULT (IZNTCanvas2::*rotate)(double);
    HRESULT (IZNTCanvas2::*translate)(double, double);
};

// Rows stand in the order of Family: Pattern, Text, Page, World. The types of the four rows are
// identical, so a swapped row would still compile and would play one family's records on another.
constexpr FamilyCalls kFamilyCalls[] = {
    {&IZNTCanvas2::PatternTransformSet, &IZNTCanvas2::PatternTransformReset, &IZNTCanvas2::PatternTransformQuery,
        &IZNTCanvas2::PatternTransformMultiply, &IZNTCanvas2::PatternTransformScale,
        &IZNTCanvas2::PatternTransformRotate, &IZNTCanvas2::PatternTransformTranslate},
    {&IZNTCanvas2::TextTransformSet, &IZNTCanvas2::TextTransformReset, &IZNTCanvas2::TextTransformQuery,
        &IZNTCanvas2::TextTransformMultiply, &IZNTCanvas2::TextTransformScale, &IZNTCanvas2::TextTransformRotate,
        &IZNTCanvas2::TextTransformTranslate},
    {&IZNTCanvas2::PageTransformSet, &IZNTCanvas2::PageTransformReset, &IZNTCanvas2::PageTransformQuery,
        &IZNTCanvas2::PageTransformMultiply, &IZNTCanvas2::PageTransformScale, &IZNTCanvas2::PageTransformRotate,
        &IZNTCanvas2::PageTransformTranslate},
    {&IZNTCanvas2::TransformSet, &IZNTCanvas2::TransformReset, &IZNTCanvas2::TransformQuery,
        &IZNTCanvas2::TransformMultiply, &IZNTCanvas2::TransformScale, &IZNTCanvas2::TransformRotate,
        &IZNTCanvas2::TransformTranslate},
};

// Argument counts in the order of Edit: a matrix for Set, nothing for Reset, matrix and order for
// Multiply, two numbers for Scale and Translate, one for Rotate. PlayTransform must read exactly
// these, because Run takes the count as what was consumed.
constexpr std::uint8_t kEditArguments[] = {1, 0, 2, 2, 1, 2};

// Polls the target's cancel state after this many records.
constexpr int kCancelPollInterval = 64;

// Opaque white fill and opaque black stroke, as a new canvas has.
HRESULT SetDefaultColors(IZNTEngine& engine, IZNTFill& fill, IZNTStroke& stroke) noexcept
{
    // Any failure returns at once, so the fill may already be white while the stroke still has its
    // former colour. Paint then skips the records and goes to its restoring steps.
    Kw::ComPtr<IZNTClassFactory> factory;
    RETURN_IF_FAILED(engine.get_ClassFactory(factory.Put()));
    Kw::ComPtr<IZNTRGBColor> white, black;
    RETURN_IF_FAILED(factory->CreateRGBColor(white.Put()));
    RETURN_IF_FAILED(factory->CreateRGBColor(black.Put()));
    // The top byte is the alpha: 0xFFFFFFFF is opaque white and 0xFF000000 is opaque black. With a
    // zero top byte the colour would be fully transparent.
    RETURN_IF_FAILED(white->put_RGBA8(static_cast<tovuRGBA8>(0xFFFFFFFFu)));
    RETURN_IF_FAILED(black->put_RGBA8(static_cast<tovuRGBA8>(0xFF000000u)));
    RETURN_IF_FAILED(fill.putref_Color(white.As<IZNTColor>().Get()));
    return stroke.putref_Color(black.As<IZNTColor>().Get());
}

// Hands the new list to the caller, who owns the reference. Paint uses it for an empty list that
// takes the place of null.
HRESULT NewLayerEffectList(IZNTLayerEffectList** list) noexcept
{
    return KwCreateInstance(
        CLSID_ZNTLayerEffectList, nullptr, 23, IID_IZNTLayerEffectList, reinterpret_cast<void**>(list));
}

// VARIANT_TRUE is -1, not 1. A bool converted directly would give 1, which a callee comparing with
// VARIANT_TRUE does not recognise as true.
VARIANT_BOOL AsVariant(bool value) noexcept
{
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

} // namespace

// Holds the bookkeeping of one run: how many pushes are open, which groups enclose them and how
// the recorded page is oriented. What outlives a run, such as the transformations and the bracket
// base, is kept in the file object. Paint builds a new Playback each time, since the stop flag and
// the counts are not reset for a second Run.
class Playback
{
public:
    Playback(ZNTFile& file, IZNTCanvas2& target, RecordReader& reader, bool direct) noexcept
        : m_File(file)
        , m_Target(target)
        , m_Reader(reader)
        , m_bDirect(direct)
    {
        // Played straight, the recording's page is the target's.
        VARIANT_BOOL bottomUp = VARIANT_FALSE;
        // If the target cannot tell its orientation, the page counts as top-down. In normal mode
        // the target is not asked here, because its flag says nothing about the recorded page.
        if (direct && SUCCEEDED(target.get_BottomUpPage(&bottomUp)))
            m_bPageBottomUp = bottomUp != VARIANT_FALSE;
    }

    // Returns S_OK at the end record or at the end of the data, otherwise the first failure. The
    // target may be left with open pushes in either case, so UnwindPushes must follow whatever the
    // result.
    HRESULT Run() noexcept;
    // Unwinds the graphic states and text objects that the recording left pushed.
    void UnwindPushes() noexcept;

private:
    struct Entry
    {
        // Null only in the filler at index 0 of each group's table, which Find does not hand out.
        ZNTFPlayer play = nullptr;
        std::uint8_t arguments = 0; // the least the player needs
    };
    // Only declared here. Its constexpr entries need Playback to be complete, as they use Entry's
    // default member initializers and call TransformEntry, so the definition comes after the
    // class.
    struct ZNTFOpcodeTable;
    // Pairs the player instance with its argument count through the edit, so that the 24
    // transformation entries cannot disagree with kEditArguments.
    template <Family family, Edit edit> static constexpr Entry TransformEntry() noexcept
    {
        return {&Playback::PlayTransform<family, edit>, kEditArguments[static_cast<int>(edit)]};
    }

    // Group 0: state.
    HRESULT PlaySetFirstTile(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayBottomUpPage(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlaySetActiveRect(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayResetActiveRect(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlaySetClipCombineMode(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayBlendingMode(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayGSParamsPush(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayGSParamsPop(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayRenderingIntent(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayBlackPointCompensation(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlaySimpleTextFormatting(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayEndOfStream(std::uint8_t, std::uint8_t&) noexcept;
    // Group 1: one template for the 24 transformation records.
    template <Family family, Edit edit> HRESULT PlayTransform(std::uint8_t, std::uint8_t&) noexcept;
    // Group 2: brackets.
    HRESULT PlayOpenNamedGroup(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayOpenIsolatedGroup(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayOpenClippingDraw(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayOpenClippingState(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayOpenColorSubstitution(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayOpenNoOverlapMode(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayOpenGraphicState(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayOpenWireMode(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayOpenHaloMode(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayOpenOverprint(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayBracketClose(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayInsertComment(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayLayerEffectList(std::uint8_t, std::uint8_t&) noexcept;
    // An isolated group or graphic-state bracket opened on the target: pushes
    // inside it count from 0.
    HRESULT EnterPushScope(LONG bracket) noexcept;
    // Group 3: drawing.
    HRESULT PlayFlushAll(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayFlushRect(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayDrawPath(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayDrawMultiPath(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayDrawCompatibleImage(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayFilePaint(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayFillTriangles(std::uint8_t, std::uint8_t&) noexcept;
    // Group 4: text objects.
    HRESULT PlayTextObjectCreatePoint(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayTextObjectCreateRect(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayTextObjectCreateCurve(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayTextObjectCreateCurveSmooth(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayTextObjectCreateArea(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayTextObjectDrawOffset(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayTextObjectPush(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayTextObjectPop(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayTextObjectDestroy(std::uint8_t, std::uint8_t&) noexcept;
    // Groups 5 and 6: the target's stroke and fill.
    HRESULT PlayStrokeColor(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayStrokeBrush(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayStrokeWidth(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayStrokeCaps(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayStrokeJoins(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayStrokeMiterLimit(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayStrokeTemplate(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayStrokeClearTemplate(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayStrokeOffsetInTemplate(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayStrokeAdditionalDelta(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayStrokeTemplateOptions(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayStrokeExtendedProperties(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayStrokeBrushFollowsStroke(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayFillColor(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayFillBrush(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayFillEffectBrush(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayFillEffect(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayFillRadius(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayFillRotation(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayFillEmbossOptions(std::uint8_t, std::uint8_t&) noexcept;
    HRESULT PlayFillSoftedgeOptions(std::uint8_t, std::uint8_t&) noexcept;

    // Returns null for an opcode outside the known groups and indices; Run then skips the whole
    // record, which lets it pass over records it has no player for.
    static const Entry* Find(Opcode opcode) noexcept;

    // A double argument; NaN is damage.
    HRESULT ReadNumber(double& value) noexcept;
    HRESULT ReadBracketOpenColor(Kw::ComPtr<IZNTColor>& color) noexcept;
    // L := inverse(B) x T for the page and pattern transformations, after the
    // target's state was restored.
    void DeriveLocalTransforms(bool page, bool pattern) noexcept;
    // The transformation of the family as the recording set it, without the playback's base. The
    // reference is into the file's state, so writing through it changes what later records build
    // on.
    Transformation2D& LocalOf(Family family) noexcept;
    const Transformation2D& BaseOf(Family family) noexcept;
    template <class Effect, class Call> HRESULT CallFillEffect(Call call) noexcept;

    // Supplies the storage that reads colours, paths, images and text, and the state shared with
    // Paint: local and base matrices, record bounds and bracket base. Like the target and the
    // reader it is only referenced, and must outlive this object.
    ZNTFile& m_File;
    IZNTCanvas2& m_Target;
    RecordReader& m_Reader;
    const bool m_bDirect;
    // Set by the end record. Run tests it directly after the player too, so that nothing more is
    // read from the stream once the recording has ended.
    bool m_bStop = false;
    // Pushes that the recording made and has not popped, inside the innermost open
    // isolated group or graphic-state bracket: closing one drops the pushes made
    // inside it, and the count around it comes back.
    std::uint32_t m_GraphicStatePushes = 0;
    // The orientation of the recorded page, as the recording canvas had it here: it
    // starts top-down, follows the bottom-up records and is restored with the state
    // that held it. The target's own flag differs from it until a record sets it,
    // which is why a nested recording is told this one and not the target's.
    bool m_bPageBottomUp = false;
    // For each push the recording made and has not popped, in all groups: the
    // orientation its pop restores, when its mask holds the bottom-up flag.
    std::vector<std::optional<bool>> m_PushedPageBottomUp;
    // What was true just before a group opened, to be put back when it closes. Entries are stacked
    // in opening order, the innermost last.
    struct OpenGroup
    {
        // The id the target gave, not the recorded one: PlayBracketClose compares it after adding
        // the bracket base.
        LONG bracket;
        // The value m_GraphicStatePushes had outside the group. The counter restarts at 0 inside,
        // so this is the only place where the outer count survives.
        std::uint32_t pushesBefore;
        bool pageBottomUp;
        std::size_t pushedBefore; // entries of m_PushedPageBottomUp
    };
    // Together with the counter it accounts for each entry of m_PushedPageBottomUp: the vector's
    // size is m_GraphicStatePushes plus the pushesBefore of all open groups. The pop relies on
    // this when it takes the last entry without testing for an empty vector.
    std::vector<OpenGroup> m_Groups;
    // Counted over the whole recording: opening or closing a group leaves it alone, unlike the
    // graphic-state counter.
    std::uint32_t m_TextObjectPushes = 0;
};

struct Playback::ZNTFOpcodeTable
{
    // The position in an array is the opcode's index within its group. Indices start at 1, hence
    // the empty entry in front. The number beside a player is both the least it accepts and what
    // Run assumes it consumed, unless the player changes that.
    static constexpr Entry kState[] = {
        {},
        {&Playback::PlaySetFirstTile, 1},
        {&Playback::PlayBottomUpPage, 1},
        {&Playback::PlaySetActiveRect, 1},
        {&Playback::PlayResetActiveRect, 0},
        {&Playback::PlaySetClipCombineMode, 1},
        {&Playback::PlayBlendingMode, 1},
        {&Playback::PlayGSParamsPush, 1},
        {&Playback::PlayGSParamsPop, 0},
        {&Playback::PlayRenderingIntent, 1},
        {&Playback::PlayBlackPointCompensation, 1},
        {&Playback::PlaySimpleTextFormatting, 1},
        {&Playback::PlayEndOfStream, 0},
    };
    // The order of the edits is not the same in each family: Set comes first for Pattern and Reset
    // for the others, and Multiply stands last for Page and World. The position decides what a
    // stored opcode means, so the rows must not be sorted into a uniform order.
    static constexpr Entry kTransform[] = {
        {},
        TransformEntry<Family::Pattern, Edit::Set>(),
        TransformEntry<Family::Pattern, Edit::Reset>(),
        TransformEntry<Family::Pattern, Edit::Multiply>(),
        TransformEntry<Family::Pattern, Edit::Scale>(),
        TransformEntry<Family::Pattern, Edit::Rotate>(),
        TransformEntry<Family::Pattern, Edit::Translate>(),
        TransformEntry<Family::Text, Edit::Reset>(),
        TransformEntry<Family::Text, Edit::Set>(),
        TransformEntry<Family::Text, Edit::Multiply>(),
        TransformEntry<Family::Text, Edit::Scale>(),
        TransformEntry<Family::Text, Edit::Rotate>(),
        TransformEntry<Family::Text, Edit::Translate>(),
        TransformEntry<Family::Page, Edit::Reset>(),
        TransformEntry<Family::Page, Edit::Set>(),
        TransformEntry<Family::Page, Edit::Scale>(),
        TransformEntry<Family::Page, Edit::Rotate>(),
        TransformEntry<Family::Page, Edit::Translate>(),
        TransformEntry<Family::Page, Edit::Multiply>(),
        TransformEntry<Family::World, Edit::Reset>(),
        TransformEntry<Family::World, Edit::Set>(),
        TransformEntry<Family::World, Edit::Scale>(),
        TransformEntry<Family::World, Edit::Rotate>(),
        TransformEntry<Family::World, Edit::Translate>(),
        TransformEntry<Family::World, Edit::Multiply>(),
    };
    // A colour or a string counts as one argument, so the halo mode with its width and colour has
    // 2. The layer effect list declares only its count; its player deals with the effects that
    // follow.
    static constexpr Entry kBracket[] = {
        {},
        {&Playback::PlayOpenNamedGroup, 1},
        {&Playback::PlayOpenIsolatedGroup, 2},
        {&Playback::PlayOpenClippingDraw, 1},
        {&Playback::PlayOpenClippingState, 1},
        {&Playback::PlayOpenColorSubstitution, 2},
        {&Playback::PlayOpenNoOverlapMode, 0},
        {&Playback::PlayOpenGraphicState, 0},
        {&Playback::PlayOpenWireMode, 1},
        {&Playback::PlayOpenHaloMode, 2},
        {&Playback::PlayOpenOverprint, 0},
        {&Playback::PlayBracketClose, 1},
        {&Playback::PlayInsertComment, 1},
        {&Playback::PlayLayerEffectList, 1},
    };
    // The 7 arguments of the compatible image are the image, four source numbers, the destination
    // rectangle and the filter. A rectangle or a path is one argument, however many values it
    // holds.
    static constexpr Entry kDraw[] = {
        {},
        {&Playback::PlayFlushAll, 2},
        {&Playback::PlayFlushRect, 3},
        {&Playback::PlayDrawPath, 2},
        {&Playback::PlayDrawMultiPath, 2},
        {&Playback::PlayDrawCompatibleImage, 7},
        {&Playback::PlayFilePaint, 2},
        {&Playback::PlayFillTriangles, 3},
    };
    // Text, path, area and matrix count one each. The curve's 5 are text, path, matrix and two
    // flags; the smooth curve has one number in place of the two flags.
    static constexpr Entry kTextObject[] = {
        {},
        {&Playback::PlayTextObjectCreatePoint, 1},
        {&Playback::PlayTextObjectCreateRect, 4},
        {&Playback::PlayTextObjectCreateCurve, 5},
        {&Playback::PlayTextObjectCreateCurveSmooth, 4},
        {&Playback::PlayTextObjectCreateArea, 4},
        {&Playback::PlayTextObjectDrawOffset, 4},
        {&Playback::PlayTextObjectPush, 0},
        {&Playback::PlayTextObjectPop, 0},
        {&Playback::PlayTextObjectDestroy, 0},
    };
    // The 4 arguments of the extended properties are two numbers followed by two flags, in the
    // order in which the player reads them.
    static constexpr Entry kStroke[] = {
        {},
        {&Playback::PlayStrokeColor, 1},
        {&Playback::PlayStrokeBrush, 1},
        {&Playback::PlayStrokeWidth, 1},
        {&Playback::PlayStrokeCaps, 1},
        {&Playback::PlayStrokeJoins, 1},
        {&Playback::PlayStrokeMiterLimit, 1},
        {&Playback::PlayStrokeTemplate, 1},
        {&Playback::PlayStrokeClearTemplate, 0},
        {&Playback::PlayStrokeOffsetInTemplate, 1},
        {&Playback::PlayStrokeAdditionalDelta, 1},
        {&Playback::PlayStrokeTemplateOptions, 1},
        {&Playback::PlayStrokeExtendedProperties, 4},
        {&Playback::PlayStrokeBrushFollowsStroke, 1},
    };
    // The effect type and the radius stand between the brush and the effect brush, so this order
    // differs from that of the declarations above. The order here is the one that counts.
    static constexpr Entry kFill[] = {
        {},
        {&Playback::PlayFillColor, 1},
        {&Playback::PlayFillBrush, 1},
        {&Playback::PlayFillEffect, 1},
        {&Playback::PlayFillRadius, 1},
        {&Playback::PlayFillEffectBrush, 1},
        {&Playback::PlayFillRotation, 1},
        {&Playback::PlayFillEmbossOptions, 1},
        {&Playback::PlayFillSoftedgeOptions, 1},
    };
    // Indexed by the numeric value of the opcode's group. The tables must stand in the order of
    // the group constants, which the checks below cannot verify.
    static constexpr const Entry* kGroups[kGroupCount]
        = {kState, kTransform, kBracket, kDraw, kTextObject, kStroke, kFill};

    // Each table has one entry more than its group has opcodes, for the filler at 0. Find tests an
    // index against kGroupSizes and not against the array, so a table that was too short would be
    // read past its end; these checks stop that at compile time.
    static_assert(std::size(kState) == kGroupSizes[ZNTFGroupState] + 1u);
    static_assert(std::size(kTransform) == kGroupSizes[ZNTFGroupTransform] + 1u);
    static_assert(std::size(kBracket) == kGroupSizes[ZNTFGroupBracket] + 1u);
    static_assert(std::size(kDraw) == kGroupSizes[ZNTFGroupDraw] + 1u);
    static_assert(std::size(kTextObject) == kGroupSizes[ZNTFGroupTextObject] + 1u);
    static_assert(std::size(kStroke) == kGroupSizes[ZNTFGroupStroke] + 1u);
    static_assert(std::size(kFill) == kGroupSizes[ZNTFGroupFill] + 1u);
};

const Playback::Entry* Playback::Find(Opcode opcode) noexcept
{
    // The group is tested first, because kGroupSizes is itself indexed by it. Index 0 is refused
    // as the filler without a player, while the index equal to the group's size is the last valid
    // entry.
    const auto group = static_cast<unsigned>(opcode.group);
    if (group >= kGroupCount || opcode.index < 1 || opcode.index > kGroupSizes[group])
        return nullptr;
    return &ZNTFOpcodeTable::kGroups[group][opcode.index];
}

HRESULT Playback::Run() noexcept
{
    // Counting starts at 1, so the first poll comes before the 64th record and short recordings
    // are played without one.
    for (int records = 1; !m_bStop; ++records) {
        if (records % kCancelPollInterval == 0) {
            VARIANT_BOOL canceled = VARIANT_FALSE;
            // A target that cannot answer is treated as not cancelled. Cancelling ends the run
            // with an error, and Paint still unwinds and restores afterwards.
            if (SUCCEEDED(m_Target.get_IsDrawingCanceled(&canceled)) && canceled != VARIANT_FALSE)
                return ZNT_E_CANCELED;
        }
        // A recording that ends on a record boundary without its end record plays.
        if (m_Reader.BytesLeft() == 0)
            return S_OK;
        Opcode opcode{};
        std::uint8_t arguments = 0;
        // A header cut off in the middle fails here. Only an end exactly between two records was
        // accepted above.
        RETURN_IF_FAILED(m_Reader.ReadRecordHeader(opcode, arguments, m_File.m_pState->recordBounds));
        std::uint8_t consumed = 0;
        if (const Entry* entry = Find(opcode)) {
            // More arguments than needed are allowed: the surplus is skipped after the player.
            // Fewer are damage, as the player would read into the next record.
            if (arguments < entry->arguments)
                return E_UNEXPECTED;
            // Preset, so that a player which reads exactly its declared arguments need not touch
            // it. A player that reads fewer or more must say so: PlaySimpleTextFormatting sets it
            // to 0 for old streams, and PlayLayerEffectList sets it to the full count.
            consumed = entry->arguments;
            RETURN_IF_FAILED((this->*entry->play)(arguments, consumed));
        }
        if (m_bStop)
            break;
        // Brings the stream to the next header. A record with 5 arguments whose player takes 3 has
        // 2 skipped; an unknown opcode has consumed nothing, so all 5 are skipped.
        if (consumed < arguments)
            RETURN_IF_FAILED(m_Reader.SkipArguments(arguments - consumed));
    }
    return S_OK;
}

void Playback::UnwindPushes() noexcept
{
    // The groups are closed by now, and their pushes with them.
    if (!m_Groups.empty()) {
        // The first entry holds the count from outside all groups, the only pushes left to pop.
        // With 2 pushes, an open group and 3 more pushes inside it, the counter is 3 and
        // pushesBefore is 2: two pops are made, not three or five.
        m_GraphicStatePushes = m_Groups.front().pushesBefore;
        m_Groups.clear();
    }
    // The orientations are dropped without being applied, as no further record of this run will
    // ask for them.
    m_PushedPageBottomUp.clear();
    // Results are ignored and the counter falls in any case, so a failing pop cannot keep the loop
    // from ending.
    for (; m_TextObjectPushes; --m_TextObjectPushes)
        m_Target.TextObjectPop();
    for (; m_GraphicStatePushes; --m_GraphicStatePushes)
        m_Target.GSParamsPop();
}

HRESULT Playback::ReadNumber(double& value) noexcept
{
    // Infinity passes this test; only NaN is refused. The layer effects use a stricter test of
    // their own.
    RETURN_IF_FAILED(m_Reader.ReadArgDouble(value));
    return std::isnan(value) ? E_UNEXPECTED : S_OK;
}

// ---- Group 0

HRESULT Playback::PlaySetFirstTile(std::uint8_t, std::uint8_t&) noexcept
{
    // Read into a local first, so a damaged record leaves the file's clear colour as it was. In
    // normal mode Paint has filled the background before the first record is played, so a colour
    // stored here does not change what is already painted.
    Kw::ComPtr<IZNTColor> color;
    RETURN_IF_FAILED(m_File.m_Storage.ReadColor(color.Put(), VARIANT_FALSE));
    m_File.m_ipClearColor = color;
    return S_OK;
}

HRESULT Playback::PlayBottomUpPage(std::uint8_t, std::uint8_t&) noexcept
{
    bool bottomUp = false;
    RETURN_IF_FAILED(m_Reader.ReadArgBool(bottomUp));
    // The target comes first: the recorded orientation changes only when the target has accepted
    // the flag, and later pushes and nested recordings take it from there.
    RETURN_IF_FAILED(m_Target.put_BottomUpPage(AsVariant(bottomUp)));
    m_bPageBottomUp = bottomUp;
    return S_OK;
}

HRESULT Playback::PlaySetActiveRect(std::uint8_t, std::uint8_t&) noexcept
{
    DRect rect;
    RETURN_IF_FAILED(m_Reader.ReadArgDRect(rect));
    // The recorded rectangle is in the units of the recorded page, and the base maps it to where
    // that page now lies. With a base that doubles sizes, (0, 0, 10, 20) becomes (0, 0, 20, 40). A
    // straight playback has the identity as base and passes the rectangle unchanged.
    if (!m_File.m_bKeepActiveRect)
        m_File.m_pState->pageBase.TransformRect(rect);
    return m_Target.SetActiveRectInDeviceUnits(&rect);
}

HRESULT Playback::PlayResetActiveRect(std::uint8_t, std::uint8_t&) noexcept
{
    // Played straight, the target's own reset is the right one. In normal mode it would open the
    // target's whole area, beyond the rectangle the recording was given, so the mapped page is set
    // as active rectangle instead.
    if (m_File.m_bKeepActiveRect)
        return m_Target.ResetActiveRect();
    double width = 0, height = 0;
    RETURN_IF_FAILED(m_File.m_ipDescriptor->GetSize(&width, &height));
    DRect page(0, 0, width, height);
    m_File.m_pState->pageBase.TransformRect(page);
    return m_Target.SetActiveRectInDeviceUnits(&page);
}

HRESULT Playback::PlaySetClipCombineMode(std::uint8_t, std::uint8_t&) noexcept
{
    std::uint32_t mode = 0;
    RETURN_IF_FAILED(m_Reader.ReadArgUInt32(mode));
    return m_Target.SetClipCombineMode(static_cast<tovuZNTClipCombineMode>(mode));
}

HRESULT Playback::PlayBlendingMode(std::uint8_t, std::uint8_t&) noexcept
{
    std::uint32_t mode = 0;
    RETURN_IF_FAILED(m_Reader.ReadArgUInt32(mode));
    return m_Target.put_BlendingMode(static_cast<tovuZNTBlendingMode>(mode));
}

HRESULT Playback::PlayGSParamsPush(std::uint8_t, std::uint8_t&) noexcept
{
    std::uint64_t mask = 0;
    RETURN_IF_FAILED(m_Reader.ReadArgUInt64(mask));
    // The counter must not wrap to 0: the pushes would be forgotten, and the recording's own pops
    // would then be refused.
    if (m_GraphicStatePushes == std::numeric_limits<std::uint32_t>::max())
        return E_UNEXPECTED;
    // Only a push whose mask holds the orientation flag brings the orientation back when popped.
    // For the others nullopt is stored, so that the vector still has one entry for each push.
    const std::optional<bool> restored
        = mask & tovuZNTGraphicStateBottomUpPage ? std::optional<bool>(m_bPageBottomUp) : std::nullopt;
    // Growing the vector can throw, and this method is noexcept. It is done before the target's
    // push, so a failure here returns while target and counter are still in step.
    RETURN_IF_FAILED(Kw::Guard([&] {
        m_PushedPageBottomUp.push_back(restored);
        return S_OK;
    }));
    // Takes the low 32 bits of the stored mask. Any result but S_OK counts as failure, even a
    // success code such as S_FALSE, and the entry just added is removed again.
    if (m_Target.GSParamsPush(static_cast<LONG>(static_cast<std::uint32_t>(mask))) != S_OK) {
        m_PushedPageBottomUp.pop_back();
        return E_UNEXPECTED;
    }
    ++m_GraphicStatePushes;
    return S_OK;
}

HRESULT Playback::PlayGSParamsPop(std::uint8_t, std::uint8_t& consumed) noexcept
{
    consumed = 0;
    // A pop the recording did not push would pop the host's state.
    if (m_GraphicStatePushes == 0 || m_Target.GSParamsPop() != S_OK)
        return E_UNEXPECTED;
    // Counter and vector shrink only after the target has popped, as a pair. If the push held no
    // orientation, the current one stays.
    --m_GraphicStatePushes;
    m_bPageBottomUp = m_PushedPageBottomUp.back().value_or(m_bPageBottomUp);
    m_PushedPageBottomUp.pop_back();
    // The pop may have brought back older page and pattern matrices on the target. The local ones
    // must follow, or the next recorded edit would start from the popped state's matrix and undo
    // the restoration.
    DeriveLocalTransforms(true, true);
    return S_OK;
}

HRESULT Playback::PlayRenderingIntent(std::uint8_t, std::uint8_t&) noexcept
{
    std::uint32_t intent = 0;
    RETURN_IF_FAILED(m_Reader.ReadArgUInt32(intent));
    return m_Target.put_RenderingIntent(static_cast<tovuZNTColorRenderingIntent>(intent));
}

HRESULT Playback::PlayBlackPointCompensation(std::uint8_t, std::uint8_t&) noexcept
{
    bool compensate = false;
    RETURN_IF_FAILED(m_Reader.ReadArgBool(compensate));
    return m_Target.put_BlackPointCompensation(AsVariant(compensate));
}

HRESULT Playback::PlaySimpleTextFormatting(std::uint8_t, std::uint8_t& consumed) noexcept
{
    // Streams before 1.2 carried a value of another meaning here.
    if (m_File.m_Version.major == 1 && m_File.m_Version.minor < 2) {
        // The value is left unread, so Run must skip it. This covers 1.0 and 1.1; 1.2 and a later
        // major version such as 2.0 go on to read the flag.
        consumed = 0;
        return S_OK;
    }
    bool simple = false;
    RETURN_IF_FAILED(m_Reader.ReadArgBool(simple));
    return m_Target.put_SimpleTextFormatting(AsVariant(simple));
}

HRESULT Playback::PlayEndOfStream(std::uint8_t, std::uint8_t&) noexcept
{
    // The target is not touched here; Run leaves its loop on seeing the flag, and unwinding is up
    // to Paint.
    m_bStop = true;
    return S_OK;
}

// ---- Group 1

Transformation2D& Playback::LocalOf(Family family) noexcept
{
    // Any family but Page gets the pattern matrix. Text and World have no local matrix, and the
    // callers ask only for Page and Pattern.
    return family == Family::Page ? m_File.m_pState->pageLocal : m_File.m_pState->patternLocal;
}

const Transformation2D& Playback::BaseOf(Family family) noexcept
{
    return family == Family::Page ? m_File.m_pState->pageBase : m_File.m_pState->patternBase;
}

template <Family family, Edit edit> HRESULT Playback::PlayTransform(std::uint8_t, std::uint8_t&) noexcept
{
    // One body for 24 players: the constexpr branches keep only the reads and the call of the
    // given pair. All arguments are read before anything changes, so a cut-off record alters
    // neither the local matrix nor the target.
    const FamilyCalls& calls = kFamilyCalls[static_cast<int>(family)];
    Transformation2D matrix;
    std::uint32_t order = 0;
    double x = 0, y = 0;
    if constexpr (edit == Edit::Set || edit == Edit::Multiply)
        RETURN_IF_FAILED(m_Reader.ReadArgMatrix(matrix));
    if constexpr (edit == Edit::Multiply)
        RETURN_IF_FAILED(m_Reader.ReadArgUInt32(order));
    // Reads happen in the stored order, x before y. Rotate has its single number in x.
    if constexpr (edit == Edit::Scale || edit == Edit::Rotate || edit == Edit::Translate)
        RETURN_IF_FAILED(ReadNumber(x));
    if constexpr (edit == Edit::Scale || edit == Edit::Translate)
        RETURN_IF_FAILED(ReadNumber(y));
    // 0 means prepend, and any other stored value means append. The order is read for Multiply
    // only; elsewhere it keeps its initial 0.
    const auto matrixOrder = order == 0 ? tovuZNTMatrixOrderPrepend : tovuZNTMatrixOrderAppend;

    if constexpr (family == Family::Text || family == Family::World) {
        if constexpr (edit == Edit::Set)
            return (m_Target.*calls.set)(&matrix);
        if constexpr (edit == Edit::Reset)
            return (m_Target.*calls.reset)();
        if constexpr (edit == Edit::Multiply)
            return (m_Target.*calls.multiply)(&matrix, matrixOrder);
        if constexpr (edit == Edit::Scale)
            return (m_Target.*calls.scale)(x, y);
        if constexpr (edit == Edit::Rotate)
            return (m_Target.*calls.rotate)(x);
        if constexpr (edit == Edit::Translate)
            return (m_Target.*calls.translate)(x, y);
    } else {
        // The page and pattern transformations are kept as recorded and handed to
        // the target behind the playback's base.
        Transformation2D& local = LocalOf(family);
        if constexpr (edit == Edit::Set)
            local = matrix;
        if constexpr (edit == Edit::Reset)
            local = Transformation2D::Identity();
        if constexpr (edit == Edit::Multiply)
            ZNTCanvas::ModifyTransform(local, matrix, matrixOrder == tovuZNTMatrixOrderPrepend);
        // Scale, Rotate and Translate are prepended: the edit acts on a point before the existing
        // matrix does. With a local translation by 10 and a recorded scale of 2, x = 3 becomes 6
        // and then 16; appended, it would be 26.
        if constexpr (edit == Edit::Scale)
            local.Prepend(Transformation2D::Scaling(x, y));
        if constexpr (edit == Edit::Rotate) {
            Transformation2D rotation;
            rotation.SetRotation(x);
            local.Prepend(rotation);
        }
        if constexpr (edit == Edit::Translate)
            local.Prepend(Transformation2D::Translation(x, y));
        // Local first, then base. For a recorded translation by 10 and a base that doubles, x = 0
        // goes to 10 and then to 20. A copy is used, so that the base does not pile up in the
        // local matrix with each record.
        Transformation2D product = local;
        product.Append(BaseOf(family));
        return (m_Target.*calls.set)(&product);
    }
}

void Playback::DeriveLocalTransforms(bool page, bool pattern) noexcept
{
    // What the target holds is the local matrix followed by the base, so appending the inverse of
    // the base leaves the local part. If the base scales by 2 and the target now has a scale of 6,
    // the local scale is 3.
    auto derive = [&](Family family) {
        Transformation2D now;
        // If the target cannot be queried, the local matrix keeps its last value.
        if (FAILED((m_Target.*kFamilyCalls[static_cast<int>(family)].query)(&now)))
            return;
        Transformation2D inverse;
        BaseOf(family).Invert(inverse);
        now.Append(inverse);
        LocalOf(family) = now;
    };
    if (page)
        derive(Family::Page);
    if (pattern)
        derive(Family::Pattern);
}

// ---- Group 2

HRESULT Playback::ReadBracketOpenColor(Kw::ComPtr<IZNTColor>& color) noexcept
{
    return m_File.m_Storage.ReadColor(color.Put(), VARIANT_TRUE);
}

HRESULT Playback::PlayOpenNamedGroup(std::uint8_t, std::uint8_t&) noexcept
{
    std::u16string name;
    RETURN_IF_FAILED(m_Reader.ReadArgString(name));
    // The id is required by the call but not kept: only isolated groups and graphic-state brackets
    // are scopes for pushes, and the recording closes brackets by its own numbers.
    LONG id = 0;
    return m_Target.BracketOpenNamedGroup(name.data(), &id);
}

HRESULT Playback::PlayOpenIsolatedGroup(std::uint8_t, std::uint8_t&) noexcept
{
    double opacity = 0;
    std::uint32_t mode = 0;
    RETURN_IF_FAILED(ReadNumber(opacity));
    RETURN_IF_FAILED(m_Reader.ReadArgUInt32(mode));
    LONG id = -1;
    RETURN_IF_FAILED(m_Target.BracketOpenIsolatedGroup(opacity, static_cast<tovuZNTGroupBlendingMode>(mode), &id));
    // Entered only after the target has opened the bracket, so a refused bracket leaves no entry
    // in m_Groups. The id is kept there for the close.
    return EnterPushScope(id);
}

HRESULT Playback::EnterPushScope(LONG bracket) noexcept
{
    return Kw::Guard([&] {
        // Takes the outer values before the counter is cleared. After 2 pushes the entry holds
        // pushesBefore 2 and pushedBefore 2; one push inside then gives a counter of 1 and a
        // vector of 3. From the 0 set below, a pop inside the group cannot take a push made
        // outside it.
        m_Groups.push_back({bracket, m_GraphicStatePushes, m_bPageBottomUp, m_PushedPageBottomUp.size()});
        m_GraphicStatePushes = 0;
        return S_OK;
    });
}

HRESULT Playback::PlayOpenClippingDraw(std::uint8_t, std::uint8_t&) noexcept
{
    std::uint32_t mode = 0;
    RETURN_IF_FAILED(m_Reader.ReadArgUInt32(mode));
    LONG id = 0;
    return m_Target.BracketOpenClippingDraw(static_cast<tovuZNTClipCombineMode>(mode), &id);
}

HRESULT Playback::PlayOpenClippingState(std::uint8_t, std::uint8_t&) noexcept
{
    std::uint32_t mode = 0;
    RETURN_IF_FAILED(m_Reader.ReadArgUInt32(mode));
    LONG id = 0;
    return m_Target.BracketOpenClippingState(static_cast<LONG>(mode), &id);
}

HRESULT Playback::PlayOpenColorSubstitution(std::uint8_t, std::uint8_t&) noexcept
{
    Kw::ComPtr<IZNTColor> fill, stroke;
    // The fill colour is stored before the stroke colour. The two reads may not change places, as
    // nothing in the record tells them apart.
    RETURN_IF_FAILED(ReadBracketOpenColor(fill));
    RETURN_IF_FAILED(ReadBracketOpenColor(stroke));
    LONG id = 0;
    return m_Target.BracketOpenColorSubstitution(fill.Get(), stroke.Get(), &id);
}

HRESULT Playback::PlayOpenNoOverlapMode(std::uint8_t, std::uint8_t&) noexcept
{
    LONG id = 0;
    return m_Target.BracketOpenNoOverlapMode(&id);
}

HRESULT Playback::PlayOpenGraphicState(std::uint8_t, std::uint8_t&) noexcept
{
    // Scoped like an isolated group: closing this bracket also drops the graphic-state pushes made
    // inside it.
    LONG id = -1;
    RETURN_IF_FAILED(m_Target.BracketOpenGraphicState(&id));
    return EnterPushScope(id);
}

HRESULT Playback::PlayOpenWireMode(std::uint8_t, std::uint8_t&) noexcept
{
    Kw::ComPtr<IZNTColor> color;
    RETURN_IF_FAILED(ReadBracketOpenColor(color));
    LONG id = 0;
    return m_Target.BracketOpenWireMode(color.Get(), &id);
}

HRESULT Playback::PlayOpenHaloMode(std::uint8_t, std::uint8_t&) noexcept
{
    double width = 0;
    Kw::ComPtr<IZNTColor> color;
    RETURN_IF_FAILED(ReadNumber(width));
    RETURN_IF_FAILED(ReadBracketOpenColor(color));
    LONG id = 0;
    return m_Target.BracketOpenHaloMode(width, color.Get(), &id);
}

HRESULT Playback::PlayOpenOverprint(std::uint8_t, std::uint8_t&) noexcept
{
    LONG id = 0;
    return m_Target.BracketOpenOverprint(&id);
}

HRESULT Playback::PlayBracketClose(std::uint8_t, std::uint8_t&) noexcept
{
    // Stored as an unsigned 64-bit value but meant as signed: all bits set is -1.
    std::uint64_t stored = 0;
    RETURN_IF_FAILED(m_Reader.ReadArgUInt64(stored));
    const auto recorded = static_cast<std::int64_t>(stored);
    // -1 closes nothing; an id below it would reach the host's brackets.
    if (recorded < -1 || recorded > std::numeric_limits<LONG>::max() - std::int64_t{m_File.m_nBracketBase})
        return E_UNEXPECTED;
    // Moves the recorded number behind the playback's own bracket. With a base of 5, recorded 0 is
    // the target's bracket 5 and recorded 2 is 7. The test above has kept the sum within the range
    // of LONG.
    const LONG id = recorded == -1 ? -1 : static_cast<LONG>(m_File.m_nBracketBase + recorded);
    Transformation2D pageBefore, patternBefore, pageAfter, patternAfter;
    // Taken before the close to see whether it changes either matrix. Closing a bracket can
    // restore earlier ones, and which brackets do so is up to the target.
    m_Target.PageTransformQuery(&pageBefore);
    m_Target.PatternTransformQuery(&patternBefore);
    const HRESULT hr = m_Target.BracketClose(id);
    if (SUCCEEDED(hr) && id >= 0) {
        // Closing a bracket also closes those opened inside it, which have higher ids. With groups
        // 7 and 9 open, closing 7 removes both; the entry of 7 is handled last, so the count and
        // the orientation from before the outer group remain.
        while (!m_Groups.empty() && m_Groups.back().bracket >= id) {
            const OpenGroup& group = m_Groups.back();
            m_GraphicStatePushes = group.pushesBefore;
            m_bPageBottomUp = group.pageBottomUp;
            // Drops the orientations of pushes made inside the closed group, which no pop will ask
            // for any more. This keeps the vector equal in size to the counts.
            m_PushedPageBottomUp.resize(group.pushedBefore);
            m_Groups.pop_back();
        }
    }
    m_Target.PageTransformQuery(&pageAfter);
    m_Target.PatternTransformQuery(&patternAfter);
    // A matrix the close left alone keeps its local value exactly, without the rounding of a trip
    // through the inverse. This runs even if the close failed, and the result of the close is
    // returned afterwards.
    DeriveLocalTransforms(pageBefore != pageAfter, patternBefore != patternAfter);
    return hr;
}

HRESULT Playback::PlayInsertComment(std::uint8_t, std::uint8_t&) noexcept
{
    std::vector<std::uint8_t> bytes;
    RETURN_IF_FAILED(m_Reader.ReadArgByteArray(bytes));
    // The target takes the length as LONG, and a larger size would turn negative in the cast.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<LONG>::max()))
        return E_UNEXPECTED;
    return m_Target.InsertComment(static_cast<LONG>(bytes.size()), bytes.data());
}

HRESULT Playback::PlayLayerEffectList(std::uint8_t arguments, std::uint8_t& consumed) noexcept
{
    // The record declares one argument, the count; the effects follow it.
    consumed = arguments;
    std::uint32_t count = 0;
    RETURN_IF_FAILED(m_Reader.ReadArgUInt32(count));
    // Each effect takes at least its type's 6 bytes: a larger count is damage.
    if (std::uint64_t{count} * 6 > m_Reader.BytesLeft() || count > 0x7FFFFFFF)
        return ZNT_E_INVALID_STREAM_DATA;
    Kw::ComPtr<IZNTLayerEffectList> list;
    RETURN_IF_FAILED(KwCreateInstance(CLSID_ZNTLayerEffectList, nullptr, 23, IID_IZNTLayerEffectList, list.PutVoid()));
    // All slots exist before the first is filled, since the setters address them by index. A type
    // that none of the branches below knows leaves its slot as the list created it.
    RETURN_IF_FAILED(list->put_Count(static_cast<INT>(count)));
    // Stricter than ReadNumber: infinity is refused along with NaN.
    auto finite = [](double value) { return std::isfinite(value) ? S_OK : E_UNEXPECTED; };
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto index = static_cast<INT>(i);
        std::uint32_t type = 0;
        RETURN_IF_FAILED(m_Reader.ReadArgUInt32(type));
        const auto effect = static_cast<tovuZNTLayerEffect>(type);
        // The types from Brightness to Blur are followed by a single double. Blur lies within this
        // range but has its own setter, hence the second test.
        if (effect >= tovuZNTLayerEffectBrightness && effect <= tovuZNTLayerEffectBlur) {
            double amount = 0;
            RETURN_IF_FAILED(m_Reader.ReadArgDouble(amount));
            RETURN_IF_FAILED(finite(amount));
            if (effect == tovuZNTLayerEffectBlur)
                RETURN_IF_FAILED(list->SetBlur(index, static_cast<float>(amount)));
            else
                RETURN_IF_FAILED(list->SetColorEffect(index, effect, static_cast<float>(amount)));
        } else if (effect == tovuZNTLayerEffectDropShadow || effect == tovuZNTLayerEffectBloom) {
            std::vector<float> values;
            // Shadow and bloom are stored as an array of at least three floats; further values are
            // read and ignored.
            RETURN_IF_FAILED(m_Reader.ReadArgFloatArray(values));
            if (values.size() < 3)
                return E_UNEXPECTED;
            for (float value : values)
                RETURN_IF_FAILED(finite(value));
            if (effect == tovuZNTLayerEffectBloom) {
                RETURN_IF_FAILED(list->SetBloom(index, values[0], values[1], values[2]));
                // A bloom has no colour after its values. Going on to the colour read below would
                // consume the start of the next effect.
                continue;
            }
            // Converting a float outside the range of INT is undefined behaviour. The limit of 1e9
            // lies well below INT's 2147483647, so both offsets can be cast after this test.
            constexpr float kLimit = 1e9f;
            if (std::fabs(values[1]) > kLimit || std::fabs(values[2]) > kLimit)
                return E_UNEXPECTED;
            Kw::ComPtr<IZNTColor> color;
            RETURN_IF_FAILED(ReadBracketOpenColor(color));
            RETURN_IF_FAILED(list->SetDropShadow(
                index, values[0], static_cast<INT>(values[1]), static_cast<INT>(values[2]), color.Get()));
        }
    }
    // Set only once every effect was read, so a damaged list leaves the target's former one in
    // place.
    return m_Target.put_LayerEffectList(list.Get());
}

// ---- Group 3

HRESULT Playback::PlayFlushAll(std::uint8_t, std::uint8_t&) noexcept
{
    bool wait = false, convert = false;
    RETURN_IF_FAILED(m_Reader.ReadArgBool(wait));
    RETURN_IF_FAILED(m_Reader.ReadArgBool(convert));
    return m_Target.FlushAll(wait, convert);
}

HRESULT Playback::PlayFlushRect(std::uint8_t, std::uint8_t&) noexcept
{
    RECT rect{};
    bool wait = false, convert = false;
    RETURN_IF_FAILED(m_Reader.ReadArgRect(rect));
    RETURN_IF_FAILED(m_Reader.ReadArgBool(wait));
    RETURN_IF_FAILED(m_Reader.ReadArgBool(convert));
    return m_Target.FlushRect(&rect, wait, convert);
}

HRESULT Playback::PlayDrawPath(std::uint8_t, std::uint8_t&) noexcept
{
    std::uint32_t op = 0;
    RETURN_IF_FAILED(m_Reader.ReadArgUInt32(op));
    // The paint operation is checked before the path is read and before the enumeration cast, so a
    // value outside the range of Fill to FillAndStroke does not reach the target.
    if (op < tovuZNTPaintOpFill || op > tovuZNTPaintOpFillAndStroke)
        return E_UNEXPECTED;
    Kw::ComPtr<IZNTPath> path;
    RETURN_IF_FAILED(m_File.m_Storage.ReadPath(path.Put()));
    return m_Target.DrawPath(path.Get(), static_cast<tovuZNTPaintOp>(op));
}

HRESULT Playback::PlayDrawMultiPath(std::uint8_t, std::uint8_t&) noexcept
{
    std::uint32_t op = 0;
    RETURN_IF_FAILED(m_Reader.ReadArgUInt32(op));
    if (op < tovuZNTPaintOpFill || op > tovuZNTPaintOpFillAndStroke)
        return E_UNEXPECTED;
    Kw::ComPtr<IZNTMultiPath> multiPath;
    // Operation first, then the geometry, in the same order as for a single path.
    RETURN_IF_FAILED(m_File.m_Storage.ReadMultiPath(multiPath.Put()));
    return m_Target.DrawMultiPath(multiPath.Get(), static_cast<tovuZNTPaintOp>(op));
}

HRESULT Playback::PlayDrawCompatibleImage(std::uint8_t, std::uint8_t&) noexcept
{
    Kw::ComPtr<IZNTCompatibleImage> image;
    RETURN_IF_FAILED(m_File.m_Storage.ReadCompatibleImage(image.Put()));
    // The four source values follow the image and are passed on in stored order. Each is stored in
    // 64 bits, of which the low 32 are taken as signed: 0xFFFFFFFF becomes -1.
    LONG source[4] = {};
    for (LONG& value : source) {
        std::uint64_t stored = 0;
        RETURN_IF_FAILED(m_Reader.ReadArgUInt64(stored));
        value = static_cast<LONG>(static_cast<std::int32_t>(stored));
    }
    DRect destination;
    std::uint32_t filter = 0;
    RETURN_IF_FAILED(m_Reader.ReadArgDRect(destination));
    RETURN_IF_FAILED(m_Reader.ReadArgUInt32(filter));
    return m_Target.DrawCompatibleImage(image.Get(), source[0], source[1], source[2], source[3], &destination,
        static_cast<tovuZNTTextureFilter>(filter));
}

HRESULT Playback::PlayFilePaint(std::uint8_t, std::uint8_t&) noexcept
{
    Kw::ComPtr<IZNTFile> nested;
    DRect rect;
    // The nested recording comes before its rectangle in the record. Both are read before the
    // stream position is noted, so returning to it continues directly behind the arguments.
    RETURN_IF_FAILED(m_File.m_Storage.ReadNestedFile(nested.Put()));
    RETURN_IF_FAILED(m_Reader.ReadArgDRect(rect));
    // Nested recordings are opened by this library's reader.
    LONG* internal = nullptr;
    RETURN_IF_FAILED(nested->GetInternalData(&internal));
    ZNTFile& file = *reinterpret_cast<ZNTFile*>(internal);
    // The nested recording may read the same stream: its position comes back.
    std::uint64_t position = 0;
    RETURN_IF_FAILED(KwStreamCurPos(m_File.m_ipStream.Get(), &position));
    // A playback restores all of the target's state but the fill and the stroke,
    // which it paints with; the records after this one expect them as they were.
    constexpr LONG kDrawProperties = tovuZNTGraphicStateFill | tovuZNTGraphicStateStroke;
    // This push belongs to the player and is not counted in m_GraphicStatePushes. It is matched by
    // the pop below on every path, whether the nested playback succeeds or not.
    if (m_Target.GSParamsPush(kDrawProperties) != S_OK)
        return E_UNEXPECTED;
    HRESULT hr = S_OK;
    {
        // The block limits the lifetime of this object to the one call, so the orientation it
        // passes on applies to this painting of the nested recording only. Paint chooses its
        // source rectangle by such an orientation if it has one.
        const ZNTFile::PageOrientation orientation(file, m_bPageBottomUp);
        hr = m_Target.ZNTFilePaint(nested.Get(), &rect);
    }
    m_Target.GSParamsPop();
    LARGE_INTEGER back{};
    back.QuadPart = static_cast<LONGLONG>(position);
    // Done even after a failed nested playback. If the stream cannot be moved back, that failure
    // is returned in place of the nested result, as the following records could not be read.
    RETURN_IF_FAILED(m_File.m_ipStream->Seek(back, STREAM_SEEK_SET, nullptr));
    return hr;
}

HRESULT Playback::PlayFillTriangles(std::uint8_t, std::uint8_t&) noexcept
{
    std::uint32_t type = 0;
    std::vector<DPoint> points;
    std::vector<float> values;
    RETURN_IF_FAILED(m_Reader.ReadArgUInt32(type));
    RETURN_IF_FAILED(m_Reader.ReadArgPointArray(points));
    RETURN_IF_FAILED(m_Reader.ReadArgFloatArray(values));
    // Both lengths are passed as LONG. Longer arrays are refused rather than having their size cut
    // by the cast.
    constexpr std::size_t kLimit = 0x7FFFFFFF;
    if (points.size() > kLimit || values.size() > kLimit)
        return E_FAIL;
    return m_Target.FillTriangles(static_cast<tovuZNTTriangleType>(type), static_cast<LONG>(points.size()),
        points.data(), static_cast<LONG>(values.size()), values.data());
}

// ---- Group 4

namespace {

// The recorder writes the identity for a text object without a transformation of
// its own; the core chooses the curve's flattening by whether one is given.
Transformation2D* GivenTransform(Transformation2D& matrix) noexcept
{
    return matrix.IsIdentity() ? nullptr : &matrix;
}

} // namespace

HRESULT Playback::PlayTextObjectCreatePoint(std::uint8_t, std::uint8_t&) noexcept
{
    // Text objects are created on the target and remain its current one for the draw, push, pop
    // and destroy records, so nothing is kept here between records.
    Kw::ComPtr<IZNTFormattedText> text;
    RETURN_IF_FAILED(m_File.m_Storage.ReadFormattedText(text.Put()));
    return m_Target.TextObjectCreatePoint(text.Get());
}

HRESULT Playback::PlayTextObjectCreateRect(std::uint8_t, std::uint8_t&) noexcept
{
    Kw::ComPtr<IZNTFormattedText> text;
    double width = 0, height = 0;
    bool wrap = false;
    // The text comes first and then width, height and the wrap flag, in the order of the record.
    RETURN_IF_FAILED(m_File.m_Storage.ReadFormattedText(text.Put()));
    RETURN_IF_FAILED(ReadNumber(width));
    RETURN_IF_FAILED(ReadNumber(height));
    RETURN_IF_FAILED(m_Reader.ReadArgBool(wrap));
    return m_Target.TextObjectCreateRect(text.Get(), width, height, AsVariant(wrap));
}

HRESULT Playback::PlayTextObjectCreateCurve(std::uint8_t, std::uint8_t&) noexcept
{
    Kw::ComPtr<IZNTFormattedText> text;
    Kw::ComPtr<IZNTPath> curve;
    Transformation2D matrix;
    bool mayPassEnd = false, wrap = false;
    RETURN_IF_FAILED(m_File.m_Storage.ReadFormattedText(text.Put()));
    RETURN_IF_FAILED(m_File.m_Storage.ReadPath(curve.Put()));
    RETURN_IF_FAILED(m_Reader.ReadArgMatrix(matrix));
    RETURN_IF_FAILED(m_Reader.ReadArgBool(mayPassEnd));
    RETURN_IF_FAILED(m_Reader.ReadArgBool(wrap));
    // The matrix is present in every curve record, and GivenTransform turns an identity into null
    // for the target.
    return m_Target.TextObjectCreateCurve(
        text.Get(), curve.Get(), GivenTransform(matrix), AsVariant(mayPassEnd), AsVariant(wrap));
}

HRESULT Playback::PlayTextObjectCreateCurveSmooth(std::uint8_t, std::uint8_t&) noexcept
{
    Kw::ComPtr<IZNTFormattedText> text;
    Kw::ComPtr<IZNTPath> curve;
    Transformation2D matrix;
    double offset = 0;
    RETURN_IF_FAILED(m_File.m_Storage.ReadFormattedText(text.Put()));
    RETURN_IF_FAILED(m_File.m_Storage.ReadPath(curve.Put()));
    RETURN_IF_FAILED(m_Reader.ReadArgMatrix(matrix));
    RETURN_IF_FAILED(ReadNumber(offset));
    // The offset is a plain number behind the matrix, read with the NaN test like all numbers in
    // these records.
    return m_Target.TextObjectCreateCurveSmooth(text.Get(), curve.Get(), GivenTransform(matrix), offset);
}

HRESULT Playback::PlayTextObjectCreateArea(std::uint8_t, std::uint8_t&) noexcept
{
    Kw::ComPtr<IZNTFormattedText> text;
    Kw::ComPtr<IZNTMultiPath> area;
    Transformation2D matrix;
    bool wrap = false;
    RETURN_IF_FAILED(m_File.m_Storage.ReadFormattedText(text.Put()));
    RETURN_IF_FAILED(m_File.m_Storage.ReadMultiPath(area.Put()));
    RETURN_IF_FAILED(m_Reader.ReadArgMatrix(matrix));
    RETURN_IF_FAILED(m_Reader.ReadArgBool(wrap));
    return m_Target.TextObjectCreateArea(text.Get(), area.Get(), GivenTransform(matrix), AsVariant(wrap));
}

HRESULT Playback::PlayTextObjectDrawOffset(std::uint8_t, std::uint8_t&) noexcept
{
    double dx = 0, dy = 0;
    bool simpleDrawer = false, geometry = false;
    RETURN_IF_FAILED(ReadNumber(dx));
    RETURN_IF_FAILED(ReadNumber(dy));
    RETURN_IF_FAILED(m_Reader.ReadArgBool(simpleDrawer));
    RETURN_IF_FAILED(m_Reader.ReadArgBool(geometry));
    return m_Target.TextObjectDrawOffset(dx, dy, simpleDrawer ? 1 : 0, AsVariant(geometry));
}

HRESULT Playback::PlayTextObjectPush(std::uint8_t, std::uint8_t&) noexcept
{
    // As with graphic states, a wrapped counter would lose the pushes already made.
    if (m_TextObjectPushes == std::numeric_limits<std::uint32_t>::max())
        return E_UNEXPECTED;
    RETURN_IF_FAILED(m_Target.TextObjectPush());
    // Counted only when the target has pushed, so that UnwindPushes pops exactly as many as are
    // still open.
    ++m_TextObjectPushes;
    return S_OK;
}

HRESULT Playback::PlayTextObjectPop(std::uint8_t, std::uint8_t&) noexcept
{
    // A pop the recording did not push would pop the host's text object.
    if (m_TextObjectPushes == 0)
        return E_UNEXPECTED;
    RETURN_IF_FAILED(m_Target.TextObjectPop());
    --m_TextObjectPushes;
    return S_OK;
}

HRESULT Playback::PlayTextObjectDestroy(std::uint8_t, std::uint8_t&) noexcept
{
    return m_Target.TextObjectDestroy();
}

// ---- Groups 5 and 6. A target without a stroke or fill skips the record.

#define ZNT_WITH_TARGET(kind, name)                                                                                    \
    Kw::ComPtr<IZNT##kind> name;                                                                                       \
    if (FAILED(m_Target.get_##kind(name.Put())) || !name)                                                              \
        return S_OK;

// This and the other stroke and fill players read their arguments before they look for the stroke
// or fill. Without one they return S_OK, and Run takes the arguments as consumed; returning before
// the read would leave them in the stream to be taken for the next header.
HRESULT Playback::PlayStrokeColor(std::uint8_t, std::uint8_t&) noexcept
{
    Kw::ComPtr<IZNTColor> color;
    RETURN_IF_FAILED(m_File.m_Storage.ReadColor(color.Put(), VARIANT_TRUE));
    ZNT_WITH_TARGET(Stroke, stroke)
    return stroke->putref_Color(color.Get());
}

HRESULT Playback::PlayStrokeBrush(std::uint8_t, std::uint8_t&) noexcept
{
    Kw::ComPtr<IZNTBrush> brush;
    RETURN_IF_FAILED(m_File.m_Storage.ReadBrush(brush.Put()));
    ZNT_WITH_TARGET(Stroke, stroke)
    return stroke->putref_Brush(brush.Get());
}

HRESULT Playback::PlayStrokeWidth(std::uint8_t, std::uint8_t&) noexcept
{
    double width = 0;
    RETURN_IF_FAILED(ReadNumber(width));
    ZNT_WITH_TARGET(Stroke, stroke)
    return stroke->put_Width(width);
}

HRESULT Playback::PlayStrokeCaps(std::uint8_t, std::uint8_t&) noexcept
{
    std::uint32_t caps = 0;
    RETURN_IF_FAILED(m_Reader.ReadArgUInt32(caps));
    ZNT_WITH_TARGET(Stroke, stroke)
    return stroke->put_Caps(static_cast<tovuZNTCaps>(caps));
}

HRESULT Playback::PlayStrokeJoins(std::uint8_t, std::uint8_t&) noexcept
{
    std::uint32_t joins = 0;
    RETURN_IF_FAILED(m_Reader.ReadArgUInt32(joins));
    ZNT_WITH_TARGET(Stroke, stroke)
    return stroke->put_Joins(static_cast<tovuZNTJoins>(joins));
}

HRESULT Playback::PlayStrokeMiterLimit(std::uint8_t, std::uint8_t&) noexcept
{
    double limit = 0;
    RETURN_IF_FAILED(ReadNumber(limit));
    // The record holds a double, while the stroke takes a float.
    ZNT_WITH_TARGET(Stroke, stroke)
    return stroke->put_MiterLimit(static_cast<float>(limit));
}

HRESULT Playback::PlayStrokeTemplate(std::uint8_t, std::uint8_t&) noexcept
{
    std::vector<double> dashes;
    RETURN_IF_FAILED(m_Reader.ReadArgDoubleArray(dashes));
    // The count is passed as LONG further down, which this limit makes possible without a change
    // of sign.
    if (dashes.size() > 0x7FFFFFFF)
        return E_UNEXPECTED;
    ZNT_WITH_TARGET(Stroke, stroke)
    // An empty template clears the dashes, as put_Template with an empty array does.
    if (dashes.empty())
        return stroke->ClearTemplate();
    return stroke->SetTemplate(dashes.data(), static_cast<LONG>(dashes.size()));
}

HRESULT Playback::PlayStrokeClearTemplate(std::uint8_t, std::uint8_t&) noexcept
{
    ZNT_WITH_TARGET(Stroke, stroke)
    return stroke->ClearTemplate();
}

HRESULT Playback::PlayStrokeOffsetInTemplate(std::uint8_t, std::uint8_t&) noexcept
{
    double offset = 0;
    RETURN_IF_FAILED(ReadNumber(offset));
    ZNT_WITH_TARGET(Stroke, stroke)
    return stroke->put_OffsetInTemplate(offset);
}

HRESULT Playback::PlayStrokeAdditionalDelta(std::uint8_t, std::uint8_t&) noexcept
{
    double delta = 0;
    RETURN_IF_FAILED(ReadNumber(delta));
    ZNT_WITH_TARGET(Stroke, stroke)
    return stroke->put_AdditionalDelta(delta);
}

HRESULT Playback::PlayStrokeTemplateOptions(std::uint8_t, std::uint8_t&) noexcept
{
    std::uint32_t options = 0;
    RETURN_IF_FAILED(m_Reader.ReadArgUInt32(options));
    ZNT_WITH_TARGET(Stroke, stroke)
    return stroke->put_TemplateOptions(static_cast<tovuZNTStrokeTemplateOpts>(options));
}

HRESULT Playback::PlayStrokeExtendedProperties(std::uint8_t, std::uint8_t&) noexcept
{
    double start = 0, end = 0;
    bool startRelative = false, endRelative = false;
    RETURN_IF_FAILED(ReadNumber(start));
    RETURN_IF_FAILED(ReadNumber(end));
    RETURN_IF_FAILED(m_Reader.ReadArgBool(startRelative));
    RETURN_IF_FAILED(m_Reader.ReadArgBool(endRelative));
    // The stroke is fetched after all four values are read; both numbers and both flags then go to
    // it in one call.
    ZNT_WITH_TARGET(Stroke, stroke)
    return stroke->SetExtendedProperties(start, end, AsVariant(startRelative), AsVariant(endRelative));
}

HRESULT Playback::PlayStrokeBrushFollowsStroke(std::uint8_t, std::uint8_t&) noexcept
{
    bool follows = false;
    RETURN_IF_FAILED(m_Reader.ReadArgBool(follows));
    ZNT_WITH_TARGET(Stroke, stroke)
    return stroke->put_BrushFollowsStroke(AsVariant(follows));
}

HRESULT Playback::PlayFillColor(std::uint8_t, std::uint8_t&) noexcept
{
    Kw::ComPtr<IZNTColor> color;
    RETURN_IF_FAILED(m_File.m_Storage.ReadColor(color.Put(), VARIANT_TRUE));
    ZNT_WITH_TARGET(Fill, fill)
    return fill->putref_Color(color.Get());
}

HRESULT Playback::PlayFillBrush(std::uint8_t, std::uint8_t&) noexcept
{
    Kw::ComPtr<IZNTBrush> brush;
    RETURN_IF_FAILED(m_File.m_Storage.ReadBrush(brush.Put()));
    ZNT_WITH_TARGET(Fill, fill)
    return fill->putref_Brush(brush.Get());
}

HRESULT Playback::PlayFillEffect(std::uint8_t, std::uint8_t&) noexcept
{
    std::uint32_t effect = 0;
    RETURN_IF_FAILED(m_Reader.ReadArgUInt32(effect));
    ZNT_WITH_TARGET(Fill, fill)
    return fill->put_Effect(static_cast<tovuZNTFillEffectType>(effect));
}

// Shared by the players of effect properties, which have read their argument already. A target
// without a fill skips the record, but a fill that lacks the requested effect interface fails the
// playback. The callback runs before the method returns, so it may capture the caller's locals by
// reference.
template <class Effect, class Call> HRESULT Playback::CallFillEffect(Call call) noexcept
{
    ZNT_WITH_TARGET(Fill, fill)
    Kw::ComPtr<Effect> effect;
    RETURN_IF_FAILED(fill->QueryInterface(IID_OF<Effect>, effect.PutVoid()));
    return call(*effect.Get());
}

#undef ZNT_WITH_TARGET

HRESULT Playback::PlayFillRadius(std::uint8_t, std::uint8_t&) noexcept
{
    double radius = 0;
    RETURN_IF_FAILED(ReadNumber(radius));
    return CallFillEffect<IZNTSimpleFillEffect>([&](IZNTSimpleFillEffect& e) { return e.put_Radius(radius); });
}

HRESULT Playback::PlayFillEffectBrush(std::uint8_t, std::uint8_t&) noexcept
{
    Kw::ComPtr<IZNTBrush> brush;
    RETURN_IF_FAILED(m_File.m_Storage.ReadBrush(brush.Put()));
    // A fill effect takes a texture brush only. The storage can return other kinds of brush, and a
    // record holding one of those is treated as damage.
    auto texture = Kw::QueryAs<IZNTTextureBrush>(brush.Get());
    if (!texture)
        return E_UNEXPECTED;
    return CallFillEffect<IZNTSimpleFillEffect>(
        [&](IZNTSimpleFillEffect& e) { return e.putref_EffectBrush(texture.Get()); });
}

HRESULT Playback::PlayFillRotation(std::uint8_t, std::uint8_t&) noexcept
{
    double rotation = 0;
    RETURN_IF_FAILED(ReadNumber(rotation));
    return CallFillEffect<IZNTEmbossFillEffect>([&](IZNTEmbossFillEffect& e) { return e.put_Rotation(rotation); });
}

HRESULT Playback::PlayFillEmbossOptions(std::uint8_t, std::uint8_t&) noexcept
{
    std::uint32_t options = 0;
    RETURN_IF_FAILED(m_Reader.ReadArgUInt32(options));
    return CallFillEffect<IZNTEmbossFillEffect>(
        [&](IZNTEmbossFillEffect& e) { return e.put_EmbossOptions(static_cast<tovuZNTEmbossOptions>(options)); });
}

HRESULT Playback::PlayFillSoftedgeOptions(std::uint8_t, std::uint8_t&) noexcept
{
    std::uint32_t options = 0;
    RETURN_IF_FAILED(m_Reader.ReadArgUInt32(options));
    return CallFillEffect<IZNTSoftedgeFillEffect>(
        [&](IZNTSoftedgeFillEffect& e) { return e.put_SoftedgeOptions(static_cast<tovuZNTSoftedgeOptions>(options)); });
}

// ---- The playback itself

HRESULT ZNTFile::Paint(IZNTCanvas2* target, DRect* rect, SHORT direct, LONG releaseMask)
{
    // Both pointers are checked before any state changes, as is a playback already under way.
    RETURN_IF_NULL(target);
    RETURN_IF_NULL(rect);
    // The stream position, the storage and the shared state serve one playback at a time. A call
    // coming back to this same object from within its own records would rewind and reset them
    // under the running loop.
    if (m_bPlaying)
        return E_UNEXPECTED;
    // Writer and reader agree on cache ids only from the start of the records. In
    // normal mode, compatible images are realised for one target: another target
    // needs them anew.
    if (!direct) {
        // One bit for each object type, counted from 1: a type numbered 5 would own bit 4, that is
        // 16.
        constexpr LONG kCompatibleImages = 1 << (ZNTFObjectTypeCompatibleImage - 1);
        // The caller's mask applies to straight playback only. Here it is replaced: 0 when the
        // same target is painted again, and the image bit when the id differs from the last one.
        releaseMask = 0;
        LONG* internal = nullptr;
        if (target->GetInternalData(&internal) == S_OK && internal) {
            const std::uint64_t id = reinterpret_cast<ZNTCanvas*>(internal)->GetID();
            if (id != m_nLastTargetId)
                releaseMask = kCompatibleImages;
            m_nLastTargetId = id;
        }
    }
    // Done before each run, because the records are read from their start again and the cache ids
    // have to begin as they did when written.
    m_Storage.ResetForPlayback(releaseMask);
    LARGE_INTEGER move{};
    move.QuadPart = static_cast<LONGLONG>(m_nPlayStart);
    RETURN_IF_FAILED(m_ipStream->Seek(move, STREAM_SEEK_SET, nullptr));
    // The number of bytes from the first record to the end of the recording. With a start of 100,
    // a length of 1000 and records from 140 on, it is 960, so reading ends at 1100 even if the
    // stream goes on.
    const std::uint64_t limit = m_nStart + m_nTotalLength - m_nPlayStart;
    // -1 stands for no bracket yet. The closing step in the lambda below tests for it.
    m_nTargetBracketId = -1;
    PlaybackState& state = *m_pState;
    // The recording begins on an untransformed page, so nothing from an earlier playback may
    // remain here.
    state.pageLocal = state.patternLocal = Transformation2D::Identity();
    state.recordBounds = DRect::Empty();
    m_bKeepActiveRect = direct != 0;

    // Shared by both modes. It leaves the target as it was when the lambda was called, apart from
    // the bracket, which it closes in normal mode; the pushes made by Paint itself are still open
    // when it returns.
    auto play = [&]() noexcept {
        m_bPlaying = true;
        RecordReader reader(m_ipStream.Get(), limit);
        // Lives to the end of the lambda, so the storage has the same reader as the players for
        // the whole run. Players take objects from the storage and plain values from the reader,
        // alternating within a record, and both must advance one stream.
        const ZNTFileStorage::Reading reading(m_Storage, reader, target);
        Playback playback(*this, *target, reader, direct != 0);
        const HRESULT hr = playback.Run();
        // Brackets first: closing the playback's bracket closes what the recording
        // left open above it, and the pushes below are unwound afterwards.
        if (!direct && m_nTargetBracketId >= 0)
            target->BracketClose(m_nTargetBracketId);
        // Runs after a failure or a cancel as well, since the pushes were made on the caller's
        // target.
        playback.UnwindPushes();
        m_bPlaying = false;
        return hr;
    };

    if (direct) {
        m_nTargetBracketId = 0;
        // With a base of 0, recorded ids are used unchanged as ids of the target.
        m_nBracketBase = 0;
        // An identity base makes the product equal to the local matrix, so recorded page and
        // pattern transformations reach the target as they stand.
        state.pageBase = state.patternBase = Transformation2D::Identity();
        const HRESULT hr = play();
        m_nTargetBracketId = -1;
        state.recordBounds = DRect::Empty();
        return hr;
    }

    double width = 0, height = 0;
    RETURN_IF_FAILED(m_ipDescriptor->GetSize(&width, &height));
    VARIANT_BOOL bottomUp = VARIANT_FALSE;
    target->get_BottomUpPage(&bottomUp);
    // A nested playback maps the page as its parent's page was oriented, not as the
    // target's is: the target's flag stays as it is, for its images and text.
    const bool sourceBottomUp = m_PageBottomUp.value_or(bottomUp != VARIANT_FALSE);
    // Swapping the vertical edges flips the page. For a bottom-up page 50 high, y = 50 lands on
    // the edge of the rectangle where y = 0 lands for a top-down page.
    const DRect source = sourceBottomUp ? DRect{0, height, width, 0} : DRect{0, 0, width, height};
    Transformation2D world, page;
    // Needed for the mapping below. They are queried before anything is pushed, so a failure can
    // return without restoring.
    RETURN_IF_FAILED(target->TransformQuery(&world));
    RETURN_IF_FAILED(target->PageTransformQuery(&page));
    // Saved by hand: the graphic-state push does not hold these.
    VARIANT_BOOL simpleText = VARIANT_FALSE;
    Kw::ComPtr<IZNTLayerEffectList> layerEffects;
    target->get_SimpleTextFormatting(&simpleText);
    target->get_LayerEffectList(layerEffects.Put());

    // From here on something is pushed on the target. The failed bracket below pops and returns;
    // every later failure is kept in hr, so that the restoring steps at the end still run.
    RETURN_IF_FAILED(target->GSParamsPush(0x3FC));
    LONG bracket = -1;
    if (const HRESULT hr = target->BracketOpenClippingState(17, &bracket); FAILED(hr)) {
        target->GSParamsPop();
        return hr;
    }
    m_nTargetBracketId = bracket;
    // Recorded bracket ids count from the first bracket above the playback's own.
    m_nBracketBase = bracket + 1;
    // Sets the caller's text object aside; the pop after the playback brings it back. The results
    // of this call and of the following settings are not tested, so a target that refuses one is
    // still painted.
    target->TextObjectPush();
    target->put_BlendingMode(tovuZNTBlendingModeNormal);
    target->put_BlackPointCompensation(VARIANT_TRUE);
    target->put_SimpleTextFormatting(VARIANT_FALSE);
    target->put_RenderingIntent(tovuZNTColorRenderingIntentRelativeColorimetric);
    // A canvas takes no null list; an empty one has no effects either.
    Kw::ComPtr<IZNTLayerEffectList> noEffects;
    if (SUCCEEDED(NewLayerEffectList(noEffects.Put())))
        target->put_LayerEffectList(noEffects.Get());
    HRESULT hr = S_OK;
    Kw::ComPtr<IZNTFill> fill;
    Kw::ComPtr<IZNTStroke> stroke;
    // The background is drawn while the caller's transformations are still in force, because the
    // rectangle is given in the caller's coordinates. The effect is cleared so that the fill's
    // earlier one does not show in it.
    if (SUCCEEDED(hr = target->get_Fill(fill.Put())) && SUCCEEDED(hr = fill->putref_Color(m_ipClearColor.Get()))
        && SUCCEEDED(hr = fill->put_Effect(tovuZNTFillEffectTypeNone)))
        hr = target->DrawRectangle(rect, tovuZNTPaintOpFill);
    if (SUCCEEDED(hr))
        hr = target->get_Stroke(stroke.Put());
    // The fill still has the clear colour from the background. Recordings expect a new canvas's
    // colours until they set their own.
    if (SUCCEEDED(hr))
        hr = SetDefaultColors(*m_ipEngine.Get(), *fill.Get(), *stroke.Get());
    // Takes a recorded point to the rectangle, then through the caller's world and page
    // transformations. The order of the two appends matters: the world transformation acts before
    // the page's.
    Transformation2D mapped = RectToRectTransform(source, *rect);
    mapped.Append(world);
    mapped.Append(page);
    if (SUCCEEDED(hr))
        hr = target->TransformReset();
    if (SUCCEEDED(hr))
        hr = target->PageTransformSet(&mapped);
    if (SUCCEEDED(hr))
        hr = target->PatternTransformSet(&mapped);
    // The base that recorded page and pattern transformations are put behind. With
    // ignoreTargetTransforms they are set on the target without any base.
    state.pageBase = state.patternBase = state.ignoreTargetTransforms ? Transformation2D::Identity() : mapped;
    if (SUCCEEDED(hr))
        hr = play();
    else
        target->BracketClose(m_nTargetBracketId);
    // Undone in the reverse order of their making: the bracket is closed by now, then the text
    // object goes, then the graphic state pushed first.
    target->TextObjectPop();
    target->GSParamsPop();
    // The pop brought the orientation back, unless the recording left it wrong. Set
    // without need, a recording canvas would record it, and its own playback would
    // then change its target's orientation.
    VARIANT_BOOL orientation = bottomUp;
    // Starts out equal to the saved flag, so a target that cannot answer is left alone.
    target->get_BottomUpPage(&orientation);
    if (orientation != bottomUp)
        target->put_BottomUpPage(bottomUp);
    target->put_SimpleTextFormatting(simpleText);
    // If the target had no list, the empty one stands in for null. If neither exists, the call is
    // left out.
    if (layerEffects || noEffects)
        target->put_LayerEffectList(layerEffects ? layerEffects.Get() : noEffects.Get());
    // Leaves the state as it is between playbacks: no bracket and no record bounds. The result
    // returned is that of the preparation or of the records, not of the restoring steps.
    m_nTargetBracketId = -1;
    state.recordBounds = DRect::Empty();
    return hr;
}

} // namespace ZNT::Recording
