// From a draw call to the rasterizer: paths are flattened in page units, filled
// with the world-to-pixel transformation (or the identity once clipped in pixels),
// and widened into triangles or drawn as one-pixel polylines when thin.
#include "raster/RasterCanvas.h"

#include "color/ColorObjectBase.h"
#include "raster/StrokeOutline.h"
#include "raster/TextureBrush.h"
#include "raster/TriangleProcessors.h"

#include <Kestrum/Algorithms.h>
#include <Kestrum/TriangleList.h>
#include <KwCore/Status.h>
#include <ZNTErrors.h>
#include <ZNTGeometry.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

namespace ZNT {

namespace {

// Device bounds beyond this are clipped in pixels before they reach the rasterizer.
constexpr double kOutOfRange = 134217727.0;
// FillPath and StrokePath both clip against this rectangle, after moving the geometry into pixels.
// The limit matches the test in IsOutOfRange, so a path is clipped exactly when its device bounds
// failed that test.
const Kestrum::DRect kOutOfRangeClip(-kOutOfRange, -kOutOfRange, kOutOfRange, kOutOfRange);

// Expects bounds in device pixels. One edge beyond the limit is enough, and a coordinate exactly
// at the limit still counts as in range. Empty bounds are answered first because their coordinates
// say nothing about where geometry lies.
bool IsOutOfRange(const Kestrum::DRect& bounds) noexcept
{
    if (bounds.IsEmpty())
        return false;
    return std::fabs(bounds.xmin) > kOutOfRange || std::fabs(bounds.ymin) > kOutOfRange
        || std::fabs(bounds.xmax) > kOutOfRange || std::fabs(bounds.ymax) > kOutOfRange;
}

// Maps a vector, not a point: the translation is left out, so the result depends on scale,
// rotation and shear alone. The length stays squared to spare a square root, and callers compare
// it with squared thresholds. With a = d = 2 and b = c = 0, the vector (0.5, 0) maps to (1, 0) and
// gives 1.
double SquaredImageLength(const Kestrum::Transformation2D& t, double x, double y) noexcept
{
    const double dx = t.a * x + t.b * y;
    const double dy = t.c * x + t.d * y;
    return dx * dx + dy * dy;
}

} // namespace

// The compose function of each blending mode, by name.
enumComposeFunc ComposeFuncOf(tovuZNTBlendingMode mode) noexcept
{
    // Indexed directly by the numeric value of the blending mode, so the order here must follow
    // the enumeration. A new mode needs its entry at the matching position, or the later modes
    // compose with the wrong function.
    static constexpr enumComposeFunc kTable[] = {
        ComposeFuncCopy,
        ComposeFuncOver,
        ComposeFuncMultiply,
        ComposeFuncErase,
        ComposeFuncXor,
        ComposeFuncScreen,
        ComposeFuncOverlay,
        ComposeFuncDarken,
        ComposeFuncLighten,
        ComposeFuncColorDodge,
        ComposeFuncColorBurn,
        ComposeFuncHardLight,
        ComposeFuncSoftLight,
        ComposeFuncDifference,
        ComposeFuncExclusion,
        ComposeFuncHue,
        ComposeFuncSaturation,
        ComposeFuncColor,
        ComposeFuncLuminosity,
        ComposeFuncAdd,
        ComposeFuncLinearBurn,
        ComposeFuncLinearLight,
        ComposeFuncPinLight,
        ComposeFuncVividLight,
    };
    // A mode past the end of the table falls back to plain over-compositing instead of reading
    // outside the array.
    return mode < std::size(kTable) ? kTable[mode] : ComposeFuncOver;
}

// ---- Paint ---------------------------------------------------------------------------

HRESULT ZNTRasterCanvas::DeviceColorOf(IZNTColor* color, BYTE (&buffer)[Raster::kDeviceColorBufferSize]) noexcept
{
    if (AreResourcesFreed())
        return E_FAIL;
    tovuZNTColorSpaceType type = tovuZNTColorSpaceTypeRGB;
    if (SUCCEEDED(color->get_ColorSpaceType(&type)) && type == tovuZNTColorSpaceTypeSpot)
        return SpotDeviceColor(color, buffer);
    const auto& state = *GetCurrentData();
    // The target is refreshed on each call because intent and black point compensation belong to
    // the current graphics state, which may have changed since the last colour was realised.
    m_ColorTarget.intent = state.renderingIntent;
    m_ColorTarget.blackPointCompensation = state.blackPointCompensation;
    LONG count = 0;
    // The buffer is larger than some device colours need, so it is cleared first and the unused
    // tail holds zeros.
    std::memset(buffer, 0, sizeof buffer);
    return ZntColor::RealizeColor(color, m_ColorTarget, sizeof buffer, buffer, &count);
}

namespace {

// Where the alpha of a device colour lies: RGB after three channels, CMYK after four.
std::size_t AlphaOffset(tovuZNTColorSpaceType model, tovuZNTColorPrecisionType precision) noexcept
{
    // The precision value is used as the number of bytes per channel. With one byte per channel
    // RGB alpha sits at offset 3, and with two bytes per channel CMYK alpha sits at offset 8.
    return static_cast<std::size_t>(model == tovuZNTColorSpaceTypeCMYK ? 4 : 3) * precision;
}

} // namespace

// Turns the current fill or stroke into rasterizer state: compose function first, then either a
// bound texture or a flat device colour. needsNoOverlap tells the caller whether painting a pixel
// twice would show, so that it can open a first-win bracket. opacity, when given, scales the alpha
// of a flat colour; a texture brush ignores it. Callers create their RestoreRasterizerState before
// calling this.
HRESULT ZNTRasterCanvas::RealizePaint(PaintKind kind, bool* needsNoOverlap, const double* opacity) noexcept
{
    // Set before the first return, so a caller that reads the flag after an early success, such as
    // a draw into the clip, sees false.
    if (needsNoOverlap)
        *needsNoOverlap = false;
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    // Must run before the state's fill or stroke is read below.
    RETURN_IF_FAILED(kind == PaintKind::Fill ? InitializeFill() : InitializeStroke());
    // Geometry drawn into the clip has no paint.
    if (IsClippingDrawOpenInt())
        return S_OK;
    auto& data = *GetCurrentData();
    const tovuZNTBlendingMode mode = data.blendingMode;
    rasterizer->SetComposeFunc(ComposeFuncOf(mode));
    BYTE device[Raster::kDeviceColorBufferSize];
    // The fallback paint: it stays in use when neither the substitution nor the draw properties
    // supply a colour object, since the block that overwrites it is then skipped.
    MakeGreyDeviceColor(device, 0.0, 1.0);

    // Held by the draw properties or the canvas for the whole realisation.
    IZNTColor* color = nullptr;
    if (IsColorSubstitutionInt()) {
        // Glyphs of a text object (paint word 1) are filled in the wire's line colour:
        // the wire's own fill colour is transparent.
        const bool wireGlyphs = IsWireModeInt() && GetTextDrawingState() == tovuZNTPaintOpFill;
        color = kind == PaintKind::Fill && !wireGlyphs ? GetFillSubstitutionColor() : GetStrokeSubstitutionColor();
    } else {
        const ZNTDrawProperties* properties = kind == PaintKind::Fill
            ? static_cast<const ZNTDrawProperties*>(data.fill)
            : static_cast<const ZNTDrawProperties*>(data.stroke);
        if (!properties)
            return E_OUTOFMEMORY;
        switch (properties->GetFillType()) {
        case tovuZNTFillTypeColor:
            color = properties->GetColorUnsafe();
            break;
        case tovuZNTFillTypeBrush:
            if (const auto brush = Kw::QueryAs<IZNTBrush>(properties->GetBrushUnsafe())) {
                LONG type = -1;
                RETURN_IF_FAILED(brush->get_BrushType(&type));
                // Only texture brushes paint on this canvas.
                if (type != 0)
                    return S_OK;
                // The texture is kept in m_PaintTexture, the same member that the fill and stroke
                // routines hand to RestoreRasterizerState.
                RETURN_IF_FAILED(RealizeTextureBrush(brush.Get()));
                if (needsNoOverlap)
                    *needsNoOverlap = mode >= tovuZNTBlendingModeNormal;
                // This branch returns before the shared ending of the function, so it has to mark
                // the current group as drawn into itself.
                auto& current = CurrentRasterData();
                if (current.clearState == 2)
                    current.clearState = 1;
                return S_OK;
            }
            break;
        default:
            return S_OK;
        }
    }

    // The answer for a paint without a colour object: the fallback is opaque, so overlaps matter
    // only in modes beyond normal.
    bool blends = mode > tovuZNTBlendingModeNormal;
    if (color) {
        RETURN_IF_FAILED(DeviceColorOf(color, device));
        unsigned short alpha = 0xFFFF;
        RETURN_IF_FAILED(color->get_Alpha16(&alpha));
        BYTE* alphaBytes = device + AlphaOffset(m_RenderingType, m_Precision);
        // Alpha is scaled in the device buffer, after colour conversion, and rounded to nearest.
        // For 8 bits, 255 at opacity 0.5 gives trunc(128.0) = 128. The 16-bit value goes through
        // memcpy because its place in a byte buffer need not be aligned.
        if (opacity && m_Precision == tovuZNTColorPrecisionType16bit) {
            std::uint16_t value = 0;
            std::memcpy(&value, alphaBytes, 2);
            value = static_cast<std::uint16_t>(std::clamp(std::trunc(value * *opacity + 0.5), 0.0, 65535.0));
            std::memcpy(alphaBytes, &value, 2);
            alpha = value;
        } else if (opacity) {
            *alphaBytes = static_cast<BYTE>(std::clamp(std::trunc(*alphaBytes * *opacity + 0.5), 0.0, 255.0));
            // Multiplying by 257 widens 8 bits to 16 so that both ends match: 255 becomes 65535
            // and still passes the opaque test below, while 128 becomes 32896.
            alpha = static_cast<unsigned short>(*alphaBytes * 257);
        }
        // Copy never blends, normal blends only when alpha is below full, and the other modes
        // depend on what is underneath even when the colour is opaque. The alpha tested is the
        // scaled one, so an opaque colour on a thin hairline counts as blending.
        blends = mode == tovuZNTBlendingModeCopy ? false : mode == tovuZNTBlendingModeNormal ? alpha != 0xFFFF : true;
    }
    if (needsNoOverlap)
        *needsNoOverlap = blends;
    // A texture left bound by an earlier paint would otherwise take part in this flat fill, so it
    // is unbound before the colour is set.
    rasterizer->SetTexture(0, nullptr, nullptr);
    rasterizer->SetColor(device);
    // Something is drawn into the current group: it will be composed when it closes.
    auto& current = CurrentRasterData();
    if (current.clearState == 2)
        current.clearState = 1;
    return S_OK;
}

HRESULT ZNTRasterCanvas::RealizeTextureBrush(IZNTBrush* brush) noexcept
{
    // An interface that is not a raster texture brush yields option -1 here; BindTextureBrush
    // repeats the lookup and turns that case into E_NOTIMPL.
    auto* textureBrush = ZNTRasterTextureBrush::FromInterface(brush);
    return BindTextureBrush(brush, false, textureBrush ? textureBrush->TextureOption() : -1, m_PaintTexture);
}

HRESULT ZNTRasterCanvas::BindTextureBrush(IZNTBrush* brush, bool asIs, long option, RasterTextureRef& texture) noexcept
{
    // The old reference is dropped before anything can fail, so after an error the caller holds no
    // texture instead of a stale one.
    texture.Reset();
    auto* textureBrush = ZNTRasterTextureBrush::FromInterface(brush);
    if (!GetRasterizer() || !textureBrush)
        return E_NOTIMPL;
    return textureBrush->RealizeTexture(*this, asIs, option, &texture, nullptr);
}

// A cheap estimate made before the paint is realised. It looks at the properties alone and ignores
// the blending mode, unlike the flag from RealizePaint. A brush counts as translucent without a
// look at its texels, and a failed query counts as opaque. Draws into the clip have no paint, so
// they answer false.
bool ZNTRasterCanvas::IsTranslucentPaint(IZNTDrawProperties* properties) const noexcept
{
    if (IsClippingDrawOpenInt() || !properties)
        return false;
    tovuZNTFillType type = tovuZNTFillTypeColor;
    if (FAILED(properties->get_Type(&type)))
        return false;
    if (type == tovuZNTFillTypeBrush)
        return true;
    if (type != tovuZNTFillTypeColor)
        return false;
    Kw::ComPtr<IZNTColor> color;
    BYTE alpha = 255;
    return SUCCEEDED(properties->get_Color(color.Put())) && color && SUCCEEDED(color->get_Alpha8(&alpha))
        && alpha != 255;
}

// Sets the paint straight into the rasterizer, so there is no realised object to hand out and the
// out parameter is null on success as well as on failure. RealizeFillImpl follows the same rule.
HRESULT ZNTRasterCanvas::RealizeStrokeImpl(RefObject** realized) noexcept
{
    if (realized)
        *realized = nullptr;
    return RealizePaint(PaintKind::Stroke);
}

HRESULT ZNTRasterCanvas::RealizeFillImpl(RefObject** realized) noexcept
{
    if (realized)
        *realized = nullptr;
    return RealizePaint(PaintKind::Fill);
}

// ---- Entry points --------------------------------------------------------------------

HRESULT ZNTRasterCanvas::DrawPath(IZNTPath* path, tovuZNTPaintOp op)
{
    if (AreResourcesFreed())
        return E_FAIL;
    if (!path)
        return S_OK;
    if (CheckCancelInc(1))
        return ZNT_E_CANCELED;
    // Transforms and scissor are brought up to date before the visibility check, which judges the
    // path by its place on the device.
    RealizeTransform();
    UpdateScissorRect();
    std::uint32_t paintOp = static_cast<std::uint32_t>(op);
    // The operation bits are held in a local variable and tested again afterwards, so a fill or
    // stroke found to be invisible can be dropped on its own. The bounds stored here serve twice:
    // for the out-of-range test below, and later in CheckThinLinePen, which compares them with the
    // pen width.
    RETURN_IF_FAILED(CheckOperationVisibility(path, paintOp, &m_LastPathBounds));
    if (!(paintOp & (tovuZNTPaintOpFill | tovuZNTPaintOpStroke)))
        return S_OK;
    if (!CanDrawPath())
        return S_OK;
    const bool outOfRange = IsOutOfRange(m_LastPathBounds);

    const EngineLock lock(*GetZNTEnginePtr());
    if (!GetRasterizer())
        return NoRasterizer();
    ApplyPendingRasterizerState(nullptr);
    auto access = Kw::QueryAs<IZNTSimplePathAccess>(path);
    if (!access)
        return E_INVALIDARG;
    // Simple is the default, so a path whose representation cannot be read takes the general
    // route.
    tovuZNTPathRepresentation representation = tovuZNTPathRepresentationSimple;
    path->get_Representation(&representation);
    return Kw::Guard([&]() -> HRESULT {
        if (representation == tovuZNTPathRepresentationLinear) {
            Kestrum::LinearPath* store = nullptr;
            RETURN_IF_FAILED(access->GetLinearPath(&store));
            return store ? DrawLinearPath(*store, paintOp, outOfRange) : E_FAIL;
        }
        Kestrum::SimplePath* store = nullptr;
        RETURN_IF_FAILED(access->GetSimplePath(&store));
        return store ? DrawSimplePath(*store, paintOp, outOfRange) : E_FAIL;
    });
}

// Paints fills of all members before the strokes, each in a pass of its own, so strokes end up on
// top. A failed fill pass stops the call before the stroke pass.
HRESULT ZNTRasterCanvas::DrawMultiPath(IZNTMultiPath* multiPath, tovuZNTPaintOp op)
{
    if (AreResourcesFreed())
        return E_FAIL;
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    // Translucent member paths must not paint their overlaps twice.
    const auto drawAll = [&](bool fill) -> HRESULT {
        RETURN_IF_FAILED(fill ? InitializeFill() : InitializeStroke());
        auto& data = *GetCurrentData();
        IZNTDrawProperties* properties = fill ? static_cast<IZNTDrawProperties*>(static_cast<IZNTFill*>(data.fill))
                                              : static_cast<IZNTDrawProperties*>(static_cast<IZNTStroke*>(data.stroke));
        // A bracket is opened only if none is active, because an outer caller's bracket already
        // covers these paths and must not be ended here.
        const bool firstWin = !rasterizer->GetFirstWinMode() && IsTranslucentPaint(properties);
        if (firstWin)
            rasterizer->BeginFirstWinMode(this);
        // The result is kept instead of returned at once, so that the first-win bracket is closed
        // on failure too.
        const HRESULT hr = fill ? FillMultiPath(multiPath) : StrokeMultiPath(multiPath);
        if (firstWin)
            rasterizer->EndFirstWinMode(this);
        return hr;
    };
    if (op & tovuZNTPaintOpFill)
        RETURN_IF_FAILED(drawAll(true));
    if (op & tovuZNTPaintOpStroke)
        return drawAll(false);
    return S_OK;
}

// Draws a triangle list, strip or fan with the current fill, either in one flat paint or with one
// intensity per triangle. With valueCount zero the values are ignored; otherwise the array must
// hold at least valueCount entries. Wire mode draws nothing here and reports success.
HRESULT ZNTRasterCanvas::FillTriangles(
    tovuZNTTriangleType type, LONG count, Kestrum::DPoint* points, LONG valueCount, float* values)
{
    if (AreResourcesFreed())
        return E_FAIL;
    if (count == 0)
        return S_OK;
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    RETURN_IF_FAILED(CheckDrawTriangles(type, count, points));
    if (valueCount < 0 || (valueCount > 0 && !values))
        return E_INVALIDARG;
    if (IsWireModeInt())
        return S_OK;
    RealizeTransform();
    UpdateScissorRect();
    Kestrum::DRect bounds;
    // The bounds are taken in world units and moved to pixels for comparison with the scissor.
    // Triangles wholly outside it leave before any paint is realised, so the state of the current
    // group is not touched.
    bounds.SetFromPoints(points, count);
    GetWPTransform().TransformRect(bounds);
    if (bounds.IsEmpty() || !bounds.Intersect(GetCurrentData()->effectiveScissor))
        return S_OK;

    ApplyPendingRasterizerState(nullptr);
    const RestoreRasterizerState restore(*rasterizer, &m_PaintTexture);
    bool needsFirstWin = false;
    RETURN_IF_FAILED(RealizePaint(PaintKind::Fill, &needsFirstWin));
    if (!GetProfilerSwitch(kFillSwitch))
        return S_OK;
    rasterizer->SetTransform(&GetFullTransform());
    // Neighbouring triangles may overlap, and a translucent paint would then blend twice. The
    // bracket is opened after the paint is known and closed at the end, with no return in between;
    // a return added there would leave it open.
    const bool beginFirstWin = needsFirstWin && !rasterizer->GetFirstWinMode();
    if (beginFirstWin)
        rasterizer->BeginFirstWinMode(this);
    const auto n = static_cast<std::uint32_t>(count);
    if (valueCount == 0) {
        switch (type) {
        case tovuZNTTriangleTypeList:
            rasterizer->FillTriangleList(points, n);
            break;
        case tovuZNTTriangleTypeStrip:
            rasterizer->FillTriangleStrip(points, n);
            break;
        default:
            rasterizer->FillTriangleFan(points, n);
            break;
        }
    } else {
        // One intensity per triangle; the last one serves the triangles beyond the values.
        BYTE base[Raster::kDeviceColorBufferSize] = {};
        // The realised colour is read back as the base, and each triangle is shaded from this
        // base, not from its predecessor, so intensities do not build up from one triangle to the
        // next.
        rasterizer->GetCurrentColor(base);
        // Seven points make 2 triangles as a list, with the last point unused, and 5 as a strip or
        // fan. The subtraction is unsigned, so n must be at least 2 here.
        const std::uint32_t triangles = type == tovuZNTTriangleTypeList ? n / 3 : n - 2;
        for (std::uint32_t i = 0; i < triangles; ++i) {
            // With 2 values and 5 triangles, the indices used are 0, 1, 1, 1, 1.
            const float value = values[std::min<std::uint32_t>(i, static_cast<std::uint32_t>(valueCount) - 1)];
            BYTE shaded[Raster::kDeviceColorBufferSize] = {};
            ApplyIntensityToRealizedColor(base, shaded, value, m_RenderingType, m_Precision);
            rasterizer->SetColor(shaded);
            Kestrum::DPoint triangle[3];
            if (type == tovuZNTTriangleTypeList)
                triangle[0] = points[3 * i], triangle[1] = points[3 * i + 1], triangle[2] = points[3 * i + 2];
            else if (type == tovuZNTTriangleTypeStrip)
                triangle[0] = points[i], triangle[1] = points[i + 1], triangle[2] = points[i + 2];
            else
                triangle[0] = points[0], triangle[1] = points[i + 1], triangle[2] = points[i + 2];
            // Each triangle is sent as a list of its own, because the colour changes between
            // triangles and a strip or fan call would take a single colour.
            rasterizer->FillTriangleList(triangle, 3);
        }
    }
    if (beginFirstWin)
        rasterizer->EndFirstWinMode(this);
    return S_OK;
}

// ---- The pipeline --------------------------------------------------------------------

HRESULT ZNTRasterCanvas::DrawSimplePath(Kestrum::SimplePath& path, std::uint32_t paintOp, bool outOfRange) noexcept
{
    if (!GetProfilerSwitch(kDrawSimplePathSwitch))
        return S_OK;
    Kestrum::SimplePath working(path.ForceGetPathElementAllocatorPtr());
    const bool fill = paintOp & tovuZNTPaintOpFill;
    const bool stroke = paintOp & tovuZNTPaintOpStroke;
    const double tolerance = GetFlattenError(0);
    if (path.HasCurves()) {
        path.CopyTo(working);
        if (working.NotEnoughMemory())
            return E_OUTOFMEMORY;
        // Moving to page units before flattening makes the tolerance a page distance, so the
        // smoothness of a curve does not depend on the scale of the world transformation.
        working.Transform(GetCurrentData()->world);
        RETURN_IF_FAILED(working.FlattenPath(tolerance, true, !fill, false));
    }
    if (fill) {
        if (path.HasCurves()) {
            // The flattened copy is in page units: fill it with the page-to-pixel transformation.
            const Kestrum::Transformation2D world = GetCurrentData()->world;
            // The points already contain the world transformation, and leaving it in the state
            // would apply it twice. With the identity in its place, the full transformation goes
            // from page to pixel. The cached transforms must be recomputed after each change, or
            // the fill would still use the old product.
            GetCurrentData()->world = Kestrum::Transformation2D{};
            RecalcCachedTransforms(kModifiedWorld);
            const HRESULT hr = FillPath(working, outOfRange);
            // The world transformation is put back before the result is examined, so a failed fill
            // does not leave the canvas with the identity.
            GetCurrentData()->world = world;
            RecalcCachedTransforms(kModifiedWorld);
            RETURN_IF_FAILED(hr);
        } else {
            RETURN_IF_FAILED(FillPath(path, outOfRange));
        }
    }
    if (!stroke)
        return S_OK;
    // The stroke may change what it strokes (offsets, the out-of-range clip); a plain stroke
    // of a polygon in world units that are pixels reads it only, and needs no copy.
    const bool readOnly = !GetDrawTimeValues().strokeHasExtPropOrTemplate && !outOfRange;
    if (!path.HasCurves() && readOnly && GetCurrentData()->world.IsIdentity())
        return StrokePath(path, outOfRange);
    if (!path.HasCurves()) {
        path.CopyTo(working);
        if (working.NotEnoughMemory())
            return E_OUTOFMEMORY;
        // The polygon has no curves, so it was filled straight from world units. The copy is made
        // only now, when a stroke needs page units or is going to modify the points.
        working.Transform(GetCurrentData()->world);
    }
    // A copy flattened for the fill was made with the third argument false. The stroke wants the
    // pass with true, which a stroke without a fill has already had.
    if (fill)
        RETURN_IF_FAILED(working.FlattenPath(tolerance, true, true, false));
    return StrokePath(working, outOfRange);
}

// Fills directly from the linear store when no effect or out-of-range clip is needed, and takes
// the fill bit out so that DrawSimplePath does not paint it a second time. What remains is done on
// a simple-path copy.
HRESULT ZNTRasterCanvas::DrawLinearPath(Kestrum::LinearPath& path, std::uint32_t paintOp, bool outOfRange) noexcept
{
    if (!GetProfilerSwitch(kDrawSimplePathSwitch))
        return S_OK;
    if ((paintOp & tovuZNTPaintOpFill) && !GetDrawTimeValues().fillHasEffect && !outOfRange) {
        RETURN_IF_FAILED(FillLinearPathInt(path));
        paintOp &= ~static_cast<std::uint32_t>(tovuZNTPaintOpFill);
    }
    if (!paintOp)
        return S_OK;
    // Fills with effects and strokes take the curve route on a copy; a plain fill, the
    // common case, needs none.
    Kestrum::SimplePath copy;
    RETURN_IF_FAILED(path.CopyTo(copy));
    if (copy.NotEnoughMemory())
        return E_OUTOFMEMORY;
    return DrawSimplePath(copy, paintOp, outOfRange);
}

// Out-of-range geometry goes through the pixel clip even if the fill has an effect. Wire mode
// skips effects as well and fills plainly.
HRESULT ZNTRasterCanvas::FillPath(Kestrum::SimplePath& path, bool outOfRange) noexcept
{
    if (!outOfRange && GetDrawTimeValues().fillHasEffect && !IsWireModeInt())
        return FillWithEffect(path);
    if (outOfRange) {
        Kestrum::SimplePath copy(path.ForceGetPathElementAllocatorPtr());
        path.CopyTo(copy);
        if (copy.NotEnoughMemory())
            return E_OUTOFMEMORY;
        // The copy ends up in pixels, hence the false passed on below: FillSimplePathInt then sets
        // the identity instead of applying the full transformation again. The caller's path stays
        // as it was, which matters because DrawSimplePath may still stroke it.
        copy.Transform(GetFullTransform());
        if (copy.Clip(kOutOfRangeClip, false) < 0)
            return ZNT_E_GEOMETRY_OPERATION_FAILED;
        return FillSimplePathInt(copy, false);
    }
    return FillSimplePathInt(path, true);
}

// Combines the pen of the current stroke with the width worked out for this draw, which may differ
// from the stroke's own. In halo mode the cap and join bits are cleared to zero. penFlags receives
// the flags as they stand here, so later changes by CheckThinLinePen to pen.flags do not reach it.
Kestrum::TPenDescriptor ZNTRasterCanvas::StrokePen(std::uint32_t& penFlags) const noexcept
{
    Kestrum::TPenDescriptor pen;
    if (const auto* stroke = GetCurrentData()->stroke)
        pen = stroke->GetPenDescriptor();
    pen.width = GetDrawTimeValues().strokeWidth;
    if (IsHaloModeInt())
        pen.flags &= ~(Kestrum::TPenDescriptor::kCapMask | Kestrum::TPenDescriptor::kJoinMask);
    penFlags = pen.flags;
    return pen;
}

// Takes a path in page units and chooses between a hairline and a widened outline. The path may be
// modified, by offsets and dashes or by the out-of-range clip, so the caller must pass a copy
// unless neither applies; DrawSimplePath checks just that. A width of zero draws nothing, and a
// negative width marks wire mode.
HRESULT ZNTRasterCanvas::StrokePath(Kestrum::SimplePath& path, bool outOfRange) noexcept
{
    const double width = GetDrawTimeValues().strokeWidth;
    if (width == 0.0)
        return S_OK;
    Kestrum::SimplePath styled(path.ForceGetPathElementAllocatorPtr());
    Kestrum::SimplePath* stroked = &path;
    if (GetDrawTimeValues().strokeHasExtPropOrTemplate && GetProfilerSwitch(kStrokeUserStyleSwitch)) {
        RETURN_IF_FAILED(ApplyUserStyle(path, styled));
        // From here on the styled path is what gets clipped and drawn. ApplyUserStyle may have
        // emptied the original, so path must not be read again.
        stroked = &styled;
    }
    Kestrum::SimplePath& outline = *stroked;
    std::uint32_t penFlags = 0;
    Kestrum::TPenDescriptor pen = StrokePen(penFlags);
    if (width < 0) {
        // Wire mode: every outline is a full-strength hairline.
        pen.width = 1.0;
        return DrawHairlineSimplePath(outline, pen);
    }
    if (outOfRange) {
        const Kestrum::Transformation2D& toPixels = GetPDTransform();
        Kestrum::Transformation2D back;
        toPixels.Invert(back);
        // The limit is a pixel limit, so the path visits pixel space for the clip and then returns
        // to page units, where the pen width and the later pixel transformation expect it.
        outline.Transform(toPixels);
        if (outline.Clip(kOutOfRangeClip, true) < 0)
            return ZNT_E_GEOMETRY_OPERATION_FAILED;
        outline.Transform(back);
    }
    // On true the pen's width has become a hairline opacity in pixels, not a page width. On false
    // the width is unchanged, but caps and joins may have been simplified for the outline.
    if (CheckThinLinePen(pen, GetCurrentData()->page, m_LastPathBounds, m_bFineThinLines))
        return DrawHairlineSimplePath(outline, pen);
    if (!GetProfilerSwitch(kStrokeWithTrianglesSwitch))
        return S_OK;
    return StrokeSimplePathOutline(outline, pen, GetFlattenError(1), penFlags);
}

// Offsets trim the figures' ends; a dash template cuts them into dashes, whose phase
// carries over to the next draw when the stroke asks for it.
HRESULT ZNTRasterCanvas::ApplyUserStyle(Kestrum::SimplePath& path, Kestrum::SimplePath& styled) noexcept
{
    auto* stroke = GetCurrentData()->stroke;
    if (!stroke)
        return E_OUTOFMEMORY;
    double offset1 = 0, offset2 = 0;
    VARIANT_BOOL relative1 = VARIANT_FALSE, relative2 = VARIANT_FALSE;
    stroke->GetExtendedProperties(&offset1, &offset2, &relative1, &relative2);
    if (offset1 != 0 || offset2 != 0)
        if (FAILED(Kestrum::ApplyOffsetsToOutline(
                path, offset1, relative1 != VARIANT_FALSE, offset2, relative2 != VARIANT_FALSE)))
            return ZNT_E_GEOMETRY_OPERATION_FAILED;
    const LONG dashCount = stroke->TemplateSizeInternal();
    if (dashCount > 0) {
        double phase = 0, delta = 0;
        tovuZNTStrokeTemplateOpts options{};
        stroke->get_OffsetInTemplate(&phase);
        stroke->get_AdditionalDelta(&delta);
        stroke->get_TemplateOptions(&options);
        // Dashes beyond the visible area need not be produced, but a dash whose centre line lies
        // just outside can still reach in with its width, so the clip is enlarged first. An empty
        // scissor is passed on as null, meaning no clip.
        Kestrum::DRect clip = GetScissorInPageUnits();
        if (!clip.IsEmpty())
            clip.Inflate(GetDrawTimeValues().strokeInflation);
        double endPhase = 0;
        if (!Kestrum::OutlineToUserStyle(path, stroke->GetTemplatePtr(), dashCount, phase, delta,
                options == tovuZNTStrokeTemplateOptsCarryPhase, options == tovuZNTStrokeTemplateOptsFitFigure,
                clip.IsEmpty() ? nullptr : &clip, styled, endPhase, GetFlattenError(0)))
            return styled.NotEnoughMemory() ? E_OUTOFMEMORY : ZNT_E_GEOMETRY_OPERATION_FAILED;
        // Writes the end phase into the stroke object itself, so the next path drawn with this
        // stroke continues the pattern and the order of draws affects the dashes.
        if (options == tovuZNTStrokeTemplateOptsCarryPhase)
            stroke->put_OffsetInTemplate(endPhase);
    } else {
        styled.MoveAndClear(path);
    }
    return styled.NotEnoughMemory() ? E_OUTOFMEMORY : S_OK;
}

// Decides whether a pen is thin enough for a one-pixel polyline. The pen's width is measured in
// pixels along both axes, as squared lengths. Above about 3 pixels on either axis the pen is left
// alone. Below the threshold, with a page transformation that is close to a similarity, the answer
// is true. Pens in between are outlined, but with simpler caps and joins.
bool ZNTRasterCanvas::CheckThinLinePen(Kestrum::TPenDescriptor& pen, const Kestrum::Transformation2D& page,
    const Kestrum::DRect& bounds, bool fineMode) const noexcept
{
    const double w = pen.width;
    const double lx = SquaredImageLength(page, w, 0);
    const double ly = SquaredImageLength(page, 0, w);
    if (lx > 9.01 || ly > 9.01)
        return false;
    // The limits are squared: 2.25 stands for 1.5 pixels and 1.06 for about 1.03. Fine mode
    // therefore keeps real outlines for pens between roughly 1 and 1.5 pixels wide.
    const double threshold = fineMode ? 1.06 : 2.25;
    const bool candidate = lx < threshold && ly < threshold;
    if (candidate && page.IsSimilarity(0.01)) {
        // The square root of the determinant is the scale of a similarity. A width of 0.25 under a
        // scale of 2 becomes 0.5 in fine mode, which DrawHairlineSimplePath paints at half
        // opacity. Without fine mode it becomes 1.0 and is painted at full strength.
        pen.width = fineMode ? w * std::sqrt(std::fabs(page.a * page.d - page.b * page.c)) : 1.0;
        return true;
    }
    const std::uint32_t caps = (pen.flags & Kestrum::TPenDescriptor::kCapMask) >> Kestrum::TPenDescriptor::kCapShift;
    const std::uint32_t joins = (pen.flags & Kestrum::TPenDescriptor::kJoinMask) >> Kestrum::TPenDescriptor::kJoinShift;
    if (caps == 0 || joins == 0) {
        // A path hardly larger than its pen consists mostly of caps and joins, so their shape is
        // kept. The limit is a diagonal of two pen widths: for a pen 2.5 pixels wide, reach is
        // 6.25 and paths with a squared diagonal up to 25 return unchanged.
        const double reach = std::max(lx, ly);
        const double dx = bounds.xmax - bounds.xmin, dy = bounds.ymax - bounds.ymin;
        if (!bounds.IsEmpty() && dx * dx + dy * dy <= 4 * reach)
            return false;
    }
    // Join style 2 survives only if the pen is not a thin candidate; otherwise style 1 is set. Cap
    // style 2 is kept in both cases, and other caps become style 1.
    if (!(joins == 2 && !candidate))
        pen.flags = (pen.flags & ~Kestrum::TPenDescriptor::kJoinMask) | (1u << Kestrum::TPenDescriptor::kJoinShift);
    if (caps != 2)
        pen.flags = (pen.flags & ~Kestrum::TPenDescriptor::kCapMask) | (1u << Kestrum::TPenDescriptor::kCapShift);
    return false;
}

// ---- Leaf routines -----------------------------------------------------------------------

HRESULT ZNTRasterCanvas::FillSimplePathInt(Kestrum::SimplePath& path, bool worldCoordinates) noexcept
{
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    const RestoreRasterizerState restore(*rasterizer, &m_PaintTexture);
    RETURN_IF_FAILED(RealizePaint(PaintKind::Fill));
    if (!GetProfilerSwitch(kFillSwitch))
        return S_OK;
    const Kestrum::Transformation2D identity;
    rasterizer->SetTransform(worldCoordinates ? &GetFullTransform() : &identity);
    // Progress grows with the size of the path, at half the element count plus one: 10 elements
    // count as 6. The cap keeps the value well inside the range of int before the cast.
    if (CheckCancelInc(1 + static_cast<int>(std::min<std::uint64_t>(path.ElementCount() / 2, 1u << 20))))
        return ZNT_E_CANCELED;
    const CancelDuringFill cancel(*rasterizer, *this);
    // A failed fill may be a cancellation noticed while rasterizing, so the error code is taken
    // from the cancel guard, which must therefore outlive the call.
    return rasterizer->FillSimplePath(path) ? S_OK : cancel.Failure();
}

// The same steps as FillSimplePathInt, without the pixel variant: out-of-range paths do not come
// here, because DrawLinearPath sends them through the simple route.
HRESULT ZNTRasterCanvas::FillLinearPathInt(Kestrum::LinearPath& path) noexcept
{
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    const RestoreRasterizerState restore(*rasterizer, &m_PaintTexture);
    RETURN_IF_FAILED(RealizePaint(PaintKind::Fill));
    if (!GetProfilerSwitch(kFillSwitch))
        return S_OK;
    rasterizer->SetTransform(&GetFullTransform());
    if (CheckCancelInc(1 + static_cast<int>(std::min<std::uint64_t>(path.PointCount() / 2, 1u << 20))))
        return ZNT_E_CANCELED;
    const CancelDuringFill cancel(*rasterizer, *this);
    return rasterizer->FillLinearPath(path) ? S_OK : cancel.Failure();
}

// A stroke is one paint: the pieces of its outline overlap at joins and crossings, and one
// fill under the non-zero rule unites them, so translucent strokes get no darker joins and
// no seams. Paths with curves left are widened into their outline by the geometry library.
// Being one shape, a translucent stroke needs no first-win bracket of its own to keep its
// overlaps from blending twice: the bracket would only record claims that no later paint
// reads, for every pixel of every stroke. An XOR clip still takes one.
// keepPaint: the caller has set the paint (and its texture state) already.
HRESULT ZNTRasterCanvas::StrokeSimplePathOutline(Kestrum::SimplePath& path, const Kestrum::TPenDescriptor& pen,
    double tolerance, std::uint32_t penFlags, bool keepPaint) noexcept
{
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    if (!GetTriAllocPtr())
        return E_OUTOFMEMORY;
    // With keepPaint the texture reference is not handed over, since m_PaintTexture then belongs
    // to the caller's paint.
    const RestoreRasterizerState restore(*rasterizer, keepPaint ? nullptr : &m_PaintTexture);
    bool needsFirstWin = false;
    if (IsClippingDrawOpenInt())
        needsFirstWin = m_ClipCombineMode == tovuZNTClipCombineModeXor;
    else if (!keepPaint)
        RETURN_IF_FAILED(RealizePaint(PaintKind::Stroke));
    if (CheckCancelInc(1 + static_cast<int>(std::min<std::uint64_t>(path.ElementCount() / 2, 1u << 20))))
        return ZNT_E_CANCELED;
    // Page to pixel only: the path had its world transformation applied before it reached the
    // stroke code.
    rasterizer->SetTransform(&GetPDTransform());
    const bool beginFirstWin = needsFirstWin && !rasterizer->GetFirstWinMode();
    if (beginFirstWin)
        rasterizer->BeginFirstWinMode(this);
    // A texture brush that follows the stroke is drawn along the line; the outline of a
    // stroke that keeps another routine's paint is not the stroke's own.
    Raster::PixelSize texture;
    bool twoPass = false;
    const bool followed = !keepPaint && !IsClippingDrawOpenInt() && GetDrawTimeValues().strokeBrushFlag
        && rasterizer->GetCurrentTexture(&texture, &twoPass);
    const CancelDuringFill cancel(*rasterizer, *this);
    // The early returns below leave just the lambda, so control still reaches the closing of the
    // first-win bracket after it.
    const HRESULT hr = Kw::Guard([&]() -> HRESULT {
        if (followed)
            return StrokeGeometricLines(path, pen, tolerance, texture, twoPass);
        if (path.HasCurves()) {
            if (!GetProfilerSwitch(kStrokeSwitch))
                return S_OK;
            // The widened outline overlaps itself at joins and crossings. Without the non-zero
            // flag such places could be counted as holes.
            Kestrum::SimplePath outline(path.ForceGetPathElementAllocatorPtr());
            if (!Kestrum::WidenPath(path, pen, penFlags, tolerance, outline))
                return outline.NotEnoughMemory() ? E_OUTOFMEMORY : ZNT_E_GEOMETRY_OPERATION_FAILED;
            outline.SetFlags(outline.GetFlags() | Kestrum::PathFlags::kNonZeroWinding);
            return rasterizer->FillSimplePath(outline) ? S_OK : cancel.Failure();
        }
        Kestrum::LinearPath polyline;
        RETURN_IF_FAILED(polyline.AssignSimplePath(path));
        // The outline is a member filled anew for each stroke. It must be cleared first, or
        // figures of the previous stroke would be drawn again.
        m_StrokeOutline.Clear();
        for (std::uint32_t figure = 0; figure < polyline.FigureCount(); ++figure) {
            // The figure only views the points inside polyline, so polyline must stay alive and
            // unchanged while the outline is built.
            const StrokeFigure piece{
                {polyline.Points() + polyline.FigureStart(figure), polyline.GetFigurePointCount(figure)},
                polyline.IsFigureClosed(figure)};
            // Cancellation is checked once per figure, weighted by its size: 5000 points count as
            // 1 + 4 = 5.
            if (CheckCancelInc(1 + static_cast<int>(std::min<std::size_t>(piece.points.size() / 1024, 1u << 20))))
                return ZNT_E_CANCELED;
            // Round joins and caps are flattened as finely as curves.
            AppendStrokeOutline(
                piece, pen, penFlags, std::min(tolerance, GetFlattenError(0)), m_StrokeOutline, m_StrokePoints);
        }
        // With the stroke switch off the outline is built but not drawn.
        if (m_StrokeOutline.points.empty() || !GetProfilerSwitch(kStrokeSwitch))
            return S_OK;
        // All figures go out as one polygon, so separate figures that cross each other, not just
        // the pieces of one figure, are united by the non-zero rule.
        const Raster::Polygon outline{m_StrokeOutline.points, m_StrokeOutline.figureCounts, Raster::FillRule::NonZero};
        return rasterizer->FillPolygon(outline) ? S_OK : cancel.Failure();
    });
    if (beginFirstWin)
        rasterizer->EndFirstWinMode(this);
    return hr;
}

// The rasterizer paints the pen piece by piece with the texture mapped along the line and a
// depth of its own, the distance from the centre line. A texture with translucent texels
// takes two passes: the first writes only that depth, so that the second paints each pixel
// from the nearest part of the line (and the rest of it from parts that cover it whole) and
// overlaps at joins blend once. The pass is fenced by a clip layer of its own that shows what
// the outer clip shows.
HRESULT ZNTRasterCanvas::StrokeGeometricLines(Kestrum::SimplePath& path, const Kestrum::TPenDescriptor& pen,
    double tolerance, Raster::PixelSize texture, bool twoPass) noexcept
{
    auto& rasterizer = *GetRasterizer();
    // One texture repeat spans the pen's width as the image's height spans the image.
    const double repeatFactor = texture.cx / (static_cast<double>(texture.cy) * pen.width);
    // If the rasterizer declines this pen, nothing is drawn and the call still succeeds. The line
    // mode has not been started at this point, so there is nothing to end.
    if (!rasterizer.GeometricLineInit(
            static_cast<float>(pen.width), pen.flags, pen.miterLimit, repeatFactor, tolerance * 0.25))
        return S_OK;
    rasterizer.GeometricLineStart();
    if (!twoPass) {
        const HRESULT hr = DrawGeometricLinesSimplePath(path);
        rasterizer.GeometricLineEnd();
        return hr;
    }
    rasterizer.SetClipDrawMode(true);
    rasterizer.PushClipState(true);
    rasterizer.ResetClip(Raster::ResetClipOp::Invert);
    rasterizer.SetClipDrawMode(false);
    // From here until the flag is set again, the draw leaves depth values but no colour.
    rasterizer.SetDrawPassFlag(false);
    HRESULT hr = DrawGeometricLinesSimplePath(path);
    rasterizer.SetDrawPassFlag(true);
    rasterizer.SetWireMode(false);
    // Exactly the same geometry is drawn again, so a pixel passes only where its depth equals the
    // one left by the first pass. Any change to the path or pen between the two draws would make
    // pixels drop out.
    rasterizer.SetZTestMode(Raster::ZTestMode::Equal);
    // After a failed first pass the depth is incomplete, so the second is skipped. The clip layer
    // is still popped and the line mode ended below.
    if (SUCCEEDED(hr))
        hr = DrawGeometricLinesSimplePath(path);
    rasterizer.SetClipDrawMode(true);
    rasterizer.PopClipState();
    rasterizer.SetClipDrawMode(false);
    rasterizer.GeometricLineEnd();
    return hr;
}

HRESULT ZNTRasterCanvas::DrawGeometricLinesSimplePath(Kestrum::SimplePath& path) noexcept
{
    if (!GetProfilerSwitch(kStrokeSwitch))
        return S_OK;
    // Curves are refused, not flattened: the points are connected by straight segments, so
    // flattening must have happened earlier, as DrawSimplePath does.
    if (path.HasCurves())
        return ZNT_E_INVALID_GEOMETRY;
    Kestrum::LinearPath polyline;
    RETURN_IF_FAILED(polyline.AssignSimplePath(path));
    return DrawGeometricLinesLinearPath(polyline);
}

HRESULT ZNTRasterCanvas::DrawGeometricLinesLinearPath(Kestrum::LinearPath& path) noexcept
{
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    if (!GetProfilerSwitch(kStrokeSwitch))
        return S_OK;
    // Transformation, preparation and range are set for each pass, so both passes of a translucent
    // texture start from the same state.
    rasterizer->SetTransform(&GetPDTransform());
    rasterizer->GeometricLinePrepare();
    rasterizer->SetGeometricLineRange(-1.0, 1.0);
    for (std::uint32_t figure = 0; figure < path.FigureCount(); ++figure)
        rasterizer->GeometricLineDraw(
            path.Points() + path.FigureStart(figure), path.GetFigurePointCount(figure), path.IsFigureClosed(figure));
    return S_OK;
}

// Hairlines are one-pixel polylines; a pen thinner than a pixel paints them fainter.
HRESULT ZNTRasterCanvas::DrawHairlineSimplePath(Kestrum::SimplePath& path, const Kestrum::TPenDescriptor& pen) noexcept
{
    if (!GetProfilerSwitch(kStrokeSwitch))
        return S_OK;
    auto* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    if (path.HasCurves())
        return ZNT_E_INVALID_GEOMETRY;
    const RestoreRasterizerState restore(*rasterizer, &m_PaintTexture);
    // Widths above one pixel are clamped, since a polyline cannot get wider: 0.4 paints at 40
    // percent of the colour's alpha, and 1.2 at full alpha.
    const double opacity = std::clamp(pen.width, 0.0, 1.0);
    RETURN_IF_FAILED(RealizePaint(PaintKind::Stroke, nullptr, &opacity));
    Kestrum::LinearPath polyline;
    RETURN_IF_FAILED(polyline.AssignSimplePath(path));
    rasterizer->SetTransform(&GetPDTransform());
    rasterizer->SetPolylineMode(0);
    // Round is assumed when there is no stroke object or a query leaves the value alone.
    tovuZNTCaps caps = tovuZNTCapsRound;
    tovuZNTJoins joins = tovuZNTJoinsRound;
    if (auto* stroke = GetCurrentData()->stroke) {
        stroke->get_Caps(&caps);
        stroke->get_Joins(&joins);
    }
    rasterizer->SetPolylineStyle(caps == tovuZNTCapsButt, joins == tovuZNTJoinsRound);
    bool drawn = true;
    for (std::uint32_t figure = 0; figure < polyline.FigureCount(); ++figure) {
        const Kestrum::DPoint* points = polyline.Points() + polyline.FigureStart(figure);
        // One figure that fails does not stop the others. The failure is remembered and reported
        // after the last figure.
        if (!rasterizer->DrawPolyline(points, polyline.GetFigurePointCount(figure), polyline.IsFigureClosed(figure)))
            drawn = false;
    }
    return drawn ? S_OK : ZNT_E_LINE_RENDERING_FAILED;
}

// ---- Text objects --------------------------------------------------------------------

HRESULT ZNTRasterCanvas::TextObjectCreatePoint(IZNTFormattedText* text)
{
    // As in the other text creation calls below, the scissor is updated before the base class
    // runs, so the text object is built against the clip of the moment.
    UpdateScissorRect();
    return ZNTCanvas::TextObjectCreatePoint(text);
}

HRESULT ZNTRasterCanvas::TextObjectCreateRect(IZNTFormattedText* text, double width, double height, VARIANT_BOOL wrap)
{
    UpdateScissorRect();
    return ZNTCanvas::TextObjectCreateRect(text, width, height, wrap);
}

HRESULT ZNTRasterCanvas::TextObjectCreateArea(
    IZNTFormattedText* text, IZNTMultiPath* area, Kestrum::Transformation2D* transform, VARIANT_BOOL wrap)
{
    UpdateScissorRect();
    return ZNTCanvas::TextObjectCreateArea(text, area, transform, wrap);
}

HRESULT ZNTRasterCanvas::TextObjectCreateCurve(IZNTFormattedText* text, IZNTPath* curve,
    Kestrum::Transformation2D* transform, VARIANT_BOOL mayPassEnd, VARIANT_BOOL wrap)
{
    UpdateScissorRect();
    return ZNTCanvas::TextObjectCreateCurve(text, curve, transform, mayPassEnd, wrap);
}

HRESULT ZNTRasterCanvas::TextObjectCreateCurveSmooth(
    IZNTFormattedText* text, IZNTPath* curve, Kestrum::Transformation2D* transform, double offset)
{
    UpdateScissorRect();
    return ZNTCanvas::TextObjectCreateCurveSmooth(text, curve, transform, offset);
}

HRESULT ZNTRasterCanvas::TextObjectDraw(VARIANT_BOOL geometry)
{
    // Passes through the offset version with a zero offset, which supplies the resource check, the
    // rasterizer check and the restored state.
    return TextObjectDrawOffset(0.0, 0.0, VARIANT_FALSE, geometry);
}

HRESULT ZNTRasterCanvas::TextObjectDrawOffset(double dx, double dy, SHORT simpleDrawer, VARIANT_BOOL geometry)
{
    if (AreResourcesFreed())
        return E_FAIL;
    Raster::Rasterizer* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    // The base class may realise several paints while drawing the glyphs, and the guard undoes
    // their state when this call returns. No paint texture is passed to it, unlike in the fill
    // routines.
    const RestoreRasterizerState restore(*rasterizer);
    return ZNTCanvas::TextObjectDrawOffset(dx, dy, simpleDrawer, geometry);
}

HRESULT ZNTRasterCanvas::TextObjectDrawCallback(tovuZNTPaintOp op)
{
    if (AreResourcesFreed())
        return E_FAIL;
    Raster::Rasterizer* rasterizer = GetRasterizer();
    if (!rasterizer)
        return NoRasterizer();
    // The callback has a guard of its own, so the state is restored after each call even if the
    // text object calls back several times during one draw.
    const RestoreRasterizerState restore(*rasterizer);
    return ZNTCanvas::TextObjectDrawCallback(op);
}

} // namespace ZNT
