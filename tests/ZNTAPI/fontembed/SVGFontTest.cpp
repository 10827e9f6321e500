/*
 * Writes SVG fonts from collected glyphs and checks that each path draws what the source font
 * draws. The path text and FreeType's outline are both reduced to a Measure, a bounding box and a
 * signed area, so the two can be compared without matching segment by segment. The sign of the
 * area shows which way the contours run. xmllint judges whether the file is well formed, and plain
 * string searches check the header, the order of glyphs and the characters left out.
 */
#include "PostScriptFixture.h"

#include <fontembed/SVGFont.h>

#include <MemoryStream.h>

#include <KwCore/ComObject.h>

#include FT_BBOX_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <sstream>

namespace test {
namespace {

std::string WriteSvg(const ZntEmbed::CFontInfoCollector& collector)
{
    auto stream = Kw::MakeObject<MemoryStream>(std::vector<std::uint8_t>{});
    auto writer = Pixoria::BufferingDataWriter::Create(stream.Get());
    EXPECT_EQ(ZntEmbed::WriteSVGFont(writer.get(), &collector), S_OK);
    EXPECT_EQ(writer->Flush(), S_OK);
    return std::string(stream->Bytes().begin(), stream->Bytes().end());
}

// The box and signed area (y up, counter-clockwise positive) of a drawing, its
// curves flattened into 64 steps.
struct Measure
{
    // The box starts inside out, so the first point touched sets all four sides. A drawing without
    // points keeps an area of 0.
    double xMin = 1e9, yMin = 1e9, xMax = -1e9, yMax = -1e9, area = 0;
    double x = 0, y = 0, startX = 0, startY = 0;

    void Move(double px, double py)
    {
        // Each contour has to be closed before the next begins, or its part of the area would be
        // wrong. On the first call the point and the start are equal and nothing is added.
        Close();
        x = startX = px, y = startY = py;
        Touch(px, py);
    }
    void Line(double px, double py)
    {
        // Adds the signed triangle between the origin and this edge. For (0,0), (2,0), (2,3) and
        // back, the edges give 0, 3 and 0, which is the triangle's area, positive because it runs
        // counter-clockwise. The sum is an area only once the contour is closed.
        area += (x * py - px * y) / 2;
        x = px, y = py;
        Touch(px, py);
    }
    void Cubic(double x1, double y1, double x2, double y2, double x3, double y3)
    {
        // Line moves the current point at every step, so the curve's start must be kept aside. The
        // last step has t = 1 and lands exactly on the end point.
        const double x0 = x, y0 = y;
        for (int i = 1; i <= 64; ++i) {
            const double t = i / 64.0, u = 1 - t;
            Line(u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3,
                u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3);
        }
    }
    void Close()
    {
        // Does nothing when the contour is already back at its start, so a "Z" followed by the
        // closing call at the end of the data adds no second edge.
        if (x != startX || y != startY)
            Line(startX, startY);
    }
    void Touch(double px, double py)
    {
        xMin = std::min(xMin, px), yMin = std::min(yMin, py);
        xMax = std::max(xMax, px), yMax = std::max(yMax, py);
    }
};

// Reads path data as a letter followed by its numbers: "M10,20L30,40" gives a move with {10, 20}
// and then a line with {30, 40}. Only absolute commands with a single set of values are accepted;
// anything else is reported as a failure.
Measure MeasurePath(const std::string& data)
{
    Measure measure;
    std::istringstream in(data);
    char command = 0;
    while (in >> command) {
        std::vector<double> values;
        double value = 0;
        // Numbers are taken until the next letter or the end of the data, with one comma allowed
        // after each.
        while (in.peek() != EOF && !std::isalpha(in.peek()) && in >> value) {
            values.push_back(value);
            if (in.peek() == ',')
                in.get();
        }
        if (command == 'M' && values.size() == 2)
            measure.Move(values[0], values[1]);
        else if (command == 'L' && values.size() == 2)
            measure.Line(values[0], values[1]);
        else if (command == 'C' && values.size() == 6)
            measure.Cubic(values[0], values[1], values[2], values[3], values[4], values[5]);
        else if (command == 'Z' || command == 'z')
            measure.Close();
        else
            ADD_FAILURE() << "unexpected command " << command << " in " << data;
    }
    measure.Close();
    return measure;
}

// The source glyph measured the same way through FreeType's decomposition.
Measure MeasureSource(FT_Face face, FT_UInt glyph)
{
    // Unscaled loading gives font units, the units the SVG paths are compared in. The glyph stays
    // in the face's slot afterwards, where the caller reads its advance.
    EXPECT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE), 0);
    Measure measure;
    // Zeroing the struct sets shift and delta to 0, so the points arrive unaltered. Each callback
    // returns 0 because another value would stop the decomposition.
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* m) {
        static_cast<Measure*>(m)->Move(to->x, to->y);
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* m) {
        static_cast<Measure*>(m)->Line(to->x, to->y);
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* data) {
        auto& m = *static_cast<Measure*>(data);
        // Raises the quadratic curve to the same cubic one, each control lying two thirds of the
        // way from an end point to the quadratic control. With ends 0 and 6 and control 3, the
        // cubic controls are 2 and 4.
        m.Cubic(m.x + 2.0 / 3 * (c->x - m.x), m.y + 2.0 / 3 * (c->y - m.y), to->x + 2.0 / 3 * (c->x - to->x),
            to->y + 2.0 / 3 * (c->y - to->y), to->x, to->y);
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* m) {
        static_cast<Measure*>(m)->Cubic(c1->x, c1->y, c2->x, c2->y, to->x, to->y);
        return 0;
    };
    EXPECT_EQ(FT_Outline_Decompose(&face->glyph->outline, &funcs, &measure), 0);
    measure.Close();
    return measure;
}

// Checks each glyph element of an SVG font against the source face: advance, box and
// area of its path, whose contours run as the source's times direction. Answers the
// number of glyph elements.
int ExpectSourcePaths(FT_Face face, const std::string& svg, double direction)
{
    // Each glyph element: <glyph id="…" unicode="…" horiz-adv-x="…" d="…"/>.
    const auto attribute = [&](std::size_t& at, const std::string& name) {
        // Leaves the position on the closing quote of the value, so attributes have to be asked
        // for in the order they are written. This matters for "d", whose search text also ends the
        // "id" attribute and would match there if that had not been passed.
        const std::size_t start = svg.find(name + "=\"", at) + name.size() + 2;
        at = svg.find('"', start);
        return svg.substr(start, at - start);
    };
    int glyphs = 0;
    // The search text starts with "<glyph", so the missing-glyph element is not counted.
    for (std::size_t at = svg.find("<glyph "); at != std::string::npos; at = svg.find("<glyph ", at)) {
        ++glyphs;
        const FT_UInt id = std::stoul(attribute(at, "id"));
        // The value is not used; the call only moves past it.
        attribute(at, "unicode");
        const long advance = std::stol(attribute(at, "horiz-adv-x"));
        const std::string data = attribute(at, "d");
        EXPECT_EQ(svg.substr(at, 5), "\"/>\r\n");
        SCOPED_TRACE(testing::Message() << "glyph " << id);
        // This must come before the advance is compared, as it loads the glyph into the slot that
        // is read there.
        const Measure expected = MeasureSource(face, id);
        EXPECT_EQ(advance, face->glyph->advance.x);
        const Measure measured = MeasurePath(data);
        // A glyph without an outline, such as the space, must have empty path data. Its box was
        // never set, so there is nothing further to compare.
        if (expected.area == 0) {
            EXPECT_EQ(data, "");
            continue;
        }
        EXPECT_NEAR(measured.xMin, expected.xMin, 0.5);
        EXPECT_NEAR(measured.yMin, expected.yMin, 0.5);
        EXPECT_NEAR(measured.xMax, expected.xMax, 0.5);
        EXPECT_NEAR(measured.yMax, expected.yMax, 0.5);
        // "%.6g" keeps two decimals of the cubic controls: a little area is lost.
        EXPECT_NEAR(measured.area, direction * expected.area, std::abs(expected.area) * 1e-3) << "direction";
        // Together with the check above, this fixes the source's direction too: with a direction
        // of -1 the source area must be negative, say -500 for a path of +500.
        EXPECT_GT(measured.area, 0) << "outer contours run counter-clockwise";
    }
    return glyphs;
}

class SVGFontTest : public EngineFontTest
{ };

// xmllint takes the element; each glyph's path has the source's box and area, its
// contours turned to run counter-clockwise; the ligature comes before its first
// letter; records that XML cannot carry are left out.
TEST_F(SVGFontTest, GlyphsDrawTheSourceOutlines)
{
    const MappedFont font = Map(u"DejaVu Sans", u"Book");
    ZntEmbed::CFontInfoCollector collector;
    Collect(collector, font, u"HS\u00e9 \u0221f");
    // One glyph for two characters: the continuation marker joins 'i' to 'f' in a single record.
    const unsigned int fi[] = {font.MapCharToGlyph(0xFB01), 0xFFFF};
    ASSERT_EQ(collector.Append(u"fi", u"fi", 2, fi, 2, nullptr, false, true), S_OK);
    const unsigned int h = font.MapCharToGlyph(u'H');
    // All three characters get the ordinary glyph of 'H', so only their text can be the reason
    // they are left out.
    const unsigned int oddGlyphs[] = {h, h, h};
    ASSERT_EQ(
        collector.Append(u"\u0001\xD800\xFFFE", u"\u0001\xD800\xFFFE", 3, oddGlyphs, 3, nullptr, false, true), S_OK);
    // A surrogate pair drawn with one glyph. The two halves must come out as one reference:
    // 0x10000 + (0x3D << 10) + 0x200 is 0x1F600.
    const unsigned int smiley[] = {h, 0xFFFF};
    ASSERT_EQ(collector.Append(u"\xD83D\xDE00", u"\xD83D\xDE00", 2, smiley, 2, nullptr, false, true), S_OK);
    const std::string svg = WriteSvg(collector);

    const TemporaryFile file("font.svg", svg);
    EXPECT_EQ(RunCommand("xmllint --noout " + file.Path()), "");
    EXPECT_EQ(svg.find("&#x1;"), std::string::npos);
    EXPECT_EQ(svg.find("&#xD800;"), std::string::npos);
    EXPECT_EQ(svg.find("&#xFFFE;"), std::string::npos);
    EXPECT_NE(svg.find("unicode=\"&#x1F600;\""), std::string::npos);
    const std::size_t ligature = svg.find("unicode=\"&#x66;&#x69;\"");
    ASSERT_NE(ligature, std::string::npos);
    // An SVG font uses the first glyph element that matches the text, so "fi" must precede "f" or
    // it would never be chosen. The single 'f' was collected first, which means that the writer
    // has to do the ordering.
    EXPECT_LT(ligature, svg.find("unicode=\"&#x66;\""));

    Face source(s_Library, s_DejaVu);
    const FT_Face face = source.Get();
    const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
    ASSERT_NE(post, nullptr);
    std::ostringstream header;
    // The expected header is built from FreeType's reading of the same font, so the comparison is
    // exact down to blanks and line ends.
    header << "<font horiz-adv-x=\"" << face->max_advance_width << "\">\r\n<font-face font-family=\"DejaVuSans\" "
           << "units-per-em=\"" << face->units_per_EM << "\" underline-position=\"" << post->underlinePosition
           << "\" underline-thickness=\"" << post->underlineThickness << "\" />\r\n";
    EXPECT_EQ(svg.substr(0, header.str().size()), header.str());
    ASSERT_EQ(FT_Load_Glyph(face, 0, FT_LOAD_NO_SCALE), 0);
    EXPECT_NE(svg.find("<missing-glyph  horiz-adv-x=\"" + std::to_string(face->glyph->advance.x) + "\" />\r\n"),
        std::string::npos);
    EXPECT_EQ(svg.substr(svg.size() - 9), "</font>\r\n");

    // The source's contours run clockwise, so the written ones must be reversed.
    const int glyphs = ExpectSourcePaths(face, svg, -1);
    EXPECT_EQ(glyphs, 8) << "H S é space ȡ f, fi and the smiley; the odd records left out";
}

// A CFF source keeps its direction (PostScript outlines already run
// counter-clockwise) and closes each contour with "Z".
TEST_F(SVGFontTest, CubicSourcesKeepTheirDirection)
{
    const std::string path = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
    // Keeps the font installed until the end of the test; the mapping used below belongs to it.
    const Installed cff(path);
    ASSERT_EQ(cff.font->GetFontType(), FontSourceType::OpenTypeCFF);
    ZntEmbed::CFontInfoCollector collector;
    Collect(collector, cff.mapped, u"Sag");
    const std::string svg = WriteSvg(collector);
    const TemporaryFile file("font.svg", svg);
    EXPECT_EQ(RunCommand("xmllint --noout " + file.Path()), "");
    // Here paths end in an upper-case "Z" and none in a lower-case one. MeasurePath takes both, so
    // only these searches tell them apart.
    EXPECT_NE(svg.find("Z\""), std::string::npos);
    EXPECT_EQ(svg.find("z\""), std::string::npos);
    Face source(s_Library, ReadFile(path));
    EXPECT_EQ(ExpectSourcePaths(source.Get(), svg, +1), 3);
}

TEST(SVGFont, NamesAreEscapedAndFilteredForXml)
{
    const struct
    {
        // A character that XML forbids vanishes without a substitute, and so does a surrogate
        // without its partner: a proper pair is kept, while the same two halves in reverse order
        // give an empty string. The literal with 'C' is split because the hex escape before it
        // would otherwise take 'C' as one more digit.
        std::u16string_view text, escaped;
    } cases[] = {
        {u"Sans & Serif", u"Sans &amp; Serif"},
        {u"\"<'>\"", u"&quot;&lt;&apos;&gt;&quot;"},
        {u"A\u0001B\xD800"
         u"C\xFFFF",
            u"ABC"},
        {u"\xD83D\xDE00!", u"\xD83D\xDE00!"},
        {u"\xDE00\xD83D", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZntEmbed::EscapeXml(c.text), c.escaped);
}

TEST(SVGFont, MissingWriterOrCollectorFails)
{
    ZntEmbed::CFontInfoCollector collector;
    // Each call has one valid argument, so the failure can only come from the null one.
    EXPECT_EQ(ZntEmbed::WriteSVGFont(nullptr, &collector), E_FAIL);
    auto stream = Kw::MakeObject<MemoryStream>(std::vector<std::uint8_t>{});
    auto writer = Pixoria::BufferingDataWriter::Create(stream.Get());
    EXPECT_EQ(ZntEmbed::WriteSVGFont(writer.get(), nullptr), E_FAIL);
}

} // namespace
} // namespace test
