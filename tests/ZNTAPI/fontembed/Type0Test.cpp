/*
 * Collects glyphs of DejaVu Sans, has Type0Font write them as a composite PostScript font and
 * checks the result as text and as drawn by Ghostscript. A CFontInfoCollector gathers the glyph
 * records; Type0Font splits them by the high byte of the glyph id into descendants and writes
 * those, then the composite font that refers to them. Expected measures come from FreeType on the
 * source font. The last test gives the outline writers a glyph id that the font lacks and checks
 * which error each returns.
 */
#include "PostScriptFixture.h"

#include <fontembed/SVGFont.h>
#include <fontembed/Type0.h>
#include <fontembed/Type1.h>

#include <MemoryStream.h>

#include <ZNTFontEmbed.h>

#include <KwCore/ComObject.h>

#include FT_BBOX_H

#include <sstream>

namespace test {
namespace {

// output selects the kind of descendant font. The flush comes before the stream is read, so that
// nothing is left in the writer's buffer. The EXPECTs do not stop, so after a failure the text may
// be incomplete.
std::string WriteType0(const ZntEmbed::CFontInfoCollector& collector, std::int32_t output)
{
    auto stream = Kw::MakeObject<MemoryStream>(std::vector<std::uint8_t>{});
    auto writer = Pixoria::BufferingDataWriter::Create(stream.Get());
    EXPECT_EQ(ZntEmbed::Type0Font(*writer, collector).WriteType0Font(output), S_OK);
    EXPECT_EQ(writer->Flush(), S_OK);
    return std::string(stream->Bytes().begin(), stream->Bytes().end());
}

class Type0Test : public EngineFontTest
{ };

// Descendants by the high byte of the glyph ids, in order of first use, each glyph
// once however many records name it.
TEST_F(Type0Test, DescendantsByHighByte)
{
    const MappedFont font = Map(u"DejaVu Sans", u"Book");
    ZntEmbed::CFontInfoCollector collector;
    ASSERT_TRUE(collector.Initialize(&font, true, true));
    // High bytes 1, 0, 1, 1: the descendant for 1 comes first because 0x123 is seen first, and the
    // second 0x123 adds nothing.
    const unsigned int glyphs[] = {0x123, 0x41, 0x145, 0x123};
    ASSERT_EQ(collector.Append(u"abcd", u"abcd", 4, glyphs, 4, nullptr, false, true), S_OK);
    const auto descendants = ZntEmbed::Type0Font::BuildDescendants(collector);
    ASSERT_EQ(descendants.size(), 2u);
    EXPECT_EQ(descendants[0].name, u"DejaVuSans_0001");
    EXPECT_EQ(descendants[0].index, 1);
    EXPECT_EQ(descendants[0].glyphIds, (std::vector<std::uint32_t>{0x123, 0x145}));
    EXPECT_EQ(descendants[1].name, u"DejaVuSans_0000");
    EXPECT_EQ(descendants[1].index, 0);
    EXPECT_EQ(descendants[1].glyphIds, (std::vector<std::uint32_t>{0x41}));

    // The vector slot is the descendant's high byte, not its place in the list. Glyph names are
    // decimal ids, so 0x123 is /291 and sits at code 0x23, which is 35.
    const std::string program = WriteType0(collector, tovuZNTFontTypeType1);
    EXPECT_NE(program.find("FDepVector 1 /DejaVuSans_0001 findfont put\r\n"), std::string::npos);
    EXPECT_NE(program.find("FDepVector 0 /DejaVuSans_0000 findfont put\r\n"), std::string::npos);
    EXPECT_NE(program.find("dup 35 /291 put\r\n"), std::string::npos) << "0x123 under its low byte";
    EXPECT_NE(program.find("currentdict end /DejaVuSans_Comp exch definefont pop\r\n\r\n"), std::string::npos);

    // CFF is no valid kind of descendant and is refused by the argument check.
    EXPECT_EQ(ZntEmbed::Type0Font(*Pixoria::BufferingDataWriter::Create(
                                      Kw::MakeObject<MemoryStream>(std::vector<std::uint8_t>{}).Get()),
                  collector)
                  .WriteType0Font(tovuZNTFontTypeCFF),
        E_INVALIDARG);
}

// Ghostscript draws Latin and Cyrillic through both kinds of descendants, with the
// consumer's NotDefFont defined first: advances and boxes of the source glyphs in a
// 1000-unit em, nothing left on the stack.
TEST_F(Type0Test, GhostscriptDrawsBothKinds)
{
    const MappedFont font = Map(u"DejaVu Sans", u"Book");
    ZntEmbed::CFontInfoCollector collector;
    const std::u16string text = u"HS\u00e9\u0414\u0436\u042f";
    // Collected twice so that the glyphs have repeated records; the count of descendants below
    // must not grow from it.
    Collect(collector, font, text, true);
    Collect(collector, font, text, true);
    ASSERT_TRUE(collector.IsFontComposite());

    Face source(s_Library, s_DejaVu);
    // Font units to a 1000-unit em: in an em of 2048, 1024 units become 500.
    const double scale = 1000.0 / source.Get()->units_per_EM;
    std::ostringstream measure;
    measure << "/DejaVuSans_Comp findfont 1000 scalefont setfont\n";
    std::vector<double> expected;
    std::set<unsigned> highBytes;
    for (const char16_t c : text) {
        const FT_UInt glyph = FT_Get_Char_Index(source.Get(), c);
        highBytes.insert(glyph >> 8);
        // Six characters and the terminator fit, as a glyph id has at most four hex digits. The
        // two-byte code is the glyph id itself: <0123> must reach character 0x23 of descendant 1.
        char code[8];
        std::snprintf(code, sizeof code, "<%04X>", glyph);
        // Prints five numbers in the order of expected. dup keeps the string for charpath, and pop
        // drops the vertical advance. pathbbox leaves xMin yMin xMax yMax; the rolls bring up
        // xMin, then yMin, and exch puts xMax before yMax. Each = consumes its operand, so the
        // stack ends empty.
        measure << "newpath 0 0 moveto " << code
                << " dup stringwidth pop = false charpath flattenpath pathbbox 4 -1 roll = 3 -1 roll = exch = =\n";
        FT_BBox box{};
        // Unscaled loading gives advance and outline in font units, which scale then converts.
        ASSERT_EQ(FT_Load_Glyph(source.Get(), glyph, FT_LOAD_NO_SCALE), 0);
        FT_Outline_Get_BBox(&source.Get()->glyph->outline, &box);
        for (const FT_Pos value : {source.Get()->glyph->advance.x, box.xMin, box.yMin, box.xMax, box.yMax})
            expected.push_back(value * scale);
    }
    ASSERT_GT(highBytes.size(), 1u) << "the text needs two descendants";

    for (const std::int32_t kind : {tovuZNTFontTypeType1, tovuZNTFontTypeType42}) {
        SCOPED_TRACE(kind);
        const std::string program = WriteType0(collector, kind);
        std::size_t lines = 0;
        // Counts the vector entries, one per descendant. The leading line break limits matches to
        // starts of lines.
        for (std::size_t at = program.find("\r\nFDepVector "); at != std::string::npos;
             at = program.find("\r\nFDepVector ", at + 1))
            ++lines;
        EXPECT_EQ(lines, highBytes.size());
        std::istringstream results(
            RunGhostscript("/NotDefFont /Courier findfont definefont pop\n" + program + measure.str() + "count =\n"));
        // Five values per character: i = 7 is yMin of the second one. Advances get the tight
        // tolerance, boxes a wider one that depends on the kind. Reading stops at the first output
        // that is not a number, and the message then shows all that Ghostscript printed.
        for (std::size_t i = 0; i < expected.size(); ++i) {
            double measured = 0;
            ASSERT_TRUE(results >> measured) << results.str();
            // Ghostscript draws TrueType outlines about 0.8 % smaller than FreeType
            // (its reading of the source file too); advances are exact.
            EXPECT_NEAR(measured, expected[i], i % 5 == 0 ? 0.5 : (kind == tovuZNTFontTypeType1 ? 1.0 : 8.0))
                << "character " << i / 5 << ", value " << i % 5;
        }
        // The last number is the operand count, printed after all the measures.
        int left = -1;
        ASSERT_TRUE(results >> left) << results.str();
        EXPECT_EQ(left, 0) << "operands left on the stack";
    }
}

// Glyph ids come from the host: one that the font lacks fails the writers that draw
// outlines with the font engine's answer, and nothing is read outside the font.
TEST_F(Type0Test, GlyphsTheFontLacksFailTheOutlineWriters)
{
    const MappedFont font = Map(u"DejaVu Sans", u"Book");
    ZntEmbed::CFontInfoCollector collector;
    ASSERT_TRUE(collector.Initialize(&font, false, true));
    const unsigned int glyphs[] = {43, 0xFFF0};
    // Append accepts the unknown id 0xFFF0, so the error has to come from the writers.
    ASSERT_EQ(collector.Append(u"Hx", u"Hx", 2, glyphs, 2, nullptr, false, true), S_OK);
    // Gives each writer its own empty stream and returns just its result; the output is dropped,
    // so no flush is needed.
    const auto write = [&](auto&& body) {
        auto stream = Kw::MakeObject<MemoryStream>(std::vector<std::uint8_t>{});
        auto writer = Pixoria::BufferingDataWriter::Create(stream.Get());
        return body(*writer);
    };
    EXPECT_EQ(
        write([&](auto& writer) { return ZntEmbed::Type1Font(writer, collector).WriteType1Font(); }), E_INVALIDARG);
    // The SVG writer answers with E_FAIL, unlike the Type 1 and Type 0 writers, which return
    // E_INVALIDARG.
    EXPECT_EQ(write([&](auto& writer) { return ZntEmbed::WriteSVGFont(&writer, &collector); }), E_FAIL);
    EXPECT_EQ(write([&](auto& writer) {
        return ZntEmbed::Type0Font(writer, collector).WriteType0Font(tovuZNTFontTypeType1);
    }),
        E_INVALIDARG);
}

} // namespace
} // namespace test
