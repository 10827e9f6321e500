#pragma once
// Exact-area coverage of polygons, delivered as spans.
//
// Each edge deposits, cell by cell, the signed area it bounds into a dense accumulation row
// (one int per pixel): the running sum along a row is then the winding-weighted coverage of
// each pixel. Cells are never sorted; a bit per cell marks the touched ones, and the gaps
// between marked cells have the constant coverage of the running sum, so they leave as runs.
// Marked cells close together are summed as one stretch, a few cells per instruction, and
// leave as one span: a row that an outline crosses many times costs one call, not one a
// crossing. Work is proportional to the outline plus the number of runs, not to the bounding
// box.
//
// Figures are gathered as polylines of fixed-point points, in one pass over the caller's
// points. A shape whose rows all fit the accumulation buffer at once (most shapes: a few
// hundred pixels of rows and columns) lays its segments down in that order and is swept row
// by row. A larger one is swept in bands of kBandRows rows, so that the rows stay in cache; its
// polylines are first split into monotone chains: runs of consecutive points whose y never
// decreases (a chain that runs upward is stored reversed and remembers its direction). A
// detailed outline has thousands of edges but only a few chains per band, so the edges are
// never copied one by one into buckets: each chain is bucketed once, by the band of rows
// where it starts, and the sweep walks its points in order, keeping a cursor in the chains
// that reach the next band.
//
// Coordinates are held in 22.10 fixed point relative to the clip origin. Edges that leave the
// clip are not cut: rows outside it are skipped, cells left of it give their shares to its
// first cell (so winding is kept) and cells right of it are dropped. An edge thus gives
// exactly the coverage inside a clip that it gives in a larger one, and tiles of a page meet
// without a seam. Only coordinates beyond kReach pixels are cut in double precision first.
// Deposits are integers that telescope exactly, so rounding can never leak coverage along a
// row.

#include "SpanKernels.h"
#include "ZNTRasterizer/Rasterizer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Raster {

// Coverage of a pixel: 0 .. kFullCoverage.
using Coverage = std::uint16_t;
inline constexpr std::uint32_t kFullCoverage = 65535;

// Receives the coverage of one draw, row by row from the top, left to right within a row.
// The sweep is a template over the sink, so a final sink class is called directly. Such a
// class may also take a stretch of cells whole, composing it as it sums them:
//   std::int32_t Stretch(int y, int x, int count, std::int32_t* cells, std::int32_t acc,
//       FillRule rule, bool hardEdges, Coverage* scratch)
// gives the same pixels as Span with the coverage of CellCoverage(cells, count, acc, ...),
// clears the cells and answers the running sum after them; scratch holds count coverages.
class SpanSink
{
public:
    // count pixels from x on row y, one coverage each.
    virtual void Span(int y, int x, int count, const Coverage* coverage) = 0;
    // pixels x0 <= x < x1 on row y, all with the same coverage (never 0).
    virtual void Run(int y, int x0, int x1, Coverage coverage) = 0;
    // A hint before the edges of a band are laid down: pixels x + i of row y, for each bit i
    // of pixels, may take coverage soon. A sink that writes memory fetches them now, so that
    // the rows of a band wait for memory once and together rather than one after another.
    virtual void Prefetch(int /*y*/, int /*x*/, std::uint64_t /*pixels*/) { }

protected:
    ~SpanSink() = default;
};

class CoverageRasterizer
{
public:
    // Starts a new shape clipped to clip (pixels). False when memory is short.
    bool Begin(const PixelRect& clip);
    // Adds the closed figure of points (pixels); non-finite points reject the shape.
    void AddFigure(const Point* points, std::size_t count);
    // Adds one directed edge (pixels).
    void AddEdge(Point p0, Point p1);
    class FigureGatherer;
    // Sweeps the shape into the sink; hardEdges rounds every coverage to none or full.
    // False when the shape was rejected (non-finite coordinates) or memory ran short.
    template <class Sink> bool Sweep(FillRule rule, bool hardEdges, Sink& sink);

    bool IsEmpty() const { return !m_HasArea || m_Rejected; }
    // Asked before each band of a sweep: true stops the sweep, which then answers false and
    // leaves the rows below unpainted. Null asks nothing.
    using BandPoll = bool (*)(void* context);
    void SetBandPoll(BandPoll poll, void* context)
    {
        m_BandPoll = poll;
        m_BandPollContext = context;
    }

private:
    struct FixedPoint
    {
        std::int32_t x, y; // 22.10 fixed, relative to the clip origin
    };
    struct Figure
    {
        std::int32_t first, last; // indices of its points in m_Points
        bool outside; // some point may lie outside the clip
    };
    struct Chain
    {
        std::int32_t first, last; // indices of its points in m_ChainPoints; y never decreases
        std::int32_t direction; // +1 when the figure ran downward along it
        std::int32_t next; // next chain starting in the same band, or -1
        bool outside;
    };
    struct ActiveChain
    {
        std::int32_t chain;
        std::int32_t cursor; // the point where the chain's next segment starts
    };
    // Marked cells closer than this are swept as one stretch (see SweepRow).
    static constexpr int kStretchGap = 16;
    static constexpr int kBandShift = 5;
    static constexpr int kBandRows = 1 << kBandShift;
    // A shape of at most this many cells of rows (four megabytes) is swept whole: beyond it,
    // bands keep the cells that are laid down within the caches. Whole sweeps of outlines that
    // fill much of a large frame measured faster than bands, the chains' walk included.
    static constexpr std::size_t kWholeCells = std::size_t{1} << 20;
    // Edges reaching no further than this from the clip are kept whole; fixed-point values and
    // their differences then fit in 31 bits.
    static constexpr double kReach = 1 << 19;

    class ChainBuilder;
    using Lanes = double __attribute__((vector_size(16)));
    using FixedLanes = std::int32_t __attribute__((vector_size(8)));
    void AddClippedEdge(double x0, double y0, double x1, double y1);
    void AddFixedEdge(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
    bool ReservePoints(std::size_t count);
    // Widens the extent by p, limited to the clip.
    void Include(FixedPoint p);
    void AddChain(std::int32_t first, std::int32_t last, std::int32_t direction, bool outside);
    // Splits the polylines into chains, each listed under the band where it starts.
    bool BuildChains();
    // Lays down the segments of every chain that reaches the band, and keeps those that go on.
    bool PrepareBand(int band);
    // Lays down every segment of the shape into rows that start at row top.
    void DepositAll(int top);
    // Where segments are laid down: rows top .. top + count - 1 of the clip, which are rows
    // 0 .. count - 1 of the buffer. Held in locals, since stores to cells may alias members.
    struct CellRows
    {
        std::int32_t* cells;
        std::uint64_t* marks;
        std::size_t stride, words;
        std::int32_t originX;
        int top, count;
        int width; // cells left of it are pixels of the clip
    };
    CellRows Rows(int top, int count);
    // Deposits the part of segment p q (p above q) within the rows; kOutside when it may reach
    // beyond the clip's sides, kAllRows when it is known to lie within the rows.
    template <bool kOutside, bool kAllRows>
    static void RasterizeSegment(const CellRows& rows, FixedPoint p, FixedPoint q, int direction);
    // slope() gives dy / dx of the piece; it is asked only when the piece crosses cells.
    template <bool kOutside, class Slope>
    static void DepositRowPiece(const CellRows& rows, int row, std::int32_t xa, std::int32_t ya, std::int32_t xb,
        std::int32_t yb, int direction, Slope slope);
    // Sets the rows' origin and length for the shape's extent.
    void PlaceRows();
    // True when the buffers hold all rows of the shape at once, after growing them if need be.
    bool FitWhole(std::size_t rows);
    void EndSweep(int firstBand, int lastBand);
    template <FillRule rule, bool hardEdges, class Sink> void SweepRows(Sink& sink);
    template <FillRule rule, bool hardEdges, class Sink> void SweepWhole(Sink& sink);
    template <FillRule rule, bool hardEdges, class Sink> void SweepBands(Sink& sink);
    template <FillRule rule, bool hardEdges, class Sink>
    void SweepRow(int bufferRow, int y, int minWord, int endWord, Sink& sink);
    template <class Sink> void PrefetchRow(int row, Sink& sink) const;

    PixelRect m_Clip;
    int m_Width = 0; // clip width in pixels
    int m_Height = 0; // clip height in pixels
    // The accumulation rows of a sweep start at the shape's first cell and are as long as the
    // shape is wide, so that a small shape's cells are few and close together. The buffers
    // hold kBandRows rows as wide as the clip.
    int m_Stride = 0; // cells per accumulation row of the sweep
    int m_WordsPerRow = 0;
    int m_OriginCell = 0; // the clip cell of the rows' first cell
    std::int32_t m_OriginX = 0; // the same in fixed point
    bool m_Rejected = false;
    bool m_HasArea = false; // some segment moves in y
    std::int32_t m_MinY = 0; // fixed-point extent of the points
    std::int32_t m_MaxY = 0;
    std::int32_t m_MinX = 0;
    std::int32_t m_MaxX = 0;
    // The vectors keep their memory from shape to shape.
    std::vector<FixedPoint> m_Points; // of every polyline
    std::size_t m_PointCount = 0;
    std::vector<Figure> m_Figures;
    bool m_OpenFigure = false; // clipped edges may extend the last polyline
    std::vector<FixedPoint> m_ChainPoints;
    std::size_t m_ChainPointCount = 0;
    std::vector<Chain> m_Chains;
    std::vector<std::int32_t> m_BandFirst; // first chain starting in each band, or -1
    std::vector<ActiveChain> m_Active;
    std::vector<ActiveChain> m_Carried;
    std::vector<std::int32_t> m_Cells; // kBandRows x clip stride
    std::vector<std::uint64_t> m_Marks; // kBandRows x clip words
    std::vector<Coverage> m_SpanBuffer;
    BandPoll m_BandPoll = nullptr;
    void* m_BandPollContext = nullptr;
};

namespace CoverageDetail {

inline constexpr int kFracBits = 10;
inline constexpr std::int32_t kOne = 1 << kFracBits;
// A cell deposit of a piece with vertical extent dy (fixed) and horizontal position sum
// fsum (0 .. 2 kOne) is dy (2 kOne - fsum) into the cell and dy fsum into the next one, so
// a full pixel of winding one sums to kAccOne.
inline constexpr std::int32_t kAccShift = 2 * kFracBits + 1;
inline constexpr std::int32_t kAccOne = 1 << kAccShift;

template <FillRule rule, bool hardEdges> inline Coverage CoverageOf(std::int32_t acc)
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

} // namespace CoverageDetail

// Takes a figure's points one at a time, for walks that learn its length only at its end. The
// points are converted and tested as they come, as AddFigure does. Close answers false when a
// point lay outside the clip: nothing of the figure is kept, the caller adds it by AddFigure
// and then calls Restart, since that may move the points.
class CoverageRasterizer::FigureGatherer
{
public:
    explicit FigureGatherer(CoverageRasterizer& owner)
        : m_Owner(owner)
    {
        Restart();
    }

    // Adds the points that read gives (it answers false at the figure's end), with the
    // figure's extent and sums in registers: the loop calls nothing else, since a call would
    // send them through memory. False when memory ran short: the shape is then rejected.
    template <class Read> bool AddAll(Read&& read)
    {
        for (;;) {
            FixedPoint* const out = m_Out;
            std::size_t count = m_Count;
            const std::size_t room = m_Room;
            Lanes low = m_Low, high = m_High, sum = m_Sum;
            const Lanes origin = m_Origin;
            Point p;
            while (count < room && read(p)) {
                const Lanes v = Lanes{p.x, p.y} - origin;
                low = v < low ? v : low;
                high = v > high ? v : high;
                sum += v;
                // Nearest, halves upward, as ToFixed.
                const FixedLanes q = __builtin_convertvector(v * kScale + kHalf, FixedLanes);
                out[count++] = {q[0], q[1]};
            }
            m_Count = count;
            m_Low = low, m_High = high, m_Sum = sum;
            if (count < room)
                return true;
            if (!Grow())
                return false;
        }
    }

    bool Close();
    void Restart();

private:
    static constexpr Lanes kScale = {CoverageDetail::kOne, CoverageDetail::kOne}, kHalf = {0.5, 0.5};
    bool Grow();
    // Keeps the gathered figure if it lies inside the clip.
    bool Keep();

    CoverageRasterizer& m_Owner;
    FixedPoint* m_Out = nullptr;
    std::size_t m_Count = 0;
    std::size_t m_Room = 0; // points that fit before the closing copy of the first
    Lanes m_Origin = {};
    Lanes m_Low = {}, m_High = {}, m_Sum = {};
};

template <FillRule rule, bool hardEdges, class Sink>
inline void CoverageRasterizer::SweepRow(int bufferRow, int y, int minWord, int endWord, Sink& sink)
{
    using namespace CoverageDetail;
    std::int32_t* cells = m_Cells.data() + static_cast<std::size_t>(bufferRow) * m_Stride;
    std::uint64_t* marks = m_Marks.data() + static_cast<std::size_t>(bufferRow) * m_WordsPerRow;
    Coverage* span = m_SpanBuffer.data();
    const int top = m_Clip.top + y, left = m_Clip.left + m_OriginCell, width = m_Width - m_OriginCell;
    std::int32_t acc = 0;
    // The marked cells gather into stretches that no gap of more than kStretchGap cells
    // divides. A stretch is summed as a whole, unmarked cells and all, and leaves as one span;
    // a gap between stretches has the constant coverage of the sum before it.
    int stretchStart = -1;
    int stretchEnd = 0; // after the stretch's last marked cell
    auto flush = [&] {
        const int count = stretchEnd - stretchStart;
        if constexpr (requires { sink.Stretch(top, left, count, cells, acc, rule, hardEdges, span); }) {
            acc = sink.Stretch(top, left + stretchStart, count, cells + stretchStart, acc, rule, hardEdges, span);
        } else {
            acc = CellCoverage(cells + stretchStart, count, acc, rule, hardEdges, span);
            sink.Span(top, left + stretchStart, count, span);
        }
    };
    // Only the cells that start a stretch are visited one by one: a marked cell starts one
    // when no marked cell lies within kStretchGap + 1 cells before it. Those after a marked
    // cell of the word are found by smearing its bits upward, those after the last marked
    // cell of the words before from its position.
    constexpr int kReach = kStretchGap + 1;
    auto smear = [](std::uint64_t bits) {
        std::uint64_t covered = bits << 1;
        int reached = 1;
        for (; 2 * reached <= kReach; reached *= 2)
            covered |= covered << reached;
        if (reached < kReach)
            covered |= covered << (kReach - reached);
        return covered;
    };
    int lastMarked = -kReach - 1; // the last marked cell of the words before
    std::uint64_t carry = 0;
    for (int w = minWord; w <= endWord; ++w) {
        const std::uint64_t marked = marks[w];
        // A mark stands for its cell and the next one.
        std::uint64_t bits = marked | (marked << 1) | carry;
        carry = marked >> 63;
        if (!bits)
            continue;
        marks[w] = 0;
        const int base = w * 64;
        if (base + 64 > width) {
            // Cells right of the clip are dropped.
            const int inside = width - base;
            std::uint64_t beyond = inside <= 0 ? bits : bits & (~0ull << inside);
            bits &= ~beyond;
            for (; beyond; beyond &= beyond - 1)
                cells[base + __builtin_ctzll(beyond)] = 0;
            if (!bits)
                continue;
        }
        const int reach = lastMarked + kReach - base; // the last cell of the word it covers
        const std::uint64_t fromBefore = reach < 0 ? 0 : reach >= 63 ? ~0ull : ~0ull >> (63 - reach);
        for (std::uint64_t starts = bits & ~(smear(bits) | fromBefore); starts; starts &= starts - 1) {
            const int at = __builtin_ctzll(starts);
            // The stretch before ends at the last marked cell before this one.
            if (stretchStart >= 0) {
                const std::uint64_t before = bits & ((1ull << at) - 1);
                stretchEnd = (before ? base + 63 - __builtin_clzll(before) : lastMarked) + 1;
                flush();
                if (const Coverage c = CoverageOf<rule, hardEdges>(acc))
                    sink.Run(top, left + stretchEnd, left + base + at, c);
            }
            stretchStart = base + at;
        }
        lastMarked = base + 63 - __builtin_clzll(bits);
    }
    stretchEnd = stretchStart >= 0 ? lastMarked + 1 : 0;
    if (stretchStart >= 0)
        flush();
    if (stretchEnd < width) {
        if (const Coverage c = CoverageOf<rule, hardEdges>(acc))
            sink.Run(top, left + stretchEnd, left + width, c);
    }
}

template <class Sink> inline void CoverageRasterizer::PrefetchRow(int row, Sink& sink) const
{
    // The first pixels of the row, which is all of a small shape; beyond them, the processor
    // streams a run by itself once the loop walks it.
    const int pixelsWide = std::min(m_Width - m_OriginCell, m_WordsPerRow * 64);
    const std::uint64_t firstPixels = pixelsWide <= 0 ? 0 : pixelsWide < 64 ? (1ull << pixelsWide) - 1 : ~0ull;
    sink.Prefetch(m_Clip.top + row, m_Clip.left + m_OriginCell, firstPixels);
}

template <FillRule rule, bool hardEdges, class Sink> void CoverageRasterizer::SweepWhole(Sink& sink)
{
    using namespace CoverageDetail;
    const int firstRow = m_MinY >> kFracBits, lastRow = (m_MaxY - 1) >> kFracBits;
    // Fetched before the edges are laid down, so that memory and work overlap; the rows
    // further down while the rows above them are swept.
    for (int row = firstRow; row <= std::min(lastRow, firstRow + kBandRows - 1); ++row)
        PrefetchRow(row, sink);
    DepositAll(firstRow);
    for (int row = firstRow; row <= lastRow; ++row) {
        if (((row - firstRow) & (kBandRows - 1)) == 0 && m_BandPoll && m_BandPoll(m_BandPollContext)) {
            // The rows swept so far are clean; the rest are cleared unswept.
            const std::size_t from = static_cast<std::size_t>(row - firstRow), to = lastRow - firstRow + 1;
            std::fill(m_Cells.data() + from * m_Stride, m_Cells.data() + to * m_Stride, 0);
            std::fill(m_Marks.data() + from * m_WordsPerRow, m_Marks.data() + to * m_WordsPerRow, 0);
            m_Rejected = true;
            break;
        }
        if (row + kBandRows <= lastRow)
            PrefetchRow(row + kBandRows, sink);
        SweepRow<rule, hardEdges>(row - firstRow, row, 0, m_WordsPerRow - 1, sink);
    }
    EndSweep(0, -1);
}

template <FillRule rule, bool hardEdges, class Sink> void CoverageRasterizer::SweepBands(Sink& sink)
{
    using namespace CoverageDetail;
    const int firstBand = (m_MinY >> kFracBits) >> kBandShift;
    const int lastBand = ((m_MaxY - 1) >> kFracBits) >> kBandShift;
    const int firstRow = m_MinY >> kFracBits, lastRow = (m_MaxY - 1) >> kFracBits;
    if (!BuildChains()) {
        EndSweep(firstBand, lastBand);
        m_Rejected = true;
        return;
    }
    for (int band = firstBand; band <= lastBand; ++band) {
        if (m_BandPoll && m_BandPoll(m_BandPollContext)) {
            // The rows swept so far are clean, and no edge of the rest is laid down yet.
            EndSweep(firstBand, lastBand);
            m_Rejected = true;
            return;
        }
        const int bandTop = band * kBandRows;
        const int rowFrom = std::max(bandTop, firstRow), rowTo = std::min(bandTop + kBandRows - 1, lastRow);
        // Before the edges of the band are laid down, so that memory and work overlap.
        for (int row = rowFrom; row <= rowTo; ++row)
            PrefetchRow(row, sink);
        if (!PrepareBand(band)) {
            EndSweep(firstBand, lastBand);
            m_Rejected = true;
            return;
        }
        for (int row = rowFrom; row <= rowTo; ++row)
            SweepRow<rule, hardEdges>(row - bandTop, row, 0, m_WordsPerRow - 1, sink);
    }
    EndSweep(firstBand, lastBand);
}

template <FillRule rule, bool hardEdges, class Sink> void CoverageRasterizer::SweepRows(Sink& sink)
{
    using namespace CoverageDetail;
    PlaceRows();
    const std::size_t rows = static_cast<std::size_t>(((m_MaxY - 1) >> kFracBits) - (m_MinY >> kFracBits) + 1);
    if (FitWhole(rows))
        SweepWhole<rule, hardEdges>(sink);
    else
        SweepBands<rule, hardEdges>(sink);
}

template <class Sink> bool CoverageRasterizer::Sweep(FillRule rule, bool hardEdges, Sink& sink)
{
    if (m_Rejected)
        return false;
    if (!m_HasArea) {
        EndSweep(0, -1);
        return true;
    }
    // The fill rule and edge mode are fixed for the draw: the row sweep is chosen once.
    if (rule == FillRule::NonZero)
        hardEdges ? SweepRows<FillRule::NonZero, true>(sink) : SweepRows<FillRule::NonZero, false>(sink);
    else
        hardEdges ? SweepRows<FillRule::EvenOdd, true>(sink) : SweepRows<FillRule::EvenOdd, false>(sink);
    if (m_Rejected) {
        m_Rejected = false;
        return false;
    }
    return true;
}

} // namespace Raster
