// What every part of colour management shares: its mutex, its assertion report,
// text conversions and the typed stream reader and writer of its formats.
#pragma once

#include <KwCore/Assert.h>
#include <KwCore/Status.h>
#include <KwCore/Stream.h>
#include <ZNTColor.h>
#include <ZNTPlatform/Utf8.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Reports a broken precondition through the assertion facility, one record per site;
// the caller then returns its failure code.
#define ZNT_COLOR_ASSERT(message) KW_REPORT_SITE_(u"MyAssert", KW_WIDE(message), Kw::AssertKind::Assertion)

namespace ZntColor {

// The colour-management mutex: colour spaces, their tables and profile handles,
// the transformation cache and the module list. Recursive, as guarded methods call
// each other.
std::recursive_mutex& ColorMutex() noexcept;
using ColorLock = std::lock_guard<std::recursive_mutex>;

using Platform::ToUtf8;
inline std::u16string ToUtf16(std::string_view text)
{
    return Platform::FromUtf8(text);
}
std::u16string FromBstr(BSTR text);
HRESULT ToBstr(std::u16string_view text, BSTR* out) noexcept;

// Counts above this many code units carry a check word: the count XOR the project's
// one string constant.
inline constexpr std::uint32_t kLongStringUnits = Kw::kStringCheckThreshold;
inline constexpr std::uint32_t kStringCheckConstant = Kw::kStringCheckConstant;
// Nested spot definitions (a tint colour's space inside a spot record) stop here.
inline constexpr int kMaxRecordNesting = 4;

// Little-endian reads that fail on a short read and know the bytes left, so counts
// are checked before anything is allocated.
class StreamReader
{
public:
    explicit StreamReader(IStream* stream) noexcept
        : m_stream(stream)
    { }

    HRESULT Read(void* buffer, std::uint64_t count) noexcept;
    template <class T> HRESULT ReadValue(T& value) noexcept { return Read(&value, sizeof value); }
    // The bytes from the current position to the end of the stream.
    HRESULT Remaining(std::uint64_t& bytes) noexcept;
    // u32 count of UTF-16 units with the terminator, a check word above 16384, the units.
    HRESULT ReadString(std::u16string& text) noexcept;
    IStream* Stream() const noexcept { return m_stream; }

private:
    IStream* m_stream;
};

class StreamWriter
{
public:
    explicit StreamWriter(IStream* stream) noexcept
        : m_stream(stream)
    { }

    HRESULT Write(const void* buffer, std::uint64_t count) noexcept;
    template <class T> HRESULT WriteValue(const T& value) noexcept { return Write(&value, sizeof value); }
    HRESULT WriteString(std::u16string_view text) noexcept;
    IStream* Stream() const noexcept { return m_stream; }

private:
    IStream* m_stream;
};

std::uint32_t Djb2(const std::uint8_t* bytes, std::size_t count, std::uint32_t hash = 5381) noexcept;

// The big-endian u32 of ICC data.
inline std::uint32_t BigEndian32(const std::uint8_t* at) noexcept
{
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

// Compatibility of a colour type with a space type: equal, or both among RGB, HSV, HSL.
bool TypesFit(tovuZNTColorSpaceType space, tovuZNTColorSpaceType color) noexcept;

} // namespace ZntColor
