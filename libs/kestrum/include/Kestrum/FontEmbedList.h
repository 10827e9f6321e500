// Kestrum: an ordered list of UTF-16 strings on a shared node pool.
//
// Each node holds a string with 128 characters inline. The pool is shared by
// every list of the process: it is created by the first Initialize (at least
// 100 nodes) and released when the last list that uses it is cleared or
// destroyed. Lists themselves do not lock; the shared pool does.
#pragma once

#include "Kestrum/FastArray.h"

#include <cstdint>

namespace Kestrum {

class FontEmbedList
{
public:
    using String = FastString<128>;

    FontEmbedList() = default;
    ~FontEmbedList() { Clear(); }
    FontEmbedList(const FontEmbedList&) = delete;
    FontEmbedList& operator=(const FontEmbedList&) = delete;

    // Takes a use of the shared pool (creating it on first use). False when
    // it cannot be had. A second call on the same list does nothing.
    bool Initialize() noexcept;

    // Appends a copy of length units of text (no NUL needed). False when out
    // of memory or not initialised; the list is then unchanged.
    bool Append(const char16_t* text, std::uint64_t length) noexcept;

    // Returns every node to the pool and drops this list's use of it.
    void Clear() noexcept;

    std::uint64_t Count() const noexcept { return m_Count; }

    // Strings in order; Next of the last answers null.
    struct Node;
    const Node* First() const noexcept { return m_pFirst; }
    static const Node* Next(const Node* node) noexcept;
    static const String& Text(const Node* node) noexcept;

private:
    Node* m_pFirst = nullptr;
    Node* m_pLast = nullptr;
    std::uint64_t m_Count = 0;
    bool m_bInitialized = false;
};

} // namespace Kestrum
