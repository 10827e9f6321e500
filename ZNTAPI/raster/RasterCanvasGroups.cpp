// Isolated groups: everything drawn inside one goes into a buffer of its own that is
// composed into the parent when the group closes, with the group's blending mode and
// opacity, after the canvas's layer effects. Group buffers come from a stack that
// keeps one free element above those in use, so reopening a group allocates nothing.
#include "raster/RasterCanvas.h"

#include <KwCore/Status.h>
#include <ZNTErrors.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace ZNT {

// Group blending modes and compose functions share their numbers but for overlay and
// screen, which the two enumerations order differently.
bool GroupBlendingModeToComposeFunc(tovuZNTGroupBlendingMode mode, enumComposeFunc& function) noexcept
{
    // Modes past VividLight are refused and leave function as it was. The final cast holds only
    // while both enumerations keep the same numbers, so a value inserted into one needs its
    // counterpart in the other.
    if (mode > tovuZNTGroupBlendingModeVividLight)
        return false;
    function = mode == tovuZNTGroupBlendingModeOverlay ? ComposeFuncOverlay
        : mode == tovuZNTGroupBlendingModeScreen       ? ComposeFuncScreen
                                                       : static_cast<enumComposeFunc>(mode);
    return true;
}

ZNTRasterCanvasData::~ZNTRasterCanvasData()
{
    // Destroying the data hands the buffer back to the stack. CreateNewGroupImpl sets both fields
    // after CreateGroupRasterizer has succeeded, so a group that failed before that has nothing to
    // release. Groups have to be destroyed innermost first, because the release acts on the top of
    // the stack.
    if (ownsGroupRasterizer && owningCanvas)
        owningCanvas->ReleaseGroupRasterizer();
}

HRESULT ZNTRasterCanvas::CreateGroupRasterizer(Raster::Rasterizer** rasterizer) noexcept
{
    *rasterizer = nullptr;
    if (!m_GroupStack.empty() && !m_GroupStack.back()->inUse) {
        m_GroupStack.back()->inUse = true;
        *rasterizer = m_GroupStack.back()->rasterizer.get();
        return S_OK;
    }
    return Kw::Guard([&]() -> HRESULT {
        auto element = std::make_unique<GroupElement>();
        // Each buffer has the size of the whole tile, whatever the group needs, so that a later
        // group of another size can reuse it. The factors are widened to size_t before the
        // multiplication, which keeps a large tile from overflowing int.
        element->pixels.resize(static_cast<std::size_t>(m_TileWidth) * static_cast<std::size_t>(m_TileHeight)
            * static_cast<std::size_t>(m_FrameBytesPerPixel));
        element->rasterizer
            = Raster::CreateRasterizer(element->pixels.data(), {m_TileWidth, m_TileHeight}, m_FrameBufferFormat);
        if (!element->rasterizer)
            return E_FAIL;
        if (auto* current = GetRasterizer()) {
            element->rasterizer->SetClearColorUsed(current->GetClearColorUsed());
            element->rasterizer->SetOption(current->GetOption());
        }
        element->inUse = true;
        *rasterizer = element->rasterizer.get();
        m_GroupStack.push_back(std::move(element));
        return S_OK;
    });
}

void ZNTRasterCanvas::ReleaseGroupRasterizer() noexcept
{
    // With A and B open, closing B marks it free and keeps it. Closing A then finds B free at the
    // back, drops it and marks A free instead. The free element is thus the last one, which is why
    // CreateGroupRasterizer looks only at the back.
    if (!m_GroupStack.empty() && !m_GroupStack.back()->inUse)
        m_GroupStack.pop_back();
    if (!m_GroupStack.empty())
        m_GroupStack.back()->inUse = false;
}

HRESULT ZNTRasterCanvas::CreateNewGroupImpl(ZNTCanvasDataBase** data, double) noexcept
{
    *data = nullptr;
    // A deferred clip save of the parent belongs on the parent's buffer: the group's
    // own clip changes would otherwise make it on the group's.
    RETURN_IF_FAILED(RealizeDelayedClipping());
    ApplyPendingRasterizerState(nullptr);
    auto* group = new (std::nothrow) ZNTRasterCanvasData;
    if (!group)
        return E_OUTOFMEMORY;
    std::unique_ptr<ZNTRasterCanvasData> owner(group);
    auto& current = CurrentRasterData();
    RETURN_IF_FAILED(group->Initialize(&current));
    group->parent = &current;

    Kestrum::DRect scissor;
    QueryScissorRect(&scissor);
    group->canvasExtent = scissor;
    // A group that can show nothing still succeeds, so the host may draw into it and close it as
    // usual. Groups opened inside an empty one are empty as well, through current.emptyGroup.
    if (scissor.IsEmpty() || IsClippingDrawOpenInt() || current.emptyGroup || !current.rasterizer) {
        group->emptyGroup = true;
        *data = owner.release();
        return S_OK;
    }
    SetTransformModified(kModifiedAll);
    group->transformModified = kModifiedAll;

    if (IsWireModeInt() || IsColorSubstitutionInt()) {
        // The group draws into its parent's buffer; only the clip is its own.
        group->rasterizer = current.rasterizer;
        // ownsGroupRasterizer is not set on this route; FinishGroupImpl goes by that flag when it
        // pops the clip pushed here and composes nothing.
        group->rasterizer->PushClipState(true);
        group->rasterizer->ResetClip(Raster::ResetClipOp::Visible);
        *data = owner.release();
        return S_OK;
    }

    Kestrum::DRect pixels = scissor;
    current.device.TransformRect(pixels);
    // The area is taken out to whole pixels. For xmin 10.7 and xmax 20.2 the origin is 10 and the
    // width 21 - 10 + 0.5, cut to 11 by the cast, which covers columns 10 to 20.
    const int x0 = static_cast<int>(std::trunc(pixels.xmin));
    const int y0 = static_cast<int>(std::trunc(pixels.ymin));
    group->originX = x0;
    group->originY = y0;
    group->groupWidth = static_cast<int>(std::ceil(pixels.xmax) - x0 + 0.5);
    group->groupHeight = static_cast<int>(std::ceil(pixels.ymax) - y0 + 0.5);
    // The shift puts the parent's pixel (x0, y0) at (0, 0) of the group's buffer. FinishGroupImpl
    // composes the buffer back at originX, originY, so the two must agree.
    group->device.tx -= x0;
    group->device.ty -= y0;

    Raster::Rasterizer* rasterizer = nullptr;
    RETURN_IF_FAILED(CreateGroupRasterizer(&rasterizer));
    group->rasterizer = rasterizer;
    group->owningCanvas = this;
    group->ownsGroupRasterizer = true;
    // The buffer may hold an earlier group's pixels: it starts transparent.
    const Raster::PixelRect whole{0, 0, m_TileWidth, m_TileHeight};
    // The scissor covers the whole tile for the clip reset and the clear, since an earlier group
    // may have painted more than this one's area; it is narrowed to that area afterwards.
    rasterizer->SetScissorRect(&whole);
    rasterizer->SetClipDrawMode(true);
    rasterizer->ResetClip(Raster::ResetClipOp::Visible);
    rasterizer->SetClipDrawMode(false);
    BYTE transparent[Raster::kDeviceColorBufferSize] = {};
    // The selector byte follows five channels of m_Precision bytes each: index 5 for one byte per
    // channel, 10 for two.
    if (m_RenderingType == tovuZNTColorSpaceTypeCMYK)
        transparent[5 * m_Precision] = 0xF0 | 0x0F; // the ink selector: every process ink
    rasterizer->ClearToColor(transparent);
    rasterizer->SetOverprint(false);
    const Raster::PixelRect area{0, 0, group->groupWidth, group->groupHeight};
    rasterizer->SetScissorRect(&area);
    group->scissorNeedsUpdate = true;
    // 2 marks a cleared buffer that nothing has been drawn into. Drawing turns it into 1, as
    // DrawRasterCanvas does, and FinishGroupImpl composes at 1 alone, so an untouched group leaves
    // its parent as it was.
    group->clearState = 2;
    *data = owner.release();
    return S_OK;
}

HRESULT ZNTRasterCanvas::FinishGroupImpl() noexcept
{
    auto& group = CurrentRasterData();
    if (!group.rasterizer || !group.parent)
        return S_OK;
    if (!group.ownsGroupRasterizer) {
        group.rasterizer->PopClipState();
        return S_OK;
    }
    group.rasterizer->SetTexture(0, nullptr, nullptr);
    // Queued drawing has to reach the group's buffer before the parent reads it as its compose
    // source.
    group.rasterizer->Flush();
    Raster::Rasterizer* parent = group.parent->rasterizer;
    HRESULT hr = S_OK;
    if (group.clearState == 1 && parent) {
        std::vector<Raster::LayerEffectRecord> effects;
        for (const auto& effect : group.groupEffects) {
            Raster::LayerEffectRecord record;
            record.type = static_cast<std::uint32_t>(effect.effect);
            record.value = effect.value;
            std::memcpy(&record.first, &effect.second, 4);
            std::memcpy(&record.second, &effect.third, 4);
            if (effect.shadowColor) {
                BYTE device[Raster::kDeviceColorBufferSize];
                if (SUCCEEDED(DeviceColorOf(effect.shadowColor.Get(), device)))
                    std::memcpy(record.color, device, sizeof record.color);
            }
            effects.push_back(record);
        }
        // The call is made for an empty list too, so that the effects of a group closed earlier do
        // not stay in force on the parent.
        parent->SetLayerEffects(effects);
        enumComposeFunc function = ComposeFuncOver;
        if (!GroupBlendingModeToComposeFunc(group.groupBlendingMode, function)) {
            hr = E_INVALIDARG;
        } else {
            const Raster::PixelPoint destination{group.originX, group.originY};
            const Raster::PixelRect source{0, 0, group.groupWidth, group.groupHeight};
            parent->SetComposeSource(group.rasterizer);
            if (!parent->ComposeFromSource(&destination, &source, function, static_cast<float>(group.groupOpacity)))
                hr = E_FAIL;
            // The source is detached at once because the group's rasterizer goes back to the stack
            // and may be cleared for another group.
            parent->SetComposeSource(nullptr);
        }
    }
    group.rasterizer->SetTexture(0, nullptr, nullptr);
    return hr;
}

} // namespace ZNT

namespace ZNT {

HRESULT ZNTRasterCanvas::DrawRasterCanvas(RECT* destination, IZNTRasterCanvas* source, LONG sourceX, LONG sourceY,
    tovuZNTGroupBlendingMode mode, double opacity)
{
    if (!source || !destination)
        return E_POINTER;
    if (AreResourcesFreed())
        return E_FAIL;
    enumComposeFunc function = ComposeFuncOver;
    // The range test is written so that a NaN opacity fails it as well.
    if (!GroupBlendingModeToComposeFunc(mode, function) || !(opacity >= 0.0 && opacity <= 1.0))
        return E_INVALIDARG;
    LONG* internal = nullptr;
    const auto canvas = Kw::QueryAs<IZNTCanvas2>(source);
    if (!canvas || FAILED(canvas->GetInternalData(&internal)) || !internal)
        return E_INVALIDARG;
    // GetInternalData has to hand out a ZNTCanvas pointer in the form of a LONG pointer; the
    // dynamic_cast then sorts out canvases that are not raster ones.
    auto* other = dynamic_cast<ZNTRasterCanvas*>(reinterpret_cast<ZNTCanvas*>(internal));
    if (!other)
        return E_INVALIDARG;
    if (other->AreResourcesFreed())
        return E_FAIL;
    // The rasterizer composes pixels of one layout only.
    const auto& mine = m_FrameBufferFormat;
    const auto& theirs = other->m_FrameBufferFormat;
    if (mine.model != theirs.model || mine.bytesPerChannel != theirs.bytesPerChannel
        || mine.colorChannels != theirs.colorChannels)
        return E_INVALIDARG;

    const EngineLock lock(*GetZNTEnginePtr());
    RealizeTransform();
    UpdateScissorRect();
    ApplyPendingRasterizerState(nullptr);
    const LONG width = destination->right - destination->left, height = destination->bottom - destination->top;
    if (IsColorSubstitutionInt() || IsClippingDrawOpenInt()) {
        // The composition becomes its destination rectangle, in device pixels.
        Kestrum::DRect box(destination->left, destination->top, destination->right, destination->bottom);
        if (width < 0 || height < 0)
            box.SetEmpty();
        auto& data = *GetCurrentData();
        const Kestrum::Transformation2D world = data.world, page = data.page;
        // With world and page set to identity the box is read as device pixels. Both are put back
        // before the result is returned, failed or not, and the cached transforms are recalculated
        // after each change so that they match.
        data.world = data.page = Kestrum::Transformation2D{};
        RecalcCachedTransforms(kModifiedAll);
        const HRESULT hr = DrawRectangle(&box, tovuZNTPaintOpFill);
        data.world = world;
        data.page = page;
        RecalcCachedTransforms(kModifiedAll);
        return hr;
    }
    auto* rasterizer = GetRasterizer();
    Raster::Rasterizer* from = other->GetRasterizer(true);
    if (!rasterizer)
        return NoRasterizer();
    // A canvas may be drawn onto itself as long as two different buffers are involved; composing a
    // buffer onto itself is refused.
    if (!from || (other == this && from == rasterizer))
        return E_INVALIDARG;
    if (width <= 0 || height <= 0)
        return S_OK;

    // Both rectangles are clipped: to the source's frame and to this buffer.
    const auto& sourceOffset = other->GetDeviceTransform();
    // The device offset turns canvas pixels into buffer pixels, which differ inside a group. The
    // sums are made in 64 bits so that coordinates near the limits of LONG do not overflow.
    std::int64_t sx = std::int64_t{sourceX} + static_cast<std::int64_t>(std::trunc(sourceOffset.tx));
    std::int64_t sy = std::int64_t{sourceY} + static_cast<std::int64_t>(std::trunc(sourceOffset.ty));
    std::int64_t dx = std::int64_t{destination->left} + static_cast<std::int64_t>(std::trunc(GetDeviceTransform().tx));
    std::int64_t dy = std::int64_t{destination->top} + static_cast<std::int64_t>(std::trunc(GetDeviceTransform().ty));
    std::int64_t w = width, h = height;
    const auto clip = [&](std::int64_t& s, std::int64_t& d, std::int64_t& extent, std::int64_t sourceLimit,
                          std::int64_t destinationLimit) {
        // Both rectangles move together, so their pixels stay paired. With s -3, d 5, extent 10, a
        // source of 100 and a destination of 12, lead is 3: s becomes 0, d 8 and extent 7, then 12
        // - 8 cuts it to 4.
        const std::int64_t lead = std::max({std::int64_t{0}, -s, -d});
        s += lead;
        d += lead;
        extent -= lead;
        extent = std::min({extent, sourceLimit - s, destinationLimit - d});
    };
    const Raster::PixelSize sourceSize = from->GetSize(), destinationSize = rasterizer->GetSize();
    clip(sx, dx, w, sourceSize.cx, destinationSize.cx);
    clip(sy, dy, h, sourceSize.cy, destinationSize.cy);
    if (w <= 0 || h <= 0)
        return S_OK;
    auto& current = CurrentRasterData();
    if (current.clearState == 2)
        current.clearState = 1;
    // After clipping, the values lie within the two buffers, so the casts back to 32 bits lose
    // nothing.
    const Raster::PixelPoint point{static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy)};
    const Raster::PixelRect rect{static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy),
        static_cast<std::int32_t>(sx + w), static_cast<std::int32_t>(sy + h)};
    from->Flush();
    rasterizer->SetComposeSource(from);
    const bool composed = rasterizer->ComposeFromSource(&point, &rect, function, static_cast<float>(opacity));
    rasterizer->SetComposeSource(nullptr);
    return composed ? S_OK : E_FAIL;
}

} // namespace ZNT
