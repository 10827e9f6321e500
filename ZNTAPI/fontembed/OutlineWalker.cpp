#include "OutlineWalker.h"

#include <Kestrum/Curve.h>

#include <KwCore/Status.h>

#include <cmath>
#include <vector>

namespace ZntEmbed {
namespace {

using Kestrum::DPoint;

// A segment of a figure: a line or a cubic curve, by its end and its controls.
struct Segment
{
    bool cubic = false;
    DPoint control1, control2, end;
};

struct Figure
{
    DPoint start;
    std::vector<Segment> segments;
};

// Collects the font engine's decomposition (which starts every contour on the curve
// and ends it at its start), raising quadratic segments to cubics.
class FigureCollector final : public ZntFont::OutlineSink
{
public:
    std::vector<Figure> figures;

    void MoveTo(DPoint p) override { figures.push_back({p, {}}); }
    void LineTo(DPoint p) override { figures.back().segments.push_back({false, {}, {}, p}); }
    void QuadraticTo(DPoint control, DPoint end) override
    {
        Segment segment{true, {}, {}, end};
        Kestrum::RecalcBezierQuadraticToCubic(Current(), control, end, segment.control1, segment.control2);
        figures.back().segments.push_back(segment);
    }
    void CubicTo(DPoint control1, DPoint control2, DPoint end) override
    {
        figures.back().segments.push_back({true, control1, control2, end});
    }
    void Close() override { }

private:
    DPoint Current() const
    {
        const Figure& figure = figures.back();
        return figure.segments.empty() ? figure.start : figure.segments.back().end;
    }
};

HRESULT Emit(const Segment& segment, OutlineWalkerSink& sink)
{
    return segment.cubic ? sink.CurveTo(segment.control1, segment.control2, segment.end) : sink.LineTo(segment.end);
}

HRESULT WalkForward(const Figure& figure, OutlineWalkerSink& sink)
{
    RETURN_IF_FAILED(sink.MoveTo(figure.start));
    for (const Segment& segment : figure.segments)
        RETURN_IF_FAILED(Emit(segment, sink));
    return sink.ClosePath();
}

// The same figure the other way round: it still starts (and ends) at its start,
// each segment runs from its end to its beginning with its controls swapped.
HRESULT WalkBackward(const Figure& figure, OutlineWalkerSink& sink)
{
    RETURN_IF_FAILED(sink.MoveTo(figure.start));
    for (std::size_t i = figure.segments.size(); i-- > 0;) {
        const Segment& segment = figure.segments[i];
        const DPoint begin = i == 0 ? figure.start : figure.segments[i - 1].end;
        RETURN_IF_FAILED(Emit({segment.cubic, segment.control2, segment.control1, begin}, sink));
    }
    return sink.ClosePath();
}

} // namespace

HRESULT WalkOutline(const GlyphGeometry& outline, double scale, OutlineWalkerSink& sink)
{
    return Kw::Guard([&]() -> HRESULT {
        FigureCollector collector;
        RETURN_IF_FAILED(ZNTFontEngine::DecomposeOutline(outline, collector, scale / 64));
        const bool cubic = (outline.flags & GlyphGeometry::kReverseFill) != 0;
        int first = 0;
        std::size_t figure = 0;
        // The engine makes one figure per contour of more than one point (a contour
        // of one control point gives none, one of one on-curve point a figure that
        // only returns to its start).
        for (int c = 0; c < outline.contourCount && figure < collector.figures.size(); ++c) {
            const int count = outline.contourEnds[c] - first + 1;
            first = outline.contourEnds[c] + 1;
            if (count == 1 && (outline.tags[first - 1] & 3) != 1)
                continue;
            const Figure& walked = collector.figures[figure++];
            if (count == 1)
                continue;
            RETURN_IF_FAILED(cubic ? WalkForward(walked, sink) : WalkBackward(walked, sink));
        }
        return S_OK;
    });
}

DPoint RoundedPen::Round(DPoint point) noexcept
{
    return {std::nearbyint(point.x), std::nearbyint(point.y)};
}

DPoint RoundedPen::Step(DPoint to) noexcept
{
    const DPoint next = Round(to);
    const DPoint step = next - m_Current;
    m_Current = next;
    return step;
}

} // namespace ZntEmbed
