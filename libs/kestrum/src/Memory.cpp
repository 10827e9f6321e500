/*
 * Wraps the C heap and builds sized regions on top of it. reserve puts the region's rounded size
 * in a header ahead of the returned pointer, and queryreservedsize and release step back over that
 * header, so both accept pointers from reserve alone or null.
 */
#include "Kestrum/Memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Kestrum {

constinit thm_allocator g_DefaultHeapSettings{};

void* Malloc(std::size_t size)
{
    // Asking for at least one byte means a null result always signals failure, not an empty
    // request.
    return std::malloc(size == 0 ? 1 : size);
}

void* Realloc(void* block, std::size_t size)
{
    return std::realloc(block, size == 0 ? 1 : size);
}

void Free(void* block)
{
    std::free(block);
}

namespace {

// A region starts with its real size, padded so that the caller's part stays
// aligned for any type.
constexpr std::size_t kRegionHeader = alignof(std::max_align_t) > 16 ? alignof(std::max_align_t) : 16;

} // namespace

void* thm_allocator::reserve(std::uint64_t size, bool /*option*/) const
{
    const std::uint64_t unit = reservationUnit == 0 ? 1 : reservationUnit;
    if (size == 0 || size > (UINT64_MAX - kRegionHeader) / 2)
        return nullptr;
    // Rounds up to whole units: 5000 bytes with a unit of 4096 become 8192. The header comes on
    // top and is not part of the stored size.
    const std::uint64_t rounded = (size + unit - 1) / unit * unit;
    if (rounded > SIZE_MAX - kRegionHeader)
        return nullptr;
    // calloc makes the caller's part start out zeroed.
    auto* base = static_cast<unsigned char*>(std::calloc(1, static_cast<std::size_t>(rounded) + kRegionHeader));
    if (!base)
        return nullptr;
    std::memcpy(base, &rounded, sizeof rounded);
    return base + kRegionHeader;
}

std::uint64_t thm_allocator::queryreservedsize(const void* region) const
{
    if (!region)
        return 0;
    std::uint64_t size = 0;
    std::memcpy(&size, static_cast<const unsigned char*>(region) - kRegionHeader, sizeof size);
    return size;
}

void thm_allocator::release(void* region) const
{
    if (region)
        std::free(static_cast<unsigned char*>(region) - kRegionHeader);
}

} // namespace Kestrum
