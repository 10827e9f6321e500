// Until the geometry library's measures are in, the slots that need them answer
// E_NOTIMPL.
#include "geometry/ZNTMultiPath.h"
#include "geometry/ZNTPath.h"

#include <cmath>

namespace ZNT {

using Kestrum::DPoint;
using Kestrum::DRect;
namespace PathFlags = Kestrum::PathFlags;

HRESULT ZNTPath::QueryCentroid(VARIANT_BOOL, DPoint*, VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT ZNTPath::IsPointInPath(const DPoint*, double, VARIANT_BOOL, VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

HRESULT ZNTPath::OutlineToUserStyle(
    const double*, LONG, double, double, tovuZNTStrokeTemplateOpts, const DRect*, IZNTPath*, double*)
{
    return E_NOTIMPL;
}

HRESULT ZNTMultiPath::QueryCentroid(VARIANT_BOOL, DPoint*, VARIANT_BOOL*)
{
    return E_NOTIMPL;
}

} // namespace ZNT
