// Stroke hit and intersect tests: the outline that drawing would stroke is built in
// page units (world transformation, flattening, extended values, dashes, the wire
// minimum width) and handed to a test. The clip is narrowed to the tested area
// (in device units, the units of the scissor) for the test and restored after it.
#include "canvas/Canvas.h"
#include "canvas/CanvasEngine.h"

#include <Kestrum/Algorithms.h>
#include <Kestrum/LinearPath.h>
#include <Kestrum/SimplePath.h>

#include <cmath>
#include <deque>
#include <vector>

namespace ZNT {

namespace {

using Kestrum::DPoint;
using Kestrum::DRect;
using Kestrum::SimplePath;

// The two ends may coincide; Cross then treats the segment as a point.
struct Segment
{
    DPoint a, b;
};

// The straight segments of a line-only store, closing figures that are marked closed.
std::vector<Segment> SegmentsOf(const SimplePath& path, bool closeAll)
{
    // Each element is taken as a straight line to its end point, so curves must have been
    // flattened before. With closeAll, figures left open are closed too: (0,0), (4,0), (4,3) gives
    // two segments without it and a third, (4,3) to (0,0), with it.
    std::vector<Segment> segments;
    DPoint start{}, last{};
    bool open = false;
    auto closeFigure = [&] {
        // A figure that already ends on its start gets no extra segment of zero length. The
        // comparison is exact.
        if (open && (last.x != start.x || last.y != start.y))
            segments.push_back({last, start});
    };
    for (const Kestrum::PathElement* e = path.First(); e; e = e->Next()) {
        if (e->Code() == Kestrum::ELEMENT_MOVETO) {
            // The previous figure must be closed before start is overwritten by the new one.
            if (closeAll)
                closeFigure();
            start = last = e->Point();
            open = true;
            continue;
        }
        segments.push_back({last, e->Point()});
        last = e->Point();
        if (e->IsClosing()) {
            closeFigure();
            // Marks the figure as done, so neither the next move nor the end of the path closes it
            // a second time.
            open = false;
        }
    }
    if (closeAll)
        closeFigure();
    return segments;
}

// Twice the signed area of the triangle o, a, b. The sign tells on which side of the line from o
// to a the point b lies, and 0 means on the line: (0,0), (4,0), (0,3) gives 12.
double CrossOf(DPoint o, DPoint a, DPoint b) noexcept
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// This tests the bounding box of the segment alone, so it is right just for points known to lie on
// its line. (1,3) passes for (0,0) to (4,4) although it is off the line; Cross therefore asks only
// where the cross product is 0.
bool OnSegment(DPoint p, const Segment& s) noexcept
{
    return std::min(s.a.x, s.b.x) <= p.x && p.x <= std::max(s.a.x, s.b.x) && std::min(s.a.y, s.b.y) <= p.y
        && p.y <= std::max(s.a.y, s.b.y);
}

bool Cross(const Segment& s, const Segment& t) noexcept
{
    const double d1 = CrossOf(t.a, t.b, s.a), d2 = CrossOf(t.a, t.b, s.b);
    const double d3 = CrossOf(s.a, s.b, t.a), d4 = CrossOf(s.a, s.b, t.b);
    // Each segment has its ends strictly on opposite sides of the other. For (0,0) to (4,4)
    // against (0,4) to (4,0) the four values are -16, 16, 16 and -16, so they cross.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    // Touching counts as crossing: a shared end, an end on the other segment, or an overlap along
    // one line.
    return (d1 == 0 && OnSegment(s.a, t)) || (d2 == 0 && OnSegment(s.b, t)) || (d3 == 0 && OnSegment(t.a, s))
        || (d4 == 0 && OnSegment(t.b, s));
}

bool Inside(const SimplePath& area, DPoint p) noexcept
{
    // Compared with S_OK because S_FALSE is also a success code; a miss and a failure both count
    // as outside.
    return Kestrum::IsPointInPath(area, p, 0.0, true) == S_OK;
}

// The geometry of an intersect test as line-only stores (areas) and loose points.
struct TestGeometry
{
    // A deque does not move its elements when it grows at the end, so the reference that
    // AddPathGeometry takes to a new store stays valid.
    std::deque<SimplePath> areas;
    std::vector<DPoint> points;
};

HRESULT AddPathGeometry(IZNTPath* path, double tolerance, TestGeometry& out)
{
    const auto access = Kw::QueryAs<IZNTSimplePathAccess>(path);
    RETURN_HR_IF(E_NOINTERFACE, !access);
    tovuZNTPathRepresentation representation = tovuZNTPathRepresentationSimple;
    path->get_Representation(&representation);
    // The store is added before it is filled, so a failure leaves it empty or partial in out.
    // IsPathIntersecting drops the whole geometry in that case.
    SimplePath& flat = out.areas.emplace_back();
    // The linear representation is copied as it is, without a flattening step.
    if (representation == tovuZNTPathRepresentationLinear) {
        Kestrum::LinearPath* linear = nullptr;
        RETURN_IF_FAILED(access->GetLinearPath(&linear));
        flat.AddPath(*linear);
    } else {
        SimplePath* store = nullptr;
        RETURN_IF_FAILED(access->GetSimplePath(&store));
        // Flattening changes the store it works on, so a copy is flattened and the caller's path
        // stays as it was.
        store->CopyTo(flat);
        RETURN_IF_FAILED(flat.FlattenPath(tolerance));
    }
    // The store remembers a failed allocation, so one question at the end covers the copying
    // above.
    return flat.NotEnoughMemory() ? E_OUTOFMEMORY : S_OK;
}

// The geometry is asked for each supported interface in turn, and one that has none of them gives
// E_INVALIDARG. The paths of a multipath become separate areas, which matters for containment: a
// single area has to hold the whole outline.
HRESULT CollectGeometry(IZNTGeometry* geometry, double tolerance, TestGeometry& out)
{
    if (const auto path = Kw::QueryAs<IZNTPath>(geometry))
        return AddPathGeometry(path.Get(), tolerance, out);
    if (const auto multiPath = Kw::QueryAs<IZNTMultiPath>(geometry)) {
        ULONG count = 0;
        RETURN_IF_FAILED(multiPath->get_PathCount(&count));
        for (ULONG i = 0; i < count; ++i) {
            Kw::ComPtr<IZNTPath> member;
            RETURN_IF_FAILED(multiPath->get_Path(static_cast<LONG>(i), member.Put()));
            RETURN_IF_FAILED(AddPathGeometry(member.Get(), tolerance, out));
        }
        return S_OK;
    }
    if (const auto multiPoint = Kw::QueryAs<IZNTMultiPoint>(geometry)) {
        ULONG count = 0;
        RETURN_IF_FAILED(multiPoint->get_PointCount(&count));
        // Three values for each point, x, y and z; z is read but not used. Point 1 takes xyz[3]
        // and xyz[4]. The product is made in size_t so that a large count does not wrap in 32
        // bits.
        std::vector<double> xyz(std::size_t(count) * 3);
        if (count > 0)
            RETURN_IF_FAILED(multiPoint->QueryPointsZ(xyz.data(), static_cast<LONG>(count)));
        for (ULONG i = 0; i < count; ++i)
            out.points.push_back({xyz[i * 3], xyz[i * 3 + 1]});
        return S_OK;
    }
    return E_INVALIDARG;
}

} // namespace

namespace Canvas {

// contained false: whether the outline (an area) and the geometry touch; true:
// whether the outline lies wholly inside the geometry's areas.
HRESULT IsPathIntersecting(
    const SimplePath& outline, IZNTGeometry* geometry, double tolerance, bool contained, VARIANT_BOOL* result) noexcept
{
    // The body runs under Kw::Guard because the containers may throw while this function is
    // noexcept, where an escaping exception would end the process.
    return Kw::Guard([&]() -> HRESULT {
        TestGeometry test;
        RETURN_IF_FAILED(CollectGeometry(geometry, tolerance, test));
        // The outline is an area, so its open figures are closed for the test.
        const std::vector<Segment> outlineSegments = SegmentsOf(outline, true);
        bool answer = false;
        if (!contained) {
            for (DPoint p : test.points)
                answer = answer || Inside(outline, p);
            for (const SimplePath& area : test.areas) {
                if (answer)
                    break;
                // Figures of the geometry that are open stay open here, so no edge is tested that
                // the geometry does not have.
                for (const Segment& s : SegmentsOf(area, false)) {
                    if (Inside(outline, s.a) || Inside(outline, s.b))
                        answer = true;
                    for (std::size_t i = 0; !answer && i < outlineSegments.size(); ++i)
                        answer = Cross(s, outlineSegments[i]);
                    if (answer)
                        break;
                }
                // With no edge crossing and no end of the area's segments inside the outline, the
                // outline may still lie wholly within the area. An outline from 4 to 6 inside an
                // area from 0 to 10 is found by this point alone.
                if (!answer && !outlineSegments.empty())
                    answer = Inside(area, outlineSegments.front().a);
            }
        } else if (!outlineSegments.empty()) {
            // Containment needs one area that passes both tests below. Points have no area, so a
            // multipoint contains nothing, and neither does any geometry contain an empty outline.
            for (const SimplePath& area : test.areas) {
                bool all = true;
                // The outline's figures are closed, so the start points of the segments cover all
                // its corners.
                for (const Segment& s : outlineSegments)
                    all = all && Inside(area, s.a);
                // Corners inside are not enough for a concave area, where an edge between two of
                // them can run out across a notch. As Cross counts touching, an outline that meets
                // the border is not contained.
                for (const Segment& s : SegmentsOf(area, true))
                    for (std::size_t i = 0; all && i < outlineSegments.size(); ++i)
                        all = !Cross(s, outlineSegments[i]);
                if (all) {
                    answer = true;
                    break;
                }
            }
        }
        *result = Kw::ToVariantBool(answer);
        return S_OK;
    });
}

} // namespace Canvas

// StrokeTestImpl calls the methods in a fixed order: reset, test area, outline, result code. The
// point is in page units like the outline, and the result pointer is never null because
// HitTestStroke supplies a local.
struct ZNTCanvas::HitTestStrokeArgs final : StrokeTestArgs
{
    HitTestStrokeArgs(DPoint testPoint, VARIANT_BOOL* hit) noexcept
        : StrokeTestArgs(0)
        , point(testPoint)
        , result(hit)
    { }

    void ResetResult() noexcept override { *result = VARIANT_FALSE; }
    bool PrepareTestArea(ZNTCanvas& canvas, IZNTPath*) noexcept override
    {
        // Device units, as the scissor it replaces.
        const DPoint device = canvas.m_pCurrentData->page.Apply(point);
        DRect area{device.x, device.y, device.x, device.y};
        // Gives the point an extent of 3 by 3 device units: (100,50) becomes 98.5 to 101.5 by 48.5
        // to 51.5.
        area.Inflate(1.5);
        canvas.SetTestArea(area);
        return true;
    }
    HRESULT TestOutline(
        SimplePath& outline, const Kestrum::TPenDescriptor& pen, double tolerance, ICancelTracker*) noexcept override
    {
        const HRESULT hr = Kestrum::IsPointInPathOutline(outline, point, pen, tolerance);
        // A miss leaves the value from ResetResult, so only a hit has to be written.
        if (hr == S_OK)
            *result = VARIANT_TRUE;
        return hr;
    }
    HRESULT GetResultCode() const noexcept override { return *result ? S_OK : S_FALSE; }

    DPoint point;
    VARIANT_BOOL* result;
};

struct ZNTCanvas::IntersectTestStrokeArgs final : StrokeTestArgs
{
    IntersectTestStrokeArgs(
        IGeometryXWrapper* testGeometry, double testTolerance, SHORT testFlag, VARIANT_BOOL* answer) noexcept
        : StrokeTestArgs(1)
        , geometry(testGeometry)
        , tolerance(testTolerance)
        , flag(testFlag)
        , result(answer)
    { }

    // The answer starts as the flag and keeps that value when the test ends early without a
    // failure: 0 for the touch test, nonzero for the containment test.
    void ResetResult() noexcept override { *result = flag; }
    bool PrepareTestArea(ZNTCanvas& canvas, IZNTPath* path) noexcept override
    {
        const ZNTCanvasDataBase& d = *canvas.m_pCurrentData;
        DRect g, p;
        // Bounds that cannot be had count as empty and do not fail the test.
        if (FAILED(geometry->QueryBounds(&g)))
            g.SetEmpty();
        if (!g.IsEmpty())
            d.page.TransformRect(g);
        if (FAILED(path->QueryTransformedBoundsQuick(&canvas.m_WP, &p)))
            p.SetEmpty();
        // The reach of the stroke and the intersect tolerance, both in device units.
        double reach = 0.0;
        // When the stroke cannot be initialised the reach stays 0, and the boxes grow by the
        // tolerance alone.
        if (canvas.InitializeStroke() == S_OK)
            reach = 2 * d.stroke->QueryInflateSizeImpl(0);
        // A negative tolerance counts as 0, so it cannot shrink the boxes.
        const double grow = d.page.TransformDistance(reach + std::max(tolerance, 0.0));
        g.Inflate(grow);
        p.Inflate(grow);
        DRect area = g;
        // A touch can happen just where both grown boxes overlap, so the area is cut down to that.
        // Boxes from 0 to 10 and from 20 to 30, grown by 2, end at 12 and start at 18; the area is
        // then empty and StrokeTestImpl marks it as such.
        if (flag == 0) {
            if (!area.Intersect(p))
                area.SetEmpty();
        } else {
            DRect overlap = g;
            // Without any overlap the stroke cannot lie inside the geometry. The answer is
            // overwritten because it started as the flag, and false ends the test.
            if (g.IsEmpty() || p.IsEmpty() || !overlap.Intersect(p)) {
                *result = 0;
                return false;
            }
            // Containment has to see the whole stroke. An area cut to the overlap could hide the
            // part that sticks out, so both boxes are joined.
            area.Include(p);
        }
        canvas.SetTestArea(area);
        return true;
    }
    HRESULT TestOutline(
        SimplePath& outline, const Kestrum::TPenDescriptor& pen, double flatten, ICancelTracker*) noexcept override
    {
        RETURN_IF_FAILED(outline.FlattenPath(flatten, true, false, true));
        SimplePath widened(outline.ForceGetPathElementAllocatorPtr());
        if (!Kestrum::WidenPath(outline, pen, pen.flags, flatten, widened))
            return ZNT_E_GEOMETRY_OPERATION_FAILED;
        DRect bounds;
        outline.GetBounds(bounds);
        // Widening can yield nothing for a path whose points coincide or that has no width or
        // height, yet such a path should still be hit.
        if (widened.IsEmpty() && !bounds.IsEmpty() && (bounds.Width() == 0 || bounds.Height() == 0)) {
            // A dot for a path that has no extent.
            const double r = pen.width / 2;
            const DPoint centre{(bounds.xmin + bounds.xmax) / 2, (bounds.ymin + bounds.ymax) / 2};
            // Without cap bits the dot is a circle of the pen's radius, otherwise a box: a pen of
            // width 4 at (10,10) gives a circle of radius 2 or a square from 8 to 12.
            if ((pen.flags & Kestrum::TPenDescriptor::kCapMask) == 0)
                widened.AddEllipse(centre, {r, r}, 0.0, false);
            else
                widened.AddRect({bounds.xmin - r, bounds.ymin - r, bounds.xmax + r, bounds.ymax + r}, false);
        }
        // The tolerance is applied by widening the outline of the stroke once more and adding the
        // band to it. The band lies on both sides of the border, hence twice the tolerance: 3
        // gives a width of 6 and reaches 3 units outwards.
        if (tolerance > 0.0) {
            Kestrum::TPenDescriptor grown = pen;
            grown.width = 2 * tolerance;
            grown.flags &= ~(Kestrum::TPenDescriptor::kCapMask | Kestrum::TPenDescriptor::kJoinMask);
            SimplePath reach(outline.ForceGetPathElementAllocatorPtr());
            if (Kestrum::WidenPath(widened, grown, grown.flags, flatten, reach))
                widened.MovePathToEnd(reach);
        }
        Kw::ComPtr<IZNTGeometry> target;
        RETURN_IF_FAILED(geometry->get_Geometry(target.Put()));
        // A local takes the answer, so a failing test leaves the caller's variable as it was
        // reset.
        VARIANT_BOOL answer = VARIANT_FALSE;
        RETURN_IF_FAILED(Canvas::IsPathIntersecting(widened, target.Get(), flatten, flag != 0, &answer));
        *result = answer;
        return S_OK;
    }
    HRESULT GetResultCode() const noexcept override { return *result ? S_OK : S_FALSE; }

    Kw::ComPtr<IGeometryXWrapper> geometry;
    double tolerance;
    SHORT flag;
    VARIANT_BOOL* result;
};

// The area comes in device units and is stored in both forms, device and page, which must describe
// the same rectangle. Nothing is saved here; StrokeTestImpl puts both fields back.
void ZNTCanvas::SetTestArea(const DRect& area) noexcept
{
    m_pCurrentData->effectiveScissor = area;
    Kestrum::Transformation2D inverse;
    m_pCurrentData->page.Invert(inverse);
    m_ScissorInPageUnits = area;
    inverse.TransformRect(m_ScissorInPageUnits);
}

HRESULT ZNTCanvas::HitTestStroke(DPoint* point, IZNTPath* path, VARIANT_BOOL* hit)
{
    RETURN_IF_NULL(point);
    // Stands in when the caller passes no variable, so the args can write without a test and the
    // return code alone carries the answer.
    VARIANT_BOOL local = VARIANT_FALSE;
    HitTestStrokeArgs args(*point, hit ? hit : &local);
    return StrokeTestImpl(args, path);
}

HRESULT ZNTCanvas::IntersectTestStroke(
    IGeometryXWrapper* geometry, double tolerance, IZNTPath* path, SHORT flag, VARIANT_BOOL* result)
{
    RETURN_IF_NULL(geometry);
    VARIANT_BOOL local = 0;
    // The answer is zeroed here as well, since StrokeTestImpl can return before it calls
    // ResetResult.
    VARIANT_BOOL* answer = result ? result : &local;
    *answer = 0;
    IntersectTestStrokeArgs args(geometry, tolerance, flag, answer);
    return StrokeTestImpl(args, path);
}

// This is the frame shared by both tests: it narrows the clip, builds the outline in page units,
// hands it to the args and restores the canvas. The args decide the area, the test itself and the
// result code.
HRESULT ZNTCanvas::StrokeTestImpl(StrokeTestArgs& args, IZNTPath* path) noexcept
{
    RETURN_HR_IF(E_FAIL, m_bResourcesFreed);
    if (!path)
        return S_FALSE;
    args.ResetResult();
    RealizeTransform();
    // Both updates run before the values are saved, so what is put back at the end is current and
    // not stale.
    UpdateScissorRect();
    const DRect savedScissor = m_pCurrentData->effectiveScissor;
    const DRect savedPageScissor = m_ScissorInPageUnits;
    const std::uint32_t savedMask = m_DrawMask;
    HRESULT hr = S_OK;
    // Steps that end the test early leave hr alone; the answer then is the result code.
    [&] {
        // Returns inside this lambda leave just the lambda, so the restoring lines after it run on
        // those paths too.
        if (!args.PrepareTestArea(*this, path))
            return;
        // The narrowed area decides visibility like a scissor.
        if (m_pCurrentData->effectiveScissor.IsEmpty())
            m_DrawMask |= kDrawMaskEmptyScissor;
        std::uint32_t op = tovuZNTPaintOpStroke;
        const HRESULT visible = CheckOperationVisibility(path, op, nullptr);
        if (FAILED(visible)) {
            hr = visible;
            return;
        }
        // The visibility check may have taken the stroke bit out of op. Nothing can be stroked
        // then, nor with a singular world transformation or a blocked canvas, and the answer stays
        // as reset.
        if (!(op & tovuZNTPaintOpStroke) || (m_DrawMask & (kDrawMaskSingularWorld | kBlocked)))
            return;
        Kw::ComPtr<IZNTEngine> engine;
        const bool compatible = SUCCEEDED(path->get_ZNTEngine(engine.Put())) && IsMatchingEngine(engine.Get());
        KW_ASSERT(compatible, u"The path is not compatible with ZNTCanvas");

        // Held until the lambda ends, so the whole building and testing of the outline runs under
        // the engine's lock.
        const EngineLock lock(*m_ipEngine);
        const auto access = Kw::QueryAs<IZNTSimplePathAccess>(path);
        if (!access) {
            hr = E_NOINTERFACE;
            return;
        }
        ZNTStroke& stroke = *m_pCurrentData->stroke;
        hr = Kw::Guard([&]() -> HRESULT {
            SimplePath outline;
            tovuZNTPathRepresentation representation = tovuZNTPathRepresentationSimple;
            path->get_Representation(&representation);
            // Both branches leave a copy of the path in outline, transformed to page units and
            // flattened with the same tolerance. The linear one does this in a single call, which
            // also filters close points.
            if (representation == tovuZNTPathRepresentationLinear) {
                Kestrum::LinearPath* linear = nullptr;
                RETURN_IF_FAILED(access->GetLinearPath(&linear));
                RETURN_IF_FAILED(
                    linear->TransformAndFilterClosePoints(m_pCurrentData->world, m_FlattenErrors[0], false, outline));
            } else {
                SimplePath* store = nullptr;
                RETURN_IF_FAILED(access->GetSimplePath(&store));
                // The copy is made first because the transformation and the flattening would
                // otherwise change the caller's path.
                store->CopyTo(outline);
                RETURN_HR_IF(E_OUTOFMEMORY, outline.NotEnoughMemory());
                outline.Transform(m_pCurrentData->world);
                RETURN_IF_FAILED(outline.FlattenPath(m_FlattenErrors[0], true, true, false));
            }
            // A stroke of zero width marks nothing, so the answer stays as reset. This comes
            // before the wire minimum, which therefore does not widen a zero width.
            if (stroke.GetWidth() == 0.0)
                return S_OK;
            // Offsets and dashes are left out in wire mode, and also when this switch is 0.
            if (stroke.HasExtPropOrTemplate() && m_ProfilerSwitches[4] != 0 && !IsWireModeInt()) {
                double value1 = 0, value2 = 0, offset = 0, delta = 0;
                VARIANT_BOOL relative1 = 0, relative2 = 0;
                tovuZNTStrokeTemplateOpts options{};
                stroke.GetExtendedProperties(&value1, &value2, &relative1, &relative2);
                stroke.get_OffsetInTemplate(&offset);
                stroke.get_AdditionalDelta(&delta);
                stroke.get_TemplateOptions(&options);
                // The offsets come before the dashes, so the pattern runs along the shifted
                // outline.
                if (value1 != 0 || value2 != 0)
                    if (FAILED(Kestrum::ApplyOffsetsToOutline(outline, value1, relative1, value2, relative2)))
                        return ZNT_E_GEOMETRY_OPERATION_FAILED;
                if (stroke.TemplateSizeInternal() > 0) {
                    DRect area = m_ScissorInPageUnits;
                    // The clip for dashing is grown by the stroke's inflation, so a dash whose
                    // line lies outside the area but whose width reaches into it is kept. An empty
                    // area is passed as null.
                    area.Inflate(m_DrawTime.strokeInflation);
                    SimplePath dashed;
                    double endOffset = offset;
                    if (!Kestrum::OutlineToUserStyle(outline, stroke.GetTemplatePtr(), stroke.TemplateSizeInternal(),
                            offset, delta, options == tovuZNTStrokeTemplateOptsCarryPhase,
                            options == tovuZNTStrokeTemplateOptsFitFigure, area.IsEmpty() ? nullptr : &area, dashed,
                            endOffset, m_FlattenErrors[0]))
                        return ZNT_E_GEOMETRY_OPERATION_FAILED;
                    RETURN_HR_IF(E_OUTOFMEMORY, dashed.NotEnoughMemory());
                    // The stroke keeps the offset where the pattern stopped, so that the next path
                    // carries on from there.
                    if (options == tovuZNTStrokeTemplateOptsCarryPhase)
                        stroke.put_OffsetInTemplate(endOffset);
                    outline.MoveAndClear(dashed);
                }
            }
            Kestrum::TPenDescriptor pen = stroke.GetPenDescriptor();
            if (IsWireModeInt()) {
                // A wire is tested as a line of 1/48 inch.
                Kestrum::Transformation2D inverse;
                m_pCurrentData->page.Invert(inverse);
                // The scale from device to page units, taken as the larger stretch along the two
                // diagonals. With a plain scale k, a and d are k, b and c are 0, both sums are
                // 2k², and s is k.
                const double s
                    = std::sqrt(std::max(std::pow(inverse.b - inverse.a, 2) + std::pow(inverse.d - inverse.c, 2),
                                    std::pow(inverse.b + inverse.a, 2) + std::pow(inverse.c + inverse.d, 2))
                        / 2);
                // Without a descriptor the resolution stays 0, the product below is 0, and the pen
                // keeps its width.
                double resolutionX = 0, resolutionY = 0;
                if (m_ipDescriptor)
                    m_ipDescriptor->GetResolution(&resolutionX, &resolutionY);
                // This is a minimum, so a wider pen stays as it is. With s of 0.5 and a resolution
                // of 96 the pen gets at least 0.5 * 96 / 48 = 1 page unit.
                pen.width = std::max(pen.width, s * resolutionX / 48);
            }
            // The test flattens with the second tolerance, while the outline was built with the
            // first.
            return args.TestOutline(outline, pen, m_FlattenErrors[1], nullptr);
        });
    }();
    // The three saved values go back after success, failure and early end alike, as drawing
    // depends on them.
    m_pCurrentData->effectiveScissor = savedScissor;
    m_ScissorInPageUnits = savedPageScissor;
    m_DrawMask = savedMask;
    // A failure wins over the answer; otherwise the args turn their answer into S_OK or S_FALSE.
    return FAILED(hr) ? hr : args.GetResultCode();
}

} // namespace ZNT
