// Typed reading and writing of component-model streams, little-endian, field by field.
//
// Outside bytes come in through StreamReader only. It learns the bytes left once,
// checks every count against them before anything is allocated, and turns a short
// read into a failure (ZNT_E_INVALID_STREAM_DATA); a stream's own failure is passed on
// as it comes. StreamWriter turns a short write into STG_E_MEDIUMFULL.
//
// Strings are a u32 count of UTF-16 units, then, for counts above 16384, a u32 check
// word (the count XOR kStringCheckConstant), then the units. Where a format counts the
// terminating NUL, the count includes it and a NUL is written last.
//
// A bool is one byte (0 or 1); enumerations are written as their 32-bit value.
#pragma once

#include "KwCore/ByteOrder.h"
#include "KwCore/Strings.h"

#include <ZNTComponent.h>
#include <ZNTErrors.h>

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace Kw {

inline constexpr std::uint32_t kStringCheckThreshold = 16384;
inline constexpr std::uint32_t kStringCheckConstant = 0x5A4E5453; // "STNZ" as little-endian bytes

enum class StringCount
{
    WithTerminator, // the count includes a terminating NUL, which is written and checked
    WithoutTerminator, // the count is the text's length alone
};

template <class T>
concept StreamScalar = std::is_arithmetic_v<T> || std::is_enum_v<T>;

class StreamReader
{
public:
    // Asks the stream for its position and size once. When the stream cannot say,
    // BytesLeft is unlimited and arrays are read in pieces, so memory grows only as
    // bytes really arrive.
    explicit StreamReader(IStream* stream) noexcept;

    IStream* Stream() const noexcept { return m_stream; }
    std::uint64_t BytesLeft() const noexcept { return m_left; }
    bool KnowsSize() const noexcept { return m_knowsSize; }

    // Exactly count bytes, or a failure.
    HRESULT ReadBytes(void* buffer, std::size_t count) noexcept;
    HRESULT Skip(std::uint64_t count) noexcept;

    template <StreamScalar T> HRESULT Read(T& value) noexcept
    {
        if constexpr (std::is_same_v<T, bool>) {
            std::uint8_t byte = 0;
            const HRESULT hr = ReadBytes(&byte, 1);
            if (SUCCEEDED(hr))
                value = byte != 0;
            return hr;
        } else if constexpr (std::is_enum_v<T>) {
            static_assert(sizeof(T) == 4, "enumerations cross streams as 32 bits");
            std::uint32_t raw = 0;
            const HRESULT hr = Read(raw);
            if (SUCCEEDED(hr))
                value = static_cast<T>(raw);
            return hr;
        } else if constexpr (std::is_floating_point_v<T>) {
            using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
            Bits bits = 0;
            const HRESULT hr = Read(bits);
            if (SUCCEEDED(hr))
                std::memcpy(&value, &bits, sizeof value);
            return hr;
        } else {
            T raw{};
            const HRESULT hr = ReadBytes(&raw, sizeof raw);
            if (SUCCEEDED(hr))
                value = FromLittleEndian(raw);
            return hr;
        }
    }

    HRESULT ReadGuid(GUID& guid) noexcept;

    // ZNT_E_INVALID_STREAM_DATA when count elements of elementSize bytes cannot be left.
    HRESULT CheckCount(std::uint64_t count, std::uint64_t elementSize) const noexcept;

    // A string in the framework's form. A count of 0 with a terminator, a wrong check
    // word or a count beyond the bytes left is ZNT_E_INVALID_STREAM_DATA. With a
    // terminator the last unit read is taken as it, whatever it holds; text receives
    // the units before it.
    HRESULT ReadString(String& text, StringCount form = StringCount::WithTerminator) noexcept;

    // count scalars into values (replacing what it held). Plain numbers are read in
    // large pieces; the memory grows only as far as bytes have arrived.
    template <StreamScalar T> HRESULT ReadArray(std::vector<T>& values, std::uint64_t count) noexcept
    {
        if (HRESULT hr = CheckCount(count, sizeof(T)); FAILED(hr))
            return hr;
        try {
            std::vector<T> result;
            constexpr std::uint64_t kPiece = 65536;
            constexpr bool kRaw
                = std::is_arithmetic_v<
                      T> && !std::is_same_v<T, bool> && (sizeof(T) == 1 || std::endian::native == std::endian::little);
            result.reserve(static_cast<std::size_t>(m_knowsSize ? count : std::min(count, kPiece)));
            while (result.size() < count) {
                if constexpr (kRaw) {
                    const std::size_t done = result.size();
                    const auto now = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, kPiece));
                    result.resize(done + now);
                    if (HRESULT hr = ReadBytes(result.data() + done, now * sizeof(T)); FAILED(hr))
                        return hr;
                } else {
                    T value{};
                    if (HRESULT hr = Read(value); FAILED(hr))
                        return hr;
                    result.push_back(value);
                }
            }
            values = std::move(result);
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

private:
    IStream* m_stream;
    std::uint64_t m_left = std::numeric_limits<std::uint64_t>::max();
    bool m_knowsSize = false;
};

class StreamWriter
{
public:
    explicit StreamWriter(IStream* stream) noexcept
        : m_stream(stream)
    { }

    IStream* Stream() const noexcept { return m_stream; }

    // All count bytes, or a failure.
    HRESULT WriteBytes(const void* buffer, std::size_t count) noexcept;

    template <StreamScalar T> HRESULT Write(const T& value) noexcept
    {
        if constexpr (std::is_same_v<T, bool>) {
            const std::uint8_t byte = value ? 1 : 0;
            return WriteBytes(&byte, 1);
        } else if constexpr (std::is_enum_v<T>) {
            static_assert(sizeof(T) == 4, "enumerations cross streams as 32 bits");
            return Write(static_cast<std::uint32_t>(value));
        } else if constexpr (std::is_floating_point_v<T>) {
            using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
            Bits bits;
            std::memcpy(&bits, &value, sizeof bits);
            return Write(bits);
        } else {
            const T raw = ToLittleEndian(value);
            return WriteBytes(&raw, sizeof raw);
        }
    }

    HRESULT WriteGuid(const GUID& guid) noexcept;
    // E_INVALIDARG for a text whose count does not fit in 32 bits.
    HRESULT WriteString(StringView text, StringCount form = StringCount::WithTerminator) noexcept;

private:
    IStream* m_stream;
};

} // namespace Kw

// The framework's entry points, for code that reads or writes one value at a time.
// They share the reader's and writer's rules (a short read or write fails).
HRESULT KwStreamReadBytes(IStream* stream, void* buffer, std::size_t count) noexcept;
HRESULT KwStreamWriteBytes(IStream* stream, const void* buffer, std::size_t count) noexcept;

template <Kw::StreamScalar T> HRESULT KwStreamRead(IStream* stream, T* value) noexcept
{
    if (!stream || !value)
        return E_POINTER;
    Kw::StreamReader reader(stream);
    return reader.Read(*value);
}

template <Kw::StreamScalar T> HRESULT KwStreamWrite(IStream* stream, const T& value) noexcept
{
    if (!stream)
        return E_POINTER;
    return Kw::StreamWriter(stream).Write(value);
}

// The stream's current position.
HRESULT KwStreamCurPos(IStream* stream, ULONGLONG* position) noexcept;

// Copies exactly count bytes from source's position into target (IStream::CopyTo).
// A source that ends first fails with ZNT_E_INVALID_STREAM_DATA, a target that takes
// less with STG_E_MEDIUMFULL; a failure of either stream is passed on.
HRESULT KwStreamCopy(IStream* source, IStream* target, ULONGLONG count) noexcept;

// Object records: the object's class identifier (GUID_NULL for a null object), then
// the object's own persisted form (IPersistStream::Save).
HRESULT SaveObject(IUnknown* object, IStream* stream, BOOL clearDirty) noexcept;
// Reads an object record: creates the class through the component runtime (never by
// loading a library), asks it for riid and for IPersistStream before loading, then
// loads it. A null record gives *object = null and S_OK.
HRESULT LoadObject(IStream* stream, REFIID riid, void** object) noexcept;
