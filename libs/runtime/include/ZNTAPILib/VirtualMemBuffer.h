// Page memory from the system: zero-filled at allocation, reserved in units of 64 KiB,
// given back when the buffer goes. For frame buffers and large scratch blocks.
#pragma once

#include <cstddef>
#include <utility>

class VirtualMemBuffer
{
public:
    static constexpr std::size_t kReservationUnit = 64 * 1024;

    VirtualMemBuffer() noexcept = default;
    // Allocates size bytes at once (GetPtr is null when that failed).
    explicit VirtualMemBuffer(std::size_t size) noexcept { Allocate(size); }
    ~VirtualMemBuffer() { Free(); }
    VirtualMemBuffer(VirtualMemBuffer&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
        , m_size(std::exchange(other.m_size, 0))
        , m_reserved(std::exchange(other.m_reserved, 0))
    { }
    VirtualMemBuffer& operator=(VirtualMemBuffer&& other) noexcept
    {
        if (this != &other) {
            Free();
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0);
            m_reserved = std::exchange(other.m_reserved, 0);
        }
        return *this;
    }

    // Replaces the memory with size fresh zero bytes; false (and no memory) on failure.
    bool Allocate(std::size_t size) noexcept;
    void Free() noexcept;

    void* GetPtr() const noexcept { return m_data; }
    std::size_t GetSize() const noexcept { return m_size; }
    // The bytes reserved: the size rounded up to the reservation unit.
    std::size_t GetReservedSize() const noexcept { return m_reserved; }

private:
    void* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_reserved = 0;
};
