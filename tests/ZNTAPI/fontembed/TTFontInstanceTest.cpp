// Instances of Inter, the variable font, read back with FreeType and checked by
// ots-sanitize: the glyphs must be FreeType's own rendering of the source at the
// same coordinates.
#include "PostScriptFixture.h"

#include FT_BBOX_H
#include FT_MULTIPLE_MASTERS_H
#include FT_TRUETYPE_TABLES_H

#include <fontembed/EmbedFont.h>
#include <fontembed/FontInfoCollector.h>
#include <fontembed/TTFontInstance.h>

#include <MemoryStream.h>

#include <ZNTFontEngine/FontEngine.h>

#include <KwCore/ComObject.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <sstream>

namespace test {
namespace {

using ZntEmbed::CFontInfoCollector;
using ZntEmbed::TTFontInstance;

// Six BMP characters, so each char16_t is a whole code point and maps to one glyph. The space is
// the one character without an outline, and the WOFF test counts on that: it expects 6 - 1 = 5
// drawn glyphs. 'Q' must stay out of this text, because the first test uses it as the glyph that
// was not collected.
constexpr std::u16string_view kText = u"HS\u00e9\u00c5 g";

// A Python function for fontTools: the drawing of a glyph, composites decomposed.
constexpr const char* kRecordGlyph = "import sys\n"
                                     "from fontTools.pens.recordingPen import DecomposingRecordingPen\n"
                                     "def Record(font, name):\n"
                                     "    glyphs = font.getGlyphSet()\n"
                                     "    pen = DecomposingRecordingPen(glyphs)\n"
                                     "    glyphs[name].draw(pen)\n"
                                     "    return pen.value\n";

// Runs ots-sanitize on the font; true when it accepts it.
bool Sanitizes(const std::vector<std::uint8_t>& font)
{
    const TemporaryFile file("instance.ttf", std::string(font.begin(), font.end()));
    // The verdict is read from the tool's output text, so a run that prints anything else, for
    // instance because the tool is not installed, counts as a rejection.
    return RunCommand("ots-sanitize " + file.Path()).find("File sanitized successfully!") != std::string::npos;
}

// How far an instance lies from fontTools' instancer at the same coordinates: the
// largest difference of a point and of an advance over the glyphs, and the number of
// glyphs compared, on one line.
std::string CompareWithInstancer(const std::string& sourcePath, const std::vector<std::uint8_t>& instance,
    const std::vector<double>& coordinates, const std::vector<unsigned int>& glyphs)
{
    const TemporaryFile file("instance.ttf", std::string(instance.begin(), instance.end()));
    // Both lists end in a comma, as in "300.000000,", which leaves an empty last piece after
    // split(','). The script drops it with its "if v" and "if g" filters.
    std::string values, ids;
    for (const double value : coordinates)
        values += std::to_string(value) + ",";
    for (const unsigned int glyph : glyphs)
        ids += std::to_string(glyph) + ",";
    // The script is passed to the shell inside double quotes, so its Python must use single quotes
    // only and hold no dollar sign, backquote or backslash. The coordinates pair with the axes in
    // 'fvar' order; an axis left without a value would stay variable in the expected font. The
    // None filter is there because a TrueType contour made of off-curve points alone is recorded
    // with a closing None. Differing point counts end the script early, since zip would otherwise
    // hide the surplus points.
    const std::string script = std::string(kRecordGlyph)
        + "from fontTools.ttLib import TTFont\n"
          "from fontTools.varLib import instancer\n"
          "source = TTFont(sys.argv[1])\n"
          "values = [float(v) for v in sys.argv[3].split(',') if v]\n"
          "axes = {a.axisTag: v for a, v in zip(source['fvar'].axes, values)}\n"
          "expected = instancer.instantiateVariableFont(source, axes)\n"
          "ours = TTFont(sys.argv[2])\n"
          "def points(font, name):\n"
          "    return [p for op, args in Record(font, name) for p in args if p is not None]\n"
          "worst, advance, count = 0, 0, 0\n"
          "for gid in [int(g) for g in sys.argv[4].split(',') if g]:\n"
          "    name = expected.getGlyphName(gid)\n"
          "    a, b = points(expected, name), points(ours, ours.getGlyphName(gid))\n"
          "    if len(a) != len(b): print('points differ', name); sys.exit(1)\n"
          "    for p, q in zip(a, b): worst = max(worst, abs(p[0] - q[0]), abs(p[1] - q[1]))\n"
          "    advance = max(advance, abs(expected['hmtx'][name][0] - ours['hmtx'][name][0]))\n"
          "    count += 1\n"
          "print(worst, advance, count)\n";
    std::string output = RunCommand(
        "/usr/bin/python3 -c \"" + script + "\" " + sourcePath + " " + file.Path() + " " + values + " " + ids);
    // The closing newline of Python's print is removed so that the result stays one line when a
    // failing assertion shows it.
    if (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

// A test maps a font with Inter, fills a collector with its glyphs and hands that to
// WriteInstance. SourceFace then gives the reference: the variable file itself, set to the same
// coordinates, so that FreeType interpolates what the written bytes should already contain.
class TTFontInstanceTest : public EngineFontTest
{
protected:
    // Maps the family with the given value on its 'wght' axis. The check is an EXPECT because
    // gtest's ASSERT macros return without a value and cannot stand in a function that returns
    // one. After a failed match the test therefore goes on with whatever the font holds.
    static MappedFont Inter(double weight)
    {
        ZNTFontDescriptor descriptor;
        descriptor.SetFamilyName(u"Inter");
        descriptor.SetStyleName(u"Regular");
        descriptor.AddVar({-1, ZntEmbed::MakeTag('w', 'g', 'h', 't'), weight});
        MappedFont font;
        EXPECT_NE(ZNTFontEngine::MapFont(descriptor, 12, 12, &font), ZNTFontEngine::kNotMapped);
        return font;
    }

    // The source face of a mapped font, set to the font's coordinates.
    static std::unique_ptr<Face> SourceFace(const MappedFont& font)
    {
        // The path and face index come from the font that the engine really chose, so the
        // reference is the same file, and the same member of it if it is a collection.
        const ZNTCacheFontDescriptor* realized = font.GetRealizedFont();
        auto face = std::make_unique<Face>(s_Library, ReadFile(realized->GetFilePath()), realized->GetFaceIndex());
        // FreeType takes design coordinates as 16.16 fixed point in axis order: a weight of 300
        // becomes 300 * 65536 = 19660800.
        std::vector<FT_Fixed> coordinates;
        for (const double value : font.GetCoordinates())
            coordinates.push_back(FT_Fixed(std::lround(value * 65536)));
        // The coordinates stay set on the face, so every later glyph load from it is interpolated
        // without passing them again.
        EXPECT_EQ(FT_Set_Var_Design_Coordinates(face->Get(), FT_UInt(coordinates.size()), coordinates.data()), 0);
        return face;
    }

    // Gives one glyph per UTF-16 unit, in text order and with repeats kept, so the result runs
    // parallel to the text as Append receives it. A surrogate pair would be looked up as two
    // characters, so the texts keep to the BMP.
    static std::vector<unsigned int> GlyphsOf(const MappedFont& font, std::u16string_view text)
    {
        std::vector<unsigned int> glyphs;
        for (const char16_t c : text)
            glyphs.push_back(font.MapCharToGlyph(c));
        return glyphs;
    }

    // What one run of the writer left behind. The status starts as a failure, and the count is the
    // writer's own, kept apart from the stream's size so that a test can compare the two.
    struct Written
    {
        HRESULT status = E_FAIL;
        std::vector<std::uint8_t> bytes;
        std::uint64_t counted = 0;
    };
    // The collector must be initialized, and hold the glyphs a test wants, before this call. The
    // bytes are taken from the stream while the buffering writer is still alive and with no Flush
    // here, so they are complete only if WriteInstanceFont itself pushes its output through;
    // comparing the two byte counts shows that.
    static Written WriteInstance(const CFontInfoCollector& collector, bool omitCmap = false)
    {
        Written result;
        auto stream = Kw::MakeObject<MemoryStream>(std::vector<std::uint8_t>{});
        auto writer = Pixoria::BufferingDataWriter::Create(stream.Get());
        TTFontInstance instance(collector, writer.get());
        instance.SetOmitCmap(omitCmap);
        result.status = instance.WriteInstanceFont();
        result.bytes = stream->Bytes();
        result.counted = instance.BytesWritten();
        return result;
    }
};

// The outline of a glyph as FreeType draws it unhinted at one pixel per font unit.
struct DesignGlyph
{
    // Doubles, because the scaled reading has positions in 64ths of a unit, which whole numbers
    // would lose.
    std::vector<std::pair<double, double>> points;
    std::vector<short> contours;
    double advance = 0;
};

// Reads a glyph in font units in one of two ways. With FT_LOAD_NO_SCALE the face gives whole font
// units, which suits the written instance. Without it the glyph is scaled so that a pixel equals a
// font unit, which keeps the fractions that variation deltas produce in the source. Both give the
// same units, so the results can be compared directly.
DesignGlyph LoadDesign(const Face& face, FT_UInt glyph, FT_Int32 flags)
{
    DesignGlyph out;
    FT_Face f = face.Get();
    const bool scaled = !(flags & FT_LOAD_NO_SCALE);
    if (scaled) {
        // A pixel size equal to the em makes one pixel one font unit. The outline is then in 26.6
        // fixed point, so a stored 96 means 96 / 64 = 1.5 units.
        EXPECT_EQ(FT_Set_Pixel_Sizes(f, f->units_per_EM, f->units_per_EM), 0);
    }
    EXPECT_EQ(FT_Load_Glyph(f, glyph, flags), 0);
    const double unit = scaled ? 64.0 : 1.0;
    // The outline belongs to the face's glyph slot and is overwritten by the next load, so points
    // and contours are copied out before returning.
    const FT_Outline& outline = f->glyph->outline;
    for (int i = 0; i < outline.n_points; ++i)
        out.points.emplace_back(outline.points[i].x / unit, outline.points[i].y / unit);
    out.contours.assign(outline.contours, outline.contours + outline.n_contours);
    // linearHoriAdvance is the unhinted advance in 16.16 pixels once the glyph is scaled, so 98304
    // reads as 1.5 units. For an unscaled load the slot's own advance is already in font units and
    // needs no division.
    out.advance = scaled ? f->glyph->linearHoriAdvance / 65536.0 : double(f->glyph->advance.x);
    return out;
}

TEST_F(TTFontInstanceTest, GlyphsAndAdvancesAreTheSourceAtTheInstanceCoordinates)
{
    for (const double weight : {300.0, 800.0}) {
        SCOPED_TRACE(weight);
        const MappedFont font = Inter(weight);
        // A static match would make the comparisons below prove nothing about variations, so the
        // test stops here. The next check also relies on the weight being the first coordinate.
        ASSERT_TRUE(font.GetRealizedFont()->IsVariable());
        ASSERT_EQ(font.GetCoordinates().at(0), weight);
        CFontInfoCollector collector;
        ASSERT_TRUE(collector.Initialize(&font, false, true));
        const std::vector<unsigned int> glyphs = GlyphsOf(font, kText);
        ASSERT_EQ(collector.Append(
                      kText.data(), kText.data(), kText.size(), glyphs.data(), glyphs.size(), nullptr, false, true),
            S_OK);

        const Written written = WriteInstance(collector);
        ASSERT_EQ(written.status, S_OK);
        // The writer's running count must agree with what reached the stream; a difference would
        // mean bytes lost in the buffer or counted twice.
        EXPECT_EQ(written.counted, written.bytes.size());
        EXPECT_TRUE(Sanitizes(written.bytes));
        Face instance(s_Library, written.bytes);
        ASSERT_TRUE(instance.IsOpen());
        // With no variation axes left, the instance can be loaded below without setting
        // coordinates.
        EXPECT_FALSE(FT_HAS_MULTIPLE_MASTERS(instance.Get()));
        const std::unique_ptr<Face> source = SourceFace(font);

        for (const char16_t c : kText) {
            const FT_UInt glyph = FT_Get_Char_Index(source->Get(), c);
            SCOPED_TRACE(testing::Message() << "glyph " << glyph);
            // The instance keeps the source's glyph numbers: the same character must lead to the
            // same index in both faces. The outline comparison and the unchanged 'GSUB' checked
            // below both depend on this.
            ASSERT_EQ(FT_Get_Char_Index(instance.Get(), c), glyph);
            const DesignGlyph expected = LoadDesign(*source, glyph, FT_LOAD_NO_HINTING);
            const DesignGlyph got = LoadDesign(instance, glyph, FT_LOAD_NO_SCALE);
            // The instance stores advances in whole units, while the interpolated source advance
            // may have a fraction. An expected 1500.5 must have been written as 1501, since
            // std::round takes halves away from zero.
            EXPECT_EQ(got.advance, std::round(expected.advance));
            EXPECT_EQ(got.contours, expected.contours);
            // This must end the test on a mismatch, because the loop indexes both point lists with
            // one counter.
            ASSERT_EQ(got.points.size(), expected.points.size());
            for (std::size_t i = 0; i < got.points.size(); ++i) {
                // Each point rounds where it is: at most half a unit off, never drifting.
                EXPECT_LE(std::abs(got.points[i].first - expected.points[i].first), 0.5) << "point " << i;
                EXPECT_LE(std::abs(got.points[i].second - expected.points[i].second), 0.5) << "point " << i;
            }
        }
        std::vector<unsigned int> distinct = glyphs;
        // std::unique removes only neighbouring equals, so the glyphs are sorted first. The script
        // counts every id it is given, and the count is compared with this list.
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        const std::string compared = CompareWithInstancer(
            font.GetRealizedFont()->GetFilePath(), written.bytes, font.GetCoordinates(), distinct);
        double worstPoint = 99, worstAdvance = 99;
        unsigned count = 0;
        // All three numbers must parse. A Python failure or the "points differ" message gives
        // fewer, and the output is then shown as the reason.
        ASSERT_EQ(std::sscanf(compared.c_str(), "%lf %lf %u", &worstPoint, &worstAdvance, &count), 3) << compared;
        // Both programs round to whole units, so two correct results can fall on either side of a
        // half: for a position near 10.5, one may write 10 and the other 11.
        EXPECT_LE(worstPoint, 1.0) << "fontTools' instance places a point elsewhere";
        EXPECT_LE(worstAdvance, 1.0) << "fontTools' instance has another advance";
        EXPECT_EQ(count, distinct.size());
        // A glyph that was not collected is empty.
        const FT_UInt other = FT_Get_Char_Index(source->Get(), U'Q');
        // The slot of an uncollected glyph still exists, so loading it succeeds, as LoadDesign
        // checks, and gives no points.
        EXPECT_TRUE(LoadDesign(instance, other, FT_LOAD_NO_SCALE).points.empty());

        const std::vector<std::uint8_t> sourceBytes = ReadFile(font.GetRealizedFont()->GetFilePath());
        // The list comes from the writer itself, so a table added to it is covered here without
        // changing the test.
        for (const std::uint32_t tag : TTFontInstance::DroppedTables())
            EXPECT_TRUE(instance.Table(tag).empty()) << std::hex << tag;
        // Offset 4 of an sfnt is its table count. It is read once from the written bytes and once
        // through FreeType.
        EXPECT_EQ(Be16(written.bytes.data() + 4), Be16(instance.Table(0).data() + 4));
        // These tables must be byte for byte those of the source. 'GSUB' names glyphs by index, so
        // an unchanged copy stays right only while the glyph numbers are kept.
        for (const FT_ULong tag : {FT_MAKE_TAG('n', 'a', 'm', 'e'), FT_MAKE_TAG('G', 'S', 'U', 'B')})
            EXPECT_EQ(instance.Table(tag), source->Table(tag));
    }
}

// Collects glyphs that may not fit the source's table limits, then checks that 'hhea', 'maxp' and
// the directory describe what was written and not what the source said.
TEST_F(TTFontInstanceTest, TablesTheGlyphsOutgrowAreRewritten)
{
    const MappedFont font = Inter(650);
    const std::unique_ptr<Face> source = SourceFace(font);
    // FreeType owns these table structures and frees them with the face, so source must live as
    // long as the pointers are used.
    const TT_HoriHeader* sourceHhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(source->Get(), FT_SFNT_HHEA));
    const TT_MaxProfile* sourceMaxp = static_cast<TT_MaxProfile*>(FT_Get_Sfnt_Table(source->Get(), FT_SFNT_MAXP));
    ASSERT_NE(sourceHhea, nullptr);
    ASSERT_NE(sourceMaxp, nullptr);

    // The last glyph lies beyond the long metrics of most fonts; a composite decomposes
    // into more points than any simple glyph of the source may have.
    CFontInfoCollector collector;
    ASSERT_TRUE(collector.Initialize(&font, false, true));
    const unsigned int last = unsigned(source->Get()->num_glyphs - 1);
    std::vector<unsigned int> glyphs = GlyphsOf(font, u"\u00c5\u01fa\u1ea6");
    glyphs.push_back(last);
    // The last glyph was added by index and has no character here, so 'x' fills its place and
    // keeps characters and glyphs both four long. That pairing is artificial, and the instance is
    // written without a 'cmap'.
    const std::u16string chars = u"\u00c5\u01fa\u1ea6x";
    ASSERT_EQ(collector.Append(
                  chars.c_str(), chars.c_str(), chars.size(), glyphs.data(), glyphs.size(), nullptr, false, true),
        S_OK);
    const Written written = WriteInstance(collector, true);
    ASSERT_EQ(written.status, S_OK);
    Face instance(s_Library, written.bytes);
    ASSERT_TRUE(instance.IsOpen());
    EXPECT_TRUE(instance.Table(FT_MAKE_TAG('c', 'm', 'a', 'p')).empty());

    const auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(instance.Get(), FT_SFNT_HHEA));
    const auto* maxp = static_cast<TT_MaxProfile*>(FT_Get_Sfnt_Table(instance.Get(), FT_SFNT_MAXP));
    ASSERT_NE(hhea, nullptr);
    ASSERT_NE(maxp, nullptr);
    // Glyphs past the long metrics all share the last advance, so a collected glyph needs a long
    // metric of its own. If a source had 10 glyphs and 2 long metrics, collecting glyph 9 would
    // need 10 of them.
    EXPECT_EQ(hhea->number_Of_HMetrics, std::max<FT_UShort>(sourceHhea->number_Of_HMetrics, FT_UShort(last + 1)));
    FT_UShort points = 0, contours = 0;
    for (const unsigned int glyph : glyphs) {
        const DesignGlyph expected = LoadDesign(*source, glyph, FT_LOAD_NO_HINTING);
        const DesignGlyph got = LoadDesign(instance, glyph, FT_LOAD_NO_SCALE);
        EXPECT_EQ(got.advance, std::round(expected.advance)) << "glyph " << glyph;
        EXPECT_EQ(got.points.size(), expected.points.size()) << "glyph " << glyph;
        points = std::max(points, FT_UShort(got.points.size()));
        contours = std::max(contours, FT_UShort(got.contours.size()));
    }
    // At least, not exactly: a larger limit carried over from the source is still valid, while a
    // smaller one would make readers reserve too little.
    EXPECT_GE(maxp->maxPoints, points);
    EXPECT_GE(maxp->maxContours, contours);
    // The directory's checksums are those of the tables written.
    const std::vector<std::uint8_t>& out = written.bytes;
    for (std::size_t i = 0; i < Be16(out.data() + 4); ++i) {
        // The directory starts after a 12-byte header and has 16 bytes per table: tag, then
        // checksum at 4, offset at 8 and length at 12. The third record thus begins at 12 + 16 * 2
        // = 44.
        const std::uint8_t* record = out.data() + 12 + 16 * i;
        const std::uint32_t offset = Be32(record + 8), length = Be32(record + 12);
        std::uint32_t sum = 0;
        for (std::uint32_t at = 0; at < length; at += 4) {
            // A table checksum adds up big-endian 32-bit words, with the last one filled up with
            // zeros. A length of 6 gives one full word and one with two data bytes and two zeros;
            // the inner bound keeps whatever follows the table out of the sum.
            std::uint8_t word[4] = {};
            for (std::uint32_t b = 0; b < 4 && at + b < length; ++b)
                word[b] = out[offset + at + b];
            sum += Be32(word);
        }
        // The checksum of 'head' counts its checkSumAdjustment field, at offset 8, as zero,
        // because that field is computed over the finished file. Taking it off the sum afterwards
        // is exact, as unsigned arithmetic wraps modulo 2^32.
        if (Be32(record) == FT_MAKE_TAG('h', 'e', 'a', 'd'))
            sum -= Be32(out.data() + offset + 8);
        EXPECT_EQ(Be32(record + 4), sum) << std::string(reinterpret_cast<const char*>(record), 4);
    }
}

TEST_F(TTFontInstanceTest, FontWithoutVariationsIsRefused)
{
    ZNTFontDescriptor descriptor;
    descriptor.SetFamilyName(u"DejaVu Sans");
    descriptor.SetStyleName(u"Book");
    MappedFont font;
    ASSERT_NE(ZNTFontEngine::MapFont(descriptor, 12, 12, &font), ZNTFontEngine::kNotMapped);
    CFontInfoCollector collector;
    ASSERT_TRUE(collector.Initialize(&font, false, true));
    // No glyph was appended, so the refusal comes from the font alone. It has its own status,
    // different from the E_FAIL for broken metrics, and no byte may have reached the stream.
    const Written written = WriteInstance(collector);
    EXPECT_EQ(written.status, ZNT_E_FONT_DATA_UNAVAILABLE);
    EXPECT_TRUE(written.bytes.empty());
}

// Metrics tables that do not hold what 'hhea' promises are refused, not read past.
TEST_F(TTFontInstanceTest, HostileMetricsAreRefused)
{
    const MappedFont inter = Inter(500);
    const std::vector<std::uint8_t> source = ReadFile(inter.GetRealizedFont()->GetFilePath());
    // The glyph count of 'maxp' follows its 4-byte version.
    const std::uint16_t glyphCount = Be16(source.data() + TableOf(source, "maxp") + 4);
    // Each edit changes one field of a fresh copy of the font. Offset 34 of 'hhea' is the number
    // of long metrics, the last two bytes of the 36-byte table. Offset 12 of a directory record is
    // the table's length, so the last two cases shorten what the directory claims and leave the
    // data in place: 40 bytes hold only 10 four-byte metrics, and 30 bytes end before the count at
    // 34.
    const struct
    {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> edit;
    } cases[] = {
        {"no long metrics", [](auto& f) { SetBe16(f.data() + TableOf(f, "hhea") + 34, 0); }},
        {"more long metrics than glyphs",
            [&](auto& f) { SetBe16(f.data() + TableOf(f, "hhea") + 34, std::uint16_t(glyphCount + 1)); }},
        {"hmtx shorter than its metrics", [](auto& f) { SetBe32(f.data() + RecordOf(f, "hmtx") + 12, 40); }},
        {"hhea cut before its count", [](auto& f) { SetBe32(f.data() + RecordOf(f, "hhea") + 12, 30); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> font = source;
        c.edit(font);
        auto stream = Kw::MakeObject<MemoryStream>(font);
        ZNTCacheFontDescriptor* installed = nullptr;
        bool already = false;
        // The engine has to accept the edited font, so that the refusal checked below is the
        // instance writer's and not the loader's.
        ASSERT_EQ(
            ZNTFontEngine::InstallFontForTemporalUseFromStreams(stream.Get(), nullptr, false, &installed, &already),
            S_OK);
        const ZntFont::FontRef face = ZntFont::FontRef::Adopt(installed);
        ZNTFontDescriptor descriptor;
        // The descriptor points at the installed font itself. Looked up by family name, an
        // untouched Inter could match instead and the edit would never be tested.
        descriptor.SetRealizedFontRefSafe(face.Get());
        MappedFont mapped;
        ASSERT_NE(ZNTFontEngine::MapFont(descriptor, 12, 12, &mapped), ZNTFontEngine::kNotMapped);
        CFontInfoCollector collector;
        ASSERT_TRUE(collector.Initialize(&mapped, false, true));
        const std::vector<unsigned int> glyphs = GlyphsOf(mapped, u"H");
        ASSERT_EQ(collector.Append(u"H", u"H", 1, glyphs.data(), 1, nullptr, false, true), S_OK);
        EXPECT_EQ(WriteInstance(collector).status, E_FAIL);
        // Each case takes its font out again, so the next edited copy of the same family starts
        // without it.
        EXPECT_EQ(ZNTFontEngine::UninstallFontForTemporalUse(face.Get()), S_OK);
    }
}

// Two weights of one family in one embedder are two fonts with two names.
TEST_F(TTFontInstanceTest, EmbedderWritesEachWeightAsItsOwnInstance)
{
    Kw::ComPtr<IZNTEmbedFont> embedder;
    ASSERT_EQ(Kw::CreateObject<ZNTEmbedFont>(embedder.Put()), S_OK);
    // The embedder pointer keeps the object alive; this plain pointer only reaches members of the
    // concrete class, such as AppendGlyphs and the Embed that takes a writer and a collector.
    auto* object = static_cast<ZNTEmbedFont*>(embedder.Get());
    ASSERT_EQ(embedder->put_EmbedType(tovuZNTFontEmbedTypeSubset), S_OK);
    ASSERT_EQ(embedder->put_FontType(tovuZNTFontTypeTrueType), S_OK);
    const MappedFont light = Inter(300), heavy = Inter(800);
    // The two weights must be separate realized fonts, or the embedder could not be expected to
    // keep them apart.
    ASSERT_NE(light.GetRealizedFont(), heavy.GetRealizedFont());
    EXPECT_TRUE(ZNTEmbedFont::IsFontValidForEmbeddingType(&light, tovuZNTFontTypeTrueType));
    std::vector<std::u16string> names;
    for (const MappedFont* font : {&light, &heavy}) {
        const std::vector<unsigned int> glyphs = GlyphsOf(*font, u"H");
        ASSERT_EQ(object->AppendGlyphs(font, u"H", u"H", 1, glyphs.data(), 1, nullptr, false), S_OK);
        std::u16string name;
        bool found = false;
        ASSERT_EQ(object->GetFontName(font, &name, &found), S_OK);
        ASSERT_TRUE(found);
        names.push_back(name);
    }
    EXPECT_NE(names[0], names[1]);
    // Holds the full width of each H, from its leftmost to its rightmost point, with the light one
    // first.
    std::vector<FT_Pos> stems;
    for (const MappedFont* font : {&light, &heavy}) {
        auto stream = Kw::MakeObject<MemoryStream>(std::vector<std::uint8_t>{});
        // A null first argument is refused before anything is written. The same stream is used for
        // the real output just below, so stray bytes here would stand in front of the font and
        // keep it from opening.
        ASSERT_EQ(embedder->Embed(nullptr, stream.Get()), E_POINTER);
        auto writer = Pixoria::BufferingDataWriter::Create(stream.Get());
        CFontInfoCollector collector;
        ASSERT_TRUE(collector.Initialize(font, false, true));
        const std::vector<unsigned int> glyphs = GlyphsOf(*font, u"H");
        ASSERT_EQ(collector.Append(u"H", u"H", 1, glyphs.data(), 1, nullptr, false, true), S_OK);
        ASSERT_EQ(object->Embed(writer.get(), &collector), S_OK);
        EXPECT_TRUE(collector.IsFontEmbededToStream());
        Face instance(s_Library, stream->Bytes());
        ASSERT_TRUE(instance.IsOpen());
        const DesignGlyph h = LoadDesign(instance, glyphs[0], FT_LOAD_NO_SCALE);
        ASSERT_FALSE(h.points.empty());
        // The limits start beyond any coordinate a glyph can have, so the first point replaces
        // both. Points from 150 to 1300 give a width of 1150. Without a point the result would be
        // -200000, which is why an empty outline ends the test above.
        FT_Pos left = 100000, right = -100000;
        for (const auto& [x, y] : h.points)
            left = std::min(left, FT_Pos(x)), right = std::max(right, FT_Pos(x));
        stems.push_back(right - left);
    }
    EXPECT_GT(stems[1], stems[0]) << "the heavy H is wider than the light one";
}

// The bytes that the embedder writes for one collection as the output type.
std::vector<std::uint8_t> EmbedAs(tovuZNTFontType type, CFontInfoCollector& collector)
{
    // Every call makes a new embedder, so nothing carries over between output types but the
    // collector, which Embed may change.
    Kw::ComPtr<IZNTEmbedFont> embedder;
    EXPECT_EQ(Kw::CreateObject<ZNTEmbedFont>(embedder.Put()), S_OK);
    EXPECT_EQ(embedder->put_EmbedType(tovuZNTFontEmbedTypeSubset), S_OK);
    EXPECT_EQ(embedder->put_FontType(type), S_OK);
    auto stream = Kw::MakeObject<MemoryStream>(std::vector<std::uint8_t>{});
    auto writer = Pixoria::BufferingDataWriter::Create(stream.Get());
    EXPECT_EQ(static_cast<ZNTEmbedFont*>(embedder.Get())->Embed(writer.get(), &collector), S_OK);
    // The writer buffers, so it is flushed before the stream's bytes are read.
    EXPECT_EQ(writer->Flush(), S_OK);
    return stream->Bytes();
}

// fontTools decodes the WOFF of a variable font into the TrueType instance: the
// same outlines and advances, glyph by glyph.
TEST_F(TTFontInstanceTest, WOFFOfAVariableFontIsItsInstance)
{
    const MappedFont font = Inter(800);
    CFontInfoCollector collector;
    ASSERT_TRUE(collector.Initialize(&font, false, true));
    const std::vector<unsigned int> glyphs = GlyphsOf(font, kText);
    ASSERT_EQ(
        collector.Append(kText.data(), kText.data(), kText.size(), glyphs.data(), glyphs.size(), nullptr, false, true),
        S_OK);
    // The TrueType instance and the WOFF come from the same collection, so any difference between
    // them comes from the packaging.
    const Written instance = WriteInstance(collector);
    ASSERT_EQ(instance.status, S_OK);
    const std::vector<std::uint8_t> text = EmbedAs(tovuZNTFontTypeWOFF, collector);
    // The embedder gives WOFF as Base64 text, so it is decoded before its signature can be checked
    // or fontTools can open it.
    const std::vector<std::uint8_t> woff = Base64Decode(std::string(text.begin(), text.end()));
    ASSERT_GE(woff.size(), 4u);
    EXPECT_EQ(Be32(woff.data()), ZntEmbed::MakeTag('w', 'O', 'F', 'F'));

    const TemporaryFile woffFile("instance.woff", std::string(woff.begin(), woff.end()));
    const TemporaryFile ttfFile("instance.ttf", std::string(instance.bytes.begin(), instance.bytes.end()));
    std::string ids;
    for (const unsigned int glyph : glyphs)
        ids += std::to_string(glyph) + ",";
    // The script compares the recorded drawing and the 'hmtx' entry, which is advance and left
    // side bearing together. It also asserts that the font is a WOFF without 'fvar'. Single quotes
    // only, as the shell sees the script inside double quotes.
    const std::string script = std::string(kRecordGlyph)
        + "from fontTools.ttLib import TTFont\n"
          "woff, ttf = TTFont(sys.argv[1]), TTFont(sys.argv[2])\n"
          "assert woff.flavor == 'woff' and 'fvar' not in woff\n"
          "def shape(font, gid):\n"
          "    name = font.getGlyphName(gid)\n"
          "    return Record(font, name), font['hmtx'][name]\n"
          "ids = [int(g) for g in sys.argv[3].split(',') if g]\n"
          "same = [shape(woff, g) == shape(ttf, g) for g in ids]\n"
          "print(sum(same), len(same), sum(1 for g in ids if shape(woff, g)[0]))\n";
    // Error output is merged in, so a failed Python assertion reaches the scan below, which then
    // finds no three numbers and shows the message.
    const std::string output = RunCommand(
        "/usr/bin/python3 -c \"" + script + "\" " + woffFile.Path() + " " + ttfFile.Path() + " " + ids + " 2>&1");
    // Equality alone would also hold for two fonts full of empty glyphs, so the glyphs with an
    // outline are counted separately.
    unsigned same = 0, compared = 0, drawn = 0;
    ASSERT_EQ(std::sscanf(output.c_str(), "%u %u %u", &same, &compared, &drawn), 3) << output;
    EXPECT_EQ(compared, glyphs.size());
    EXPECT_EQ(same, compared) << "a glyph or advance differs from the instance's";
    EXPECT_EQ(drawn, glyphs.size() - 1) << "every glyph but the space has an outline";
}

// Type 42 of a variable font draws the instance in Ghostscript: its advances and
// outline boxes are those of fontTools' static instance at the same coordinates.
// Inter carries no hinting tables, which Type 42 needs; fontTools gives a copy
// trivial ones and a family name of its own.
TEST_F(TTFontInstanceTest, Type42OfAVariableFontDrawsTheInstance)
{
    const std::string interPath = Inter(800).GetRealizedFont()->GetFilePath();
    // fontTools overwrites both files.
    const TemporaryFile hintedFile("hinted.ttf", ""), staticFile("static.ttf", "");
    const std::string &hintedPath = hintedFile.Path(), &staticPath = staticFile.Path();
    // The steps depend on their order. The hinted, renamed copy is saved first and remains
    // variable; it is then read again from disk and fixed at weight 800, with every other axis at
    // its default. Name records 1 and 16 are the family names. Record 6, the PostScript name, is
    // left alone and printed for Ghostscript's findfont.
    const std::string script = "import sys\n"
                               "from array import array\n"
                               "from fontTools.ttLib import TTFont, newTable\n"
                               "from fontTools.ttLib.tables.ttProgram import Program\n"
                               "from fontTools.varLib import instancer\n"
                               "font = TTFont(sys.argv[1])\n"
                               "for tag in ('fpgm', 'prep'):\n"
                               "    font[tag] = newTable(tag)\n"
                               "    font[tag].program = Program()\n"
                               "    font[tag].program.fromBytecode(bytes([0xB0, 0, 0x21]))\n"
                               "font['cvt '] = newTable('cvt ')\n"
                               "font['cvt '].values = array('h', [0])\n"
                               "for record in font['name'].names:\n"
                               "    if record.nameID in (1, 16):\n"
                               "        record.string = 'Inter Hinted'\n"
                               "font.save(sys.argv[2])\n"
                               "axes = {a.axisTag: a.defaultValue for a in font['fvar'].axes}\n"
                               "axes['wght'] = 800\n"
                               "instancer.instantiateVariableFont(TTFont(sys.argv[2]), axes).save(sys.argv[3])\n"
                               "print(font['name'].getDebugName(6))\n";
    std::string staticName = RunCommand(
        "/usr/bin/python3 -c \"" + script + "\" " + interPath + " " + hintedPath + " " + staticPath + " 2>&1");
    ASSERT_FALSE(staticName.empty());
    staticName.pop_back();
    // The name is spliced into a PostScript program, where a space or parenthesis would end it.
    // This also catches a Python error message that came back in place of a name.
    ASSERT_EQ(staticName.find_first_of(" \n()"), std::string::npos) << staticName;

    const Installed hinted(hintedPath);
    ASSERT_NE(hinted.font, nullptr);
    // Mapped by its own family, so that the engine applies the weight.
    ZNTFontDescriptor descriptor;
    descriptor.SetFamilyName(u"Inter Hinted");
    descriptor.SetStyleName(u"Regular");
    descriptor.AddVar({-1, ZntEmbed::MakeTag('w', 'g', 'h', 't'), 800});
    descriptor.m_Size = descriptor.m_Width = 12.0;
    MappedFont font;
    ASSERT_NE(ZNTFontEngine::MapFont(descriptor, 12.0, 12.0, &font), ZNTFontEngine::kNotMapped);
    ASSERT_TRUE(font.GetRealizedFont()->IsVariable());
    // Makes sure that the match is the copy with the hinting tables and not an Inter already on
    // the system.
    ASSERT_EQ(font.GetRealizedFont()->GetFilePath(), hintedPath);
    ASSERT_EQ(font.GetCoordinates().at(0), 800);
    ASSERT_TRUE(ZNTEmbedFont::IsFontValidForEmbeddingType(&font, tovuZNTFontTypeType42));

    const std::u16string text = u"HSo";
    CFontInfoCollector collector;
    ASSERT_TRUE(collector.Initialize(&font, false, true));
    const std::vector<unsigned int> glyphs = GlyphsOf(font, text);
    ASSERT_EQ(
        collector.Append(text.data(), text.data(), text.size(), glyphs.data(), glyphs.size(), nullptr, false, true),
        S_OK);
    const std::vector<std::uint8_t> type42 = EmbedAs(tovuZNTFontTypeType42, collector);
    std::string name;
    // A null or empty name leaves the string empty, and the check after the loop stops the test
    // before it builds a findfont without a name.
    for (const char16_t* c = collector.GetPostscriptName(); c && *c; ++c)
        name += char(*c);
    ASSERT_FALSE(name.empty());

    // Ghostscript measures fontTools' instance first, then ours.
    std::ostringstream measure;
    // Prints five numbers per character. stringwidth gives the advance; pathbbox then leaves left,
    // bottom, right and top on the stack, and the rolls bring them up in that order, so the output
    // reads advance, left, bottom, right, top. The characters go into a PostScript string
    // unescaped, so the text must hold no parenthesis or backslash.
    for (const char16_t c : text)
        measure << "newpath 0 0 moveto (" << char(c)
                << ") dup stringwidth pop = false charpath pathbbox 4 -1 roll = 3 -1 roll = exch = =\n";
    // The same measurements run twice in one program: with the static font from its file, then
    // with the embedded Type 42 once its own program has defined it. At a scale of 1000 the
    // numbers are thousandths of an em. The final count prints how many operands are left.
    const std::string program = "(" + staticPath + ") (r) file .loadfont\n/" + staticName
        + " findfont 1000 scalefont setfont\n" + measure.str() + std::string(type42.begin(), type42.end()) + "/" + name
        + " findfont 1000 scalefont setfont\n" + measure.str() + "count =\n";
    std::istringstream output(RunGhostscript(program));
    // Three characters with five values each give 15 numbers per font.
    const std::size_t values = 5 * text.size();
    std::vector<double> fromStatic(values), fromOurs(values);
    for (double& value : fromStatic)
        ASSERT_TRUE(output >> value) << output.str();
    for (double& value : fromOurs)
        ASSERT_TRUE(output >> value) << output.str();
    // The index splits into character and value: i = 7 is character 1, value 2, the bottom edge of
    // 'S'.
    for (std::size_t i = 0; i < values; ++i)
        EXPECT_NEAR(fromOurs[i], fromStatic[i], 1.0) << "character " << i / 5 << ", value " << i % 5;
    // Two empty boxes would agree perfectly, so the top (value 4) must also lie above the bottom
    // (value 2).
    for (std::size_t i = 0; i < text.size(); ++i)
        EXPECT_GT(fromOurs[5 * i + 4], fromOurs[5 * i + 2]) << "an outline was drawn";
    int left = -1;
    ASSERT_TRUE(output >> left) << output.str();
    EXPECT_EQ(left, 0) << "operands left on the stack";

    // Through Type 0, Latin and Cyrillic fall in two descendants, both cut from the
    // TrueType instance: its advances and boxes in a 1000-unit em.
    const std::u16string mixed = u"HS\u0414\u0436";
    CFontInfoCollector composite;
    Collect(composite, font, mixed, true);
    ASSERT_TRUE(composite.IsFontComposite());
    // Written from the same collection as the Type 0 font, this instance is the reference, read
    // with FreeType instead of Ghostscript.
    const Written instance = WriteInstance(composite);
    ASSERT_EQ(instance.status, S_OK);
    const Face instanceFace(s_Library, instance.bytes);
    ASSERT_TRUE(instanceFace.IsOpen());
    // Converts font units to the 1000-unit em measured in Ghostscript; with 2048 units per em,
    // 1024 becomes 500.
    const double scale = 1000.0 / instanceFace.Get()->units_per_EM;
    const std::vector<std::uint8_t> type0 = EmbedAs(tovuZNTFontTypeType42, composite);
    const std::string type0Program(type0.begin(), type0.end());
    // The last match is wanted, because a composite font can be defined only after its
    // descendants. Its name runs from the slash to the next space.
    const std::size_t nameAt = type0Program.rfind("currentdict end /");
    ASSERT_NE(nameAt, std::string::npos);
    const std::size_t nameStart = nameAt + std::strlen("currentdict end /");
    const std::string compositeName = type0Program.substr(nameStart, type0Program.find(' ', nameStart) - nameStart);
    std::ostringstream measureCodes;
    measureCodes << "/" << compositeName << " findfont 1000 scalefont setfont\n";
    std::vector<double> expected;
    std::set<unsigned> highBytes;
    for (const unsigned int glyph : GlyphsOf(font, mixed)) {
        // Character codes here are two-byte glyph numbers, and the high byte tells the descendants
        // apart. The set shows below that the text really reaches more than one.
        highBytes.insert(glyph >> 8);
        char code[8];
        // Glyph 0x0123 becomes <0123>. Glyph numbers in an sfnt have 16 bits, so the result is six
        // characters and a terminator, which fits the buffer.
        std::snprintf(code, sizeof code, "<%04X>", glyph);
        // The path is flattened first because pathbbox also counts the control points of curves.
        // Flattened, it gives the extent of the drawn shape, which is what FT_Outline_Get_BBox
        // computes on the other side.
        measureCodes << "newpath 0 0 moveto " << code
                     << " dup stringwidth pop = false charpath flattenpath pathbbox 4 -1 roll = 3 -1 roll = exch = "
                        "=\n";
        ASSERT_EQ(FT_Load_Glyph(instanceFace.Get(), glyph, FT_LOAD_NO_SCALE), 0);
        FT_BBox box{};
        FT_Outline_Get_BBox(&instanceFace.Get()->glyph->outline, &box);
        // The order has to match what the PostScript prints: advance, left, bottom, right, top.
        for (const FT_Pos value : {instanceFace.Get()->glyph->advance.x, box.xMin, box.yMin, box.xMax, box.yMax})
            expected.push_back(double(value) * scale);
    }
    ASSERT_GT(highBytes.size(), 1u) << "the text needs two descendants";
    // NotDefFont is defined before the embedded program runs, so a lookup of that name in it finds
    // a font.
    std::istringstream drawn(RunGhostscript(
        "/NotDefFont /Courier findfont definefont pop\n" + type0Program + measureCodes.str() + "count =\n"));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        double measured = 0;
        ASSERT_TRUE(drawn >> measured) << drawn.str();
        // Ghostscript draws TrueType outlines a little smaller than FreeType; advances are exact.
        EXPECT_NEAR(measured, expected[i], i % 5 == 0 ? 0.5 : 8.0) << "character " << i / 5 << ", value " << i % 5;
    }
    // After the 4 * 5 = 20 measurements the next number is the operand count, which must be zero
    // if the embedded program cleans up after itself.
    ASSERT_TRUE(drawn >> left) << drawn.str();
    EXPECT_EQ(left, 0) << "operands left on the stack";
}

} // namespace
} // namespace test
