#pragma once
// Exact-area coverage of small discs and rings, from the circle's own area function.
//
// The area of a disc inside a quarter plane {X >= u, Y >= v} has a closed form whose square
// roots and arc sines depend on u alone or on v alone. So each grid line of the pixels costs
// one of each, a grid corner a few multiplications, and a pixel's area is its four corners
// summed with signs. A marker covers some hundred pixels: as a polygon of forty edges swept
// cell by cell it took several times this work, and it was only as exact as its chords.
// Large circles take the polygon route, whose work follows the outline, not the area.

#include "CoverageRasterizer.h"

#include <vector>

namespace Raster {

class CircleCoverage
{
public:
    // Circles of a larger outer radius (pixels) go through the polygon route.
    static bool Handles(double outer) { return outer <= 32; }

    // Sends the coverage of the ring inner < |p - centre| < outer (a disc when inner <= 0)
    // within clip to the sink, row by row; hardEdges gives full coverage to the pixels at
    // least half covered and none to the others. A non-finite centre paints nothing.
    void Paint(Point centre, double outer, double inner, const PixelRect& clip, bool hardEdges, SpanSink& sink);

    // What a grid line at u from the centre (pixels) gives to the quarter-plane areas of one
    // circle.
    struct Line
    {
        double distance; // |u|
        double squared; // u²
        double integral; // area of the upper half disc between the centre line and |u|
        double beyond; // area of the disc beyond the line, on the side of growing u
        double other; // 1 when u < 0 (the line is on the other side of the centre), else 0
        double sign; // 1 - 2 other
    };

private:
    std::vector<Line> m_Columns; // for the outer circle, then for the inner one
    std::vector<double> m_Corners; // two rows of corner areas
    std::vector<Coverage> m_Row;
};

} // namespace Raster
