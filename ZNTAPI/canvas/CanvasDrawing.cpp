// The frame around drawing: the stroke and fill made on demand, the visibility test
// that every path drawing runs, the shapes built into the drawing path and handed to
// DrawPath, and small numeric helpers of the subclasses.
#include "canvas/Canvas.h"
#include "canvas/CanvasCreation.h"

#include <ZNTRecording.h>

#include <algorithm>
#include <cmath>

namespace ZNT {

namespace {

using Kestrum::DPoint;
using Kestrum::DRect;
using Kestrum::Transformation2D;

// Local copies of the two paint bits as plain integers, so op masks can be combined and cleared
// without casting from the enumeration each time.
constexpr std::uint32_t kFill = tovuZNTPaintOpFill;
constexpr std::uint32_t kStroke = tovuZNTPaintOpStroke;

// Closed intervals: touching rectangles overlap.
bool Overlaps(const DRect& a, const DRect& b) noexcept
{
    // Sides are compared with <=, so [0, 10] and [10, 20] overlap at 10 and a shape that just
    // touches the clip is still drawn. The empty tests come first: with an empty effective scissor
    // nothing overlaps, so every fill and stroke is dropped.
    return !a.IsEmpty() && !b.IsEmpty() && a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

// Works on its own copy, because CheckOperationVisibility needs the uninflated box again for the
// fill test after the stroke test.
DRect Inflated(DRect r, double delta) noexcept
{
    r.Inflate(delta);
    return r;
}

} // namespace

ZNTStroke* ZNTCanvas::CreateStroke() noexcept
{
    return ZNTStroke::Create(this);
}

ZNTFill* ZNTCanvas::CreateFill() noexcept
{
    return ZNTFill::Create(this);
}

// Builds the default black stroke in a local and stores it in the current record only when every
// step has succeeded. A failure therefore leaves the record without a stroke, and the next
// InitializeStroke tries again from the start.
HRESULT ZNTCanvas::InitializeStrokeImpl() noexcept
{
    ZNTStroke* stroke = CreateStroke();
    if (!stroke)
        return E_OUTOFMEMORY;
    Kw::ComPtr<IZNTRGBColor> black;
    HRESULT hr = CreateRGBColor(black.Put());
    if (SUCCEEDED(hr) && !black)
        hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr))
        hr = black->put_RGBA8(0xFF000000u);
    if (SUCCEEDED(hr))
        hr = stroke->Initialize(tovuZNTFillTypeColor, black.Get());
    if (FAILED(hr)) {
        // The stroke is not in the record yet, so nothing else would give back this reference.
        stroke->ReleaseFromData();
        return hr;
    }
    m_pCurrentData->stroke = stroke;
    return S_OK;
}

// The same scheme as InitializeStrokeImpl, with a white solid colour: the record gets its fill
// only once that fill is completely set up.
HRESULT ZNTCanvas::InitializeFillImpl() noexcept
{
    ZNTFill* fill = CreateFill();
    if (!fill)
        return E_OUTOFMEMORY;
    Kw::ComPtr<IZNTRGBColor> white;
    HRESULT hr = CreateRGBColor(white.Put());
    if (SUCCEEDED(hr) && !white)
        hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr))
        hr = white->put_RGBA8(0xFFFFFFFFu);
    if (SUCCEEDED(hr))
        hr = fill->Initialize(tovuZNTFillTypeColor, white.Get());
    if (FAILED(hr)) {
        fill->ReleaseFromData();
        return hr;
    }
    m_pCurrentData->fill = fill;
    return S_OK;
}

HRESULT ZNTCanvas::InitializeStroke() noexcept
{
    return m_pCurrentData->stroke ? S_OK : InitializeStrokeImpl();
}

HRESULT ZNTCanvas::InitializeFill() noexcept
{
    return m_pCurrentData->fill ? S_OK : InitializeFillImpl();
}

// Makes just the tools that op names. After success, the stroke or fill of the current record may
// be dereferenced for the bits that were set; for the other bits it can still be null.
HRESULT ZNTCanvas::InitPaintOp(std::uint32_t op) noexcept
{
    if (op & kStroke)
        RETURN_IF_FAILED(InitializeStroke());
    if (op & kFill)
        RETURN_IF_FAILED(InitializeFill());
    return S_OK;
}

// The caller gets a reference of its own, besides the one the record keeps. The out pointer is
// cleared before the stroke is made, so it is null when creation fails.
HRESULT ZNTCanvas::get_Stroke(IZNTStroke** stroke)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_IF_NULL(stroke);
    *stroke = nullptr;
    RETURN_IF_FAILED(InitializeStroke());
    *stroke = m_pCurrentData->stroke;
    (*stroke)->AddRef();
    return S_OK;
}

HRESULT ZNTCanvas::get_Fill(IZNTFill** fill)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_IF_NULL(fill);
    *fill = nullptr;
    RETURN_IF_FAILED(InitializeFill());
    *fill = m_pCurrentData->fill;
    (*fill)->AddRef();
    return S_OK;
}

// Stricter than IsMatchingEngine: the path must report the very engine pointer of this canvas, and
// an engine that merely shares the thread is refused. A null path gives false.
bool ZNTCanvas::CheckPathInt(IZNTPath* path) noexcept
{
    Kw::ComPtr<IZNTEngine> engine;
    return path && SUCCEEDED(path->get_ZNTEngine(engine.Put())) && engine.Get() == m_ipEngine.Get();
}

// op goes in as the request and comes out with only those fill and stroke bits that can leave a
// mark inside the effective scissor; its other bits pass through unchanged. On the way it refills
// m_DrawTime, which describes the stroke and fill as wire or halo mode alters them. A null or
// empty path returns S_OK with both bits cleared, and leaves bounds and m_DrawTime untouched.
HRESULT ZNTCanvas::CheckOperationVisibility(IZNTPath* path, std::uint32_t& op, DRect* bounds) noexcept
{
    const std::uint32_t requested = op;
    // Cleared before the first return, so every early way out reports that there is nothing to
    // paint.
    op &= ~(kFill | kStroke);
    VARIANT_BOOL empty = VARIANT_TRUE;
    if (!path || FAILED(path->IsEmpty(&empty)) || empty)
        return S_OK;
    RETURN_IF_FAILED(InitPaintOp(requested));
    std::uint32_t paint = requested & (kFill | kStroke);
    m_DrawTime = DrawTimeValues{};
    ZNTStroke* stroke = m_pCurrentData->stroke;
    ZNTFill* fill = m_pCurrentData->fill;
    if (paint & kStroke) {
        m_DrawTime.strokeWidth = stroke->GetWidth();
        m_DrawTime.strokeInflation = stroke->QueryInflateSizeImpl(0);
        // A zero width draws nothing, so the bit goes. A negative width is kept and is treated
        // separately in the scissor test below.
        if (m_DrawTime.strokeWidth == 0.0)
            paint &= ~kStroke;
    }
    if (!IsWireModeInt()) {
        if (IsHaloModeInt()) {
            // A request to fill alone has not made the stroke, yet the halo needs its width.
            RETURN_IF_FAILED(InitializeStroke());
            stroke = m_pCurrentData->stroke;
            const double h = m_HaloWidthInPageUnits;
            const double own = stroke->GetWidth();
            // The halo adds h on both sides of the line, and a negative own width counts as 0.
            // With h = 3 and an own width of 2, the stroke is 8 wide and its inflation grows by 3.
            m_DrawTime.strokeWidth = 2 * h + (own >= 0 ? own : 0.0);
            m_DrawTime.strokeInflation += h;
            if (paint & kFill) {
                // The halo around a filled shape is drawn as a stroke, even when no stroke was
                // asked for.
                paint |= kStroke;
                if (fill && fill->HasEffect()) {
                    double r = h;
                    if (fill->GetEffect() == tovuZNTFillEffectTypeSoftedge)
                        r += fill->GetRadius();
                    // The halo must also reach past a soft edge. With h = 3, a radius of 5 and an
                    // own width of 2, r is 8, so the width rises from 8 to 16, and an inflation of
                    // 3 rises to 8.
                    m_DrawTime.strokeWidth = std::max(m_DrawTime.strokeWidth, 2 * r);
                    m_DrawTime.strokeInflation = std::max(m_DrawTime.strokeInflation, r);
                }
            }
        } else {
            if (paint & kStroke) {
                m_DrawTime.strokeBrushFlag = stroke->GetBrushFollowsStroke();
                m_DrawTime.strokeHasExtPropOrTemplate = stroke->HasExtPropOrTemplate();
            }
            if (paint & kFill)
                m_DrawTime.fillHasEffect = fill->HasEffect()
                    && !(m_OpenKinds & (tovuZNTBracketZBufferDraw | tovuZNTBracketColorSubstitution));
        }
    } else {
        // Glyphs of a text object (paint word 1) keep their fill, in the wire's stroke
        // colour; every other fill is drawn as its outline.
        if ((paint & kFill) && m_TextDrawingState != 1)
            paint = (paint & ~kFill) | kStroke;
        // The negative width marks the wire's line: the test below then grows the box by 1 device
        // unit instead of by a page distance.
        m_DrawTime.strokeInflation = 0.0;
        m_DrawTime.strokeWidth = -1.0;
        // A fill turned into an outline needs a stroke that the request itself may not have made.
        RETURN_IF_FAILED(InitializeStroke());
    }

    // The starting value also decides the case in which the path fails to report its
    // representation: the quick bounds are used then.
    tovuZNTPathRepresentation representation = tovuZNTPathRepresentationSimple;
    path->get_Representation(&representation);
    DRect box;
    if (representation == tovuZNTPathRepresentationLinear)
        path->QueryBounds(&box);
    else
        path->QueryBoundsQuick(&box);
    if (!box.IsEmpty())
        m_WP.TransformRect(box);
    // The caller gets the box of the bare path in the units of the scissor, without the reach of
    // stroke or effect.
    if (bounds)
        *bounds = box;

    const DRect& scissor = m_pCurrentData->effectiveScissor;
    const bool overlap = Overlaps(box, scissor);
    // The inflated box is worked out only when the bare box misses the scissor, since a box that
    // already overlaps settles the question for stroke and fill alike.
    if ((paint & kStroke) && !overlap) {
        // The inflation is in page units and the box in device units, so it goes through the page
        // transformation first.
        const double grow
            = m_DrawTime.strokeWidth < 0 ? 1.0 : m_pCurrentData->page.TransformDistance(m_DrawTime.strokeInflation);
        if (!Overlaps(Inflated(box, grow), scissor))
            paint &= ~kStroke;
    }
    if ((paint & kFill) && !overlap) {
        bool visible = false;
        if (m_DrawTime.fillHasEffect) {
            // Only the soft edge widens the box here; another effect is tested with a radius of 0.
            const double radius = fill->GetEffect() == tovuZNTFillEffectTypeSoftedge ? fill->GetRadius() : 0.0;
            visible = Overlaps(Inflated(box, m_pCurrentData->page.TransformDistance(radius)), scissor);
        }
        if (!visible)
            paint &= ~kFill;
    }
    op |= paint;
    return S_OK;
}

// Draws what build put into the drawing path and empties it on every way out, so
// that nothing of a failed shape is drawn with the next one.
HRESULT ZNTCanvas::BuildAndDraw(HRESULT build, std::uint32_t op) noexcept
{
    HRESULT hr = build;
    if (SUCCEEDED(hr))
        hr = DrawPath(m_pDrawingPath.Get(), static_cast<tovuZNTPaintOp>(op));
    m_pDrawingPath->SetEmpty();
    return hr;
}

HRESULT ZNTCanvas::DrawLine(DPoint* from, DPoint* to)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    // The drawing path is missing while the canvas is detached from its thread, and the shape
    // methods then answer E_OUTOFMEMORY.
    RETURN_HR_IF(E_OUTOFMEMORY, !m_pDrawingPath);
    RETURN_IF_NULL(from);
    RETURN_IF_NULL(to);
    HRESULT hr = m_pDrawingPath->MoveTo(from);
    if (SUCCEEDED(hr))
        hr = m_pDrawingPath->LineTo(to);
    return BuildAndDraw(hr, kStroke);
}

HRESULT ZNTCanvas::DrawRectangle(DRect* rect, tovuZNTPaintOp op)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_HR_IF(E_OUTOFMEMORY, !m_pDrawingPath);
    return BuildAndDraw(m_pDrawingPath->AddRect(rect), op);
}

HRESULT ZNTCanvas::DrawRoundRect(DRect* rect, DPoint* cornerRadii, tovuZNTPaintOp op)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_HR_IF(E_OUTOFMEMORY, !m_pDrawingPath);
    return BuildAndDraw(m_pDrawingPath->AddRoundRect(rect, cornerRadii), op);
}

HRESULT ZNTCanvas::DrawEllipse(DPoint* center, DPoint* radii, double rotation, tovuZNTPaintOp op)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_HR_IF(E_OUTOFMEMORY, !m_pDrawingPath);
    return BuildAndDraw(m_pDrawingPath->AddEllipse(center, radii, rotation), op);
}

HRESULT ZNTCanvas::DrawCircle(DPoint* center, double radius, tovuZNTPaintOp op)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_HR_IF(E_OUTOFMEMORY, !m_pDrawingPath);
    // NaN is refused with the negative radii.
    if (!(radius >= 0.0))
        return E_INVALIDARG;
    // A circle without extent succeeds without touching the drawing path, so not even its stroke
    // is drawn.
    if (radius == 0.0)
        return S_OK;
    return BuildAndDraw(m_pDrawingPath->AddCircle(center, radius), op);
}

// Sets up the current stroke and fill for the marker and draws one circle with them. Those
// settings stay in force after the call, so a caller that needs its own values back has to save
// them first, for instance with GSParamsPush.
HRESULT ZNTCanvas::DrawCircularMarker(
    DPoint* center, DPoint* offset, double radius, IZNTColor* fillColor, double outlineWidth, IZNTColor* outlineColor)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_HR_IF(ZNT_E_CANCELED, CheckCancelInc(1));
    RETURN_IF_NULL(center);
    std::uint32_t op = 0;
    if (fillColor) {
        RETURN_IF_FAILED(InitializeFill());
        RETURN_IF_FAILED(m_pCurrentData->fill->putref_Color(fillColor));
        RETURN_IF_FAILED(m_pCurrentData->fill->put_Effect(tovuZNTFillEffectTypeNone));
        op |= kFill;
    }
    if (outlineColor && outlineWidth != 0.0) {
        RETURN_IF_FAILED(InitializeStroke());
        ZNTStroke* stroke = m_pCurrentData->stroke;
        RETURN_IF_FAILED(stroke->put_Joins(tovuZNTJoinsBevel));
        RETURN_IF_FAILED(stroke->ClearTemplate());
        RETURN_IF_FAILED(stroke->putref_Color(outlineColor));
        RETURN_IF_FAILED(stroke->put_Width(outlineWidth));
        op |= kStroke;
    }
    // With neither a fill colour nor a visible outline there is nothing to draw, and that counts
    // as success.
    if (op == 0)
        return S_OK;
    if (!offset)
        return DrawCircle(center, radius, static_cast<tovuZNTPaintOp>(op));
    // The offset is added after the world transformation, so it is in page units, and the radius
    // is then not scaled by the world either. With a world scale of 2, centre (10, 5) and offset
    // (3, 0), the marker sits at (23, 10) and a radius of 4 stays 4; without an offset it would
    // become 8.
    DPoint placed = m_pCurrentData->world.Apply(*center) + *offset;
    const Transformation2D world = m_pCurrentData->world;
    TransformReset();
    const HRESULT hr = DrawCircle(&placed, radius, static_cast<tovuZNTPaintOp>(op));
    // FreeResources leaves no current record, so the world is put back only if one still exists
    // after drawing.
    if (m_pCurrentData)
        TransformSet(&world);
    return hr;
}

// Draws the paths one by one and stops at the first failure; the paths before it stay drawn.
HRESULT ZNTCanvas::FillMultiPath(IZNTMultiPath* multiPath) noexcept
{
    RETURN_IF_NULL(multiPath);
    ULONG count = 0;
    RETURN_IF_FAILED(multiPath->get_PathCount(&count));
    for (ULONG i = 0; i < count; ++i) {
        Kw::ComPtr<IZNTPath> path;
        RETURN_IF_FAILED(multiPath->get_Path(static_cast<LONG>(i), path.Put()));
        RETURN_IF_FAILED(DrawPath(path.Get(), tovuZNTPaintOpFill));
    }
    return S_OK;
}

HRESULT ZNTCanvas::StrokeMultiPath(IZNTMultiPath* multiPath) noexcept
{
    RETURN_IF_NULL(multiPath);
    ULONG count = 0;
    RETURN_IF_FAILED(multiPath->get_PathCount(&count));
    for (ULONG i = 0; i < count; ++i) {
        Kw::ComPtr<IZNTPath> path;
        RETURN_IF_FAILED(multiPath->get_Path(static_cast<LONG>(i), path.Put()));
        RETURN_IF_FAILED(DrawPath(path.Get(), tovuZNTPaintOpStroke));
    }
    return S_OK;
}

HRESULT ZNTCanvas::CreateCompatibleImage(
    IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint, VARIANT_BOOL flag, IZNTCompatibleImage** compatibleImage)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_IF_NULL(image);
    RETURN_IF_NULL(compatibleImage);
    *compatibleImage = nullptr;
    RETURN_HR_IF(ZNT_E_CANCELED, CheckCancelInc(1));
    return CreateCompatibleImageInternal(image, colorMap, tint, flag != VARIANT_FALSE, false, compatibleImage);
}

HRESULT ZNTCanvas::CreateCompatibleImageInternal(IZNTImage* image, IZNTColorMap* colorMap, IZNTColor* tint,
    bool singleTile, bool asIs, IZNTCompatibleImage** compatibleImage) noexcept
{
    if (compatibleImage)
        *compatibleImage = nullptr;
    // Compatible images are realised by the images of the raster canvas.
    const CanvasServices services = RegisteredCanvasServices();
    if (!services.makeCompatibleImage)
        return E_NOTIMPL;
    return services.makeCompatibleImage(*this, image, colorMap, tint, singleTile, asIs, compatibleImage);
}

// Answers S_FALSE with a null texture. A caller has to test the pointer or compare with S_OK,
// since SUCCEEDED is true here as well.
HRESULT ZNTCanvas::CreateRasterTextureImpl(IZNTImage*, IZNTColorMap*, IZNTColor*, bool, RefObject** texture) noexcept
{
    if (texture)
        *texture = nullptr;
    return S_FALSE;
}

HRESULT ZNTCanvas::ZNTFilePaint(IZNTFile* file, DRect* rect)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_IF_NULL(file);
    // Playback belongs to the recorded file; the canvas only hands itself over.
    Kw::ComPtr<IZNTFileHelper> helper;
    if (FAILED(file->QueryInterface(IID_IZNTFileHelper, helper.PutVoid())) || !helper)
        return E_NOINTERFACE;
    return helper->Paint(this, rect, 0, 0);
}

// Applies only the world transformation, which is what leaves the result in page units. The
// rectangle is emptied first, so a null or empty geometry gives an empty rectangle with S_OK.
HRESULT ZNTCanvas::QueryBoundingBoxInPageUnits(IZNTGeometry* geometry, tovuZNTPaintOp op, DRect* rect)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_IF_NULL(rect);
    rect->SetEmpty();
    if (!geometry)
        return S_OK;
    DRect bounds;
    RETURN_IF_FAILED(geometry->QueryBoundsQuick(&bounds));
    if (bounds.IsEmpty())
        return S_OK;
    m_pCurrentData->world.TransformRect(bounds);
    if (op & kStroke) {
        RETURN_IF_FAILED(InitializeStroke());
        const ZNTStroke& stroke = *m_pCurrentData->stroke;
        const double width = stroke.GetWidth();
        tovuZNTJoins joins{};
        m_pCurrentData->stroke->get_Joins(&joins);
        // Grows by the full stroke width on each side, or by the miter limit times the width when
        // joins are mitred. Width 2 with limit 10 grows by 20; with limit 0.5 the width itself
        // wins and it grows by 2.
        bounds.Inflate(joins == tovuZNTJoinsMiter ? std::max(stroke.GetMiterLimit() * width, width) : width);
    }
    *rect = bounds;
    return S_OK;
}

HRESULT ZNTCanvas::FillTriangles(tovuZNTTriangleType, LONG, DPoint*, LONG, float*)
{
    return E_NOTIMPL;
}

// A list takes three points for each triangle, so 0 and 6 pass and 7 is refused. A strip or fan
// needs three points for its first triangle and one for each further one. Null points are accepted
// only for an empty list.
HRESULT ZNTCanvas::CheckDrawTriangles(tovuZNTTriangleType type, LONG count, const DPoint* points) noexcept
{
    switch (type) {
    case tovuZNTTriangleTypeList:
        if (count < 0 || count % 3 != 0)
            return E_INVALIDARG;
        break;
    case tovuZNTTriangleTypeStrip:
    case tovuZNTTriangleTypeFan:
        if (count < 3)
            return E_INVALIDARG;
        break;
    default:
        return E_FAIL;
    }
    if (count > 0 && !points)
        return E_POINTER;
    return S_OK;
}

void ZNTCanvas::ApplyIntensityToRealizedColor(const BYTE* in, BYTE* out, float intensity, tovuZNTColorSpaceType space,
    tovuZNTColorPrecisionType precision) noexcept
{
    // Outside 0 to 1 the scaled channels would leave the range of their integer type.
    const double k = std::clamp(static_cast<double>(intensity), 0.0, 1.0);
    // Adding 0.5 before the cast rounds to nearest. At k = 0.5 an 8-bit RGB value of 101 becomes
    // 51, while a CMYK ink of 100 becomes 178. Buffers need 4 elements for RGB and 6 for CMYK,
    // where the elements after the colour channels are copied unscaled.
    auto scale = [&](auto* from, auto* to, double full) {
        if (space != tovuZNTColorSpaceTypeCMYK) {
            for (int i = 0; i < 3; ++i)
                to[i] = static_cast<std::remove_reference_t<decltype(*to)>>(from[i] * k + 0.5);
            to[3] = from[3];
        } else {
            // Inks move towards paper: c k + full (1 - k).
            for (int i = 0; i < 4; ++i)
                to[i] = static_cast<std::remove_reference_t<decltype(*to)>>(from[i] * k + full + 0.5 - full * k);
            to[4] = from[4];
            to[5] = from[5];
        }
    };
    if (precision != tovuZNTColorPrecisionType8bit)
        scale(reinterpret_cast<const std::uint16_t*>(in), reinterpret_cast<std::uint16_t*>(out), 65535.0);
    else
        scale(in, out, 255.0);
}

// Averages the two stretch factors of the transformation, as a pen has one width only. Factors 2
// and 4 turn a width of 3 into (6 + 12) / 2 = 9; a pure rotation leaves it as it is.
double ZNTCanvas::ReCalculateWidthFromTransform(const Transformation2D& t, double w) noexcept
{
    return (w * std::sqrt(t.a * t.a + t.c * t.c) + w * std::sqrt(t.b * t.b + t.d * t.d)) / 2;
}

// Keeps the two factors apart, unlike the width above: with factors 2 and 4, a size of 3 by 5
// becomes 6 by 20. Square roots make the factors non-negative, so mirroring does not flip the
// sign.
void ZNTCanvas::ReCalculateFontDimensionsFromTransform(
    const Transformation2D& t, double w, double h, double& outW, double& outH) noexcept
{
    outW = w * std::sqrt(t.a * t.a + t.c * t.c);
    outH = h * std::sqrt(t.b * t.b + t.d * t.d);
}

} // namespace ZNT
