// The triangles that cover a stroke: a quad per segment, a wedge per join and the
// caps. The pieces overlap; the rasterizer unites the triangles of one call into one
// coverage, so a stroke needs no polygon union and costs in proportion to its outline.
#pragma once

#include <Kestrum/Geometry.h>
#include <Kestrum/Pen.h>

#include <span>
#include <vector>

namespace ZNT {

struct StrokeFigure
{
    std::span<const Kestrum::DPoint> points;
    bool closed = false;
};

// Appends the triangles (three points each) of the figure widened by pen, with caps
// and joins from penFlags. tolerance bounds the chord error of round joins and caps.
// points is scratch, kept by the caller so that steady drawing allocates nothing.
void AppendStrokeTriangles(const StrokeFigure& figure, const Kestrum::TPenDescriptor& pen, std::uint32_t penFlags,
    double tolerance, std::vector<Kestrum::DPoint>& triangles, std::vector<Kestrum::DPoint>& points);

} // namespace ZNT
