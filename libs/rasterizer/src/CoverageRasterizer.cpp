#include "CoverageRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace Raster {

namespace {

constexpr int kFracBits = 10;
constexpr std::int32_t kOne = 1 << kFracBits;
// A cell deposit of a piece with vertical extent dy (fixed) and horizontal position sum
// fsum (0 .. 2 kOne) is dy (2 kOne - fsum) into the cell and dy fsum into the next one, so
// a full pixel of winding one sums to kAccOne.
constexpr std::int32_t kAccShift = 2 * kFracBits + 1;
constexpr std::int32_t kAccOne = 1 << kAccShift;

// Nearest fixed-point value; v lies inside the clip, so the result fits.
std::int32_t ToFixed(double v)
{
    const double f = v * kOne;
    return static_cast<std::int32_t>(f >= 0 ? f + 0.5 : f - 0.5);
}

// Nearest integer of a value well inside the int32 range, without a library call.
std::int32_t RoundToInt(double v)
{
    return static_cast<std::int32_t>(v >= 0 ? v + 0.5 : v - 0.5);
}

template <FillRule rule, bool hardEdges> Coverage CoverageOf(std::int32_t acc)
{
    std::uint32_t a = acc < 0 ? 0u - static_cast<std::uint32_t>(acc) : static_cast<std::uint32_t>(acc);
    if (rule == FillRule::NonZero) {
        a = std::min<std::uint32_t>(a, kAccOne);
    } else {
        a &= 2 * kAccOne - 1;
        if (a > static_cast<std::uint32_t>(kAccOne))
            a = 2 * kAccOne - a;
    }
    if (hardEdges)
        return a >= static_cast<std::uint32_t>(kAccOne / 2) ? kFullCoverage : 0;
    return static_cast<Coverage>((a * 65535ull + kAccOne / 2) >> kAccShift);
}

} // namespace

bool CoverageRasterizer::Begin(const PixelRect& clip)
{
    m_Clip = clip;
    m_Width = std::max(0, clip.right - clip.left);
    m_Height = std::max(0, clip.bottom - clip.top);
    if (m_EdgeCount > 0) {
        for (std::vector<Edge>& band : m_BandEdges)
            band.clear();
    }
    m_EdgeCount = 0;
    m_Rejected = false;
    m_MinY = m_MinX = INT32_MAX;
    m_MaxY = m_MaxX = INT32_MIN;
    if (m_Width == 0 || m_Height == 0)
        return true;
    const int stride = m_Width + 2;
    const int words = (stride + 63) / 64;
    try {
        if (static_cast<std::size_t>(kBandRows) * stride > m_Cells.size())
            m_Cells.assign(static_cast<std::size_t>(kBandRows) * stride, 0);
        if (static_cast<std::size_t>(kBandRows) * words > m_Marks.size())
            m_Marks.assign(static_cast<std::size_t>(kBandRows) * words, 0);
        m_RowMinWord.resize(kBandRows, INT32_MAX);
        m_RowMaxWord.resize(kBandRows, -1);
        if (m_SpanBuffer.size() < static_cast<std::size_t>(stride))
            m_SpanBuffer.resize(stride);
        const std::size_t bands = (static_cast<std::size_t>(m_Height) + kBandRows - 1) / kBandRows;
        if (m_BandEdges.size() < bands)
            m_BandEdges.resize(bands);
    } catch (const std::bad_alloc&) {
        m_Width = m_Height = 0;
        return false;
    }
    m_Stride = stride;
    m_WordsPerRow = words;
    return true;
}

void CoverageRasterizer::AddFigure(const Point* points, std::size_t count)
{
    if (count < 2 || m_Rejected)
        return;
    // Most figures lie inside the clip: each point is then converted once and no edge is
    // clipped. The comparisons are written so that NaN fails them.
    const double left = m_Clip.left, top = m_Clip.top, w = m_Width, h = m_Height;
    bool inside = true;
    for (std::size_t i = 0; i < count && inside; ++i) {
        const double x = points[i].x - left, y = points[i].y - top;
        inside = x >= 0 && x <= w && y >= 0 && y <= h;
    }
    if (!inside) {
        for (std::size_t i = 0; i < count; ++i)
            AddEdge(points[i], points[i + 1 == count ? 0 : i + 1]);
        return;
    }
    const std::int32_t fx0 = ToFixed(points[0].x - left), fy0 = ToFixed(points[0].y - top);
    std::int32_t px = fx0, py = fy0;
    for (std::size_t i = 1; i < count; ++i) {
        const std::int32_t qx = ToFixed(points[i].x - left), qy = ToFixed(points[i].y - top);
        AddFixedEdge(px, py, qx, qy);
        px = qx, py = qy;
    }
    AddFixedEdge(px, py, fx0, fy0);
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
    if (y0 == y1)
        return;
    Edge edge{x0, y0, x1, y1, 1};
    if (y0 > y1)
        edge = {x1, y1, x0, y0, -1};
    try {
        m_BandEdges[(edge.y0 >> kFracBits) >> kBandShift].push_back(edge);
        ++m_EdgeCount;
    } catch (const std::bad_alloc&) {
        m_Rejected = true;
        return;
    }
    m_MinY = std::min(m_MinY, edge.y0);
    m_MaxY = std::max(m_MaxY, edge.y1);
    m_MinX = std::min(m_MinX, std::min(edge.x0, edge.x1));
    m_MaxX = std::max(m_MaxX, std::max(edge.x0, edge.x1));
}

// A mark stands for its cell and the next one; the sweep widens the marks.
__attribute__((always_inline)) inline void CoverageRasterizer::Deposit(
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

__attribute__((always_inline)) inline void CoverageRasterizer::DepositRowPiece(
    int row, std::int32_t xa, std::int32_t ya, std::int32_t xb, std::int32_t yb, int direction)
{
    std::int32_t* cells = m_Cells.data() + static_cast<std::size_t>(row) * m_Stride;
    std::uint64_t* marks = m_Marks.data() + static_cast<std::size_t>(row) * m_WordsPerRow;
    const std::int32_t dy = (yb - ya) * direction;
    const std::int32_t left = std::min(xa, xb), right = std::max(xa, xb);
    const int cl = left >> kFracBits;
    const int cr = right > left ? (right - 1) >> kFracBits : cl;
    m_RowMinWord[row] = std::min(m_RowMinWord[row], cl >> 6);
    m_RowMaxWord[row] = std::max(m_RowMaxWord[row], cr >> 6);
    if (cl == cr) {
        const std::int32_t fsum = (xa - cl * kOne) + (xb - cl * kOne);
        Deposit(cells, marks, cl, dy * (2 * kOne - fsum), dy * fsum);
        return;
    }
    // Walk the cells the piece crosses. Only the y values must telescope (they do: each
    // part starts where the last ended, and the last ends at yb); the y at a cell side
    // needs no exact division, only to stay within the piece.
    const int step = xa < xb ? 1 : -1;
    const double slope = static_cast<double>(yb - ya) / static_cast<double>(xb - xa);
    const int first = step > 0 ? cl : cr, last = step > 0 ? cr : cl;
    std::int32_t px = xa, py = ya;
    for (int c = first;; c += step) {
        const bool end = c == last;
        std::int32_t nx = xb, ny = yb;
        if (!end) {
            nx = step > 0 ? (c + 1) * kOne : c * kOne;
            ny = std::clamp(ya + RoundToInt(slope * (nx - xa)), py, yb);
        }
        const std::int32_t sub = (ny - py) * direction;
        const std::int32_t fsum = (px - c * kOne) + (nx - c * kOne);
        Deposit(cells, marks, c, sub * (2 * kOne - fsum), sub * fsum);
        px = nx, py = ny;
        if (end)
            break;
    }
}

void CoverageRasterizer::RasterizeEdge(const Edge& edge, int bandTop)
{
    const int firstRow = std::max(edge.y0 >> kFracBits, bandTop);
    const int lastRow = std::min((edge.y1 - 1) >> kFracBits, std::min(bandTop + kBandRows, m_Height) - 1);
    // The x at a row side only shares the coverage between cells: the rows' y values are
    // exact, so the deposits of every row telescope whatever x is.
    std::int32_t ya = std::max(edge.y0, firstRow * kOne);
    if (firstRow == lastRow && ya == edge.y0 && edge.y1 <= (firstRow + 1) * kOne) {
        // Most edges of detailed outlines lie within one row.
        DepositRowPiece(firstRow - bandTop, edge.x0, edge.y0, edge.x1, edge.y1, edge.direction);
        return;
    }
    const double slope = static_cast<double>(edge.x1 - edge.x0) / static_cast<double>(edge.y1 - edge.y0);
    const std::int32_t xlo = std::min(edge.x0, edge.x1), xhi = std::max(edge.x0, edge.x1);
    auto xAt = [&](std::int32_t y) { return std::clamp(edge.x0 + RoundToInt(slope * (y - edge.y0)), xlo, xhi); };
    std::int32_t xa = ya == edge.y0 ? edge.x0 : xAt(ya);
    for (int row = firstRow; row <= lastRow; ++row) {
        const std::int32_t yb = std::min(edge.y1, (row + 1) * kOne);
        const std::int32_t xb = yb == edge.y1 ? edge.x1 : xAt(yb);
        DepositRowPiece(row - bandTop, xa, ya, xb, yb, edge.direction);
        xa = xb, ya = yb;
    }
}

template <FillRule rule, bool hardEdges> void CoverageRasterizer::SweepRow(int bandRow, int y, SpanSink& sink)
{
    const int minWord = m_RowMinWord[bandRow], maxWord = m_RowMaxWord[bandRow];
    if (maxWord < minWord)
        return;
    m_RowMinWord[bandRow] = INT32_MAX;
    m_RowMaxWord[bandRow] = -1;
    std::int32_t* cells = m_Cells.data() + static_cast<std::size_t>(bandRow) * m_Stride;
    std::uint64_t* marks = m_Marks.data() + static_cast<std::size_t>(bandRow) * m_WordsPerRow;
    Coverage* span = m_SpanBuffer.data();
    const int top = m_Clip.top + y, left = m_Clip.left;
    std::int32_t acc = 0;
    int next = 0; // first pixel not yet delivered
    int spanStart = 0; // first pixel of the gathered span
    int spanCount = 0;
    auto flushSpan = [&] {
        if (spanCount > 0)
            sink.Span(top, left + spanStart, spanCount, span);
        spanCount = 0;
    };
    std::uint64_t carry = 0;
    const int endWord = std::min(maxWord + 1, m_WordsPerRow - 1);
    for (int w = minWord; w <= endWord; ++w) {
        const std::uint64_t marked = marks[w];
        marks[w] = 0;
        std::uint64_t bits = marked | (marked << 1) | carry;
        carry = marked >> 63;
        while (bits) {
            const int x = w * 64 + __builtin_ctzll(bits);
            bits &= bits - 1;
            const std::int32_t value = cells[x];
            cells[x] = 0;
            if (x >= m_Width)
                continue;
            if (x > next) {
                flushSpan();
                if (const Coverage c = CoverageOf<rule, hardEdges>(acc))
                    sink.Run(top, left + next, left + x, c);
            }
            acc = static_cast<std::int32_t>(static_cast<std::uint32_t>(acc) + static_cast<std::uint32_t>(value));
            if (spanCount == 0)
                spanStart = x;
            span[spanCount++] = CoverageOf<rule, hardEdges>(acc);
            next = x + 1;
        }
    }
    flushSpan();
    if (next < m_Width) {
        if (const Coverage c = CoverageOf<rule, hardEdges>(acc))
            sink.Run(top, left + next, left + m_Width, c);
    }
}

bool CoverageRasterizer::Sweep(FillRule rule, bool hardEdges, SpanSink& sink)
{
    if (m_Rejected)
        return false;
    if (m_EdgeCount == 0)
        return true;
    m_Active.clear();
    // The fill rule and edge mode are fixed for the draw: pick the row sweep once.
    using RowSweep = void (*)(CoverageRasterizer*, int, int, SpanSink&);
    auto pick = [&]<FillRule kRule, bool kHard>() -> RowSweep {
        return
            [](CoverageRasterizer* self, int row, int y, SpanSink& out) { self->SweepRow<kRule, kHard>(row, y, out); };
    };
    const RowSweep sweepRow = rule == FillRule::NonZero
        ? (hardEdges ? pick.operator()<FillRule::NonZero, true>() : pick.operator()<FillRule::NonZero, false>())
        : (hardEdges ? pick.operator()<FillRule::EvenOdd, true>() : pick.operator()<FillRule::EvenOdd, false>());
    const int firstBand = (m_MinY >> kFracBits) >> kBandShift;
    const int lastBand = ((m_MaxY - 1) >> kFracBits) >> kBandShift;
    const int firstRow = m_MinY >> kFracBits, lastRow = (m_MaxY - 1) >> kFracBits;
    const int left = m_Clip.left + (m_MinX >> kFracBits);
    const int right = m_Clip.left + std::min(m_Width, (m_MaxX >> kFracBits) + 1);
    for (int band = firstBand; band <= lastBand; ++band) {
        if (m_BandPoll && m_BandPoll(m_BandPollContext))
            return false; // the rows swept so far are clean; Begin drops the edges
        const int bandTop = band * kBandRows;
        // Before the edges of the band are laid down, so that memory and work overlap.
        for (int row = std::max(bandTop, firstRow); row <= std::min(bandTop + kBandRows - 1, lastRow); ++row)
            sink.Prefetch(m_Clip.top + row, left, right);
        const std::int32_t bandBottomFixed = (bandTop + kBandRows) * kOne;
        m_Carried.clear();
        try {
            for (const std::vector<Edge>* list : {&m_Active, &m_BandEdges[band]}) {
                for (const Edge& edge : *list) {
                    RasterizeEdge(edge, bandTop);
                    if (edge.y1 > bandBottomFixed)
                        m_Carried.push_back(edge);
                }
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        m_Active.swap(m_Carried);
        const int rows = std::min(kBandRows, m_Height - bandTop);
        for (int r = 0; r < rows; ++r)
            sweepRow(this, r, bandTop + r, sink);
    }
    for (int band = firstBand; band <= lastBand; ++band)
        m_BandEdges[band].clear();
    m_EdgeCount = 0;
    return true;
}

} // namespace Raster
