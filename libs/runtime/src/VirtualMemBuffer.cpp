/*
 * Holds one block of anonymous memory, mapped in whole reservation units.
 */
#include "ZNTAPILib/VirtualMemBuffer.h"

#include <sys/mman.h>

#include <cstdint>

bool VirtualMemBuffer::Allocate(std::size_t size) noexcept
{
    // The old block goes first, so a failed call leaves the buffer empty.
    Free();
    if (size == 0)
        return false;
    // Rounding up must not overflow; one byte more than a unit reserves two units.
    if (size > SIZE_MAX - kReservationUnit)
        return false;
    const std::size_t reserved = (size + kReservationUnit - 1) / kReservationUnit * kReservationUnit;
    // Anonymous mappings arrive zero-filled.
    void* memory = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return false;
    m_data = memory;
    m_size = size;
    m_reserved = reserved;
    return true;
}

void VirtualMemBuffer::Free() noexcept
{
    // munmap needs the rounded length, not m_size.
    if (m_data)
        munmap(m_data, m_reserved);
    m_data = nullptr;
    m_size = 0;
    m_reserved = 0;
}
