// Paths as plain polygons, and the bridge to the integer polygon clipper.
//
// The clipper works on 64-bit integers. Coordinates are centred on the
// operands' bounds and scaled by a power of two, so that the largest lands
// near 2^29, inside the clipper's fast and exact range: scaling by a power of two is exact, and the offset keeps
// far-away input (1e7 and more) as precise as input near the origin.
#pragma once

#include "Kestrum/SimplePath.h"

#include <clipper.hpp>

#include <optional>
#include <vector>

namespace Kestrum::Detail {

using Ring = std::vector<DPoint>;
using Rings = std::vector<Ring>;

struct Polyline
{
    Ring points;
    bool closed = false;
};

// The figures of a store with curves flattened within tolerance; repeated
// points and non-finite points are dropped. A figure keeps at least one point.
std::vector<Polyline> FlattenFigures(const SimplePath& path, double tolerance);

// The same, or nothing as soon as the figures come to more than limit points.
std::optional<std::vector<Polyline>> FlattenFiguresWithin(const SimplePath& path, double tolerance, std::size_t limit);

// A flattening tolerance fine enough for area operations on path's extent.
double DefaultAreaTolerance(const SimplePath& path);

double SignedArea(const Ring& ring);

class ClipperScale
{
public:
    // Fits every point of the given rings (and margin around them).
    void Fit(const DRect& bounds, double margin = 0.0);

    ClipperLib::IntPoint ToInt(DPoint p) const;
    DPoint ToDouble(const ClipperLib::IntPoint& p) const;
    double ToIntLength(double length) const { return length * m_Scale; }
    bool IsValid() const { return m_bValid; }

    ClipperLib::Paths ToPaths(const Rings& rings) const;
    ClipperLib::Paths ToPaths(const std::vector<Polyline>& figures) const;

private:
    DPoint m_Centre;
    double m_Scale = 1.0;
    bool m_bValid = false;
};

// Appends the rings as closed figures of move-to and lines.
void AppendRings(SimplePath& out, const ClipperLib::Paths& paths, const ClipperScale& scale);

DRect BoundsOf(const std::vector<Polyline>& figures);

// Asks the clipper for strictly simple rings (no vertex touching another
// vertex or an edge) when the input is small. Its pass for that is quadratic
// in the size of each ring, so large input goes without; the touches that
// remain there are split by GroupRings as far as they meet at vertices.
void PreferStrictlySimple(ClipperLib::Clipper& clipper, const ClipperLib::Paths& a, const ClipperLib::Paths& b = {});

// Drops the edges of the rings that cancel one another under the fill rule: under
// even-odd any two equal edges, under non-zero two equal edges that run opposite ways.
// The edges that remain are linked into rings again, which fill the same area. Rings
// with no such pair are left exactly as they are. The clipper joins coincident edges of
// its output pairwise, each join a walk over the rings involved: a few dozen copies of one
// ring of thousands of points held it for minutes.
void CancelCoincidentEdges(ClipperLib::Paths& rings, ClipperLib::PolyFillType fill);

// Unites a clipper result with itself under non-zero winding. On degenerate
// input (collinear overlaps on the grid) the clipper can return rings that
// cover the right area but overlap one another; a second pass over its own
// output puts them right. False when the clipper fails.
bool Reunite(ClipperLib::Paths& rings);

// One outer ring (positive area) with the holes (negative area) inside it.
struct Region
{
    ClipperLib::Path outer;
    ClipperLib::Paths holes;
};

// Sorts the rings of a clipper result into regions. The clipper's own tree
// output does the same but fixes up ring parents in quadratic time, which
// thousands of islands make felt; here each hole is tested only against the
// outer rings whose bounds hold it.
std::vector<Region> GroupRings(ClipperLib::Paths rings);

} // namespace Kestrum::Detail
