// Drawing the pending run of a text object: glyph bitmaps on the raster canvas,
// glyph outlines as paths, or paths and boxes into a text path enumeration; and the
// run's decorations (underline, strikethrough, the wavy error line, link areas).
//
// Decorations arrive as one short segment per glyph. They are merged into one line
// per decoration before they are widened, so that a line of text gets one outline
// per decoration and no seams where neighbouring segments overlap.
#include "text/GlyphDrawing.h"

#include "text/TextProcessor.h"

#include "canvas/Canvas.h"

#include <Kestrum/Algorithms.h>
#include <Kestrum/Curve.h>
#include <Kestrum/Pen.h>
#include <KwCore/Status.h>
#include <ZNTColor.h>
#include <ZNTDescriptors.h>
#include <ZNTFontEngine/FontEngine.h>
#include <ZNTFontEngine/OutlinePath.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

using Kestrum::DPoint;
using Kestrum::SimplePath;
using Kestrum::Transformation2D;

namespace {

// Absolute bound, compared with each matrix entry on its own, so the test suits matrices whose
// entries are near 0 or 1.
constexpr double kSimpleTolerance = 1e-7;
constexpr float kDecorationMiterLimit = 10.0f;
constexpr std::uint32_t kButtCapRoundJoin = 0x200; // cap code 2, join code 0
constexpr tovuRGBA8 kErrorRed = 0xFFFF0000u;

// Relies on the order of the enumeration: the box options must stay contiguous between
// AdvanceBoxes and Links. Links counts as a box option too, so a link enumeration collects no
// underline, strikethrough or error line.
bool IsBoxOption(tovuZNTTextPathEnumOpts option)
{
    return option >= tovuZNTTextPathEnumOptsAdvanceBoxes && option <= tovuZNTTextPathEnumOptsLinks;
}

// Gives the raw geometry behind a path object, or null when the path does not offer it. The caller
// must hold the path for as long as it uses the pointer, and must invalidate the cached bounds
// after writing through it, since such writes go past the path object.
Kestrum::SimplePath* StoreOf(IZNTPath* path)
{
    const auto access = Kw::ComPtr<IZNTPath>(path).As<IZNTSimplePathAccess>();
    Kestrum::SimplePath* store = nullptr;
    if (!access || FAILED(access->GetSimplePath(&store)))
        return nullptr;
    return store;
}

// Splits a path into one point list per figure. Only MoveTo is told apart: every other element
// just adds its point, so the result suits straight lines and forgets whether a figure was closed.
std::vector<std::vector<DPoint>> Polylines(const SimplePath& path)
{
    std::vector<std::vector<DPoint>> lines;
    for (const Kestrum::PathElement* e = path.First(); e; e = e->Next()) {
        // The empty test covers a path that does not begin with a MoveTo; without it back() would
        // be called on an empty vector.
        if (e->Code() == Kestrum::ELEMENT_MOVETO || lines.empty())
            lines.emplace_back();
        lines.back().push_back(e->Point());
    }
    return lines;
}

// Replaces the contents of path. Figures are written open, an empty list is dropped and a single
// point survives as a lone MoveTo.
void SetPolylines(SimplePath& path, const std::vector<std::vector<DPoint>>& lines)
{
    path.Clear();
    for (const auto& line : lines) {
        if (line.empty())
            continue;
        path.MoveTo(line.front());
        if (line.size() > 1)
            path.PolylineTo(line.data() + 1, line.size() - 1);
    }
}

// The cross product of a and b is zero within the rounding of its two terms.
bool IsParallel(DPoint a, DPoint b)
{
    // The bound grows with the terms, so the test does not depend on the scale of the coordinates.
    // For a = (3, 4) and b = (6, 8) both terms are 24, the cross product is 0 and the bound is
    // about 1e-11. A zero vector gives 0 <= 0 and so counts as parallel to everything, which lets
    // a figure start exactly where the previous piece began.
    const double bound = 1000.0 * DBL_EPSILON * (std::fabs(a.x * b.y) + std::fabs(a.y * b.x));
    return std::fabs(Kestrum::Cross(a, b)) <= bound;
}

// The point at distance along a polyline and the unit tangent there.
struct PolylineWalk
{
    // Held by reference: the line must outlive the walk and keep its size, because at has one
    // entry for each point.
    const std::vector<DPoint>& points;
    std::vector<double> at; // distance at each point

    // Sums the piece lengths. The points (0,0), (3,4), (3,10) give at = 0, 5, 11; the values never
    // decrease, and equal neighbours mark repeated points.
    explicit PolylineWalk(const std::vector<DPoint>& line)
        : points(line)
    {
        double d = 0.0;
        at.push_back(0.0);
        for (std::size_t i = 1; i < points.size(); ++i)
            at.push_back(d += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y));
    }
    double Length() const { return at.back(); }
    // Needs at least two points. On the line (0,0), (3,4), (3,10) a distance of 8 passes at[1] = 5
    // and stops at i = 2; the piece is 6 long, t = (8 - 5) / 6 = 0.5, the point is (3,7) and the
    // tangent (0,1). A distance past the end extends the last piece.
    void Sample(double distance, DPoint& point, DPoint& tangent) const
    {
        std::size_t i = 1;
        while (i + 1 < points.size() && at[i] < distance)
            ++i;
        // Zero-length pieces are passed over for the tangent.
        std::size_t j = i;
        while (j + 1 < points.size() && at[j] == at[j - 1])
            ++j;
        const double length = at[j] - at[j - 1];
        const DPoint v = points[j] - points[j - 1];
        // A piece without length remains only when nothing longer follows it; the x axis then
        // stands in for the tangent, which avoids a division by zero.
        tangent = length > 0.0 ? DPoint{v.x / length, v.y / length} : DPoint{1.0, 0.0};
        const double t = length > 0.0 ? (distance - at[j - 1]) / length : 0.0;
        point = {points[j - 1].x + v.x * t, points[j - 1].y + v.y * t};
    }
};

} // namespace

bool IsSimpleTransform(const Transformation2D& m) noexcept
{
    const bool identity = std::fabs(m.a - 1) < kSimpleTolerance && std::fabs(m.d - 1) < kSimpleTolerance
        && std::fabs(m.b) < kSimpleTolerance && std::fabs(m.c) < kSimpleTolerance;
    // b and c must be opposite and of size one: b = 1, c = -1 passes, while the mirrored turn b =
    // c = 1 fails with a sum of 2. A half turn, a = d = -1, passes neither test.
    const bool quarterTurn = std::fabs(m.a) < kSimpleTolerance && std::fabs(m.d) < kSimpleTolerance
        && std::fabs(m.b + m.c) < kSimpleTolerance && std::fabs(std::fabs(m.c) - 1) < kSimpleTolerance;
    return identity || quarterTurn;
}

HRESULT GlyphGeometryToZNTPath(const GlyphGeometry* outline, SimplePath* path, bool) noexcept
{
    if (!outline || !path)
        return E_POINTER;
    return AppendGlyphOutline(*outline, *path);
}

// Compares each figure only with the last one kept, so the result depends on the figures coming in
// line order. The new figures are built aside and written back at the end. Running out of memory
// is not reported by the result but recorded in the path itself.
bool MakeUnderlineOrStrikethroughPathLookGood(SimplePath& path, bool crossingOnly) noexcept
{
    try {
        std::vector<std::vector<DPoint>> merged;
        for (auto& figure : Polylines(path)) {
            // A lone point is kept as it is, and it also ends the chain: the next figure finds a
            // predecessor with fewer than two points and is not joined to it.
            if (figure.size() < 2) {
                merged.push_back(std::move(figure));
                continue;
            }
            if (!merged.empty() && merged.back().size() >= 2) {
                auto& previous = merged.back();
                // A reference to the end of the previous line, so that a join can move that end.
                // p0 is a copy, and it is the start of the last piece only, so a line that has
                // already been joined is continued in its latest direction.
                DPoint& q0 = previous.back();
                const DPoint p0 = previous[previous.size() - 2];
                const DPoint p = figure.front(), q = figure.back();
                const DPoint along = q0 - p0;
                // Both ends of the figure must lie on the line through p0 and q0, and the figure
                // must run the same way. The strict comparison turns away figures without length.
                // The gap between the two is not limited: (0,0)-(10,0) and (30,0)-(40,0) are
                // joined as well.
                const bool sameLine = IsParallel(along, p - p0) && IsParallel(along, q - p0)
                    && (along.x * (q.x - p.x) + along.y * (q.y - p.y)) > 0;
                if (!crossingOnly && sameLine) {
                    // The two facing ends become one point halfway between them: ends at x = 10
                    // and x = 9.8 meet at 9.9. q0 must be set before the insert, which may
                    // reallocate previous and leave the reference dangling. The insert skips the
                    // figure's first point because q0 now stands for it.
                    q0 = {(q0.x + p.x) / 2, (q0.y + p.y) / 2};
                    previous.insert(previous.end(), figure.begin() + 1, figure.end());
                    continue;
                }
                DPoint hit;
                double ta = 0, tb = 0;
                // Joins at a corner only when the crossing falls in the last tenth of the previous
                // piece and the first tenth of the next. With (0,0)-(10,0) and
                // (9.5,-0.5)-(9.5,9.5) the hit is (9.5,0), ta is 0.95 and tb is 0.05, so they are
                // joined. Crossings further in leave both figures alone.
                if (Kestrum::IntersectSegmentSegment(p0, q0, p, figure[1], hit, ta, tb) && ta >= 0.9 && tb <= 0.1) {
                    q0 = hit;
                    previous.insert(previous.end(), figure.begin() + 1, figure.end());
                    continue;
                }
            }
            merged.push_back(std::move(figure));
        }
        SetPolylines(path, merged);
    } catch (const std::bad_alloc&) {
        path.SetNotEnoughMemory();
    }
    return true;
}

bool MakeErrorDecorationPath(SimplePath& path, double halfStep, double amplitude) noexcept
{
    // Written as negated comparisons so that NaN is refused too. A step of zero would keep the
    // loop over the periods from ever advancing.
    if (!(halfStep > 0.0) || !(amplitude > 0.0))
        return false;
    try {
        std::vector<std::vector<DPoint>> waves;
        bool closed = false;
        std::vector<std::vector<DPoint>> lines;
        std::vector<bool> open;
        // Collects the points as Polylines does, but also notes which figures are closed, which
        // Polylines does not tell.
        for (const Kestrum::PathElement* e = path.First(); e; e = e->Next()) {
            if (e->Code() == Kestrum::ELEMENT_MOVETO || lines.empty()) {
                lines.emplace_back();
                open.push_back(true);
            }
            lines.back().push_back(e->Point());
            closed = e->IsClosing();
            if (closed)
                open.back() = false;
        }
        for (std::size_t f = 0; f < lines.size(); ++f) {
            // Closed figures, lone points and lines without length get no wave. They also vanish
            // from the path, since its contents are replaced by the waves. The size test also
            // meets the two-point minimum of PolylineWalk.
            if (!open[f] || lines[f].size() < 2)
                continue;
            const PolylineWalk walk(lines[f]);
            const double length = walk.Length();
            if (length <= 0.0)
                continue;
            std::vector<DPoint> wave{lines[f].front()};
            // Peak and trough half an amplitude to the left and right of the line.
            const double offsets[] = {0.5, 1.5, 2.0};
            const double sides[] = {0.5, -0.5, 0.0};
            for (double start = 0.0; start < length; start += 2 * halfStep) {
                for (int k = 0; k < 3; ++k) {
                    const double d = start + offsets[k] * halfStep;
                    if (d > length)
                        break;
                    DPoint point, tangent;
                    walk.Sample(d, point, tangent);
                    const double side = sides[k] * amplitude;
                    // (-tangent.y, tangent.x) is the unit normal of the line, so side is a true
                    // distance from it whatever the line's direction.
                    wave.push_back({point.x - tangent.y * side, point.y + tangent.x * side});
                }
            }
            waves.push_back(std::move(wave));
        }
        SetPolylines(path, waves);
        return !path.NotEnoughMemory();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

namespace ZNT {

namespace {

// What the glyph callback needs of one DrawLineInfoGlyphs call.
struct GlyphDrawingContext
{
    ZNTCanvas* canvas;
    tovuZNTPaintOp op;
    ZNTTextPathEnum* enumerator;
    tovuZNTTextPathEnumOpts option;
    IZNTPath* linkPath;
    // Result of the last callback. It is checked beside the engine's own result, since the
    // callback itself can only answer true or false.
    HRESULT status = S_OK;
    // Set once an outline or a decoration has put its own transform on the canvas; it tells
    // restoreWorld that the saved one must be set again.
    bool worldReplaced = false;
    // Bitmaps are borrowed from the glyph cache, which keeps them until the run's flush.
    bool borrow = false;
    std::uint32_t position = 0;
    unsigned flag = 0;
    // Stays at -1 for glyphs without a link and whenever the option is not Links; link areas are
    // gathered only for values from 0 up.
    std::int32_t linkIndex = -1;
    // Vertical values of the box options, in outline units.
    double ascent = 0.0, descent = 0.0, lineGap = 0.0, maxAdvance = 0.0;
};

// std::round without a call into the library, for the pen of every bitmap glyph (a pen on
// -0.5 < v < 0 lands on +0, not -0: the same pixel).
double WholePixels(double v)
{
    constexpr double kExact = 4503599627370496.0; // 2^52: from here on every double is whole
    // The limit keeps huge values away from RoundHalfAway. NaN fails the comparison and takes the
    // std::round branch as well.
    return std::fabs(v) < kExact ? static_cast<double>(Kestrum::RoundHalfAway(v)) : std::round(v);
}

// Places the glyphs of a line: from outline or bitmap units to the page (outlines) or the
// device (bitmaps). The layout put the pen, raise included, into each glyph's transform.
// Glyphs of a line mostly share the linear part of that transform, and then only the pen is
// computed again (a bitmap's pen to whole pixels).
class GlyphPlacement
{
public:
    GlyphPlacement(const Transformation2D& target, double sx, double sy, bool bitmap)
        : m_Target(target)
        , m_Scale{sx, 0.0, 0.0, 0.0, sy, 0.0}
        , m_bBitmap(bitmap)
    { }
    // Returns a reference to the placement kept in the object; the next call overwrites it.
    const Transformation2D& Place(const GlyphInfo& info)
    {
        const Transformation2D& t = info.transform;
        // Compares the linear part exactly and leaves the translation out, since the pen differs
        // from glyph to glyph. m_bKnown forces the computation for the first glyph, when m_Source
        // holds nothing yet.
        if (!m_bKnown || t.a != m_Source.a || t.b != m_Source.b || t.c != m_Source.c || t.d != m_Source.d) {
            Transformation2D x = t;
            x.Append(m_Target);
            // The order matters: font units are scaled first, then the layout's transform applies,
            // then the target. The translation that results is replaced by the pen computed below.
            m_Placed = m_Scale;
            m_Placed.Append(x);
            if (m_bBitmap) {
                // Flips the y output of the linear part alone. The pen comes from the target
                // directly and keeps its direction. The simplicity test follows the flip, so it
                // judges the matrix the glyph is really drawn with.
                m_Placed.c = -m_Placed.c;
                m_Placed.d = -m_Placed.d;
            }
            m_bSimple = IsSimpleTransform(m_Placed);
            m_Source = t;
            m_bKnown = true;
        }
        const Transformation2D& m = m_Target;
        // The target applied to the layout's pen. The font scale has no part in it: it acts on the
        // glyph around its own origin.
        const double x = m.a * t.tx + m.b * t.ty + m.tx;
        const double y = m.c * t.tx + m.d * t.ty + m.ty;
        if (m_bBitmap && info.advance.x == 0.0 && info.advance.y == 0.0) {
            // Most glyphs have no shaping offset; its whole pixels would be +0.
            m_Placed.tx = x + 0.0;
            // Adding 0.0 turns a pen of -0.0 into +0.0, the same result the general way below
            // would give.
            m_Placed.ty = y + 0.0;
            return m_Placed;
        }
        // The shaping offset is a vector, so the target's translation must not be applied to it.
        // For bitmaps it is rounded by itself, while the pen keeps its fraction until
        // GlyphCallback rounds it: a pen at 10.4 with an offset of 0.4 lands on pixel 10, where
        // the rounded sum 10.8 would give 11.
        const DPoint shift = m.ApplyVector(info.advance);
        m_Placed.tx = x + (m_bBitmap ? WholePixels(shift.x) : shift.x);
        m_Placed.ty = y + (m_bBitmap ? WholePixels(shift.y) : shift.y);
        return m_Placed;
    }
    // Whether the last glyph placed is upright or turned by quarter turns, unscaled.
    bool Simple() const { return m_bSimple; }

private:
    Transformation2D m_Target;
    Transformation2D m_Scale;
    bool m_bBitmap;
    bool m_bKnown = false;
    bool m_bSimple = false;
    Transformation2D m_Source; // the layout's transform of the last glyph placed
    Transformation2D m_Placed;
};

// The box a glyph contributes to a box enumeration, in outline units (y up).
HRESULT AddGlyphBox(IZNTPath& path, const GlyphImage& image, const GlyphDrawingContext& c)
{
    const double left = image.left, right = image.left + image.width;
    // top is the upper edge, so the lower one is top - height: top 12 and height 15 give y from -3
    // to 12.
    const Kestrum::DRect ink{left, image.top - image.height, right, image.top};
    // As wide as the ink but as high as the font's ascent and descent, so the cells of one font
    // share their top and bottom.
    const Kestrum::DRect cell{left, c.descent, right, c.ascent};
    switch (c.option) {
    case tovuZNTTextPathEnumOptsInkBoxes:
        return path.AddRect(&ink);
    case tovuZNTTextPathEnumOptsMaxAdvanceBoxes: {
        const Kestrum::DRect box{0.0, c.descent, c.maxAdvance, c.ascent - c.descent + c.lineGap};
        return path.AddRect(&box);
    }
    case tovuZNTTextPathEnumOptsAdvanceBoxes: {
        const Kestrum::DRect box{0.0, c.descent, image.advance, c.ascent};
        return path.AddRectGID(&box, c.position);
    }
    case tovuZNTTextPathEnumOptsCharacterBoxes:
        if (c.flag) {
            // An upright glyph of vertical text: its ink box, corner by corner.
            const DPoint c1{ink.xmax, ink.ymin}, c2{ink.xmin, ink.ymin}, c3{ink.xmin, ink.ymax};
            RETURN_IF_FAILED(path.AddZs());
            // The first point carries the text position in Z. From the upper right corner the
            // figure goes down, left and up again, which is clockwise with y up.
            RETURN_IF_FAILED(path.MoveToXYZ(ink.xmax, ink.ymax, c.position));
            RETURN_IF_FAILED(path.LineTo(&c1));
            RETURN_IF_FAILED(path.LineTo(&c2));
            RETURN_IF_FAILED(path.LineTo(&c3));
            return path.CloseFigure();
        }
        return path.AddRectGID(&cell, c.position);
    case tovuZNTTextPathEnumOptsLinks: {
        const Kestrum::DRect box{0.0, c.descent, image.advance, c.ascent};
        // The id is the link index here, not the text position. The callback has already passed
        // over glyphs without a link, so it is not negative.
        return path.AddRectGID(&box, c.linkIndex);
    }
    default:
        return path.AddRect(&cell);
    }
}

// Called for each glyph image: a bitmap is added to the canvas's pending glyphs, an outline is
// drawn or appended to the enumeration at once. False goes with a failure in the context's status,
// and that status carries the reason.
bool GlyphCallback(const MappedFont*, const GlyphImage* image, const Transformation2D& transform, unsigned,
    FontEngineUnlock* unlock, void* context)
{
    auto& c = *static_cast<GlyphDrawingContext*>(context);
    ZNTCanvas& canvas = *c.canvas;
    if (image->isBitmap) {
        const GlyphBitmap& bitmap = image->bitmap;
        // left and top are offsets from the pen, and device rows grow downwards, so top is
        // subtracted. A pen at (100.6, 50.2) with left 1 and top 9 puts the bitmap's corner at
        // (102, 41).
        const int x = static_cast<int>(Kestrum::RoundHalfAway(transform.tx)) + bitmap.left;
        const int y = static_cast<int>(Kestrum::RoundHalfAway(transform.ty)) - bitmap.top;
        canvas.AddGlyphBitmap(
            x, y, bitmap.width, bitmap.height, bitmap.bits, bitmap.pitch, bitmap.format == 1, c.borrow);
        c.status = S_OK;
        return true;
    }
    if (c.option == tovuZNTTextPathEnumOptsLinks && c.linkIndex < 0)
        return true;
    // What is drawn keeps its order: the bitmaps before this glyph go first.
    canvas.DrawPendingGlyphs();

    // Set ahead of time, so that leaving early without a path reports this failure.
    c.status = E_OUTOFMEMORY;
    Kw::ComPtr<IZNTPath> destination;
    // An enumeration gets a new path for each glyph. Drawing reuses the canvas's temporary path,
    // which is why each way out further down empties it again; otherwise the next outline would be
    // appended to this one.
    if (c.enumerator) {
        if (FAILED(canvas.GetZNTEnginePtr()->CreatePath(destination.Put())))
            destination.Reset();
    } else {
        destination = canvas.GetTempDrawingPath();
    }
    if (!destination)
        return false;
    // Without an enumerator the outline is drawn whatever the option says; boxes exist only in an
    // enumeration.
    if (c.option == tovuZNTTextPathEnumOptsDefault || !c.enumerator) {
        SimplePath* store = StoreOf(destination.Get());
        c.status = store ? GlyphGeometryToZNTPath(&image->outline, store, false) : E_NOINTERFACE;
        if (store)
            store->InvalidateCachedBounds();
    } else {
        c.status = AddGlyphBox(*destination, *image, c);
    }
    // The path is built: the rest may call back into the library.
    unlock->Unlock();
    // The glyph image is not read from here on, only the path made from it.
    if (FAILED(c.status)) {
        if (!c.enumerator)
            destination->SetEmpty();
        return false;
    }
    if (!c.enumerator) {
        Transformation2D world = transform;
        canvas.TransformSet(&world);
        // Set before the result of drawing is known, so that a failed or canceled glyph also gets
        // the canvas transform restored.
        c.worldReplaced = true;
        c.status = canvas.DrawPath(destination.Get(), c.op);
        destination->SetEmpty();
    } else {
        // An enumeration has no canvas transform to lean on, so the placement goes into the points
        // themselves.
        c.status = destination->Transform(&transform);
        if (SUCCEEDED(c.status))
            c.status = c.enumerator->AppendPath(destination.Get());
    }
    if (FAILED(c.status))
        return false;
    c.status = S_OK;
    return true;
}

void DrawBorrowedGlyphs(void* context)
{
    static_cast<GlyphDrawingContext*>(context)->canvas->DrawPendingGlyphs();
}

// The two decoration points of a glyph as one figure of a decoration line.
void AddSegment(SimplePath& path, DPoint from, DPoint to)
{
    path.MoveTo(from);
    path.LineTo(to);
}

bool IsInListMarker(const ZNTComplexFormatter& formatter, std::uint32_t position)
{
    const ZNTTextSegment* segment = formatter.GetSegment(position);
    const auto& markers = formatter.GetText().content.listMarkerRuns;
    // A missing segment or a run index past the end of the runs means that the position is not in
    // a marker.
    return segment && segment->listMarkerRun < markers.size() && markers[segment->listMarkerRun].isMarker;
}

bool HasErrorDecoration(const ZNTComplexFormatter& formatter, std::uint32_t position)
{
    const ZNTTextSegment* segment = formatter.GetSegment(position);
    const auto& errors = formatter.GetText().content.errorDecorationRuns;
    return segment && segment->errorDecorationRun < errors.size() && errors[segment->errorDecorationRun].on;
}

} // namespace

// Widens the line into an outline and either draws it or appends it to the enumeration. The
// widening happens in text coordinates and the transform follows, so the pen's width is scaled
// along with the text. path is only read. worldReplaced changes only when drawing, and the caller
// must then restore the transform.
HRESULT ZNTCanvas::DrawUnderlineOrStrikethrough(ZNTTextPathEnum* enumerator, SimplePath& path,
    const Kestrum::TPenDescriptor& pen, tovuZNTPaintOp op, const Transformation2D& transform,
    bool& worldReplaced) noexcept
{
    if (!enumerator) {
        SimplePath* outline = StoreOf(m_pDrawingPath.Get());
        if (!outline)
            return E_OUTOFMEMORY;
        if (!Kestrum::WidenPath(path, pen, pen.flags, m_FlattenErrors[0], *outline)) {
            // The drawing path is shared by the canvas, so a half-written outline must not stay in
            // it.
            m_pDrawingPath->SetEmpty();
            return ZNT_E_GEOMETRY_OPERATION_FAILED;
        }
        outline->InvalidateCachedBounds();
        Transformation2D world = transform;
        TransformSet(&world);
        worldReplaced = true;
        const HRESULT hr = DrawPath(m_pDrawingPath.Get(), op);
        m_pDrawingPath->SetEmpty();
        return hr;
    }
    Kw::ComPtr<IZNTPath> piece;
    RETURN_IF_FAILED(m_ipEngine->CreatePath(piece.Put()));
    SimplePath* outline = StoreOf(piece.Get());
    if (!outline)
        return E_OUTOFMEMORY;
    if (!Kestrum::WidenPath(path, pen, pen.flags, m_FlattenErrors[0], *outline))
        return ZNT_E_GEOMETRY_OPERATION_FAILED;
    outline->Reverse();
    outline->Transform(transform);
    outline->InvalidateCachedBounds();
    return enumerator->AppendPath(piece.Get());
}

// Walks the laid-out glyphs once. Bitmap glyphs are collected into runs, other glyphs are drawn
// singly, and decoration segments are gathered on the way. Underlines, strikethroughs, error waves
// and link areas follow after the last glyph, because merging needs the whole line.
HRESULT ZNTCanvas::DrawLineInfoGlyphs(
    tovuZNTPaintOp op, ZNTTextPathEnum* enumerator, tovuZNTTextPathEnumOpts option, IZNTPath* linkPath) noexcept
{
    if (m_pCurrentData->scissorNeedsUpdate)
        UpdateScissorRectImpl();
    RealizeDelayedFills();
    const EngineLock lock(*m_ipEngine);
    ZNTTextProcessor* processor = m_pCurrentData->textProcessor;
    if (!processor)
        return ZNT_E_NO_TEXT_OBJECT;
    ZNTComplexFormatter& formatter = processor->GetFormatter();
    MappedFont* font = formatter.m_pMappedFont;
    if (!font || !font->IsMapped())
        return ZNT_E_FONT_NOT_AVAILABLE;

    const bool geometry = processor->GetGeomDraw() || enumerator;
    const bool asBitmap = IsDrawTextAsBitmap(font, geometry, op, false);
    RefObject* realized = nullptr;
    if (asBitmap)
        RETURN_IF_FAILED(RealizeFillImpl(&realized));
    // Takes over the reference from RealizeFillImpl and releases it on every return. It holds null
    // when the glyphs are not drawn as bitmaps.
    const SmartRefObject<RefObject> realizedHolder = SmartRefObject<RefObject>::Adopt(realized);

    const std::uint32_t optionWord = m_bOptionFlag ? font->m_OptionWord : 0;
    // The font keeps these settings between calls, so its flags are recomputed only when the
    // canvas asks for something else.
    if (optionWord != font->m_OptionWord || font->m_RenderingMode != m_RenderOption) {
        font->m_OptionWord = optionWord;
        font->m_RenderingMode = m_RenderOption;
        font->UpdateFlags();
    }
    const std::uint32_t count = processor->GetLineInfoSize();
    // Room for one entry per glyph; an enumeration that already has entries is left to grow by
    // itself.
    if (enumerator && enumerator->GetCountInt() == 0)
        RETURN_IF_FAILED(enumerator->Reserve(count));

    Transformation2D savedWorld;
    TransformQuery(&savedWorld);

    const bool decorated = (font->HasUnderline() || font->HasStrikethrough()) && !IsBoxOption(option);
    double minimumWidth = 0.0;
    if (decorated || option == tovuZNTTextPathEnumOptsLinks) {
        const Transformation2D& m = m_TP;
        // Checks that the matrix's columns have equal length and are perpendicular, relative to
        // its overall size. Only then does one width in text units mean the same thickness in
        // every direction. For other matrices minimumWidth stays 0 and the font's own line size
        // decides.
        const double squares = m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d;
        if (std::fabs(m.a * m.a + m.c * m.c - (m.b * m.b + m.d * m.d)) <= 1e-7 * squares
            && std::fabs(m.a * m.b + m.c * m.d) <= 1e-7 * squares) {
            Transformation2D inverse;
            m.Invert(inverse);
            // Maps a little more than one unit back into text coordinates: at a scale of 0.5 this
            // gives 2.002, and a thinner decoration is raised to that width.
            const DPoint v = inverse.ApplyVector({1.001, 0.0});
            minimumWidth = std::hypot(v.x, v.y);
        }
    }

    // All four are gathered in untransformed text coordinates; the text transform is applied only
    // when they are drawn or handed over.
    SimplePath underline, strikethrough, error, links;
    GlyphDrawingContext context{this, op, enumerator, option, linkPath};
    const ZNTFontMetrics& metrics = font->GetFontMetric();
    context.ascent = metrics.ascent;
    context.descent = metrics.descent;
    context.lineGap = metrics.lineGap;
    context.maxAdvance = metrics.maxAdvanceWidth;

    const Transformation2D& text = m_pCurrentData->text;
    // Outline units have y up, so the vertical scale is negated unless the page has y up as well.
    const bool bottomUp = m_pCurrentData->bottomUpPage;
    GlyphPlacement placement(asBitmap ? m_TPD : text, asBitmap ? font->GetBitmapScaleX() : font->GetOutlineScaleX(),
        (asBitmap ? font->GetBitmapScaleY() : font->GetOutlineScaleY()) * (bottomUp ? 1.0 : -1.0), asBitmap);
    // Most texts have no error decoration: their glyphs need not look for one.
    const auto& errorRuns = formatter.GetText().content.errorDecorationRuns;
    const bool errorLines = !enumerator && !IsBoxOption(option)
        && std::any_of(errorRuns.begin(), errorRuns.end(), [](const auto& run) { return run.on; });
    // Only boxes read the flags; fetching them marks the text's line breaks.
    const std::uint32_t* charFlags = IsBoxOption(option) ? processor->GetRenderer().GetCharFlags() : nullptr;
    const std::uint32_t charFlagCount = processor->GetRenderer().GetCharFlagCount();
    // Bitmap glyphs are looked up a run at a time: one engine lock and strike for the run.
    // Their callback reads nothing of the context but the canvas, and borrows their masks
    // from the glyph cache: the run is composed under the engine lock, before the cache may
    // drop one.
    std::vector<PlacedGlyph> run = std::move(processor->PlacedGlyphs());
    // The vector belongs to the text processor and is taken over for its storage, so glyphs of an
    // earlier call may still be in it. Each return from here on must pass through restoreWorld,
    // which gives it back.
    run.clear();
    unsigned runFlag = 0;
    // Draws the collected bitmap glyphs, which all share runFlag, and empties the run even on
    // failure. An engine failure takes precedence over the callback's status.
    const auto drawRun = [&]() -> HRESULT {
        if (run.empty())
            return S_OK;
        context.borrow = true;
        const HRESULT hr = ZNTFontEngine::EnumPlacedGlyphs(
            font, run.data(), run.size(), ZNTFontEngine::kBitmap, runFlag, GlyphCallback, &context, DrawBorrowedGlyphs);
        context.borrow = false;
        run.clear();
        return FAILED(hr) ? hr : context.status;
    };
    // Every way out draws the glyph bitmaps gathered so far.
    const auto restoreWorld = [&] {
        // Pending bitmaps go out before the transform is put back, while the canvas is still in
        // the state they were gathered in.
        DrawPendingGlyphs();
        if (context.worldReplaced)
            TransformSet(&savedWorld);
        processor->PlacedGlyphs() = std::move(run);
    };
    const auto fail = [&](HRESULT failure) {
        restoreWorld();
        if (failure == ZNT_E_CANCELED) // a glyph drawn as a path was stopped
            processor->MarkRunCanceled();
        return failure;
    };

    for (std::uint32_t i = 0; i < count; ++i) {
        const GlyphInfo& info = processor->GetLineInfoGlyph(i);
        std::uint32_t glyph = info.glyph;
        // Placeholders without a glyph of their own. They are passed over together with their
        // decorations, unless a box option finds a blank or a tab behind them.
        if (glyph == CharFlags::ContinuationGlyph || glyph == CharFlags::EmptyGlyph) {
            if (IsBoxOption(option) && charFlags && info.position < charFlagCount) {
                // Blanks and tabs keep a box through the font's space.
                const std::uint32_t f = charFlags[info.position];
                const bool spacing = f & (CharFlags::WhiteSpace | CharFlags::Tab);
                // Blanks and tabs that are also control characters count only when they are marked
                // as taking up room.
                if (spacing && (!(f & CharFlags::Control) || (f & CharFlags::ControlWithRoom)))
                    glyph = font->MapCharToGlyph(U' ');
            }
            if (glyph == CharFlags::ContinuationGlyph || glyph == CharFlags::EmptyGlyph)
                continue;
        }

        const Transformation2D& y = placement.Place(info);
        // Mode 3 is kept for glyphs that pass IsSimpleTransform. Any other bitmap glyph is drawn
        // by itself, with the font switched to mode 2 just for that glyph.
        const bool greyForTurned = asBitmap && m_RenderOption == 3 && !placement.Simple();
        if (asBitmap && !greyForTurned) {
            // A run has a single flag. With flags 0, 0, 1 the third glyph first sends out the two
            // before it and then starts a new run.
            if (!run.empty() && info.flag != runFlag)
                if (const HRESULT hr = drawRun(); FAILED(hr))
                    return fail(hr);
            runFlag = info.flag;
            run.push_back({glyph, y});
        } else {
            // Must come before the font's mode is changed: it keeps the glyphs in order, and the
            // collected ones still need the canvas's own mode.
            if (const HRESULT hr = drawRun(); FAILED(hr))
                return fail(hr);
            if (greyForTurned) {
                font->m_RenderingMode = 2;
                font->UpdateFlags();
            }
            context.position = info.position;
            context.flag = info.flag;
            context.linkIndex = option == tovuZNTTextPathEnumOptsLinks ? formatter.GetLinkIndex(info.position) : -1;
            const HRESULT hr = ZNTFontEngine::EnumGlyphs(font, &glyph, 1, y,
                asBitmap ? ZNTFontEngine::kBitmap : ZNTFontEngine::kOutline, info.flag, GlyphCallback, &context);
            // Put back before the results are examined, so that a failed glyph does not leave the
            // font in mode 2.
            if (greyForTurned) {
                font->m_RenderingMode = m_RenderOption;
                font->UpdateFlags();
            }
            if (FAILED(hr) || FAILED(context.status))
                return fail(FAILED(hr) ? hr : context.status);
        }

        if (decorated && !IsInListMarker(formatter, info.position)) {
            if (font->HasUnderline())
                AddSegment(underline, info.underlineStart, info.underlineEnd);
            if (font->HasStrikethrough())
                AddSegment(strikethrough, info.strikethroughStart, info.strikethroughEnd);
        }
        // The wave follows the underline's position, whether or not the font is underlined.
        if (errorLines && HasErrorDecoration(formatter, info.position))
            AddSegment(error, info.underlineStart, info.underlineEnd);
        // Link areas also use the underline's points, regardless of any underline. Positions
        // without a link keep -1 and add nothing.
        if (context.linkIndex >= 0) {
            // Z carries the link, M the line width; both are kept per point.
            if (!links.IsZAware())
                links.AddZs(true, -1.0);
            if (!links.IsMAware())
                links.AddMs(true, 0.0);
            links.MoveTo(info.underlineStart);
            links.LineTo(info.underlineEnd);
            // Must be checked before the last two elements are touched, as they may not have been
            // added.
            if (links.NotEnoughMemory()) {
                restoreWorld();
                return E_OUTOFMEMORY;
            }
            const double m = std::max(minimumWidth, font->GetRealUnderlineSize());
            for (Kestrum::PathElement* e : {links.Last()->Prev(), links.Last()})
                e->z = context.linkIndex, e->m = m;
        }
        // Checked after each glyph. The collected run is still drawn, so the glyphs already passed
        // appear on the canvas; a failure in doing so is returned instead of the cancellation.
        if (CheckCancelInc(1)) {
            if (const HRESULT hr = drawRun(); FAILED(hr))
                return fail(hr);
            restoreWorld();
            processor->MarkRunCanceled();
            return ZNT_E_CANCELED;
        }
    }

    // The last run has no following glyph to send it out. Its bitmaps must be on the canvas before
    // the decorations, which are drawn over them.
    if (const HRESULT hr = drawRun(); FAILED(hr))
        return fail(hr);
    DrawPendingGlyphs();
    if (!IsBoxOption(option)) {
        const auto decorate = [&](SimplePath& line, double realSize) {
            if (line.IsEmpty())
                return;
            MakeUnderlineOrStrikethroughPathLookGood(line, false);
            Kestrum::TPenDescriptor pen(kButtCapRoundJoin, 0, std::max(minimumWidth, realSize));
            pen.miterLimit = kDecorationMiterLimit;
            // A decoration that cannot be widened is left out.
            DrawUnderlineOrStrikethrough(enumerator, line, pen, op, text, context.worldReplaced);
        };
        decorate(underline, font->GetRealUnderlineSize());
        decorate(strikethrough, font->GetRealStrikethroughSize());
    }

    // The wave is left out on canvases whose descriptor offers the output interface. It also needs
    // a fill, whose color is borrowed below, and an operation that fills.
    const bool onScreen = !Kw::ComPtr<IZNTCanvasDescriptor>(m_ipDescriptor).As<IZNTOutputCanvasDescriptor>();
    ZNTFill* fill = m_pCurrentData->fill;
    if (!error.IsEmpty() && fill && (op & tovuZNTPaintOpFill) && onScreen) {
        Transformation2D inversePage;
        m_pCurrentData->page.Invert(inversePage);
        // Segments that merely continue each other stay separate here, so the wave starts afresh
        // with each of them; only crossings near the ends are joined.
        MakeUnderlineOrStrikethroughPathLookGood(error, true);
        // Distances are given after the page transform and mapped back through its inverse, so the
        // wave looks equally large at any zoom. At a page scale of 2 the half step becomes 1, the
        // amplitude 1.5 and the pen 0.5.
        if (MakeErrorDecorationPath(error, inversePage.TransformDistance(2.0), inversePage.TransformDistance(3.0))) {
            Kestrum::TPenDescriptor pen(
                kButtCapRoundJoin, 0, std::max(minimumWidth, inversePage.TransformDistance(1.0)));
            pen.miterLimit = kDecorationMiterLimit;
            Kw::ComPtr<IZNTColor> saved;
            Kw::ComPtr<IZNTRGBColor> red;
            fill->get_Color(saved.Put());
            if (SUCCEEDED(CreateRGBColor(red.Put())) && red && SUCCEEDED(red->put_RGBA8(kErrorRed))) {
                // The text's own fill is lent to the wave and gets its color back right after the
                // drawing. If the red color cannot be made, the fill is not touched and the wave
                // is left out.
                fill->putref_Color(red.Get());
                DrawUnderlineOrStrikethrough(nullptr, error, pen, tovuZNTPaintOpFill, text, context.worldReplaced);
                fill->putref_Color(saved.Get());
            }
        }
    }

    // Link areas keep one figure per glyph: each point carries its link in Z.
    if (!links.IsEmpty() && linkPath) {
        links.Reverse();
        links.Transform(text);
        if (SimplePath* target = StoreOf(linkPath)) {
            // Z and M are added only when missing, because the path may already hold the areas of
            // earlier runs with their values. The new figures are appended to them.
            if (!target->IsZAware())
                target->AddZs(true, -1.0);
            if (!target->IsMAware())
                target->AddMs(true, 0.0);
            target->AddPath(links);
            target->InvalidateCachedBounds();
        }
    }
    restoreWorld();
    return context.status;
}

} // namespace ZNT
