// What the tests of the PostScript and SVG writers share: the font engine started
// once per suite, collections of a text in an installed font, outside programs
// (Ghostscript, t1utils) run over our output, and FreeType's rendering as the judge
// of the glyphs drawn.
#pragma once

#include "SfntFixture.h"

#include <fontembed/FontInfoCollector.h>

#include <ZNTFontEngine/MappedFont.h>

#include <string>

namespace test {

// The standard output (and error) of a shell command.
std::string RunCommand(const std::string& command);
// Ghostscript run over a program without display, its output.
std::string RunGhostscript(const std::string& program);
// A file of the bytes in a fresh temporary folder, removed with the object.
class TemporaryFile
{
public:
    TemporaryFile(const std::string& name, const std::string& bytes);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Folder, m_Path;
};

// How far two glyphs' renderings at ppem pixels differ: the coverage that one has
// and the other lacks, over the coverage of the first (0 for the same drawing).
double CoverageDifference(FT_Face a, FT_UInt glyphA, FT_Face b, FT_UInt glyphB, int ppem = 200);

class EngineFontTest : public SfntTest
{
protected:
    // A font file installed for this process, mapped through a description that
    // holds it (so that no other face of its family is taken for it).
    struct Installed
    {
        explicit Installed(const std::string& path);
        ~Installed();
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;
        ZNTCacheFontDescriptor* font = nullptr;
        MappedFont mapped;
    };

    static void SetUpTestSuite();
    static void TearDownTestSuite();

    // The installed face of the family and style, mapped at 12 units.
    static MappedFont Map(const char16_t* family, const char16_t* style);
    // Records every character of text with the glyph the font maps it to.
    static void Collect(ZntEmbed::CFontInfoCollector& collector, const MappedFont& font, std::u16string_view text,
        bool detectComposite = false);
};

} // namespace test
