/*
 * Feeds small hand-written glyph runs to CFontInfoCollector and compares the records it keeps,
 * each a text joined to a glyph id. The first tests need no font: Append alone decides how
 * characters and glyphs pair up, which repeats are dropped and which arguments are refused. The
 * last test starts the font engine, maps a real font, collects its glyphs and hands the ids to the
 * TrueType and WOFF writers. FreeType then reads both results back and compares them, glyph by
 * glyph, with the file the engine chose.
 */
#include "SfntFixture.h"

#include <fontembed/FontInfoCollector.h>
#include <fontembed/TTFont.h>
#include <fontembed/WOFF.h>

#include <MemoryStream.h>

#include <ZNTFontEngine/FontEngine.h>

#include <KwCore/ComObject.h>

namespace test {
namespace {

using ZntEmbed::CFontInfoCollector;
using ZntEmbed::CGMap;

// Copies the records into a vector so that they compare with a literal list, order included.
std::vector<CGMap> RecordsOf(const CFontInfoCollector& collector)
{
    return {collector.Records().begin(), collector.Records().end()};
}

TEST(FontInfoCollector, AppendJoinsContinuationsAndDropsExactRepeats)
{
    const struct
    {
        const char* name;
        std::u16string text;
        std::vector<unsigned int> glyphs;
        // One entry per glyph, the index of the character it belongs to: {0, 0, 1} over "ab" gives
        // glyphs 3 and 4 to 'a' and glyph 9 to 'b'.
        std::vector<int> clusters; // empty: none
        // When set, only the low 16 bits of an id count: 0x1FFFF is then 0xFFFF, a continuation
        // that adds its character to the glyph before. When clear, 0x1FFFF is a glyph of its own.
        // 0xFFFE marks a continuation too, and one with no glyph before it loses its character.
        bool sixteenBit;
        std::vector<CGMap> expected;
    } cases[] = {
        {"ligature", u"fix", {5, 0xFFFF, 7}, {}, false, {{u"fi", 5}, {u"x", 7}}},
        {"leading continuation", u"ab", {0xFFFE, 7}, {}, false, {{u"b", 7}}},
        {"sixteen-bit ids", u"fix", {5, 0x1FFFF, 7}, {}, true, {{u"fi", 5}, {u"x", 7}}},
        {"wide ids kept", u"fix", {5, 0x1FFFF, 7}, {}, false, {{u"f", 5}, {u"i", 0x1FFFF}, {u"x", 7}}},
        {"clusters", u"ab", {3, 4, 9}, {0, 0, 1}, false, {{u"a", 3}, {u"a", 4}, {u"b", 9}}},
        {"repeats", u"abab", {1, 2, 1, 2}, {}, false, {{u"a", 1}, {u"b", 2}}},
        {"same glyph, other character", u"aAa", {1, 1, 1}, {}, false, {{u"a", 1}, {u"A", 1}}},
    };
    for (const auto& c : cases) {
        CFontInfoCollector collector;
        // Null, not an empty array, tells Append that there are no clusters and that glyphs and
        // characters pair up by position.
        EXPECT_EQ(collector.Append(c.text.c_str(), c.text.c_str(), c.text.size(), c.glyphs.data(), c.glyphs.size(),
                      c.clusters.empty() ? nullptr : c.clusters.data(), false, c.sixteenBit),
            S_OK)
            << c.name;
        EXPECT_EQ(RecordsOf(collector), c.expected) << c.name;
    }
}

TEST(FontInfoCollector, LongTextCostsNoMoreThanItsDistinctGlyphs)
{
    // "office" drawn with its ffi ligature: o, ffi (+2 continuations), c, e.
    const std::u16string text = u"office";
    const unsigned int glyphs[] = {82, 1000, 0xFFFF, 0xFFFF, 70, 72};
    CFontInfoCollector once, often;
    ASSERT_EQ(once.Append(text.c_str(), text.c_str(), text.size(), glyphs, 6, nullptr, false, true), S_OK);
    // No time is measured. A collector that kept repeats would hold 400,000 records here instead
    // of 4 and fail the comparison below.
    for (int i = 0; i < 100000; ++i)
        ASSERT_EQ(often.Append(text.c_str(), text.c_str(), text.size(), glyphs, 6, nullptr, false, true), S_OK);
    EXPECT_EQ(RecordsOf(often), RecordsOf(once));
    EXPECT_EQ(RecordsOf(once), (std::vector<CGMap>{{u"o", 82}, {u"ffi", 1000}, {u"c", 70}, {u"e", 72}}));
}

TEST(FontInfoCollector, BadArgumentsRecordNothing)
{
    // One collector serves all the cases, so the zero count after each also shows that no earlier
    // refusal left a record behind.
    CFontInfoCollector collector;
    const std::u16string text = u"ab";
    const unsigned int glyphs[] = {1, 2, 3};
    // Index 2 is the first one past "ab". The entry before it is valid, so a count of zero means
    // that nothing was recorded before the bad cluster was found.
    const int outside[] = {0, 2};
    const int negative[] = {-1, 0};
    const int inside[] = {0, 1};
    const struct
    {
        const char* name;
        const char16_t* text;
        std::size_t charCount;
        const unsigned int* glyphs;
        std::size_t glyphCount;
        const int* clusters;
        HRESULT expected;
    } cases[] = {
        {"cluster past the text", text.c_str(), 2, glyphs, 2, outside, E_INVALIDARG},
        {"negative cluster", text.c_str(), 2, glyphs, 2, negative, E_INVALIDARG},
        {"null text with clusters", nullptr, 2, glyphs, 2, inside, E_POINTER},
        {"null characters", nullptr, 2, glyphs, 2, nullptr, E_POINTER},
        {"more glyphs than characters", text.c_str(), 2, glyphs, 3, nullptr, E_INVALIDARG},
        {"null glyphs", text.c_str(), 2, nullptr, 2, nullptr, E_POINTER},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            collector.Append(c.text, c.text, c.charCount, c.glyphs, c.glyphCount, c.clusters, true, true), c.expected)
            << c.name;
        EXPECT_EQ(collector.GetCount(), 0u) << c.name;
    }
}

// U+00FF is the last character that leaves the font simple and U+0100 the first that makes it
// composite. The final 'a' shows that the answer stays true once set, whatever follows.
TEST(FontInfoCollector, CompositeOnceACharacterPassesLatin1)
{
    CFontInfoCollector collector;
    const unsigned int glyph[] = {1};
    const auto append
        = [&](const char16_t* chars) { return collector.Append(chars, chars, 1, glyph, 1, nullptr, true, true); };
    ASSERT_EQ(append(u"\u00ff"), S_OK);
    EXPECT_FALSE(collector.IsFontComposite());
    ASSERT_EQ(append(u"\u0100"), S_OK);
    EXPECT_TRUE(collector.IsFontComposite());
    ASSERT_EQ(append(u"a"), S_OK);
    EXPECT_TRUE(collector.IsFontComposite());
}

TEST(FontInfoCollector, DuplicateGlyphQueries)
{
    // Glyph 3 stands for both 'a' and 'b', which is what the first query looks for.
    const unsigned int glyphs[] = {3, 3, 1};
    CFontInfoCollector collector;
    ASSERT_EQ(collector.Append(u"abc", u"abc", 3, glyphs, 3, nullptr, false, true), S_OK);
    EXPECT_TRUE(collector.DoesHaveDuplicateGidsWithDifferentUnicode());
    collector.RemoveDuplicateGids();
    EXPECT_TRUE(collector.DoesCGMapHasUniqueGids());
    // The first record of glyph 3 survives, so 'a' stays and 'b' goes. The records are now in
    // order of glyph id, which puts 'c' with glyph 1 ahead of 'a' although it was appended last.
    EXPECT_EQ(RecordsOf(collector), (std::vector<CGMap>{{u"c", 1}, {u"a", 3}}));

    // Glyph 3 is recorded twice again, for "a" and for "ab", but the query does not count this
    // pair as different characters. The count of 1 for the glyph is that of "a", not of "ab".
    const unsigned int ligature[] = {3, 3, 0xFFFF};
    CFontInfoCollector other;
    ASSERT_EQ(other.Append(u"aab", u"aab", 3, ligature, 3, nullptr, false, true), S_OK);
    EXPECT_FALSE(other.DoesHaveDuplicateGidsWithDifferentUnicode()) << "(a, 3) and (a b, 3)";
    EXPECT_EQ(other.GetCharCountForGlyph(3), 1u);
    EXPECT_EQ(other.DoesGIDExists(4), -1);
    // Initialize was never called on this collector, so it has no font to take a name from.
    EXPECT_EQ(other.GetPostscriptName(), nullptr);
}

// The whole path through the font engine: DejaVu Sans mapped by name, its glyphs
// collected, the subset and its WOFF read back by FreeType.
class EngineEmbedTest : public SfntTest
{
protected:
    static void SetUpTestSuite()
    {
        // FreeType and the DejaVu bytes come first and the engine second; the teardown runs the
        // other way round.
        SfntTest::SetUpTestSuite();
        ASSERT_EQ(ZNTFontEngine::InitializeTOVUFontEngine(), S_OK);
    }
    static void TearDownTestSuite()
    {
        ZNTFontEngine::UninitializeTOVUFontEngine();
        SfntTest::TearDownTestSuite();
    }
};

TEST_F(EngineEmbedTest, CollectedGlyphsOfAMappedFontSurviveSubsetAndWOFF)
{
    ZNTFontDescriptor descriptor;
    descriptor.SetFamilyName(u"DejaVu Sans");
    descriptor.SetStyleName(u"Book");
    descriptor.m_Size = descriptor.m_Width = 12.0;
    MappedFont mapped;
    ASSERT_EQ(ZNTFontEngine::MapFont(descriptor, 12.0, 12.0, &mapped), ZNTFontEngine::kMapped);
    ASSERT_EQ(mapped.GetRealizedFont()->GetFontType(), FontSourceType::TrueTypeLayout);

    // FreeType opens the very file the engine mapped, so the glyph ids it gives are ids in the
    // font that is subset below. The family name is checked because a substitute font would make
    // the later comparisons meaningless.
    Face sourceFace(s_Library, ReadFile(mapped.GetRealizedFont()->GetFilePath()));
    ASSERT_TRUE(sourceFace.IsOpen());
    ASSERT_STREQ(sourceFace.Get()->family_name, "DejaVu Sans");
    CFontInfoCollector collector;
    ASSERT_TRUE(collector.Initialize(&mapped, false, true));
    ASSERT_NE(collector.GetPostscriptName(), nullptr);
    EXPECT_EQ(std::u16string(collector.GetPostscriptName()), u"DejaVuSans")
        << "FreeType: " << FT_Get_Postscript_Name(sourceFace.Get());

    const std::u16string text = u"HS\u00e9 \u0221";
    std::vector<unsigned int> glyphs;
    for (const char16_t c : text)
        glyphs.push_back(FT_Get_Char_Index(sourceFace.Get(), c));
    ASSERT_EQ(
        collector.Append(text.c_str(), text.c_str(), text.size(), glyphs.data(), glyphs.size(), nullptr, false, true),
        S_OK);
    const std::vector<FT_UInt> wanted(glyphs.begin(), glyphs.end());
    // The glyphs the subset must hold: those asked for, glyph 0, and the components that composite
    // glyphs are built from.
    const std::set<FT_UInt> kept = sourceFace.Closure(wanted);

    const ZntEmbed::EngineSfntSource source(collector.GetMappedFont());
    auto stream = Kw::MakeObject<MemoryStream>(std::vector<std::uint8_t>{});
    auto writer = Pixoria::BufferingDataWriter::Create(stream.Get());
    ZntEmbed::TTFont font(source, writer.get());
    // The steps run in this order on one TTFont: the glyph set is settled, then the loca table,
    // then the glyph data, and the font is written last.
    ASSERT_EQ(font.CollectGlyphs(collector.GlyphIds(), false), S_OK);
    ASSERT_EQ(font.BuildLocaTable(), S_OK);
    ASSERT_EQ(font.ReadGlyphData(), S_OK);
    ASSERT_EQ(font.WriteSubsetFont(), S_OK);
    EXPECT_EQ(std::set<FT_UInt>(font.GlyphSet().begin(), font.GlyphSet().end()), kept);

    auto woffStream = Kw::MakeObject<MemoryStream>(std::vector<std::uint8_t>{});
    auto woffWriter = Pixoria::BufferingDataWriter::Create(woffStream.Get());
    ZntEmbed::WOFF woff(source, woffWriter.get());
    ASSERT_EQ(woff.WriteSubsetFont(collector.GlyphIds()), S_OK);
    // The stream is read on the next line, so anything the writer still holds has to reach it
    // first.
    ASSERT_EQ(woffWriter->Flush(), S_OK);
    const std::string woffText(woffStream->Bytes().begin(), woffStream->Bytes().end());

    // The WOFF writer's output is Base64 text and must be decoded before FreeType can open it; the
    // plain subset is read as it is.
    for (const auto& bytes : {stream->Bytes(), Base64Decode(woffText)}) {
        Face subset(s_Library, bytes);
        ASSERT_TRUE(subset.IsOpen());
        // The loop runs over the source's glyph count because a subset keeps the original ids. A
        // kept glyph must match the source in points, tags, contours and advance, while a dropped
        // one must still load under its id but have no points.
        for (FT_UInt glyph = 0; glyph < FT_UInt(sourceFace.Get()->num_glyphs); ++glyph) {
            const GlyphShape shape = subset.Shape(glyph);
            if (kept.count(glyph)) {
                EXPECT_EQ(shape, sourceFace.Shape(glyph)) << "glyph " << glyph;
            } else {
                EXPECT_TRUE(shape.points.empty()) << "glyph " << glyph;
            }
        }
    }
}

} // namespace
} // namespace test
