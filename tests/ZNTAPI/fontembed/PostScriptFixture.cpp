/*
 * Gives the font tests their outside help: shell commands and Ghostscript run over temporary
 * files, a FreeType rendering comparison, and fonts mapped through the engine. A test usually maps
 * or installs a font, lets Collect turn a text into records, writes a file from them and judges
 * the result with a program or by coverage. The engine lives for a whole suite, between
 * SetUpTestSuite and TearDownTestSuite, and fonts can be mapped only within that span.
 */
#include "PostScriptFixture.h"

#include <ZNTFontEngine/FontEngine.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace test {

// The exit status is dropped, so the text is the only result; errors are folded into it by the
// redirection.
std::string RunCommand(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

TemporaryFile::TemporaryFile(const std::string& name, const std::string& bytes)
{
    // The process id keeps parallel test programs apart, and the counter keeps the objects within
    // one program apart.
    static std::atomic<int> s_Count{0};
    m_Folder = (std::filesystem::temp_directory_path()
        / ("fontembed-" + std::to_string(::getpid()) + "-" + std::to_string(s_Count++)))
                   .string();
    std::filesystem::create_directories(m_Folder);
    m_Path = m_Folder + "/" + name;
    // The unnamed stream is closed at the end of this statement, so the bytes are written out
    // before another program is given the path.
    std::ofstream(m_Path, std::ios::binary) << bytes;
}

TemporaryFile::~TemporaryFile()
{
    // The overload with an error code does not throw, which a destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(m_Folder, ignored);
}

std::string RunGhostscript(const std::string& program)
{
    const TemporaryFile file("program.ps", program);
    return RunCommand("gs -q -dNODISPLAY -dNOSAFER -dBATCH -dNOPAUSE -dGridFitTT=0 " + file.Path());
}

double CoverageDifference(FT_Face a, FT_UInt glyphA, FT_Face b, FT_UInt glyphB, int ppem)
{
    // Coverage by pixel position relative to the pen.
    const auto render = [ppem](FT_Face face, FT_UInt glyph) {
        // A glyph that cannot be sized or loaded leaves this map empty and counts as a blank
        // drawing.
        std::map<std::pair<int, int>, int> coverage;
        if (FT_Set_Pixel_Sizes(face, 0, ppem) != 0
            || FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER) != 0)
            return coverage;
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned column = 0; column < bitmap.width; ++column)
                if (const int value = bitmap.buffer[row * bitmap.pitch + column])
                    coverage[{face->glyph->bitmap_left + int(column), face->glyph->bitmap_top - int(row)}] = value;
        return coverage;
    };
    auto first = render(a, glyphA);
    const auto second = render(b, glyphB);
    double total = 0, differing = 0;
    for (const auto& [at, value] : first)
        total += value;
    // A pixel that only the second drawing has starts at 0 here and turns negative, hence the
    // absolute value below. The total has to be summed before this loop changes the first map.
    for (const auto& [at, value] : second)
        first[at] -= value;
    for (const auto& [at, value] : first)
        differing += std::abs(value);
    // If the first drawing sums to 400 and the second lacks one pixel of 100, the answer is 0.25.
    // Against a blank first drawing it is 1, or 0 when both are blank.
    return total > 0 ? differing / total : (differing > 0 ? 1.0 : 0.0);
}

void EngineFontTest::SetUpTestSuite()
{
    SfntTest::SetUpTestSuite();
    ASSERT_EQ(ZNTFontEngine::InitializeTOVUFontEngine(), S_OK);
}

void EngineFontTest::TearDownTestSuite()
{
    ZNTFontEngine::UninitializeTOVUFontEngine();
    SfntTest::TearDownTestSuite();
}

EngineFontTest::Installed::Installed(const std::string& path)
{
    // Widens the path byte by byte, which holds for ASCII paths.
    const std::u16string file(path.begin(), path.end());
    EXPECT_EQ(ZNTFontEngine::InstallFontForTemporalUse(file.c_str(), nullptr, false, &font), S_OK);
    ZNTFontDescriptor descriptor;
    descriptor.SetRealizedFontRefSafe(font);
    descriptor.m_Size = descriptor.m_Width = 12.0;
    EXPECT_NE(ZNTFontEngine::MapFont(descriptor, 12.0, 12.0, &mapped), ZNTFontEngine::kNotMapped);
}

EngineFontTest::Installed::~Installed()
{
    // The mapping is let go first, so that it no longer refers to the font when that is
    // uninstalled and released. The pointer is null if the installation failed.
    mapped = MappedFont();
    if (font) {
        ZNTFontEngine::UninstallFontForTemporalUse(font);
        font->Release();
    }
}

MappedFont EngineFontTest::Map(const char16_t* family, const char16_t* style)
{
    ZNTFontDescriptor descriptor;
    descriptor.SetFamilyName(family);
    descriptor.SetStyleName(style);
    descriptor.m_Size = descriptor.m_Width = 12.0;
    MappedFont mapped;
    EXPECT_EQ(ZNTFontEngine::MapFont(descriptor, 12.0, 12.0, &mapped), ZNTFontEngine::kMapped);
    return mapped;
}

void EngineFontTest::Collect(
    ZntEmbed::CFontInfoCollector& collector, const MappedFont& font, std::u16string_view text, bool detectComposite)
{
    // Only the first call ties the collector to a font. Later calls add to the same records and so
    // must pass the same font.
    if (!collector.GetMappedFont().IsMapped()) {
        ASSERT_TRUE(collector.Initialize(&font, false, true));
    }
    std::vector<unsigned int> glyphs;
    // Maps one UTF-16 unit at a time, so the text must not contain surrogate pairs; tests append
    // those themselves.
    for (const char16_t c : text)
        glyphs.push_back(font.MapCharToGlyph(c));
    ASSERT_EQ(collector.Append(
                  text.data(), text.data(), text.size(), glyphs.data(), glyphs.size(), nullptr, detectComposite, true),
        S_OK);
}

} // namespace test
