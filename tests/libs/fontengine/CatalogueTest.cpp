// Mapping, metrics, font data, kerning and names. Expected values come from
// the fonts' own tables as fontTools and hb-shape read them.
#include "EngineFixture.h"

#include <ZNTFontFallback/FontFallback.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Packs four characters with the first in the top byte, as font files store tags: "head" becomes
// 0x68656164. The parameter type accepts only arrays of five, which is four characters and the
// NUL. Characters must be ASCII, since a negative char would spread its sign over the higher
// bytes.
std::uint32_t Tag(const char (&name)[5])
{
    return static_cast<std::uint32_t>(name[0]) << 24 | static_cast<std::uint32_t>(name[1]) << 16
        | static_cast<std::uint32_t>(name[2]) << 8 | static_cast<std::uint32_t>(name[3]);
}

} // namespace

TEST(Mapping, FindsFamiliesByAnyNameAndReportsSubstitutes)
{
    // Each row gives the requested names, the expected answer and the face that is really used.
    // The third row shows that case and blanks do not matter and that the realised names come back
    // in the font's own spelling. In the last row the family itself is replaced, and its Regular
    // becomes the other family's Book.
    const struct
    {
        const char16_t* family;
        const char16_t* style;
        int answer;
        const char16_t* realisedFamily;
        const char16_t* realisedStyle;
    } cases[] = {
        {u"DejaVu Sans", u"Book", ZNTFontEngine::kMapped, u"DejaVu Sans", u"Book"},
        {u"DejaVu Sans", u"Bold", ZNTFontEngine::kMapped, u"DejaVu Sans", u"Bold"},
        {u"dejavusans", u"bold oblique", ZNTFontEngine::kMapped, u"DejaVu Sans", u"Bold Oblique"},
        // A family without the style: its nearest face, reported as a substitute.
        {u"DejaVu Sans", u"Black", ZNTFontEngine::kSubstituted, u"DejaVu Sans", u"Bold"},
        {u"Noto Sans CJK JP", u"Regular", ZNTFontEngine::kMapped, u"Noto Sans CJK JP", u"Regular"},
        {u"Arial", u"Regular", ZNTFontEngine::kSubstituted, u"DejaVu Sans", u"Book"},
    };
    for (const auto& c : cases) {
        int answer = -1;
        const MappedFont font = Map(c.family, c.style, 16.0, &answer);
        ASSERT_TRUE(font.IsMapped()) << Ascii(c.family);
        EXPECT_EQ(answer, c.answer) << Ascii(c.family) << " " << Ascii(c.style);
        EXPECT_EQ(Ascii(font.GetRealizedFont()->GetFamilyName()), Ascii(c.realisedFamily)) << Ascii(c.family);
        EXPECT_EQ(Ascii(font.GetRealizedFont()->GetStyleName()), Ascii(c.realisedStyle)) << Ascii(c.family);
        // The mapped font's own flag has to agree with the answer returned by the mapping call.
        EXPECT_EQ(font.IsSubstituted(), c.answer == ZNTFontEngine::kSubstituted);
    }
    int answer = -1;
    // An unknown family is not a failure: a usable font still comes back, and only the answer
    // tells the caller that it is a different one.
    EXPECT_TRUE(Map(u"No Such Family At All", u"Regular", 16.0, &answer).IsMapped());
    EXPECT_EQ(answer, ZNTFontEngine::kSubstituted);
}

TEST(Mapping, OneRealisedFontPerFaceAtEverySize)
{
    const MappedFont small = Map(u"DejaVu Sans", u"Book", 8.0);
    const MappedFont large = Map(u"DejaVu Sans", u"Book", 96.0);
    const MappedFont bold = Map(u"DejaVu Sans", u"Bold", 8.0);
    // Pointers are compared here. The size belongs to the mapped font and not to the realised one,
    // so 8 and 96 share an object while another face has its own.
    EXPECT_EQ(small.GetRealizedFont(), large.GetRealizedFont());
    EXPECT_NE(small.GetRealizedFont(), bold.GetRealizedFont());

    // A held realised font wins over the names; it is a substitute when the names differ.
    ZNTFontDescriptor descriptor;
    descriptor.SetFamilyName(u"No Such Family At All");
    descriptor.SetRealizedFontRefSafe(bold.GetRealizedFont());
    MappedFont held;
    EXPECT_EQ(ZNTFontEngine::MapFont(descriptor, 12, 12, &held), ZNTFontEngine::kSubstituted);
    EXPECT_EQ(held.GetRealizedFont(), bold.GetRealizedFont());
    // Family names compare without case and blanks, as in the catalogue's index.
    const struct
    {
        const char16_t* family;
        int answer;
    } names[] = {{u"DejaVu Sans", ZNTFontEngine::kMapped}, {u"dejavu SANS", ZNTFontEngine::kMapped},
        {u"DejaVuSans", ZNTFontEngine::kMapped}, {u"DejaVu Sans Mono", ZNTFontEngine::kSubstituted},
        {u"DejaVu San", ZNTFontEngine::kSubstituted}};
    for (const auto& n : names) {
        descriptor.SetFamilyName(n.family);
        EXPECT_EQ(ZNTFontEngine::MapFont(descriptor, 12, 12, &held), n.answer) << Ascii(n.family);
        // The family name decides only the answer; the font stays the held bold face for every
        // row. The last two names, one longer and one shorter, show that a common beginning is not
        // a match.
        EXPECT_EQ(held.GetRealizedFont(), bold.GetRealizedFont());
    }
}

TEST(Metrics, RecordHoldsTheFontTables)
{
    // DejaVu Sans: head, hhea and post as fontTools reads them.
    const MappedFont font = Map(u"DejaVu Sans", u"Book", 20.48);
    const ZNTFontMetrics& m = font.GetFontMetric();
    EXPECT_EQ(m.unitsPerEm, 2048);
    EXPECT_EQ(m.ascent, 1901);
    EXPECT_EQ(m.descent, -483);
    EXPECT_EQ(m.lineGap, 0);
    EXPECT_EQ(m.boxXMin, -2090);
    EXPECT_EQ(m.boxYMin, -948);
    EXPECT_EQ(m.boxXMax, 3673);
    EXPECT_EQ(m.boxYMax, 2524);
    EXPECT_EQ(m.underlineThickness, 90);
    EXPECT_EQ(m.weight, 400);
    EXPECT_EQ(m.styleWord, 0);
    EXPECT_EQ(m.embeddingWord, 0);
    EXPECT_EQ(m.fontType, 3); // glyf with layout tables
    // The size was chosen to make the scale simple: 20.48 / 2048 = 0.01 per font unit, so the
    // ascent of 1901 units becomes 19.01 and the descent of -483 becomes -4.83.
    EXPECT_NEAR(font.GetAscent(), 1901 * 0.01, 1e-12);
    EXPECT_NEAR(font.GetDescent(), -483 * 0.01, 1e-12);

    const MappedFont boldItalic = Map(u"DejaVu Sans", u"Bold Oblique");
    EXPECT_EQ(boldItalic.GetFontMetric().styleWord, ZNTFontMetrics::kStyleBold | ZNTFontMetrics::kStyleItalic);
    // Noto Sans CJK: CFF outlines; typographic metrics are used as the font asks (fsSelection bit 7 clear).
    const MappedFont cjk = Map(u"Noto Sans CJK JP");
    EXPECT_EQ(cjk.GetFontMetric().unitsPerEm, 1000);
    // Type 2 stands for the CFF outlines here, against 3 for the glyf font above.
    EXPECT_EQ(cjk.GetFontMetric().fontType, 2);
    EXPECT_EQ(cjk.GetFontMetric().ascent, 1160);
}

TEST(FontData, TablesAndWholeFileWithBoundsChecked)
{
    const MappedFont font = Map(u"DejaVu Sans", u"Book");
    const std::string path = font.GetRealizedFont()->GetFilePath();
    std::uint32_t size = 0;
    // Tag 0 means the whole file, and a null buffer asks only for the size.
    ASSERT_EQ(ZNTFontEngine::GetFontData(&font, 0, 0, nullptr, &size), S_OK);
    EXPECT_EQ(size, std::filesystem::file_size(path));

    std::vector<std::uint8_t> head(54);
    size = 0;
    ASSERT_EQ(ZNTFontEngine::GetFontData(&font, Tag("head"), 0, nullptr, &size), S_OK);
    EXPECT_EQ(size, 54u);
    ASSERT_EQ(ZNTFontEngine::GetFontData(&font, Tag("head"), 0, head.data(), &size), S_OK);
    // Font tables are big-endian, so the bytes are put together by hand with the first one
    // highest; this works on a host of either byte order.
    EXPECT_EQ(head[12] << 24 | head[13] << 16 | head[14] << 8 | head[15], 0x5F0F3CF5); // magic
    EXPECT_EQ(head[18] << 8 | head[19], 2048); // units per em

    std::uint8_t tail[4];
    size = 4;
    // Offset 50 plus four bytes ends exactly at the table length of 54, the last range that is
    // allowed.
    ASSERT_EQ(ZNTFontEngine::GetFontData(&font, Tag("head"), 50, tail, &size), S_OK);
    EXPECT_EQ(tail[0], head[50]);
    // One byte more would end at 55, past the table; the request is refused and not shortened.
    size = 5;
    EXPECT_EQ(ZNTFontEngine::GetFontData(&font, Tag("head"), 50, tail, &size), E_INVALIDARG);
    // Here the offset itself already lies behind the end of the table.
    size = 1;
    EXPECT_EQ(ZNTFontEngine::GetFontData(&font, Tag("head"), 55, tail, &size), E_INVALIDARG);
    EXPECT_EQ(ZNTFontEngine::GetFontData(&font, Tag("ZZZZ"), 0, nullptr, &size), ZNT_E_FONT_DATA_UNAVAILABLE);

    // Tag 0 of a collection member is the whole collection file.
    const MappedFont member = Map(u"Noto Sans CJK JP");
    ASSERT_EQ(ZNTFontEngine::GetFontData(&member, 0, 0, nullptr, &size), S_OK);
    EXPECT_EQ(size, std::filesystem::file_size(member.GetRealizedFont()->GetFilePath()));
    std::uint8_t magic[4];
    size = 4;
    ASSERT_EQ(ZNTFontEngine::GetFontData(&member, 0, 0, magic, &size), S_OK);
    // The file starts with the collection header and not with the tables of the member face that
    // was asked for.
    EXPECT_EQ(std::string(magic, magic + 4), "ttcf");
    EXPECT_GT(member.GetRealizedFont()->GetFaceCount(), 1u);
}

TEST(Kerning, PairsAsShapingWithKerningAloneChangesThem)
{
    // hb-shape DejaVuSans "AV": 1270 against 1401 without kern; "To": 903 against 1251.
    const MappedFont font = Map(u"DejaVu Sans", u"Book", 20.48);
    const std::uint32_t text[] = {'A', 'V', 'T', 'o', 'x'};
    // Five characters have four neighbouring pairs, so the result has one entry fewer than the
    // text.
    double amounts[4] = {};
    ASSERT_EQ(ZNTFontEngine::GetKerningAmount(&font, 5, text, amounts), S_OK);
    // Kerning is the difference of the two widths: 1270 - 1401 = -131 units, or -1.31 at this
    // scale. For "To" it is 903 - 1251 = -348, or -3.48.
    EXPECT_NEAR(amounts[0], -131 * 0.01, 1e-9);
    EXPECT_NEAR(amounts[1], 0.0, 1e-9); // V T
    EXPECT_NEAR(amounts[2], -348 * 0.01, 1e-9);
    EXPECT_EQ(ZNTFontEngine::GetKerningAmount(&font, -1, text, amounts), E_INVALIDARG);
}

TEST(Names, LocalisedAndPostScriptNames)
{
    const MappedFont font = Map(u"DejaVu Sans", u"Book");
    std::u16string name;
    EXPECT_EQ(ZNTFontEngine::GetLocalizedFontFamilyName(&font, 0x409, name), S_OK);
    EXPECT_EQ(Ascii(name), "DejaVu Sans");
    EXPECT_EQ(ZNTFontEngine::GetLocalizedFontStyleName(&font, 0x409, name), S_OK);
    EXPECT_EQ(Ascii(name), "Book");
    EXPECT_EQ(ZNTFontEngine::GetLocalizedPreferredFontFamilyName(&font, 0x409, name), S_OK);
    EXPECT_EQ(Ascii(name), "DejaVu Sans"); // no typographic name: the legacy one
    // The font has no Japanese name (0x411), which is S_FALSE and not an error. The string still
    // held "Book" or a family name from the calls before, so it must be emptied.
    EXPECT_EQ(ZNTFontEngine::GetLocalizedFontFamilyName(&font, 0x411, name), S_FALSE);
    EXPECT_TRUE(name.empty());
    EXPECT_EQ(ZNTFontEngine::GetPostScriptName(&font, name, true), S_OK);
    EXPECT_EQ(Ascii(name), "DejaVuSans");
}

TEST(Variants, SiblingFacesAndOtherFamilies)
{
    const MappedFont book = Map(u"DejaVu Sans", u"Book");
    ZNTCacheFontDescriptor* variant = nullptr;
    // From Book, the values 1 and 2 give Bold with the slant unchanged. From Bold, 0 and 1 then
    // drop the weight and add the slant, so the result is Oblique and not Bold Oblique.
    ASSERT_EQ(ZNTFontEngine::ChangeAttributes(book.GetRealizedFont(), 1, 2, &variant), S_OK);
    // Same pointer as a fresh mapping, so changing attributes finds the existing realised font and
    // does not make a second one.
    EXPECT_EQ(variant, Map(u"DejaVu Sans", u"Bold").GetRealizedFont());
    ZNTCacheFontDescriptor* back = nullptr;
    ASSERT_EQ(ZNTFontEngine::ChangeAttributes(variant, 0, 1, &back), S_OK);
    EXPECT_EQ(back, Map(u"DejaVu Sans", u"Oblique").GetRealizedFont());
    // Both results came with a reference of their own, which the caller has to give back.
    back->Release();
    variant->Release();

    ZNTCacheFontDescriptor* other = nullptr;
    ASSERT_EQ(
        ZNTFontEngine::ChangeFontName(Map(u"DejaVu Sans", u"Bold").GetRealizedFont(), u"DejaVu Serif", &other), S_OK);
    EXPECT_EQ(Ascii(other->GetFamilyName()), "DejaVu Serif");
    EXPECT_EQ(Ascii(other->GetStyleName()), "Bold");
    other->Release();
    // Unlike mapping, a change of name never falls back to another family: S_FALSE and a null
    // result say that there is none. The pointer still held the released face, so the call must
    // reset it.
    EXPECT_EQ(ZNTFontEngine::ChangeFontName(book.GetRealizedFont(), u"No Such Family At All", &other), S_FALSE);
    EXPECT_EQ(other, nullptr);
}

TEST(Variations, InstancesAreClampedAndDistinct)
{
    // Inter: wght 100..900 (default 400), in some builds also slnt; a named instance "Thin" first.
    ZNTFontDescriptor descriptor;
    descriptor.SetFamilyName(u"Inter");
    descriptor.SetStyleName(u"Regular");
    MappedFont regular;
    ASSERT_NE(ZNTFontEngine::MapFont(descriptor, 16, 16, &regular), ZNTFontEngine::kNotMapped);
    const ZNTCacheFontDescriptor* face = regular.GetRealizedFont();
    ASSERT_TRUE(face->IsVariable());
    ASSERT_GE(face->GetAxes().size(), 1u);
    EXPECT_EQ(face->GetAxes()[0].tag, 0x77676874u); // 'wght'
    EXPECT_EQ(face->GetAxes()[0].minimum, 100.0);
    EXPECT_EQ(face->GetAxes()[0].defaultValue, 400.0);
    EXPECT_EQ(face->GetAxes()[0].maximum, 900.0);
    ASSERT_FALSE(face->GetNamedInstances().empty());
    EXPECT_EQ(Ascii(face->GetNamedInstances()[0].styleName), "Thin");
    EXPECT_EQ(face->GetNamedInstances()[0].coordinates[0], 100.0);
    // Some builds have a second axis, so the expected list is as long as the font's own axis list,
    // with the other axes at 0.
    const std::vector<double> rest(face->GetAxes().size() - 1, 0.0);

    // The axis is chosen by its tag here, with -1 in the first field; the later case uses 0 and 0
    // and reaches the first axis.
    descriptor.AddVar({-1, 0x77676874u, 650.0});
    MappedFont semi, again;
    ZNTFontEngine::MapFont(descriptor, 16, 16, &semi);
    ZNTFontEngine::MapFont(descriptor, 32, 32, &again);
    std::vector<double> expected{650.0};
    expected.insert(expected.end(), rest.begin(), rest.end());
    ASSERT_EQ(semi.GetCoordinates(), expected);
    // Equal coordinates give one realised font at sizes 16 and 32, as with static faces.
    EXPECT_EQ(semi.GetRealizedFont(), again.GetRealizedFont());
    EXPECT_NE(semi.GetRealizedFont(), regular.GetRealizedFont());
    // The instance is a realised font of its own but shares the base face with the default. Its
    // PostScript name has to differ, so that the two can be told apart by name.
    EXPECT_EQ(semi.GetRealizedFont()->GetBaseFace(), regular.GetRealizedFont()->GetBaseFace());
    EXPECT_NE(semi.GetRealizedFont()->GetPostScriptName(), regular.GetRealizedFont()->GetPostScriptName());

    // A style name of a named instance maps to that instance.
    MappedFont bold = Map(u"Inter", u"Bold");
    ASSERT_FALSE(bold.GetCoordinates().empty());
    EXPECT_EQ(bold.GetCoordinates()[0], 700.0);
    EXPECT_EQ(bold.GetRealizedFont()->GetWeight(), 700);

    ZNTFontDescriptor heavy;
    heavy.SetFamilyName(u"Inter");
    heavy.SetVar({0, 0, 5000.0});
    MappedFont clamped;
    ZNTFontEngine::MapFont(heavy, 16, 16, &clamped);
    // 5000 lies above the axis maximum of 900 and is brought down to it without an error; the
    // other axes keep their values.
    expected[0] = 900.0;
    EXPECT_EQ(clamped.GetCoordinates(), expected);
}

TEST(LinkFonts, ScriptsListFacesThatCoverThem)
{
    const std::uint32_t kArabic = 2, kThai = 38, kAll = 0xFFFFFFFFu; // UScriptCode
    for (const std::uint32_t script : {kArabic, kThai}) {
        const std::uint32_t count = ZNTFontEngine::GetLinkFontCount(script);
        ASSERT_GT(count, 0u) << script;
        // One letter of each script stands for coverage: Arabic beh and Thai ko kai. Glyph 0 is
        // the missing glyph, so each listed face must give another number.
        const char32_t sample = script == kArabic ? U'\u0628' : U'\u0e01';
        for (std::uint32_t i = 0; i < count; ++i)
            EXPECT_NE(ZNTFontEngine::GetLinkFont(script, i)->MapCharToGlyph(sample), 0u) << script << " " << i;
        // An index equal to the count is the first one out of range and gives null.
        EXPECT_EQ(ZNTFontEngine::GetLinkFont(script, count), nullptr);
        EXPECT_EQ(ZNTFontEngine::GetLinkFont(script, 0), ZNTFontEngine::GetLinkFont(script, 0));
    }
    EXPECT_GT(ZNTFontEngine::GetLinkFontCount(kAll), ZNTFontEngine::GetLinkFontCount(kThai));
}

TEST(UnicodeRanges, CutAtBlocks)
{
    const MappedFont font = Map(u"DejaVu Sans", u"Book");
    // The callback is a plain function pointer and cannot capture, so the results travel through
    // the context pointer. The names are copied into strings of their own.
    struct Seen
    {
        std::vector<std::pair<char32_t, std::uint32_t>> ranges;
        std::vector<std::u16string> names;
    } seen;
    ASSERT_EQ(ZNTFontEngine::EnumFontUnicodeRanges(
                  &font,
                  [](char32_t first, std::uint32_t count, const char16_t* name, void* context) {
                      auto& s = *static_cast<Seen*>(context);
                      s.ranges.emplace_back(first, count);
                      s.names.emplace_back(name);
                      return true;
                  },
                  &seen),
        S_OK);
    ASSERT_FALSE(seen.ranges.empty());
    // 0x20 + 0x5F = 0x7F is the first character after the range, so the last one in it is U+007E.
    EXPECT_EQ(seen.ranges[0], (std::pair<char32_t, std::uint32_t>{0x20, 0x5F})); // U+0020..U+007E
    EXPECT_EQ(Ascii(seen.names[0]), "Basic_Latin");
    // No range crosses from Basic Latin into Latin-1.
    for (const auto& [first, count] : seen.ranges)
        EXPECT_FALSE(first <= 0x7F && first + count > 0x80);
}

TEST(Fallback, TheReportedFamilyResolvesInTheEngine)
{
    const MappedFont latin = Map(u"DejaVu Sans", u"Book");
    // Arabic, Devanagari, Thai and Hiragana, one letter each. The fallback library only names a
    // family, so the engine must know that same name: an unknown one would give S_FALSE here and
    // not S_OK.
    for (const char32_t character : {U'\u0628', U'\u0915', U'\u0E01', U'\u3042'}) {
        ZntFallback::FallbackFace face;
        ASSERT_TRUE(ZntFallback::FindFallbackFace(u"DejaVu Sans", 400, false, "", character, &face));
        ZNTCacheFontDescriptor* other = nullptr;
        ASSERT_EQ(ZNTFontEngine::ChangeFontName(latin.GetRealizedFont(), face.familyName.c_str(), &other), S_OK)
            << Ascii(face.familyName);
        // Finding the family is not enough; the face chosen from it must also have a glyph for the
        // character.
        EXPECT_NE(other->MapCharToGlyph(character), 0u) << Ascii(face.familyName);
        other->Release();
    }
}

TEST(Names, PostScriptNamesArePrintableWithoutDelimiters)
{
    std::size_t fonts = 0;
    ASSERT_EQ(
        ZNTFontEngine::EnumerateFonts(
            [](ZNTCacheFontDescriptor* font, void* context) {
                ++*static_cast<std::size_t*>(context);
                const std::u16string& name = font->GetPostScriptName();
                // EXPECT is used inside the callback because ASSERT returns without a value, which
                // a function returning bool does not allow.
                EXPECT_FALSE(name.empty());
                EXPECT_LE(name.size(), 120u);
                // A blank or one of these delimiters would end a name in PostScript source, so
                // only the other printable ASCII characters may appear.
                for (const char16_t c : name)
                    EXPECT_TRUE(c > 0x20 && c < 0x7F && std::u16string(u"[](){}<>/%").find(c) == std::u16string::npos)
                        << Ascii(name);
                return true;
            },
            &fonts),
        S_OK);
    // Shows that the callback really ran; with an empty catalogue the checks inside it would never
    // be reached.
    EXPECT_GT(fonts, 50u);
}

TEST(Type1, CharstringsSubroutinesAndHintsAsFontToolsReadsThem)
{
    // A Type 1 face without a metrics file beside it is not chosen by name.
    const MappedFont byName = Map(u"Nimbus Sans", u"Regular");
    // Either the name leads to a face of another type, or the Type 1 face has a metrics file.
    EXPECT_TRUE(byName.GetRealizedFont()->GetFontType() != FontSourceType::Type1
        || !byName.GetRealizedFont()->GetPFMPath().empty());

    // Nimbus Sans Regular (URW base 35), read by fontTools.t1Lib: 5 subroutines,
    // BlueValues -23 0 524 539 729 741 709 723, StdHW 81, "H" 58 bytes from 222 249 102 13.
    // The Type 1 copy of the face (the family also comes as OpenType), found in the catalogue.
    struct Found
    {
        // Holds a reference, so the font stays valid after the enumeration has ended.
        ZntFont::FontRef font;
    } found;
    ZNTFontEngine::EnumerateFonts(
        [](ZNTCacheFontDescriptor* font, void* context) {
            if (font->GetFontType() == FontSourceType::Type1 && Ascii(font->GetFamilyName()) == "Nimbus Sans"
                && Ascii(font->GetStyleName()) == "Regular")
                static_cast<Found*>(context)->font = ZntFont::FontRef(font);
            // The enumeration goes on while this is true, so it stops at the first match.
            return !static_cast<Found*>(context)->font;
        },
        &found);
    ASSERT_TRUE(found.font);
    ZNTFontDescriptor descriptor;
    descriptor.SetFamilyName(u"Nimbus Sans");
    // Mapping by name could choose the OpenType copy, so the Type 1 face is handed over directly.
    // The family name agrees with it, which is why the answer is mapped and not substituted.
    descriptor.SetRealizedFontRefSafe(found.font.Get());
    MappedFont font;
    ASSERT_EQ(ZNTFontEngine::MapFont(descriptor, 16, 16, &font), ZNTFontEngine::kMapped);
    ASSERT_EQ(font.GetRealizedFont()->GetFontType(), FontSourceType::Type1);
    EXPECT_EQ(font.GetFontMetric().fontType, 4);
    std::uint32_t subrs = 0;
    ASSERT_EQ(ZNTFontEngine::GetT1SubrCount(&font, &subrs), S_OK);
    EXPECT_EQ(subrs, 5u);
    std::vector<std::uint8_t> bytes;
    // Charstrings are asked for by glyph number, so the character is mapped first.
    ASSERT_EQ(ZNTFontEngine::GetT1CharString(&font, font.MapCharToGlyph(U'H'), bytes), S_OK);
    ASSERT_EQ(bytes.size(), 58u);
    EXPECT_EQ(
        std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4), (std::vector<std::uint8_t>{222, 249, 102, 13}));
    EXPECT_EQ(ZNTFontEngine::GetT1Subr(&font, 0, bytes), S_OK);
    EXPECT_FALSE(bytes.empty());
    Type1HintInfo hints;
    ASSERT_EQ(ZNTFontEngine::GetType1FontHintInfo(&font, &hints), S_OK);
    EXPECT_EQ(hints.blueValues, (std::vector<std::int32_t>{-23, 0, 524, 539, 729, 741, 709, 723}));
    EXPECT_EQ(hints.stdHW, 81);

    // A TrueType font has no Type 1 data.
    const MappedFont dejavu = Map(u"DejaVu Sans", u"Book");
    // The face maps normally, but its outlines are not Type 1, so the call reports unavailable
    // data and not a count of zero.
    EXPECT_EQ(ZNTFontEngine::GetT1SubrCount(&dejavu, &subrs), ZNT_E_FONT_DATA_UNAVAILABLE);
}
