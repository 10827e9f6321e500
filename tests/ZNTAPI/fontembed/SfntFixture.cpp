/*
 * Supplies the sfnt tests with a real font and the means to look inside it. The suite setup opens
 * FreeType once and reads DejaVu Sans, located through fontconfig, into shared bytes that tests
 * copy or parse. The big-endian helpers find and patch tables directly in such bytes, while Face
 * wraps FreeType's view of them and extracts outlines, components and tables for comparison. A
 * Face borrows the suite's library, so it must be gone before the suite is torn down.
 */
#include "SfntFixture.h"

#include FT_TRUETYPE_TABLES_H

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace test {

FT_Library SfntTest::s_Library = nullptr;
std::vector<std::uint8_t> SfntTest::s_DejaVu;

std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string DejaVuSansPath()
{
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans:style=Book"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string path;
    FcChar8* family = nullptr;
    FcChar8* file = nullptr;
    // Fontconfig answers with the nearest font when the one asked for is absent, so the family
    // name has to be compared. On a mismatch the path stays empty, which the suite setup reports.
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch
        && std::strcmp(reinterpret_cast<const char*>(family), "DejaVu Sans") == 0
        && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        path = reinterpret_cast<const char*>(file);
    // The file name belongs to the match and was copied into the path above, so the pattern can
    // now be freed.
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return path;
}

std::uint32_t Be32(const std::uint8_t* p)
{
    // The top byte is widened to unsigned first: 0x80 or more shifted by 24 would not fit a signed
    // int.
    return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
std::uint16_t Be16(const std::uint8_t* p)
{
    return std::uint16_t(p[0] << 8 | p[1]);
}
void SetBe32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (24 - 8 * i));
}
void SetBe16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}

std::size_t RecordOf(const std::vector<std::uint8_t>& sfnt, const char* tag)
{
    // The table count is at byte 4, and 16-byte records start at byte 12, each opening with its
    // four-letter tag. The second record is therefore at 28.
    const std::size_t count = Be16(sfnt.data() + 4);
    for (std::size_t i = 0; i < count; ++i)
        if (std::memcmp(sfnt.data() + 12 + 16 * i, tag, 4) == 0)
            return 12 + 16 * i;
    ADD_FAILURE() << "no table " << tag;
    return 0;
}

std::size_t TableOf(const std::vector<std::uint8_t>& sfnt, const char* tag)
{
    // A record holds tag, checksum, offset and length, four bytes each, so the table's offset is 8
    // bytes in.
    return Be32(sfnt.data() + RecordOf(sfnt, tag) + 8);
}

std::vector<std::uint8_t> Base64Decode(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const auto at = alphabet.find(c);
        if (at == std::string::npos)
            continue; // padding
        // Each character adds six bits, and a byte is taken once eight are waiting. "TQ==" brings
        // in 19 and 16, making 1232; shifted right by the 4 spare bits that is 77, the letter 'M'.
        // The spare bits at the end are dropped.
        bits = bits << 6 | std::uint32_t(at);
        if ((count += 6) >= 8) {
            count -= 8;
            out.push_back(std::uint8_t(bits >> count));
        }
    }
    return out;
}

Face::Face(FT_Library library, std::vector<std::uint8_t> bytes, long index)
    : m_Bytes(std::move(bytes))
{
    // FreeType does not copy the font data, so the bytes are kept as a member for as long as the
    // face is open.
    if (FT_New_Memory_Face(library, m_Bytes.data(), FT_Long(m_Bytes.size()), index, &m_Face) != 0)
        m_Face = nullptr;
}

Face::~Face()
{
    if (m_Face)
        FT_Done_Face(m_Face);
}

GlyphShape Face::Shape(FT_UInt glyph) const
{
    GlyphShape shape;
    if (FT_Load_Glyph(m_Face, glyph, FT_LOAD_NO_SCALE) != 0) {
        ADD_FAILURE() << "glyph " << glyph << " does not load";
        return shape;
    }
    // The slot is overwritten by the next load, so everything is copied out. Unscaled values are
    // whole font units and compare exactly between two faces, and composite glyphs arrive already
    // assembled from their components.
    const FT_Outline& outline = m_Face->glyph->outline;
    for (int i = 0; i < outline.n_points; ++i)
        shape.points.emplace_back(outline.points[i].x, outline.points[i].y);
    shape.tags.assign(outline.tags, outline.tags + outline.n_points);
    shape.contours.assign(outline.contours, outline.contours + outline.n_contours);
    shape.advance = m_Face->glyph->advance.x;
    return shape;
}

std::vector<FT_UInt> Face::Components(FT_UInt glyph) const
{
    std::vector<FT_UInt> components;
    // Without recursion FreeType leaves a composite as a list of its parts instead of one merged
    // outline. Simple glyphs, and those that do not load, give an empty list.
    if (FT_Load_Glyph(m_Face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE) != 0
        || m_Face->glyph->format != FT_GLYPH_FORMAT_COMPOSITE)
        return components;
    for (FT_UInt i = 0; i < m_Face->glyph->num_subglyphs; ++i) {
        FT_Int index = 0, arg1 = 0, arg2 = 0;
        FT_UInt flags = 0;
        FT_Matrix matrix;
        FT_Get_SubGlyph_Info(m_Face->glyph, i, &index, &flags, &arg1, &arg2, &matrix);
        components.push_back(FT_UInt(index));
    }
    return components;
}

std::set<FT_UInt> Face::Closure(std::span<const FT_UInt> glyphs) const
{
    std::set<FT_UInt> closure{0};
    std::vector<FT_UInt> pending(glyphs.begin(), glyphs.end());
    while (!pending.empty()) {
        const FT_UInt glyph = pending.back();
        pending.pop_back();
        // Skips glyphs already handled, which also ends any cycle. Glyph 0 is in the set from the
        // start and so never counts as new; the exception lets its components be followed when it
        // is asked for. If 5 is built from 7 and 8, asking for 5 gives {0, 5, 7, 8}.
        if (!closure.insert(glyph).second && glyph != 0)
            continue;
        for (const FT_UInt component : Components(glyph))
            if (!closure.count(component))
                pending.push_back(component);
    }
    return closure;
}

std::vector<std::uint8_t> Face::Table(FT_ULong tag) const
{
    FT_ULong size = 0;
    // The call without a buffer only asks for the length; the one below fills the bytes. A table
    // the font lacks gives an empty result.
    if (FT_Load_Sfnt_Table(m_Face, tag, 0, nullptr, &size) != 0)
        return {};
    std::vector<std::uint8_t> bytes(size);
    FT_Load_Sfnt_Table(m_Face, tag, 0, bytes.data(), &size);
    return bytes;
}

void SfntTest::SetUpTestSuite()
{
    ASSERT_EQ(FT_Init_FreeType(&s_Library), 0);
    const std::string path = DejaVuSansPath();
    ASSERT_FALSE(path.empty()) << "fontconfig does not find DejaVu Sans";
    s_DejaVu = ReadFile(path);
    // A file that could not be opened reads as empty, so the size is checked before tests depend
    // on the bytes.
    ASSERT_GT(s_DejaVu.size(), 100000u);
}

void SfntTest::TearDownTestSuite()
{
    // This also destroys any face still open, and closing such a face later would touch freed
    // memory.
    FT_Done_FreeType(s_Library);
    s_Library = nullptr;
}

std::vector<std::uint32_t> SfntTest::GlyphsOf(std::u32string_view text) const
{
    Face face(s_Library, s_DejaVu);
    std::vector<std::uint32_t> glyphs;
    for (const char32_t c : text) {
        const FT_UInt glyph = FT_Get_Char_Index(face.Get(), c);
        EXPECT_NE(glyph, 0u) << "DejaVu Sans lacks U+" << std::hex << std::uint32_t(c);
        // A missing character is reported but still adds its 0, so the result keeps one entry per
        // character in the order of the text.
        glyphs.push_back(glyph);
    }
    return glyphs;
}

} // namespace test
