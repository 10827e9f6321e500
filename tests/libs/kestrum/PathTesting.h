// Measures of paths computed independently of the algorithms under test.
#pragma once

#include "Kestrum/Curve.h"
#include "Kestrum/SimplePath.h"

#include <cmath>

namespace Kestrum::Testing {

// Calls f(curve) for every segment of a well-formed store; closing edges are
// not curves here.
struct NoFigureCallback
{
    void operator()(DPoint, DPoint) const { }
};

// onFigureEnd(start, end) runs when a figure ends, with its first and last point.
template <typename F, typename G = NoFigureCallback>
void ForEachCurve(const SimplePath& path, F&& f, G&& onFigureEnd = {})
{
    DPoint figureStart{};
    bool inFigure = false;
    DPoint current{};
    double currentZ = 0;
    for (const PathElement* e = path.First(); e;) {
        SimplePathCurve c;
        switch (e->Code()) {
        case ELEMENT_MOVETO:
            if (inFigure)
                onFigureEnd(figureStart, current);
            inFigure = true;
            figureStart = current = e->Point();
            currentZ = e->z;
            e = e->Next();
            continue;
        case ELEMENT_LINETO:
            c.InitSegment(current, currentZ, e->Point(), e->z);
            e = e->Next();
            break;
        case ELEMENT_BEZIER2TO: {
            const PathElement* end = e->Next();
            c.InitBezier2(current, currentZ, e->Point(), end->Point(), end->z);
            e = end->Next();
            break;
        }
        case ELEMENT_BEZIERTO: {
            const PathElement *c2 = e->Next(), *end = c2->Next();
            c.InitBezier3(current, currentZ, e->Point(), c2->Point(), end->Point(), end->z);
            e = end->Next();
            break;
        }
        case ELEMENT_ARCTO: {
            const PathElement *centre = e->Next(), *radii = centre->Next(), *control = radii->Next(),
                              *end = control->Next();
            c.InitArc(
                current, currentZ, e->x, e->y, centre->Point(), radii->Point(), control->Point(), end->Point(), end->z);
            e = end->Next();
            break;
        }
        default:
            return;
        }
        current = c.End();
        currentZ = c.EndZ();
        f(c);
    }
    if (inFigure)
        onFigureEnd(figureStart, current);
}

inline double PathLength(const SimplePath& path)
{
    double length = 0;
    ForEachCurve(path, [&](const SimplePathCurve& c) { length += c.Length(); });
    return length;
}

// Green's theorem: ∮ x dy over every curve plus the closing edges, by
// 64-point composite Simpson per curve (exact enough for smooth curves).
inline double PathArea(const SimplePath& path)
{
    double area = 0;
    ForEachCurve(
        path,
        [&](const SimplePathCurve& c) {
            const int n = 512;
            double sum = 0;
            for (int i = 0; i <= n; ++i) {
                const double t = static_cast<double>(i) / n;
                const double w = (i == 0 || i == n) ? 1 : (i % 2 ? 4 : 2);
                sum += w * c.Value(t).x * c.Derivative(t).y;
            }
            area += sum / (3.0 * n);
        },
        [&](DPoint start, DPoint end) { area += (end.x + start.x) / 2 * (start.y - end.y); });
    return area;
}

} // namespace Kestrum::Testing
