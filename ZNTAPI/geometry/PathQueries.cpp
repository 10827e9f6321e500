// The reading side of a path: equality, validity, element copies and the geometric
// questions. None of these takes the engine's mutex.
#include "geometry/PathStructure.h"
#include "geometry/ZNTPath.h"

#include <utility>
#include <vector>

namespace ZNT {

using Kestrum::DPoint;
using Kestrum::DRect;

namespace {

// The type words the polyline form stands for: a figure's first point 8, the others
// 1, the last point of a closed figure 1 with the close flag (one point: 8 with it).
template <class Visit> void ForEachPolylineElement(const Kestrum::LinearPath& path, Visit&& visit)
{
    // A false answer from visit ends the whole walk, not just the current figure. A figure without
    // points yields nothing. A closed figure of three points gives move, line, then line with the
    // close flag.
    const DPoint* points = path.Points();
    for (std::uint32_t f = 0; f < path.FigureCount(); ++f) {
        const std::uint32_t start = path.FigureStart(f);
        const std::uint32_t n = path.GetFigurePointCount(f);
        const bool closed = path.IsFigureClosed(f);
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint32_t type = i == 0 ? Kestrum::ELEMENT_MOVETO : Kestrum::ELEMENT_LINETO;
            if (closed && i + 1 == n)
                type |= Kestrum::ELEMENT_CLOSEFIGURE;
            if (!visit(start + i, points[start + i], type))
                return;
        }
    }
}

// A polyline store against a sequence of elements; next() gives the following
// element's point and type word, false at the end.
template <class Next> bool PolylineEquals(const Kestrum::LinearPath& p, std::uint32_t flags, Next&& next)
{
    // The flag words are compared before any element is pulled, so paths with the same points but
    // different flags are unequal.
    if (p.GetFlags() != flags)
        return false;
    for (std::uint32_t f = 0; f < p.FigureCount(); ++f) {
        const std::uint32_t start = p.FigureStart(f);
        const std::uint32_t n = p.GetFigurePointCount(f);
        // An element sequence cannot express a figure without points, so a store that has one
        // matches nothing.
        if (n == 0)
            return false;
        for (std::uint32_t i = 0; i < n; ++i) {
            DPoint point;
            std::uint32_t type = 0;
            if (!next(point, type))
                return false;
            std::uint32_t expected = i == 0 ? Kestrum::ELEMENT_MOVETO : Kestrum::ELEMENT_LINETO;
            if (i + 1 == n && p.IsFigureClosed(f))
                expected |= Kestrum::ELEMENT_CLOSEFIGURE;
            // == on purpose: a NaN coordinate makes the paths unequal.
            if (type != expected || !(point == p.Points()[start + i]))
                return false;
        }
    }
    // Every figure has matched by now, so one more pull must fail. Without this check a path would
    // equal a longer one that begins with the same elements.
    DPoint rest;
    std::uint32_t restType = 0;
    return !next(rest, restType);
}

} // namespace

// The answer goes out twice, in equal and as S_OK or S_FALSE. S_FALSE passes SUCCEEDED, so a
// caller that tests for failure alone must read equal. A null path from FromInterface counts as
// unequal, not as an error.
HRESULT ZNTPath::IsEqual(IZNTPath* otherPath, VARIANT_BOOL* equal)
{
    RETURN_IF_NULL(equal);
    *equal = VARIANT_FALSE;
    ZNTPath* other = FromInterface(otherPath);
    if (!other)
        return S_FALSE;
    bool same = false;
    if (!m_bLinear && !other->m_bLinear) {
        same = m_SimplePath.IsEqualTo(other->m_SimplePath, false);
    } else {
        // At least one side is a polyline here, and that side drives the comparison. The other
        // side, in either form, is turned into a sequence of points and type words.
        ZNTPath* polyline = m_bLinear ? this : other;
        ZNTPath* second = polyline == this ? other : this;
        const Kestrum::LinearPath& p = polyline->m_LinearPath;
        if (!second->m_bLinear) {
            const Kestrum::SimplePath& list = second->m_SimplePath;
            const Kestrum::PathElement* e = list.First();
            // The count test is cheap and spares the walk when the lengths differ. The walk itself
            // compares x, y and the type word of each element.
            same = p.PointCount() == list.ElementCount()
                && PolylineEquals(p, list.GetFlags(), [&](DPoint& point, std::uint32_t& type) {
                       if (!e)
                           return false;
                       point = e->Point();
                       type = e->type;
                       e = e->Next();
                       return true;
                   });
        } else {
            const Kestrum::LinearPath& q = second->m_LinearPath;
            // ForEachPolylineElement pushes elements while PolylineEquals pulls them, so the
            // second polyline is first unrolled into a list that the lambda below can step
            // through.
            std::vector<std::pair<DPoint, std::uint32_t>> elements;
            elements.reserve(q.PointCount());
            ForEachPolylineElement(q, [&](std::uint32_t, DPoint point, std::uint32_t type) {
                elements.emplace_back(point, type);
                return true;
            });
            std::size_t i = 0;
            same = p.PointCount() == q.PointCount()
                && PolylineEquals(p, q.GetFlags(), [&](DPoint& point, std::uint32_t& type) {
                       if (i == elements.size())
                           return false;
                       point = elements[i].first;
                       type = elements[i].second;
                       ++i;
                       return true;
                   });
        }
    }
    *equal = Kw::ToVariantBool(same);
    return same ? S_OK : S_FALSE;
}

HRESULT ZNTPath::get_HasCurves(VARIANT_BOOL* hasCurves)
{
    // The polyline form answers false at once, without a look at the curve list.
    return Answer(!m_bLinear && m_SimplePath.HasCurves(), hasCurves);
}

HRESULT ZNTPath::get_ElementTypes(ULONG* types)
{
    RETURN_IF_NULL(types);
    *types = ActiveFlags() & Kestrum::PathFlags::kCodes;
    return S_OK;
}

HRESULT ZNTPath::IsValid(VARIANT_BOOL* valid)
{
    // Each form has its own test: the polyline store answers for its cached bounds, the curve list
    // for the structure of its elements.
    return Answer(m_bLinear ? m_LinearPath.AreCachedBoundsValid() : IsWellFormed(m_SimplePath), valid);
}

HRESULT ZNTPath::get_ElementCount(ULONG* count)
{
    RETURN_IF_NULL(count);
    *count = 0;
    const std::uint64_t n = m_bLinear ? m_LinearPath.PointCount() : m_SimplePath.ElementCount();
    // The greatest count handed out is 0x7FFFFFFF, which still fits the LONG that QueryElements
    // takes. Beyond it the caller gets both the error and 0xFFFFFFFF in count.
    if (n >= 0x80000000u) {
        *count = 0xFFFFFFFFu;
        return ZNT_E_VALUE_OUT_OF_RANGE;
    }
    *count = static_cast<ULONG>(n);
    return S_OK;
}

// Both arrays must already exist with one dimension and the matching element size. They are
// resized to the element count where needed and then filled by QueryElements.
HRESULT ZNTPath::QueryElementsSafeArray(SAFEARRAY* points, SAFEARRAY* types)
{
    RETURN_HR_IF(E_POINTER, !points || !types);
    RETURN_HR_IF(E_INVALIDARG, points->cbElements != sizeof(DPoint) || types->cbElements != sizeof(ULONG));
    RETURN_HR_IF(E_INVALIDARG, points->cDims != 1 || types->cDims != 1);
    const std::uint64_t n = m_bLinear ? m_LinearPath.PointCount() : m_SimplePath.ElementCount();
    // A fixed-size array is refused even when it already has the right length. The bound on n
    // keeps both casts below, to ULONG and to LONG, free of loss.
    RETURN_HR_IF(ZNT_E_VALUE_OUT_OF_RANGE,
        n > 0x7FFFFFFF || (points->fFeatures & FADF_FIXEDSIZE) || (types->fFeatures & FADF_FIXEDSIZE));
    // A resized array takes the lower bound of points. With points starting at 1 and seven
    // elements, a types array of another length becomes 1 to 7 as well.
    const SAFEARRAYBOUND bound{static_cast<ULONG>(n), points->rgsabound[0].lLbound};
    for (SAFEARRAY* array : {points, types})
        if (array->rgsabound[0].cElements != bound.cElements)
            RETURN_IF_FAILED(SafeArrayRedim(array, &bound));
    void* pointData = nullptr;
    void* typeData = nullptr;
    RETURN_IF_FAILED(SafeArrayAccessData(points, &pointData));
    // From here on points is locked, so failures are kept in hr instead of returning early. Each
    // array that was locked is unlocked on the way out.
    HRESULT hr = SafeArrayAccessData(types, &typeData);
    if (SUCCEEDED(hr)) {
        hr = QueryElements(static_cast<DPoint*>(pointData), static_cast<ULONG*>(typeData), static_cast<LONG>(n));
        SafeArrayUnaccessData(types);
    }
    SafeArrayUnaccessData(points);
    return hr;
}

HRESULT ZNTPath::QueryElements(DPoint* points, ULONG* types, LONG count)
{
    // This test comes before the null check, so a count of zero or less succeeds even with null
    // arrays. It also makes the cast to unsigned below lossless.
    if (count < 1)
        return S_OK;
    RETURN_HR_IF(E_POINTER, !points || !types);
    const auto limit = static_cast<std::uint32_t>(count);
    std::uint32_t written = 0;
    if (m_bLinear) {
        ForEachPolylineElement(m_LinearPath, [&](std::uint32_t, DPoint point, std::uint32_t type) {
            points[written] = point;
            types[written] = type;
            // Counting before comparing stops the walk right after the last free slot is filled:
            // with a limit of 3 the third visit answers false. A shorter path leaves the remaining
            // slots untouched, and the result is still S_OK.
            return ++written < limit;
        });
        return S_OK;
    }
    // Elements are copied as stored. An arc takes several elements, and the first of them carry
    // its parameters rather than points on the curve.
    for (const Kestrum::PathElement* e = m_SimplePath.First(); e && written < limit; e = e->Next(), ++written) {
        points[written] = e->Point();
        types[written] = e->type;
    }
    return S_OK;
}

HRESULT ZNTPath::QueryElementsZ(double* xyz, ULONG* types, LONG count)
{
    if (count < 1)
        return S_OK;
    RETURN_HR_IF(E_POINTER, !xyz || !types);
    const auto limit = static_cast<std::uint32_t>(count);
    std::uint32_t written = 0;
    if (m_bLinear) {
        const double* zs = m_LinearPath.Zs();
        ForEachPolylineElement(m_LinearPath, [&](std::uint32_t index, DPoint point, std::uint32_t type) {
            // Coordinates are interleaved, so xyz needs room for three doubles per element: the
            // element at position 2 fills xyz[6] to xyz[8]. A polyline store without a Z array
            // gives 0.
            xyz[3 * written] = point.x;
            xyz[3 * written + 1] = point.y;
            xyz[3 * written + 2] = zs ? zs[index] : 0.0;
            types[written] = type;
            return ++written < limit;
        });
        return S_OK;
    }
    for (const Kestrum::PathElement* e = m_SimplePath.First(); e && written < limit; e = e->Next(), ++written) {
        xyz[3 * written] = e->x;
        xyz[3 * written + 1] = e->y;
        xyz[3 * written + 2] = e->z;
        types[written] = e->type;
    }
    return S_OK;
}

HRESULT ZNTPath::IsRectangle(const Kestrum::Transformation2D* transform, double toleranceX, double toleranceY,
    DRect* rect, VARIANT_BOOL* isRectangle)
{
    const Kestrum::Transformation2D mapping = transform ? *transform : Kestrum::Transformation2D::Identity();
    DRect local;
    // The stores want a rectangle to write to, so a caller that passes null gets a local one that
    // is dropped. A null transform likewise means identity.
    DRect& target = rect ? *rect : local;
    const bool yes = m_bLinear ? m_LinearPath.IsRectangle(mapping, toleranceX, toleranceY, target)
                               : m_SimplePath.IsRectangle(mapping, toleranceX, toleranceY, target);
    return Answer(yes, isRectangle);
}

HRESULT ZNTPath::IsEveryFigureClosed(VARIANT_BOOL* closed)
{
    // For the curve list, all figures are closed when the count of open ones is zero.
    return Answer(m_bLinear ? m_LinearPath.IsEveryFigureClosed() : m_SimplePath.OpenFigureCount() == 0, closed);
}

HRESULT ZNTPath::IsEveryFigureOpen(VARIANT_BOOL* open)
{
    return Answer(m_bLinear ? m_LinearPath.IsEveryFigureOpen() : m_SimplePath.IsEveryFigureOpen(), open);
}

} // namespace ZNT
