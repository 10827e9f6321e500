// The system's font fallback on fontconfig: the first face of the sorted list
// for a request that has outlines and the character.
#include <ZNTFontFallback/FontFallback.h>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace ZntFallback {

namespace {

// Owns its fontconfig objects and frees them on destruction. The cache keeps it behind a
// unique_ptr, so it is never copied and nothing is freed twice.
struct SortedList
{
    FcFontSet* fonts = nullptr;
    FcCharSet* coverage = nullptr;
    ~SortedList()
    {
        if (fonts)
            FcFontSetDestroy(fonts);
        if (coverage)
            FcCharSetDestroy(coverage);
    }
};

using Key = std::tuple<std::u16string, int, bool, std::string>;

// Guards g_Lists and the lists in it. A search holds it from lookup to the last copied string,
// because it works on pointers into the cache.
std::mutex g_Lock;
std::map<Key, std::unique_ptr<SortedList>> g_Lists;

std::string Utf8(const std::u16string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 + (0x3D
        // << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | c >> 6));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | c >> 12));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | c >> 18));
            out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Null gives an empty string, which covers a font pattern without a family or style name.
std::u16string Utf16(const char* text)
{
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (p && *p) {
        char32_t c = *p++;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
        // Stops at the first byte that is not a continuation byte. The terminating NUL is one such
        // byte, so a sequence cut short never reads past the end.
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra)
            c = c << 6 | (*p++ & 0x3F);
        // Beyond 16 bits a surrogate pair is needed: 0x1F600 less 0x10000 is 0xF600, giving D83D
        // and DE00.
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// "ja-JP", "ja_JP", "ja-" -> "ja-jp", "ja".
std::string FontconfigLanguage(const char* locale)
{
    std::string language;
    for (const char* p = locale; p && *p; ++p) {
        const char c = *p == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
        language.push_back(c);
    }
    while (!language.empty() && language.back() == '-')
        language.pop_back();
    return language;
}

// Call with g_Lock held. The result belongs to the cache and lasts until ClearFallbackCache.
SortedList* List(const Key& key)
{
    if (auto it = g_Lists.find(key); it != g_Lists.end())
        return it->second.get();
    const auto& [family, weight, italic, language] = key;
    FcPattern* pattern = FcPatternCreate();
    const std::string name = Utf8(family);
    if (!name.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    // Fontconfig has its own weight scale, on which OpenType 400 is 80.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // The locale decides among faces that share characters (Han in Japanese or Chinese).
    if (!language.empty())
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language.c_str()));
    // The configuration's rules run first, then the defaults fill in what is still unset;
    // FcFontSort expects both to have been done.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    auto list = std::make_unique<SortedList>();
    FcResult result = FcResultNoMatch;
    // FcFalse turns trimming off, so faces that add no new characters over earlier ones stay in
    // the list.
    list->fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    // An entry is stored even if the sort gave no font set, so the caller tests fonts for null.
    return g_Lists.emplace(key, std::move(list)).first->second.get();
}

} // namespace

bool FindFallbackFace(
    const char16_t* familyName, int weight, bool italic, const char* locale, char32_t character, FallbackFace* face)
{
    if (!face || character > 0x10FFFF)
        return false;
    const std::lock_guard lock(g_Lock);
    // Normalised values let similar requests share one list: weight 350 rounds to 400, and "ja_JP"
    // and "ja-JP-" both become "ja-jp".
    const Key key{familyName ? familyName : u"",
        static_cast<int>(std::lround(std::clamp(weight, 1, 1000) / 100.0)) * 100, italic, FontconfigLanguage(locale)};
    SortedList* list = List(key);
    if (!list || !list->fonts)
        return false;
    // The list runs from best match to worst, so the first face to pass every test is the answer.
    for (int i = 0; i < list->fonts->nfont; ++i) {
        FcPattern* candidate = list->fonts->fonts[i];
        FcBool outline = FcFalse;
        FcCharSet* charset = nullptr;
        FcChar8* file = nullptr;
        // Passes over bitmap-only faces, and those that do not state whether they have outlines.
        if (FcPatternGetBool(candidate, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline)
            continue;
        if (FcPatternGetCharSet(candidate, FC_CHARSET, 0, &charset) != FcResultMatch
            || !FcCharSetHasChar(charset, static_cast<FcChar32>(character)))
            continue;
        if (FcPatternGetString(candidate, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        FcChar8* family = nullptr;
        FcChar8* style = nullptr;
        // These initial values stand when the pattern lacks a property, since the results of the
        // calls below are not tested.
        int index = 0, fcWeight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        FcPatternGetString(candidate, FC_FAMILY, 0, &family);
        FcPatternGetString(candidate, FC_STYLE, 0, &style);
        FcPatternGetInteger(candidate, FC_INDEX, 0, &index);
        FcPatternGetInteger(candidate, FC_WEIGHT, 0, &fcWeight);
        FcPatternGetInteger(candidate, FC_SLANT, 0, &slant);
        // The strings belong to the cached pattern, so they are copied into face while the lock is
        // held.
        face->familyName = Utf16(reinterpret_cast<const char*>(family));
        face->styleName = Utf16(reinterpret_cast<const char*>(style));
        face->weight = static_cast<int>(std::lround(FcWeightToOpenTypeDouble(fcWeight)));
        // Oblique faces count as italic too.
        face->italic = slant != FC_SLANT_ROMAN;
        face->filePath = reinterpret_cast<const char*>(file);
        // For variable fonts fontconfig puts a named-instance number in the upper 16 bits; the
        // mask keeps the face number, so 0x00010002 gives 2.
        face->faceIndex = static_cast<std::uint32_t>(index & 0xFFFF);
        return true;
    }
    return false;
}

void ClearFallbackCache()
{
    // Waits for a running search to finish, so no list is freed while it is being walked.
    const std::lock_guard lock(g_Lock);
    g_Lists.clear();
}

} // namespace ZntFallback
