// Walking a curve store as figures of curves, tolerant of raw element lists.
//
// A figure starts at a move-to, at the first element, or after an element with
// the close flag. A segment of code c takes the number of elements that c
// needs (line 1, quadratic 2, cubic 3, arc 5); a group that is cut short or
// broken by another code is read as lines to each of its points, so that no
// walk ever runs past the list.
#pragma once

#include "Kestrum/Curve.h"
#include "Kestrum/SimplePath.h"

namespace Kestrum::Detail {

constexpr int ElementsOfCode(std::uint32_t code)
{
    switch (code) {
    case ELEMENT_BEZIERTO:
        return 3;
    case ELEMENT_BEZIER2TO:
        return 2;
    case ELEMENT_ARCTO:
        return 5;
    default:
        return 1;
    }
}

// The run of a segment that starts at e: how many elements of the same code
// follow (up to the count the code needs), stopping at a close flag.
inline int GroupLength(const PathElement* e)
{
    const std::uint32_t code = e->Code();
    const int need = ElementsOfCode(code);
    int n = 1;
    const PathElement* p = e;
    while (n < need && !p->IsClosing() && p->Next() && p->Next()->Code() == code) {
        p = p->Next();
        ++n;
    }
    return n == need ? need : -n;
}

struct FigureInfo
{
    const PathElement* first = nullptr; // the move-to or the first element
    const PathElement* last = nullptr;
    bool closed = false;
};

// Calls visitor.BeginFigure(first), visitor.Curve(curve, lastElement) for each
// segment and visitor.EndFigure(info). Curves carry Z and M from their elements.
template <typename Visitor> void WalkPath(const SimplePath& path, Visitor&& visitor)
{
    const PathElement* e = path.First();
    while (e) {
        FigureInfo figure;
        figure.first = e;
        visitor.BeginFigure(e);
        const PathElement* current = e;
        const PathElement* next = e->Next();
        bool closed = e->IsClosing();
        if (e->Code() != ELEMENT_MOVETO && e->Code() != 0) {
            // A list that starts with a segment: its first point opens the figure.
            closed = e->IsClosing();
        }
        while (next && !closed && next->Code() != ELEMENT_MOVETO) {
            const int group = GroupLength(next);
            const int n = group < 0 ? -group : group;
            const PathElement* g[5] = {next, nullptr, nullptr, nullptr, nullptr};
            for (int i = 1; i < n; ++i)
                g[i] = g[i - 1]->Next();
            const PathElement* last = g[n - 1];
            SimplePathCurve curve;
            const DPoint s = current->Point();
            if (group < 0 || next->Code() == ELEMENT_LINETO || n == 1) {
                for (int i = 0; i < n; ++i) {
                    curve.InitSegment(
                        i == 0 ? s : g[i - 1]->Point(), i == 0 ? current->z : g[i - 1]->z, g[i]->Point(), g[i]->z);
                    curve.SetM(i == 0 ? current->m : g[i - 1]->m, g[i]->m);
                    visitor.Curve(curve, g[i]);
                }
            } else {
                switch (next->Code()) {
                case ELEMENT_BEZIERTO:
                    curve.InitBezier3(s, current->z, g[0]->Point(), g[1]->Point(), g[2]->Point(), g[2]->z);
                    break;
                case ELEMENT_BEZIER2TO:
                    curve.InitBezier2(s, current->z, g[0]->Point(), g[1]->Point(), g[1]->z);
                    break;
                case ELEMENT_ARCTO:
                    curve.InitArc(s, current->z, g[0]->x, g[0]->y, g[1]->Point(), g[2]->Point(), g[3]->Point(),
                        g[4]->Point(), g[4]->z);
                    break;
                default:
                    break;
                }
                curve.SetM(current->m, last->m);
                visitor.Curve(curve, last);
            }
            current = last;
            closed = last->IsClosing();
            next = last->Next();
        }
        figure.last = current;
        figure.closed = closed;
        visitor.EndFigure(figure);
        e = next;
    }
}

} // namespace Kestrum::Detail
