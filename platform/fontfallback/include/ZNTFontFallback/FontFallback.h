// ZNTFontFallback: the system's font fallback, on fontconfig.
//
// Given the family, weight, slant and locale of a text run and a character the
// run's font lacks, it names the face the system would draw the character with:
// the first face of fontconfig's sorted list for the request that has outlines
// and the character. Fonts the process installed for itself (fontconfig's
// application fonts) take part. Sorted lists are cached per request.
#pragma once

#include <cstdint>
#include <string>

namespace ZntFallback {

struct FallbackFace
{
    std::u16string familyName; // resolves in the font engine's ChangeFontName
    std::u16string styleName;
    int weight = 400; // 100..900
    bool italic = false;
    std::string filePath;
    std::uint32_t faceIndex = 0;
};

// locale: a BCP 47 tag or "language-country" ("ja-JP"); may end in "-" or be
// empty. False when no face has the character.
bool FindFallbackFace(
    const char16_t* familyName, int weight, bool italic, const char* locale, char32_t character, FallbackFace* face);

// Forgets the cached lists, after fonts were installed or removed.
void ClearFallbackCache();

} // namespace ZntFallback
