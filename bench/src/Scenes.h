// The benchmark's scenes: the same seeded content for every renderer.
//
// Every scene draws into 2048 x 1024 premultiplied 8-bit RGB (blue, green, red,
// alpha in memory), anti-aliased, on one thread, with a colour change before each
// shape at alpha 0.75, and ends with a flush. Content is built before the clock
// starts; a renderer prepares its own objects from it, also before the clock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

inline constexpr int kWidth = 2048;
inline constexpr int kHeight = 1024;
inline constexpr double kAlpha = 0.75;

struct Point
{
    double x, y;
};

// Closed rings; filled with the even-odd rule.
struct Shape
{
    std::vector<std::vector<Point>> rings;
};

struct Colour
{
    double red, green, blue; // 0..1, straight
};

enum class Operation
{
    FillEvenOdd,
    Stroke,
};

struct Scene
{
    std::string name;
    Operation operation = Operation::FillEvenOdd;
    double lineWidth = 0; // strokes: pixels; round joins
    std::vector<Shape> shapes;
    std::vector<Colour> colours; // one a shape
};

// Reads the shapes file (one shape a line, rings separated by " | "). Empty on failure.
std::vector<Shape> LoadShapes(const std::string& path);

// The scenes of the benchmark, built from the shapes and fixed seeds.
std::vector<Scene> MakeScenes(const std::vector<Shape>& shapes);

// Mean absolute difference per channel, in 8-bit steps, of two pictures of the scene size.
double MeanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

} // namespace bench
