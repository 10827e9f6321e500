// Until the geometry library's area algorithms are in, the slots that need them
// answer E_NOTIMPL; flattening, which the curve store does itself, works.
#include "geometry/ZNTPath.h"

#include <cmath>

namespace ZNT {

using Kestrum::DPoint;
using Kestrum::DRect;
namespace PathFlags = Kestrum::PathFlags;

// PathAlgorithms.cpp defines this method as well, so a program can link only one of the two files.
HRESULT ZNTPath::FlattenPath(double tolerance, VARIANT_BOOL flag1, VARIANT_BOOL flag2, VARIANT_BOOL flag3)
{
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    // NaN fails every ordered comparison, so without its own test it would reach the flattening.
    RETURN_HR_IF(ZNT_E_VALUE_OUT_OF_RANGE, tolerance < 0.0 || std::isnan(tolerance));
    // 0 answers E_OUTOFMEMORY, not an argument error: callers have always seen that.
    RETURN_HR_IF(E_OUTOFMEMORY, tolerance == 0.0);
    const std::scoped_lock lock(Mutex());
    const HRESULT hr = m_SimplePath.FlattenPath(
        tolerance, flag1 != VARIANT_FALSE, flag2 != VARIANT_FALSE, flag3 != VARIANT_FALSE);
    // The shape bits stay valid only for a store still flagged as a single polygon.
    if (!(m_SimplePath.GetFlags() & PathFlags::kSinglePolygon))
        m_SimplePath.ClearShapeBits();
    return hr;
}

HRESULT ZNTPath::QueryCentroid(VARIANT_BOOL, DPoint*, VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT ZNTPath::IsPointInPath(const DPoint*, double, VARIANT_BOOL, VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT ZNTPath::WidenPath(IZNTStroke*, double)
{
    return E_NOTIMPL;
}

HRESULT ZNTPath::WidenPathEx(double, tovuZNTCaps, tovuZNTJoins, float, double)
{
    return E_NOTIMPL;
}

// WidenPath and WidenPathEx answer by themselves here and do not come through this method.
HRESULT ZNTPath::Widen(const Kestrum::TPenDescriptor&, std::uint32_t, double)
{
    return E_NOTIMPL;
}

// Answers before looking at any argument, so a linear path or a null argument also gets E_NOTIMPL;
// the other slots here do the same.
HRESULT ZNTPath::Simplify(Kestrum::GeomAlgorithm, double, VARIANT_BOOL, ICancelTracker*)
{
    return E_NOTIMPL;
}

HRESULT ZNTPath::Combine(IZNTPath*, Kestrum::GeometricCombineOp, ICancelTracker*, Kestrum::GeomAlgorithm, double)
{
    return E_NOTIMPL;
}

HRESULT ZNTPath::Clip(const DRect*, ULONG)
{
    return E_NOTIMPL;
}

// The output is still cleared, so a caller that releases it without looking at the result does not
// meet a stale pointer.
HRESULT ZNTPath::Dice(LONG, ICancelTracker*, IZNTMultiPath** pieces)
{
    if (pieces)
        *pieces = nullptr;
    return E_NOTIMPL;
}

HRESULT ZNTPath::SplitVertexManipulator(double, double, ULONG)
{
    return E_NOTIMPL;
}

// Neither the result path nor the last output is written.
HRESULT ZNTPath::OutlineToUserStyle(
    const double*, LONG, double, double, tovuZNTStrokeTemplateOpts, const DRect*, IZNTPath*, double*)
{
    return E_NOTIMPL;
}

} // namespace ZNT
