// The outline of a stroke: closed figures, all turned the same way, whose union under the
// non-zero rule is what the pen sweeps. The pen lays a quad along each segment, a wedge on
// the outer side of each join and the caps; these pieces overlap, and filled together as one
// shape under the non-zero rule they unite, so a stroke needs no polygon union. Where two
// pieces meet at a vertex their common edges run both ways and are left out, so an open
// figure's outline runs along the left side of the path, around the end, back along the
// right side and around the start (a closed figure's, along each side). On the inner side of
// a turn it passes through the vertex itself, which is exact however short the segments, or,
// where the segments are long enough, through the point where the two sides cross, which is
// exact too and one point instead of three. Its cost is that of the path's outline.
#pragma once

#include <Kestrum/Geometry.h>
#include <Kestrum/Pen.h>

#include <cstdint>
#include <span>
#include <vector>

namespace ZNT {

struct StrokeFigure
{
    std::span<const Kestrum::DPoint> points;
    bool closed = false;
};

// Figures of points, figureCounts[i] points each.
struct StrokeOutline
{
    std::vector<Kestrum::DPoint> points;
    std::vector<std::uint32_t> figureCounts;

    void Clear()
    {
        points.clear();
        figureCounts.clear();
    }
};

// The figure being widened: its points without repeats, each segment's direction and length.
struct StrokeScratch
{
    std::vector<Kestrum::DPoint> points;
    std::vector<Kestrum::DPoint> directions;
    std::vector<double> lengths;
};

// Appends the outline of the figure widened by pen, with caps and joins from penFlags.
// tolerance bounds the chord error of round joins and caps. scratch is kept by the caller
// so that steady drawing allocates nothing.
void AppendStrokeOutline(const StrokeFigure& figure, const Kestrum::TPenDescriptor& pen, std::uint32_t penFlags,
    double tolerance, StrokeOutline& outline, StrokeScratch& scratch);

} // namespace ZNT
