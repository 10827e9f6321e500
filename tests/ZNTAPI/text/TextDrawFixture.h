// Text drawn on a raster canvas: formatted-text snapshots of one font, text objects
// made through the canvas, and pictures of what was drawn.
#pragma once

#include "RasterFixture.h"

#include "canvas/Canvas.h"
#include "text/ComplexFormatter.h"
#include "text/ParagraphFormat.h"
#include "text/TextPathEnum.h"
#include "text/TextProcessor.h"

#include <KwCore/ComObject.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace TextDrawTest {

using Kw::ComPtr;

inline ComPtr<ZNTFont> DejaVu(double size)
{
    auto font = Kw::MakeObject<ZNTFont>();
    Kw::BString family(u"DejaVu Sans"), style(u"Book");
    font->put_FamilyName(family.Get());
    font->put_StyleName(style.Get());
    font->put_Size(size);
    font->put_Width(size);
    return font;
}

// A text of one font, one paragraph format, one locale and the built-in drawer.
struct TextSpec
{
    FormattedTextSnapshot snapshot;
    ComPtr<ZNTParagraphFormat> format = Kw::MakeObject<ZNTParagraphFormat>();

    TextSpec(std::u16string text, ComPtr<ZNTFont> font)
    {
        snapshot.text = std::move(text);
        FormattedTextContent& c = snapshot.content;
        c.fontRuns.push_back({font, nullptr, 0});
        c.paragraphFormatRuns.push_back({format, 0});
        c.localeRuns.push_back({"en_US", 0});
        c.textDrawRuns.push_back({nullptr, 0});
    }
    // A copy for a text object to take over; this one stays as it is.
    FormattedTextSnapshot* Get() const
    {
        given = snapshot;
        return &given;
    }

private:
    mutable FormattedTextSnapshot given;
};

inline ZNT::ZNTCanvas& Core(IZNTCanvas2* canvas)
{
    return *static_cast<ZNT::ZNTCanvas*>(canvas);
}

// Coverage (alpha, 0..1) of a flushed canvas.
struct Coverage
{
    int width = 0, height = 0;
    std::vector<double> alpha;

    explicit Coverage(RasterTest::RasterFixture& f)
    {
        const auto pixels = f.Pixels(width, height);
        const std::size_t stride = pixels.size() / static_cast<std::size_t>(std::max(height, 1));
        alpha.resize(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                alpha[static_cast<std::size_t>(y) * width + x] = pixels[y * stride + x * 4 + 3] / 255.0;
    }
    double At(int x, int y) const { return alpha[static_cast<std::size_t>(y) * width + x]; }
    double Sum() const
    {
        double sum = 0;
        for (const double a : alpha)
            sum += a;
        return sum;
    }
    // The centre of the ink.
    Kestrum::DPoint Centroid() const
    {
        double sx = 0, sy = 0, s = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                sx += At(x, y) * (x + 0.5);
                sy += At(x, y) * (y + 0.5);
                s += At(x, y);
            }
        return s > 0 ? Kestrum::DPoint{sx / s, sy / s} : Kestrum::DPoint{};
    }
    // Pixels covered at least half.
    Kestrum::DRect InkBounds() const
    {
        Kestrum::DRect box;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y) >= 0.5)
                    box.Include(Kestrum::DPoint{x + 0.5, y + 0.5});
        return box;
    }
    // A grey picture (PGM) for a failure report or a look.
    void Write(const std::string& path) const
    {
        if (FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fprintf(file, "P5\n%d %d\n255\n", width, height);
            for (const double a : alpha)
                std::fputc(static_cast<int>(std::lround(255 * (1 - a))), file);
            std::fclose(file);
        }
    }
};

// Writes the pictures of a comparison, and their difference, beside the test.
inline void WritePictures(const std::string& name, const Coverage& a, const Coverage& b)
{
    a.Write(name + "-a.pgm");
    b.Write(name + "-b.pgm");
    Coverage difference = a;
    for (std::size_t i = 0; i < difference.alpha.size() && i < b.alpha.size(); ++i)
        difference.alpha[i] = std::fabs(a.alpha[i] - b.alpha[i]);
    difference.Write(name + "-difference.pgm");
}

// The bounds of every path of an enumeration, in order.
inline std::vector<Kestrum::DRect> PathBounds(IZNTTextPathEnum* paths)
{
    std::vector<Kestrum::DRect> bounds;
    if (!paths)
        return bounds;
    paths->Reset();
    ComPtr<IZNTPath> path;
    while (paths->GetNextPath(path.Put(), nullptr) == S_OK) {
        Kestrum::DRect box;
        path->QueryBounds(&box);
        bounds.push_back(box);
    }
    return bounds;
}

} // namespace TextDrawTest
