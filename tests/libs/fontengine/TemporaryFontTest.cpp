// Private installs: counted, from files or streams, seen by the mapping.
#include "EngineFixture.h"
#include "MemoryStream.h"

#include <KwCore/ComPtr.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

// The answer depends on the catalogue in force at the time of the call: under a confined catalogue
// it is the path of whatever font stands in.
std::string FileOf(const std::u16string& family, const std::u16string& style)
{
    return Map(family, style).GetRealizedFont()->GetFilePath();
}

using test::MemoryStream;

std::vector<std::uint8_t> Bytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Confines the catalogue to one folder holding DejaVu Sans Mono; restores it after.
class ConfinedCatalogue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The serif paths must be looked up before SetFontFolders confines the catalogue;
        // afterwards the same names map to the mono font, and the tests would install the wrong
        // file.
        m_Serif = FileOf(u"DejaVu Serif", u"Book");
        m_SerifBold = FileOf(u"DejaVu Serif", u"Bold");
        const std::string mono = FileOf(u"DejaVu Sans Mono", u"Book");
        // The process id keeps test programs running at the same time out of each other's folder.
        m_Folder = std::filesystem::temp_directory_path() / ("znt-fonts-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Folder);
        std::filesystem::copy_file(mono, m_Folder / "mono.ttf", std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(ZNTFontEngine::SetFontFolders({m_Folder.string()}), S_OK);
    }
    void TearDown() override
    {
        // The folder list is reset first, so the catalogue no longer refers to the folder when it
        // is deleted.
        ZNTFontEngine::SetFontFolders({});
        std::filesystem::remove_all(m_Folder);
    }
    std::filesystem::path m_Folder;
    std::string m_Serif, m_SerifBold;
};

// Widens byte by byte, which holds for ASCII paths only.
std::u16string Wide(const std::string& path)
{
    return std::u16string(path.begin(), path.end());
}

} // namespace

TEST_F(ConfinedCatalogue, OnlyTheFolderAndTheInstallsAreMapped)
{
    int answer = -1;
    MappedFont serif = Map(u"DejaVu Serif", u"Book", 16, &answer);
    // The serif is not in the confined folder, so the one font that is there stands in for it.
    EXPECT_EQ(answer, ZNTFontEngine::kSubstituted);
    EXPECT_EQ(Ascii(serif.GetRealizedFont()->GetFamilyName()), "DejaVu Sans Mono");

    ZNTCacheFontDescriptor* first = nullptr;
    ZNTCacheFontDescriptor* second = nullptr;
    ASSERT_EQ(ZNTFontEngine::InstallFontForTemporalUse(Wide(m_Serif).c_str(), nullptr, false, &first), S_OK);
    // Installing the same path again hands back the same descriptor but counts as another install.
    // Each call also gives out a reference, which is why both first and second are released at the
    // end.
    ASSERT_EQ(ZNTFontEngine::InstallFontForTemporalUse(Wide(m_Serif).c_str(), nullptr, false, &second), S_OK);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first->IsTemporary());
    serif = Map(u"DejaVu Serif", u"Book", 16, &answer);
    EXPECT_EQ(answer, ZNTFontEngine::kMapped);
    EXPECT_EQ(serif.GetRealizedFont(), first);
    // A rescan keeps the installs.
    ASSERT_EQ(ZNTFontEngine::UpdateFontCache(true), S_OK);
    // Looked up afresh and compared by name, so the check does not depend on the rescan keeping
    // the same descriptor object.
    EXPECT_EQ(Ascii(Map(u"DejaVu Serif", u"Book").GetRealizedFont()->GetFamilyName()), "DejaVu Serif");

    ZNTCacheFontDescriptor* current = Map(u"DejaVu Serif", u"Book").GetRealizedFont();
    // The MappedFont above is a temporary that is gone after its statement. This reference keeps
    // the descriptor usable through the uninstalls and the validity check below.
    current->AddRef();
    // Two installs take two uninstalls: after the first the serif still maps, after the second the
    // mono stands in again, and a third is refused with E_INVALIDARG.
    EXPECT_EQ(ZNTFontEngine::UninstallFontForTemporalUse(current), S_OK);
    EXPECT_EQ(Ascii(Map(u"DejaVu Serif", u"Book").GetRealizedFont()->GetFamilyName()), "DejaVu Serif");
    EXPECT_EQ(ZNTFontEngine::UninstallFontForTemporalUse(current), S_OK);
    EXPECT_FALSE(current->ValidateIsValid());
    EXPECT_EQ(Ascii(Map(u"DejaVu Serif", u"Book").GetRealizedFont()->GetFamilyName()), "DejaVu Sans Mono");
    EXPECT_EQ(ZNTFontEngine::UninstallFontForTemporalUse(current), E_INVALIDARG);
    current->Release();
    first->Release();
    second->Release();

    EXPECT_EQ(ZNTFontEngine::InstallFontForTemporalUse(u"/no/such/font.ttf", nullptr, false, &first),
        ZNT_E_FONT_FILE_NOT_FOUND);
    // The variable still held the old pointer before the failed call, so null here shows that the
    // call itself cleared it.
    EXPECT_EQ(first, nullptr);
}

TEST_F(ConfinedCatalogue, StreamsInstallOnceByContent)
{
    auto stream = Kw::MakeObject<MemoryStream>(Bytes(m_SerifBold));
    ZNTCacheFontDescriptor* font = nullptr;
    // Starts as the opposite of the expected answer, so the check below fails if the call does not
    // write it.
    bool already = true;
    ASSERT_EQ(ZNTFontEngine::InstallFontForTemporalUseFromStreams(stream.Get(), nullptr, false, &font, &already), S_OK);
    EXPECT_FALSE(already);
    // A prefix test: rfind from position 0 gives 0 only when the name begins with "Bold", whatever
    // follows.
    EXPECT_EQ(Ascii(font->GetStyleName()).rfind("Bold", 0), 0u);
    EXPECT_EQ(Map(u"DejaVu Serif", u"Bold").GetRealizedFont(), font);

    // A separate stream object with equal bytes, so the match can only come from the content and
    // not from the stream's identity.
    auto again = Kw::MakeObject<MemoryStream>(Bytes(m_SerifBold));
    ZNTCacheFontDescriptor* same = nullptr;
    ASSERT_EQ(ZNTFontEngine::InstallFontForTemporalUseFromStreams(again.Get(), nullptr, false, &same, &already), S_OK);
    EXPECT_TRUE(already);
    EXPECT_EQ(same, font);
    // The path is kept as a string of its own because it is needed after the uninstalls.
    const std::string copy = font->GetFilePath();
    EXPECT_TRUE(std::filesystem::exists(copy));
    // Mapped while the font is still installed; the drawing checks further down rely on this
    // object outliving both uninstalls.
    const MappedFont held = Map(u"DejaVu Serif", u"Bold", 100.0);
    EXPECT_EQ(ZNTFontEngine::UninstallFontForTemporalUse(font), S_OK);
    EXPECT_EQ(ZNTFontEngine::UninstallFontForTemporalUse(font), S_OK);
    EXPECT_FALSE(std::filesystem::exists(copy)); // the private copy goes with the last install
    // Nothing new maps to it, but a font mapped before still draws.
    EXPECT_EQ(Ascii(Map(u"DejaVu Serif", u"Bold").GetRealizedFont()->GetFamilyName()), "DejaVu Sans Mono");
    EXPECT_FALSE(held.GetRealizedFont()->ValidateIsValid());
    const std::uint32_t glyph = held.MapCharToGlyph(U'H');
    EXPECT_NE(glyph, 0u);
    int drawn = 0;
    EXPECT_EQ(ZNTFontEngine::EnumGlyphs(
                  &held, &glyph, 1, ZntFont::Matrix::Identity(), ZNTFontEngine::kBitmap, 0,
                  [](const MappedFont*, const GlyphImage* image, const ZntFont::Matrix&, unsigned, FontEngineUnlock*,
                      void* context) {
                      *static_cast<int*>(context) = image->bitmap.height;
                      return true;
                  },
                  &drawn),
        S_OK);
    // The callback stores the bitmap height in drawn, which started at 0. A capital H at size 100
    // should be taller than 50 rows, so this proves both that the callback ran and that a real
    // glyph came out.
    EXPECT_GT(drawn, 50);
    same->Release();
    font->Release();

    std::vector<std::uint8_t> garbage(1000, 'x');
    auto bad = Kw::MakeObject<MemoryStream>(garbage);
    // The last argument may be null when the caller does not care whether the font was there
    // already. As above, font holds an old pointer, so the null check proves it was cleared.
    EXPECT_EQ(ZNTFontEngine::InstallFontForTemporalUseFromStreams(bad.Get(), nullptr, false, &font, nullptr),
        ZNT_E_FONT_NOT_AVAILABLE);
    EXPECT_EQ(font, nullptr);
}

TEST_F(ConfinedCatalogue, CutFontFilesFailCleanly)
{
    // Every glyph of a font file cut at a third or two thirds: an error or a glyph, never a crash.
    const std::vector<std::uint8_t> whole = Bytes(m_Serif);
    // Multiplying before dividing keeps the second cut exact to the byte: a file of 1000 bytes is
    // cut at 333 and 666.
    for (const std::size_t cut : {whole.size() / 3, whole.size() * 2 / 3}) {
        auto stream = Kw::MakeObject<MemoryStream>(
            std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        ZNTCacheFontDescriptor* font = nullptr;
        const HRESULT hr
            = ZNTFontEngine::InstallFontForTemporalUseFromStreams(stream.Get(), nullptr, false, &font, nullptr);
        if (FAILED(hr)) {
            // A refused install hands out no descriptor, so there is nothing to uninstall or
            // release in this pass.
            EXPECT_EQ(font, nullptr);
            continue;
        }
        const MappedFont mapped = Map(font->GetFamilyName(), font->GetStyleName(), 20.0);
        // The count is what the font reports, so the list 0 to count - 1 can include glyphs whose
        // data lay beyond the cut. Those are the ones this test is after.
        std::vector<std::uint32_t> glyphs(font->GetGlyphCount());
        for (std::uint32_t i = 0; i < glyphs.size(); ++i)
            glyphs[i] = i;
        for (const std::uint32_t options : {ZNTFontEngine::kOutline, ZNTFontEngine::kBitmap}) {
            // The result is left unchecked on purpose, since an error is as acceptable here as a
            // glyph.
            ZNTFontEngine::EnumGlyphs(
                &mapped, glyphs.data(), glyphs.size(), ZntFont::Matrix::Identity(), options, 0,
                [](const MappedFont*, const GlyphImage* image, const ZntFont::Matrix&, unsigned, FontEngineUnlock*,
                    void*) {
                    // Discards what it receives; it is here so that DecomposeOutline walks every
                    // point of the outline.
                    struct Null final : ZntFont::OutlineSink
                    {
                        void MoveTo(ZntFont::Point) override { }
                        void LineTo(ZntFont::Point) override { }
                        void QuadraticTo(ZntFont::Point, ZntFont::Point) override { }
                        void CubicTo(ZntFont::Point, ZntFont::Point, ZntFont::Point) override { }
                        void Close() override { }
                    } sink;
                    if (!image->isBitmap)
                        ZNTFontEngine::DecomposeOutline(image->outline, sink);
                    return true;
                },
                nullptr);
        }
        // One install per pass, so one uninstall drops it before the next cut is tried; Release
        // then gives back the reference from the out parameter.
        EXPECT_EQ(ZNTFontEngine::UninstallFontForTemporalUse(font), S_OK);
        font->Release();
    }
}

namespace {

// A font file of the tables given, in tag order, without checksums.
std::vector<std::uint8_t> FontFile(const std::map<std::string, std::vector<std::uint8_t>>& tables)
{
    std::vector<std::uint8_t> file;
    // Writes the low bytes of value, highest first, as font files are big-endian: put(18, 2)
    // appends 0x00 0x12.
    const auto put = [&](std::uint64_t value, int bytes) {
        for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
            file.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    put(0x00010000, 4);
    put(static_cast<std::uint32_t>(tables.size()), 2);
    // Three 16-bit search fields of the header, left at zero.
    put(0, 6);
    // The data starts after the 12-byte header and one 16-byte record per table: 5 tables put the
    // first one at 92.
    std::uint32_t offset = 12 + 16 * static_cast<std::uint32_t>(tables.size());
    // The map iterates in sorted order, which gives the tag order. Each tag must have exactly four
    // characters, or the records lose their 16-byte size and the offsets no longer fit.
    for (const auto& [tag, data] : tables) {
        file.insert(file.end(), tag.begin(), tag.end());
        put(0, 4);
        put(offset, 4);
        put(static_cast<std::uint32_t>(data.size()), 4);
        // The record keeps the true length while the offset moves on by the length rounded up to
        // 4: a table of 23 bytes at 160 is followed by one at 184.
        offset += static_cast<std::uint32_t>(data.size() + 3) / 4 * 4;
    }
    for (const auto& [tag, data] : tables) {
        file.insert(file.end(), data.begin(), data.end());
        // Must pad exactly as the offsets above were computed. Rounding the whole file size works
        // because the header and records already end on a multiple of 4.
        file.resize((file.size() + 3) / 4 * 4);
    }
    return file;
}

} // namespace

// A font whose only name is a style led by a tab installs. The system's font
// configuration trims the tab by copying the string onto itself (the sanitizers are told
// so) and, in the version we build on, leaves the last byte doubled: "Boldd".
TEST_F(ConfinedCatalogue, AStyleNameLedByATabInstalls)
{
    const std::vector<std::uint8_t> head
        = {0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x5E, 0xB8, 0xBA, 0xB4, 0x02, 0xEB, 0x5F, 0x0F, 0x3C, 0xF5, 0x00, 0x1F,
            0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x30, 0x9C, 0x57, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x30, 0x9C, 0x57,
            0xF7, 0xD6, 0xFC, 0x4C, 0x0E, 0x59, 0x09, 0xDC, 0x00, 0x00, 0x00, 0x08, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00};
    // One record: Macintosh, Roman, English, typographic subfamily, 5 bytes at 0.
    const std::vector<std::uint8_t> name
        = {0, 0, 0, 1, 0, 18, 0, 1, 0, 0, 0, 0, 0, 17, 0, 5, 0, 0, '\t', 'B', 'o', 'l', 'd'};
    auto stream = Kw::MakeObject<MemoryStream>(
        FontFile({{"head", head}, {"hhea", {0}}, {"hmtx", {4}}, {"loca", {3}}, {"name", name}}));
    ZNTCacheFontDescriptor* font = nullptr;
    ASSERT_EQ(ZNTFontEngine::InstallFontForTemporalUseFromStreams(stream.Get(), nullptr, false, &font, nullptr), S_OK);
    // The prefix test accepts both "Bold" and "Boldd", so the test does not depend on how the
    // trimming leaves the last byte.
    EXPECT_EQ(Ascii(font->GetStyleName()).rfind("Bold", 0), 0u);
    EXPECT_EQ(ZNTFontEngine::UninstallFontForTemporalUse(font), S_OK);
    font->Release();
}
