// The two path enumerators: over the curve store (navigation is the geometry
// library's) and over the polyline store (figure and point indices of its own, every
// segment a line, the closing segment of a closed figure synthesised).
#include "geometry/ZNTPath.h"

#include <Kestrum/PathEnum.h>
#include <ZNTAPILib/FTMarshaller.h>

namespace ZNT {

using Kestrum::DPoint;

namespace {

// Walks a path figure by figure and segment by segment behind one interface, with a separate class
// for each of the two stores a path can hold. CreateEnum picks the class from m_bLinear under the
// path's mutex; from then on the object reads that store through a reference and keeps its own
// cursor. Curve navigation forwards to Kestrum's enumerator and goes through Moved, which reports
// S_OK as true and anything else, failures included, as false while returning the code unchanged.
// Polyline navigation is index arithmetic over figure starts and point counts. In both, the curve
// queries describe the segment the cursor stands on.
HRESULT Moved(HRESULT hr, VARIANT_BOOL* valid)
{
    if (valid)
        *valid = Kw::ToVariantBool(hr == S_OK);
    return hr;
}

class ZNTSimplePathEnum final : public Kw::ComObject<ZNTSimplePathEnum, IZNTPathEnum, ZNTFTMarshaller>
{
public:
    explicit ZNTSimplePathEnum(ZNTPath& path) noexcept
        : m_pPath(static_cast<IZNTPath*>(&path))
        , m_Store(path.Curves())
    {
        m_Enum.Init(m_Store);
    }

    HRESULT FirstFigure(VARIANT_BOOL* valid) override { return Moved(m_Enum.FirstFigure(), valid); }
    HRESULT NextFigure(VARIANT_BOOL* valid) override { return Moved(m_Enum.NextFigure(), valid); }
    HRESULT PrevFigure(VARIANT_BOOL* valid) override { return Moved(m_Enum.PrevFigure(), valid); }
    HRESULT LastFigure(VARIANT_BOOL* valid) override { return Moved(m_Enum.LastFigure(), valid); }
    // Questions share the mapping used for moves, so the answer arrives both in the return code
    // and, if the pointer is not null, in the output.
    HRESULT IsFigureClosed(VARIANT_BOOL* closed) override { return Moved(m_Enum.IsFigureClosed(), closed); }
    HRESULT IsFirstFigure(VARIANT_BOOL* first) override { return Moved(m_Enum.IsFirstFigure(), first); }
    HRESULT IsLastFigure(VARIANT_BOOL* last) override { return Moved(m_Enum.IsLastFigure(), last); }
    HRESULT CalculateFigureLength(double* length, double* second) override
    {
        RETURN_HR_IF(E_POINTER, !length || !second);
        return m_Enum.CalculateFigureLength(*length, *second);
    }
    HRESULT FirstCurve(VARIANT_BOOL* valid) override { return Moved(m_Enum.FirstCurve(), valid); }
    HRESULT NextCurve(VARIANT_BOOL* valid) override { return Moved(m_Enum.NextCurve(), valid); }
    HRESULT PrevCurve(VARIANT_BOOL* valid) override { return Moved(m_Enum.PrevCurve(), valid); }
    HRESULT LastCurve(VARIANT_BOOL* valid) override { return Moved(m_Enum.LastCurve(), valid); }
    HRESULT IsFirstCurve(VARIANT_BOOL* first) override { return Moved(m_Enum.IsFirstCurve(), first); }
    HRESULT IsLastCurve(VARIANT_BOOL* last) override { return Moved(m_Enum.IsLastCurve(), last); }
    HRESULT IsCurveCloseFigure(VARIANT_BOOL* closing) override { return Moved(m_Enum.IsCurveCloseFigure(), closing); }
    HRESULT IsCurveMarked(VARIANT_BOOL* marked) override { return Moved(m_Enum.IsCurveMarked(), marked); }
    HRESULT MarkCurve(VARIANT_BOOL mark) override { return m_Enum.MarkCurve(mark != VARIANT_FALSE); }

    HRESULT QueryCurveParams(tovuZNTCurveParams* curve) override
    {
        RETURN_IF_NULL(curve);
        // The curve is fetched before the output is cleared, so a failure here leaves the caller's
        // structure as it was.
        RETURN_IF_FAILED(m_Enum.CurrentCurve(m_Curve));
        *curve = {};
        m_Curve.GetParams(curve->point);
        curve->type = m_Curve.Type();
        return S_OK;
    }
    HRESULT QueryCurveZ(double* start, double* end) override
    {
        RETURN_HR_IF(E_POINTER, !start || !end);
        *start = m_Enum.CurveStartZ();
        *end = m_Enum.CurveEndZ();
        return S_OK;
    }
    HRESULT QueryCurveM(double* start, double* end) override
    {
        RETURN_HR_IF(E_POINTER, !start || !end);
        *start = m_Enum.CurveStartM();
        *end = m_Enum.CurveEndM();
        return S_OK;
    }
    HRESULT get_CurveLength(double* length) override
    {
        RETURN_IF_NULL(length);
        RETURN_IF_FAILED(m_Enum.CurrentCurve(m_Curve));
        *length = m_Curve.Length();
        return S_OK;
    }
    HRESULT QueryCurveValue(double t, DPoint* point) override
    {
        RETURN_IF_NULL(point);
        RETURN_IF_FAILED(m_Enum.CurrentCurve(m_Curve));
        *point = m_Curve.Value(t);
        return S_OK;
    }
    HRESULT QueryCurveTangent(double t, DPoint* tangent) override
    {
        RETURN_IF_NULL(tangent);
        RETURN_IF_FAILED(m_Enum.CurrentCurve(m_Curve));
        *tangent = m_Curve.Tangent(t);
        return S_OK;
    }
    HRESULT get_CurveType(ULONG* type) override
    {
        RETURN_IF_NULL(type);
        RETURN_IF_FAILED(m_Enum.CurrentCurve(m_Curve));
        *type = m_Curve.Type();
        return S_OK;
    }
    HRESULT QueryArcProperties(DPoint* centre, DPoint* radii, double* rotation, VARIANT_BOOL* increasing) override
    {
        RETURN_HR_IF(E_POINTER, !centre || !radii || !rotation || !increasing);
        RETURN_IF_FAILED(m_Enum.CurrentCurve(m_Curve));
        bool increasingAngle = false;
        // The type is tested first, so GetArcProperties is asked of arcs alone and other curves
        // end in E_FAIL. The angle sense goes through a local bool because VARIANT_BOOL is a
        // 16-bit type whose true is -1.
        if (m_Curve.Type() != Kestrum::CurveTypeArc
            || !m_Curve.GetArcProperties(*centre, *radii, *rotation, increasingAngle))
            return E_FAIL;
        // The same sense as the direction argument of IZNTPath::ArcTo.
        *increasing = Kw::ToVariantBool(increasingAngle);
        return S_OK;
    }

private:
    // This reference keeps the path, and with it the store behind m_Store, alive as long as the
    // enumerator. Being declared first, it is released last, after m_Enum and m_Curve are gone.
    Kw::ComPtr<IZNTPath> m_pPath;
    Kestrum::SimplePath& m_Store;
    Kestrum::SimplePathEnum m_Enum;
    // Scratch space for the queries. Each one that uses it refills it from the enumerator first,
    // so a move between two queries cannot leave a stale curve behind.
    Kestrum::SimplePathCurve m_Curve;
};

// The polyline walk. A figure f of n points from index s has the segments
// (p[i], p[i+1]) for i in s .. s+n-2 and, when closed, the closing segment
// (p[s+n-1], p[s]). The cursor may stand one past a figure's last segment (after
// NextCurve answered no): there the curve slots answer E_FAIL, and the figure
// slots, FirstCurve, LastCurve and PrevCurve go on working.
class ZNTLinearPathEnum final : public Kw::ComObject<ZNTLinearPathEnum, IZNTPathEnum, ZNTFTMarshaller>
{
public:
    explicit ZNTLinearPathEnum(ZNTPath& path) noexcept
        : m_pPath(static_cast<IZNTPath*>(&path))
        , m_Store(path.Polylines())
    { }

    HRESULT FirstFigure(VARIANT_BOOL* valid) override
    {
        if (m_Store.IsEmpty())
            return Answer(false, valid);
        MoveToFigure(0);
        return Answer(true, valid);
    }
    HRESULT LastFigure(VARIANT_BOOL* valid) override
    {
        if (m_Store.IsEmpty())
            return Answer(false, valid);
        MoveToFigure(m_Store.FigureCount() - 1);
        return Answer(true, valid);
    }
    HRESULT NextFigure(VARIANT_BOOL* valid) override
    {
        const std::uint32_t figures = m_Store.FigureCount();
        // The index stops at FigureCount(): with 3 figures it runs 0, 1, 2, 3 and stays at 3 on
        // further calls. On the step to 3 m_nPoint is left alone, since there is no figure 3 whose
        // start could be looked up.
        if (m_nFigure < figures) {
            ++m_nFigure;
            if (m_nFigure < figures)
                m_nPoint = m_Store.FigureStart(m_nFigure);
        }
        m_bClosingSegment = false;
        return Answer(m_nFigure < figures, valid);
    }
    HRESULT PrevFigure(VARIANT_BOOL* valid) override
    {
        if (m_nFigure == 0 || m_Store.IsEmpty())
            return Answer(false, valid);
        // Also steps back from past the end: with 3 figures and m_nFigure at 3, min(3, 3) - 1
        // gives 2, the last figure. The zero test above keeps the unsigned subtraction from
        // wrapping.
        MoveToFigure(std::min(m_nFigure, m_Store.FigureCount()) - 1);
        return Answer(true, valid);
    }
    HRESULT IsFigureClosed(VARIANT_BOOL* closed) override
    {
        return Answer(FigureValid() && m_Store.IsFigureClosed(m_nFigure), closed);
    }
    HRESULT IsFirstFigure(VARIANT_BOOL* first) override { return Answer(FigureValid() && m_nFigure == 0, first); }
    HRESULT IsLastFigure(VARIANT_BOOL* last) override
    {
        return Answer(FigureValid() && m_nFigure + 1 == m_Store.FigureCount(), last);
    }
    HRESULT CalculateFigureLength(double* length, double* second) override
    {
        RETURN_HR_IF(E_POINTER, !length || !second);
        *length = 0.0;
        *second = 0.0;
        // Having no current figure is not an error here: both lengths stay 0 and the call
        // succeeds.
        if (!FigureValid())
            return S_OK;
        // Segments are addressed by point index, not through the cursor, so summing a figure does
        // not disturb a walk in progress.
        const std::uint32_t segments = SegmentCount();
        for (std::uint32_t k = 0; k < segments; ++k) {
            double length3D = 0.0;
            *length += Segment(Start() + k).Length(&length3D);
            *second += length3D;
        }
        return S_OK;
    }

    HRESULT FirstCurve(VARIANT_BOOL* valid) override
    {
        if (!FigureValid())
            return Answer(false, valid);
        SetSegment(0);
        return Answer(true, valid);
    }
    HRESULT LastCurve(VARIANT_BOOL* valid) override
    {
        if (!FigureValid())
            return Answer(false, valid);
        const std::uint32_t segments = SegmentCount();
        // An open figure of one point has no segments. The test keeps 0 - 1 from wrapping and
        // leaves the cursor on that point.
        SetSegment(segments > 0 ? segments - 1 : 0);
        return Answer(true, valid);
    }
    HRESULT NextCurve(VARIANT_BOOL* valid) override
    {
        if (!SegmentValid())
            return Answer(false, valid);
        // k counts from the figure's start. An open figure of 4 points has 3 segments, so from k =
        // 2 the cursor goes to 3 and the answer is no. A further call then fails SegmentValid and
        // moves nothing, so the cursor gets no further than one past the end.
        const std::uint32_t k = m_nPoint - Start();
        // At the last segment the cursor moves one past it.
        SetSegment(k + 1);
        return Answer(k + 1 < SegmentCount(), valid);
    }
    HRESULT PrevCurve(VARIANT_BOOL* valid) override
    {
        if (!FigureValid() || m_nPoint <= Start())
            return Answer(false, valid);
        // From one past the end this lands on the last segment: for an open figure of 4 points,
        // min(3, 3) - 1 = 2. Offset 0 was turned away above, so the subtraction cannot wrap.
        SetSegment(std::min(m_nPoint - Start(), SegmentCount()) - 1);
        return Answer(true, valid);
    }
    HRESULT IsFirstCurve(VARIANT_BOOL* first) override { return Answer(SegmentValid() && m_nPoint == Start(), first); }
    HRESULT IsLastCurve(VARIANT_BOOL* last) override
    {
        return Answer(SegmentValid() && m_nPoint - Start() + 1 == SegmentCount(), last);
    }
    HRESULT IsCurveCloseFigure(VARIANT_BOOL* closing) override
    {
        // IsLastCurve is called for its return code alone, hence the null output.
        return Answer(IsLastCurve(nullptr) == S_OK && m_bClosingSegment, closing);
    }
    // Polyline segments carry no marks: asking gets a plain no, while trying to set one is refused
    // with an error.
    HRESULT IsCurveMarked(VARIANT_BOOL* marked) override { return Answer(false, marked); }
    HRESULT MarkCurve(VARIANT_BOOL) override { return ZNT_E_PATH_IS_LINEAR; }

    HRESULT QueryCurveParams(tovuZNTCurveParams* curve) override
    {
        RETURN_IF_NULL(curve);
        *curve = {};
        // The type is filled in before the position is checked, so it is there even when the call
        // answers E_FAIL.
        curve->type = Kestrum::CurveTypeLine;
        if (!SegmentValid())
            return E_FAIL;
        Segment(m_nPoint).GetParams(curve->point);
        return S_OK;
    }
    HRESULT QueryCurveZ(double* start, double* end) override { return EndValues(m_Store.Zs(), start, end); }
    HRESULT QueryCurveM(double* start, double* end) override { return EndValues(m_Store.Ms(), start, end); }
    HRESULT get_CurveLength(double* length) override
    {
        RETURN_IF_NULL(length);
        *length = 0.0;
        if (!SegmentValid())
            return E_FAIL;
        *length = Kestrum::Distance(m_Store.Points()[m_nPoint], m_Store.Points()[SegmentEnd()]);
        return S_OK;
    }
    HRESULT QueryCurveValue(double t, DPoint* point) override
    {
        RETURN_IF_NULL(point);
        RETURN_HR_IF(E_FAIL, !SegmentValid());
        *point = Segment(m_nPoint).Value(t);
        return S_OK;
    }
    HRESULT QueryCurveTangent(double t, DPoint* tangent) override
    {
        RETURN_IF_NULL(tangent);
        RETURN_HR_IF(E_FAIL, !SegmentValid());
        *tangent = Segment(m_nPoint).Tangent(t);
        return S_OK;
    }
    HRESULT get_CurveType(ULONG* type) override
    {
        RETURN_IF_NULL(type);
        *type = Kestrum::CurveTypeLine;
        return SegmentValid() ? S_OK : E_FAIL;
    }
    // There are no arcs among line segments, so the answer is E_FAIL at every position. Outputs
    // may be null here, unlike in the curve version; those given are zeroed.
    HRESULT QueryArcProperties(DPoint* centre, DPoint* radii, double* rotation, VARIANT_BOOL* increasing) override
    {
        if (centre)
            *centre = {};
        if (radii)
            *radii = {};
        if (rotation)
            *rotation = 0.0;
        if (increasing)
            *increasing = VARIANT_FALSE;
        return E_FAIL;
    }

private:
    std::uint32_t Start() const { return m_Store.FigureStart(m_nFigure); }
    std::uint32_t Count() const { return m_Store.GetFigurePointCount(m_nFigure); }
    bool Closed() const { return m_Store.IsFigureClosed(m_nFigure); }
    // n − 1 segments for an open figure, n for a closed one (its closing segment).
    std::uint32_t SegmentCount() const { return Closed() ? Count() : Count() - 1; }

    bool FigureValid() const
    {
        // The order matters: the figure index is checked against the store before Count() and
        // Start() use it for a lookup.
        return !m_Store.IsEmpty() && m_nFigure < m_Store.FigureCount() && Count() >= 1
            && Start() < m_Store.PointCount();
    }
    bool SegmentValid() const
    {
        // The lower bound comes before the unsigned subtraction, which would wrap otherwise. The
        // test against SegmentCount() is needed as well as the one against PointCount(): one past
        // the last segment is still a stored point in an open figure, namely its own last one.
        return FigureValid() && m_nPoint >= Start() && m_nPoint - Start() < SegmentCount()
            && m_nPoint < m_Store.PointCount();
    }
    // Relies on m_bClosingSegment matching m_nPoint, so the two must be changed together, as
    // SetSegment does.
    std::uint32_t SegmentEnd() const { return m_bClosingSegment ? Start() : m_nPoint + 1; }

    void MoveToFigure(std::uint32_t figure)
    {
        m_nFigure = figure;
        m_nPoint = Start();
        m_bClosingSegment = false;
    }
    // Segment k of the current figure; k may be one past the last.
    void SetSegment(std::uint32_t k)
    {
        m_nPoint = Start() + k;
        // For a closed figure of 4 points the flag is set at k = 3, where the segment runs back to
        // the start, and cleared again at k = 4, one past the end.
        m_bClosingSegment = Closed() && k + 1 == Count();
    }

    Kestrum::SimplePathCurve Segment(std::uint32_t point) const
    {
        Kestrum::SimplePathCurve curve;
        // The end is derived from the point alone, so any segment of the figure can be built
        // wherever the cursor is. With start 10 and 4 points, point 13 ends at 10. The wrap does
        // not look at Closed(), so callers must keep below SegmentCount() for open figures.
        const std::uint32_t end = point + 1 == Start() + Count() ? Start() : point + 1;
        curve.InitSegment(m_Store.Points()[point], 0.0, m_Store.Points()[end], 0.0);
        return curve;
    }

    HRESULT EndValues(const double* values, double* start, double* end) const
    {
        RETURN_HR_IF(E_POINTER, !start || !end);
        // A null array, like a cursor off the segments, gives E_FAIL with the outputs untouched.
        // On the closing segment the pair is the figure's last value and its first.
        if (!values || !SegmentValid())
            return E_FAIL;
        *start = values[m_nPoint];
        *end = values[SegmentEnd()];
        return S_OK;
    }

    Kw::ComPtr<IZNTPath> m_pPath;
    const Kestrum::LinearPath& m_Store;
    std::uint32_t m_nFigure = 0;
    // An index into the whole store, not into the figure; subtract Start() to get the segment
    // number.
    std::uint32_t m_nPoint = 0;
    bool m_bClosingSegment = false;
};

} // namespace

HRESULT ZNTPath::CreateEnum(IZNTPathEnum** enumerator)
{
    RETURN_IF_NULL(enumerator);
    *enumerator = nullptr;
    // Held across the choice of store, the trimming and the construction, so Save and Load, which
    // take the same mutex, cannot run in between.
    const std::scoped_lock lock(Mutex());
    return Kw::Guard([&] {
        if (m_bLinear) {
            *enumerator = Kw::MakeObject<ZNTLinearPathEnum>(*this).Detach();
        } else {
            // This edits the path's own store. It comes before the enumerator is built, so the
            // walk is initialised without a trailing move-to that starts no curve.
            m_SimplePath.RemoveLastMoveTo();
            *enumerator = Kw::MakeObject<ZNTSimplePathEnum>(*this).Detach();
        }
        return S_OK;
    });
}

} // namespace ZNT
