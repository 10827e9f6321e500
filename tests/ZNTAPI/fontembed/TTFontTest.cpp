/*
 * Builds subset fonts from DejaVu Sans in memory and reads them back, both through FreeType and
 * byte by byte, to check what TTFont writes. A source feeds TTFont, which writes through a
 * buffering writer into a memory stream, and the tests inspect that stream's bytes. Subsetting
 * takes four steps in a fixed order: collect glyphs, build 'loca', read glyph data, write the
 * font. The malformed inputs are made by patching single big-endian fields in a copy of the font
 * or by cutting the file short, and must end in E_FAIL. The glyph directory test skips the four
 * steps and writes a fixed table list instead.
 */
#include "SfntFixture.h"

#include FT_TRUETYPE_TABLES_H

#include <fontembed/TTFont.h>

#include <MemoryStream.h>

#include <KwCore/ComObject.h>

#include <functional>

namespace test {
namespace {

using ZntEmbed::MemorySfntSource;
using ZntEmbed::TTFont;

// Positions matter: the tests take the glyph of H from index 0 and the composite e acute from
// index 2, and pair kSample[i] with the glyph at i.
constexpr std::u32string_view kSample = U"HS\u00e9 \u0221";

struct SubsetResult
{
    // Stays E_FAIL when no writer could be created, so that case also reads as a failed subset.
    HRESULT status = E_FAIL;
    std::vector<std::uint8_t> bytes;
    // The glyphs TTFont collected, in its own order and with any repeats still visible.
    std::vector<std::uint32_t> set;
};

// Runs the four steps in the order TTFont needs, each only if the one before succeeded, so the
// status is that of the first step to fail. Bytes and glyph set are filled in after a failure too
// and may then be partial.
SubsetResult Subset(const ZntEmbed::SfntSource& source, std::span<const std::uint32_t> glyphs, bool omitCmap)
{
    SubsetResult result;
    auto stream = Kw::MakeObject<MemoryStream>(std::vector<std::uint8_t>{});
    auto writer = Pixoria::BufferingDataWriter::Create(stream.Get());
    if (!writer)
        return result;
    TTFont font(source, writer.get());
    font.SetOmitCmap(omitCmap);
    result.status = font.CollectGlyphs(glyphs, false);
    if (SUCCEEDED(result.status))
        result.status = font.BuildLocaTable();
    if (SUCCEEDED(result.status))
        result.status = font.ReadGlyphData();
    if (SUCCEEDED(result.status))
        result.status = font.WriteSubsetFont();
    // No flush is called here, so a successful WriteSubsetFont must already have put all its bytes
    // into the stream. ADD_FAILURE marks the test as failed but lets it go on.
    if (SUCCEEDED(result.status) && font.BytesWritten() != stream->Bytes().size())
        ADD_FAILURE() << "bytes written " << font.BytesWritten() << ", stream " << stream->Bytes().size();
    result.bytes = stream->Bytes();
    result.set.assign(font.GlyphSet().begin(), font.GlyphSet().end());
    return result;
}

// The long-format 'loca' entry of glyph in an sfnt.
std::uint8_t* LocaEntry(std::vector<std::uint8_t>& sfnt, std::uint32_t glyph)
{
    // Long entries are four-byte offsets into 'glyf', and glyph g ends where entry g + 1 begins.
    // Moving entry g + 1 therefore changes the length of g. The pointer is good only until the
    // vector reallocates.
    return sfnt.data() + TableOf(sfnt, "loca") + 4 * glyph;
}

// The data of glyph in 'glyf', by the long-format 'loca'.
std::uint8_t* GlyphData(std::vector<std::uint8_t>& sfnt, std::uint32_t glyph)
{
    return sfnt.data() + TableOf(sfnt, "glyf") + Be32(LocaEntry(sfnt, glyph));
}

class TTFontTest : public SfntTest
{
protected:
    // A fatal failure here keeps the test body from running, so no test patches a 'loca' of the
    // wrong width.
    void SetUp() override
    {
        Face source(s_Library, s_DejaVu);
        ASSERT_TRUE(source.IsOpen());
        // The table belongs to the face: it is not freed here and must not be used after source is
        // gone.
        TT_Header* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(source.Get(), FT_SFNT_HEAD));
        ASSERT_NE(head, nullptr);
        // The edits below address the long 'loca' of DejaVu Sans.
        ASSERT_EQ(head->Index_To_Loc_Format, 1);
    }

    // Every glyph of the subset is the source's glyph when kept, else empty.
    void ExpectSubsetOf(const Face& source, const Face& subset, const std::set<FT_UInt>& kept)
    {
        // Subsetting keeps glyph ids, so both fonts have the same count and one index addresses
        // the same glyph in each. A failed ASSERT leaves only this helper; the calling test
        // continues.
        ASSERT_EQ(subset.Get()->num_glyphs, source.Get()->num_glyphs);
        for (FT_UInt glyph = 0; glyph < FT_UInt(source.Get()->num_glyphs); ++glyph) {
            const GlyphShape shape = subset.Shape(glyph);
            if (kept.count(glyph)) {
                EXPECT_EQ(shape, source.Shape(glyph)) << "glyph " << glyph;
                // Component ids can be compared directly because subsetting does not renumber
                // glyphs.
                EXPECT_EQ(subset.Components(glyph), source.Components(glyph)) << "glyph " << glyph;
            } else {
                EXPECT_TRUE(shape.points.empty()) << "glyph " << glyph << " should be empty";
            }
        }
    }
};

TEST_F(TTFontTest, SubsetKeepsCollectedGlyphsWithTheirComponentsAndEmptiesTheRest)
{
    const std::vector<std::uint32_t> glyphs = GlyphsOf(kSample);
    std::vector<std::uint32_t> asked = glyphs;
    asked.push_back(glyphs[0]); // repeats count once
    const MemorySfntSource source(s_DejaVu);
    Face sourceFace(s_Library, s_DejaVu);
    const std::vector<FT_UInt> wanted(glyphs.begin(), glyphs.end());
    const std::set<FT_UInt> closure = sourceFace.Closure(wanted);
    // Five characters need a closure of at least seven glyphs. Without components that nobody
    // asked for, the test would not show that they are collected.
    ASSERT_GT(closure.size(), glyphs.size() + 1) << "the sample should hold a composite";

    for (const bool omitCmap : {false, true}) {
        SCOPED_TRACE(omitCmap ? "without cmap" : "with cmap");
        const SubsetResult result = Subset(source, asked, omitCmap);
        ASSERT_EQ(result.status, S_OK);
        EXPECT_EQ(std::set<FT_UInt>(result.set.begin(), result.set.end()), closure);
        // The comparison above goes through a std::set, which would hide repeats; the equal size
        // shows that the collected list has none.
        EXPECT_EQ(result.set.size(), closure.size());
        Face subset(s_Library, result.bytes);
        ASSERT_TRUE(subset.IsOpen());
        ExpectSubsetOf(sourceFace, subset, closure);
        // Emptied glyphs must also give up their bytes: a font that kept all of 'glyf' would fail
        // here.
        EXPECT_LT(result.bytes.size(), s_DejaVu.size() / 2);

        // The table count is the 16-bit field at byte 4 of an sfnt. Leaving out 'cmap' removes
        // exactly one directory record, and no other table may go missing.
        const std::uint16_t sourceTables = Be16(s_DejaVu.data() + 4);
        EXPECT_EQ(Be16(result.bytes.data() + 4), sourceTables - (omitCmap ? 1 : 0));
        EXPECT_EQ(subset.Table(FT_MAKE_TAG('c', 'm', 'a', 'p')).empty(), omitCmap);
        if (!omitCmap) {
            for (std::size_t i = 0; i < glyphs.size(); ++i)
                EXPECT_EQ(FT_Get_Char_Index(subset.Get(), kSample[i]), glyphs[i]);
        }
        // Tables that are copied are the source's bytes.
        for (const FT_ULong tag : {FT_MAKE_TAG('h', 'm', 't', 'x'), FT_MAKE_TAG('h', 'e', 'a', 'd'),
                 FT_MAKE_TAG('p', 'o', 's', 't'), FT_MAKE_TAG('G', 'S', 'U', 'B')})
            EXPECT_EQ(subset.Table(tag), sourceFace.Table(tag));
        // A directory of 2^k records has these search fields, whatever the count.
        const std::uint16_t count = Be16(result.bytes.data() + 4);
        // The search range is 16 times the largest power of two that fits the count. With 19
        // tables, range doubles from 16 to 256 and stops, as 512 exceeds 304; the last field is
        // then 304 - 256 = 48.
        std::uint16_t range = 16;
        while (range * 2 <= 16 * count)
            range *= 2;
        EXPECT_EQ(Be16(result.bytes.data() + 6), range);
        EXPECT_EQ(Be16(result.bytes.data() + 10), 16 * count - range);
    }
}

TEST_F(TTFontTest, CollectionFaceIsSubsetFromItsOwnDirectory)
{
    // A collection of two faces that share one directory: the header, then DejaVu
    // Sans with its table offsets moved by the header's 20 bytes.
    std::vector<std::uint8_t> collection{'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 20, 0, 0, 0, 20};
    collection.insert(collection.end(), s_DejaVu.begin(), s_DejaVu.end());
    const std::uint16_t tables = Be16(s_DejaVu.data() + 4);
    for (std::size_t i = 0; i < tables; ++i) {
        // Skips the 20-byte collection header, the 12-byte directory header and i records of 16
        // bytes, then 8 bytes of tag and checksum. For record 1 that is byte 56. Offsets in a
        // collection count from the start of the file, hence the added 20; lengths and checksums
        // stay.
        std::uint8_t* offset = collection.data() + 20 + 12 + 16 * i + 8;
        SetBe32(offset, Be32(offset) + 20);
    }
    const std::vector<std::uint32_t> glyphs = GlyphsOf(kSample);
    Face sourceFace(s_Library, s_DejaVu);
    const std::vector<FT_UInt> wanted(glyphs.begin(), glyphs.end());

    // Index 1 is the second face. The result is a plain font with one directory, which FreeType
    // opens like any other.
    const SubsetResult second = Subset(MemorySfntSource(collection, 1), glyphs, false);
    ASSERT_EQ(second.status, S_OK);
    Face subset(s_Library, second.bytes);
    ASSERT_TRUE(subset.IsOpen());
    ExpectSubsetOf(sourceFace, subset, sourceFace.Closure(wanted));

    // Indices start at 0, so 2 is one past the last of the two faces.
    EXPECT_EQ(Subset(MemorySfntSource(collection, 2), glyphs, false).status, E_FAIL);
}

// Tables come from the whole font, the file itself is cut short: the directory that
// the subset copies from leaves the file.
class CutFileSource final : public ZntEmbed::SfntSource
{
public:
    // length must not exceed the size of font, as it is added to the begin iterator.
    CutFileSource(const std::vector<std::uint8_t>& font, std::size_t length)
        : m_Tables(font)
        , m_File(std::vector<std::uint8_t>(font.begin(), font.begin() + length))
    { }
    HRESULT GetFontData(std::uint32_t tag, std::uint32_t offset, void* buffer, std::uint32_t* size) const override
    {
        // Tag 0 asks for the file itself, which is the cut copy; any other tag names a table and
        // is answered from the whole font.
        return (tag == 0 ? m_File : m_Tables).GetFontData(tag, offset, buffer, size);
    }
    std::uint32_t FaceCount() const override { return 1; }
    std::uint32_t FaceIndex() const override { return 0; }

private:
    MemorySfntSource m_Tables, m_File;
};

TEST_F(TTFontTest, HostileSourceTablesAreRefused)
{
    const std::vector<std::uint32_t> glyphs = GlyphsOf(kSample);
    const std::uint32_t h = glyphs[0];
    const std::uint32_t eAcute = glyphs[2];
    {
        Face face(s_Library, s_DejaVu);
        ASSERT_FALSE(face.Components(eAcute).empty()) << "e acute should be composite";
    }
    const std::size_t fileSize = s_DejaVu.size();
    // Record fields are the offset at byte 8 and the length at byte 12. A 'loca' of 8 bytes holds
    // just two long entries. In a composite glyph, 10 header bytes and 2 flag bytes come before
    // the first component id, so byte 12 is where that id is overwritten, and a glyph cut to 12
    // bytes ends just before it. The moved 'post' has only 8 bytes left before the end of the
    // file.
    const struct
    {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> edit;
    } cases[] = {
        {"loca running backwards", [&](auto& f) { SetBe32(LocaEntry(f, h + 1), Be32(LocaEntry(f, h)) - 4); }},
        {"loca beyond glyf",
            [&](auto& f) { SetBe32(LocaEntry(f, h + 1), Be32(f.data() + RecordOf(f, "glyf") + 12) + 4); }},
        {"loca shorter than the glyph count", [&](auto& f) { SetBe32(f.data() + RecordOf(f, "loca") + 12, 8); }},
        {"component naming itself", [&](auto& f) { SetBe16(GlyphData(f, eAcute) + 12, std::uint16_t(eAcute)); }},
        {"component naming a glyph the font lacks", [&](auto& f) { SetBe16(GlyphData(f, eAcute) + 12, 0xFFFF); }},
        {"component record leaving its glyph",
            [&](auto& f) { SetBe32(LocaEntry(f, eAcute + 1), Be32(LocaEntry(f, eAcute)) + 12); }},
        {"table beyond the file",
            [&](auto& f) { SetBe32(f.data() + RecordOf(f, "post") + 8, std::uint32_t(fileSize - 8)); }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so that one edit cannot cause the failure of the next.
        std::vector<std::uint8_t> font = s_DejaVu;
        c.edit(font);
        EXPECT_EQ(Subset(MemorySfntSource(font), glyphs, false).status, E_FAIL) << c.name;
    }
    // Six bytes end inside the 12-byte directory header; 60 bytes hold the header and three
    // records, fewer than the header announces.
    for (const std::size_t length : {std::size_t(6), std::size_t(12 + 16 * 3)})
        EXPECT_EQ(Subset(CutFileSource(s_DejaVu, length), glyphs, false).status, E_FAIL)
            << "directory beyond a file of " << length << " bytes";
}

// The table set of a Type 42 font: the listed tables as the source has them, in list
// order, with an empty glyph directory record last.
TEST_F(TTFontTest, GlyphDirectoryTableSet)
{
    Face sourceFace(s_Library, s_DejaVu);
    std::vector<std::uint8_t> withoutFpgm = s_DejaVu;
    // Changing the last tag letter makes a lookup of 'fpgm' miss while the directory keeps its
    // size and the other tables stay in place.
    withoutFpgm[RecordOf(withoutFpgm, "fpgm") + 3] = 'X';
    for (const bool lacksFpgm : {false, true}) {
        SCOPED_TRACE(lacksFpgm ? "source without fpgm" : "whole source");
        const MemorySfntSource source(lacksFpgm ? withoutFpgm : s_DejaVu);
        auto stream = Kw::MakeObject<MemoryStream>(std::vector<std::uint8_t>{});
        auto writer = Pixoria::BufferingDataWriter::Create(stream.Get());
        TTFont font(source, writer.get());
        ASSERT_EQ(font.WriteSubsetFontWithGlyphDirectory(TTFont::Type42Tables()), S_OK);
        const std::vector<std::uint8_t>& out = stream->Bytes();

        // List order, not the sorted order of a usual directory: 'OS/2' follows 'prep'. A listed
        // table that the source lacks is left out and is no error.
        std::vector<std::string> expectedTags{"cvt ", "fpgm", "head", "hhea", "hmtx", "maxp", "prep", "OS/2", "gdir"};
        if (lacksFpgm)
            expectedTags.erase(expectedTags.begin() + 1);
        const std::uint16_t count = Be16(out.data() + 4);
        ASSERT_EQ(count, expectedTags.size());
        EXPECT_EQ(Be32(out.data()), Be32(s_DejaVu.data()));
        // Nine tables give range 128, selector 3 and a remainder of 144 - 128 = 16; eight give
        // 128, 3 and 0.
        std::uint16_t range = 16, selector = 0;
        while (range * 2 <= 16 * count) {
            range *= 2;
            ++selector;
        }
        EXPECT_EQ(Be16(out.data() + 6), range);
        EXPECT_EQ(Be16(out.data() + 8), selector);
        EXPECT_EQ(Be16(out.data() + 10), 16 * count - range);
        // Table data begins right after the directory, at byte 156 for nine records, and follows
        // record order without gaps.
        std::uint32_t next = 12 + 16 * count;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* record = out.data() + 12 + 16 * i;
            const std::string tag(record, record + 4);
            ASSERT_EQ(tag, expectedTags[i]);
            if (tag == "gdir") {
                // The OR is zero only if checksum, offset and length all are. The record has no
                // data, so next stays put.
                EXPECT_EQ(Be32(record + 4) | Be32(record + 8) | Be32(record + 12), 0u);
                continue;
            }
            const std::uint32_t offset = Be32(record + 8), length = Be32(record + 12);
            EXPECT_EQ(offset, next) << tag;
            const std::vector<std::uint8_t> expected = sourceFace.Table(FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]));
            ASSERT_LE(offset + length, out.size());
            EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + offset, out.begin() + offset + length), expected) << tag;
            std::vector<std::uint8_t> padded = expected;
            // Rounds up to a multiple of four, as checksums add whole 32-bit words: 54 bytes
            // become 56.
            padded.resize((padded.size() + 3) & ~std::size_t(3), 0);
            // The checksum of 'head' counts its adjustment field, bytes 8 to 11, as zero, although
            // the copied table keeps the source's value there.
            if (tag == "head")
                std::fill(padded.begin() + 8, padded.begin() + 12, 0);
            // Unsigned on purpose: the sum wraps modulo 2^32, as table checksums do.
            std::uint32_t sum = 0;
            for (std::size_t k = 0; k < padded.size(); k += 4)
                sum += Be32(padded.data() + k);
            EXPECT_EQ(Be32(record + 4), sum) << tag;
            next = offset + std::uint32_t(padded.size());
        }
        // The last table is padded too, and nothing follows it.
        EXPECT_EQ(out.size(), next);
    }
}

} // namespace
} // namespace test
