// What the embedding tests share: DejaVu Sans found through fontconfig, edits of
// sfnt bytes, and FreeType readings of glyphs and tables.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace test {

std::vector<std::uint8_t> ReadFile(const std::string& path);
// The file of DejaVu Sans as fontconfig matches it; the test fails when the match
// is another family.
std::string DejaVuSansPath();

std::uint32_t Be32(const std::uint8_t* p);
std::uint16_t Be16(const std::uint8_t* p);
void SetBe32(std::uint8_t* p, std::uint32_t v);
void SetBe16(std::uint8_t* p, std::uint16_t v);
// The byte offset of the directory record of tag in a plain sfnt; fails the test when absent.
std::size_t RecordOf(const std::vector<std::uint8_t>& sfnt, const char* tag);
// The offset of a table's data.
std::size_t TableOf(const std::vector<std::uint8_t>& sfnt, const char* tag);
std::vector<std::uint8_t> Base64Decode(const std::string& text);

struct GlyphShape
{
    std::vector<std::pair<FT_Pos, FT_Pos>> points; // x, y
    std::vector<char> tags;
    std::vector<short> contours;
    FT_Pos advance = 0;
    bool operator==(const GlyphShape&) const = default;
};

// A face of FreeType over bytes that it keeps.
class Face
{
public:
    Face(FT_Library library, std::vector<std::uint8_t> bytes, long index = 0);
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    bool IsOpen() const { return m_Face != nullptr; }
    FT_Face Get() const { return m_Face; }
    // The decomposed outline in font units.
    GlyphShape Shape(FT_UInt glyph) const;
    // The glyphs that a composite names directly; empty for a simple glyph.
    std::vector<FT_UInt> Components(FT_UInt glyph) const;
    // The glyphs with all their components, transitively, and glyph 0.
    std::set<FT_UInt> Closure(std::span<const FT_UInt> glyphs) const;
    // A table as FreeType reads it (tag 0: the whole sfnt); empty when absent.
    std::vector<std::uint8_t> Table(FT_ULong tag) const;

private:
    std::vector<std::uint8_t> m_Bytes;
    FT_Face m_Face = nullptr;
};

class SfntTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // The glyphs of text in DejaVu Sans, by its cmap.
    std::vector<std::uint32_t> GlyphsOf(std::u32string_view text) const;

    static FT_Library s_Library;
    static std::vector<std::uint8_t> s_DejaVu;
};

} // namespace test
