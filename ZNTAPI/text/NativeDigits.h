// Native digits: the display text of a formatted text shows the ASCII digits 0-9 of
// its source text in the digits of its locale, one unit for one, so positions agree.
#pragma once

#include "text/FormattedTextContent.h"

// True when at least one digit of text was replaced; out then holds the display text
// (of the same length). The locale is digitLocale (a locale name) when given, else the only locale
// run's; with two or more locale runs nothing is substituted.
bool SubstituteNativeDigits(
    const Kw::String& text, const std::vector<LocaleRun>& localeRuns, const std::string* digitLocale, Kw::String& out);

// Copies text into out with every ASCII digit shifted to the digits of script (a
// digit-script code); the number replaced (0 leaves out untouched).
std::size_t ShiftDigits(const Kw::String& text, std::uint32_t script, Kw::String& out);

// The digit-script code of a language code of the font engine; 41 (none) when unknown.
std::uint32_t DigitScriptOfLanguage(std::uint32_t languageCode);
