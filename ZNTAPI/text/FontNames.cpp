/*
 * Tests characters for values beyond one byte, builds the composite name of a font and narrows
 * UTF-16 text to bytes.
 */
#include "text/FontNames.h"

#include <ZNTFontEngine/FontEngine.h>

bool IsCharRangeComposite(const char16_t*, const char16_t* characters, std::size_t count, const int*, const int*)
{
    if (!characters)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (characters[i] >= 256)
            return true;
    return false;
}

void GetCompositeFontName(const MappedFont* font, std::u16string& name)
{
    name.clear();
    ZNTFontEngine::GetPostScriptName(font, name, true);
    name += u"_Comp";
}

Convert2ANSI::Convert2ANSI(const char16_t* text)
{
    // Null text gives an empty string; U+0141 becomes 0x41.
    for (const char16_t* p = text; p && *p; ++p)
        m_Text.push_back(static_cast<char>(*p & 0xFF));
}
