// The system fallback names a face that has the character, chosen among
// faces that share characters by the locale.
#include <ZNTFontFallback/FontFallback.h>

#include <fontconfig/fontconfig.h>

#include <gtest/gtest.h>

namespace {

// Narrows unit by unit, so it is right for ASCII names only.
std::string Ascii(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

// Whether fontconfig's own query of the face has the character.
bool FaceHas(const ZntFallback::FallbackFace& face, char32_t character)
{
    int count = 0;
    // Reads the font file itself, so the check does not rest on the answer of the lookup being
    // tested.
    FcPattern* pattern
        = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(face.filePath.c_str()), face.faceIndex, nullptr, &count);
    if (!pattern)
        return false;
    // The set belongs to the pattern: it is not freed here, and it must be queried before the
    // pattern is destroyed.
    FcCharSet* charset = nullptr;
    const bool has = FcPatternGetCharSet(pattern, FC_CHARSET, 0, &charset) == FcResultMatch
        && FcCharSetHasChar(charset, character);
    FcPatternDestroy(pattern);
    return has;
}

} // namespace

TEST(FontFallback, FindsAFaceWithTheCharacter)
{
    // One character each from several scripts, an emoji with no locale, and a plain Latin letter.
    // The test needs installed fonts that cover them all.
    const struct
    {
        char32_t character;
        const char* locale;
    } cases[] = {{U'\u0628', "ar-EG"}, {U'\u0915', "hi-IN"}, {U'\u0E01', "th-TH"}, {U'\u3042', "ja-JP"},
        {U'\U0001F600', ""}, {U'A', "en-US"}};
    for (const auto& c : cases) {
        // A new face for each case, so a name left from the one before cannot satisfy the checks.
        ZntFallback::FallbackFace face;
        ASSERT_TRUE(ZntFallback::FindFallbackFace(u"DejaVu Sans", 400, false, c.locale, c.character, &face))
            << static_cast<unsigned>(c.character);
        EXPECT_FALSE(face.familyName.empty());
        EXPECT_TRUE(FaceHas(face, c.character)) << face.filePath;
    }
    // A Latin letter stays in the requested family when it has it.
    ZntFallback::FallbackFace latin;
    ASSERT_TRUE(ZntFallback::FindFallbackFace(u"DejaVu Sans", 700, false, "en-US", U'A', &latin));
    EXPECT_EQ(Ascii(latin.familyName), "DejaVu Sans");
    // Accepts a somewhat lighter face than the 700 asked for, but not a regular one of 400.
    EXPECT_GE(latin.weight, 600);
}

TEST(FontFallback, LocalePicksAmongHanFaces)
{
    // U+9AA8 has distinct Japanese and Chinese forms.
    ZntFallback::FallbackFace japanese, chinese, trailing;
    ASSERT_TRUE(ZntFallback::FindFallbackFace(u"DejaVu Sans", 400, false, "ja-JP", U'\u9AA8', &japanese));
    ASSERT_TRUE(ZntFallback::FindFallbackFace(u"DejaVu Sans", 400, false, "zh-CN", U'\u9AA8', &chinese));
    // A language with a dangling hyphen and no region must still choose the same family as
    // "ja-JP".
    ASSERT_TRUE(ZntFallback::FindFallbackFace(u"DejaVu Sans", 400, false, "ja-", U'\u9AA8', &trailing));
    // Relies on installed Han families that carry "JP" or "SC" in their names.
    EXPECT_NE(Ascii(japanese.familyName).find("JP"), std::string::npos) << Ascii(japanese.familyName);
    EXPECT_NE(Ascii(chinese.familyName).find("SC"), std::string::npos) << Ascii(chinese.familyName);
    EXPECT_EQ(trailing.familyName, japanese.familyName);
}

TEST(FontFallback, NothingForUncoveredOrInvalidCharacters)
{
    ZntFallback::FallbackFace face;
    // U+10FFFD is a valid private-use code point that no installed font is expected to cover.
    // 0x110000 is one past the last code point, and the final call has nowhere to put a result.
    EXPECT_FALSE(ZntFallback::FindFallbackFace(u"DejaVu Sans", 400, false, "", U'\U0010FFFD', &face));
    EXPECT_FALSE(ZntFallback::FindFallbackFace(u"DejaVu Sans", 400, false, "", 0x110000, &face));
    EXPECT_FALSE(ZntFallback::FindFallbackFace(u"DejaVu Sans", 400, false, "", U'A', nullptr));
}
