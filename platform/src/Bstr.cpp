// BSTR: a u32 byte length, the UTF-16 units, and a NUL unit. The pointer handed
// out points at the first unit, just after the length.
#include <ZNTBase.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Distance from the start of a block to the pointer handed out. Header steps back by it and
// AllocateBytes steps forward, so both must use the same value.
constexpr std::size_t kPrefix = sizeof(std::uint32_t);

std::uint32_t* Header(BSTR text)
{
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(text) - kPrefix);
}

BSTR AllocateBytes(const void* source, std::size_t byteLength)
{
    // The length must fit the 32-bit prefix with room for the prefix and terminator. "Hi" has
    // byteLength 4 and takes 4 + 4 + 4 = 12 bytes.
    if (byteLength > std::numeric_limits<std::uint32_t>::max() - kPrefix - 2 * sizeof(OLECHAR))
        return nullptr;
    // Two NUL bytes beyond an odd length keep the text terminated as units.
    auto* block = static_cast<char*>(std::malloc(kPrefix + byteLength + 2 * sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const auto length = static_cast<std::uint32_t>(byteLength);
    std::memcpy(block, &length, kPrefix);
    // Without a source the text is zero-filled, so a caller can ask for a buffer of a known length
    // and fill it later.
    if (source)
        std::memcpy(block + kPrefix, source, byteLength);
    else
        std::memset(block + kPrefix, 0, byteLength);
    std::memset(block + kPrefix + byteLength, 0, 2 * sizeof(OLECHAR));
    return reinterpret_cast<BSTR>(block + kPrefix);
}

std::size_t UnitLength(const OLECHAR* text)
{
    std::size_t length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

} // namespace

extern "C" {

BSTR SysAllocString(const OLECHAR* text)
{
    if (!text)
        return nullptr;
    return AllocateBytes(text, UnitLength(text) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    return AllocateBytes(text, static_cast<std::size_t>(length) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* bytes, UINT byteLength)
{
    return AllocateBytes(bytes, byteLength);
}

BOOL SysReAllocStringLen(BSTR* target, const OLECHAR* text, UINT length)
{
    if (!target)
        return FALSE;
    // Copied before the old text is freed: text may point into *target, and on failure *target
    // stays as it was.
    BSTR fresh = SysAllocStringLen(text, length);
    if (!fresh)
        return FALSE;
    SysFreeString(*target);
    *target = fresh;
    return TRUE;
}

BOOL SysReAllocString(BSTR* target, const OLECHAR* text)
{
    return SysReAllocStringLen(target, text, text ? static_cast<UINT>(UnitLength(text)) : 0);
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(Header(text));
}

UINT SysStringByteLen(BSTR text)
{
    return text ? *Header(text) : 0;
}

UINT SysStringLen(BSTR text)
{
    // The prefix counts bytes, so NUL units inside the text are included and an odd length rounds
    // down: 5 bytes give 2 units.
    return SysStringByteLen(text) / sizeof(OLECHAR);
}

} // extern "C"
