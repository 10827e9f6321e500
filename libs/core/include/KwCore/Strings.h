// Strings: UTF-16 texts, the owned BSTR, and the one conversion to and from UTF-8
// (paths and the registry store are UTF-8 whatever the locale).
#pragma once

#include <ZNTBase.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Kw {

using String = std::u16string;
using StringView = std::u16string_view;
using StringArray = std::vector<String>;

// Unpaired surrogates become U+FFFD.
std::string ToUtf8(StringView text);
// Malformed sequences become U+FFFD.
String FromUtf8(std::string_view text);

// Compares ignoring the letter case of A-Z.
bool EqualsIgnoreCase(StringView a, StringView b) noexcept;
bool StartsWithIgnoreCase(StringView text, StringView prefix) noexcept;

// The units of a NUL-terminated text; a null text is empty.
StringView ViewOf(const WCHAR* text) noexcept;

// Owns one BSTR and frees it when it goes. A null BSTR reads as empty.
class BString
{
public:
    BString() noexcept = default;
    // A copy of text; throws std::bad_alloc when it cannot be had.
    explicit BString(StringView text);
    BString(const BString& other)
        : BString(other.View())
    { }
    BString(BString&& other) noexcept
        : m_text(std::exchange(other.m_text, nullptr))
    { }
    ~BString() { Reset(); }
    BString& operator=(BString other) noexcept
    {
        std::swap(m_text, other.m_text);
        return *this;
    }

    // Takes over a BSTR that the caller owned.
    static BString Adopt(BSTR text) noexcept
    {
        BString result;
        result.m_text = text;
        return result;
    }

    BSTR Get() const noexcept { return m_text; }
    [[nodiscard]] BSTR Detach() noexcept { return std::exchange(m_text, nullptr); }
    // Frees what is held and gives the slot to a function that fills a BSTR out-parameter.
    BSTR* Put() noexcept
    {
        Reset();
        return &m_text;
    }
    void Reset() noexcept;

    UINT Length() const noexcept { return SysStringLen(m_text); }
    bool Empty() const noexcept { return Length() == 0; }
    StringView View() const noexcept { return {m_text ? m_text : u"", Length()}; }

    // Hands a copy to an out-parameter: E_POINTER for null, E_OUTOFMEMORY when no copy can be had.
    HRESULT CopyTo(BSTR* out) const noexcept;

private:
    BSTR m_text = nullptr;
};

} // namespace Kw
