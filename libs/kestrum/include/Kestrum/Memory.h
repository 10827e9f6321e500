// Kestrum: where the library's memory comes from.
//
// Every heap block of the library and of its containers goes through these
// functions, so that one place can count, poison or replace them. Null is an
// allocation failure; nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Kestrum {

// The general heap. Realloc of null allocates; a failed Realloc keeps the old block.
void* Malloc(std::size_t size);
void* Realloc(void* block, std::size_t size);
void Free(void* block);

// The allocator of FastArray and FastString.
struct DefaultFastArrayAllocator
{
    static void* Malloc(std::size_t size) { return Kestrum::Malloc(size); }
    static void* Realloc(void* block, std::size_t size) { return Kestrum::Realloc(block, size); }
    static void Free(void* block) { Kestrum::Free(block); }
};

// The allocator of pool objects themselves (the bookkeeping of a THeapMngr).
struct TCPPAlloc
{
    static void* MyAlloc(std::size_t size) { return Kestrum::Malloc(size); }
    static void MyFree(void* block) { Kestrum::Free(block); }
};

// Large zeroed regions for node pools. A region is reserved whole and released
// whole; its real size is the request rounded up to the reservation unit.
struct thm_allocator
{
    // Bytes reserved for a pool's chunk table.
    std::uint64_t tableReservationSize = 64 * 1024;
    // The granularity of every reservation; also read by callers that size
    // their own pools after it.
    std::uint64_t reservationUnit = 64 * 1024;

    // A zeroed region of at least size bytes, or null. option is kept for
    // callers that pass it; it does not change the result.
    void* reserve(std::uint64_t size, bool option = false) const;
    // The real size of a region handed out by reserve; 0 for null.
    std::uint64_t queryreservedsize(const void* region) const;
    void release(void* region) const;
};

// The process-wide settings of node pools.
extern thm_allocator g_DefaultHeapSettings;

} // namespace Kestrum
