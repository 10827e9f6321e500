// Device modes of the raster canvas (z-buffer draw, first-win, overprint) and the
// rasterizer work that waits until something is really drawn.
//
// A z-buffer bracket that is opened and closed with nothing drawn costs no depth
// buffer at all: the depth clear runs before the first drawing inside it.
#include "raster/RasterCanvas.h"

#include <KwCore/Status.h>
#include <ZNTErrors.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace ZNT {

namespace {

// 65535 is the farthest depth: the initial current z and the clamp of larger values.
constexpr std::uint32_t kFarthestZ = 65535;
// The largest z reported to callers by get_MaxZValue, one below kFarthestZ. put_ZValue turns
// anything above it into 65535.
constexpr std::uint32_t kLargestHostZ = 65534;
constexpr std::uint32_t kDefaultZClear = 65534;

// While one of these brackets is open, a new z-buffer bracket is recorded but has no effect. The
// z-buffer kind is itself in the list, so a nested bracket does not clear the depth of the outer
// one.
constexpr std::uint32_t kModesExcludingZBuffer = tovuZNTBracketWireMode | tovuZNTBracketHaloMode
    | tovuZNTBracketColorSubstitution | tovuZNTBracketClippingDraw | tovuZNTBracketFirstWinMode
    | tovuZNTBracketZBufferDraw;

} // namespace

// With root set, the parent links are followed up to the outermost data, whose rasterizer holds
// the shared textures and the page frame; otherwise the current data's own is returned. Without
// current data the result is null, which callers have to test.
Raster::Rasterizer* ZNTRasterCanvas::GetRasterizer(bool root) const noexcept
{
    if (!GetCurrentData())
        return nullptr;
    const ZNTRasterCanvasData* data = &CurrentRasterData();
    while (root && data->parent)
        data = data->parent;
    return data->rasterizer;
}

// Fills the colour channels with one value, puts alpha after them and tells whether the colour is
// opaque once rounded. That answer depends on the precision: alpha 0.999 becomes 255 in 8 bits and
// counts as opaque, but 65469 in 16 bits and does not.
bool ZNTRasterCanvas::MakeGreyDeviceColor(
    BYTE (&buffer)[Raster::kDeviceColorBufferSize], double grey, double alpha) const noexcept
{
    std::memset(buffer, 0, sizeof buffer);
    const bool cmyk = m_RenderingType == tovuZNTColorSpaceTypeCMYK;
    // CMYK colours are ink amounts: white is no ink.
    const double value = std::clamp(cmyk ? 1.0 - grey : grey, 0.0, 1.0);
    alpha = std::clamp(alpha, 0.0, 1.0);
    const int colorChannels = cmyk ? 4 : 3;
    if (m_Precision == tovuZNTColorPrecisionType16bit) {
        const auto g = static_cast<std::uint16_t>(value * 65535 + 0.5);
        const auto a = static_cast<std::uint16_t>(alpha * 65535 + 0.5);
        for (int i = 0; i < colorChannels; ++i)
            std::memcpy(buffer + 2 * i, &g, 2);
        std::memcpy(buffer + 2 * colorChannels, &a, 2);
        if (cmyk)
            buffer[10] = 0xFF; // every process ink
        return a == 65535;
    }
    // Adding 0.5 rounds to the nearest step. Grey 0.25 on a CMYK canvas is ink 0.75, and 191.25 +
    // 0.5 is cut to 191 in all four channels.
    const auto g = static_cast<BYTE>(value * 255 + 0.5);
    const auto a = static_cast<BYTE>(alpha * 255 + 0.5);
    std::memset(buffer, g, static_cast<std::size_t>(colorChannels));
    buffer[colorChannels] = a;
    if (cmyk)
        buffer[5] = 0xFF;
    return a == 255;
}

void ZNTRasterCanvas::ApplyPendingRasterizerState(ZNTRasterCanvasData* data) noexcept
{
    if (!GetCurrentData())
        return;
    ZNTRasterCanvasData& target = data ? *data : CurrentRasterData();
    Raster::Rasterizer* rasterizer = target.rasterizer;
    if (!rasterizer)
        return;
    // The flag drops first and the clear then runs once, with the rectangle, value and z stored
    // while the bracket was waiting. The depth test is switched on last, when the buffer holds its
    // cleared values.
    if (target.zClearPending) {
        target.zClearPending = false;
        rasterizer->BeginZBuffer();
        rasterizer->SetZValue(target.currentZ);
        rasterizer->ClearZBuffer(&target.zClearRect, target.zClearValue);
        rasterizer->SetZTestMode(Raster::ZTestMode::LessEqual);
    }
    // The atomic count spares the usual draw from taking the mutex. It is changed only while the
    // mutex is held, so under the lock it agrees with the list.
    if (m_PendingTextureCount.load(std::memory_order_acquire) != 0) {
        const std::lock_guard lock(m_PendingTextureMutex);
        if (Raster::Rasterizer* root = GetRasterizer(true)) {
            for (const Raster::TextureHandle handle : m_PendingTextures)
                if (root->IsTextureValid(handle))
                    root->DeleteTexture(handle);
        }
        m_PendingTextures.clear();
        m_PendingTextureCount.store(0, std::memory_order_release);
    }
    // Only a caller that names the data has its scissor marked for renewal. DrawCompatibleImage
    // passes null, having updated the scissor just before.
    if (data)
        data->scissorNeedsUpdate = true;
}

// ---- Z-buffer draw ----------------------------------------------------------------------

HRESULT ZNTRasterCanvas::BracketOpenZBufferDraw(LONG clearZ, LONG* id)
{
    RETURN_IF_NULL(id);
    *id = -1;
    if (AreResourcesFreed())
        return E_FAIL;
    const EngineLock lock(*GetZNTEnginePtr());
    if (!PushBracketRecord(tovuZNTBracketZBufferDraw, id))
        return E_OUTOFMEMORY;
    // The record pushed above does not count as open yet, because AddOpenBracketKind runs only
    // near the end; a z-buffer bit found here belongs to an outer bracket. On S_FALSE the record
    // stays pushed and the id stays valid, so the caller can still close the bracket.
    LONG open = 0;
    QueryOpenBrackets(&open);
    if ((static_cast<std::uint32_t>(open) & kModesExcludingZBuffer) || IsEmptyIsolatedGroup())
        return S_FALSE;
    RealizeTransform();
    UpdateScissorRect();
    auto* rasterizer = GetRasterizer();
    if (!rasterizer) {
        PopBracketRecord();
        *id = -1;
        return E_FAIL;
    }
    auto& data = CurrentRasterData();
    // The scissor is stored now because the clear runs later, when the scissor may be a different
    // one. This is also why the transformation and scissor were brought up to date above.
    data.zClearRect = rasterizer->GetScissorRect();
    // A negative clearZ picks the default, so -1 gives 65534; larger values are capped, so 70000
    // gives 65535, and 100 stays 100.
    data.zClearValue = clearZ < 0 ? kDefaultZClear : std::min(static_cast<std::uint32_t>(clearZ), kFarthestZ);
    data.currentZ = kFarthestZ;
    data.zClearPending = true;
    AddOpenBracketKind(tovuZNTBracketZBufferDraw);
    BracketRecord(*id).inactive = 0;
    return S_OK;
}

void ZNTRasterCanvas::BracketZBufferDrawImpl() noexcept
{
    auto& data = CurrentRasterData();
    // A clear that is still waiting means the rasterizer never began its z-buffer, so dropping the
    // flag is all there is to close.
    if (data.zClearPending) {
        data.zClearPending = false;
        return;
    }
    if (data.rasterizer) {
        data.rasterizer->EndZBuffer();
        data.rasterizer->SetZTestMode(Raster::ZTestMode::Off);
    }
}

HRESULT ZNTRasterCanvas::put_ZValue(ULONG value)
{
    if (AreResourcesFreed())
        return E_FAIL;
    if (!IsZBufferDrawModeOpenInt())
        return S_FALSE;
    auto& data = CurrentRasterData();
    // Before the first drawing the value is only stored, and ApplyPendingRasterizerState hands it
    // over after BeginZBuffer. Later values go straight to the rasterizer.
    if (data.zClearPending) {
        data.currentZ = value > kLargestHostZ ? kFarthestZ : value;
        return S_OK;
    }
    if (!data.rasterizer)
        return NoRasterizer();
    data.rasterizer->SetZValue(std::min<std::uint32_t>(value, kFarthestZ));
    return S_OK;
}

HRESULT ZNTRasterCanvas::get_MaxZValue(ULONG* value)
{
    RETURN_IF_NULL(value);
    *value = kLargestHostZ;
    return S_OK;
}

// ---- First-win and overprint ------------------------------------------------------------------

HRESULT ZNTRasterCanvas::FirstWinModeOpenImpl() noexcept
{
    auto* rasterizer = GetRasterizer();
    if (IsEmptyIsolatedGroup() || !rasterizer)
        return S_FALSE;
    // The current raster data goes along with the bracket, and the close passes it too; the short
    // bracket around image tiles passes null at both ends.
    rasterizer->BeginFirstWinMode(&CurrentRasterData());
    return S_OK;
}

bool ZNTRasterCanvas::IsFirstWinModeOpenImpl() noexcept
{
    auto* rasterizer = GetRasterizer();
    return !IsEmptyIsolatedGroup() && rasterizer && rasterizer->GetFirstWinMode();
}

HRESULT ZNTRasterCanvas::FirstWinModeCloseImpl() noexcept
{
    auto* rasterizer = GetRasterizer();
    if (IsEmptyIsolatedGroup() || !rasterizer)
        return S_FALSE;
    rasterizer->EndFirstWinMode(&CurrentRasterData());
    return S_OK;
}

HRESULT ZNTRasterCanvas::BracketOverprintOpenImpl() noexcept
{
    auto* rasterizer = GetRasterizer();
    // Overprint is left alone when the canvas does not use spot colours. The close makes the same
    // tests, so a bracket that answered S_FALSE here has nothing to undo there.
    if (IsEmptyIsolatedGroup() || !m_bUseSpotColors || !rasterizer)
        return S_FALSE;
    rasterizer->SetOverprint(true);
    return S_OK;
}

HRESULT ZNTRasterCanvas::BracketOverprintCloseImpl() noexcept
{
    auto* rasterizer = GetRasterizer();
    if (IsEmptyIsolatedGroup() || !m_bUseSpotColors || !rasterizer)
        return S_FALSE;
    rasterizer->SetOverprint(false);
    return S_OK;
}

// ---- Material -------------------------------------------------------------------------

// A material bracket paints everything through the brush's texture: mode 1 mixes the
// texture over the paint by its alpha, the default multiplies the paint by it.
void ZNTRasterCanvas::QueueTextureForDeletion(Raster::TextureHandle handle) noexcept
{
    if (!handle)
        return;
    // Only the handle is noted here, under a lock that makes the call possible from another
    // thread. The texture itself is deleted by the next ApplyPendingRasterizerState, on the
    // drawing side.
    const std::lock_guard lock(m_PendingTextureMutex);
    try {
        m_PendingTextures.push_back(handle);
    } catch (const std::bad_alloc&) {
        return; // the texture lives on until the canvas goes
    }
    m_PendingTextureCount.fetch_add(1, std::memory_order_release);
}

HRESULT ZNTRasterCanvas::OpenMaterialModeImpl(IZNTTextureBrush* brush, tovuZNTMaterialMode mode) noexcept
{
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    auto& data = CurrentRasterData();
    // The texture state stays locked across binding and mode change and is released on success and
    // failure alike, so no return may be added in between.
    rasterizer->LockTextureState(true);
    // The material slot reads straight texels: the image is taken as it is.
    const HRESULT hr = BindTextureBrush(brush, true, -1, data.materialTexture);
    if (SUCCEEDED(hr)) {
        data.materialBrush = brush;
        // Stored as 2 for the mixing mode and 1 for every other mode, because 0 means that no
        // material is open.
        data.materialMode = mode == 1 ? 2 : 1;
        rasterizer->SetMaterialMode(data.materialMode);
    }
    rasterizer->LockTextureState(false);
    return hr;
}

HRESULT ZNTRasterCanvas::CloseMaterialModeImpl() noexcept
{
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    auto& data = CurrentRasterData();
    rasterizer->LockTextureState(true);
    // The slot is emptied before materialTexture lets go of its texture, so the rasterizer is not
    // left bound to it.
    rasterizer->SetTexture(0, nullptr, nullptr);
    rasterizer->SetMaterialMode(0);
    data.materialBrush = nullptr;
    data.materialMode = 0;
    data.materialTexture.Reset();
    rasterizer->LockTextureState(false);
    return S_OK;
}

} // namespace ZNT
