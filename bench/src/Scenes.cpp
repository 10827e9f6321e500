/*
 * Builds the benchmark's content and measures how far two finished pictures lie apart. LoadShapes
 * reads outlines from a text file; MakeScenes joins them with generated polygons, curves, markers
 * and texts into one list, in which variants are copies of the first scene with a setting changed.
 * The random helpers advance a generator that the caller passes by reference, so the content of a
 * scene depends on the draws made before it: a reordered or added draw changes what follows from
 * the same generator. The distributions are the standard library's own, so equal seeds promise
 * equal content only with the same library.
 */
#include "Scenes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <tuple>

namespace bench {

// A file that cannot be opened gives no lines and so an empty list, without an error. A line that
// yields no usable ring adds no shape, so an index into the result need not be a line number.
std::vector<Shape> LoadShapes(const std::string& path)
{
    std::ifstream file(path);
    std::vector<Shape> shapes;
    std::string line;
    while (std::getline(file, line)) {
        Shape shape;
        std::size_t begin = 0;
        // The bound includes line.size() because substr accepts that position and returns an empty
        // string: after a trailing bar the last, empty piece is read and dropped. The last piece
        // sets begin to size + 1, which ends the loop; an empty line makes one such pass.
        while (begin <= line.size()) {
            std::size_t bar = line.find('|', begin);
            if (bar == std::string::npos)
                bar = line.size();
            std::istringstream ring(line.substr(begin, bar - begin));
            std::vector<Point> points;
            double x, y;
            // Numbers are taken in pairs until one fails to parse, so a single number left at the
            // end is dropped. From "0 0 9 0 9 9 | 1 1 2 2" the first ring is kept with three
            // points, the second has two and is left out.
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

// The corners are independent points in a square of side extent, joined in the order drawn, so the
// edges of a polygon usually cross and the even-odd rule leaves holes. The square's left and top
// stop extent short of the frame's far edges, which keeps the shape inside; extent must not exceed
// the frame's height.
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

// count closed paths of four cubics, each within extent pixels: a loop around a centre
// with radii and control pulls drawn at random.
std::vector<Shape> RandomCurves(int count, double extent, std::mt19937& random)
{
    std::uniform_real_distribution<double> x(extent / 2, kWidth - extent / 2), y(extent / 2, kHeight - extent / 2);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<Shape> shapes(static_cast<std::size_t>(count));
    for (auto& shape : shapes) {
        const Point centre{x(random), y(random)};
        auto at = [&](double angle, double radius) {
            return Point{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)};
        };
        std::vector<Point> ring;
        const double turn = unit(random) * 2 * std::numbers::pi;
        const double half = extent / 2;
        // Anchors lie at 0.3 to 0.65 of half the extent from the centre: with an extent of 128
        // that is 19.2 to 41.6 pixels.
        const double r0 = half * (0.3 + 0.35 * unit(random));
        ring.push_back(at(turn, r0));
        double r = r0;
        for (int k = 1; k <= 4; ++k) {
            const double a0 = turn + (k - 1) * std::numbers::pi / 2, a1 = turn + k * std::numbers::pi / 2;
            // The fourth segment ends at the first radius again, a full turn on, so the loop
            // closes on its start up to rounding. The ring then holds 1 + 4 * 3 = 13 points, the
            // layout that Shape asks of a cubic ring.
            const double next = k == 4 ? r0 : half * (0.3 + 0.35 * unit(random));
            // Controls may bulge to the full extent but no further.
            ring.push_back(at(a0 + 0.5, std::min(half, r * (0.8 + 0.7 * unit(random)))));
            ring.push_back(at(a1 - 0.5, std::min(half, next * (0.8 + 0.7 * unit(random)))));
            ring.push_back(at(a1, next));
            r = next;
        }
        shape.rings.push_back(std::move(ring));
        shape.cubic = true;
    }
    return shapes;
}

// The margin of 8 pixels exceeds the marker's radius of 4 plus half its outline, 0.5, so no marker
// is cut by the frame.
std::vector<Shape> RandomMarkers(int count, std::mt19937& random)
{
    std::uniform_real_distribution<double> x(8, kWidth - 8), y(8, kHeight - 8);
    std::vector<Shape> shapes(static_cast<std::size_t>(count));
    for (auto& shape : shapes)
        shape.rings.push_back({{x(random), y(random)}});
    return shapes;
}

// One ring of count points around the middle of the frame, its radius wandering at random:
// a simple polygon whose edges shrink as the points grow.
Shape Wreath(int count, std::mt19937& random)
{
    std::uniform_real_distribution<double> wobble(-1, 1);
    std::vector<Point> ring(static_cast<std::size_t>(count));
    double radius = 400;
    for (int i = 0; i < count; ++i) {
        // The step shrinks with the square root of the count, so the outline wanders about equally
        // far whatever its number of points: at most 40 pixels a step for 10,000 points, 4 for
        // 1,000,000. The upper clamp keeps the ring in the frame: 1.8 * 500 = 900 of 1024 pixels
        // to the side, 500 of 512 up and down.
        radius = std::clamp(radius + wobble(random) * 4000.0 / std::sqrt(count), 250.0, 500.0);
        const double angle = 2 * std::numbers::pi * i / count;
        ring[static_cast<std::size_t>(i)]
            = {kWidth / 2 + 1.8 * radius * std::cos(angle), kHeight / 2 + radius * std::sin(angle)};
    }
    Shape shape;
    shape.rings.push_back(std::move(ring));
    return shape;
}

// A word made of syllables, capitalised when asked.
std::string Word(std::mt19937& random, bool capital)
{
    static constexpr const char* kSyllables[] = {"ka", "ro", "len", "mi", "sta", "dor", "vi", "an", "bur", "gh", "el",
        "qu", "ist", "wa", "ze", "ny", "fjo", "rd", "ox", "le", "tha", "pe", "sun", "ch", "ia", "mo", "k", "ber"};
    std::uniform_int_distribution<std::size_t> syllable(0, std::size(kSyllables) - 1);
    std::uniform_int_distribution<int> syllables(1, 4);
    std::string word;
    for (int n = syllables(random); n > 0; --n)
        word += kSyllables[syllable(random)];
    // Works because the syllables are lower-case ASCII and at least one has been added, so word[0]
    // is a letter.
    if (capital)
        word[0] = static_cast<char>(word[0] - 'a' + 'A');
    return word;
}

// Place names of one to three words, now and then with a number, anywhere a line of them fits.
std::vector<Label> RandomLabels(int count, std::mt19937& random)
{
    std::uniform_real_distribution<double> x(0, kWidth - 160), y(0, kHeight - 2 * kLabelSize), unit(0, 1);
    std::uniform_int_distribution<int> words(1, 3), number(1, 999);
    std::vector<Label> labels(static_cast<std::size_t>(count));
    for (auto& label : labels) {
        for (int n = words(random); n > 0; --n)
            label.text += (label.text.empty() ? "" : " ") + Word(random, unit(random) < 0.8);
        if (unit(random) < 0.2)
            label.text += " " + std::to_string(number(random));
        label.origin = {x(random), y(random)};
    }
    return labels;
}

// A text of exactly length characters: sentences of words, a paragraph every 60 words or so.
Label LongText(std::size_t length, std::mt19937& random)
{
    std::uniform_real_distribution<double> unit(0, 1);
    Label text;
    bool sentenceStart = true;
    while (text.text.size() < length) {
        text.text += Word(random, sentenceStart);
        sentenceStart = unit(random) < 0.1;
        if (sentenceStart)
            text.text += ".";
        text.text += unit(random) < 1.0 / 60 ? "\n" : " ";
    }
    // The loop stops at or beyond the length, and this cuts the excess, perhaps in the middle of a
    // word, so that the growth figures refer to exact character counts.
    text.text.resize(length);
    return text;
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
    auto curves = RandomCurves(2000, 128, random);
    scenes.push_back({"curves", Operation::FillThenStroke, 4, curves, Colours(curves.size(), random)});
    auto markers = RandomMarkers(50000, random);
    scenes.push_back({"markers", Operation::Markers, kMarkerOutline, markers, Colours(markers.size(), random)});
    // Copied with its colours, so that the clip is the one difference from shapes_fill. This
    // relies on shapes_fill being first in the list, as does the variant helper below.
    Scene clipped = scenes.front();
    clipped.name = "clipped_fill";
    clipped.roundClip = true;
    scenes.push_back(clipped);
    Scene groups{"groups", Operation::FillEvenOdd, 0, RandomPolygons(500, 20, 256, random), {}};
    groups.colours = Colours(groups.shapes.size(), random);
    // 500 shapes in groups of 25 make 20 groups.
    groups.groupSize = 25;
    scenes.push_back(groups);
    Scene image{"image", Operation::Image};
    for (int i = 0; i < 20; ++i) {
        // Rotated about the middle of the frame and scaled by 0.6 to 1.3.
        const double angle = 0.1 + 0.3 * i, scale = 0.6 + 0.7 * i / 19.0;
        const double cs = std::cos(angle) * scale, sn = std::sin(angle) * scale;
        const double h = kImageSize / 2.0;
        // The translation sends the image's centre (h, h) to the middle of the frame. For i = 0,
        // cs is about 0.597 and sn 0.060, so tx is 1024 - (305.7 - 30.7) = 749, and the centre's x
        // comes out as 749 + 305.7 - 30.7 = 1024.
        image.imageTransforms.push_back(
            {cs, -sn, kWidth / 2 - (cs * h - sn * h), sn, cs, kHeight / 2 - (sn * h + cs * h)});
    }
    scenes.push_back(image);
    // Text draws from its own seed, so that the scenes before and after it keep their content.
    std::mt19937 words(20261230);
    Scene labels{"labels", Operation::Labels};
    labels.labels = RandomLabels(5000, words);
    labels.colours = Colours(labels.labels.size(), words);
    // Both sides render glyphs with FreeType's light hinting and place them on whole pixels:
    // they differ by 0.08. A label a pixel lower gives 30, kerning left out 9, unhinted glyphs
    // 7, fully hinted ones 2.2; 1 lies well above the first and below all the others.
    labels.plainDifference = 1.0;
    scenes.push_back(labels);

    // Our side only, against shapes_fill/znt.
    auto variant = [&](const char* name, auto change) {
        Scene scene = scenes.front(); // shapes_fill
        scene.name = name;
        scene.cairoSide = false;
        change(scene);
        scenes.push_back(scene);
    };
    variant("shapes_fill_16bit", [](Scene& s) { s.target = Target::Rgb16; });
    variant("shapes_fill_cmyk", [](Scene& s) { s.target = Target::Cmyk8; });
    variant("shapes_fill_spots", [](Scene& s) { s.target = Target::CmykSpots8; });
    variant("shapes_fill_playback", [](Scene& s) { s.playback = true; });
    variant("shapes_fill_threads", [](Scene& s) { s.threads = 8; });

    // Growth: one path of 10,000 to 1,000,000 points, filled, stroked and dashed.
    for (const int points : {10000, 100000, 1000000}) {
        // One wreath serves the fill, the stroke and the dash of its size, so these three rows
        // differ in the operation and not in the geometry.
        const Shape wreath = Wreath(points, random);
        const std::string size = points == 10000 ? "10k" : points == 100000 ? "100k" : "1M";
        const std::vector<Colour> colour{{0.2, 0.4, 0.8}};
        for (const auto& [kind, operation, width, dash] : {std::tuple{"fill", Operation::FillEvenOdd, 0.0, 0.0},
                 std::tuple{"stroke", Operation::Stroke, 2.0, 0.0}, std::tuple{"dash", Operation::Stroke, 2.0, 6.0}}) {
            Scene scene{std::string("growth_") + kind + "_" + size, operation, width, {wreath}, colour};
            scene.dash = dash;
            scene.cairoSide = false;
            scenes.push_back(scene);
        }
    }

    // Growth: one text of 1,000 to 100,000 characters, laid out and drawn.
    for (const auto& [length, size] : {std::pair{1000, "1k"}, std::pair{10000, "10k"}, std::pair{100000, "100k"}}) {
        Scene scene{std::string("growth_text_") + size, Operation::Text};
        scene.labels = {LongText(static_cast<std::size_t>(length), words)};
        scene.colours = {{0.1, 0.2, 0.5}};
        scene.cairoSide = false;
        scenes.push_back(scene);
    }
    return scenes;
}

std::vector<std::uint8_t> ImagePixels()
{
    // Rings and stripes with sharp and soft edges, so that a wrong sample shows.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kImageSize) * kImageSize * 4);
    for (int y = 0; y < kImageSize; ++y) {
        for (int x = 0; x < kImageSize; ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * kImageSize + x) * 4];
            const double dx = x - kImageSize / 2.0, dy = y - kImageSize / 2.0;
            // The sine repeats every 9 * 2 pi pixels, about 57, and is shifted into 0 to 1 for the
            // blue channel. Green steps between two values every 32 pixels and red climbs from 0
            // at the left to 255 at the right. With alpha at 255 the premultiplied and the
            // straight values are the same.
            const double ring = 0.5 + 0.5 * std::sin(std::sqrt(dx * dx + dy * dy) / 9.0);
            p[0] = static_cast<std::uint8_t>(255 * ring);
            p[1] = static_cast<std::uint8_t>((x / 32 + y / 32) % 2 ? 230 : 40);
            p[2] = static_cast<std::uint8_t>(x * 255 / (kImageSize - 1));
            p[3] = 255;
        }
    }
    return pixels;
}

// Pictures of different sizes, or empty ones, count as 255, the largest difference possible, so a
// renderer that returned no pixels cannot pass for a match. {10, 20} against {13, 20} gives 3 / 2
// = 1.5.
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
