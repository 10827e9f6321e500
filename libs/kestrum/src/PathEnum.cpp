// Walking a curve store figure by figure and curve by curve.
#include "Kestrum/PathEnum.h"

#include "PathWalk.h"

#include <cmath>

namespace Kestrum {

namespace {

bool StartsFigure(const PathElement* e)
{
    // The null test on Prev() must come first, because the last term reads through it.
    return !e->Prev() || e->Code() == ELEMENT_MOVETO || e->Prev()->IsClosing();
}

HRESULT Answer(bool yes)
{
    return yes ? S_OK : S_FALSE;
}

} // namespace

PathElement* SimplePathEnum::FigureEnd(const PathElement* figure) const noexcept
{
    PathElement* e = const_cast<PathElement*>(figure);
    // With a move-to, a line, a line that has the close flag and another line, the end is the
    // third element; the fourth opens a figure of its own, without a move-to.
    while (!e->IsClosing() && e->Next() && e->Next()->Code() != ELEMENT_MOVETO)
        e = e->Next();
    return e;
}

PathElement* SimplePathEnum::NextFigureStart(const PathElement* figure) const noexcept
{
    return FigureEnd(figure)->Next();
}

PathElement* SimplePathEnum::PrevFigureStart(const PathElement* figure) const noexcept
{
    PathElement* e = figure->Prev();
    // StartsFigure has to agree with where FigureEnd stops, or walking back would visit other
    // figures than walking forward.
    while (e && !StartsFigure(e))
        e = e->Prev();
    return e;
}

bool SimplePathEnum::HasClosingLine(const PathElement* figure) const noexcept
{
    const PathElement* end = FigureEnd(figure);
    // Only x and y count. Points (0,0), (10,0), (10,10) with the flag on the last need a line
    // back; with a further (0,0) as the flagged end they do not, even if its z differs.
    return end->IsClosing() && end != figure && (end->x != figure->x || end->y != figure->y);
}

// The same test as HasClosingLine for the current figure, but on the end kept by EnterFigure,
// which saves a walk at each step.
bool SimplePathEnum::ClosesWithLine() const noexcept
{
    const PathElement* end = m_pFigureEnd;
    return end->IsClosing() && end != m_pFigure && (end->x != m_pFigure->x || end->y != m_pFigure->y);
}

// Needs an element after curveStart, so callers rule out the closing line first: it starts at the
// figure's last element. As GroupLength never steps over a close flag or onto another code, the
// result cannot pass m_pFigureEnd.
PathElement* SimplePathEnum::GroupEnd(PathElement* curveStart) const noexcept
{
    PathElement* next = curveStart->Next();
    const int group = Detail::GroupLength(next);
    // A broken group is walked as lines: one element at a time.
    const int n = group < 0 ? 1 : group;
    // With two cubic elements left instead of three, GroupLength gives -2 and n is 1: the first
    // element ends one line, and the next call ends on the second.
    PathElement* e = next;
    for (int i = 1; i < n; ++i)
        e = e->Next();
    return e;
}

// Moves to the figure's first curve and tells whether there is one. A curve is held by the element
// it starts from, so a figure of a single element leaves m_pCurveStart null.
bool SimplePathEnum::EnterFigure(PathElement* figure) noexcept
{
    m_pFigure = figure;
    m_pFigureEnd = FigureEnd(figure);
    m_bClosing = false;
    m_pCurveStart = m_pFigureEnd != figure ? figure : nullptr;
    if (!m_pCurveStart && ClosesWithLine())
        m_bClosing = true;
    return m_pCurveStart != nullptr;
}

HRESULT SimplePathEnum::Init(SimplePath& path) noexcept
{
    m_pPath = &path;
    m_pFigure = nullptr;
    m_pFigureEnd = nullptr;
    m_pCurveStart = nullptr;
    m_bClosing = false;
    if (path.IsEmpty())
        return S_FALSE;
    for (PathElement* f = path.First(); f; f = NextFigureStart(f))
        if (EnterFigure(f))
            return S_OK;
    // No figure has a curve. The position still rests on the first one, so the figure methods work
    // while CurrentCurve gives E_FAIL.
    EnterFigure(path.First());
    return S_FALSE;
}

HRESULT SimplePathEnum::FirstFigure() noexcept
{
    if (!m_pPath || m_pPath->IsEmpty())
        return S_FALSE;
    // Unlike Init, this accepts a figure without curves: S_OK means that there is a figure, not
    // that it has a curve.
    EnterFigure(m_pPath->First());
    return S_OK;
}

HRESULT SimplePathEnum::NextFigure() noexcept
{
    if (!m_pFigure)
        return S_FALSE;
    PathElement* next = NextFigureStart(m_pFigure);
    // On failure the position is untouched and the last figure stays current.
    if (!next)
        return S_FALSE;
    EnterFigure(next);
    return S_OK;
}

HRESULT SimplePathEnum::PrevFigure() noexcept
{
    if (!m_pFigure)
        return S_FALSE;
    PathElement* prev = PrevFigureStart(m_pFigure);
    if (!prev)
        return S_FALSE;
    EnterFigure(prev);
    return S_OK;
}

HRESULT SimplePathEnum::LastFigure() noexcept
{
    if (!m_pPath || m_pPath->IsEmpty())
        return S_FALSE;
    PathElement* last = m_pPath->Last();
    while (!StartsFigure(last))
        last = last->Prev();
    EnterFigure(last);
    return S_OK;
}

HRESULT SimplePathEnum::IsFigureClosed() const noexcept
{
    return Answer(m_pFigure && m_pFigureEnd->IsClosing());
}

HRESULT SimplePathEnum::IsFirstFigure() const noexcept
{
    return Answer(m_pFigure && !m_pFigure->Prev());
}

HRESULT SimplePathEnum::IsLastFigure() const noexcept
{
    return Answer(m_pFigure && !NextFigureStart(m_pFigure));
}

HRESULT SimplePathEnum::CalculateFigureLength(double& length, double& length3D) const noexcept
{
    length = length3D = 0.0;
    if (!m_pFigure)
        return E_FAIL;
    // Walking a copy keeps this enumerator's own position. The closing line is a step of the walk,
    // so it counts in both lengths.
    SimplePathEnum walk = *this;
    if (walk.FirstCurve() != S_OK)
        return S_OK;
    do {
        SimplePathCurve curve;
        if (FAILED(walk.CurrentCurve(curve)))
            break;
        double l3 = 0.0;
        length += curve.Length(&l3);
        length3D += l3;
    } while (walk.NextCurve() == S_OK);
    return S_OK;
}

HRESULT SimplePathEnum::FirstCurve() noexcept
{
    if (!m_pFigure)
        return S_FALSE;
    return Answer(EnterFigure(m_pFigure) || m_bClosing);
}

HRESULT SimplePathEnum::NextCurve() noexcept
{
    if (!m_pFigure || !m_pCurveStart || m_bClosing)
        return S_FALSE;
    PathElement* end = GroupEnd(m_pCurveStart);
    // A closing line follows the last drawn curve as a curve of its own. For points M, A, B closed
    // away from M, the steps are M to A, A to B, then B to M with m_bClosing set. Without such a
    // line the position stays on the last curve, which LastCurve relies on.
    if (end == m_pFigureEnd) {
        if (!ClosesWithLine())
            return S_FALSE;
        m_bClosing = true;
    }
    m_pCurveStart = end;
    return S_OK;
}

HRESULT SimplePathEnum::PrevCurve() noexcept
{
    if (!m_pFigure || !m_pCurveStart)
        return S_FALSE;
    if (m_bClosing) {
        if (m_pCurveStart == m_pFigure)
            return S_FALSE;
    } else if (m_pCurveStart == m_pFigure) {
        return S_FALSE;
    }
    // Curves are found from the figure's start: groups are read forwards only.
    PathElement* target = m_pCurveStart;
    PathElement* start = m_pFigure;
    // Looks for the curve that ends where the current one starts. On the closing line of M, A, B
    // the target is B: the group from M ends at A, so start moves to A, whose group ends at B. The
    // loop stops because the target was itself reached by these same steps from the figure's
    // start.
    for (PathElement* end = GroupEnd(start); end != target; end = GroupEnd(start))
        start = end;
    m_pCurveStart = start;
    m_bClosing = false;
    return S_OK;
}

HRESULT SimplePathEnum::LastCurve() noexcept
{
    if (!m_pFigure)
        return S_FALSE;
    if (!EnterFigure(m_pFigure))
        return Answer(m_bClosing);
    while (NextCurve() == S_OK) { }
    return S_OK;
}

HRESULT SimplePathEnum::IsFirstCurve() const noexcept
{
    return Answer(m_pFigure && m_pCurveStart && (m_bClosing ? m_pFigureEnd == m_pFigure : m_pCurveStart == m_pFigure));
}

HRESULT SimplePathEnum::IsLastCurve() const noexcept
{
    if (!m_pFigure || (!m_pCurveStart && !m_bClosing))
        return S_FALSE;
    if (m_bClosing)
        return S_OK;
    // A drawn curve that reaches the figure's end is not the last while a closing line is still to
    // come.
    return Answer(GroupEnd(m_pCurveStart) == m_pFigureEnd && !ClosesWithLine());
}

HRESULT SimplePathEnum::IsCurveCloseFigure() const noexcept
{
    // Holds for the closing line, and also for a drawn curve that itself ends a closed figure on
    // its start point.
    return Answer(IsLastCurve() == S_OK && m_pFigureEnd->IsClosing());
}

const PathElement* SimplePathEnum::CurveEndElement() const noexcept
{
    if (!m_pFigure || !m_pCurveStart)
        return nullptr;
    // The closing line has no element of its own, so it ends at the figure's first element. No
    // drawn curve of the figure ends there, so a mark set on the closing line does not clash with
    // another curve's mark.
    return m_bClosing ? m_pFigure : GroupEnd(m_pCurveStart);
}

HRESULT SimplePathEnum::IsCurveMarked() const noexcept
{
    const PathElement* end = CurveEndElement();
    return Answer(end && (end->type & ELEMENT_MARKED));
}

HRESULT SimplePathEnum::MarkCurve(bool mark) noexcept
{
    PathElement* end = const_cast<PathElement*>(CurveEndElement());
    if (!end)
        return E_FAIL;
    if (mark)
        end->type |= ELEMENT_MARKED;
    else
        end->type &= ~ELEMENT_MARKED;
    return S_OK;
}

HRESULT SimplePathEnum::CurrentCurve(SimplePathCurve& curve) const noexcept
{
    if (!m_pFigure || !m_pCurveStart)
        return E_FAIL;
    const PathElement* s = m_pCurveStart;
    if (m_bClosing) {
        curve.InitSegment(s->Point(), s->z, m_pFigure->Point(), m_pFigure->z);
        curve.SetM(s->m, m_pFigure->m);
        return S_OK;
    }
    const PathElement* g = s->Next();
    const int group = Detail::GroupLength(g);
    // A broken group gives a line to its next element only, in step with GroupEnd. It must be
    // handled before the code below, where e[group - 1] needs a positive count.
    if (group < 0 || g->Code() == ELEMENT_LINETO || group == 1) {
        curve.InitSegment(s->Point(), s->z, g->Point(), g->z);
        curve.SetM(s->m, g->m);
        return S_OK;
    }
    const PathElement* e[5] = {g, nullptr, nullptr, nullptr, nullptr};
    for (int i = 1; i < group; ++i)
        e[i] = e[i - 1]->Next();
    switch (g->Code()) {
    case ELEMENT_BEZIERTO:
        curve.InitBezier3(s->Point(), s->z, e[0]->Point(), e[1]->Point(), e[2]->Point(), e[2]->z);
        break;
    case ELEMENT_BEZIER2TO:
        curve.InitBezier2(s->Point(), s->z, e[0]->Point(), e[1]->Point(), e[1]->z);
        break;
    case ELEMENT_ARCTO:
        curve.InitArc(
            s->Point(), s->z, e[0]->x, e[0]->y, e[1]->Point(), e[2]->Point(), e[3]->Point(), e[4]->Point(), e[4]->z);
        break;
    default:
        return E_FAIL;
    }
    // M comes from the start and the group's last element, e[2] for a cubic; values on the
    // elements between are not used.
    curve.SetM(s->m, e[group - 1]->m);
    return S_OK;
}

double SimplePathEnum::CurveStartZ() const noexcept
{
    // On the closing line this is the z of the figure's last element.
    return m_pCurveStart ? m_pCurveStart->z : 0.0;
}

double SimplePathEnum::CurveEndZ() const noexcept
{
    const PathElement* end = CurveEndElement();
    // Without a current curve the answer is also 0.0, so callers cannot tell that case from a real
    // zero.
    return end ? end->z : 0.0;
}

double SimplePathEnum::CurveStartM() const noexcept
{
    return m_pCurveStart ? m_pCurveStart->m : 0.0;
}

double SimplePathEnum::CurveEndM() const noexcept
{
    const PathElement* end = CurveEndElement();
    return end ? end->m : 0.0;
}

} // namespace Kestrum
