// Kestrum: walking a curve store figure by figure and curve by curve.
//
// A SimplePathEnum stands on one curve of one figure. Moves and questions
// answer S_OK for "moved" or "yes" and S_FALSE for "no" (a move that cannot
// go on stays where it was); a failure is an error status. A closed figure
// whose last point is not its first has a synthesised closing line as its
// last curve. A figure of a lone move-to has no curve.
//
// The enumerator holds no reference: the store must outlive it and must not
// change while it walks, except through MarkCurve.
#pragma once

#include "Kestrum/Curve.h"
#include "Kestrum/SimplePath.h"

#include <ZNTBase.h>

namespace Kestrum {

class SimplePathEnum
{
public:
    SimplePathEnum() = default;

    // Positions on the first curve of the first figure: S_OK; S_FALSE when the
    // store holds no curve (the cursor is then on no figure).
    HRESULT Init(SimplePath& path) noexcept;

    HRESULT FirstFigure() noexcept;
    HRESULT NextFigure() noexcept;
    HRESULT PrevFigure() noexcept;
    HRESULT LastFigure() noexcept;
    HRESULT IsFigureClosed() const noexcept;
    HRESULT IsFirstFigure() const noexcept;
    HRESULT IsLastFigure() const noexcept;
    // Plane and 3-D length of the current figure.
    HRESULT CalculateFigureLength(double& length, double& length3D) const noexcept;

    // Curves of the current figure. FirstCurve and LastCurve also answer
    // S_FALSE on a figure without curve.
    HRESULT FirstCurve() noexcept;
    HRESULT NextCurve() noexcept;
    HRESULT PrevCurve() noexcept;
    HRESULT LastCurve() noexcept;
    HRESULT IsFirstCurve() const noexcept;
    HRESULT IsLastCurve() const noexcept;
    // S_OK when the current curve is the last of a closed figure.
    HRESULT IsCurveCloseFigure() const noexcept;
    HRESULT IsCurveMarked() const noexcept;
    // Sets or clears ELEMENT_MARKED on the current curve's last element (a
    // synthesised closing line carries its mark on the figure's move-to).
    HRESULT MarkCurve(bool mark) noexcept;

    // curve := the current curve; E_FAIL when the cursor stands on none.
    HRESULT CurrentCurve(SimplePathCurve& curve) const noexcept;
    double CurveStartZ() const noexcept;
    double CurveEndZ() const noexcept;
    double CurveStartM() const noexcept;
    double CurveEndM() const noexcept;

    // The figure's first element, the current curve's start element and last
    // element (the figure's first for a synthesised closing line).
    const PathElement* FigureStart() const noexcept { return m_pFigure; }
    const PathElement* CurveStartElement() const noexcept { return m_pCurveStart; }
    const PathElement* CurveEndElement() const noexcept;
    bool IsSynthesisedClosingCurve() const noexcept { return m_bClosing; }

private:
    PathElement* FigureEnd(const PathElement* figure) const noexcept;
    PathElement* NextFigureStart(const PathElement* figure) const noexcept;
    PathElement* PrevFigureStart(const PathElement* figure) const noexcept;
    bool HasClosingLine(const PathElement* figure) const noexcept;
    // The same for the current figure, whose end is known.
    bool ClosesWithLine() const noexcept;
    PathElement* GroupEnd(PathElement* curveStart) const noexcept;
    bool EnterFigure(PathElement* figure) noexcept;

    SimplePath* m_pPath = nullptr;
    PathElement* m_pFigure = nullptr;
    // The current figure's last element, found once as the figure is entered: walking a
    // figure curve by curve then stays linear in its length.
    PathElement* m_pFigureEnd = nullptr;
    // The element before the current curve's first element (its start point);
    // for a synthesised closing line the figure's last element.
    PathElement* m_pCurveStart = nullptr;
    bool m_bClosing = false;
};

} // namespace Kestrum
