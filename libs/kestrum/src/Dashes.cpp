// Cutting outlines into pieces: dash patterns, trimmed ends, split segments.
//
// All three walk the flattened figures by arc length; a closed figure is
// walked around through its closing edge. Pieces are open figures.
#include "Kestrum/Algorithms.h"

#include "Polygons.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace Kestrum {

using namespace Detail;

namespace {

// A figure as a walk: its points (the first repeated at the end when closed)
// and the running length at each.
struct Walk
{
    Ring points;
    std::vector<double> at;

    explicit Walk(const Polyline& figure)
    {
        points = figure.points;
        if (figure.closed && points.size() > 1)
            points.push_back(points.front());
        at.resize(points.size());
        for (std::size_t i = 1; i < points.size(); ++i)
            at[i] = at[i - 1] + Distance(points[i - 1], points[i]);
    }

    double Length() const { return at.empty() ? 0.0 : at.back(); }

    // The stretches of arc length on the clip, in order and merged where they meet.
    std::vector<std::pair<double, double>> Inside(const DRect& clip) const
    {
        std::vector<std::pair<double, double>> stretches;
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            const DPoint a = points[i], d = points[i + 1] - points[i];
            double t0 = 0.0, t1 = 1.0;
            // Narrows [t0, t1] to where p × t ≤ q.
            const auto within = [&](double p, double q) {
                if (p == 0.0)
                    return q >= 0.0;
                (p < 0.0 ? t0 : t1) = p < 0.0 ? std::max(t0, q / p) : std::min(t1, q / p);
                return t0 <= t1;
            };
            if (!(within(-d.x, a.x - clip.xmin) && within(d.x, clip.xmax - a.x) && within(-d.y, a.y - clip.ymin)
                    && within(d.y, clip.ymax - a.y)))
                continue;
            const double l = at[i + 1] - at[i];
            const double from = at[i] + t0 * l, to = at[i] + t1 * l;
            if (!stretches.empty() && stretches.back().second >= from)
                stretches.back().second = std::max(stretches.back().second, to);
            else
                stretches.emplace_back(from, to);
        }
        return stretches;
    }

    DPoint PointAt(double s, std::size_t& segment) const
    {
        while (segment + 2 < points.size() && at[segment + 1] < s)
            ++segment;
        const double l = at[segment + 1] - at[segment];
        const double t = l > 0.0 ? std::clamp((s - at[segment]) / l, 0.0, 1.0) : 0.0;
        return points[segment] + (points[segment + 1] - points[segment]) * t;
    }

    // Appends the piece [s0, s1] as an open figure (one point when s0 = s1).
    void Emit(SimplePath& out, double s0, double s1, std::size_t& cursor, const DRect* cull) const
    {
        if (points.size() == 1) {
            out.AddElement(ELEMENT_MOVETO, points[0]);
            return;
        }
        std::size_t segment = cursor;
        const DPoint first = PointAt(s0, segment);
        Ring piece{first};
        std::size_t end = segment;
        const DPoint last = PointAt(s1, end);
        for (std::size_t i = segment + 1; i <= end; ++i)
            if (!(points[i] == piece.back()))
                piece.push_back(points[i]);
        if (!(last == piece.back()) || piece.size() == 1)
            if (s1 > s0)
                piece.push_back(last);
        cursor = end;
        if (cull) {
            DRect bounds;
            bounds.SetFromPoints(piece.data(), static_cast<int>(piece.size()));
            if (!DRect(bounds).Intersect(*cull))
                return;
        }
        out.AddElement(ELEMENT_MOVETO, piece[0]);
        for (std::size_t i = 1; i < piece.size(); ++i)
            out.AddElement(ELEMENT_LINETO, piece[i]);
    }
};

// Where a walk is in a dash pattern: the element and what is left of it, in
// pattern units.
class PatternCursor
{
public:
    explicit PatternCursor(const std::vector<double>& pattern)
        : m_Pattern(pattern)
        , m_Ends(pattern.size())
    {
        double sum = 0.0;
        for (std::size_t i = 0; i < pattern.size(); ++i)
            m_Ends[i] = sum += pattern[i];
    }

    double Period() const { return m_Ends.back(); }
    std::size_t Index() const { return m_Index; }
    double Element() const { return m_Pattern[m_Index]; }
    bool OnDash() const { return m_Index % 2 == 0; }
    double Remaining() const { return m_Remaining; }
    void Consume(double amount) { m_Remaining -= amount; }

    void Next()
    {
        m_Index = (m_Index + 1) % m_Pattern.size();
        m_Remaining = m_Pattern[m_Index];
    }

    // Places the cursor at a position in [0, period): a zero-length dash at the
    // start of the pattern is still ahead, any other element ending at the
    // position is behind.
    void Start(double position)
    {
        m_Index = 0;
        m_Remaining = m_Pattern[0];
        while (position > 0.0) {
            if (position < m_Remaining) {
                m_Remaining -= position;
                break;
            }
            position -= m_Remaining;
            Next();
        }
    }

    // How far into the period the cursor is.
    double Position() const { return m_Ends[m_Index] - m_Remaining; }

    // Moves on by at most distance, to the start of the element that it reaches
    // there, whole periods at once; answers how far it went, 0 when that element
    // is the current one.
    double SkipTowards(double distance)
    {
        const double position = std::fmod(Position() + distance, Period());
        const auto index = std::min<std::size_t>(
            std::upper_bound(m_Ends.begin(), m_Ends.end(), position) - m_Ends.begin(), m_Pattern.size() - 1);
        const double moved = distance - (position - (m_Ends[index] - m_Pattern[index]));
        if (!(moved > 0.0))
            return 0.0;
        m_Index = index;
        m_Remaining = m_Pattern[index];
        return moved;
    }

private:
    const std::vector<double>& m_Pattern;
    std::vector<double> m_Ends; // the running sum at the end of each element
    std::size_t m_Index = 0;
    double m_Remaining = 0.0;
};

// The pieces that one cut may make on the clip: a floor and a share per point of
// the outline (a thousand dashed lines across a thousand pixels, two pixels a dash,
// still fit). Beyond them the cut fails instead of keeping a stroke busy for
// seconds: with patterns finer than the device coarsened, only outlines that run
// on the clip for hundreds of thousands of pixels reach them.
constexpr double kDashesFloor = 1 << 18;
constexpr double kDashesPerPoint = 256;

} // namespace

bool OutlineToUserStyle(const SimplePath& path, const double* dashes, int count, double offset, double delta,
    bool carryPhase, bool stretchToFit, const DRect* clip, SimplePath& out, double& endOffset, double finest) noexcept
{
    try {
        endOffset = offset;
        if (!dashes || count < 1 || &out == &path)
            return false;
        // An odd pattern repeats once more with on and off exchanged.
        std::vector<double> pattern;
        for (int round = 0; round < (count % 2 ? 2 : 1); ++round)
            for (int i = 0; i < count; ++i)
                pattern.push_back(std::isfinite(dashes[i]) ? std::fabs(dashes[i]) : 0.0);
        if (std::isfinite(delta) && delta != 0.0)
            for (std::size_t i = 0; i + 1 < pattern.size(); i += 2) {
                const double moved = std::clamp(delta, -pattern[i], pattern[i + 1]);
                pattern[i] += moved;
                pattern[i + 1] -= moved;
            }
        double period = 0.0;
        for (double d : pattern)
            period += d;
        const bool solid = !(period > 0.0) || !std::isfinite(period);
        double phase = std::isfinite(offset) && !solid ? std::fmod(offset, period) : 0.0;
        if (phase < 0.0)
            phase += period;
        // A period finer than what can be seen is cut at the finest length that can:
        // each stretch keeps its inked share, and invisible detail costs no more
        // pieces than visible detail. Phases are in the coarse units inside.
        double coarsen = 1.0;
        if (!solid && std::isfinite(finest) && period < finest) {
            coarsen = finest / period;
            for (double& d : pattern)
                d *= coarsen;
            period = 0.0;
            for (double d : pattern)
                period += d;
            phase = std::min(phase * coarsen, std::nextafter(period, 0.0));
        }

        SimplePath result(out.ForceGetPathElementAllocatorPtr());
        const std::vector<Polyline> figures = FlattenFigures(path, DefaultAreaTolerance(path));
        // Only what lies on the clip is cut piece by piece.
        double budget = kDashesFloor;
        if (!solid) {
            double cut = 0.0;
            for (const Polyline& f : figures) {
                const Walk walk(f);
                budget += kDashesPerPoint * static_cast<double>(walk.points.size());
                if (!clip)
                    cut += walk.Length();
                else
                    for (const auto& [from, to] : walk.Inside(*clip))
                        cut += to - from;
            }
            if (!(cut / period * static_cast<double>(pattern.size()) <= budget))
                return false;
        }
        // Far from the origin a step can be lost in rounding: the steps are counted,
        // twice the budget and a period's worth for each stretch on the clip.
        double steps = 2.0 * budget;
        PatternCursor dash(pattern);
        for (const Polyline& f : figures) {
            const Walk walk(f);
            const double length = walk.Length();
            std::size_t cursor = 0;
            if (solid) {
                walk.Emit(result, 0.0, length, cursor, clip);
                if (f.closed && f.points.size() > 2)
                    result.CloseFigure();
                continue;
            }
            double scale = 1.0;
            if (stretchToFit && length > 0.0) {
                const double periods = std::max(1.0, std::round(length / period));
                scale = length / (periods * period);
            }
            if (carryPhase) {
                dash.Start(phase);
            } else {
                double position = std::isfinite(offset) ? std::fmod(offset, period / coarsen) * coarsen : 0.0;
                if (position < 0.0)
                    position += period;
                dash.Start(std::min(position, std::nextafter(period, 0.0)));
            }
            double s = 0.0;
            const auto inside = clip ? walk.Inside(*clip) : std::vector<std::pair<double, double>>{};
            std::size_t stretch = 0;
            steps += 2.0 * static_cast<double>(pattern.size()) * static_cast<double>(inside.size() + 1);
            while (true) {
                if (!(--steps >= 0.0))
                    return false;
                if (clip) {
                    // Stretches off the clip are passed by length: every piece there
                    // would be culled, and the phase after them is a remainder.
                    while (stretch < inside.size() && inside[stretch].second < s)
                        ++stretch;
                    const double target = stretch < inside.size() ? inside[stretch].first : length;
                    if (target > s)
                        s += dash.SkipTowards((target - s) / scale) * scale;
                }
                const double step = dash.Remaining() * scale;
                if (dash.OnDash()) {
                    if (dash.Element() == 0.0)
                        walk.Emit(result, s, s, cursor, clip); // a dot
                    else if (std::min(length, s + step) > s)
                        walk.Emit(result, s, std::min(length, s + step), cursor, clip);
                }
                if (s + step > length) {
                    dash.Consume((length - s) / scale);
                    break;
                }
                s += step;
                dash.Next();
                if (s >= length && dash.Remaining() > 0.0)
                    break;
            }
            phase = std::fmod(dash.Position(), period);
        }
        if (result.NotEnoughMemory())
            return false;
        result.SetFlags(path.GetFlags() & ~(PathFlags::kShapeBits | PathFlags::kZAware | PathFlags::kMAware));
        out.MoveAndClear(result);
        endOffset = carryPhase ? phase / coarsen : offset;
        return true;
    } catch (...) {
        return false;
    }
}

HRESULT ApplyOffsetsToOutline(
    SimplePath& path, double startOffset, bool startRelative, double endOffset, bool endRelative) noexcept
{
    if (!(startOffset >= 0.0) || !(endOffset >= 0.0) || (startRelative && startOffset > 1.0)
        || (endRelative && endOffset > 1.0))
        return E_INVALIDARG;
    try {
        SimplePath result(path.ForceGetPathElementAllocatorPtr());
        for (const Polyline& f : FlattenFigures(path, DefaultAreaTolerance(path))) {
            const Walk walk(f);
            const double length = walk.Length();
            const double s0 = startRelative ? startOffset * length : startOffset;
            const double s1 = length - (endRelative ? endOffset * length : endOffset);
            if (s1 < s0 || (length > 0.0 && s1 == s0 && (startOffset > 0.0 || endOffset > 0.0)))
                continue;
            std::size_t cursor = 0;
            walk.Emit(result, s0, s1, cursor, nullptr);
            if (f.closed && s0 == 0.0 && s1 == length && f.points.size() > 2)
                result.CloseFigure();
        }
        if (result.NotEnoughMemory())
            return E_OUTOFMEMORY;
        const std::uint32_t flags = path.GetFlags();
        const double gid = path.GetGID();
        path.MoveAndClear(result);
        path.SetFlags(flags & ~PathFlags::kShapeBits & ~(PathFlags::kZAware | PathFlags::kMAware));
        path.AddGID(gid);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT SplitVertexManipulatorHelper(
    const SimplePath& path, double value1, double value2, std::uint32_t mode, SimplePath& out) noexcept
{
    if (!(value1 >= 0.0) || !(value2 >= 0.0) || &out == &path)
        return E_INVALIDARG;
    const bool fractions = mode == 1;
    try {
        SimplePath result(out.ForceGetPathElementAllocatorPtr());
        for (const Polyline& f : FlattenFigures(path, DefaultAreaTolerance(path))) {
            const std::size_t n = f.points.size();
            const std::size_t segments = f.closed && n > 2 ? n : n - 1;
            for (std::size_t i = 0; i < segments && n > 1; ++i) {
                const DPoint a = f.points[i], b = f.points[(i + 1) % n];
                const double length = Distance(a, b);
                const double t0 = fractions ? value1 * length : value1;
                const double t1 = fractions ? value2 * length : value2;
                if (!(t0 + t1 < length))
                    continue;
                const DPoint d = (b - a) * (1.0 / length);
                result.AddElement(ELEMENT_MOVETO, a + d * t0);
                result.AddElement(ELEMENT_LINETO, b - d * t1);
            }
        }
        if (result.NotEnoughMemory())
            return E_OUTOFMEMORY;
        out.MoveAndClear(result);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

} // namespace Kestrum
