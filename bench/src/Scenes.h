// The benchmark's scenes: the same seeded content for every renderer.
//
// Every scene draws into 2048 x 1024 premultiplied 8-bit RGB (blue, green, red,
// alpha in memory), anti-aliased, on one thread, with a colour change before each
// shape at alpha 0.75, and ends with a flush. Content is built before the clock
// starts; a renderer prepares its own objects from it, also before the clock.
//
// Rows without a cairo side change one thing of a scene on our side only (precision,
// colour model, playback, threads) and are read against the scene they vary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

inline constexpr int kWidth = 2048;
inline constexpr int kHeight = 1024;
inline constexpr double kAlpha = 0.75;
inline constexpr int kImageSize = 1024;

struct Point
{
    double x, y;
};

// Closed rings; filled with the even-odd rule. A cubic ring holds its start and then three
// points (two controls and an end) per segment, the last end being the start.
struct Shape
{
    std::vector<std::vector<Point>> rings;
    bool cubic = false;
};

struct Colour
{
    double red, green, blue; // 0..1, straight
};

enum class Operation
{
    FillEvenOdd,
    Stroke, // round joins, butt caps
    FillThenStroke, // every shape filled, then every shape stroked
    Markers, // one ring of one point each: a circle of kMarkerRadius, filled and outlined
    Image, // the scene's image drawn under each of its transforms
    Labels, // each label laid out and drawn at its place, in kLabelSize text
    Text, // one text laid out in lines of the frame's width and drawn, in kLabelSize text
};

inline constexpr double kMarkerRadius = 4;
inline constexpr double kMarkerOutline = 1;

// Text: one face of a system font, its em kLabelSize pixels high.
inline constexpr const char* kLabelFamily = "DejaVu Sans";
inline constexpr const char* kLabelStyle = "Book";
inline constexpr double kLabelSize = 12;

// A short text whose top left corner (its first line's ascent above the baseline) is at origin.
struct Label
{
    std::string text; // ASCII; LF ends a paragraph
    Point origin;
};

// Our side's frame for the rows without a cairo side.
enum class Target
{
    Rgb8,
    Rgb16,
    Cmyk8,
    CmykSpots8, // CMYK and four spot channels; every fifth shape in each spot colour
};

// x' = a x + b y + tx, y' = c x + d y + ty
struct Affine
{
    double a = 1, b = 0, tx = 0, c = 0, d = 1, ty = 0;
};

struct Scene
{
    std::string name;
    Operation operation = Operation::FillEvenOdd;
    double lineWidth = 0; // strokes: pixels
    std::vector<Shape> shapes;
    std::vector<Colour> colours; // one a shape
    double dash = 0; // strokes: dashes and gaps of this length when above 0
    bool roundClip = false; // everything inside a circle in the middle of the frame
    int groupSize = 0; // above 0: groups of this many shapes, each composed with multiply
    std::vector<Affine> imageTransforms; // Operation::Image: image pixels to frame pixels
    std::vector<Label> labels; // Operation::Labels: one colour a label; Operation::Text: the one text
    // Above this mean difference per channel (8-bit steps) the two pictures plainly differ.
    double plainDifference = 2.0;
    // Our side only.
    bool cairoSide = true;
    Target target = Target::Rgb8;
    bool playback = false; // recorded once, before the clock; played back from memory
    int threads = 0; // above 0: that many threads, each with its own engine and canvas
};

// Reads the shapes file (one shape a line, rings separated by " | "). Empty on failure.
std::vector<Shape> LoadShapes(const std::string& path);

// The scenes of the benchmark, built from the shapes and fixed seeds.
std::vector<Scene> MakeScenes(const std::vector<Shape>& shapes);

// The image of the image scene: kImageSize square, opaque, premultiplied blue, green, red, alpha.
std::vector<std::uint8_t> ImagePixels();

// Mean absolute difference per channel, in 8-bit steps, of two pictures (or alpha planes) of
// the same size.
double MeanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

} // namespace bench
