/*
 * Sums absolute triangle areas, so opposite windings do not cancel and overlaps count repeatedly.
 */
#include "Kestrum/TriangleList.h"

#include <cmath>

namespace Kestrum {

double TriangleList::Area() const noexcept
{
    double area = 0.0;
    for (const Triangle& t : m_Triangles)
        area += std::fabs(t.SignedArea());
    return area;
}

} // namespace Kestrum
