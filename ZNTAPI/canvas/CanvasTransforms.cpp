// The four transform families, their lazy realisation and the scissor.
//
// Edits mark their bit in the current data's transform-modified mask; the cached
// products (PD, WP, TP, TPD, Full), the page-dependent values and the draw mask are
// recomputed by the next operation that needs them. Matrix order 0 prepends (the
// argument acts first), any other value appends.
#include "canvas/Canvas.h"

#include <ZNTAPILib/Quality.h>

#include <cmath>

namespace ZNT {

namespace {

using Kestrum::DRect;
using Kestrum::Transformation2D;

// Singular when |ad - bc| is within twice the machine epsilon of its terms.
bool IsSingular(const Transformation2D& m) noexcept
{
    // The tolerance is relative, so a very small scale is not taken for a singular one: a = d =
    // 1e-6 gives 1e-12 against about 4e-28. The terms 1, 2, 2, 4 give 4 - 4 = 0 and are singular,
    // and the <= makes the zero matrix singular as well.
    const double ad = m.a * m.d;
    const double bc = m.b * m.c;
    return std::fabs(ad - bc) <= (std::fabs(ad) + std::fabs(bc)) * 4.440892098500626e-16;
}

// A tolerance in page units from one in device units, never 0 or less.
double CalcFlattenError(const Transformation2D& inversePage, double factor) noexcept
{
    // A collapsed or overflowing matrix can give 0, infinity or NaN; the small positive fallback
    // keeps such a value out of the flatten table.
    const double error = inversePage.TransformDistance(factor);
    return error > 0.0 && std::isfinite(error) ? error : 1e-9;
}

// The arguments stand in the order in which they act on a point.
Transformation2D Product(const Transformation2D& first, const Transformation2D& then) noexcept
{
    Transformation2D result = first;
    result.Append(then);
    return result;
}

// A rectangle without width or height counts as nothing to draw, even where IsEmpty alone would
// not say so.
bool IsEmptyOrFlat(const DRect& r) noexcept
{
    return r.IsEmpty() || r.Width() == 0.0 || r.Height() == 0.0;
}

} // namespace

// Changes the matrix only; the caller must mark the family's bit afterwards, or the cached
// products stay stale. With a scale of 2 in the target and a translation of 10 as the argument,
// the point 0 goes to 20 when prepended and to 10 when appended.
void ZNTCanvas::ModifyTransform(Transformation2D& target, const Transformation2D& m, bool prepend) noexcept
{
    if (prepend)
        target.Prepend(m);
    else
        target.Append(m);
}

// This and the three methods below edit a matrix and mark its bit in one step. They do not test
// m_bResourcesFreed, so that is left to the caller.
void ZNTCanvas::ModifyWorldTransform(const Transformation2D& m, bool prepend) noexcept
{
    ModifyTransform(m_pCurrentData->world, m, prepend);
    SetTransformModified(kModifiedWorld);
}

void ZNTCanvas::ModifyPageTransform(const Transformation2D& m, bool prepend) noexcept
{
    ModifyTransform(m_pCurrentData->page, m, prepend);
    SetTransformModified(kModifiedPage);
}

void ZNTCanvas::ModifyTextTransform(const Transformation2D& m, bool prepend) noexcept
{
    ModifyTransform(m_pCurrentData->text, m, prepend);
    SetTransformModified(kModifiedText);
}

void ZNTCanvas::ModifyPatternTransform(const Transformation2D& m, bool prepend) noexcept
{
    ModifyTransform(m_pCurrentData->pattern, m, prepend);
    SetTransformModified(kModifiedPattern);
}

// The overload for a const pointer. It tests neither the pointer nor the freed state; a non-const
// pointer selects the TransformSet generated by the macro below, which tests both.
void ZNTCanvas::TransformSet(const Transformation2D* matrix) noexcept
{
    m_pCurrentData->world = *matrix;
    SetTransformModified(kModifiedWorld);
}

// One family: its matrix in the current data and its bit. Every edit answers E_FAIL
// after FreeResources.
#define ZNT_TRANSFORM_FAMILY(Prefix, field, bit)                                                                       \
    HRESULT ZNTCanvas::Prefix##Set(Transformation2D* matrix)                                                           \
    {                                                                                                                  \
        RETURN_HR_IF(E_FAIL, m_bResourcesFreed);                                                                       \
        RETURN_IF_NULL(matrix);                                                                                        \
        m_pCurrentData->field = *matrix;                                                                               \
        SetTransformModified(bit);                                                                                     \
        return S_OK;                                                                                                   \
    }                                                                                                                  \
    HRESULT ZNTCanvas::Prefix##Reset()                                                                                 \
    {                                                                                                                  \
        RETURN_HR_IF(E_FAIL, m_bResourcesFreed);                                                                       \
        m_pCurrentData->field = Transformation2D{};                                                                    \
        SetTransformModified(bit);                                                                                     \
        return S_OK;                                                                                                   \
    }                                                                                                                  \
    HRESULT ZNTCanvas::Prefix##Query(Transformation2D* matrix)                                                         \
    {                                                                                                                  \
        RETURN_HR_IF(E_FAIL, m_bResourcesFreed);                                                                       \
        RETURN_IF_NULL(matrix);                                                                                        \
        *matrix = m_pCurrentData->field;                                                                               \
        return S_OK;                                                                                                   \
    }                                                                                                                  \
    HRESULT ZNTCanvas::Prefix##Multiply(Transformation2D* matrix, tovuZNTMatrixOrder order)                            \
    {                                                                                                                  \
        RETURN_HR_IF(E_FAIL, m_bResourcesFreed);                                                                       \
        RETURN_IF_NULL(matrix);                                                                                        \
        ModifyTransform(m_pCurrentData->field, *matrix, order == tovuZNTMatrixOrderPrepend);                           \
        SetTransformModified(bit);                                                                                     \
        return S_OK;                                                                                                   \
    }                                                                                                                  \
    HRESULT ZNTCanvas::Prefix##Scale(double sx, double sy)                                                             \
    {                                                                                                                  \
        RETURN_HR_IF(E_FAIL, m_bResourcesFreed);                                                                       \
        m_pCurrentData->field.Prepend(Transformation2D::Scaling(sx, sy));                                              \
        SetTransformModified(bit);                                                                                     \
        return S_OK;                                                                                                   \
    }                                                                                                                  \
    HRESULT ZNTCanvas::Prefix##Rotate(double angle)                                                                    \
    {                                                                                                                  \
        RETURN_HR_IF(E_FAIL, m_bResourcesFreed);                                                                       \
        Transformation2D rotation;                                                                                     \
        rotation.SetRotation(angle);                                                                                   \
        m_pCurrentData->field.Prepend(rotation);                                                                       \
        SetTransformModified(bit);                                                                                     \
        return S_OK;                                                                                                   \
    }                                                                                                                  \
    HRESULT ZNTCanvas::Prefix##Translate(double dx, double dy)                                                         \
    {                                                                                                                  \
        RETURN_HR_IF(E_FAIL, m_bResourcesFreed);                                                                       \
        m_pCurrentData->field.Prepend(Transformation2D::Translation(dx, dy));                                          \
        SetTransformModified(bit);                                                                                     \
        return S_OK;                                                                                                   \
    }

// Scale, Rotate and Translate prepend in each family, so the latest call acts first on a point:
// after Translate(10, 0) and then Scale(2, 2), x = 1 goes to 2 and then to 12. Only Multiply lets
// the caller choose the order. Query reads the matrix itself, not a cached product, so it needs no
// realisation.
ZNT_TRANSFORM_FAMILY(Transform, world, kModifiedWorld)
ZNT_TRANSFORM_FAMILY(PageTransform, page, kModifiedPage)
ZNT_TRANSFORM_FAMILY(TextTransform, text, kModifiedText)
ZNT_TRANSFORM_FAMILY(PatternTransform, pattern, kModifiedPattern)

#undef ZNT_TRANSFORM_FAMILY

void ZNTCanvas::RealizeTransform() noexcept
{
    // Costs one test when nothing is pending, so each method that reads a cached product can call
    // it first. Several edits in a row are paid for once.
    if (m_pCurrentData && m_pCurrentData->transformModified != 0)
        RealizeTransformImpl(m_pCurrentData->transformModified);
}

// Rebuilds just the products that contain a changed matrix. A world edit touches m_WP and m_Full;
// a device edit, as from a change of tile, touches m_PD, m_TPD and m_Full; the pattern bit touches
// none.
void ZNTCanvas::RecalcCachedTransforms(std::uint32_t mask) noexcept
{
    const ZNTCanvasDataBase& d = *m_pCurrentData;
    // Must come first: m_TPD and m_Full below are built from m_PD, and each bit that changes it
    // also rebuilds both of them.
    if (mask & (kModifiedPage | kModifiedDevice))
        m_PD = Product(d.page, d.device);
    if (mask & (kModifiedWorld | kModifiedPage))
        m_WP = Product(d.world, d.page);
    if (mask & (kModifiedPage | kModifiedText))
        m_TP = Product(d.text, d.page);
    if (mask & (kModifiedPage | kModifiedText | kModifiedDevice))
        m_TPD = Product(d.text, m_PD);
    if (mask & (kModifiedWorld | kModifiedPage | kModifiedDevice))
        m_Full = Product(d.world, m_PD);
}

// Holds what is derived through the inverse of the page matrix. It runs from RealizeTransformImpl
// only when the page bit is set, so a new curve quality, flatten factor or halo width does not
// reach these values by that path until the page is marked again.
void ZNTCanvas::RecomputePageValues() noexcept
{
    const ZNTCanvasDataBase& d = *m_pCurrentData;
    Transformation2D inverse;
    d.page.Invert(inverse);
    // Uses the scissor as last computed, even if an update is pending; UpdateScissorRectImpl
    // repeats this conversion once it has the new rectangle.
    m_ScissorInPageUnits = d.effectiveScissor;
    inverse.TransformRect(m_ScissorInPageUnits);
    m_FlattenErrors[0] = CalcFlattenError(inverse, m_FlattenFactor);
    // Entry 0 follows m_FlattenFactor, while entries 1 to 3 follow the curve quality. With an
    // identity page matrix they are 0.5, 0.75 and 10, or 1, 1 and 10 at low quality, so the
    // coarsest entry is the same in both cases.
    if (m_CurveQuality != tovuZNTCurveQualityLow) {
        const double e = CalcFlattenError(inverse, 0.5);
        m_FlattenErrors[1] = e;
        m_FlattenErrors[2] = 1.5 * e;
        m_FlattenErrors[3] = 20 * e;
    } else {
        const double e = CalcFlattenError(inverse, 1.0);
        m_FlattenErrors[1] = m_FlattenErrors[2] = e;
        m_FlattenErrors[3] = 10 * e;
    }
    // The width goes out through m_HaloPage and back through the current page matrix, so a later
    // page scale does not change the halo's size after the page transform. A width of 3 with
    // m_HaloPage scaling by 2 and the page by 4 gives 6 and then 1.5.
    m_HaloWidthInPageUnits = inverse.TransformDistance(m_HaloPage.TransformDistance(m_HaloWidth));
}

// The products come first because the singularity test below reads m_Full. The mask arrives by
// value, so clearing the pending bits does not disturb the tests that follow.
void ZNTCanvas::RealizeTransformImpl(std::uint32_t mask) noexcept
{
    RecalcCachedTransforms(mask);
    m_pCurrentData->transformModified = 0;
    if (mask & kModifiedPage)
        RecomputePageValues();
    // This also lifts a pause of drawing set by EnableDrawing(false).
    m_DrawMask &= kDrawMaskSingularWorld | kDrawMaskSingularText | kDrawMaskEmptyScissor;
    // The bit is lifted before the test, so drawing resumes once the matrix is regular again. A
    // translation plays no part in IsSingular, so the shift to another tile does not call for a
    // new test.
    if (mask & (kModifiedWorld | kModifiedPage)) {
        m_DrawMask &= ~kDrawMaskSingularWorld;
        if (IsSingular(m_Full))
            m_DrawMask |= kDrawMaskSingularWorld;
    }
    // The text matrix is tested alone; a singular page matrix already shows in m_Full through the
    // test above.
    if (mask & kModifiedText) {
        m_DrawMask &= ~kDrawMaskSingularText;
        if (IsSingular(m_pCurrentData->text))
            m_DrawMask |= kDrawMaskSingularText;
    }
}

void ZNTCanvas::UpdateScissorRect() noexcept
{
    if (m_pCurrentData && m_pCurrentData->scissorNeedsUpdate)
        UpdateScissorRectImpl();
}

// The effective scissor is the overlap of the active rectangle, the extent of the current tile and
// the scissor. With the page as active rectangle, a tile from 900 to 1000 and a scissor from 0 to
// 950, x runs from 900 to 950. The result is stored in the units that the page matrix produces,
// and again in page units.
void ZNTCanvas::UpdateScissorRectImpl() noexcept
{
    ZNTCanvasDataBase& d = *m_pCurrentData;
    DRect r = d.activeRect;
    // Without an overlap the rectangle is emptied explicitly, so nothing depends on what a failed
    // Intersect leaves in it.
    if (!r.Intersect(d.canvasExtent))
        r.SetEmpty();
    DRect result;
    // While a clipping draw is open the scissor is left out, and only the active rectangle and the
    // tile limit the result.
    if (IsClippingDrawOpenInt()) {
        result = r;
    } else if (IsEmptyOrFlat(d.scissor)) {
        result.SetEmpty();
    } else if (r.IsEmpty()) {
        result = r;
    } else {
        result = {std::max(r.xmin, d.scissor.xmin), std::max(r.ymin, d.scissor.ymin), std::min(r.xmax, d.scissor.xmax),
            std::min(r.ymax, d.scissor.ymax)};
        // Rectangles that merely touch pass this test: 0 to 100 with 100 to 200 leaves a width of
        // 0. The IsEmptyOrFlat test below catches that case.
        if (result.xmax < result.xmin || result.ymax < result.ymin)
            result.SetEmpty();
    }
    d.effectiveScissor = result;
    Transformation2D inverse;
    d.page.Invert(inverse);
    m_ScissorInPageUnits = result;
    inverse.TransformRect(m_ScissorInPageUnits);
    // This bit is kept apart from the singular ones, so RealizeTransformImpl preserves it and it
    // changes here along with the rectangle.
    if (IsEmptyOrFlat(result))
        m_DrawMask |= kDrawMaskEmptyScissor;
    else
        m_DrawMask &= ~kDrawMaskEmptyScissor;
    // Runs after the rectangle, its page version and the draw mask are all stored, so it can rely
    // on the new values. The pending flag is cleared last.
    ApplyScissorRectImpl();
    d.scissorNeedsUpdate = false;
}

// Null stands for the whole virtual page. The scissor is set to the same rectangle, so a narrower
// one from before is lost. During a clipping draw nothing changes and the answer is S_FALSE, which
// SUCCEEDED accepts. The rectangle is not cut to the page here; that waits for
// UpdateScissorRectImpl.
HRESULT ZNTCanvas::SetActiveRectInt(const DRect* rect) noexcept
{
    if (IsClippingDrawOpenInt())
        return S_FALSE;
    const DRect active = rect ? *rect : DRect{0, 0, m_VirtualWidth, m_VirtualHeight};
    m_pCurrentData->activeRect = active;
    m_pCurrentData->scissor = active;
    m_pCurrentData->scissorNeedsUpdate = true;
    return S_OK;
}

HRESULT ZNTCanvas::SetActiveRectInDeviceUnits(DRect* rect)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    return SetActiveRectInt(rect);
}

// The device units of these methods lie after the page matrix but before the device matrix, so
// m_WP is enough and the rectangle does not depend on the current tile.
HRESULT ZNTCanvas::SetActiveRectInWorldUnits(DRect* rect)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    if (!rect)
        return SetActiveRectInDeviceUnits(nullptr);
    // m_WP is a cached product; without this call a pending world or page edit would be missed.
    RealizeTransform();
    DRect mapped = *rect;
    // An empty rectangle is passed on unmapped and stays empty, which stops drawing, whereas null
    // opens the whole page. The copy leaves the caller's rectangle untouched.
    if (!mapped.IsEmpty())
        m_WP.TransformRect(mapped);
    return SetActiveRectInDeviceUnits(&mapped);
}

HRESULT ZNTCanvas::SetActiveRectInPageUnits(DRect* rect)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    if (!rect)
        return SetActiveRectInDeviceUnits(nullptr);
    RealizeTransform();
    DRect mapped = *rect;
    // Reads the page matrix from the current data, with the same treatment of an empty rectangle
    // as for world units.
    if (!mapped.IsEmpty())
        m_pCurrentData->page.TransformRect(mapped);
    return SetActiveRectInDeviceUnits(&mapped);
}

HRESULT ZNTCanvas::ResetActiveRect()
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    return SetActiveRectInt(nullptr);
}

// Gives the rectangle as it was set, not cut to the tile or the scissor; QueryScissorRect gives
// the one in force.
HRESULT ZNTCanvas::GetActiveRectInDevicePixels(DRect* rect)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_IF_NULL(rect);
    *rect = m_pCurrentData->activeRect;
    return S_OK;
}

HRESULT ZNTCanvas::QueryScissorRect(DRect* rect)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_IF_NULL(rect);
    // The effective scissor is computed lazily, so a pending change of tile, active rectangle or
    // scissor must be applied before it is read.
    UpdateScissorRect();
    *rect = m_pCurrentData->effectiveScissor;
    return S_OK;
}

// QueryScissorRect first fills the caller's rectangle in device units, and the inverse of m_WP
// then converts it in place. The transforms are realised beforehand so that this inverse includes
// pending edits.
HRESULT ZNTCanvas::QueryScissorRectInWorldUnits(DRect* rect)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_IF_NULL(rect);
    RealizeTransform();
    RETURN_IF_FAILED(QueryScissorRect(rect));
    Transformation2D inverse;
    m_WP.Invert(inverse);
    inverse.TransformRect(*rect);
    return S_OK;
}

HRESULT ZNTCanvas::QueryScissorRectInPageUnits(DRect* rect)
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_IF_NULL(rect);
    // Both calls are needed: a page edit renews m_ScissorInPageUnits through the first, a new
    // scissor or tile through the second.
    RealizeTransform();
    UpdateScissorRect();
    *rect = m_ScissorInPageUnits;
    return S_OK;
}

// The line width is ignored. Being const, the method cannot realise a pending page edit, so a
// caller that needs the current value must call RealizeTransform first.
double ZNTCanvas::CalcFlattenErrorFromLineWidthPageUnits(double) const noexcept
{
    return m_FlattenErrors[1];
}

HRESULT ZNTCanvas::get_FlattenErrorInPageUnits(double* error)
{
    // Set before the state is tested, so a caller that ignores the E_FAIL of a freed canvas still
    // holds a usable positive tolerance.
    if (error)
        *error = 1.0;
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    RETURN_IF_NULL(error);
    // The table is renewed only when a page edit is realised, so a pending one must be applied
    // before entry 0 is read.
    RealizeTransform();
    *error = m_FlattenErrors[0];
    return S_OK;
}

} // namespace ZNT
