// Byte order. Streams are little-endian; sfnt tables and some codecs big-endian.
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>

namespace Kw {

template <std::integral T> constexpr T ByteSwap(T value) noexcept
{
    using U = std::make_unsigned_t<T>;
    // Unsigned, so the right shifts bring in zeros and no copies of the sign bit.
    U v = static_cast<U>(value);
    U result = 0;
    for (unsigned i = 0; i < sizeof(T); ++i) {
        // Takes the lowest byte of v and pushes earlier ones up: 0x1234 gives 0x34, then 0x3412.
        result = static_cast<U>((result << 8) | (v & 0xFF));
        v = static_cast<U>(v >> 8);
    }
    return static_cast<T>(result);
}

template <std::integral T> constexpr T FromLittleEndian(T value) noexcept
{
    // Decided at compile time, so a little-endian target does no work.
    if constexpr (std::endian::native == std::endian::little)
        return value;
    else
        return ByteSwap(value);
}

template <std::integral T> constexpr T FromBigEndian(T value) noexcept
{
    if constexpr (std::endian::native == std::endian::big)
        return value;
    else
        return ByteSwap(value);
}

template <std::integral T> constexpr T ToLittleEndian(T value) noexcept
{
    // Swapping twice restores the value, so one function serves both directions.
    return FromLittleEndian(value);
}

template <std::integral T> constexpr T ToBigEndian(T value) noexcept
{
    return FromBigEndian(value);
}

// Reads a big-endian value from unaligned bytes.
template <std::integral T> T LoadBigEndian(const void* bytes) noexcept
{
    T value;
    // memcpy works at any alignment; sizeof(T) bytes must be readable. Bytes 00 01 load as 1.
    std::memcpy(&value, bytes, sizeof value);
    return FromBigEndian(value);
}

template <std::integral T> void StoreBigEndian(void* bytes, T value) noexcept
{
    // Changes only the local copy.
    value = ToBigEndian(value);
    std::memcpy(bytes, &value, sizeof value);
}

} // namespace Kw
