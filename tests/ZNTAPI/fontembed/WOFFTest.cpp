/*
 * Checks the WOFF writer, encoder and decoder with FreeType, zlib and hand-made input. The large
 * test writes Base64 through WriteWoff, decodes it, lets FreeType unpack the result and compares
 * tables and glyph shapes with the source font. The others mainly call EncodeFromSfnt and
 * DecodeToSfnt directly: a two-table sfnt with known offsets covers storage, padding and
 * checksums, and damaged copies cover refusal.
 */
#include "SfntFixture.h"

#include <fontembed/WOFF.h>

#include <MemoryStream.h>

#include <KwCore/ComObject.h>

#include <zlib.h>

namespace test {
namespace {

using ZntEmbed::MemorySfntSource;
using ZntEmbed::WOFF;

// In a correct sfnt the words of the whole file add up to this, because checkSumAdjustment in head
// is chosen to make it so.
constexpr std::uint32_t kChecksumMagic = 0xB1B0AFBA;

// Adds big-endian words modulo 2^32, filling a short last word with zeros. The six bytes 8F 13 E2
// 77 5A C1 give 0x8F13E277 + 0x5AC10000 = 0xE9D4E277.
std::uint32_t WordSum(const std::vector<std::uint8_t>& bytes)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint8_t word[4] = {};
        for (std::size_t k = 0; k < 4 && i + k < bytes.size(); ++k)
            word[k] = bytes[i + k];
        sum += Be32(word);
    }
    return sum;
}

struct WoffResult
{
    HRESULT status = E_FAIL;
    std::string text;
};

// Runs body on a WOFF over a fresh stream. Flush follows only a successful body, yet the stream's
// bytes are kept either way, so a caller can see what a failed write let through. Without a writer
// the status stays E_FAIL.
template <class Body> WoffResult WriteWoff(const ZntEmbed::SfntSource& source, Body&& body)
{
    WoffResult result;
    auto stream = Kw::MakeObject<MemoryStream>(std::vector<std::uint8_t>{});
    auto writer = Pixoria::BufferingDataWriter::Create(stream.Get());
    if (!writer)
        return result;
    WOFF woff(source, writer.get());
    result.status = body(woff);
    if (SUCCEEDED(result.status))
        result.status = writer->Flush();
    result.text.assign(stream->Bytes().begin(), stream->Bytes().end());
    return result;
}

// The tags of an sfnt's directory.
std::vector<FT_ULong> TagsOf(const std::vector<std::uint8_t>& sfnt)
{
    std::vector<FT_ULong> tags;
    // The table count is at byte 4; the 16-byte records start at byte 12, each with its tag first.
    // The directory must be complete, as nothing here checks the size.
    for (std::size_t i = 0; i < Be16(sfnt.data() + 4); ++i)
        tags.push_back(Be32(sfnt.data() + 12 + 16 * i));
    return tags;
}

class WOFFTest : public SfntTest
{ };

// FreeType unpacks the WOFF into an sfnt of its own; its word sum shows whether the
// checksums and the head adjustment we wrote agree with the data.
TEST_F(WOFFTest, SubsetAndWholeFontOpenInFreeTypeWithTheSourceTables)
{
    const std::vector<std::uint32_t> glyphs = GlyphsOf(U"HS\u00e9 \u0221");
    const MemorySfntSource source(s_DejaVu);
    Face sourceFace(s_Library, s_DejaVu);
    const std::vector<FT_UInt> wanted(glyphs.begin(), glyphs.end());
    // Glyphs that must keep their outline in the subset; the others have to come out empty.
    const std::set<FT_UInt> kept = sourceFace.Closure(wanted);

    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "whole font" : "subset");
        const WoffResult result = WriteWoff(
            source, [&](WOFF& woff) { return whole ? woff.WriteWholeFont() : woff.WriteSubsetFont(glyphs); });
        ASSERT_EQ(result.status, S_OK);
        ASSERT_EQ(result.text.find_first_of("\r\n"), std::string::npos) << "Base64 on one line";
        const std::vector<std::uint8_t> bytes = Base64Decode(result.text);
        ASSERT_GE(bytes.size(), 44u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "wOFF");
        EXPECT_EQ(Be32(bytes.data() + 4), Be32(s_DejaVu.data()));
        EXPECT_EQ(Be32(bytes.data() + 8), bytes.size());
        if (whole) {
            EXPECT_LT(bytes.size(), s_DejaVu.size() * 3 / 4);
        }

        Face woffFace(s_Library, bytes);
        ASSERT_TRUE(woffFace.IsOpen());
        // Tag 0 fetches the whole sfnt that FreeType rebuilt, not one table.
        const std::vector<std::uint8_t> unpacked = woffFace.Table(0);
        ASSERT_FALSE(unpacked.empty());
        EXPECT_EQ(WordSum(unpacked), kChecksumMagic);
        EXPECT_EQ(Be32(bytes.data() + 16), unpacked.size()) << "totalSfntSize";
        EXPECT_EQ(TagsOf(unpacked), TagsOf(s_DejaVu));
        for (const FT_ULong tag : TagsOf(s_DejaVu)) {
            // A subset changes the outlines and their offsets, so these two tables are compared
            // only for the whole font; the glyph shapes below cover them in both cases.
            if (tag == FT_MAKE_TAG('l', 'o', 'c', 'a') || tag == FT_MAKE_TAG('g', 'l', 'y', 'f'))
                if (!whole)
                    continue;
            std::vector<std::uint8_t> expected = sourceFace.Table(tag), actual = woffFace.Table(tag);
            // The adjustment depends on the sum of the entire file, so a subset may differ here;
            // the word sum above has already covered it.
            if (tag == FT_MAKE_TAG('h', 'e', 'a', 'd'))
                for (std::size_t i = 8; i < 12; ++i) // checkSumAdjustment
                    expected[i] = actual[i] = 0;
            EXPECT_EQ(actual, expected) << "table " << std::hex << tag;
        }
        // A subset keeps the source's glyph numbers, so the full range is compared one to one.
        for (FT_UInt glyph = 0; glyph < FT_UInt(sourceFace.Get()->num_glyphs); ++glyph) {
            const GlyphShape shape = woffFace.Shape(glyph);
            if (whole || kept.count(glyph)) {
                EXPECT_EQ(shape, sourceFace.Shape(glyph)) << "glyph " << glyph;
            } else {
                EXPECT_TRUE(shape.points.empty()) << "glyph " << glyph;
            }
        }
    }
}

// Two tables: 100 zero bytes that shrink, and 6 bytes that do not, left unpadded at
// the end of the file.
std::vector<std::uint8_t> TwoTableSfnt()
{
    // The header's 12 bytes and two records of 16 put the first table at 44, its 100 bytes put the
    // second at 144, and the file ends at 150, which is no multiple of four.
    std::vector<std::uint8_t> sfnt(12 + 32 + 100 + 6, 0);
    SetBe32(sfnt.data(), 0x00010000);
    SetBe16(sfnt.data() + 4, 2);
    const std::uint8_t tail[6] = {0x8F, 0x13, 0xE2, 0x77, 0x5A, 0xC1};
    std::copy(std::begin(tail), std::end(tail), sfnt.begin() + 144);
    const struct
    {
        const char* tag;
        std::uint32_t offset, length, checksum;
    } records[] = {{"aaaa", 44, 100, 0}, {"zzzz", 144, 6, 0x8F13E277u + 0x5AC10000u}};
    for (std::size_t i = 0; i < 2; ++i) {
        std::uint8_t* r = sfnt.data() + 12 + 16 * i;
        std::copy(records[i].tag, records[i].tag + 4, r);
        SetBe32(r + 4, records[i].checksum);
        SetBe32(r + 8, records[i].offset);
        SetBe32(r + 12, records[i].length);
    }
    return sfnt;
}

TEST_F(WOFFTest, EncoderStoresWhatDoesNotShrinkAndSumsAnUnpaddedLastTable)
{
    const std::vector<std::uint8_t> sfnt = TwoTableSfnt();
    std::vector<std::uint8_t> woff;
    // Starts as true so that the encoder has to clear it.
    bool checksumsWrong = true;
    ASSERT_EQ(WOFF::EncodeFromSfnt(sfnt, woff, checksumsWrong), S_OK);
    EXPECT_FALSE(checksumsWrong);
    EXPECT_EQ(Be16(woff.data() + 12), 2);
    EXPECT_EQ(Be32(woff.data() + 16), 12u + 32 + 100 + 8) << "totalSfntSize";
    // The directory entries follow the 44-byte WOFF header, 20 bytes each: file offset at 4,
    // stored length at 8, original length at 12, checksum at 16.
    const std::uint8_t* zeros = woff.data() + 44;
    const std::uint8_t* tail = woff.data() + 64;
    EXPECT_LT(Be32(zeros + 8), 100u);
    EXPECT_EQ(Be32(tail + 8), 6u);
    EXPECT_EQ(Be32(tail + 16), 0x8F13E277u + 0x5AC10000u);
    // zlib inflates the stored form back to the table.
    std::vector<std::uint8_t> inflated(100);
    uLongf size = 100;
    ASSERT_EQ(uncompress(inflated.data(), &size, woff.data() + Be32(zeros + 4), Be32(zeros + 8)), Z_OK);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(inflated, std::vector<std::uint8_t>(100, 0));

    std::vector<std::uint8_t> decoded;
    ASSERT_EQ(WOFF::DecodeToSfnt(woff, decoded), S_OK);
    ASSERT_EQ(decoded.size(), 152u);
    // Compares the 106 table bytes and leaves out the two padding bytes that bring 150 up to 152.
    EXPECT_TRUE(std::equal(decoded.begin() + 44, decoded.end() - 2, sfnt.begin() + 44));

    // A wrong record checksum is noticed.
    std::vector<std::uint8_t> stale = sfnt;
    // Byte 32 is the top byte of the second record's checksum. The encoder still succeeds and
    // reports the mismatch through the flag alone.
    stale[12 + 16 + 4] ^= 1;
    ASSERT_EQ(WOFF::EncodeFromSfnt(stale, woff, checksumsWrong), S_OK);
    EXPECT_TRUE(checksumsWrong);
}

TEST_F(WOFFTest, MalformedInputIsRefused)
{
    std::vector<std::uint8_t> unsorted = s_DejaVu;
    // Swapping the first two records breaks the ascending order of the tags.
    std::swap_ranges(unsorted.begin() + 12, unsorted.begin() + 28, unsorted.begin() + 28);
    std::vector<std::uint8_t> outside = s_DejaVu;
    // The first record's length becomes the file size, so the table runs past the end from its
    // offset.
    SetBe32(outside.data() + 12 + 12, std::uint32_t(outside.size()));
    // 40 bytes hold the header and only one full record, fewer than the header counts.
    std::vector<std::uint8_t> shortDirectory(s_DejaVu.begin(), s_DejaVu.begin() + 40);
    std::vector<std::uint8_t> woff;
    bool checksumsWrong = false;
    for (const auto* sfnt : {&unsorted, &outside, &shortDirectory})
        EXPECT_EQ(WOFF::EncodeFromSfnt(*sfnt, woff, checksumsWrong), E_FAIL);

    ASSERT_EQ(WOFF::EncodeFromSfnt(TwoTableSfnt(), woff, checksumsWrong), S_OK);
    std::vector<std::uint8_t> cut(woff.begin(), woff.end() - 8);
    std::vector<std::uint8_t> garbled = woff;
    garbled[Be32(woff.data() + 44 + 4)] ^= 0xFF; // the zlib header of the first table
    std::vector<std::uint8_t> tooSmall = woff;
    // The decoded font needs 152 bytes, so a stated total of 100 cannot hold it.
    SetBe32(tooSmall.data() + 16, 100);
    std::vector<std::uint8_t> sfnt;
    for (const auto* bytes : {&cut, &garbled, &tooSmall})
        EXPECT_EQ(WOFF::DecodeToSfnt(*bytes, sfnt), E_FAIL);

    // Nothing reaches the output when the source is refused.
    const WoffResult result = WriteWoff(MemorySfntSource(unsorted), [](WOFF& w) { return w.WriteWholeFont(); });
    EXPECT_EQ(result.status, E_FAIL);
    EXPECT_TRUE(result.text.empty());
}

} // namespace
} // namespace test
