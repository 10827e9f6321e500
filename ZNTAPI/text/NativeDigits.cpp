#include "text/NativeDigits.h"

#include <ZNTFontEngine/TextLayout.h>

#include <unicode/locid.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Digit-script code 41 stands for "no substitution" throughout.
constexpr std::uint32_t kNoSubstitution = 41;

struct LanguageDigits
{
    std::uint32_t language; // the font engine's language code
    std::uint32_t script; // digit-script code
};

// Sorted by language code.
constexpr LanguageDigits kLanguages[] = {{1, 1}, {3, 3}, {4, 1}, {5, 5}, {6, 6}, {10, 10}, {14, 14}, {16, 16}, {18, 18},
    {23, 23}, {24, 24}, {25, 25}, {41, 41}, {54, 54}, {57, 69}, {59, 1}, {69, 69}, {72, 72}};

struct ScriptDigits
{
    std::uint32_t script;
    char16_t zero; // the digits one to nine follow in Unicode order
};

// Sorted by digit-script code.
constexpr ScriptDigits kScripts[] = {
    {1, 0x0660}, // Arabic-Indic
    {3, 0x09E6}, // Bengali
    {5, 0x0AE6}, // Gujarati
    {6, 0x0966}, // Devanagari
    {10, 0x0CE6}, // Kannada
    {14, 0x0D66}, // Malayalam
    {16, 0x0D66}, // Malayalam
    {18, 0x0B66}, // Oriya
    {23, 0x0BE6}, // Tamil
    {24, 0x0C66}, // Telugu
    {25, 0x0E50}, // Thai
    {41, u'0'}, // ASCII: no substitution
    {54, 0x17E0}, // Khmer
    {69, 0x0F20}, // Tibetan
    {72, 0x0A66}, // Gurmukhi
};

static_assert(std::is_sorted(std::begin(kLanguages), std::end(kLanguages),
    [](const LanguageDigits& a, const LanguageDigits& b) { return a.language < b.language; }));
static_assert(std::is_sorted(std::begin(kScripts), std::end(kScripts),
    [](const ScriptDigits& a, const ScriptDigits& b) { return a.script < b.script; }));

bool IsAsciiDigit(char16_t unit)
{
    return unit >= u'0' && unit <= u'9';
}

} // namespace

std::uint32_t DigitScriptOfLanguage(std::uint32_t languageCode)
{
    const auto row = std::lower_bound(std::begin(kLanguages), std::end(kLanguages), languageCode,
        [](const LanguageDigits& entry, std::uint32_t code) { return entry.language < code; });
    if (row == std::end(kLanguages) || row->language != languageCode)
        return kNoSubstitution;
    return row->script;
}

std::size_t ShiftDigits(const Kw::String& text, std::uint32_t script, Kw::String& out)
{
    if (text.empty())
        return 0;
    const auto row = std::lower_bound(std::begin(kScripts), std::end(kScripts), script,
        [](const ScriptDigits& entry, std::uint32_t code) { return entry.script < code; });
    if (row == std::end(kScripts) || row->script != script || row->zero == u'0')
        return 0;
    if (std::none_of(text.begin(), text.end(), IsAsciiDigit))
        return 0;
    out = text;
    std::size_t replaced = 0;
    for (char16_t& unit : out) {
        if (IsAsciiDigit(unit)) {
            unit = static_cast<char16_t>(row->zero + (unit - u'0'));
            ++replaced;
        }
    }
    return replaced;
}

bool SubstituteNativeDigits(
    const Kw::String& text, const std::vector<LocaleRun>& localeRuns, const std::string* digitLocale, Kw::String& out)
{
    if (localeRuns.size() > 1)
        return false;
    if (!digitLocale && localeRuns.empty())
        return false;
    const icu::Locale locale((digitLocale ? *digitLocale : localeRuns.front().name).c_str());
    const icu::Locale& userLocale = icu::Locale::getDefault();
    const bool userLanguage = locale == userLocale || std::strcmp(locale.getLanguage(), userLocale.getLanguage()) == 0;
    // The user's own language follows the system's digit-substitution setting, which
    // on this platform is "none"; any other language shows its native digits.
    const std::uint32_t script = userLanguage
        ? kNoSubstitution
        : DigitScriptOfLanguage(ZNTTextLayoutEngine::GetLanguageCode(locale.getLanguage()));
    return ShiftDigits(text, script, out) > 0;
}
