// CFF programs and OpenType CFF fonts of DejaVu Sans, read back with FreeType and
// fontTools: every glyph must draw the source's glyph in a 1000-unit em.
#include "PostScriptFixture.h"

#include FT_BBOX_H
#include FT_CID_H
#include FT_GLYPH_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H

#include <fontembed/CFFStructures.h>
#include <fontembed/CFFont.h>
#include <fontembed/EmbedFont.h>
#include <fontembed/FontInfoCollector.h>
#include <fontembed/OTFont.h>
#include <fontembed/T2CharString.h>

#include <MemoryStream.h>

#include <ZNTFontEngine/FontEngine.h>

#include <KwCore/ComObject.h>

#include <cmath>
#include <cstdio>

namespace test {
namespace {

using ZntEmbed::CFFIndex;
using ZntEmbed::CFontInfoCollector;
using Bytes = std::vector<std::uint8_t>;

// The sample of the acceptance table: a composite (e acute), a space, and U+0221,
// whose contours start off the curve.
const std::u16string kSample = u"HS\u00e9 \u0221";

// Byte-exact checks that need no font and no reader, so a failure here points at the number, INDEX
// or charstring encoders themselves rather than at the glyph tests further down.
TEST(CFFStructures, EncodingsAreThoseOfTheFormat)
{
    // Runs an appender on an empty vector and returns what it wrote, so each expectation below
    // compares a complete encoding with nothing before or after it.
    const auto dict = [](auto append) {
        Bytes bytes;
        append(bytes);
        return bytes;
    };
    const auto integer = [&](std::int32_t v) { return dict([&](Bytes& b) { ZntEmbed::AppendDictInteger(b, v); }); };
    const auto real = [&](double v) { return dict([&](Bytes& b) { ZntEmbed::AppendDictReal(b, v); }); };
    EXPECT_EQ(integer(0), (Bytes{0x8b}));
    // The two-byte form stores (b0 - 247) * 256 + b1 + 108: here 256 + 27 + 108 = 391. Its last
    // value is 1131, or 3 * 256 + 255 + 108, so 1132 has to move to the 0x1c form with a 16-bit
    // operand, and 40000, past 32767, to the 0x1d form with 32 bits.
    EXPECT_EQ(integer(391), (Bytes{0xf8, 0x1b}));
    EXPECT_EQ(integer(1131), (Bytes{0xfa, 0xff}));
    EXPECT_EQ(integer(1132), (Bytes{0x1c, 0x04, 0x6c}));
    EXPECT_EQ(integer(-1132), (Bytes{0x1c, 0xfb, 0x94}));
    EXPECT_EQ(integer(40000), (Bytes{0x1d, 0x00, 0x00, 0x9c, 0x40}));
    // DictIntegerLength predicts the size without encoding, and the two must agree or offsets
    // computed from predicted sizes would miss their targets. The values sit on both sides of the
    // width changes: 107 and 108, 1131 and 1132, 32767 and 40000.
    for (const std::int32_t v : {0, 107, -107, 108, 1131, -1131, 1132, -32768, 32767, 40000, -40000})
        EXPECT_EQ(ZntEmbed::DictIntegerLength(v), integer(v).size()) << v;
    // A real is packed as text, one nibble per character: a is the point, b is E, c is E-, e is
    // the minus sign and f ends the number. 0.001 gives 0 a 0 0 1 f. When the digits fill whole
    // bytes, as in 1 b 0 6 for 1E06, a full ff byte follows to end it.
    EXPECT_EQ(real(0.001), (Bytes{0x1e, 0x0a, 0x00, 0x1f}));
    EXPECT_EQ(real(1000000), (Bytes{0x1e, 0x1b, 0x06, 0xff}));
    EXPECT_EQ(real(1.5E-05), (Bytes{0x1e, 0x1a, 0x5c, 0x05, 0xff}));
    EXPECT_EQ(real(-2.25), (Bytes{0x1e, 0xe2, 0xa2, 0x5f}));

    // Builds an INDEX from the items and also checks that Size() equals the number of bytes really
    // appended. The expectations inside are EXPECT, because a gtest ASSERT returns void and cannot
    // stand in a lambda that returns a value.
    const auto index = [](std::initializer_list<std::string_view> items, std::uint8_t offSize = 1) {
        CFFIndex built;
        EXPECT_EQ(built.Start(offSize), S_OK);
        for (const std::string_view item : items)
            EXPECT_EQ(built.AddItem(item), S_OK);
        Bytes bytes;
        built.AppendTo(bytes);
        EXPECT_EQ(bytes.size(), built.Size());
        return bytes;
    };
    // With no items the INDEX is just its two-byte count; no offset size and no offsets follow.
    EXPECT_EQ(index({}), (Bytes{0, 0}));
    // Offsets count from the byte before the data, so the first is 1 and the last is 1 plus the
    // data length: 1 + 3 = 4.
    EXPECT_EQ(index({"ABC"}), (Bytes{0, 1, 1, 1, 4, 'A', 'B', 'C'}));
    // An empty item is legal and shows as two equal offsets: "AB" spans 1 to 3 and "" spans 3 to
    // 3. The requested two-byte offset size is kept although one byte would do.
    EXPECT_EQ(index({"AB", ""}, 2), (Bytes{0, 2, 2, 0, 1, 0, 3, 0, 3, 'A', 'B'}));
    // Data past the reach of one-byte offsets widen them.
    const std::string long300(300, 'x');
    // The data is 301 bytes, so the end offset is 302 and no longer fits in the one byte asked
    // for. It is the third offset, after the three header bytes and two offsets of two bytes,
    // hence the read at 3 + 2 * 2.
    const Bytes wide = index({long300, "y"});
    EXPECT_EQ(wide[2], 2);
    EXPECT_EQ(Be16(wide.data() + 3 + 2 * 2), 302);
    // Start must come before AddItem: an unstarted INDEX has size 0 and refuses items. An offset
    // size of 5 is refused, since the format allows 1 to 4.
    CFFIndex unstarted;
    EXPECT_EQ(unstarted.Size(), 0u);
    EXPECT_EQ(unstarted.AddItem("x"), E_FAIL);
    EXPECT_EQ(unstarted.Start(5), E_FAIL);

    // Charstring numbers share the 0x1c form with DICTs, but fractions are rounded to whole
    // numbers here: 2.5 becomes 2, stored as 2 + 139 = 141. "sub" is a two-byte operator, the
    // escape 0x0c followed by 0x0b.
    ZntEmbed::T2CharString charString;
    EXPECT_EQ(charString.EncodeNumber(1132), S_OK);
    EXPECT_EQ(charString.EncodeNumber(-1132), S_OK);
    EXPECT_EQ(charString.EncodeNumber(2.5), S_OK); // ties to even
    EXPECT_EQ(charString.EncodeOperator("hintmsk"), S_OK);
    EXPECT_EQ(charString.EncodeOperator("sub"), S_OK);
    EXPECT_EQ(charString.EncodeOperator("vvcurveto"), S_OK);
    const Bytes expected{0x1c, 0x04, 0x6c, 0x1c, 0xfb, 0x94, 141, 0x13, 0x0c, 0x0b, 0x1a};
    EXPECT_EQ(Bytes(charString.Bytes().begin(), charString.Bytes().end()), expected);
    // closepath belongs to Type 1 and has no Type 2 operator, as Type 2 contours close by
    // themselves. 40000 is refused because it does not fit a signed 16-bit operand.
    EXPECT_EQ(charString.EncodeOperator("closepath"), E_FAIL);
    EXPECT_EQ(charString.EncodeNumber(40000), E_INVALIDARG);

    // For most of ASCII the SID is the code minus 31: 'A' is 65 - 31 = 34. The apostrophe and the
    // grave accent break that rule, because 8 and 65 are the curly quotes in the standard strings;
    // they need 104 and 124. Characters without a standard string give 0.
    const struct
    {
        char16_t c;
        std::uint16_t sid;
    } sids[] = {{u' ', 1}, {u'\'', 104}, {u'A', 34}, {u'`', 124}, {u'z', 91}, {0x80, 0}, {0xE9, 207}, {0xFF, 227},
        {0x7F, 0}, {0x221, 0}};
    for (const auto& s : sids)
        EXPECT_EQ(ZntEmbed::CharsetSID(s.c), s.sid) << std::hex << unsigned(s.c);
}

// The outline of a glyph in thousandths of the em, as FreeType reads it.
struct Drawn
{
    // Rounded to whole thousandths, unlike the advance and the points, which keep their fractions.
    FT_BBox box{};
    double advance = 0;
    std::vector<std::pair<double, double>> onCurve; // points on the curve, with the midpoints of quadratic controls
    // Zero for a blank glyph such as the space; the tests use this to skip boxes that mean
    // nothing.
    int contours = 0;
};

// Everything is copied out of the face's glyph slot before returning, because the next
// FT_Load_Glyph on the same face overwrites it. That lets callers hold several results at once.
Drawn Draw(FT_Face face, FT_UInt glyph)
{
    Drawn out;
    // FT_LOAD_NO_SCALE gives unhinted coordinates in font units, so the factor below is all that
    // separates two fonts with different em sizes: in a 2048-unit em, 1434 units become 700.2
    // thousandths.
    EXPECT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE), 0) << "glyph " << glyph;
    const double scale = 1000.0 / face->units_per_EM;
    FT_Outline& outline = face->glyph->outline;
    // Measures the curves themselves and not their control points. A control box would differ
    // between a quadratic outline and the cubic one made from it, although both draw the same
    // shape.
    FT_Outline_Get_BBox(&outline, &out.box);
    out.box.xMin = FT_Pos(std::lround(out.box.xMin * scale));
    out.box.yMin = FT_Pos(std::lround(out.box.yMin * scale));
    out.box.xMax = FT_Pos(std::lround(out.box.xMax * scale));
    out.box.yMax = FT_Pos(std::lround(out.box.yMax * scale));
    out.advance = face->glyph->advance.x * scale;
    out.contours = outline.n_contours;
    int first = 0;
    for (int c = 0; c < outline.n_contours; ++c) {
        // FreeType stores the index of a contour's last point, so the following contour starts one
        // later, and the successor of the last point is the first one again.
        const int last = outline.contours[c];
        for (int i = first; i <= last; ++i) {
            const FT_Vector p = outline.points[i];
            const int next = i == last ? first : i + 1;
            // Between two neighbouring quadratic controls lies an implied point on the curve,
            // halfway: controls at (0, 0) and (10, 20) imply (5, 10). A cubic outline has to spell
            // such points out, so they are added here to make both kinds comparable. Cubic control
            // points are left out.
            if (FT_CURVE_TAG(outline.tags[i]) == FT_CURVE_TAG_ON)
                out.onCurve.emplace_back(p.x * scale, p.y * scale);
            else if (FT_CURVE_TAG(outline.tags[i]) == FT_CURVE_TAG_CONIC
                && FT_CURVE_TAG(outline.tags[next]) == FT_CURVE_TAG_CONIC)
                out.onCurve.emplace_back(
                    (p.x + outline.points[next].x) / 2.0 * scale, (p.y + outline.points[next].y) / 2.0 * scale);
        }
        first = last + 1;
    }
    return out;
}

// The glyph of a program draws the source glyph: within 1/1000 em in box, advance
// and every point on the curve, and with the same coverage.
void ExpectSameGlyph(FT_Face source, FT_UInt sourceGlyph, FT_Face written, FT_UInt writtenGlyph)
{
    SCOPED_TRACE(testing::Message() << "source glyph " << sourceGlyph << ", written glyph " << writtenGlyph);
    const Drawn expected = Draw(source, sourceGlyph);
    const Drawn got = Draw(written, writtenGlyph);
    // One unit of slack covers rounding to a 1000-unit em: 1540 units of 2048 are 751.95, which a
    // whole number can state only as 752. The number of contours gets no slack.
    EXPECT_NEAR(got.advance, expected.advance, 1.0);
    EXPECT_EQ(got.contours, expected.contours);
    EXPECT_NEAR(got.box.xMin, expected.box.xMin, 1);
    EXPECT_NEAR(got.box.yMin, expected.box.yMin, 1);
    EXPECT_NEAR(got.box.xMax, expected.box.xMax, 1);
    EXPECT_NEAR(got.box.yMax, expected.box.yMax, 1);
    // Looks from the written points to the source ones, in any order, so a different starting
    // point or contour direction does not matter here.
    for (const auto& [x, y] : got.onCurve) {
        const bool near = std::any_of(expected.onCurve.begin(), expected.onCurve.end(),
            [&](const auto& p) { return std::abs(p.first - x) <= 1.0 && std::abs(p.second - y) <= 1.0; });
        EXPECT_TRUE(near) << "point (" << x << ", " << y << ") is not on the source outline";
    }
    // The loop above would not notice points that were dropped, so the written outline may not
    // have fewer than the source. It may have more, as long as each extra point lies near a source
    // point.
    EXPECT_GE(got.onCurve.size(), expected.onCurve.size());

    // Points on the curve say nothing about the control points between them. Comparing coverage
    // catches a curve that passes through the right ends but bulges the wrong way.
    EXPECT_LT(CoverageDifference(source, sourceGlyph, written, writtenGlyph), 0.02);
}

// What fontTools makes of a bare CFF program: per glyph, its name and its box in
// font units, one line each.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        // Without a final newline, find returns npos and min cuts it to the text's end, so the
        // last line is still kept. A final newline adds no empty line, and empty text gives no
        // lines at all.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

std::vector<std::string> FontToolsGlyphs(const Bytes& cff)
{
    // The named object keeps the file in place until the command has run.
    const TemporaryFile file("font.cff", std::string(cff.begin(), cff.end()));
    // The script travels inside double quotes on the command line, so it must keep to single
    // quotes itself. Names come out in charset order, starting with glyph 0, and a glyph without
    // an outline prints four zeros because its bounds are None.
    const std::string script = "import sys\n"
                               "from fontTools.cffLib import CFFFontSet\n"
                               "from fontTools.pens.boundsPen import BoundsPen\n"
                               "cff = CFFFontSet()\n"
                               "cff.decompile(open(sys.argv[1], 'rb'), None)\n"
                               "top = cff[cff.fontNames[0]]\n"
                               "for name in top.charset:\n"
                               "    pen = BoundsPen(None)\n"
                               "    top.CharStrings[name].draw(pen)\n"
                               "    b = pen.bounds or (0, 0, 0, 0)\n"
                               "    print(name, *[round(v) for v in b])\n";
    return Lines(RunCommand("/usr/bin/python3 -c \"" + script + "\" " + file.Path()));
}

// Ghostscript's answers for a CFF program: the program is defined through
// FontSetInit, then the PostScript lines run; what they print comes back a line each.
std::vector<std::string> Ghostscript(const Bytes& cff, const std::string& name, const std::string& lines)
{
    // StartData takes exactly the given number of binary bytes after one blank, so the size must
    // be that of the program alone. This is why callers strip the line ending that follows the
    // program before they come here.
    const std::string program = "/FontSetInit /ProcSet findresource begin\n/" + name + " " + std::to_string(cff.size())
        + " StartData " + std::string(cff.begin(), cff.end()) + "\n" + lines + "\n";
    return Lines(RunGhostscript(program));
}

// Pairs the engine's mapped font with a FreeType face opened on the same font data. Collectors
// take the first, comparisons the second, and glyph ids can pass between them because the data is
// the same.
class CFFTest : public EngineFontTest
{
protected:
    void SetUp() override
    {
        m_Font = Map(u"DejaVu Sans", u"Book");
        // Guards that pairing: had the mapper picked another file, glyph ids from m_pSource would
        // mean different glyphs and later failures would mislead.
        ASSERT_EQ(ReadFile(m_Font.GetRealizedFont()->GetFilePath()), s_DejaVu);
        m_pSource = std::make_unique<Face>(s_Library, s_DejaVu);
    }

    // Records the text the given number of times, so tests can show that repeats add no glyphs. It
    // hides the base class's function of the same name, which is why the call inside is qualified.
    std::unique_ptr<CFontInfoCollector> Collect(std::u16string_view text, bool composite, int times = 1)
    {
        auto collector = std::make_unique<CFontInfoCollector>();
        EXPECT_TRUE(collector->Initialize(&m_Font, composite, true));
        for (int i = 0; i < times; ++i)
            EngineFontTest::Collect(*collector, m_Font, text);
        return collector;
    }

    // Runs a writing function against an in-memory stream and returns its result together with the
    // bytes that arrived there.
    template <class Write> static std::pair<HRESULT, Bytes> Output(Write write)
    {
        auto stream = Kw::MakeObject<MemoryStream>(Bytes{});
        auto writer = Pixoria::BufferingDataWriter::Create(stream.Get());
        const HRESULT hr = write(writer.get());
        // The writer buffers, so the stream is complete only after this flush, which must precede
        // the read of its bytes. After a failed write the flush has to report the writer's own
        // status instead of S_OK.
        EXPECT_EQ(writer->Flush(), hr == S_OK ? S_OK : writer->Status());
        return {hr, stream->Bytes()};
    }

    // Returns 0, the .notdef glyph, for a character the font lacks; tests that depend on a
    // ligature check for that first.
    FT_UInt SourceGlyph(char16_t c) const { return FT_Get_Char_Index(m_pSource->Get(), c); }

    MappedFont m_Font;
    std::unique_ptr<Face> m_pSource;
};

TEST_F(CFFTest, NameKeyedFontDrawsTheSourceGlyphsUnderTheirNames)
{
    // Three passes over the same five characters must still give six glyphs: .notdef and one for
    // each character.
    const auto collector = Collect(kSample, false, 3);
    auto [hr, bytes] = Output([&](auto* writer) { return ZntEmbed::CFFont(*collector, writer).WriteFont(); });
    ASSERT_EQ(hr, S_OK);
    ASSERT_GE(bytes.size(), 2u);
    // WriteFont ends the program with a carriage return and line feed. They are not part of the
    // CFF data and are cut off before any reader sees it.
    EXPECT_EQ(bytes[bytes.size() - 2], '\r');
    EXPECT_EQ(bytes.back(), '\n');
    bytes.resize(bytes.size() - 2);

    Face written(s_Library, bytes);
    ASSERT_TRUE(written.IsOpen());
    ASSERT_EQ(written.Get()->num_glyphs, FT_Long(kSample.size() + 1)) << "one glyph each, whatever the repeats";
    EXPECT_EQ(written.Get()->units_per_EM, 1000);
    // Glyphs follow the order of first appearance in the sample. Characters with a standard string
    // take its name, as eacute does; U+0221 has none and is named by its code.
    const char* names[] = {".notdef", "H", "S", "eacute", "space", "uni0221"};
    for (FT_UInt glyph = 0; glyph < 6; ++glyph) {
        char name[64] = {};
        ASSERT_EQ(FT_Get_Glyph_Name(written.Get(), glyph, name, sizeof name), 0);
        EXPECT_STREQ(name, names[glyph]);
        // Written glyph 0 is compared with the source's own .notdef; glyph n belongs to sample
        // character n - 1.
        const FT_UInt source = glyph == 0 ? 0 : SourceGlyph(kSample[glyph - 1]);
        ExpectSameGlyph(m_pSource->Get(), source, written.Get(), glyph);
    }
    const char* postscript = FT_Get_Postscript_Name(written.Get());
    ASSERT_NE(postscript, nullptr);
    // Narrows the UTF-16 name unit by unit, which is faithful as long as the name is plain ASCII.
    EXPECT_EQ(std::string(postscript),
        std::string(collector->GetPostscriptName(),
            collector->GetPostscriptName() + std::char_traits<char16_t>::length(collector->GetPostscriptName())));

    // fontTools reads the same names and boxes.
    const std::vector<std::string> lines = FontToolsGlyphs(bytes);
    ASSERT_EQ(lines.size(), 6u) << testing::PrintToString(lines);
    for (FT_UInt glyph = 0; glyph < 6; ++glyph) {
        const Drawn drawn = Draw(written.Get(), glyph);
        char expected[160];
        std::snprintf(expected, sizeof expected, "%s %ld %ld %ld %ld", names[glyph],
            drawn.contours ? drawn.box.xMin : 0L, drawn.contours ? drawn.box.yMin : 0L,
            drawn.contours ? drawn.box.xMax : 0L, drawn.contours ? drawn.box.yMax : 0L);
        // Compared exactly, with no tolerance, since FreeType and fontTools read the same
        // whole-number program here.
        EXPECT_EQ(lines[glyph], expected);
    }

    // Ghostscript draws them alike: its advance and flattened path box per glyph.
    std::string show = "/" + std::string(postscript)
        + " findfont dup length dict begin {1 index /FID ne {def} {pop pop} ifelse} forall\n"
          "/Encoding 256 array def 0 1 255 {Encoding exch /.notdef put} for\n";
    // Glyphs 1 to 5 get the codes 1 to 5, so the PostScript loop can use its counter directly as
    // the character code. The font dictionary was copied without its FID, because definefont
    // supplies a new one.
    for (FT_UInt glyph = 1; glyph < 6; ++glyph)
        show += "Encoding " + std::to_string(glyph) + " /" + names[glyph] + " put\n";
    // For each code, a one-character string is built by putting the loop counter into it, then one
    // line is printed: advance, left, bottom, right, top. The moveto is needed because charpath
    // fails without a current point.
    show += "currentdict end /Shown exch definefont 1000 scalefont setfont\n"
            "1 1 5 { ( ) dup 0 4 -1 roll put dup stringwidth pop round cvi =only\n"
            "  newpath 0 0 moveto false charpath flattenpath pathbbox\n"
            "  4 array astore {( ) print round cvi =only} forall () = } for\n";
    const std::vector<std::string> shown = Ghostscript(bytes, postscript, show);
    ASSERT_EQ(shown.size(), 5u) << testing::PrintToString(shown);
    for (FT_UInt glyph = 1; glyph < 6; ++glyph) {
        const Drawn drawn = Draw(written.Get(), glyph);
        long advance = 0, box[4] = {};
        ASSERT_EQ(
            std::sscanf(shown[glyph - 1].c_str(), "%ld %ld %ld %ld %ld", &advance, box, box + 1, box + 2, box + 3), 5)
            << shown[glyph - 1];
        EXPECT_NEAR(advance, drawn.advance, 1) << names[glyph];
        // The space leaves nothing but moves in the path, so its box tells nothing and only its
        // advance is compared. The other boxes get two units of slack, as they come from flattened
        // curves and are rounded on both sides.
        if (drawn.contours) {
            EXPECT_NEAR(box[0], drawn.box.xMin, 2) << names[glyph];
            EXPECT_NEAR(box[1], drawn.box.yMin, 2) << names[glyph];
            EXPECT_NEAR(box[2], drawn.box.xMax, 2) << names[glyph];
            EXPECT_NEAR(box[3], drawn.box.yMax, 2) << names[glyph];
        }
    }
}

TEST_F(CFFTest, FontBoxIsInThousandthsOfTheEm)
{
    // A single character is collected, yet the box expected below is that of the whole source
    // font: making a subset must not shrink it.
    const auto collector = Collect(u"H", false);
    auto [hr, bytes] = Output([&](auto* writer) { return ZntEmbed::CFFont(*collector, writer).WriteFont(); });
    ASSERT_EQ(hr, S_OK);
    bytes.resize(bytes.size() - 2);
    Face written(s_Library, bytes);
    ASSERT_TRUE(written.IsOpen());
    const FT_BBox& box = written.Get()->bbox;
    const FT_BBox& source = m_pSource->Get()->bbox;
    const double scale = 1000.0 / m_pSource->Get()->units_per_EM;
    // Scaled values are cut toward zero, not rounded: -2090 units of a 2048-unit em are -1020.5
    // and must read -1020.
    EXPECT_EQ(box.xMin, FT_Pos(std::trunc(source.xMin * scale)));
    EXPECT_EQ(box.yMin, FT_Pos(std::trunc(source.yMin * scale)));
    EXPECT_EQ(box.xMax, FT_Pos(std::trunc(source.xMax * scale)));
    EXPECT_EQ(box.yMax, FT_Pos(std::trunc(source.yMax * scale)));
}

// Glyphs the standard strings do not name, or name twice, get names of their own.
TEST_F(CFFTest, NoTwoGlyphsShareAName)
{
    // "f" and the ligature "fi" share their first character; Cyrillic has no standard names.
    auto collector = std::make_unique<CFontInfoCollector>();
    ASSERT_TRUE(collector->Initialize(&m_Font, false, true));
    const std::u16string text = u"fi f \u0416\u0430";
    const unsigned int fi = SourceGlyph(u'\ufb01');
    ASSERT_NE(fi, 0u);
    // One entry for each of the seven characters. 0xFFFF marks a character drawn by the glyph
    // before it, here the "i" of the ligature; the second space repeats a glyph already recorded.
    const unsigned int glyphs[] = {fi, 0xFFFF, SourceGlyph(' '), SourceGlyph('f'), SourceGlyph(' '),
        SourceGlyph(u'\u0416'), SourceGlyph(u'\u0430')};
    ASSERT_EQ(collector->Append(text.data(), text.data(), text.size(), glyphs, 7, nullptr, false, true), S_OK);
    auto [hr, bytes] = Output([&](auto* writer) { return ZntEmbed::CFFont(*collector, writer).WriteFont(); });
    ASSERT_EQ(hr, S_OK);
    bytes.resize(bytes.size() - 2);
    Face written(s_Library, bytes);
    ASSERT_TRUE(written.IsOpen());
    std::vector<std::string> names;
    for (FT_UInt glyph = 0; glyph < FT_UInt(written.Get()->num_glyphs); ++glyph) {
        char name[64] = {};
        ASSERT_EQ(FT_Get_Glyph_Name(written.Get(), glyph, name, sizeof name), 0);
        names.push_back(name);
    }
    // The ligature is named after both of its characters, 0066 and 0069, so it cannot clash with
    // the plain "f" that follows. The repeated space adds no entry.
    EXPECT_EQ(names, (std::vector<std::string>{".notdef", "uni00660069", "space", "f", "uni0416", "uni0430"}));
    ExpectSameGlyph(m_pSource->Get(), fi, written.Get(), 1);
    ExpectSameGlyph(m_pSource->Get(), SourceGlyph(u'\u0416'), written.Get(), 4);
}

// Cubic sources: an OpenType font with CFF outlines and a Type 1 font.
TEST_F(CFFTest, CubicSourcesKeepTheirOutlines)
{
    ZNTFontDescriptor descriptor;
    descriptor.SetFamilyName(u"Nimbus Sans");
    descriptor.SetStyleName(u"Regular");
    MappedFont openType;
    ASSERT_NE(ZNTFontEngine::MapFont(descriptor, 12, 12, &openType), ZNTFontEngine::kNotMapped);
    // The test is worth something only if the mapper really chose a font with CFF outlines, so the
    // type is checked and not assumed.
    ASSERT_EQ(openType.GetRealizedFont()->GetFontType(), FontSourceType::OpenTypeCFF);

    ZNTCacheFontDescriptor* installed = nullptr;
    ASSERT_EQ(ZNTFontEngine::InstallFontForTemporalUse(u"/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1",
                  u"/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm", false, &installed),
        S_OK);
    const ZntFont::FontRef type1Face = ZntFont::FontRef::Adopt(installed);
    ASSERT_EQ(type1Face->GetFontType(), FontSourceType::Type1);
    ZNTFontDescriptor type1Descriptor;
    // The descriptor carries the installed face itself instead of a family name. The mapping then
    // has to yield the Type 1 file, which is confirmed below by comparing pointers.
    type1Descriptor.SetRealizedFontRefSafe(type1Face.Get());
    MappedFont type1;
    ASSERT_NE(ZNTFontEngine::MapFont(type1Descriptor, 12, 12, &type1), ZNTFontEngine::kNotMapped);
    ASSERT_EQ(type1.GetRealizedFont(), type1Face.Get());

    for (const MappedFont* font : {&openType, &type1}) {
        SCOPED_TRACE(font->GetRealizedFont()->GetFilePath());
        Face source(s_Library, ReadFile(font->GetRealizedFont()->GetFilePath()));
        ASSERT_TRUE(source.IsOpen());
        CFontInfoCollector collector;
        ASSERT_TRUE(collector.Initialize(font, false, true));
        const std::u16string text = u"HS\u00e9@";
        std::vector<unsigned int> glyphs;
        for (const char16_t c : text)
            glyphs.push_back(font->MapCharToGlyph(c));
        ASSERT_EQ(
            collector.Append(text.data(), text.data(), text.size(), glyphs.data(), glyphs.size(), nullptr, false, true),
            S_OK);
        auto [hr, bytes] = Output([&](auto* writer) { return ZntEmbed::CFFont(collector, writer).WriteFont(); });
        ASSERT_EQ(hr, S_OK);
        bytes.resize(bytes.size() - 2);
        Face written(s_Library, bytes);
        ASSERT_TRUE(written.IsOpen());
        // The four characters are distinct and were appended in this order, so character i became
        // written glyph i + 1, after .notdef.
        for (std::size_t i = 0; i < glyphs.size(); ++i)
            ExpectSameGlyph(source.Get(), glyphs[i], written.Get(), FT_UInt(i + 1));
    }
    ASSERT_EQ(ZNTFontEngine::UninstallFontForTemporalUse(type1Face.Get()), S_OK);
}

// A variable source is drawn at the mapped font's coordinates.
TEST_F(CFFTest, VariableSourceIsDrawnAtItsCoordinates)
{
    ZNTFontDescriptor descriptor;
    descriptor.SetFamilyName(u"Inter");
    descriptor.SetStyleName(u"Regular");
    descriptor.AddVar({-1, FT_MAKE_TAG('w', 'g', 'h', 't'), 800});
    MappedFont heavy;
    ASSERT_NE(ZNTFontEngine::MapFont(descriptor, 12, 12, &heavy), ZNTFontEngine::kNotMapped);
    ASSERT_TRUE(heavy.GetRealizedFont()->IsVariable());
    // The face index matters as well as the path, since one file can hold several faces.
    Face source(s_Library, ReadFile(heavy.GetRealizedFont()->GetFilePath()), heavy.GetRealizedFont()->GetFaceIndex());
    ASSERT_TRUE(source.IsOpen());
    std::vector<FT_Fixed> coordinates;
    // FreeType takes design coordinates in 16.16 fixed point: a weight of 800 is passed as 800 *
    // 65536 = 52428800. Without this step the reference face would draw its default weight and the
    // comparison would fail.
    for (const double value : heavy.GetCoordinates())
        coordinates.push_back(FT_Fixed(std::lround(value * 65536)));
    ASSERT_EQ(FT_Set_Var_Design_Coordinates(source.Get(), FT_UInt(coordinates.size()), coordinates.data()), 0);

    CFontInfoCollector collector;
    EngineFontTest::Collect(collector, heavy, u"HS\u00e9");
    auto [hr, bytes] = Output([&](auto* writer) { return ZntEmbed::CFFont(collector, writer).WriteFont(); });
    ASSERT_EQ(hr, S_OK);
    bytes.resize(bytes.size() - 2);
    Face written(s_Library, bytes);
    ASSERT_TRUE(written.IsOpen());
    // Source ids come from the collector's records, because SourceGlyph asks DejaVu Sans and its
    // ids mean nothing in this font.
    for (FT_UInt glyph = 1; glyph <= 3; ++glyph)
        ExpectSameGlyph(source.Get(), collector.Records()[glyph - 1].gid, written.Get(), glyph);
}

TEST_F(CFFTest, CIDKeyedFontHasTheSourceIdsAsCIDs)
{
    const auto collector = Collect(kSample, true, 2);
    auto [hr, bytes] = Output([&](auto* writer) { return ZntEmbed::CFFont(*collector, writer).WriteCIDFont(); });
    ASSERT_EQ(hr, S_OK);
    // The CID form is stripped of one trailing byte, where the name-keyed form loses two.
    ASSERT_EQ(bytes.back(), '\n');
    bytes.pop_back();
    Face written(s_Library, bytes);
    ASSERT_TRUE(written.IsOpen());
    FT_Bool isCID = 0;
    ASSERT_EQ(FT_Get_CID_Is_Internally_CID_Keyed(written.Get(), &isCID), 0);
    EXPECT_TRUE(isCID);
    const char *registry = nullptr, *ordering = nullptr;
    FT_Int supplement = -1;
    ASSERT_EQ(FT_Get_CID_Registry_Ordering_Supplement(written.Get(), &registry, &ordering, &supplement), 0);
    EXPECT_STREQ(registry, "Adobe");
    EXPECT_STREQ(ordering, "Identity-H");
    EXPECT_EQ(supplement, 0);
    // FreeType addresses the glyphs of a CID-keyed program by CID.
    FT_UInt highest = 0;
    // The CID of each glyph is its id in the source font, so the same number addresses both faces.
    for (const char16_t c : kSample) {
        const FT_UInt source = SourceGlyph(c);
        highest = std::max(highest, source);
        ExpectSameGlyph(m_pSource->Get(), source, written.Get(), source);
    }
    EXPECT_EQ(written.Get()->num_glyphs, FT_Long(highest + 1)) << "CIDCount is the highest CID + 1";

    // Ghostscript shows them by CID through Identity-H.
    const std::string name = FT_Get_Postscript_Name(written.Get());
    std::string show = "/Shown /Identity-H [/" + name + " /CIDFont findresource] composefont 1000 scalefont setfont\n";
    for (const char16_t c : kSample) {
        char code[16];
        // Identity-H reads two-byte codes and uses them unchanged as CIDs, hence four hex digits
        // holding the source glyph id.
        std::snprintf(code, sizeof code, "<%04X>", SourceGlyph(c));
        show += std::string(code)
            + " dup stringwidth pop round cvi =only newpath 0 0 moveto false charpath "
              "flattenpath pathbbox 4 array astore {( ) print round cvi =only} forall () =\n";
    }
    const std::vector<std::string> shown = Ghostscript(bytes, name, show);
    ASSERT_EQ(shown.size(), kSample.size()) << testing::PrintToString(shown);
    for (std::size_t i = 0; i < kSample.size(); ++i) {
        const Drawn drawn = Draw(written.Get(), SourceGlyph(kSample[i]));
        long advance = 0, box[4] = {};
        ASSERT_EQ(std::sscanf(shown[i].c_str(), "%ld %ld %ld %ld %ld", &advance, box, box + 1, box + 2, box + 3), 5)
            << shown[i];
        EXPECT_NEAR(advance, drawn.advance, 1) << i;
        if (drawn.contours) {
            EXPECT_NEAR(box[0], drawn.box.xMin, 2) << i;
            EXPECT_NEAR(box[3], drawn.box.yMax, 2) << i;
        }
    }
    // The FDSelect: format 3, one range from glyph 0 of font DICT 0, sentinel = glyph count.
    const Bytes fdSelect{3, 0, 1, 0, 0, 0, 0, std::uint8_t(kSample.size() + 1)};
    // The sentinel is 6: five sample glyphs and .notdef. It counts the glyphs stored in the
    // program, unlike FreeType's num_glyphs above, which spans the CIDs up to the highest.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), fdSelect.begin(), fdSelect.end()), bytes.end());
}

TEST_F(CFFTest, ThousandsOfGlyphsOutgrowTwoByteOffsets)
{
    auto collector = std::make_unique<CFontInfoCollector>();
    ASSERT_TRUE(collector->Initialize(&m_Font, true, true));
    std::u16string chars;
    std::vector<unsigned int> glyphs;
    for (unsigned int glyph = 1; glyph <= 3000; ++glyph) {
        // Each glyph needs a character, but which one is irrelevant here: the ids are given
        // explicitly, and the CID form is addressed by them.
        chars.push_back(char16_t(0x4E00 + glyph));
        glyphs.push_back(glyph);
    }
    ASSERT_EQ(
        collector->Append(chars.data(), chars.data(), chars.size(), glyphs.data(), glyphs.size(), nullptr, false, true),
        S_OK);
    auto [hr, bytes] = Output([&](auto* writer) { return ZntEmbed::CFFont(*collector, writer).WriteCIDFont(); });
    ASSERT_EQ(hr, S_OK);
    // Makes sure the output really passes 65536 bytes; below that, two-byte offsets could still be
    // enough. The glyphs compared afterwards include the first and the last, where wrong offsets
    // would show.
    EXPECT_GT(bytes.size(), 65536u);
    bytes.pop_back();
    Face written(s_Library, bytes);
    ASSERT_TRUE(written.IsOpen());
    for (const FT_UInt glyph : {1u, 1500u, 2999u, 3000u})
        ExpectSameGlyph(m_pSource->Get(), glyph, written.Get(), glyph);
}

TEST_F(CFFTest, FailingEnumerationWritesNothing)
{
    auto collector = std::make_unique<CFontInfoCollector>();
    ASSERT_TRUE(collector->Initialize(&m_Font, false, true));
    // A glyph id past the end of the font. Append accepts it without looking, so the failure
    // appears when the outlines are fetched during writing.
    const unsigned int beyond[] = {60000};
    ASSERT_EQ(collector->Append(u"x", u"x", 1, beyond, 1, nullptr, false, true), S_OK);
    for (const bool cid : {false, true}) {
        auto [hr, bytes] = Output([&](auto* writer) {
            ZntEmbed::CFFont font(*collector, writer);
            return cid ? font.WriteCIDFont() : font.WriteFont();
        });
        EXPECT_TRUE(FAILED(hr)) << cid;
        // Output flushes even after a failure, so an empty stream means that no part of the font
        // had been handed to the writer before the error.
        EXPECT_TRUE(bytes.empty()) << cid;
    }
}

// The sfnt of output 65, decoded from its Base64 text.
Bytes DecodeOpenType(const Bytes& text)
{
    // find returns the first line break, so a break at index 64 fixes the length of the first
    // line; text too short to be wrapped would fail here.
    const std::string lines(text.begin(), text.end());
    // 64 characters a line, continued by a backslash.
    EXPECT_EQ(lines.find("\\\r\n"), std::size_t(64));
    return Base64Decode(lines);
}

TEST_F(CFFTest, OpenTypeFontMapsEachCharacterToItsGlyph)
{
    // "office" drawn with its ligature, once or 100,000 times over, and "f" alone.
    const FT_UInt ffi = SourceGlyph(u'\ufb03');
    ASSERT_NE(ffi, 0u);
    const std::u16string office = u"office";
    // The ffi ligature stands for three characters, so two 0xFFFF entries follow it.
    const unsigned int officeGlyphs[] = {SourceGlyph('o'), ffi, 0xFFFF, 0xFFFF, SourceGlyph('c'), SourceGlyph('e')};
    const unsigned int f[] = {SourceGlyph('f')};
    const auto write = [&](int times) {
        CFontInfoCollector collector;
        EXPECT_TRUE(collector.Initialize(&m_Font, false, true));
        for (int i = 0; i < times; ++i)
            EXPECT_EQ(collector.Append(office.data(), office.data(), 6, officeGlyphs, 6, nullptr, false, true), S_OK);
        EXPECT_EQ(collector.Append(u"f", u"f", 1, f, 1, nullptr, false, true), S_OK);
        return Output([&](auto* writer) { return ZntEmbed::CEFont(collector, writer).WriteFont(true, false); });
    };
    auto [hr, text] = write(100000);
    ASSERT_EQ(hr, S_OK);
    // How often the text was drawn must leave no trace: 100,000 repeats and a single one give
    // identical bytes.
    EXPECT_EQ(text, write(1).second);
    const Bytes font = DecodeOpenType(text);
    ASSERT_GE(font.size(), 44u);
    // The bytes spell OTTO, the signature of an OpenType font with CFF outlines. The header takes
    // 12 bytes and each table record 16, which puts the two records at 12 and 28 and the first
    // table at 44.
    EXPECT_EQ(Be32(font.data()), 0x4F54544Fu);
    EXPECT_EQ(Be16(font.data() + 4), 2);
    EXPECT_EQ(Be32(font.data() + 12), FT_MAKE_TAG('c', 'm', 'a', 'p'));
    EXPECT_EQ(Be32(font.data() + 28), FT_MAKE_TAG('C', 'F', 'F', ' '));
    // Each record's checksum is the sum of its table.
    for (const std::size_t record : {12u, 28u}) {
        const std::uint32_t offset = Be32(font.data() + record + 8), length = Be32(font.data() + record + 12);
        ASSERT_LE(std::size_t(offset) + length, font.size());
        std::uint32_t sum = 0;
        // Sums the table as big-endian 32-bit words, wrapping on overflow. A short last word is
        // filled up with zeros: a table of 6 bytes counts as two words, the second holding two
        // data bytes and two zeros.
        for (std::uint32_t at = 0; at < length; at += 4) {
            std::uint8_t word[4] = {};
            for (std::uint32_t b = 0; b < 4 && at + b < length; ++b)
                word[b] = font[offset + at + b];
            sum += Be32(word);
        }
        EXPECT_EQ(Be32(font.data() + record + 4), sum);
    }

    Face written(s_Library, font);
    ASSERT_TRUE(written.IsOpen());
    // c, e, f, o: the ligature gave way to the f drawn alone.
    EXPECT_EQ(written.Get()->num_glyphs, 5);
    // Glyphs are ordered by character and not by appearance, so the position in this sorted string
    // gives the glyph id, less one for .notdef.
    const std::u16string expected = u"cefo";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const FT_UInt glyph = FT_Get_Char_Index(written.Get(), expected[i]);
        EXPECT_EQ(glyph, i + 1);
        ExpectSameGlyph(m_pSource->Get(), SourceGlyph(expected[i]), written.Get(), glyph);
    }
    // "i" was drawn only within the ligature and so has no glyph of its own to map to.
    EXPECT_EQ(FT_Get_Char_Index(written.Get(), 'i'), 0u);

    // fontTools decompiles every table and maps the characters to the glyphs' names.
    const TemporaryFile file("font.otf", std::string(font.begin(), font.end()));
    // fontTools loads tables lazily; saving as XML forces each to be parsed, and the XML itself is
    // thrown away. The character map is printed with decimal codes, so "c" appears as 99.
    const std::string script = "import sys, io\n"
                               "from fontTools.ttLib import TTFont\n"
                               "font = TTFont(sys.argv[1])\n"
                               "font.saveXML(io.StringIO())\n"
                               "for code, name in sorted(font.getBestCmap().items()): print(code, name)\n";
    EXPECT_EQ(RunCommand("/usr/bin/python3 -c \"" + script + "\" " + file.Path()), "99 c\n101 e\n102 f\n111 o\n");
}

TEST_F(CFFTest, OpenTypeCmapOfThreeCharacters)
{
    // The characters are given out of order on purpose: the segments expected below must come out
    // sorted.
    const auto collector = Collect(u"CAB", false);
    auto [hr, text]
        = Output([&](auto* writer) { return ZntEmbed::CEFont(*collector, writer).WriteFont(false, false); });
    ASSERT_EQ(hr, S_OK);
    const Bytes font = DecodeOpenType(text);
    // The tables lie back to back: cmap starts at 12 + 2 * 16 = 44 and is 60 bytes long, so CFF
    // starts at 104.
    ASSERT_EQ(Be32(font.data() + 12 + 8), 44u);
    ASSERT_EQ(Be32(font.data() + 12 + 12), 60u);
    EXPECT_EQ(Be32(font.data() + 28 + 8), 104u);
    const std::uint8_t* cmap = font.data() + 44;
    // Each character has its own segment even though A to C are consecutive, and the format
    // requires a closing one at 0xFFFF. A delta of 0xFFC0 is -64, so 65 maps to glyph 1 and 67 to
    // glyph 3; in the closing segment 0xFFFF + 1 wraps to 0. The length is 16 + 4 * 8 = 48.
    const Bytes expected{0, 0, 0, 1, 0, 3, 0, 1, 0, 0, 0, 12, // header, one Windows Unicode subtable at 12
        0, 4, 0, 48, 0, 0, 0, 8, 0, 8, 0, 2, 0, 0, // format 4, length 48, 4 segments
        0, 65, 0, 66, 0, 67, 0xFF, 0xFF, 0, 0, // endCode, pad
        0, 65, 0, 66, 0, 67, 0xFF, 0xFF, // startCode
        0xFF, 0xC0, 0xFF, 0xC0, 0xFF, 0xC0, 0, 1, // idDelta
        0, 0, 0, 0, 0, 0, 0, 0}; // idRangeOffset
    EXPECT_EQ(Bytes(cmap, cmap + 60), expected);
}

TEST_F(CFFTest, OpenTypeCmapRefusesMoreCharactersThanItsLengthHolds)
{
    // 8188 characters fill the 16-bit length of the subtable exactly; one more cannot be written.
    for (const std::size_t count : {std::size_t(8188), std::size_t(8189)}) {
        auto collector = std::make_unique<CFontInfoCollector>();
        ASSERT_TRUE(collector->Initialize(&m_Font, true, true));
        std::u16string chars;
        for (std::size_t i = 0; i < count; ++i)
            chars.push_back(char16_t(0x4E00 + i));
        // All characters share the glyph of "H". The list by character must still hold one entry
        // for each of them, since the cmap needs them separately.
        const std::vector<unsigned int> glyphs(count, SourceGlyph('H'));
        ASSERT_EQ(
            collector->Append(chars.data(), chars.data(), count, glyphs.data(), count, nullptr, false, true), S_OK);
        // No writer is passed: the table is built in memory and read back through TableData.
        ZntEmbed::CEFont font(*collector, nullptr);
        const std::vector<ZntEmbed::CFFont::Glyph> byCharacter = ZntEmbed::OTFont::GlyphsByCharacter(*collector);
        ASSERT_EQ(byCharacter.size(), count);
        // A segment costs 8 bytes and one closing segment is added: 16 + 8189 * 8 = 65528 for 8188
        // characters. One more makes 65536, just past the largest value of a 16-bit length.
        EXPECT_EQ(font.BuildCmapTable(byCharacter), count == 8188 ? S_OK : E_FAIL) << count;
        if (count == 8188) {
            EXPECT_EQ(Be16(font.TableData().data() + 12 + 2), 65528);
        }
    }
}

TEST_F(CFFTest, CompositeOpenTypeFontNamesGlyphsByCharacter)
{
    const auto collector = Collect(u"\u6587\u4e2d\u0416", true);
    auto [hr, text] = Output([&](auto* writer) { return ZntEmbed::CEFont(*collector, writer).WriteFont(false, true); });
    ASSERT_EQ(hr, S_OK);
    Face written(s_Library, DecodeOpenType(text));
    ASSERT_TRUE(written.IsOpen());
    // Sorted by character, the reverse of the order in which the text was collected, with the
    // codes in lowercase hex.
    const char* names[] = {".notdef", "uni0416", "uni4e2d", "uni6587"};
    ASSERT_EQ(written.Get()->num_glyphs, 4);
    for (FT_UInt glyph = 0; glyph < 4; ++glyph) {
        char name[64] = {};
        ASSERT_EQ(FT_Get_Glyph_Name(written.Get(), glyph, name, sizeof name), 0);
        EXPECT_STREQ(name, names[glyph]);
    }
    ExpectSameGlyph(m_pSource->Get(), SourceGlyph(u'\u0416'), written.Get(), 1);
}

// Output types 64 and 65 through the embedder's interface.
TEST_F(CFFTest, EmbedderWritesBothForms)
{
    Kw::ComPtr<IZNTEmbedFont> embedder;
    ASSERT_EQ(Kw::CreateObject<ZNTEmbedFont>(embedder.Put()), S_OK);
    // Embed is called on the implementing class, while the settings go through the interface; both
    // refer to the same object.
    auto* object = static_cast<ZNTEmbedFont*>(embedder.Get());
    ASSERT_EQ(embedder->put_EmbedType(tovuZNTFontEmbedTypeSubset), S_OK);
    const unsigned int h[] = {SourceGlyph('H')};
    for (const auto type : {tovuZNTFontTypeCFF, tovuZNTFontTypeOpenTypeCFF}) {
        ASSERT_EQ(embedder->put_FontType(type), S_OK);
        // Each round takes a new collector, because Embed changes the one it is given: afterwards
        // it reports that its font is embedded.
        CFontInfoCollector collector;
        ASSERT_TRUE(collector.Initialize(&m_Font, false, true));
        ASSERT_EQ(collector.Append(u"H", u"H", 1, h, 1, nullptr, false, true), S_OK);
        auto [hr, bytes] = Output([&](auto* writer) { return object->Embed(writer, &collector); });
        ASSERT_EQ(hr, S_OK) << type;
        EXPECT_TRUE(collector.IsFontEmbededToStream());
        // The CFF form still has its two closing bytes to lose, while the OpenType form is text
        // that must be decoded first.
        if (type == tovuZNTFontTypeCFF)
            bytes.resize(bytes.size() - 2);
        Face written(s_Library, type == tovuZNTFontTypeCFF ? bytes : DecodeOpenType(bytes));
        ASSERT_TRUE(written.IsOpen()) << type;
        ExpectSameGlyph(m_pSource->Get(), h[0], written.Get(), 1);
    }
}

} // namespace
} // namespace test
