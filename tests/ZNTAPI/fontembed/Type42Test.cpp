/*
 * Tests the Type 42 writer in two ways: by letting Ghostscript draw a generated font, and by
 * checking the layout of the hex strings it writes. In the first, the engine maps a font, a
 * collector gathers the glyphs used, Type42 writes PostScript into a memory stream, and
 * Ghostscript's measurements of that are compared with those of the font file. In the second,
 * WriteData is called directly, so the line and string limits show without any real font.
 */
#include "PostScriptFixture.h"

#include <fontembed/FontInfoCollector.h>
#include <fontembed/Type42.h>

#include <MemoryStream.h>

#include <ZNTFontEngine/FontEngine.h>

#include <KwCore/ComObject.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace test {
namespace {

class Type42Test : public SfntTest
{
protected:
    static void SetUpTestSuite()
    {
        SfntTest::SetUpTestSuite();
        ASSERT_EQ(ZNTFontEngine::InitializeTOVUFontEngine(), S_OK);
    }
    static void TearDownTestSuite()
    {
        // Undoes the set-up in reverse order, so the base fixture outlives the engine.
        ZNTFontEngine::UninitializeTOVUFontEngine();
        SfntTest::TearDownTestSuite();
    }
};

// Ghostscript draws the font: the advances and outline boxes of the source glyphs,
// by character code ("f" is f, not the ligature), with nothing left on the stack.
TEST_F(Type42Test, GhostscriptMeasuresTheSourceGlyphs)
{
    ZNTFontDescriptor descriptor;
    descriptor.SetFamilyName(u"DejaVu Sans");
    descriptor.SetStyleName(u"Book");
    descriptor.m_Size = descriptor.m_Width = 12.0;
    MappedFont mapped;
    ASSERT_EQ(ZNTFontEngine::MapFont(descriptor, 12.0, 12.0, &mapped), ZNTFontEngine::kMapped);
    Face source(s_Library, ReadFile(mapped.GetRealizedFont()->GetFilePath()));
    ASSERT_TRUE(source.IsOpen());

    // "office" with its ffi ligature twice, so that "f" must still draw f.
    const std::u16string text = u"HS\u00e9office";
    std::vector<unsigned int> glyphs;
    for (const char16_t c : text)
        glyphs.push_back(FT_Get_Char_Index(source.Get(), c));
    const unsigned int ffi = FT_Get_Char_Index(source.Get(), 0xFB03);
    ASSERT_NE(ffi, 0u);
    // One entry for each character of drawnText. The ligature sits at the first f of "ffi", and
    // the two characters it also covers get 0xFFFF, which keeps both arrays at ten entries; the
    // last one, glyphs[4], is a plain f.
    const unsigned int drawn[]
        = {glyphs[0], glyphs[1], glyphs[2], glyphs[3], ffi, 0xFFFF, 0xFFFF, glyphs[7], glyphs[8], glyphs[4]};
    const std::u16string drawnText = u"HS\u00e9officef";
    ZntEmbed::CFontInfoCollector collector;
    ASSERT_TRUE(collector.Initialize(&mapped, false, true));
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(collector.Append(drawnText.c_str(), drawnText.c_str(), drawnText.size(), drawn, std::size(drawn),
                      nullptr, false, true),
            S_OK);

    auto stream = Kw::MakeObject<MemoryStream>(std::vector<std::uint8_t>{});
    auto writer = Pixoria::BufferingDataWriter::Create(stream.Get());
    const ZntEmbed::EngineSfntSource sfnt(collector.GetMappedFont());
    ZntEmbed::Type42 type42(sfnt, writer.get(), collector);
    ASSERT_EQ(type42.WriteFont(), S_OK);
    // The stream is read with no Flush in between, so WriteFont has to have emptied the buffering
    // writer by the time it returns.
    const std::string font(stream->Bytes().begin(), stream->Bytes().end());
    EXPECT_EQ(font.find("<>"), std::string::npos) << "no empty string among data";

    // Ghostscript measures its own reading of the source file first, then ours.
    const std::string characters = "HS\351ofce";
    std::ostringstream measure;
    measure << "/DejaVuSans findfont 1000 scalefont setfont\n";
    // Each character prints five numbers: the advance, then the left, bottom, right and top of its
    // outline box. pathbbox leaves those four with the top uppermost, and the two rolls and the
    // exch print them from the left edge on.
    for (const char c : characters)
        measure << "newpath 0 0 moveto (\\" << std::oct << int(std::uint8_t(c)) << std::dec
                << ") dup stringwidth pop = false charpath pathbbox 4 -1 roll = 3 -1 roll = exch = =\n";
    // The measuring text runs before and after the written font. Each pass calls findfont anew, so
    // the second takes up a font defined in between under the same name; count then prints the
    // stack depth.
    const std::string program = "(" + mapped.GetRealizedFont()->GetFilePath() + ") (r) file .loadfont\n" + measure.str()
        + font + measure.str() + "count =\n";
    std::istringstream output(RunGhostscript(program));

    // Seven characters give 35 numbers a pass; i is not among them because only the ligature draws
    // it.
    const std::size_t values = 5 * characters.size();
    std::vector<double> fromSource(values), fromOurs(values);
    for (double& value : fromSource)
        ASSERT_TRUE(output >> value) << output.str();
    for (double& value : fromOurs)
        ASSERT_TRUE(output >> value) << output.str();
    // Converts font units to the size of 1000 set above: at 2048 units per em, an advance of 1024
    // becomes 500.
    const double scale = 1000.0 / source.Get()->units_per_EM;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "character " << int(std::uint8_t(characters[i])));
        const FT_UInt glyph = FT_Get_Char_Index(source.Get(), std::uint8_t(characters[i]));
        ASSERT_EQ(FT_Load_Glyph(source.Get(), glyph, FT_LOAD_NO_SCALE), 0);
        EXPECT_NEAR(fromOurs[5 * i], source.Get()->glyph->advance.x * scale, 0.5) << "advance";
        for (std::size_t k = 0; k < 5; ++k)
            EXPECT_NEAR(fromOurs[5 * i + k], fromSource[5 * i + k], 0.5) << "value " << k;
        EXPECT_GT(fromOurs[5 * i + 4], fromOurs[5 * i + 2]) << "an outline was drawn";
    }
    int left = -1;
    ASSERT_TRUE(output >> left) << output.str();
    EXPECT_EQ(left, 0) << "operands left on the stack";
}

// Hex strings: 36 bytes a line, at most 65534 bytes a string, each full string
// ended by a pad byte.
TEST(Type42Strings, LinesAndStringLimits)
{
    const ZntEmbed::MemorySfntSource source(std::vector<std::uint8_t>{});
    ZntEmbed::CFontInfoCollector collector;
    const auto hex = [&](std::size_t count, std::size_t calls) {
        auto stream = Kw::MakeObject<MemoryStream>(std::vector<std::uint8_t>{});
        auto writer = Pixoria::BufferingDataWriter::Create(stream.Get());
        ZntEmbed::Type42 type42(source, writer.get(), collector);
        const std::vector<std::uint8_t> bytes(count, 0xAB);
        for (std::size_t i = 0; i < calls; ++i)
            EXPECT_EQ(type42.WriteData(*writer, bytes.data(), bytes.size(), true), S_OK);
        // A null pointer with no length writes "<>" if no string was begun and adds nothing to one
        // that is open.
        EXPECT_EQ(type42.WriteData(*writer, nullptr, 0, true), S_OK);
        EXPECT_EQ(writer->Flush(), S_OK);
        return std::string(stream->Bytes().begin(), stream->Bytes().end());
    };
    const auto digits = [](std::size_t bytes) {
        std::string text;
        for (std::size_t i = 0; i < bytes; ++i)
            text += "ab";
        return text;
    };
    EXPECT_EQ(hex(40, 1), "<" + digits(36) + "\n" + digits(4)) << "an open string takes no empty one";
    EXPECT_EQ(hex(0, 0), "<>");

    const std::string split = hex(70000, 1);
    const std::size_t cut = split.find("00><");
    ASSERT_NE(cut, std::string::npos);
    // One opening bracket, 131068 digits and 1820 line breaks, since a break precedes byte 36, 72
    // and so on up to 65520, counting from zero.
    EXPECT_EQ(cut, 1 + 2 * 65534 + 65533 / 36) << "the pad byte follows 65534 data bytes";
    EXPECT_EQ(split.find("00><", cut + 1), std::string::npos);
    // The pad byte is written as 00, so counting the letter a counts data bytes alone.
    std::size_t data = 0;
    for (const char c : split)
        data += (c == 'a');
    EXPECT_EQ(data, 70000u);

    // A string that becomes exactly full is closed; the next data open a new one.
    const std::string full = hex(65534, 2);
    EXPECT_NE(full.find("00>\r\n<"), std::string::npos);
}

} // namespace
} // namespace test
