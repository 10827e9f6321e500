// Measures of paths that the geometry library computes: centroids, point-in-path,
// and the dash pieces of a template.
#include "geometry/ZNTMultiPath.h"
#include "geometry/ZNTPath.h"

#include <Kestrum/Algorithms.h>

namespace ZNT {

using Kestrum::DPoint;
using Kestrum::DRect;

// Answers geometric questions about a path by handing whichever store is active, polyline or
// curve, to the matching Kestrum algorithm and turning the result into COM outputs. Centroids come
// back with a weight, and a weight of zero means there was nothing to measure. Dashing differs in
// that it accepts line-only curve paths alone and writes its pieces straight into the store of
// another path. The multi-path centroid combines those of its members by weight.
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
    // The library's code is passed on as it is, so a failure reaches the caller with *inside
    // already false.
    const HRESULT hr = m_bLinear ? Kestrum::IsPointInPath(m_LinearPath, *point, reach, nonZero)
                                 : Kestrum::IsPointInPath(m_SimplePath, *point, reach, nonZero);
    *inside = Kw::ToVariantBool(hr == S_OK);
    return hr;
}

HRESULT ZNTPath::OutlineToUserStyle(const double* dashTemplate, LONG count, double offset, double delta,
    tovuZNTStrokeTemplateOpts options, const DRect* clip, IZNTPath* result, double* endOffset)
{
    RETURN_HR_IF(E_POINTER, !dashTemplate || !result);
    RETURN_HR_IF(ZNT_E_PATH_IS_LINEAR, m_bLinear);
    RETURN_HR_IF(ZNT_E_PATH_HAS_CURVES, m_SimplePath.HasCurves());
    // With no template entries the call succeeds and leaves both result and endOffset untouched.
    if (count < 1)
        return S_OK;
    // Both ends must be in curve form: the pieces are written into a SimplePath, so a polyline
    // result is refused before its store is requested.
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
    // The input is read through a pointer so that the copy is made just when source and target are
    // the same store. The copy is declared outside the branch because it must outlive the call
    // below.
    const Kestrum::SimplePath* input = &m_SimplePath;
    if (target == &m_SimplePath) {
        m_SimplePath.CopyTo(source);
        // CopyTo's outcome is read from the store's state, so it has to be checked before a
        // partial copy could be dashed.
        if (source.NotEnoughMemory())
            return E_OUTOFMEMORY;
        input = &source;
    }
    double end = offset;
    const bool carryPhase = options == tovuZNTStrokeTemplateOptsCarryPhase;
    if (!Kestrum::OutlineToUserStyle(*input, dashTemplate, count, offset, delta, carryPhase,
            options == tovuZNTStrokeTemplateOptsFitFigure, clip, *target, end))
        return E_FAIL;
    // With carried phase the caller gets the offset where the pattern stopped, ready for the next
    // path; otherwise its own offset comes back.
    if (endOffset)
        *endOffset = carryPhase ? end : offset;
    return S_OK;
}

HRESULT ZNTMultiPath::QueryCentroid(VARIANT_BOOL flag, Kestrum::DPoint* centroid, VARIANT_BOOL* found)
{
    RETURN_IF_NULL(centroid);
    const bool byArea = flag != VARIANT_FALSE;
    double weight = 0.0, x = 0.0, y = 0.0;
    for (const Entry& entry : m_Paths) {
        ZNTPath* path = ZNTPath::FromInterface(entry.path.Get());
        // Entries that do not resolve to a ZNTPath add neither weight nor position.
        if (!path)
            continue;
        Kestrum::DPoint c;
        // Each centroid counts by its weight. Weights 1 at x = 0 and 3 at x = 4 sum to weight 4
        // and x = 12, giving 12 * (1 / 4) = 3.
        const double w = path->IsLinear() ? Kestrum::QueryPathCentroid(path->Polylines(), byArea, c)
                                          : Kestrum::QueryPathCentroid(path->Curves(), byArea, c);
        weight += w;
        x += c.x * w;
        y += c.y * w;
    }
    // Guards the division below; *centroid is not written in this case.
    if (weight == 0.0)
        return Answer(false, found);
    *centroid = {x * (1.0 / weight), y * (1.0 / weight)};
    return Answer(true, found);
}

} // namespace ZNT
