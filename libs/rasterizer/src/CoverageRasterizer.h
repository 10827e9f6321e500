#pragma once
// Exact-area coverage of polygons, delivered as spans.
//
// Each edge deposits, cell by cell, the signed area it bounds into a dense accumulation row
// (one int per pixel): the running sum along a row is then the winding-weighted coverage of
// each pixel. Cells are never sorted; a bit per cell marks the touched ones, and the stretches
// between marked cells have the constant coverage of the running sum, so they leave as runs.
// Work is proportional to the outline plus the number of runs, not to the bounding box.
//
// Rows are processed in bands of kBandRows so the accumulation rows stay in cache; each edge
// is bucketed by the band where it starts and stays active until the band where it ends.
//
// Coordinates are clipped in double precision to the clip rectangle (edges left of it become
// vertical at its left side, so winding is kept), then held in 22.10 fixed point relative to
// the clip origin. Deposits are integers that telescope exactly, so rounding can never leak
// coverage along a row.

#include "ZNTRasterizer/Rasterizer.h"

#include <cstdint>
#include <vector>

namespace Raster {

// Coverage of a pixel: 0 .. kFullCoverage.
using Coverage = std::uint16_t;
inline constexpr std::uint32_t kFullCoverage = 65535;

// Receives the coverage of one draw, row by row from the top, left to right within a row.
class SpanSink
{
public:
    // count pixels from x on row y, one coverage each.
    virtual void Span(int y, int x, int count, const Coverage* coverage) = 0;
    // pixels x0 <= x < x1 on row y, all with the same coverage (never 0).
    virtual void Run(int y, int x0, int x1, Coverage coverage) = 0;
    // A hint before a band of rows: pixels x0 <= x < x1 of row y may follow soon. A sink
    // that writes memory fetches it now, so that the rows of a band wait for memory once
    // and together rather than one after another.
    virtual void Prefetch(int /*y*/, int /*x0*/, int /*x1*/) { }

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
    // Sweeps the shape into the sink; hardEdges rounds every coverage to none or full.
    // False when the shape was rejected (non-finite coordinates) or memory ran short.
    bool Sweep(FillRule rule, bool hardEdges, SpanSink& sink);

    bool IsEmpty() const { return m_EdgeCount == 0 || m_Rejected; }
    // Asked before each band of a sweep: true stops the sweep, which then answers false and
    // leaves the rows below unpainted. Null asks nothing.
    using BandPoll = bool (*)(void* context);
    void SetBandPoll(BandPoll poll, void* context)
    {
        m_BandPoll = poll;
        m_BandPollContext = context;
    }

private:
    struct Edge
    {
        std::int32_t x0, y0, x1, y1; // 22.10 fixed, relative to the clip origin; y0 < y1
        std::int32_t direction; // +1 when the original edge ran downward
        std::int32_t next; // next edge of the same starting band, or -1
    };
    static constexpr int kBandShift = 5;
    static constexpr int kBandRows = 1 << kBandShift;

    void AddClippedEdge(double x0, double y0, double x1, double y1);
    void AddFixedEdge(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
    void RasterizeEdge(const Edge& edge, int bandTop);
    void DepositRowPiece(int row, std::int32_t xa, std::int32_t ya, std::int32_t xb, std::int32_t yb, int direction);
    static void Deposit(
        std::int32_t* cells, std::uint64_t* marks, int cell, std::int32_t fullPart, std::int32_t nextPart);
    template <FillRule rule, bool hardEdges> void SweepRow(int bandRow, int y, SpanSink& sink);

    PixelRect m_Clip;
    int m_Width = 0; // clip width in pixels
    int m_Height = 0; // clip height in pixels
    int m_Stride = 0; // cells per accumulation row: width + 2
    int m_WordsPerRow = 0;
    bool m_Rejected = false;
    std::int32_t m_MinY = 0; // fixed-point extent of the edges
    std::int32_t m_MaxY = 0;
    std::int32_t m_MinX = 0;
    std::int32_t m_MaxX = 0;
    // Edges by the band where they start, so each band reads its edges in order; the
    // vectors keep their memory from shape to shape.
    std::vector<std::vector<Edge>> m_BandEdges;
    std::size_t m_EdgeCount = 0;
    std::vector<Edge> m_Active;
    std::vector<Edge> m_Carried;
    std::vector<std::int32_t> m_Cells; // kBandRows x m_Stride
    std::vector<std::uint64_t> m_Marks; // kBandRows x m_WordsPerRow
    std::vector<std::int32_t> m_RowMinWord; // per band row: first and last marked word
    std::vector<std::int32_t> m_RowMaxWord;
    std::vector<Coverage> m_SpanBuffer;
    BandPoll m_BandPoll = nullptr;
    void* m_BandPollContext = nullptr;
};

} // namespace Raster
