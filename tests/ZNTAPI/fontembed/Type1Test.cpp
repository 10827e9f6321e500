#include "PostScriptFixture.h"

#include <fontembed/EmbedFont.h>
#include <fontembed/SfntSource.h>
#include <fontembed/Type1.h>

#include <MemoryStream.h>

#include <ZNTFontEngine/FontEngine.h>

#include <KwCore/ComObject.h>

#include FT_BBOX_H
#include FT_MULTIPLE_MASTERS_H

#include <map>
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

// A charstring as t1disasm prints it: the lines between "/name {" (or, for a
// subroutine, "dup number {") and "}".
std::string CharStringText(const std::string& disassembled, const std::string& name, bool subroutine = false)
{
    const std::string opening = (subroutine ? "\ndup " : "\n/") + name + " {\n";
    const std::size_t start = disassembled.find(opening);
    if (start == std::string::npos)
        return {};
    const std::size_t body = start + opening.size();
    return disassembled.substr(body, disassembled.find('}', body) - body);
}

// The numbers of a Private list such as "/BlueValues [-23 0 524 539]".
std::vector<int> ListValues(const std::string& disassembled, const std::string& name)
{
    const std::size_t at = disassembled.find("/" + name + " [");
    if (at == std::string::npos)
        return {};
    std::istringstream values(disassembled.substr(at + name.size() + 3));
    std::vector<int> numbers;
    for (int value = 0; values >> value;)
        numbers.push_back(value);
    return numbers;
}

class Type1Test : public EngineFontTest
{ };

// Reads the program with FreeType and fontTools and compares each character's glyph
// with the source face's.
void ExpectSourceGlyphs(FT_Library library, FT_Face source, const Program& program, std::u16string_view text)
{
    Face ours(library, WithoutLeadingLineBreak(program.text));
    ASSERT_TRUE(ours.IsOpen());
    const FT_Long glyphCount = FT_Long(text.size() + 1);
    EXPECT_EQ(ours.Get()->num_glyphs, glyphCount) << ".notdef and one glyph a character";
    const double scale = 1000.0 / source->units_per_EM;

    // fontTools reads the program too (with the line breaks made plain) and draws
    // each glyph into a bounds pen: "name advance xMin yMin xMax yMax" a line.
    std::string plain(program.text.begin() + 2, program.text.end());
    std::erase(plain, '\r');
    const TemporaryFile file("font.pfa", plain);
    std::istringstream drawn(RunCommand("/usr/bin/python3 -c \"import sys\n"
                                        "from fontTools.t1Lib import T1Font\n"
                                        "from fontTools.pens.boundsPen import BoundsPen\n"
                                        "font = T1Font(sys.argv[1]); font.parse()\n"
                                        "glyphs = font.getGlyphSet()\n"
                                        "for name in sorted(glyphs.keys()):\n"
                                        "    pen = BoundsPen(glyphs); glyphs[name].draw(pen)\n"
                                        "    print(name, glyphs[name].width, *(pen.bounds or (0, 0, 0, 0)))\n\" "
        + file.Path()));
    std::map<std::string, std::vector<double>> fromFontTools;
    for (std::string name; drawn >> name;) {
        std::vector<double>& values = fromFontTools[name];
        values.resize(5);
        for (double& value : values)
            ASSERT_TRUE(drawn >> value) << drawn.str();
    }
    EXPECT_EQ(fromFontTools.size(), std::size_t(glyphCount)) << drawn.str();

    for (const char16_t c : text) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << int(c));
        const FT_UInt glyph = FT_Get_Char_Index(source, c);
        const FT_UInt our = FT_Get_Name_Index(ours.Get(), std::to_string(glyph).c_str());
        ASSERT_NE(our, 0u);
        const FT_BBox expected = ExactBox(source, glyph);
        const FT_Pos advance = source->glyph->advance.x;
        const FT_BBox box = ExactBox(ours.Get(), our);
        EXPECT_NEAR(ours.Get()->glyph->advance.x, advance * scale, 1.0);
        if (c == u' ')
            continue;
        EXPECT_NEAR(box.xMin, expected.xMin * scale, 1.0);
        EXPECT_NEAR(box.yMin, expected.yMin * scale, 1.0);
        EXPECT_NEAR(box.xMax, expected.xMax * scale, 1.0);
        EXPECT_NEAR(box.yMax, expected.yMax * scale, 1.0);
        EXPECT_LT(CoverageDifference(source, glyph, ours.Get(), our), 0.02);
        const std::vector<double>& read = fromFontTools[std::to_string(glyph)];
        ASSERT_EQ(read.size(), 5u);
        EXPECT_NEAR(read[0], advance * scale, 1.0);
        // The bounds pen takes the curves' extremes, as FreeType's exact box does.
        EXPECT_NEAR(read[1], expected.xMin * scale, 1.0);
        EXPECT_NEAR(read[2], expected.yMin * scale, 1.0);
        EXPECT_NEAR(read[3], expected.xMax * scale, 1.0);
        EXPECT_NEAR(read[4], expected.yMax * scale, 1.0);
    }
}

// The glyphs as FreeType and fontTools read them back: advances and exact boxes
// within one unit of the source's in a 1000-unit em, and the same coverage when
// rendered. U+0221 starts its contour with a control point, and every glyph has a
// side bearing. A variable source gives the glyphs of its mapped instance, a CFF
// source its cubic outlines.
TEST_F(Type1Test, ReadersDrawTheSourceGlyphs)
{
    ZNTFontDescriptor heavy;
    heavy.SetFamilyName(u"Inter");
    heavy.SetStyleName(u"Regular");
    heavy.AddVar({-1, ZntEmbed::MakeTag('w', 'g', 'h', 't'), 800.0});
    MappedFont inter;
    ASSERT_NE(ZNTFontEngine::MapFont(heavy, 12, 12, &inter), ZNTFontEngine::kNotMapped);
    ASSERT_TRUE(inter.GetRealizedFont()->IsVariable());
    const Installed cff("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf");
    ASSERT_EQ(cff.font->GetFontType(), FontSourceType::OpenTypeCFF);
    const struct
    {
        MappedFont font;
        std::u16string text;
    } cases[] = {{Map(u"DejaVu Sans", u"Book"), u"HS\u00e9 \u0221"}, {inter, u"Hag"}, {cff.mapped, u"Sag"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.font.GetRealizedFont()->GetFilePath());
        ZntEmbed::CFontInfoCollector collector;
        Collect(collector, c.font, c.text);
        const Program program = WriteType1(collector);
        Face source(s_Library, ReadFile(c.font.GetRealizedFont()->GetFilePath()));
        std::vector<FT_Fixed> coordinates;
        for (const double value : c.font.GetCoordinates())
            coordinates.push_back(FT_Fixed(std::lround(value * 65536)));
        if (!coordinates.empty()) {
            ASSERT_EQ(FT_Set_Var_Design_Coordinates(source.Get(), FT_UInt(coordinates.size()), coordinates.data()), 0);
        }
        ExpectSourceGlyphs(s_Library, source.Get(), program, c.text);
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
    for (int i = 0; i < 1000; ++i)
        Collect(collector, font, u"abcabc");
    const Program program = WriteType1(collector);
    ZntEmbed::CFontInfoCollector once;
    Collect(once, font, u"abc");
    EXPECT_EQ(WriteType1(once).text, program.text) << "text drawn often costs no more than text drawn once";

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
    // Glyph entries print as "/name {" at the start of a line.
    int entries = 0;
    for (std::size_t at = disassembled.find("\n/"); at != std::string::npos; at = disassembled.find("\n/", at + 1)) {
        const std::size_t end = disassembled.find_first_of(" \n", at + 2);
        const std::string name = disassembled.substr(at + 2, end - at - 2);
        if (disassembled.compare(end, 3, " {\n") == 0
            && (name == ".notdef" || name.find_first_not_of("0123456789") == std::string::npos))
            ++entries;
    }
    EXPECT_EQ(entries, 4);
    EXPECT_NE(disassembled.find("hsbw"), std::string::npos);
    EXPECT_NE(disassembled.find("endchar"), std::string::npos);
}

// A Type 1 source keeps its own charstrings (hints included), its subroutines and
// its Private values; FreeType draws the same glyphs from both.
TEST_F(Type1Test, Type1SourceKeepsItsCharStringsAndHints)
{
    const std::string path = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
    const Installed installed(path);
    ASSERT_EQ(installed.mapped.GetRealizedFont(), installed.font);
    ASSERT_EQ(installed.font->GetFontType(), FontSourceType::Type1);
    ZntEmbed::CFontInfoCollector collector;
    Collect(collector, installed.mapped, u"Ab");
    const Program program = WriteType1(collector);

    const TemporaryFile ours("ours.pfa", std::string(program.text.begin() + 2, program.text.end()));
    const std::string disassembled = RunCommand("t1disasm " + ours.Path());
    const std::string original = RunCommand("t1disasm " + path);
    Face source(s_Library, ReadFile(path));
    Face copy(s_Library, WithoutLeadingLineBreak(program.text));
    ASSERT_TRUE(source.IsOpen());
    ASSERT_TRUE(copy.IsOpen());
    for (const char* name : {"A", "b"}) {
        SCOPED_TRACE(name);
        const FT_UInt glyph = FT_Get_Name_Index(source.Get(), name);
        const std::string text = CharStringText(original, name);
        ASSERT_NE(text.find("hstem"), std::string::npos) << "the source glyph has hints";
        EXPECT_EQ(CharStringText(disassembled, std::to_string(glyph)), text);
        const FT_UInt our = FT_Get_Name_Index(copy.Get(), std::to_string(glyph).c_str());
        ASSERT_NE(our, 0u);
        EXPECT_LT(CoverageDifference(source.Get(), glyph, copy.Get(), our), 0.005);
    }
    for (const char* list : {"BlueValues", "StemSnapH", "StemSnapV", "StdHW", "StdVW"}) {
        EXPECT_EQ(ListValues(disassembled, list), ListValues(original, list)) << list;
        EXPECT_FALSE(ListValues(original, list).empty()) << list;
    }
    EXPECT_EQ(ListValues(disassembled, "OtherBlues"), ListValues(original, "OtherBlues"));
    EXPECT_NE(disassembled.find("/BlueScale 0.039625 def"), std::string::npos);
    const std::size_t subrs = original.find("/Subrs ");
    ASSERT_NE(subrs, std::string::npos);
    const int count = std::stoi(original.substr(subrs + 7));
    EXPECT_NE(disassembled.find("/Subrs " + std::to_string(count) + " array"), std::string::npos);
    for (int subr = 0; subr < count; ++subr) {
        const std::string number = std::to_string(subr);
        EXPECT_FALSE(CharStringText(original, number, true).empty()) << subr;
        EXPECT_EQ(CharStringText(disassembled, number, true), CharStringText(original, number, true)) << subr;
    }
}

// A small Type 1 font in t1asm's text form: A, acute, Aacute built from them with
// seac and Aacute.alt with the seac in a subroutine, in the em that SCALE (the
// FontMatrix entry) gives.
constexpr std::string_view kSeacFont = R"(%!PS-AdobeFont-1.0: TestSeac 001.000
11 dict begin
/FontInfo 2 dict dup begin
/FullName (Test Seac) readonly def
/FamilyName (Test Seac) readonly def
end readonly def
/FontName /TestSeac def
/Encoding StandardEncoding def
/PaintType 0 def
/FontType 1 def
/FontMatrix [SCALE 0 0 SCALE 0 0] readonly def
/FontBBox {0 0 600 900} readonly def
currentdict end
currentfile eexec
dup /Private 8 dict dup begin
/RD{string currentfile exch readstring pop}executeonly def
/ND{noaccess def}executeonly def
/NP{noaccess put}executeonly def
/BlueValues [-10 0 700 710] def
/MinFeature{16 16}def
/password 5839 def
/Subrs 2 array
dup 0 {
	return
	} NP
dup 1 {
	0 150 0 65 194 seac
	} NP
ND
2 index /CharStrings 5 dict dup begin
/.notdef {
	0 500 hsbw
	endchar
	} ND
/A {
	0 600 hsbw
	0 0 rmoveto
	600 0 rlineto
	-300 700 rlineto
	closepath
	endchar
	} ND
/acute {
	0 300 hsbw
	100 750 rmoveto
	100 0 rlineto
	0 100 rlineto
	closepath
	endchar
	} ND
/Aacute {
	0 600 hsbw
	0 150 0 65 194 seac
	} ND
/Aacute.alt {
	0 600 hsbw
	1 callsubr
	} ND
end
end
readonly put
noaccess put
dup/FontName get exch definefont pop
mark currentfile closefile
)";

// A glyph built with seac names its parts by standard codes, which the renamed copy
// cannot resolve: it is drawn from its outline, and draws the base and the accent. A
// source whose em is not 1000 units is drawn from its outlines throughout, without the
// hints of its own units.
TEST_F(Type1Test, SeacGlyphsAndOtherEmsAreDrawnFromTheirOutlines)
{
    const struct
    {
        const char* scale;
        const char* blueValues;
    } cases[] = {{"0.001", "/BlueValues [-10 0 700 710 ]"}, {"0.0005", "/BlueValues [ ]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        std::string source(kSeacFont);
        for (std::size_t at; (at = source.find("SCALE")) != std::string::npos;)
            source.replace(at, 5, c.scale);
        const TemporaryFile text("seac.txt", source);
        const std::string path = text.Path() + ".pfa";
        RunCommand("t1asm -a " + text.Path() + " " + path);
        const Installed installed(path);
        ASSERT_EQ(installed.font->GetFontType(), FontSourceType::Type1);
        ZntEmbed::CFontInfoCollector collector;
        Collect(collector, installed.mapped, u"A\u00c1");
        Face original(s_Library, ReadFile(path));
        const unsigned int alternate[] = {FT_Get_Name_Index(original.Get(), const_cast<char*>("Aacute.alt"))};
        ASSERT_EQ(collector.Append(u"x", u"x", 1, alternate, 1, nullptr, false, true), S_OK);
        const Program program = WriteType1(collector);

        Face ours(s_Library, WithoutLeadingLineBreak(program.text));
        ASSERT_TRUE(ours.IsOpen());
        for (const char* name : {"A", "Aacute", "Aacute.alt"}) {
            const FT_UInt glyph = FT_Get_Name_Index(original.Get(), const_cast<char*>(name));
            ASSERT_NE(glyph, 0u) << name;
            const FT_UInt our = FT_Get_Name_Index(ours.Get(), std::to_string(glyph).c_str());
            ASSERT_NE(our, 0u) << name;
            EXPECT_LT(CoverageDifference(original.Get(), glyph, ours.Get(), our), 0.005) << name;
            ASSERT_EQ(FT_Load_Glyph(ours.Get(), our, FT_LOAD_NO_SCALE), 0);
            EXPECT_EQ(ours.Get()->glyph->advance.x, 600 * std::stod(c.scale) * 1000) << name;
        }
        ASSERT_EQ(
            installed.mapped.MapCharToGlyph(0xC1), FT_Get_Name_Index(original.Get(), const_cast<char*>("Aacute")));
        // The base alone would miss the accent's 100 by 100 square.
        EXPECT_GT(CoverageDifference(original.Get(), FT_Get_Name_Index(original.Get(), const_cast<char*>("Aacute")),
                      original.Get(), FT_Get_Name_Index(original.Get(), const_cast<char*>("A"))),
            0.02);

        const TemporaryFile written("ours.pfa", std::string(program.text.begin() + 2, program.text.end()));
        const std::string disassembled = RunCommand("t1disasm " + written.Path());
        // The source's subroutines are kept as they are; no glyph calls seac.
        const std::size_t charStrings = disassembled.find("/CharStrings");
        ASSERT_NE(charStrings, std::string::npos);
        EXPECT_EQ(disassembled.find("seac", charStrings), std::string::npos);
        EXPECT_EQ(disassembled.find("callsubr", charStrings), std::string::npos);
        EXPECT_NE(disassembled.find(c.blueValues), std::string::npos) << disassembled.substr(0, 1500);
    }
}

} // namespace
} // namespace test
