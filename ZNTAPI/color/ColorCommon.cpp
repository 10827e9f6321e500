#include "ColorCommon.h"

#include <cstring>

namespace ZntColor {
namespace {

bool IsRgbFamily(tovuZNTColorSpaceType type) noexcept
{
    return type == tovuZNTColorSpaceTypeRGB || type == tovuZNTColorSpaceTypeHSV || type == tovuZNTColorSpaceTypeHSL;
}

} // namespace

std::recursive_mutex& ColorMutex() noexcept
{
    static std::recursive_mutex mutex;
    return mutex;
}

std::string ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int k = 1; k < length && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::u16string FromBstr(BSTR text)
{
    return text ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

HRESULT ToBstr(std::u16string_view text, BSTR* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT StreamReader::Read(void* buffer, std::uint64_t count) noexcept
{
    if (!m_stream)
        return E_POINTER;
    if (count > SIZE_MAX)
        return ZNT_E_INVALID_STREAM_DATA;
    return Kw::StreamReader(m_stream).ReadBytes(buffer, static_cast<std::size_t>(count));
}

HRESULT StreamReader::Remaining(std::uint64_t& bytes) noexcept
{
    bytes = 0;
    if (!m_stream)
        return E_POINTER;
    STATSTG statistics{};
    RETURN_IF_FAILED(m_stream->Stat(&statistics, STATFLAG_NONAME));
    ULARGE_INTEGER position{};
    LARGE_INTEGER zero{};
    RETURN_IF_FAILED(m_stream->Seek(zero, STREAM_SEEK_CUR, &position));
    bytes = statistics.cbSize.QuadPart > position.QuadPart ? statistics.cbSize.QuadPart - position.QuadPart : 0;
    return S_OK;
}

HRESULT StreamReader::ReadString(std::u16string& text) noexcept
{
    return Kw::Guard([&]() -> HRESULT {
        std::uint32_t count = 0;
        RETURN_IF_FAILED(ReadValue(count));
        if (count == 0)
            return E_FAIL;
        if (count > kLongStringUnits) {
            std::uint32_t check = 0;
            RETURN_IF_FAILED(ReadValue(check));
            if (check != (count ^ kStringCheckConstant))
                return E_FAIL;
        }
        std::uint64_t left = 0;
        RETURN_IF_FAILED(Remaining(left));
        if (std::uint64_t{count} * 2 > left)
            return E_FAIL;
        std::u16string units(count, u'\0');
        RETURN_IF_FAILED(Read(units.data(), std::uint64_t{count} * 2));
        units.resize(count - 1);
        // The terminator read is ignored; an embedded NUL ends the text.
        text.assign(units.c_str());
        return S_OK;
    });
}

HRESULT StreamWriter::Write(const void* buffer, std::uint64_t count) noexcept
{
    if (!m_stream)
        return E_POINTER;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    while (count > 0) {
        const ULONG chunk = count > 0x40000000u ? 0x40000000u : static_cast<ULONG>(count);
        ULONG written = 0;
        RETURN_IF_FAILED(m_stream->Write(bytes, chunk, &written));
        if (written != chunk)
            return STG_E_MEDIUMFULL;
        bytes += chunk;
        count -= chunk;
    }
    return S_OK;
}

HRESULT StreamWriter::WriteString(std::u16string_view text) noexcept
{
    if (text.size() >= 0xFFFFFFFFu)
        return E_FAIL;
    const auto count = static_cast<std::uint32_t>(text.size() + 1);
    RETURN_IF_FAILED(WriteValue(count));
    if (count > kLongStringUnits)
        RETURN_IF_FAILED(WriteValue(static_cast<std::uint32_t>(count ^ kStringCheckConstant)));
    RETURN_IF_FAILED(Write(text.data(), text.size() * 2));
    const char16_t terminator = 0;
    return WriteValue(terminator);
}

std::uint32_t Djb2(const std::uint8_t* bytes, std::size_t count, std::uint32_t hash) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        hash = hash * 33 + bytes[i];
    return hash;
}

bool TypesFit(tovuZNTColorSpaceType space, tovuZNTColorSpaceType color) noexcept
{
    return space == color || (IsRgbFamily(space) && IsRgbFamily(color));
}

} // namespace ZntColor
