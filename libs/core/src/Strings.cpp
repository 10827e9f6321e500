/*
 * Converts, compares and measures UTF-16 text, and manages BSTR memory for BString. Conversions go
 * to the platform library, and case is ignored for ASCII letters only.
 */
#include "KwCore/Strings.h"

#include <ZNTPlatform/Utf8.h>

#include <new>

namespace Kw {

std::string ToUtf8(StringView text)
{
    return Platform::ToUtf8(text);
}

String FromUtf8(std::string_view text)
{
    return Platform::FromUtf8(text);
}

namespace {
// 'A' (65) becomes 'a' (97). Letters outside A to Z stay as they are, so Ä and ä compare as
// different.
char16_t Fold(char16_t unit) noexcept
{
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + 32) : unit;
}
} // namespace

bool EqualsIgnoreCase(StringView a, StringView b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}

bool StartsWithIgnoreCase(StringView text, StringView prefix) noexcept
{
    return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Null gives an empty view. The view does not own the text, which must outlive it.
StringView ViewOf(const WCHAR* text) noexcept
{
    if (!text)
        return {};
    std::size_t length = 0;
    while (text[length] != 0)
        ++length;
    return {text, length};
}

BString::BString(StringView text)
{
    m_text = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!m_text)
        throw std::bad_alloc();
}

// The pointer is cleared as it is freed, so a second Reset does nothing.
void BString::Reset() noexcept
{
    SysFreeString(std::exchange(m_text, nullptr));
}

// The caller frees the copy. A null string is copied as null with S_OK.
HRESULT BString::CopyTo(BSTR* out) const noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!m_text)
        return S_OK;
    *out = SysAllocStringLen(m_text, Length());
    return *out ? S_OK : E_OUTOFMEMORY;
}

} // namespace Kw
