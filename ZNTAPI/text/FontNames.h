// Font-name helpers that font embedding uses. Not exported: the frame lists
// what the library exports.
#pragma once

#include <ZNTBase.h>

#include <string>

class MappedFont;

// True when one of the first count characters is at or above 256.
bool IsCharRangeComposite(
    const char16_t* text, const char16_t* characters, std::size_t count, const int* first, const int* second);

// The engine's PostScript name of the font followed by "_Comp".
void GetCompositeFontName(const MappedFont* font, std::u16string& name);

// An 8-bit copy of a UTF-16 text: the low byte of each unit, terminated.
class Convert2ANSI
{
public:
    explicit Convert2ANSI(const char16_t* text);
    const char* GetStr() const noexcept { return m_Text.c_str(); }
    // Characters including the terminating zero.
    std::size_t Length() const noexcept { return m_Text.size() + 1; }

private:
    std::string m_Text;
};
