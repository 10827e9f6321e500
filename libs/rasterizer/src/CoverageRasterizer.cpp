#include "CoverageRasterizer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Raster {

using namespace CoverageDetail;

namespace {

// Nearest fixed-point value, halves upward, as AddFigure rounds the points inside the clip
// (which are not negative, so truncation rounds them down): a point then has the same value,
// but for the move of the origin, in any clip. v lies within the reach of the clip, so the
// result fits.
std::int32_t ToFixed(double v)
{
    return static_cast<std::int32_t>(std::floor(v * kOne + 0.5));
}

// Slopes that step x from row line to row line are held in 32.32 fixed point.
constexpr double kStepOne = 4294967296.0;
constexpr std::int64_t kStepHalf = std::int64_t{1} << 31;

// Whole cache lines per accumulation row, and an odd number of them: rows a power of two of
// lines apart would share the cache sets, and an edge running down one column of a band would
// evict its own cells.
int RowStride(int cells)
{
    constexpr int kLineCells = 16;
    int stride = (cells + kLineCells - 1) / kLineCells * kLineCells;
    if ((stride / kLineCells) % 2 == 0)
        stride += kLineCells;
    return stride;
}

__attribute__((always_inline)) inline void Deposit(
    std::int32_t* cells, std::uint64_t* marks, int cell, std::int32_t fullPart, std::int32_t nextPart)
{
    // Sums wrap rather than overflow: only beyond a thousand overlapping layers, where the
    // coverage is full anyway in all but pathological shapes.
    cells[cell]
        = static_cast<std::int32_t>(static_cast<std::uint32_t>(cells[cell]) + static_cast<std::uint32_t>(fullPart));
    cells[cell + 1]
        = static_cast<std::int32_t>(static_cast<std::uint32_t>(cells[cell + 1]) + static_cast<std::uint32_t>(nextPart));
    marks[cell >> 6] |= 1ull << (cell & 63);
}

// Marks cells first .. last, each standing for itself and the cell after it.
__attribute__((always_inline)) inline void MarkRange(std::uint64_t* marks, int first, int last)
{
    const int wordFirst = first >> 6, wordLast = last >> 6;
    const std::uint64_t head = ~0ull << (first & 63), tail = ~0ull >> (63 - (last & 63));
    if (wordFirst == wordLast) {
        marks[wordFirst] |= head & tail;
        return;
    }
    marks[wordFirst] |= head;
    for (int w = wordFirst + 1; w < wordLast; ++w)
        marks[w] = ~0ull;
    marks[wordLast] |= tail;
}

} // namespace

// Appends a polyline's points to m_ChainPoints as monotone chains. It works on locals, so that
// the compiler keeps them in registers; the caller has reserved room for two points per point
// it adds (a turning point starts the next chain as well as ending the last).
class CoverageRasterizer::ChainBuilder
{
public:
    ChainBuilder(CoverageRasterizer& owner, FixedPoint start, bool outside)
        : m_Owner(owner)
        , m_Points(owner.m_ChainPoints.data())
        , m_Count(owner.m_ChainPointCount)
        , m_First(owner.m_ChainPointCount)
        , m_Last(start)
        , m_Outside(outside)
    {
        m_Points[m_Count++] = start;
    }

    void To(FixedPoint q)
    {
        // The last point is kept in registers: reading it back from the store it was just
        // written by would wait for that store.
        const FixedPoint last = m_Last;
        const std::int32_t dy = q.y - last.y;
        if (dy == 0) {
            // Level segments deposit nothing; they only move the start of the next one.
            if (m_Direction == 0)
                m_Points[m_Count - 1] = q, m_Last = q;
            else if (q.x != last.x)
                m_Points[m_Count++] = q, m_Last = q;
            return;
        }
        const int direction = dy > 0 ? 1 : -1;
        if (direction != m_Direction && m_Direction != 0) {
            Close();
            m_First = m_Count;
            m_Points[m_Count++] = last;
        }
        m_Direction = direction;
        m_Points[m_Count++] = q;
        m_Last = q;
    }

    // Ends the last chain.
    void Finish()
    {
        if (m_Direction != 0)
            Close();
        else
            m_Count = m_First;
        m_Owner.m_ChainPointCount = m_Count;
    }

private:
    void Close()
    {
        m_Owner.AddChain(
            static_cast<std::int32_t>(m_First), static_cast<std::int32_t>(m_Count - 1), m_Direction, m_Outside);
    }

    CoverageRasterizer& m_Owner;
    FixedPoint* m_Points;
    std::size_t m_Count;
    std::size_t m_First;
    FixedPoint m_Last;
    bool m_Outside;
    int m_Direction = 0;
};

bool CoverageRasterizer::Begin(const PixelRect& clip)
{
    m_Clip = clip;
    m_Width = std::max(0, clip.right - clip.left);
    m_Height = std::max(0, clip.bottom - clip.top);
    m_PointCount = 0;
    m_Figures.clear();
    m_OpenFigure = false;
    m_Rejected = false;
    m_HasArea = false;
    m_MinY = m_MinX = INT32_MAX;
    m_MaxY = m_MaxX = INT32_MIN;
    if (m_Width == 0 || m_Height == 0)
        return true;
    // Edges at the clip's right side deposit into the cell after it.
    const int stride = RowStride(m_Width + 2);
    const int words = (m_Width + 2 + 63) / 64;
    try {
        if (static_cast<std::size_t>(kBandRows) * stride > m_Cells.size())
            m_Cells.assign(static_cast<std::size_t>(kBandRows) * stride, 0);
        if (static_cast<std::size_t>(kBandRows) * words > m_Marks.size())
            m_Marks.assign(static_cast<std::size_t>(kBandRows) * words, 0);
        if (m_SpanBuffer.size() < static_cast<std::size_t>(stride))
            m_SpanBuffer.resize(stride);
        const std::size_t bands = (static_cast<std::size_t>(m_Height) + kBandRows - 1) / kBandRows;
        if (m_BandFirst.size() < bands)
            m_BandFirst.resize(bands, -1);
    } catch (const std::bad_alloc&) {
        m_Width = m_Height = 0;
        return false;
    }
    return true;
}

bool CoverageRasterizer::ReservePoints(std::size_t count)
{
    if (m_PointCount + count <= m_Points.size())
        return true;
    try {
        m_Points.resize(std::max(2 * m_Points.size(), m_PointCount + count));
    } catch (const std::bad_alloc&) {
        m_Rejected = true;
        return false;
    }
    return true;
}

void CoverageRasterizer::Include(FixedPoint p)
{
    const std::int32_t x = std::clamp(p.x, 0, m_Width * kOne), y = std::clamp(p.y, 0, m_Height * kOne);
    m_MinX = std::min(m_MinX, x);
    m_MaxX = std::max(m_MaxX, x);
    m_MinY = std::min(m_MinY, y);
    m_MaxY = std::max(m_MaxY, y);
}

void CoverageRasterizer::AddChain(std::int32_t first, std::int32_t last, std::int32_t direction, bool outside)
{
    if (direction < 0)
        std::reverse(m_ChainPoints.begin() + first, m_ChainPoints.begin() + last + 1);
    // A chain that starts above the clip is laid down from its first band.
    const int band = std::max(0, (m_ChainPoints[first].y >> kFracBits) >> kBandShift);
    // BuildChains reserved a chain per segment.
    m_Chains.push_back({first, last, direction, m_BandFirst[band], outside});
    m_BandFirst[band] = static_cast<std::int32_t>(m_Chains.size() - 1);
}

bool CoverageRasterizer::BuildChains()
{
    const std::size_t points = m_PointCount;
    try {
        if (m_ChainPoints.size() < 2 * points)
            m_ChainPoints.resize(2 * points);
        m_Chains.reserve(points);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_ChainPointCount = 0;
    for (const Figure& figure : m_Figures) {
        ChainBuilder chain(*this, m_Points[figure.first], figure.outside);
        for (std::int32_t k = figure.first + 1; k <= figure.last; ++k)
            chain.To(m_Points[k]);
        chain.Finish();
    }
    return true;
}

void CoverageRasterizer::FigureGatherer::Restart()
{
    m_Count = 0;
    m_Out = m_Owner.m_Points.data() + m_Owner.m_PointCount;
    m_Room = m_Owner.m_Points.size() - m_Owner.m_PointCount;
    m_Room = m_Room > 0 ? m_Room - 1 : 0;
    m_Origin = Lanes{static_cast<double>(m_Owner.m_Clip.left), static_cast<double>(m_Owner.m_Clip.top)};
    m_Low = Lanes{HUGE_VAL, HUGE_VAL}, m_High = Lanes{-HUGE_VAL, -HUGE_VAL}, m_Sum = Lanes{0, 0};
}

bool CoverageRasterizer::FigureGatherer::Grow()
{
    if (m_Owner.m_Rejected || !m_Owner.ReservePoints(m_Count + 2))
        return false;
    m_Out = m_Owner.m_Points.data() + m_Owner.m_PointCount;
    m_Room = m_Owner.m_Points.size() - m_Owner.m_PointCount - 1;
    return true;
}

bool CoverageRasterizer::FigureGatherer::Close()
{
    const bool kept = Keep();
    Restart();
    return kept;
}

bool CoverageRasterizer::FigureGatherer::Keep()
{
    CoverageRasterizer& owner = m_Owner;
    const std::size_t count = m_Count;
    const Lanes low = m_Low, high = m_High, spread = m_Sum - m_Sum;
    if (count < 2 || owner.m_Rejected)
        return true;
    // The test is of the figure's extent, without a branch per point (what points outside
    // convert to is never used). NaN drops out of a minimum, so the sum of the points carries
    // it, and infinities, to the test.
    if (!(spread[0] == 0 && spread[1] == 0 && low[0] >= 0 && low[1] >= 0 && high[0] <= owner.m_Width
            && high[1] <= owner.m_Height))
        return false;
    // Rounding is monotone, so the extent converts to that of the converted points.
    const FixedLanes lowFixed = __builtin_convertvector(low * kScale + kHalf, FixedLanes);
    const FixedLanes highFixed = __builtin_convertvector(high * kScale + kHalf, FixedLanes);
    owner.m_OpenFigure = false;
    if (lowFixed[1] == highFixed[1])
        return true; // level throughout: it bounds no area
    FixedPoint* out = owner.m_Points.data() + owner.m_PointCount;
    out[count] = out[0];
    try {
        owner.m_Figures.push_back({static_cast<std::int32_t>(owner.m_PointCount),
            static_cast<std::int32_t>(owner.m_PointCount + count), false});
    } catch (const std::bad_alloc&) {
        owner.m_Rejected = true;
        return true;
    }
    owner.m_PointCount += count + 1;
    owner.m_HasArea = true;
    owner.m_MinX = std::min(owner.m_MinX, lowFixed[0]), owner.m_MaxX = std::max(owner.m_MaxX, highFixed[0]);
    owner.m_MinY = std::min(owner.m_MinY, lowFixed[1]), owner.m_MaxY = std::max(owner.m_MaxY, highFixed[1]);
    return true;
}

void CoverageRasterizer::AddFigure(const Point* points, std::size_t count)
{
    // Most figures lie inside the clip: each point is then converted once and no edge is
    // clipped. A figure with a point outside is taken back and added edge by edge.
    if (count < 2 || m_Rejected || !ReservePoints(count + 1))
        return;
    FigureGatherer gather(*this);
    std::size_t i = 0;
    if (!gather.AddAll([&](Point& p) { return i < count && (p = points[i++], true); }))
        return;
    if (gather.Close())
        return;
    for (std::size_t k = 0; k < count; ++k)
        AddEdge(points[k], points[k + 1 == count ? 0 : k + 1]);
}

void CoverageRasterizer::AddEdge(Point p0, Point p1)
{
    if (!std::isfinite(p0.x) || !std::isfinite(p0.y) || !std::isfinite(p1.x) || !std::isfinite(p1.y)) {
        m_Rejected = true;
        return;
    }
    if (m_Rejected || m_Width == 0 || m_Height == 0)
        return;
    double x0 = p0.x - m_Clip.left, y0 = p0.y - m_Clip.top;
    double x1 = p1.x - m_Clip.left, y1 = p1.y - m_Clip.top;
    const double h = m_Height;
    if (y0 == y1 || (y0 <= 0 && y1 <= 0) || (y0 >= h && y1 >= h))
        return;
    if (x0 >= m_Width && x1 >= m_Width)
        return; // right of the clip: no pixel of the clip lies to its right
    const double reach = kReach;
    if (std::fabs(x0) < reach && std::fabs(y0) < reach && std::fabs(x1) < reach && std::fabs(y1) < reach) {
        AddFixedEdge(ToFixed(x0), ToFixed(y0), ToFixed(x1), ToFixed(y1));
        return;
    }
    // Cut to the rows of the clip; what lies above or below covers no visible row.
    auto xAt = [&](double y) { return x0 + (x1 - x0) * ((y - y0) / (y1 - y0)); };
    double ax = x0, ay = y0, bx = x1, by = y1;
    if (ay < 0)
        ax = xAt(0), ay = 0;
    else if (ay > h)
        ax = xAt(h), ay = h;
    if (by < 0)
        bx = xAt(0), by = 0;
    else if (by > h)
        bx = xAt(h), by = h;
    AddClippedEdge(ax, ay, bx, by);
}

void CoverageRasterizer::AddClippedEdge(double x0, double y0, double x1, double y1)
{
    const double w = m_Width;
    if (x0 >= w && x1 >= w)
        return; // right of the clip: no pixel of the clip lies to its right
    auto fixedX = [&](double x) { return ToFixed(std::clamp(x, 0.0, w)); };
    if ((x0 <= 0 && x1 <= 0) || (x0 >= 0 && x0 <= w && x1 >= 0 && x1 <= w)) {
        AddFixedEdge(fixedX(x0), ToFixed(y0), fixedX(x1), ToFixed(y1));
        return;
    }
    // Split where the edge crosses the left or right side, so that each part is either
    // inside or held vertical at a side.
    double t[4] = {0, 0, 0, 1};
    int n = 1;
    for (const double side : {0.0, w}) {
        if ((x0 < side) != (x1 < side) && x0 != x1)
            t[n++] = (side - x0) / (x1 - x0);
    }
    if (n == 3 && t[1] > t[2])
        std::swap(t[1], t[2]);
    t[n++] = 1;
    std::int32_t px = fixedX(x0), py = ToFixed(y0);
    for (int i = 1; i < n; ++i) {
        const double tt = std::clamp(t[i], 0.0, 1.0);
        const double x = i == n - 1 ? x1 : x0 + (x1 - x0) * tt;
        const double y = i == n - 1 ? y1 : y0 + (y1 - y0) * tt;
        const std::int32_t qx = fixedX(x), qy = ToFixed(y);
        AddFixedEdge(px, py, qx, qy);
        px = qx, py = qy;
    }
}

void CoverageRasterizer::AddFixedEdge(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)
{
    if (y0 == y1 || !ReservePoints(2))
        return;
    try {
        // Clipped edges of one figure mostly follow each other: the open polyline goes on.
        const FixedPoint q{x1, y1};
        if (m_OpenFigure && m_Points[m_PointCount - 1].x == x0 && m_Points[m_PointCount - 1].y == y0) {
            m_Points[m_PointCount] = q;
            m_Figures.back().last = static_cast<std::int32_t>(m_PointCount++);
        } else {
            m_Figures.push_back(
                {static_cast<std::int32_t>(m_PointCount), static_cast<std::int32_t>(m_PointCount + 1), true});
            const FixedPoint p{x0, y0};
            m_Points[m_PointCount++] = p;
            m_Points[m_PointCount++] = q;
            Include(p);
            m_OpenFigure = true;
        }
        Include(q);
        m_HasArea = true;
    } catch (const std::bad_alloc&) {
        m_Rejected = true;
    }
}

// A row piece that reaches beyond a side of the clip: the cells it crosses are walked as by
// DepositRowPiece, each side of a cell at the same y, but the cells left of the clip give all
// their shares to its first cell, in one step, and those right of it are skipped.
template <class Slope>
void DepositBeyondSides(std::int32_t* cells, std::uint64_t* marks, int width, std::int32_t xa, std::int32_t ya,
    std::int32_t xb, std::int32_t yb, int cl, int cr, int direction, Slope slope)
{
    const double dydx = cl == cr ? 0.0 : slope();
    auto sideY = [&](std::int32_t nx) { return std::min(ya + static_cast<std::int32_t>(dydx * (nx - xa) + 0.5), yb); };
    auto foldLeft
        = [&](std::int32_t from, std::int32_t to) { Deposit(cells, marks, 0, (to - from) * direction * 2 * kOne, 0); };
    const int step = xa < xb ? 1 : -1;
    const int last = step > 0 ? cr : cl;
    int c = step > 0 ? cl : cr;
    std::int32_t px = xa, py = ya;
    if (step > 0 && c < 0) {
        const bool ends = last < 0;
        const std::int32_t ny = ends ? yb : sideY(0);
        foldLeft(py, ny);
        if (ends)
            return;
        c = 0, px = 0, py = ny;
    } else if (step < 0 && c >= width) {
        if (last >= width)
            return;
        c = width - 1, px = width * kOne, py = sideY(px);
    }
    for (;; c += step) {
        if (step > 0 && c >= width)
            return;
        if (step < 0 && c < 0) {
            foldLeft(py, yb);
            return;
        }
        const bool end = c == last;
        const std::int32_t nx = end ? xb : step > 0 ? (c + 1) * kOne : c * kOne;
        const std::int32_t ny = end ? yb : sideY(nx);
        const std::int32_t sub = (ny - py) * direction;
        const std::int32_t fsum = (px - c * kOne) + (nx - c * kOne);
        Deposit(cells, marks, c, sub * (2 * kOne - fsum), sub * fsum);
        px = nx, py = ny;
        if (end)
            return;
    }
}

template <bool kOutside, class Slope>
__attribute__((always_inline)) inline void CoverageRasterizer::DepositRowPiece(const CellRows& rows, int row,
    std::int32_t xa, std::int32_t ya, std::int32_t xb, std::int32_t yb, int direction, Slope slope)
{
    std::int32_t* cells = rows.cells + static_cast<std::size_t>(row) * rows.stride;
    std::uint64_t* marks = rows.marks + static_cast<std::size_t>(row) * rows.words;
    const std::int32_t dy = (yb - ya) * direction;
    const std::int32_t left = std::min(xa, xb), right = std::max(xa, xb);
    const int cl = left >> kFracBits;
    const int cr = right > left ? (right - 1) >> kFracBits : cl;
    if constexpr (kOutside) {
        if (cl < 0 || cr >= rows.width) {
            DepositBeyondSides(cells, marks, rows.width, xa, ya, xb, yb, cl, cr, direction, slope);
            return;
        }
    }
    if (cl == cr) {
        const std::int32_t next = dy * ((xa - cl * kOne) + (xb - cl * kOne));
        Deposit(cells, marks, cl, dy * 2 * kOne - next, next);
        return;
    }
    // Walk the cells the piece crosses. Only the y values must telescope (they do: each
    // part starts where the last ended, and the last ends at yb); the y at a cell side
    // needs no exact division, only to stay within the piece. It grows with the distance
    // from xa, so it needs bounding by yb alone. Neighbouring parts share a cell: the share
    // of the part before is carried in a register and added with the next part's.
    const double dydx = slope();
    auto sideY = [&](std::int32_t nx) {
        // dydx and nx - xa have the same sign, so the product rounds as a positive number.
        return std::min(ya + static_cast<std::int32_t>(dydx * (nx - xa) + 0.5), yb);
    };
    auto add = [cells](int cell, std::int32_t value) {
        cells[cell]
            = static_cast<std::int32_t>(static_cast<std::uint32_t>(cells[cell]) + static_cast<std::uint32_t>(value));
    };
    std::int32_t py = ya, carried = 0;
    if (xa < xb) {
        for (int c = cl; c < cr; ++c) {
            const std::int32_t ny = sideY((c + 1) * kOne);
            const std::int32_t sub = (ny - py) * direction;
            const std::int32_t fsum = (c == cl ? xa - c * kOne : 0) + kOne;
            add(c, sub * (2 * kOne - fsum) + carried);
            carried = sub * fsum;
            py = ny;
        }
        const std::int32_t sub = (yb - py) * direction;
        const std::int32_t fsum = xb - cr * kOne;
        add(cr, sub * (2 * kOne - fsum) + carried);
        add(cr + 1, sub * fsum);
    } else {
        for (int c = cr; c > cl; --c) {
            const std::int32_t ny = sideY(c * kOne);
            const std::int32_t sub = (ny - py) * direction;
            const std::int32_t fsum = c == cr ? xa - c * kOne : kOne;
            add(c + 1, sub * fsum + carried);
            carried = sub * (2 * kOne - fsum);
            py = ny;
        }
        const std::int32_t sub = (yb - py) * direction;
        const std::int32_t fsum = kOne + (xb - cl * kOne);
        add(cl + 1, sub * fsum + carried);
        add(cl, sub * (2 * kOne - fsum));
    }
    MarkRange(marks, cl, cr);
}

CoverageRasterizer::CellRows CoverageRasterizer::Rows(int top, int count)
{
    return {m_Cells.data(), m_Marks.data(), static_cast<std::size_t>(m_Stride), static_cast<std::size_t>(m_WordsPerRow),
        m_OriginX, top, count, m_Width - m_OriginCell};
}

template <bool kOutside, bool kAllRows>
__attribute__((always_inline)) inline void CoverageRasterizer::RasterizeSegment(
    const CellRows& rows, FixedPoint p, FixedPoint q, int direction)
{
    p.x -= rows.originX;
    q.x -= rows.originX;
    const int top = rows.top;
    const int firstRow = kAllRows ? p.y >> kFracBits : std::max(p.y >> kFracBits, top);
    const int lastRow = kAllRows ? (q.y - 1) >> kFracBits : std::min((q.y - 1) >> kFracBits, top + rows.count - 1);
    if ((p.y >> kFracBits) == ((q.y - 1) >> kFracBits)) {
        // Most edges of detailed outlines lie within one row, a vertical one within one cell.
        if (kAllRows || firstRow == lastRow) {
            DepositRowPiece<kOutside>(rows, firstRow - top, p.x, p.y, q.x, q.y, direction,
                [&] { return static_cast<double>(q.y - p.y) / static_cast<double>(q.x - p.x); });
        }
        return;
    }
    if (p.x == q.x) {
        // Vertical: one cell per row and no division.
        const int cell = p.x >> kFracBits;
        if (kOutside && (cell < 0 || cell >= rows.width)) {
            // Beyond the left side, all of its winding falls into the first cell.
            if (cell >= 0)
                return;
            p.x = q.x = 0;
            return RasterizeSegment<false, kAllRows>(
                rows, {p.x + rows.originX, p.y}, {q.x + rows.originX, q.y}, direction);
        }
        const std::int32_t fsum = 2 * (p.x - cell * kOne);
        const std::int32_t full = 2 * kOne - fsum;
        std::int32_t ya = std::max(p.y, firstRow * kOne);
        for (int row = firstRow; row <= lastRow; ++row) {
            const std::int32_t yb = std::min(q.y, (row + 1) * kOne);
            const std::int32_t dy = (yb - ya) * direction;
            const std::size_t r = static_cast<std::size_t>(row - top);
            Deposit(rows.cells + r * rows.stride, rows.marks + r * rows.words, cell, dy * full, dy * fsum);
            ya = yb;
        }
        return;
    }
    // The x at a row side only shares the coverage between cells: the rows' y values are
    // exact, so the deposits of every row telescope whatever x is. One division gives both
    // slopes: the pieces that cross cells need dy / dx.
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double inverse = 1.0 / (dx * dy);
    const double dxdy = dx * dx * inverse, dydx = dy * dy * inverse;
    auto slope = [dydx] { return dydx; };
    // The x at each row line is that of the segment's start plus an exact integer multiple of
    // the fixed-point step, nearest first: rows reached by steps or by one product agree, so a
    // clip that starts lower finds the same x. Values stay below |dx| 2^32, and |dx| < 2^31 within
    // the reach; the step past the last line may wrap, unsigned, and is never read.
    const std::int64_t step = static_cast<std::int64_t>(dxdy * kStepOne);
    auto xAt = [&](std::uint64_t run) { return p.x + static_cast<std::int32_t>(static_cast<std::int64_t>(run) >> 32); };
    // A segment that starts above the rows starts at their top.
    std::int32_t ya = p.y, xa = p.x;
    if (!kAllRows && p.y < firstRow * kOne) {
        ya = firstRow * kOne;
        xa = xAt(static_cast<std::uint64_t>(step * (ya - p.y) + kStepHalf));
    }
    std::uint64_t run = static_cast<std::uint64_t>(step * (std::min(q.y, (firstRow + 1) * kOne) - p.y) + kStepHalf);
    const std::uint64_t rowStep = static_cast<std::uint64_t>(step) * kOne;
    for (int row = firstRow; row <= lastRow; ++row) {
        const std::int32_t yb = std::min(q.y, (row + 1) * kOne);
        const std::int32_t xb = yb == q.y ? q.x : xAt(run);
        run += rowStep;
        DepositRowPiece<kOutside>(rows, row - top, xa, ya, xb, yb, direction, slope);
        xa = xb, ya = yb;
    }
}

void CoverageRasterizer::DepositAll(int top)
{
    const FixedPoint* points = m_Points.data();
    const CellRows rows = Rows(top, ((m_MaxY - 1) >> kFracBits) - top + 1);
    // A figure inside the clip lies within the rows; one that leaves it may reach past them.
    auto deposit = [&]<bool kOutside>(const Figure& figure) {
        for (std::int32_t k = figure.first; k < figure.last; ++k) {
            const FixedPoint p = points[k], q = points[k + 1];
            if (p.y < q.y)
                RasterizeSegment<kOutside, !kOutside>(rows, p, q, 1);
            else if (p.y > q.y)
                RasterizeSegment<kOutside, !kOutside>(rows, q, p, -1);
        }
    };
    for (const Figure& figure : m_Figures)
        figure.outside ? deposit.operator()<true>(figure) : deposit.operator()<false>(figure);
}

bool CoverageRasterizer::PrepareBand(int band)
{
    const int bandTop = band * kBandRows;
    const std::int32_t bandBottomFixed = (bandTop + kBandRows) * kOne;
    const FixedPoint* points = m_ChainPoints.data();
    // Edges that go on below the clip must leave the band's rows below it untouched: they are
    // not swept.
    const CellRows rows = Rows(bandTop, std::min(kBandRows, ((m_MaxY - 1) >> kFracBits) - bandTop + 1));
    m_Carried.clear();
    try {
        auto walkFrom = [&]<bool kOutside>(std::int32_t index, const Chain& chain, std::int32_t cursor) {
            for (std::int32_t k = cursor; k < chain.last; ++k) {
                const FixedPoint p = points[k], q = points[k + 1];
                if (p.y >= bandBottomFixed) {
                    m_Carried.push_back({index, k});
                    return;
                }
                if (q.y > p.y)
                    RasterizeSegment<kOutside, false>(rows, p, q, chain.direction);
                if (q.y > bandBottomFixed) {
                    m_Carried.push_back({index, k});
                    return;
                }
            }
        };
        auto walk = [&](std::int32_t index, std::int32_t cursor) {
            const Chain& chain = m_Chains[index];
            chain.outside ? walkFrom.operator()<true>(index, chain, cursor)
                          : walkFrom.operator()<false>(index, chain, cursor);
        };
        for (const ActiveChain& active : m_Active)
            walk(active.chain, active.cursor);
        for (std::int32_t index = m_BandFirst[band]; index >= 0; index = m_Chains[index].next)
            walk(index, m_Chains[index].first);
    } catch (const std::bad_alloc&) {
        // Nothing of the band is swept: clear what was laid down.
        std::fill_n(m_Cells.data(), static_cast<std::size_t>(kBandRows) * m_Stride, 0);
        std::fill_n(m_Marks.data(), static_cast<std::size_t>(kBandRows) * m_WordsPerRow, 0);
        return false;
    }
    m_BandFirst[band] = -1;
    m_Active.swap(m_Carried);
    return true;
}

void CoverageRasterizer::PlaceRows()
{
    m_OriginCell = m_MinX >> kFracBits;
    m_OriginX = m_OriginCell * kOne;
    // Deposits reach the cell after the last one an edge touches. Points lie within the clip,
    // so the rows are never longer than those Begin made room for.
    const int cells = (m_MaxX >> kFracBits) - m_OriginCell + 2;
    m_Stride = RowStride(cells);
    m_WordsPerRow = (cells + 63) / 64;
}

bool CoverageRasterizer::FitWhole(std::size_t rows)
{
    const std::size_t cells = rows * m_Stride, words = rows * m_WordsPerRow;
    if (cells <= m_Cells.size() && words <= m_Marks.size())
        return true;
    if (cells > kWholeCells)
        return false;
    try {
        m_Cells.resize(std::max(m_Cells.size(), cells), 0);
        m_Marks.resize(std::max(m_Marks.size(), words), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void CoverageRasterizer::EndSweep(int firstBand, int lastBand)
{
    for (int band = firstBand; band <= lastBand; ++band)
        m_BandFirst[band] = -1;
    m_Chains.clear();
    m_Active.clear();
    m_Figures.clear();
    m_OpenFigure = false;
    m_HasArea = false;
    m_PointCount = 0;
    m_MinY = m_MinX = INT32_MAX;
    m_MaxY = m_MaxX = INT32_MIN;
}

} // namespace Raster
