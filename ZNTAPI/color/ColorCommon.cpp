/*
 * Provides the plumbing under the colour code: the shared mutex, BSTR conversion, stream input and
 * output, a hash and the type compatibility test. StreamReader and StreamWriter mirror each other,
 * so a string written by WriteString is read back by ReadString with the same count, check word
 * and terminator. Errors travel as HRESULT values, and each multi-step method stops at the first
 * failure.
 */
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

// Takes the length from the BSTR itself, so embedded NULs are kept; null gives an empty string.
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
    // Matters where size_t is 32 bits wide: the cast below would otherwise cut a larger count
    // short.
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
    // A position beyond the end yields 0, as the unsigned subtraction would otherwise wrap to a
    // huge count.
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
        // Rejects a false count before the buffer is allocated: a count of 5 needs 10 bytes, so 8
        // left is a failure.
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
        // IStream::Write takes a 32-bit count, so larger blocks go out in pieces of at most 1 GiB.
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
    // Keeps the count, which includes the terminator, from wrapping to 0. "AB" is stored as count
    // 3, four bytes of text and a two-byte NUL.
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

// Passing an earlier result as hash continues it over further bytes; overflow wraps modulo 2^32.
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
