// The path's geometry algorithms: centroid, point-in-path, flattening, widening,
// simplification, boolean combination, clipping and dash pieces. The path checks form and arguments, takes
// the engine's mutex, prepares a work store and a cancel tracker, runs the geometry
// library and moves the result into place.
#include "geometry/ZNTPath.h"

#include <Kestrum/Algorithms.h>

#include <cmath>

namespace ZNT {

using Kestrum::DPoint;
using Kestrum::DRect;
namespace PathFlags = Kestrum::PathFlags;

namespace {

// The tracker a long operation polls: the caller's, wrapped for the geometry
// library, or else the one installed in the path's store (which may be none).
class OperationTracker
{
public:
    OperationTracker() = default;
    OperationTracker(const OperationTracker&) = delete;
    OperationTracker& operator=(const OperationTracker&) = delete;
    ~OperationTracker()
    {
        if (m_pTracker)
            m_pTracker->Release();
    }

    HRESULT Prepare(ICancelTracker* caller, const Kestrum::SimplePath& store) noexcept
    {
        if (caller) {
            m_pTracker = Kestrum::CancelTracker::Create(
                [](void* context) {
                    VARIANT_BOOL canceled = VARIANT_FALSE;
                    return SUCCEEDED(static_cast<ICancelTracker*>(context)->IsCanceled(&canceled))
                        && canceled != VARIANT_FALSE;
                },
                caller);
            return m_pTracker ? S_OK : E_OUTOFMEMORY;
        }
        m_pTracker = store.GetCancelTracker();
        if (m_pTracker)
            m_pTracker->AddRef();
        return S_OK;
    }

    Kestrum::CancelTracker* Get() const noexcept { return m_pTracker; }

private:
    Kestrum::CancelTracker* m_pTracker = nullptr;
};

} // namespace

HRESULT ZNTPath::QueryCentroid(VARIANT_BOOL flag, DPoint* centroid, VARIANT_BOOL* found)
{
    RETURN_IF_NULL(centroid);
    const bool byArea = flag != VARIANT_FALSE;
    const double weight = m_bLinear ? Kestrum::QueryPathCentroid(m_LinearPath, byArea, *centroid)
                                    : Kestrum::QueryPathCentroid(m_SimplePath, byArea, *centroid);
    return Answer(weight != 0.0, found);
}

HRESULT ZNTPath::IsPointInPath(const DPoint* point, double tolerance, VARIANT_BOOL flag, VARIANT_BOOL* inside)
{
    RETURN_HR_IF(E_POINTER, !point || !inside);
    *inside = VARIANT_FALSE;
    const bool nonZero = (ActiveFlags() & Kestrum::PathFlags::kNonZeroWinding) != 0;
    // The flag says whether the boundary counts; without it only the area does.
    const double reach = flag != VARIANT_FALSE ? tolerance : 0.0;
    const HRESULT hr = m_bLinear ? Kestrum::IsPointInPath(m_LinearPath, *point, reach, nonZero)
                                 : Kestrum::IsPointInPath(m_SimplePath, *point, reach, nonZero);
    *inside = Kw::ToVariantBool(hr == S_OK);
    return hr;
}

HRESULT ZNTPath::FlattenPath(double tolerance, VARIANT_BOOL flag1, VARIANT_BOOL flag2, VARIANT_BOOL flag3)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    RETURN_HR_IF(ZNT_E_VALUE_OUT_OF_RANGE, tolerance < 0.0 || std::isnan(tolerance));
    // 0 answers E_OUTOFMEMORY, not an argument error: callers have always seen that.
    RETURN_HR_IF(E_OUTOFMEMORY, tolerance == 0.0);
    const std::scoped_lock lock(Mutex());
    const HRESULT hr = m_SimplePath.FlattenPath(
        tolerance, flag1 != VARIANT_FALSE, flag2 != VARIANT_FALSE, flag3 != VARIANT_FALSE);
    if (!(m_SimplePath.GetFlags() & PathFlags::kSinglePolygon))
        m_SimplePath.ClearShapeBits();
    return hr;
}

HRESULT ZNTPath::WidenPath(IZNTStroke* stroke, double /*tolerance*/)
{
    RETURN_IF_NULL(stroke);
    // The pen is read from the canvas's own stroke object, which this layer does not know yet.
    return E_NOTIMPL;
}

HRESULT ZNTPath::WidenPathEx(double width, tovuZNTCaps caps, tovuZNTJoins joins, float miterLimit, double tolerance)
{
    RETURN_HR_IF(E_INVALIDARG, !(miterLimit >= 0.0f) || !(tolerance > 0.0) || !(width > 0.0));
    Kestrum::TPenDescriptor pen(static_cast<std::uint32_t>(caps) << Kestrum::TPenDescriptor::kCapShift,
        static_cast<std::uint32_t>(joins) << Kestrum::TPenDescriptor::kJoinShift, width);
    pen.miterLimit = miterLimit;
    return Widen(pen, pen.flags, tolerance);
}

HRESULT ZNTPath::Widen(const Kestrum::TPenDescriptor& pen, std::uint32_t penFlags, double tolerance)
{
    const std::scoped_lock lock(Mutex());
    Kestrum::SimplePath work(m_SimplePath.ForceGetPathElementAllocatorPtr());
    if (m_bLinear) {
        if (!Kestrum::WidenPath(m_LinearPath, pen, penFlags, tolerance, work))
            return ZNT_E_GEOMETRY_OPERATION_FAILED;
        m_LinearPath.Clear(true);
        m_SimplePath.MoveAndClear(work);
        m_bLinear = false;
        return S_OK;
    }
    RETURN_IF_FAILED(FlattenPath(tolerance, VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE));
    if (!Kestrum::WidenPath(m_SimplePath, pen, penFlags, tolerance, work))
        return ZNT_E_GEOMETRY_OPERATION_FAILED;
    m_SimplePath.MoveAndClear(work);
    return S_OK;
}

HRESULT ZNTPath::Simplify(
    Kestrum::GeomAlgorithm algorithm, double tolerance, VARIANT_BOOL force, ICancelTracker* tracker)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    // Stores that already are what simplification makes need at most a turn.
    const std::uint32_t flags = m_SimplePath.GetFlags();
    const bool turned = (flags & PathFlags::kOrientationTurned) != 0;
    if ((flags & PathFlags::kAlgorithmResult) && force == VARIANT_FALSE) {
        if (!turned)
            m_SimplePath.Reverse();
        return S_OK;
    }
    if (flags & PathFlags::kReversedPolygon) {
        if (!turned)
            m_SimplePath.Reverse();
        return S_OK;
    }
    if (m_SimplePath.OpenFigureCount() != 0)
        CloseAllOpenFigures();

    const std::scoped_lock lock(Mutex());
    OperationTracker cancel;
    RETURN_IF_FAILED(cancel.Prepare(tracker, m_SimplePath));
    Kestrum::SimplePath work(m_SimplePath.ForceGetPathElementAllocatorPtr());
    const int result = Kestrum::SimplifyPath(m_SimplePath, work, algorithm, tolerance, cancel.Get());
    if (result >= 0) {
        work.Reverse();
        m_SimplePath.MoveAndClear(work);
    }
    m_bStartPending = true;
    return GeometryStatusFromResult(result);
}

HRESULT ZNTPath::Combine(IZNTPath* otherPath, Kestrum::GeometricCombineOp operation, ICancelTracker* tracker,
    Kestrum::GeomAlgorithm algorithm, double tolerance)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    RETURN_IF_NULL(otherPath);
    ZNTPath* other = FromInterface(otherPath);
    RETURN_HR_IF(E_INVALIDARG, !other);
    const std::scoped_lock lock(Mutex());
    Kestrum::SimplePath work(m_SimplePath.ForceGetPathElementAllocatorPtr());
    Kestrum::SimplePath* operand = &other->m_SimplePath;
    if (other == this) {
        // A path combined with itself reads the operand from a copy.
        m_SimplePath.CopyTo(work);
        operand = &work;
    } else if (other->m_bLinear) {
        work.AddPath(other->m_LinearPath);
        operand = &work;
    }
    if (work.NotEnoughMemory())
        return E_OUTOFMEMORY;
    if (m_SimplePath.OpenFigureCount() != 0)
        m_SimplePath.CloseAllOpenFigures();
    if (operand->OpenFigureCount() != 0)
        operand->CloseAllOpenFigures();
    OperationTracker cancel;
    RETURN_IF_FAILED(cancel.Prepare(tracker, m_SimplePath));
    const int result = m_SimplePath.Combine(*operand, operation, algorithm, tolerance, cancel.Get());
    if (result >= 0)
        m_SimplePath.Reverse();
    return GeometryStatusFromResult(result);
}

HRESULT ZNTPath::Clip(const DRect* rect, ULONG mode)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    RETURN_IF_NULL(rect);
    RETURN_HR_IF(ZNT_E_PATH_HAS_CURVES, m_SimplePath.HasCurves());
    const std::scoped_lock lock(Mutex());
    return GeometryStatusFromResult(m_SimplePath.Clip(*rect, mode == 1));
}

HRESULT ZNTPath::Dice(LONG maxVertices, ICancelTracker*, IZNTMultiPath** pieces)
{
    RETURN_IF_NULL(pieces);
    *pieces = nullptr;
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    RETURN_HR_IF(E_INVALIDARG, maxVertices < 0);
    RETURN_HR_IF(ZNT_E_PATH_HAS_CURVES, m_SimplePath.HasCurves());
    return E_NOTIMPL;
}

HRESULT ZNTPath::SplitVertexManipulator(double, double, ULONG)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    return E_NOTIMPL;
}

HRESULT ZNTPath::OutlineToUserStyle(const double* dashTemplate, LONG count, double offset, double delta,
    tovuZNTStrokeTemplateOpts options, const DRect* clip, IZNTPath* result, double* endOffset)
{
    RETURN_HR_IF(E_POINTER, !dashTemplate || !result);
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    RETURN_HR_IF(ZNT_E_PATH_HAS_CURVES, m_SimplePath.HasCurves());
    if (count < 1)
        return S_OK;
    tovuZNTPathRepresentation form = tovuZNTPathRepresentationSimple;
    result->get_Representation(&form);
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, form == tovuZNTPathRepresentationLinear);

    const std::scoped_lock lock(Mutex());
    auto access = Kw::QueryAs<IZNTSimplePathAccess>(result);
    RETURN_HR_IF(E_NOINTERFACE, !access);
    Kestrum::SimplePath* target = nullptr;
    RETURN_IF_FAILED(access->GetSimplePath(&target));
    // Dashing a path into itself reads from a copy.
    Kestrum::SimplePath source(m_SimplePath.ForceGetPathElementAllocatorPtr());
    const Kestrum::SimplePath* input = &m_SimplePath;
    if (target == &m_SimplePath) {
        m_SimplePath.CopyTo(source);
        if (source.NotEnoughMemory())
            return E_OUTOFMEMORY;
        input = &source;
    }
    double end = offset;
    const bool carryPhase = options == tovuZNTStrokeTemplateOptsCarryPhase;
    if (!Kestrum::OutlineToUserStyle(*input, dashTemplate, count, offset, delta, carryPhase,
            options == tovuZNTStrokeTemplateOptsFitFigure, clip, *target, end))
        return E_FAIL;
    if (endOffset)
        *endOffset = carryPhase ? end : offset;
    return S_OK;
}

} // namespace ZNT
