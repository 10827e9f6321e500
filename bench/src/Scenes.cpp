#include "Scenes.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>

namespace bench {

std::vector<Shape> LoadShapes(const std::string& path)
{
    std::ifstream file(path);
    std::vector<Shape> shapes;
    std::string line;
    while (std::getline(file, line)) {
        Shape shape;
        std::size_t begin = 0;
        while (begin <= line.size()) {
            std::size_t bar = line.find('|', begin);
            if (bar == std::string::npos)
                bar = line.size();
            std::istringstream ring(line.substr(begin, bar - begin));
            std::vector<Point> points;
            double x, y;
            while (ring >> x >> y)
                points.push_back({x, y});
            if (points.size() >= 3)
                shape.rings.push_back(std::move(points));
            begin = bar + 1;
        }
        if (!shape.rings.empty())
            shapes.push_back(std::move(shape));
    }
    return shapes;
}

namespace {

std::vector<Colour> Colours(std::size_t count, std::mt19937& random)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<Colour> colours(count);
    for (auto& c : colours)
        c = {unit(random), unit(random), unit(random)};
    return colours;
}

std::vector<Shape> RandomPolygons(int count, int corners, double extent, std::mt19937& random)
{
    std::uniform_real_distribution<double> x(0, kWidth - extent), y(0, kHeight - extent), unit(0, 1);
    std::vector<Shape> shapes(static_cast<std::size_t>(count));
    for (auto& shape : shapes) {
        const double left = x(random), top = y(random);
        std::vector<Point> ring(static_cast<std::size_t>(corners));
        for (auto& p : ring)
            p = {left + unit(random) * extent, top + unit(random) * extent};
        shape.rings.push_back(std::move(ring));
    }
    return shapes;
}

} // namespace

std::vector<Scene> MakeScenes(const std::vector<Shape>& shapes)
{
    std::mt19937 random(20261229);
    std::vector<Scene> scenes;
    scenes.push_back({"shapes_fill", Operation::FillEvenOdd, 0, shapes, Colours(shapes.size(), random)});
    scenes.push_back({"shapes_stroke", Operation::Stroke, 4, shapes, Colours(shapes.size(), random)});
    scenes.push_back({"shapes_hairline", Operation::Stroke, 1, shapes, Colours(shapes.size(), random)});
    auto small = RandomPolygons(20000, 6, 16, random);
    scenes.push_back({"small_polygons", Operation::FillEvenOdd, 0, small, Colours(small.size(), random)});
    auto large = RandomPolygons(500, 20, 256, random);
    scenes.push_back({"large_polygons", Operation::FillEvenOdd, 0, large, Colours(large.size(), random)});
    return scenes;
}

double MeanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 255.0;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += static_cast<std::uint64_t>(std::abs(int(a[i]) - int(b[i])));
    return static_cast<double>(sum) / static_cast<double>(a.size());
}

} // namespace bench
