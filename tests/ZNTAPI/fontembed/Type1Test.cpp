#include "PostScriptFixture.h"

#include <fontembed/EmbedFont.h>
#include <fontembed/Type1.h>

#include <MemoryStream.h>

#include <ZNTFontEngine/FontEngine.h>

#include <KwCore/ComObject.h>

#include FT_BBOX_H

#include <regex>
#include <sstream>

namespace test {
namespace {

struct Program
{
    std::string text;
    std::uint64_t clearText = 0;
};

Program WriteType1(const ZntEmbed::CFontInfoCollector& collector, const ZntEmbed::Type0Descendant* descendant = nullptr)
{
    auto stream = Kw::MakeObject<MemoryStream>(std::vector<std::uint8_t>{});
    auto writer = Pixoria::BufferingDataWriter::Create(stream.Get());
    ZntEmbed::Type1Font type1(*writer, collector);
    EXPECT_EQ(type1.WriteType1Font(descendant), S_OK);
    EXPECT_EQ(writer->Flush(), S_OK);
    return {std::string(stream->Bytes().begin(), stream->Bytes().end()), type1.ClearTextLength()};
}

// FreeType reads a Type 1 font from its "%!" on.
std::vector<std::uint8_t> WithoutLeadingLineBreak(const std::string& program)
{
    EXPECT_EQ(program.substr(0, 4), "\r\n%!");
    return {program.begin() + 2, program.end()};
}

FT_BBox ExactBox(FT_Face face, FT_UInt glyph)
{
    FT_BBox box{};
    EXPECT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE), 0);
    FT_Outline_Get_BBox(&face->glyph->outline, &box);
    return box;
}

class Type1Test : public EngineFontTest
{ };

// The glyphs as FreeType reads them back: advances and exact boxes within one unit
// of the source's in a 1000-unit em, and the same coverage when rendered. U+0221
// starts its contour with a control point, and every glyph has a side bearing.
TEST_F(Type1Test, FreeTypeDrawsTheSourceGlyphs)
{
    const MappedFont font = Map(u"DejaVu Sans", u"Book");
    ZntEmbed::CFontInfoCollector collector;
    const std::u16string text = u"HS\u00e9 \u0221";
    Collect(collector, font, text);
    const Program program = WriteType1(collector);

    Face source(s_Library, s_DejaVu);
    Face ours(s_Library, WithoutLeadingLineBreak(program.text));
    ASSERT_TRUE(ours.IsOpen());
    ASSERT_TRUE(source.IsOpen());
    EXPECT_EQ(ours.Get()->num_glyphs, 6) << ".notdef and five glyphs";
    const double scale = 1000.0 / source.Get()->units_per_EM;
    for (const char16_t c : text) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << int(c));
        const FT_UInt glyph = FT_Get_Char_Index(source.Get(), c);
        const FT_UInt our = FT_Get_Name_Index(ours.Get(), std::to_string(glyph).c_str());
        ASSERT_NE(our, 0u);
        const FT_BBox expected = ExactBox(source.Get(), glyph);
        const FT_Pos advance = source.Get()->glyph->advance.x;
        const FT_BBox box = ExactBox(ours.Get(), our);
        EXPECT_NEAR(ours.Get()->glyph->advance.x, advance * scale, 1.0);
        if (c == u' ')
            continue;
        EXPECT_NEAR(box.xMin, expected.xMin * scale, 1.0);
        EXPECT_NEAR(box.yMin, expected.yMin * scale, 1.0);
        EXPECT_NEAR(box.xMax, expected.xMax * scale, 1.0);
        EXPECT_NEAR(box.yMax, expected.yMax * scale, 1.0);
        EXPECT_LT(CoverageDifference(source.Get(), glyph, ours.Get(), our), 0.02);
    }
}

// Ghostscript measures the font through its encoding: advances and boxes are the
// source's as FreeType reads them, and a record of "f" wins its code over the ffi
// ligature that was drawn first.
TEST_F(Type1Test, GhostscriptMeasuresTheSourceGlyphsByCode)
{
    const MappedFont font = Map(u"DejaVu Sans", u"Book");
    ZntEmbed::CFontInfoCollector collector;
    ASSERT_TRUE(collector.Initialize(&font, false, true));
    const unsigned int ligature[] = {font.MapCharToGlyph(0xFB03), 0xFFFF, 0xFFFF};
    ASSERT_EQ(collector.Append(u"ffi", u"ffi", 3, ligature, 3, nullptr, false, true), S_OK);
    Collect(collector, font, u"HS\u00e9office");
    const Program program = WriteType1(collector);

    const std::u16string name = collector.GetPostscriptName();
    const std::string characters = "HS\351ofi";
    std::ostringstream measure;
    measure << "/" << std::string(name.begin(), name.end()) << " findfont 1000 scalefont setfont\n";
    for (const char c : characters)
        measure << "newpath 0 0 moveto (\\" << std::oct << int(std::uint8_t(c)) << std::dec
                << ") dup stringwidth pop = false charpath flattenpath pathbbox 4 -1 roll = 3 -1 roll = exch = =\n";
    std::istringstream output(RunGhostscript(program.text + measure.str() + "count =\n"));

    Face source(s_Library, s_DejaVu);
    const double scale = 1000.0 / source.Get()->units_per_EM;
    for (const char c : characters) {
        SCOPED_TRACE(testing::Message() << "character " << int(std::uint8_t(c)));
        const FT_BBox box = ExactBox(source.Get(), FT_Get_Char_Index(source.Get(), std::uint8_t(c)));
        const double expected[] = {double(source.Get()->glyph->advance.x), double(box.xMin), double(box.yMin),
            double(box.xMax), double(box.yMax)};
        for (const double value : expected) {
            double measured = 0;
            ASSERT_TRUE(output >> measured) << output.str();
            EXPECT_NEAR(measured, value * scale, 1.0);
        }
    }
    int left = -1;
    ASSERT_TRUE(output >> left) << output.str();
    EXPECT_EQ(left, 0) << "operands left on the stack";
}

// The program's parts, read by t1disasm and counted: one CharStrings entry per glyph
// however often it was drawn, the standard subroutines, the trailer of 512 zeros and
// the clear-text length as the stream size.
TEST_F(Type1Test, ProgramPartsAsTheFormatDefinesThem)
{
    const MappedFont font = Map(u"DejaVu Sans", u"Book");
    ZntEmbed::CFontInfoCollector collector;
    for (int i = 0; i < 3; ++i)
        Collect(collector, font, u"abcabc");
    const Program program = WriteType1(collector);

    const std::size_t eexec = program.text.find("currentfile eexec\r\n");
    ASSERT_NE(eexec, std::string::npos);
    EXPECT_EQ(program.clearText, eexec + 19 - 2);
    EXPECT_EQ(program.text.find("%!FontType1-1.0 : "), 2u);
    EXPECT_NE(program.text.find("/FontMatrix [0.001 0 0 0.001 0 0] def"), std::string::npos);
    for (const char c : {'a', 'b', 'c'}) {
        const std::string entry
            = "dup " + std::to_string(int(c)) + " /" + std::to_string(font.MapCharToGlyph(c)) + " put\r\n";
        EXPECT_NE(program.text.find(entry), std::string::npos) << entry;
    }

    // 512 zeros after the hex part: a line of 41, eleven of 40 and one of 31.
    std::string trailer = "\n" + std::string(41, '0');
    for (int line = 0; line < 11; ++line)
        trailer += "\r\n" + std::string(40, '0');
    trailer += "\r\n" + std::string(31, '0') + "\r\ncleartomark\n\r\n";
    ASSERT_GT(program.text.size(), trailer.size());
    EXPECT_EQ(program.text.substr(program.text.size() - trailer.size()), trailer);

    const TemporaryFile file("font.pfa", std::string(program.text.begin() + 2, program.text.end()));
    const std::string disassembled = RunCommand("t1disasm " + file.Path());
    EXPECT_NE(disassembled.find("/CharStrings 4 dict dup begin"), std::string::npos) << disassembled;
    EXPECT_NE(disassembled.find("dup 0 {\n\t3 0 callothersubr\n\tpop\n\tpop\n\tsetcurrentpoint\n\treturn\n\t}"),
        std::string::npos)
        << disassembled;
    const std::regex glyph("\n/([0-9]+|\\.notdef) \\{");
    EXPECT_EQ(
        std::distance(std::sregex_iterator(disassembled.begin(), disassembled.end(), glyph), std::sregex_iterator()),
        4);
    EXPECT_NE(disassembled.find("hsbw"), std::string::npos);
    EXPECT_NE(disassembled.find("endchar"), std::string::npos);
}

} // namespace
} // namespace test
