// Clipping on the raster canvas: the core keeps the brackets and rectangles, the
// rasterizer keeps a stack of clip layers. A clipping draw turns drawn geometry into
// clip coverage; a clipping-state bracket saves the clip and restores it at its close.
//
// The save of a "keep" bracket (mode 3) is deferred: graphic states open one each, and
// most never change the clip, so the copy is made only when something is about to change
// it. Each entry remembers the rasterizer it saved on, so that a close pops exactly what
// was pushed, on the buffer where it was pushed.
#include "raster/RasterCanvas.h"

#include <KwCore/Status.h>
#include <ZNTErrors.h>

#include <algorithm>
#include <cmath>

namespace ZNT {

namespace {

// Bounds for scissor sides before they are cast to 32-bit integers. Casting a double outside the
// range of the integer type is undefined in C++, so the clamp has to come before the cast.
constexpr double kPixelLimit = 134217727.0;
// Beyond this radius plus width (pixels) a marker is drawn as a path.
constexpr double kLargestFastMarker = 16000.0;

// The switch over the mode in ClippingDrawOpenImpl has no default case and relies on this check to
// keep other values out. A new mode must be added here and in both switches that act on it.
bool IsValidClipCombineMode(tovuZNTClipCombineMode mode) noexcept
{
    switch (mode) {
    case tovuZNTClipCombineModeIntersect:
    case tovuZNTClipCombineModeUnion:
    case tovuZNTClipCombineModeXor:
    case tovuZNTClipCombineModeSubtract:
    case tovuZNTClipCombineModeReplace:
        return true;
    }
    return false;
}

// Takes a plain LONG, so any integer can arrive. A mode accepted here also needs a case in
// ApplyClipStateMode, which otherwise answers E_INVALIDARG and makes the open fail.
bool IsValidClippingStateMode(LONG mode) noexcept
{
    switch (mode) {
    case tovuZNTClippingStateNothingVisible:
    case tovuZNTClippingStateEverythingVisible:
    case tovuZNTClippingStateKeep:
    case tovuZNTClippingStateCutToActiveRect:
    case tovuZNTClippingStateNothingVisibleInside:
    case tovuZNTClippingStateEverythingVisibleInside:
        return true;
    }
    return false;
}

} // namespace

// Turns clip drawing on for the length of a block and puts it back at the end, on early returns
// too. Inside an open clipping draw the mode is already on, so the scope changes nothing and the
// draw stays open afterwards. It holds a reference, so the rasterizer must outlive it.
class ZNTRasterCanvas::ClipDrawScope
{
public:
    explicit ClipDrawScope(Raster::Rasterizer& rasterizer) noexcept
        : m_Rasterizer(rasterizer)
        , m_bWasOn(rasterizer.GetClipDrawMode() == 1)
    {
        if (!m_bWasOn)
            m_Rasterizer.SetClipDrawMode(true);
    }
    ~ClipDrawScope()
    {
        if (!m_bWasOn)
            m_Rasterizer.SetClipDrawMode(false);
    }
    // A copy would switch the mode off a second time, possibly while another scope still needs it.
    ClipDrawScope(const ClipDrawScope&) = delete;
    ClipDrawScope& operator=(const ClipDrawScope&) = delete;

private:
    Raster::Rasterizer& m_Rasterizer;
    bool m_bWasOn;
};

bool ZNTRasterCanvas::IsClippingOff() const noexcept
{
    // With the switch at 0 the clipping calls report success without touching the clip. Callers
    // test this before validating the mode, so an invalid mode also gets S_OK then.
    return GetProfilerSwitch(kClippingSwitch) == 0;
}

// ---- Scissor --------------------------------------------------------------------------

// The scissor is deliberately loose: one pixel more on the far sides and half a pixel
// round, so that geometry on the scissor's edge keeps its anti-aliased fringe.
void ZNTRasterCanvas::ApplyScissorRectImpl() noexcept
{
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return;
    // An empty scissor is passed as a zero rectangle by address, not as a null pointer.
    const Raster::PixelRect none{};
    Kestrum::DRect scissor = GetCurrentData()->effectiveScissor;
    if (scissor.IsEmpty()) {
        rasterizer->SetScissorRect(&none);
        return;
    }
    GetDeviceTransform().TransformRect(scissor);
    // Example in pixels: sides 11 to 20 become 11 to 21 here, then 10.5 to 21.5 below, and round
    // to 10 to 22. The far side thus gains two pixels and the near side one.
    scissor.xmax += 1.0;
    scissor.ymax += 1.0;
    if (!std::isnan(scissor.xmin)) {
        scissor.xmin -= 0.5;
        scissor.ymin -= 0.5;
        scissor.xmax += 0.5;
        scissor.ymax += 0.5;
    }
    // Written so that NaN sides give the empty scissor too.
    const auto inverted = [&] { return !(scissor.xmin <= scissor.xmax && scissor.ymin <= scissor.ymax); };
    if (inverted()) {
        rasterizer->SetScissorRect(&none);
        return;
    }
    // Clamping keeps the order of the sides, so a very large rectangle stays a valid one and
    // merely becomes smaller; infinite sides become finite.
    scissor.xmin = std::clamp(scissor.xmin, -kPixelLimit, kPixelLimit);
    scissor.ymin = std::clamp(scissor.ymin, -kPixelLimit, kPixelLimit);
    scissor.xmax = std::clamp(scissor.xmax, -kPixelLimit, kPixelLimit);
    scissor.ymax = std::clamp(scissor.ymax, -kPixelLimit, kPixelLimit);
    if (inverted()) {
        rasterizer->SetScissorRect(&none);
        return;
    }
    // nearbyint rounds halves to even in the default rounding mode.
    const Raster::PixelRect rect{static_cast<std::int32_t>(std::nearbyint(scissor.xmin)),
        static_cast<std::int32_t>(std::nearbyint(scissor.ymin)),
        static_cast<std::int32_t>(std::nearbyint(scissor.xmax)),
        static_cast<std::int32_t>(std::nearbyint(scissor.ymax))};
    rasterizer->SetScissorRect(&rect);
}

// ---- Combine modes and clipping draws ----------------------------------------------------

HRESULT ZNTRasterCanvas::SetClipCombineMode(tovuZNTClipCombineMode mode)
{
    if (AreResourcesFreed())
        return E_FAIL;
    if (IsClippingOff())
        return S_OK;
    if (!IsValidClipCombineMode(mode))
        return E_INVALIDARG;
    const EngineLock lock(*GetZNTEnginePtr());
    // The deferred copy must be taken before ResetClip below; made later, it would hold the
    // changed clip and the close of the bracket could not bring the old one back.
    RETURN_IF_FAILED(RealizeDelayedClipping());
    if (IsWireModeInt() || IsClippingDrawOpenInt() || IsEmptyIsolatedGroup())
        return S_FALSE;
    UpdateScissorRect();
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    const ClipDrawScope scope(*rasterizer);
    // The result is what combining the clip with an area that covers everything would give: union
    // and replace make all visible, xor inverts, subtract leaves nothing. Intersect would change
    // nothing, so it falls to the default and leaves the clip alone.
    switch (mode) {
    case tovuZNTClipCombineModeUnion:
    case tovuZNTClipCombineModeReplace:
        rasterizer->ResetClip(Raster::ResetClipOp::Visible);
        break;
    case tovuZNTClipCombineModeXor:
        rasterizer->ResetClip(Raster::ResetClipOp::Invert);
        break;
    case tovuZNTClipCombineModeSubtract:
        rasterizer->ResetClip(Raster::ResetClipOp::Invisible);
        break;
    default:
        break;
    }
    return S_OK;
}

HRESULT ZNTRasterCanvas::ClippingDrawOpenImpl(tovuZNTClipCombineMode mode) noexcept
{
    if (IsEmptyIsolatedGroup())
        return S_FALSE;
    UpdateScissorRect();
    // Pending state is applied even when clipping is switched off, because the test for that comes
    // after it.
    ApplyPendingRasterizerState(nullptr);
    if (IsClippingOff())
        return S_OK;
    if (!IsValidClipCombineMode(mode))
        return E_INVALIDARG;
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    // From here until the close, drawn geometry goes into the clip. Wire mode is turned off so
    // that shapes count with their area and not as thin lines; the close sets it again from the
    // canvas's own flag.
    rasterizer->SetClipDrawMode(true);
    rasterizer->SetWireMode(false);
    bool accepted = true;
    switch (mode) {
    case tovuZNTClipCombineModeIntersect:
        accepted = rasterizer->BeginClipIntersect(3);
        // Tells the close that an intersect layer was begun and has to be ended. The other modes
        // only set a combine operation and have nothing to end.
        m_bClipIntersectPending = accepted;
        break;
    case tovuZNTClipCombineModeUnion:
        accepted = rasterizer->SetClipCombine(Raster::ClipCombine::Add);
        break;
    case tovuZNTClipCombineModeXor:
        accepted = rasterizer->SetClipCombine(Raster::ClipCombine::Xor);
        break;
    case tovuZNTClipCombineModeSubtract:
        accepted = rasterizer->SetClipCombine(Raster::ClipCombine::Subtract);
        break;
    case tovuZNTClipCombineModeReplace:
        // Replace is built from two steps: empty the clip, then add the drawn shapes to it, so
        // what remains is exactly the new geometry.
        rasterizer->ResetClip(Raster::ResetClipOp::Invisible);
        accepted = rasterizer->SetClipCombine(Raster::ClipCombine::Add);
        break;
    }
    if (!accepted) {
        // The bracket does not open: the rasterizer draws pixels again.
        rasterizer->SetClipDrawMode(false);
        rasterizer->SetWireMode(IsWireModeInt());
        return ZNT_E_CLIP_RENDERING_FAILED;
    }
    // Recorded only once the rasterizer has accepted the mode, so a refused open leaves the former
    // value.
    m_ClipCombineMode = mode;
    return S_OK;
}

HRESULT ZNTRasterCanvas::ClippingDrawCloseImpl() noexcept
{
    if (IsClippingOff())
        return S_OK;
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    // The intersection is ended while clip drawing is still on, and the flag is cleared so that a
    // second close does not end it again.
    if (m_bClipIntersectPending) {
        rasterizer->EndClipIntersect(0, 0);
        m_bClipIntersectPending = false;
    }
    rasterizer->SetClipDrawMode(false);
    rasterizer->SetWireMode(IsWireModeInt());
    return S_OK;
}

// ---- Clipping states ----------------------------------------------------------------------

HRESULT ZNTRasterCanvas::ClippingStateOpenImpl(LONG mode, bool) noexcept
{
    if (IsClippingOff())
        return S_OK;
    if (!IsValidClippingStateMode(mode))
        return E_INVALIDARG;
    // The modes that alter the clip first make an enclosing deferred save real. Keep changes
    // nothing yet, and cutting to the active rectangle touches only the canvas extent, so both can
    // leave that save deferred.
    if (mode != tovuZNTClippingStateKeep && mode != tovuZNTClippingStateCutToActiveRect)
        RETURN_IF_FAILED(RealizeDelayedClipping());
    // The rectangles are copied before ApplyClipStateMode can change them; the close writes these
    // copies back.
    const auto& data = *GetCurrentData();
    ClipStateEntry entry;
    entry.scissor = data.scissor;
    entry.canvasExtent = data.canvasExtent;
    entry.activeRect = data.activeRect;
    entry.mode = mode;
    // The method is noexcept, so an exception from a growing vector would end the process if it
    // escaped; the guard turns the push into an HRESULT.
    RETURN_IF_FAILED(Kw::Guard([&] {
        m_ClipStates.push_back(entry);
        return S_OK;
    }));
    ScissorRectNeedsUpdate(true);
    if (mode == tovuZNTClippingStateKeep)
        return S_OK;
    // The other modes do their work at once, so RealizeDelayedClipping must not push a second
    // layer for this entry.
    m_ClipStates.back().pending = false;
    const HRESULT hr = ApplyClipStateMode(m_ClipStates.back());
    // The failing paths return before any rectangle is changed, so dropping the entry is enough.
    // S_FALSE is not a failure: the entry stays on the stack and its close still finds it.
    if (FAILED(hr))
        m_ClipStates.pop_back();
    return hr;
}

HRESULT ZNTRasterCanvas::ApplyClipStateMode(ClipStateEntry& entry) noexcept
{
    ApplyPendingRasterizerState(nullptr);
    // Nothing is pushed here, so savedOn stays unset and the close restores the rectangles without
    // popping a layer.
    if (IsEmptyIsolatedGroup())
        return S_FALSE;
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    const ClipDrawScope scope(*rasterizer);
    ScissorRectNeedsUpdate(true);
    auto& data = *GetCurrentData();
    switch (entry.mode) {
    case tovuZNTClippingStateNothingVisible:
    case tovuZNTClippingStateNothingVisibleInside:
        // The push has to come before the reset, since it is the saved layer that the close
        // returns to.
        rasterizer->PushClipState(entry.mode == tovuZNTClippingStateNothingVisibleInside);
        rasterizer->ResetClip(Raster::ResetClipOp::Invisible);
        data.scissor.SetEmpty();
        break;
    case tovuZNTClippingStateEverythingVisible: {
        rasterizer->PushClipState(false);
        rasterizer->ResetClip(Raster::ResetClipOp::Visible);
        double width = 0, height = 0;
        // Everything visible also widens the scissor to the whole page, lifting limits set by
        // outer brackets. The inside variant below leaves the scissor as it is.
        GetVirtualSize(&width, &height);
        data.scissor = {0, 0, width, height};
        break;
    }
    case tovuZNTClippingStateEverythingVisibleInside:
        rasterizer->PushClipState(true);
        rasterizer->ResetClip(Raster::ResetClipOp::Visible);
        break;
    case tovuZNTClippingStateKeep:
        rasterizer->PushClipStateCopy();
        break;
    case tovuZNTClippingStateCutToActiveRect:
        // Disjoint rectangles leave the extent empty.
        data.canvasExtent.Intersect(data.activeRect);
        // Returns without setting savedOn: this mode pushes no layer, so the close must pop none.
        return S_OK;
    default:
        return E_INVALIDARG;
    }
    entry.savedOn = rasterizer;
    return S_OK;
}

HRESULT ZNTRasterCanvas::RealizeDelayedClipping() noexcept
{
    if (m_ClipStates.empty())
        return S_OK;
    // The search starts at the innermost bracket and skips those that only cut the extent, as they
    // hold no clip layer. With Keep, Keep, Cut open, the second Keep gets the copy. The first
    // stays deferred: closing the second brings back the clip the first started with, so a copy
    // for it is needed only if the clip changes after that.
    auto entry = m_ClipStates.rbegin();
    while (entry->mode == tovuZNTClippingStateCutToActiveRect && std::next(entry) != m_ClipStates.rend())
        ++entry;
    if (!entry->pending)
        return S_OK;
    ApplyPendingRasterizerState(nullptr);
    // Cleared before the push, so an entry is copied at most once however often the clip changes
    // inside its bracket.
    entry->pending = false;
    if (IsEmptyIsolatedGroup())
        return S_FALSE;
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    ScissorRectNeedsUpdate(true);
    const ClipDrawScope scope(*rasterizer);
    rasterizer->PushClipStateCopy();
    entry->savedOn = rasterizer;
    return S_OK;
}

HRESULT ZNTRasterCanvas::ClippingStateCloseImpl() noexcept
{
    // A close without a matching open is accepted and does nothing.
    if (IsClippingOff() || m_ClipStates.empty())
        return S_OK;
    const ClipStateEntry entry = m_ClipStates.back();
    m_ClipStates.pop_back();
    auto& data = *GetCurrentData();
    data.scissor = entry.scissor;
    data.activeRect = entry.activeRect;
    data.canvasExtent = entry.canvasExtent;
    ScissorRectNeedsUpdate(true);
    // The pop goes to the rasterizer that took the save, which need not be the current one. The
    // rectangles are already back by now, so they are right even when the pop fails.
    if (entry.savedOn && !entry.savedOn->PopClipState())
        return E_OUTOFMEMORY;
    return S_OK;
}

// ---- Visibility queries -----------------------------------------------------------------

HRESULT ZNTRasterCanvas::GetMaxVisibilityQueryCount(LONG* count)
{
    RETURN_IF_NULL(count);
    *count = 0;
    if (AreResourcesFreed())
        return E_FAIL;
    if (IsEmptyIsolatedGroup())
        return S_FALSE;
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return E_FAIL;
    *count = static_cast<LONG>(std::min<std::uint32_t>(rasterizer->GetMaxQueryCount(), 65535));
    return S_OK;
}

// Ids run from 0 to the maximum count inclusive, so one slot more than the count is
// reserved; where the rasterizer has no room for it, the highest id is refused.
HRESULT ZNTRasterCanvas::QueryIdCheck(LONG id) const noexcept
{
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    const std::uint32_t maximum = std::min<std::uint32_t>(rasterizer->GetMaxQueryCount(), 65535);
    if (id < 0 || static_cast<std::uint32_t>(id) > maximum)
        return E_INVALIDARG;
    // With a count of 100, id 100 passes the range test, but slots is min(101, 100) = 100 and it
    // is refused. With a count of 70000 the maximum is 65535, slots is 65536, and id 65535 is
    // accepted.
    const std::uint32_t slots = std::min(maximum + 1, rasterizer->GetMaxQueryCount());
    if (static_cast<std::uint32_t>(id) >= slots)
        return E_INVALIDARG;
    return rasterizer->ReserveQueries(slots) ? S_OK : E_OUTOFMEMORY;
}

HRESULT ZNTRasterCanvas::LaunchRectVisibilityQuery(LONG id, Kestrum::DRect* rect)
{
    if (AreResourcesFreed())
        return E_FAIL;
    RETURN_IF_NULL(rect);
    const EngineLock lock(*GetZNTEnginePtr());
    RealizeTransform();
    UpdateScissorRect();
    ApplyPendingRasterizerState(nullptr);
    const HRESULT check = QueryIdCheck(id);
    // Compares with S_OK instead of testing for failure, so any other answer also stops before a
    // query is begun.
    if (check != S_OK)
        return check;
    auto* rasterizer = GetRasterizer();
    rasterizer->BeginQuery(static_cast<std::uint32_t>(id));
    rasterizer->SetTransform(&GetFullTransform());
    rasterizer->FillRect(rect);
    rasterizer->EndQuery();
    return S_OK;
}

HRESULT ZNTRasterCanvas::LaunchPathVisibilityQuery(LONG id, IZNTPath* path, tovuZNTPaintOp op)
{
    if (AreResourcesFreed())
        return E_FAIL;
    const EngineLock lock(*GetZNTEnginePtr());
    ApplyPendingRasterizerState(nullptr);
    const HRESULT check = QueryIdCheck(id);
    if (check != S_OK)
        return check;
    // The pointer is kept across DrawPath so that begin and end reach the same rasterizer. The
    // query is ended even if the drawing fails, and the drawing's result is returned.
    auto* rasterizer = GetRasterizer();
    rasterizer->BeginQuery(static_cast<std::uint32_t>(id));
    const HRESULT hr = DrawPath(path, op);
    // The drawing may have opened a group's buffer; the query ends where it began.
    rasterizer->EndQuery();
    return hr;
}

HRESULT ZNTRasterCanvas::GetVisibilityQueryResult(LONG id, VARIANT_BOOL wait, LONG* result)
{
    RETURN_IF_NULL(result);
    *result = -1;
    if (AreResourcesFreed())
        return E_FAIL;
    auto* rasterizer = GetRasterizer();
    std::uint32_t value = 0;
    // Without an answer the caller gets S_FALSE and a result of -1. Real counts are capped at the
    // largest LONG, so they cannot turn negative and be mistaken for it.
    if (!rasterizer || id < 0 || !rasterizer->GetQueryResult(&value, static_cast<std::uint32_t>(id), wait != 0))
        return S_FALSE;
    *result = static_cast<LONG>(std::min<std::uint32_t>(value, 0x7FFFFFFF));
    return S_OK;
}

// ---- Circular markers ---------------------------------------------------------------------

HRESULT ZNTRasterCanvas::DrawCircularMarker(Kestrum::DPoint* center, Kestrum::DPoint* offset, double radius,
    IZNTColor* fillColor, double outlineWidth, IZNTColor* outlineColor)
{
    if (AreResourcesFreed())
        return E_FAIL;
    RETURN_IF_NULL(center);
    // Written as a negated comparison so that a NaN radius is skipped along with zero and negative
    // ones.
    if (!(radius > 0.0) || !GetProfilerSwitch(kDrawSimplePathSwitch))
        return S_OK;
    const EngineLock lock(*GetZNTEnginePtr());
    RealizeTransform();
    UpdateScissorRect();
    const Kestrum::Transformation2D& toPixels = GetPDTransform();
    // The length of one row of the matrix is the scale in every direction only for a similarity,
    // which is tested below before the fast path uses it.
    const double scale = std::hypot(toPixels.a, toPixels.c);
    double r = radius * scale;
    double w = outlineWidth < 0 ? 1.0 : outlineWidth * scale;
    // A skewed or unevenly scaled transform would turn the circle into an ellipse, so it goes the
    // general way with the unscaled arguments. NaN sizes fail the comparison and go there too.
    if (!toPixels.IsSimilarity(1e-8) || !(r + w <= kLargestFastMarker))
        return ZNTCanvas::DrawCircularMarker(center, offset, radius, fillColor, outlineWidth, outlineColor);
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    if (!CanDrawPath())
        return S_OK;

    Kw::ComPtr<IZNTColor> fill(fillColor), outline(outlineColor);
    const bool wire = IsWireModeInt() && !IsClippingDrawOpenInt();
    if (wire) {
        // Wire mode draws every outline one pixel wide in the wire colour.
        fill.Reset();
        outline = GetStrokeSubstitutionColor() ? GetStrokeSubstitutionColor() : outlineColor;
        w = 1.0;
    }
    ApplyPendingRasterizerState(nullptr);
    if (CheckCancelInc(1))
        return ZNT_E_CANCELED;

    // The offset is added after the world transform and before the one to pixels, so world scaling
    // and rotation move the centre but leave the offset alone.
    Kestrum::DPoint placed = GetCurrentData()->world.Apply(*center);
    if (offset)
        placed = placed + *offset;
    placed = toPixels.Apply(placed);

    // Constructed before the first state change below, so its destructor runs on each later
    // return, including those for failed colours.
    const RestoreRasterizerState restore(*rasterizer);
    rasterizer->SetTexture(0, nullptr, nullptr);
    if (!wire && !IsClippingDrawOpenInt()) {
        rasterizer->SetComposeFunc(ComposeFuncOf(GetCurrentData()->blendingMode));
        if (IsColorSubstitutionInt()) {
            fill = GetFillSubstitutionColor();
            if (outline)
                outline = GetStrokeSubstitutionColor();
        }
        if (IsHaloModeInt()) {
            fill = GetHaloFillColor();
            // The halo is one filled disc that reaches past the outline. A stroke centred on the
            // edge adds half its width: r = 10, w = 4 and a halo of 3 pixels give 15. The outline
            // is then dropped, being covered by the disc.
            r += (outline ? w : 0.0) * 0.5 + GetHaloWidthInPageUnits() * scale;
            outline.Reset();
        }
    }
    // Bit 1 stands for the fill and bit 2 for an outline with some width, so 3 means both. It is
    // computed after the wire, substitution and halo changes, since those can add or remove either
    // colour.
    const int kind = (fill ? 1 : 0) | (outline && w != 0.0 ? 2 : 0);
    if (kind == 0)
        return S_OK;
    BYTE fillDevice[Raster::kDeviceColorBufferSize], outlineDevice[Raster::kDeviceColorBufferSize];
    MakeGreyDeviceColor(fillDevice, 0.0, 1.0);
    MakeGreyDeviceColor(outlineDevice, 0.0, 1.0);
    if (fill)
        RETURN_IF_FAILED(DeviceColorOf(fill.Get(), fillDevice));
    if (outline)
        RETURN_IF_FAILED(DeviceColorOf(outline.Get(), outlineDevice));
    rasterizer->SetColor(fillDevice);
    rasterizer->SetOutlineColor(outlineDevice);
    auto& current = CurrentRasterData();
    if (current.clearState == 2)
        current.clearState = 1;

    rasterizer->FlushPrimitives();
    if (!GetProfilerSwitch(kFillSwitch))
        return S_OK;
    const auto radiusF = static_cast<float>(r), widthF = static_cast<float>(w);
    if (kind == 1)
        rasterizer->FillCircle(placed, radiusF);
    else if (kind == 2)
        rasterizer->StrokeCircle(placed, radiusF, widthF);
    else
        rasterizer->FillStrokeCircle(placed, radiusF, widthF);
    return S_OK;
}

// ---- Virtual size ---------------------------------------------------------------------------

HRESULT ZNTRasterCanvas::SetVirtualSizeImpl(double width, double height) noexcept
{
    // The frame memory keeps its size: a larger page is walked in more tiles.
    const double columns = std::floor((std::nearbyint(width) - 1) / m_TileWidth) + 1;
    // Counts the tiles needed to cover the page, rounded up: with tiles of 256, a height of 256
    // gives floor(255 / 256) + 1 = 1 and 257 gives 2. The product is compared as a double, so it
    // cannot overflow before the test, and NaN sizes are refused.
    const double rows = std::floor((std::nearbyint(height) - 1) / m_TileHeight) + 1;
    if (!(std::nearbyint(width) >= 1.0 && std::nearbyint(height) >= 1.0) || columns * rows > 2147483647.0)
        return E_INVALIDARG;
    RETURN_IF_FAILED(ZNTCanvas::SetVirtualSizeImpl(width, height));
    // The grid is rebuilt only after the base class has accepted the new size, so a refused size
    // leaves the old grid in place.
    SetTileGrid(m_TileWidth, m_TileHeight);
    return S_OK;
}

} // namespace ZNT
