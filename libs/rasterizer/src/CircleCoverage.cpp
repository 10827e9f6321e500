#include "CircleCoverage.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Raster {

namespace {

struct Circle
{
    double radius = 0;
    double squared = 0; // radius²
    double whole = 0; // the area, pi radius²

    explicit Circle(double r)
        : radius(r)
        , squared(r * r)
        , whole(std::numbers::pi * r * r)
    { }

    CircleCoverage::Line LineAt(double u) const
    {
        const double a = std::fabs(u), other = u < 0 ? 1.0 : 0.0;
        // I(a), the integral of sqrt(r² - X²) from 0 to a: a quarter of the disc beyond the circle.
        double integral = whole / 4;
        if (a < radius)
            integral = 0.5 * (a * std::sqrt(squared - a * a) + squared * std::asin(a / radius));
        return {a, a * a, integral, u < 0 ? whole / 2 + 2 * integral : whole / 2 - 2 * integral, other, 1 - 2 * other};
    }

    // Area of the disc inside the quarter plane X >= u, Y >= v, from the lines u and v. Both
    // lines on the growing side of the centre: the corner the arc cuts off. A line on the
    // other side: the half plane beyond the other line, less the mirrored corner; both on the
    // other side: the two half planes, less the disc, plus the corner. Written without
    // branches, as the sides are mixed along every row.
    double Quarter(const CircleCoverage::Line& column, const CircleCoverage::Line& row) const
    {
        const double corner = whole / 4 - column.integral - row.integral + column.distance * row.distance;
        const double cut = column.squared + row.squared < squared ? corner : 0.0;
        return column.other * row.beyond + row.other * column.beyond - column.other * row.other * whole
            + column.sign * row.sign * cut;
    }
};

} // namespace

void CircleCoverage::Paint(
    Point centre, double outer, double inner, const PixelRect& clip, bool hardEdges, SpanSink& sink)
{
    if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !(outer > 0) || !Handles(outer))
        return;
    if (!(inner > 0))
        inner = 0;
    if (inner >= outer)
        return;
    const double left = std::max<double>(std::floor(centre.x - outer), clip.left);
    const double right = std::min<double>(std::ceil(centre.x + outer), clip.right);
    const double top = std::max<double>(std::floor(centre.y - outer), clip.top);
    const double bottom = std::min<double>(std::ceil(centre.y + outer), clip.bottom);
    if (!(left < right && top < bottom))
        return;
    const int x0 = static_cast<int>(left), width = static_cast<int>(right - left);
    const int y0 = static_cast<int>(top), y1 = static_cast<int>(bottom);
    const Circle o(outer), i(inner);
    const auto lines = static_cast<std::size_t>(width) + 1;
    try {
        m_Columns.resize(2 * lines);
        m_Corners.resize(2 * lines);
        m_Row.resize(static_cast<std::size_t>(width));
    } catch (const std::bad_alloc&) {
        return;
    }
    for (std::size_t k = 0; k < lines; ++k) {
        const double u = x0 + static_cast<double>(k) - centre.x;
        m_Columns[k] = o.LineAt(u);
        if (inner > 0)
            m_Columns[lines + k] = i.LineAt(u);
    }
    // The area of the ring inside the quarter plane at each corner of a grid row.
    auto cornerRow = [&](int y, double* corners) {
        const double v = y - centre.y;
        const Line outerRow = o.LineAt(v);
        const Line* columns = m_Columns.data();
        if (inner == 0) {
            for (std::size_t k = 0; k < lines; ++k)
                corners[k] = o.Quarter(columns[k], outerRow);
            return;
        }
        const Line innerRow = i.LineAt(v);
        for (std::size_t k = 0; k < lines; ++k)
            corners[k] = o.Quarter(columns[k], outerRow) - i.Quarter(columns[lines + k], innerRow);
    };
    double* above = m_Corners.data();
    double* below = above + lines;
    cornerRow(y0, above);
    for (int y = y0; y < y1; ++y) {
        cornerRow(y + 1, below);
        int first = width, last = -1;
        for (int k = 0; k < width; ++k) {
            const double area = above[k] - above[k + 1] - below[k] + below[k + 1];
            Coverage c;
            if (hardEdges)
                c = area >= 0.5 ? static_cast<Coverage>(kFullCoverage) : 0;
            else
                c = static_cast<Coverage>(std::clamp(area * kFullCoverage + 0.5, 0.0, double{kFullCoverage}));
            m_Row[static_cast<std::size_t>(k)] = c;
            if (c) {
                first = std::min(first, k);
                last = k;
            }
        }
        if (last >= first)
            sink.Span(y, x0 + first, last - first + 1, m_Row.data() + first);
        std::swap(above, below);
    }
}

} // namespace Raster
