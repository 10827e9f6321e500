/*
 * Drives font embedding from collected text to the bytes in a memory stream, then compares those
 * bytes with the source file or reopens them as a FreeType face. The order is the same throughout:
 * glyphs are appended for a font, an embed type and a font type are set, and Embed writes the
 * collection out. Settings and collections stay on the embedder between calls, so a test can write
 * one collection in several forms and later steps depend on earlier ones. The last two tests reach
 * the object behind the interface through GetInternalData and hand it their own collector and
 * writer.
 */
#include "SfntFixture.h"

#include "fontembed/EmbedFont.h"
#include "text/FontInstallation.h"

#include <MemoryStream.h>

#include <ZNTFontEngine/FontEngine.h>
#include <ZNTText.h>

#include <fontconfig/fontconfig.h>

#include <KwCore/ComObject.h>
#include <KwCore/ComPtr.h>
#include <KwCore/Status.h>

namespace test {
namespace {

class EmbedFontTest : public SfntTest
{
protected:
    static void SetUpTestSuite()
    {
        // The base suite comes up before the font engine and goes down after it, so
        // TearDownTestSuite runs the two steps in reverse.
        SfntTest::SetUpTestSuite();
        ASSERT_EQ(ZNTFontEngine::InitializeTOVUFontEngine(), S_OK);
    }
    static void TearDownTestSuite()
    {
        ZNTFontEngine::UninitializeTOVUFontEngine();
        SfntTest::TearDownTestSuite();
    }
    // Gives each test a new font and a new embedder, so collections and settings never pass from
    // one test to the next.
    void SetUp() override
    {
        ASSERT_EQ(CreateFontObject(m_ipFont.Put()), S_OK);
        BSTR family = SysAllocString(u"DejaVu Sans");
        BSTR style = SysAllocString(u"Book");
        ASSERT_EQ(m_ipFont->put_FamilyName(family), S_OK);
        ASSERT_EQ(m_ipFont->put_StyleName(style), S_OK);
        SysFreeString(family);
        SysFreeString(style);
        ASSERT_EQ(Kw::CreateObject<ZNTEmbedFont>(m_ipEmbedder.Put()), S_OK);
    }

    // Writes to a new stream on each call and copies its content out even when embedding fails.
    // Callers rely on that to check that a refused conversion wrote nothing; bytes from an earlier
    // call are always replaced.
    HRESULT Embed(std::vector<std::uint8_t>& bytes)
    {
        auto stream = Kw::MakeObject<MemoryStream>(std::vector<std::uint8_t>{});
        const HRESULT hr = m_ipEmbedder->Embed(m_ipFont.Get(), stream.Get());
        bytes = stream->Bytes();
        return hr;
    }

    std::u16string Name()
    {
        BSTR name = nullptr;
        EXPECT_EQ(m_ipEmbedder->GetFontName(m_ipFont.Get(), &name), S_OK);
        // A null name comes with S_OK when nothing has been collected for the font. The marker
        // text keeps that case apart from an empty name.
        std::u16string text = name ? std::u16string(name) : u"(null)";
        SysFreeString(name);
        return text;
    }

    Kw::ComPtr<IZNTFont> m_ipFont;
    Kw::ComPtr<IZNTEmbedFont> m_ipEmbedder;
};

TEST_F(EmbedFontTest, DefaultsAndRefusals)
{
    tovuZNTFontType type{};
    tovuZNTFontEmbedType embedType{};
    ASSERT_EQ(m_ipEmbedder->get_FontType(&type), S_OK);
    ASSERT_EQ(m_ipEmbedder->get_EmbedType(&embedType), S_OK);
    EXPECT_EQ(type, tovuZNTFontTypeSameAsSource);
    EXPECT_EQ(embedType, tovuZNTFontEmbedTypeFull);
    EXPECT_EQ(m_ipEmbedder->AppendText(nullptr), E_NOTIMPL);
    EXPECT_EQ(m_ipEmbedder->get_FontType(nullptr), E_POINTER);
    EXPECT_EQ(m_ipEmbedder->Embed(m_ipFont.Get(), nullptr), E_POINTER);
    EXPECT_EQ(m_ipEmbedder->AppendGlyphs(nullptr, u"a", nullptr, 0, nullptr), E_POINTER);

    std::vector<std::uint8_t> bytes;
    // Nothing has been appended yet, so there is no collection to write and no name to report.
    EXPECT_EQ(Embed(bytes), ZNT_E_NOTHING_TO_EMBED);
    EXPECT_EQ(Name(), u"(null)");

    // An empty text with no glyphs is enough to make the font count as collected. Without this
    // call the cases below would stop at ZNT_E_NOTHING_TO_EMBED and never reach the check of the
    // font type.
    ASSERT_EQ(m_ipEmbedder->AppendGlyphs(m_ipFont.Get(), u"", nullptr, 0, nullptr), S_OK);
    const struct
    {
        // Held as a plain integer so that the bare values 5 and 69 can stand in the table beside
        // the enumerators; the cast happens at the call.
        std::int32_t output;
        HRESULT expected;
    } cases[] = {
        {5, ZNT_E_FONT_CONVERSION_NOT_SUPPORTED},
        {69, ZNT_E_FONT_CONVERSION_NOT_SUPPORTED},
        // A whole sfnt is no Type 1 program: refused before a byte is written.
        {tovuZNTFontTypeType1, ZNT_E_FONT_CONVERSION_NOT_SUPPORTED},
        {tovuZNTFontTypeType42, E_NOTIMPL},
    };
    for (const auto& c : cases) {
        m_ipEmbedder->put_FontType(static_cast<tovuZNTFontType>(c.output));
        EXPECT_EQ(Embed(bytes), c.expected) << c.output;
        EXPECT_TRUE(bytes.empty()) << c.output;
    }
}

TEST_F(EmbedFontTest, FullModeWritesTheWholeFile)
{
    // Two glyphs are collected, yet the output must equal the whole source file: in full mode the
    // glyph list does not limit what is written.
    const unsigned int glyphs[] = {1, 2};
    ASSERT_EQ(m_ipEmbedder->AppendGlyphs(m_ipFont.Get(), u"ab", const_cast<unsigned int*>(glyphs), 2, nullptr), S_OK);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(Embed(bytes), S_OK);
    EXPECT_EQ(bytes, s_DejaVu);
    EXPECT_EQ(Name(), u"DejaVu Sans");

    // The collection from above is written a second time, now as WOFF. That output is Base64 text,
    // so it is decoded before FreeType opens it, and the glyf tables are compared because the
    // container differs from the source file.
    m_ipEmbedder->put_FontType(tovuZNTFontTypeWOFF);
    ASSERT_EQ(Embed(bytes), S_OK);
    Face woff(s_Library, Base64Decode(std::string(bytes.begin(), bytes.end())));
    ASSERT_TRUE(woff.IsOpen());
    Face source(s_Library, s_DejaVu);
    EXPECT_EQ(woff.Table(FT_MAKE_TAG('g', 'l', 'y', 'f')), source.Table(FT_MAKE_TAG('g', 'l', 'y', 'f')));
}

TEST_F(EmbedFontTest, SubsetModeWritesTheCollectedGlyphs)
{
    ASSERT_EQ(m_ipEmbedder->put_EmbedType(tovuZNTFontEmbedTypeSubset), S_OK);
    Face source(s_Library, s_DejaVu);
    const std::u16string text = u"HS\u00e9";
    std::vector<unsigned int> glyphs;
    for (const char16_t c : text)
        glyphs.push_back(FT_Get_Char_Index(source.Get(), c));

    // Bad input records nothing: the font stays uncollected.
    LONG outside[] = {0, 1, 3};
    std::vector<std::uint8_t> bytes;
    // A negative count is refused, and so is the index 3 in the next call: with three characters
    // and three glyphs the valid indexes are 0 to 2.
    EXPECT_EQ(m_ipEmbedder->AppendGlyphs(m_ipFont.Get(), text.c_str(), glyphs.data(), -1, nullptr), E_INVALIDARG);
    EXPECT_EQ(m_ipEmbedder->AppendGlyphs(m_ipFont.Get(), text.c_str(), glyphs.data(), 3, outside), E_INVALIDARG);
    EXPECT_EQ(Embed(bytes), ZNT_E_NOTHING_TO_EMBED);

    ASSERT_EQ(m_ipEmbedder->AppendGlyphs(m_ipFont.Get(), text.c_str(), glyphs.data(), 3, nullptr), S_OK);
    // In subset mode the name has no space, whereas full mode reports "DejaVu Sans" for the same
    // font.
    EXPECT_EQ(Name(), u"DejaVuSans");
    const std::vector<FT_UInt> wanted(glyphs.begin(), glyphs.end());
    // The expected set is the closure of the three glyphs in the source face, not just the three
    // themselves, since a composite glyph needs its components to draw the same shape.
    const std::set<FT_UInt> kept = source.Closure(wanted);
    for (const auto output : {tovuZNTFontTypeSameAsSource, tovuZNTFontTypeTrueType, tovuZNTFontTypeWOFF}) {
        SCOPED_TRACE(output);
        m_ipEmbedder->put_FontType(output);
        ASSERT_EQ(Embed(bytes), S_OK);
        if (output == tovuZNTFontTypeWOFF) {
            bytes = Base64Decode(std::string(bytes.begin(), bytes.end()));
        } else {
            // GetInternalData hands out the object itself as a LONG pointer, which is cast back
            // here. The size belongs to the latest Embed, so it is read before the next one. WOFF
            // is left out of this check.
            LONG* data = nullptr;
            ASSERT_EQ(m_ipEmbedder->GetInternalData(&data), S_OK);
            EXPECT_EQ(m_ipEmbedder->GetInternalData(nullptr), E_POINTER);
            EXPECT_EQ(reinterpret_cast<ZNTEmbedFont*>(data)->GetStreamSize(), std::int64_t(bytes.size()));
        }
        Face subset(s_Library, bytes);
        ASSERT_TRUE(subset.IsOpen());
        // Runs over the glyph ids of the source, because a subset keeps the numbering: a dropped
        // glyph still has its id but an empty outline.
        for (FT_UInt glyph = 0; glyph < FT_UInt(source.Get()->num_glyphs); ++glyph) {
            const GlyphShape shape = subset.Shape(glyph);
            if (kept.count(glyph)) {
                EXPECT_EQ(shape, source.Shape(glyph)) << "glyph " << glyph;
            } else {
                EXPECT_TRUE(shape.points.empty()) << "glyph " << glyph;
            }
        }
    }

    // A Type 1 program reports its clear-text length as the stream size.
    m_ipEmbedder->put_FontType(tovuZNTFontTypeType1);
    ASSERT_EQ(Embed(bytes), S_OK);
    const std::string program(bytes.begin(), bytes.end());
    // The clear text ends with this line, which is 19 characters long including CR and LF. The
    // stream size leaves out the first two bytes of the output, so a match at offset 1000 gives
    // 1000 + 19 - 2 = 1017. The same two bytes are skipped before FreeType opens the program.
    const std::size_t eexec = program.find("currentfile eexec\r\n");
    ASSERT_NE(eexec, std::string::npos);
    LONG* data = nullptr;
    ASSERT_EQ(m_ipEmbedder->GetInternalData(&data), S_OK);
    EXPECT_EQ(reinterpret_cast<ZNTEmbedFont*>(data)->GetStreamSize(), std::int64_t(eexec + 19 - 2));
    Face type1(s_Library, std::vector<std::uint8_t>(bytes.begin() + 2, bytes.end()));
    EXPECT_TRUE(type1.IsOpen());

    m_ipEmbedder->put_FontType(tovuZNTFontTypeSVG);
    ASSERT_EQ(Embed(bytes), S_OK);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "<font ");
    // Reset drops the collected glyphs, so the same Embed call that has just succeeded now finds
    // nothing to write.
    ASSERT_EQ(m_ipEmbedder->Reset(), S_OK);
    EXPECT_EQ(Embed(bytes), ZNT_E_NOTHING_TO_EMBED);
}

TEST_F(EmbedFontTest, EveryFailedWriteLeavesTheFontUnembedded)
{
    ZNTFontDescriptor descriptor;
    descriptor.SetFamilyName(u"DejaVu Sans");
    descriptor.SetStyleName(u"Book");
    descriptor.m_Size = descriptor.m_Width = 12.0;
    MappedFont mapped;
    ASSERT_EQ(ZNTFontEngine::MapFont(descriptor, 12.0, 12.0, &mapped), ZNTFontEngine::kMapped);
    LONG* data = nullptr;
    ASSERT_EQ(m_ipEmbedder->GetInternalData(&data), S_OK);
    auto& embedder = *reinterpret_cast<ZNTEmbedFont*>(data);
    const unsigned int glyphs[] = {43};
    for (const auto mode : {tovuZNTFontEmbedTypeSubset, tovuZNTFontEmbedTypeFull}) {
        // Composite collections of PostScript outputs go through the Type 0 writer.
        for (const auto& [output, composite] : {std::pair{tovuZNTFontTypeTrueType, false},
                 {tovuZNTFontTypeOpenTypeTrueType, false}, {tovuZNTFontTypeWOFF, false}, {tovuZNTFontTypeCFF, false},
                 {tovuZNTFontTypeOpenTypeCFF, false}, {tovuZNTFontTypeType1, false}, {tovuZNTFontTypeType1, true},
                 {tovuZNTFontTypeType42, false}, {tovuZNTFontTypeType42, true}, {tovuZNTFontTypeSVG, false}}) {
            // A whole sfnt is written as itself or as WOFF; the other forms only as subsets.
            const bool wholeForm = output == tovuZNTFontTypeTrueType || output == tovuZNTFontTypeOpenTypeTrueType
                || output == tovuZNTFontTypeWOFF;
            // Ten combinations run in subset mode and three in full mode. The others would be
            // refused for their type, which says nothing about failed writes.
            if (mode == tovuZNTFontEmbedTypeFull && !wholeForm)
                continue;
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", output " << output << ", composite " << composite);
            m_ipEmbedder->put_EmbedType(mode);
            m_ipEmbedder->put_FontType(output);
            // Whichever write of the stream fails, the embedding fails and the font is
            // not taken as embedded.
            const auto successes = SuccessesDespiteFailedWrites([&](MemoryStream& stream) -> HRESULT {
                // Collector and writer are built anew inside the lambda, so no embedded mark or
                // buffered data carries over between runs. The lambda returns an HRESULT, and the
                // ASSERT macros need a void function, hence the RETURN macros.
                ZntEmbed::CFontInfoCollector collector;
                RETURN_HR_IF(E_FAIL, !collector.Initialize(&mapped, composite, true));
                RETURN_IF_FAILED(collector.Append(u"H", u"H", 1, glyphs, 1, nullptr, false, true));
                auto writer = Pixoria::BufferingDataWriter::Create(&stream);
                RETURN_HR_IF(E_OUTOFMEMORY, !writer);
                RETURN_IF_FAILED(writer->StartWriteBuffer(nullptr, nullptr, 0));
                const HRESULT embedded = embedder.Embed(writer.get(), &collector);
                // The buffer is ended even after a failed Embed. A failure of Embed is reported
                // first; otherwise the result of ending the buffer counts, so an error that shows
                // only there is not lost.
                const HRESULT ended = writer->EndWriteBuffer();
                EXPECT_EQ(collector.IsFontEmbededToStream(), SUCCEEDED(embedded));
                return FAILED(embedded) ? embedded : ended;
            });
            EXPECT_TRUE(successes.empty()) << testing::PrintToString(successes);
        }
    }
}

// Both files of a Type 1 source, each after its size as a little-endian word.
TEST_F(EmbedFontTest, FullModeType1WritesBothFilesWithTheirSizes)
{
    // The Type 1 face of Nimbus Sans, installed for this process so that no
    // OpenType face of the family is taken for it.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Nimbus Sans:style=Regular:fontformat=Type 1"));
    FcObjectSet* properties = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* listed = FcFontList(nullptr, pattern, properties);
    std::string path;
    FcChar8* file = nullptr;
    // The string belongs to the listed pattern, so it is copied into path before the font set is
    // destroyed. All fontconfig objects are released before the assertion that may leave the test.
    if (listed && listed->nfont > 0 && FcPatternGetString(listed->fonts[0], FC_FILE, 0, &file) == FcResultMatch)
        path = reinterpret_cast<const char*>(file);
    if (listed)
        FcFontSetDestroy(listed);
    FcObjectSetDestroy(properties);
    FcPatternDestroy(pattern);
    ASSERT_FALSE(path.empty()) << "fontconfig lists no Type 1 Nimbus Sans";
    const std::string afm = path.substr(0, path.rfind('.')) + ".afm";
    const std::u16string widePath(path.begin(), path.end()), wideAfm(afm.begin(), afm.end());
    ZNTCacheFontDescriptor* installed = nullptr;
    ASSERT_EQ(ZNTFontEngine::InstallFontForTemporalUse(widePath.c_str(), wideAfm.c_str(), false, &installed), S_OK);
    // Declared before descriptor and mapped, so this reference is destroyed after them and
    // outlasts the uninstall at the end.
    const ZntFont::FontRef held = ZntFont::FontRef::Adopt(installed);
    ZNTFontDescriptor descriptor;
    descriptor.SetRealizedFontRefSafe(installed);
    descriptor.m_Size = descriptor.m_Width = 12.0;
    MappedFont mapped;
    ASSERT_NE(ZNTFontEngine::MapFont(descriptor, 12.0, 12.0, &mapped), ZNTFontEngine::kNotMapped);
    const ZNTCacheFontDescriptor* realized = mapped.GetRealizedFont();
    // Only a Type 1 source has the two files expected here, so a substitute of another format must
    // stop the test.
    ASSERT_EQ(realized->GetFontType(), FontSourceType::Type1) << realized->GetFilePath();
    const std::vector<std::uint8_t> program = ReadFile(realized->GetFilePath());
    const std::vector<std::uint8_t> metrics = ReadFile(realized->GetPFMPath());
    ASSERT_FALSE(program.empty());
    ASSERT_FALSE(metrics.empty()) << "no metrics file beside " << realized->GetFilePath();

    LONG* data = nullptr;
    ASSERT_EQ(m_ipEmbedder->GetInternalData(&data), S_OK);
    auto& embedder = *reinterpret_cast<ZNTEmbedFont*>(data);
    ASSERT_EQ(embedder.AppendGlyphs(&mapped, u"a", u"a", 1, nullptr, 0, nullptr, false), S_OK);
    auto stream = Kw::MakeObject<MemoryStream>(std::vector<std::uint8_t>{});
    auto writer = Pixoria::BufferingDataWriter::Create(stream.Get());
    std::u16string name;
    bool found = false;
    ASSERT_EQ(embedder.GetFontName(&mapped, &name, &found), S_OK);
    ASSERT_TRUE(found);
    // Collectors are per realised font: DejaVu Sans has none.
    ASSERT_EQ(m_ipEmbedder->Embed(m_ipFont.Get(), stream.Get()), ZNT_E_NOTHING_TO_EMBED);

    std::vector<std::uint8_t> expected;
    for (const auto* file : {&program, &metrics}) {
        // Lowest byte first: a size of 70000, which is 0x00011170, gives 70 11 01 00 in
        // hexadecimal.
        for (int shift = 0; shift < 32; shift += 8)
            expected.push_back(std::uint8_t(file->size() >> shift));
        expected.insert(expected.end(), file->begin(), file->end());
    }
    // This collector gets no glyphs, as full mode copies the files whole. The stream is the one
    // passed to the refused Embed above, so the comparison also shows that the refusal wrote
    // nothing.
    ZntEmbed::CFontInfoCollector collector;
    ASSERT_TRUE(collector.Initialize(&mapped, false, true));
    ASSERT_EQ(embedder.Embed(writer.get(), &collector), S_OK);
    EXPECT_EQ(stream->Bytes(), expected);
    EXPECT_TRUE(collector.IsFontEmbededToStream());
    // The mapping, the descriptor, the collector and the embedder are all cleared before the
    // temporary font is uninstalled, so keep the uninstall last.
    mapped = MappedFont();
    descriptor.SetRealizedFontRefSafe(nullptr);
    collector.Initialize(nullptr, false, false);
    embedder.Reset();
    EXPECT_EQ(ZNTFontEngine::UninstallFontForTemporalUse(installed), S_OK);
}

} // namespace
} // namespace test
