// Kestrum: arrays and strings that live inside their owner until they grow.
//
// FastArray<T, N> keeps up to N elements in inline storage and moves to a heap
// block of its allocator when it outgrows it. Every growth asks for
// need × 5 / 4 + 1 elements (1 -> 2, 10 -> 13, 100 -> 126), so reallocations stay
// logarithmic; an array never shrinks except through Tidy. A growth whose size
// would not fit in 64 bits, or whose allocation fails, leaves the array as it
// was and reports false. Sources passed to Append may lie inside the array
// itself, anywhere, also when the append moves the storage.
//
// Nothing here locks: an array belongs to one owner and is used under its lock.
#pragma once

#include "Kestrum/Memory.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace Kestrum {

namespace Detail {

// need × 5 / 4 + 1, or 0 when that, or its size in bytes of elementSize each,
// would not fit.
constexpr std::uint64_t GrownCapacity(std::uint64_t need, std::size_t elementSize)
{
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    if (need > (kMax - 1) / 5)
        return 0;
    const std::uint64_t capacity = need * 5 / 4 + 1;
    if (capacity > std::numeric_limits<std::size_t>::max() / elementSize)
        return 0;
    return capacity;
}

} // namespace Detail

template <typename T, std::size_t N, typename Allocator = DefaultFastArrayAllocator> class FastArray
{
    static_assert(N >= 1, "a FastArray needs inline room for one element");

public:
    FastArray() noexcept
        : m_pData(Inline())
    { }
    ~FastArray() { Release(); }

    FastArray(const FastArray&) = delete;
    FastArray& operator=(const FastArray&) = delete;

    // Takes over other's heap block, or moves its inline elements; other is left empty.
    FastArray(FastArray&& other) noexcept
        : m_pData(Inline())
    {
        StealFrom(other);
    }
    FastArray& operator=(FastArray&& other) noexcept
    {
        if (this != &other) {
            Release();
            m_pData = Inline();
            m_Capacity = N;
            m_Count = 0;
            StealFrom(other);
        }
        return *this;
    }

    T* Data() noexcept { return m_pData; }
    const T* Data() const noexcept { return m_pData; }
    std::uint64_t Size() const noexcept { return m_Count; }
    std::uint64_t Capacity() const noexcept { return m_Capacity; }
    bool IsEmpty() const noexcept { return m_Count == 0; }
    bool IsInline() const noexcept { return m_pData == Inline(); }

    T& operator[](std::uint64_t i) noexcept { return m_pData[i]; }
    const T& operator[](std::uint64_t i) const noexcept { return m_pData[i]; }
    T* begin() noexcept { return m_pData; }
    T* end() noexcept { return m_pData + m_Count; }
    const T* begin() const noexcept { return m_pData; }
    const T* end() const noexcept { return m_pData + m_Count; }
    T& Back() noexcept { return m_pData[m_Count - 1]; }

    // count := n (at most the capacity), the elements' bytes as they stand: for an owner that
    // writes the storage through Data() and keeps its own count, before a growth or a move,
    // which carry only the counted elements.
    void AdoptSize(std::uint64_t n) noexcept requires std::is_trivially_copyable_v<T>
    {
        m_Count = n < m_Capacity ? n : m_Capacity;
    }

    // Empties the array and gives a heap block back: capacity N again.
    void Tidy() noexcept
    {
        Release();
        m_pData = Inline();
        m_Capacity = N;
        m_Count = 0;
    }

    // Ensures room for n elements.
    bool Reserve(std::uint64_t n) noexcept
    {
        if (n <= m_Capacity)
            return true;
        return GrowTo(Detail::GrownCapacity(n, sizeof(T)));
    }

    // count := n; new elements are value-initialised, dropped ones destroyed.
    bool SetSize(std::uint64_t n) noexcept
    {
        if (!Reserve(n))
            return false;
        for (std::uint64_t i = m_Count; i < n; ++i)
            new (m_pData + i) T();
        for (std::uint64_t i = n; i < m_Count; ++i)
            m_pData[i].~T();
        m_Count = n;
        return true;
    }

    bool PushBack(const T& value) noexcept
    {
        if (m_Count == m_Capacity) {
            // value may be an element of this array: keep a copy across the move.
            T copy(value);
            if (!Reserve(m_Count + 1))
                return false;
            new (m_pData + m_Count) T(std::move(copy));
        } else {
            new (m_pData + m_Count) T(value);
        }
        ++m_Count;
        return true;
    }

    // Appends T{args...}, made in place; args must not refer into the array.
    template <typename... Args> bool EmplaceBack(Args&&... args) noexcept
    {
        if (m_Count == m_Capacity && !Reserve(m_Count + 1))
            return false;
        new (m_pData + m_Count) T{std::forward<Args>(args)...};
        ++m_Count;
        return true;
    }

    void PopBack() noexcept
    {
        if (m_Count > 0)
            m_pData[--m_Count].~T();
    }

    void Clear() noexcept
    {
        for (std::uint64_t i = 0; i < m_Count; ++i)
            m_pData[i].~T();
        m_Count = 0;
    }

    // Appends n elements copied from source, which may point into this array.
    bool Append(const T* source, std::uint64_t n) noexcept
    {
        if (n == 0)
            return true;
        if (n > std::numeric_limits<std::uint64_t>::max() - m_Count)
            return false;
        const bool inside = source >= m_pData && source < m_pData + m_Count;
        const std::uint64_t offset = inside ? static_cast<std::uint64_t>(source - m_pData) : 0;
        if (!Reserve(m_Count + n))
            return false;
        const T* from = inside ? m_pData + offset : source;
        for (std::uint64_t i = 0; i < n; ++i)
            new (m_pData + m_Count + i) T(from[i]);
        m_Count += n;
        return true;
    }

    // this := a copy of n elements from source (which may not overlap this array).
    bool Assign(const T* source, std::uint64_t n) noexcept
    {
        if (source == m_pData && n == m_Count)
            return true;
        Clear();
        if (!Reserve(n))
            return false;
        for (std::uint64_t i = 0; i < n; ++i)
            new (m_pData + i) T(source[i]);
        m_Count = n;
        return true;
    }

    template <std::size_t M, typename A> bool Assign(const FastArray<T, M, A>& other) noexcept
    {
        return Assign(other.Data(), other.Size());
    }

    // Destroys n elements starting at first and removes them from the array.
    void DestroyRange(std::uint64_t first, std::uint64_t n) noexcept
    {
        if (first >= m_Count)
            return;
        if (n > m_Count - first)
            n = m_Count - first;
        for (std::uint64_t i = first; i < first + n; ++i)
            m_pData[i].~T();
        for (std::uint64_t i = first + n; i < m_Count; ++i) {
            new (m_pData + i - n) T(std::move(m_pData[i]));
            m_pData[i].~T();
        }
        m_Count -= n;
    }

private:
    T* Inline() noexcept { return std::launder(reinterpret_cast<T*>(m_Inline)); }
    const T* Inline() const noexcept { return std::launder(reinterpret_cast<const T*>(m_Inline)); }

    void Release() noexcept
    {
        Clear();
        if (!IsInline())
            Allocator::Free(m_pData);
    }

    bool GrowTo(std::uint64_t capacity) noexcept
    {
        if (capacity == 0)
            return false;
        const std::size_t bytes = static_cast<std::size_t>(capacity) * sizeof(T);
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (!IsInline()) {
                void* block = Allocator::Realloc(m_pData, bytes);
                if (!block)
                    return false;
                m_pData = static_cast<T*>(block);
                m_Capacity = capacity;
                return true;
            }
        }
        T* block = static_cast<T*>(Allocator::Malloc(bytes));
        if (!block)
            return false;
        for (std::uint64_t i = 0; i < m_Count; ++i) {
            new (block + i) T(std::move(m_pData[i]));
            m_pData[i].~T();
        }
        if (!IsInline())
            Allocator::Free(m_pData);
        m_pData = block;
        m_Capacity = capacity;
        return true;
    }

    void StealFrom(FastArray& other) noexcept
    {
        if (other.IsInline()) {
            for (std::uint64_t i = 0; i < other.m_Count; ++i) {
                new (m_pData + i) T(std::move(other.m_pData[i]));
                other.m_pData[i].~T();
            }
            m_Count = other.m_Count;
        } else {
            m_pData = other.m_pData;
            m_Capacity = other.m_Capacity;
            m_Count = other.m_Count;
            other.m_pData = other.Inline();
            other.m_Capacity = N;
        }
        other.m_Count = 0;
    }

    T* m_pData;
    alignas(T) alignas(8) unsigned char m_Inline[(N * sizeof(T) + 7) / 8 * 8];
    std::uint64_t m_Capacity = N;
    std::uint64_t m_Count = 0;
};

// A 16-bit string that keeps a terminating NUL. Its count includes the NUL, so
// an empty string has count 1; a capacity of 0 means it holds no storage yet.
// Up to N characters live inside the owner; the capacity follows the growth
// rule also there, so a string that first becomes "" has capacity 2.
template <std::size_t N, typename Allocator = DefaultFastArrayAllocator> class FastString
{
public:
    FastString() noexcept = default;
    ~FastString() { Release(); }
    FastString(const FastString&) = delete;
    FastString& operator=(const FastString&) = delete;

    // The characters; never null once the string holds storage.
    const char16_t* Data() const noexcept { return m_pData ? m_pData : u""; }
    char16_t* Data() noexcept { return m_pData; }
    // Count with the NUL (0 when no storage), and characters without it.
    std::uint64_t Size() const noexcept { return m_Count; }
    std::uint64_t Length() const noexcept { return m_Count == 0 ? 0 : m_Count - 1; }
    std::uint64_t Capacity() const noexcept { return m_Capacity; }

    // Makes the string "", giving it storage if it had none. Throws
    // std::bad_alloc when no storage can be had.
    void SetEmpty()
    {
        if (m_Capacity == 0 && !GrowTo(Detail::GrownCapacity(1, sizeof(char16_t))))
            throw std::bad_alloc();
        m_Count = 1;
        m_pData[0] = u'\0';
    }

    // Appends c; a NUL does nothing and succeeds. On failure the string is unchanged.
    bool AppendChar(char16_t c) noexcept
    {
        if (c == u'\0')
            return true;
        const std::uint64_t count = m_Count == 0 ? 1 : m_Count;
        if (count + 1 > m_Capacity && !GrowTo(Detail::GrownCapacity(count + 1, sizeof(char16_t))))
            return false;
        m_pData[count - 1] = c;
        m_pData[count] = u'\0';
        m_Count = count + 1;
        return true;
    }

    // this := n characters from source (a NUL is not needed and not counted).
    bool AssignChars(const char16_t* source, std::uint64_t n) noexcept
    {
        if (n >= std::numeric_limits<std::uint64_t>::max() - 1)
            return false;
        if (source == m_pData && n + 1 == m_Count)
            return true;
        if (n + 1 > m_Capacity && !GrowTo(Detail::GrownCapacity(n + 1, sizeof(char16_t))))
            return false;
        if (n > 0)
            std::memmove(m_pData, source, static_cast<std::size_t>(n) * sizeof(char16_t));
        m_pData[n] = u'\0';
        m_Count = n + 1;
        return true;
    }

    // Appends n characters from source, which may point into this string; the
    // string stays terminated.
    bool AppendChars(const char16_t* source, std::uint64_t n) noexcept
    {
        if (n == 0)
            return m_Count > 0 || AssignChars(nullptr, 0);
        const std::uint64_t length = Length();
        if (n >= std::numeric_limits<std::uint64_t>::max() - 1 - length)
            return false;
        const bool inside = m_pData && source >= m_pData && source < m_pData + m_Count;
        const std::uint64_t offset = inside ? static_cast<std::uint64_t>(source - m_pData) : 0;
        if (length + n + 1 > m_Capacity && !GrowTo(Detail::GrownCapacity(length + n + 1, sizeof(char16_t))))
            return false;
        std::memmove(m_pData + length, inside ? m_pData + offset : source, static_cast<std::size_t>(n) * 2);
        m_pData[length + n] = u'\0';
        m_Count = length + n + 1;
        return true;
    }

    // count := n (the NUL counted); new units are zero.
    bool SetLength(std::uint64_t n) noexcept
    {
        if (n > m_Capacity && !GrowTo(Detail::GrownCapacity(n, sizeof(char16_t))))
            return false;
        for (std::uint64_t i = m_Count; i < n; ++i)
            m_pData[i] = u'\0';
        m_Count = n;
        return true;
    }

    // Empties the string and gives a heap block back.
    void Tidy() noexcept
    {
        Release();
        m_pData = nullptr;
        m_Capacity = 0;
        m_Count = 0;
    }

private:
    char16_t* Inline() noexcept { return m_Inline; }

    void Release() noexcept
    {
        if (m_pData && m_pData != m_Inline)
            Allocator::Free(m_pData);
    }

    bool GrowTo(std::uint64_t capacity) noexcept
    {
        if (capacity == 0)
            return false;
        const bool onHeap = m_pData && m_pData != m_Inline;
        if (!onHeap && capacity <= N) {
            m_pData = m_Inline;
            m_Capacity = capacity;
            return true;
        }
        const std::size_t bytes = static_cast<std::size_t>(capacity) * sizeof(char16_t);
        if (onHeap) {
            void* block = Allocator::Realloc(m_pData, bytes);
            if (!block)
                return false;
            m_pData = static_cast<char16_t*>(block);
        } else {
            auto* block = static_cast<char16_t*>(Allocator::Malloc(bytes));
            if (!block)
                return false;
            if (m_pData)
                std::memcpy(block, m_pData, static_cast<std::size_t>(m_Count) * sizeof(char16_t));
            m_pData = block;
        }
        m_Capacity = capacity;
        return true;
    }

    char16_t* m_pData = nullptr;
    char16_t m_Inline[(N + 3) / 4 * 4] = {};
    std::uint64_t m_Capacity = 0;
    std::uint64_t m_Count = 0;
};

} // namespace Kestrum
