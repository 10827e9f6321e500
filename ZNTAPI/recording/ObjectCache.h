// The object caches of a recording: one per object type, kept alike by writer and
// reader so that both agree on every 16-bit id without writing any bookkeeping.
//
// Three numbering schemes, chosen by the recording's mode and caching type:
// - explicit ids (output mode): the writer keeps a list, most recently used first,
//   and writes each new object's id; the reader stores objects at those ids;
// - insertion order (unlimited caching): both sides append, an object's id is its
//   position; nothing is written for new objects;
// - recency order (limited caching): both sides keep a list, most recently used
//   first, and an id is the present position from the front; the last gives way.
// Writer and reader must perform the same operations in the same order: each
// reference or update on one side is one Lookup on the other.
#pragma once

#include "recording/RecordFormat.h"

#include <Kestrum/FastArray.h>
#include <KwCore/ComPtr.h>
#include <KwCore/Status.h>
#include <ZNTDescriptors.h>

#include <algorithm>
#include <cstdint>
#include <list>
#include <type_traits>

namespace ZNT::Recording {

// The writer's classification of an object.
enum ZNTFCacheState : std::uint8_t
{
    ZNTFCacheStateNull = 0, // no object
    ZNTFCacheStateNew = 1, // entered now: send it whole
    ZNTFCacheStateReference = 2, // cached and unchanged: send its id
    ZNTFCacheStateDirty = 3, // cached but changed: send it again under its id
};

// The largest cache, whatever a recording asks for.
inline constexpr std::uint64_t kMaxCacheSize = 0x10000;
// The id that recency order hands out for new objects: none is written.
inline constexpr std::uint16_t kNoCacheId = 0xFFFF;

template <class T> struct ZNTFCacheEntry
{
    static constexpr std::uint32_t kUpdated = 1;

    Kw::ComPtr<std::remove_pointer_t<T>> object;
    std::uint32_t scope = 0;
    // Bit 0: sent (or received) again after it entered. In an output-mode list the
    // entry's id sits above it: flags = id × 2 + updated bit.
    std::uint32_t flags = 0;

    bool Updated() const noexcept { return flags & kUpdated; }
    std::uint16_t Id() const noexcept { return static_cast<std::uint16_t>(flags >> 1); }
};

// Whether nothing but the cache holds object: only such an object may be reused for
// another payload, as no one else sees it change.
inline bool IsUnshared(IUnknown* object) noexcept
{
    object->AddRef();
    return object->Release() == 1;
}

template <class T> class ZNTFObjectCache
{
public:
    using Interface = std::remove_pointer_t<T>;
    using Entry = ZNTFCacheEntry<T>;

    ZNTFObjectCache(tovuZNTFCachingType cachingType, std::int32_t size, bool outputMode) noexcept
        : m_bLimited(cachingType != tovuZNTFCachingTypeUnlimited)
        , m_bOutputMode(outputMode)
        , m_nMaxSize(m_bLimited ? std::min<std::uint64_t>(std::max(size, 0), kMaxCacheSize) : kMaxCacheSize)
    { }

    bool IsLimited() const noexcept { return m_bLimited; }
    bool IsOutputMode() const noexcept { return m_bOutputMode; }
    std::uint64_t MaxSize() const noexcept { return m_nMaxSize; }
    std::uint64_t ListSize() const noexcept { return m_List.size(); }
    std::uint64_t ArraySize() const noexcept { return m_Array.Size(); }

    // Empties the list part; with releaseObjects also the array part. The read cursor
    // goes back to the start either way.
    void Clear(bool releaseObjects) noexcept
    {
        m_List.clear();
        if (releaseObjects)
            m_Array.Clear();
        m_nReadCursor = 0;
    }

    // Reader side, for references and updates: the object under id, with a reference.
    // E_FAIL for an id the cache does not hold.
    HRESULT Lookup(std::uint16_t id, T* object, std::uint32_t scope, bool markUpdated) noexcept
    {
        return Find(id, object, scope, markUpdated);
    }
    // The same for the types that are never updated.
    HRESULT LookupFixed(std::uint16_t id, T* object, std::uint32_t scope) noexcept
    {
        return Find(id, object, scope, false);
    }

    // Writer side. S_FALSE: the (unlimited) cache is full, write the object uncached.
    HRESULT AddOrFind(T object, std::uint32_t scope, ZNTFCacheState* state, std::uint16_t* id) noexcept
    {
        return Classify(object, scope, true, state, id);
    }
    // The same without the change test: never ZNTFCacheStateDirty.
    HRESULT AddOrFindFixed(T object, std::uint32_t scope, ZNTFCacheState* state, std::uint16_t* id) noexcept
    {
        return Classify(object, scope, false, state, id);
    }

    // Stores object at an explicit array position, growing the array with empty
    // entries; scope and flags stay as they are.
    HRESULT SetAt(std::uint16_t id, T object) noexcept
    {
        if (id >= m_Array.Size() && !m_Array.SetSize(std::uint64_t{id} + 1))
            return E_OUTOFMEMORY;
        m_Array[id].object = object;
        return S_OK;
    }

    // Output mode: forgets the entries of scope and of the scopes opened inside it
    // (higher numbers), which a roll-back undoes with it. They move to the back,
    // empty but keeping their ids, and are the first to be handed out again.
    HRESULT ReleaseScope(std::uint32_t scope) noexcept
    {
        if (!m_bOutputMode)
            return S_OK;
        // Entries moved to the back are not visited again: count the filled ones first.
        auto filled = std::distance(m_List.begin(), FirstEmpty());
        for (auto it = m_List.begin(); filled-- > 0;) {
            auto next = std::next(it);
            if (it->scope >= scope) {
                it->object.Reset();
                m_List.splice(m_List.end(), m_List, it);
            }
            it = next;
        }
        return S_OK;
    }

    // Reader side, for a new cached object: finds the object to load the payload into,
    // or makes one with make (HRESULT(Kw::ComPtr<Interface>&)). reusable tells whether
    // an evicted object may take the new payload. *load is false when the object
    // already holds the payload (an unchanged object of an unlimited cache replayed).
    // Never-updated types pass updatable false: their objects are never reloaded.
    template <class Make, class Reusable>
    HRESULT Acquire(std::uint16_t id, std::uint32_t scope, bool updatable, Reusable reusable, Make make,
        Kw::ComPtr<Interface>& object, bool* load) noexcept
    {
        *load = true;
        if (m_bOutputMode) {
            if (id >= m_nMaxSize)
                return E_FAIL;
            if (id < m_Array.Size() && m_Array[id].object && reusable(m_Array[id].object.Get())) {
                object = m_Array[id].object;
                m_Array[id].scope = scope;
                return S_OK;
            }
            RETURN_IF_FAILED(make(object));
            RETURN_IF_FAILED(SetAt(id, object.Get()));
            m_Array[id].scope = scope;
            m_Array[id].flags = 0;
            return S_OK;
        }
        if (!m_bLimited) {
            if (m_nReadCursor < m_Array.Size()) {
                const Entry& entry = m_Array[m_nReadCursor++];
                object = entry.object;
                *load = updatable && entry.Updated();
                return S_OK;
            }
            if (m_nReadCursor >= m_nMaxSize)
                return E_FAIL;
            RETURN_IF_FAILED(make(object));
            if (!m_Array.PushBack(Entry{object, scope, 0}))
                return E_OUTOFMEMORY;
            ++m_nReadCursor;
            return S_OK;
        }
        // A cache of size 0 keeps nothing.
        if (m_nMaxSize == 0)
            return make(object);
        if (m_List.size() >= m_nMaxSize) {
            Entry& last = m_List.back();
            if (last.object && reusable(last.object.Get())) {
                last.scope = scope;
                last.flags = 0;
                m_List.splice(m_List.begin(), m_List, std::prev(m_List.end()));
                object = m_List.front().object;
                return S_OK;
            }
            m_List.pop_back();
        }
        RETURN_IF_FAILED(make(object));
        return PushFront(Entry{object, scope, 0});
    }

private:
    using List = std::list<Entry>;

    typename List::iterator FirstEmpty() noexcept
    {
        return std::find_if(m_List.begin(), m_List.end(), [](const Entry& entry) { return !entry.object; });
    }

    HRESULT PushFront(Entry entry) noexcept
    {
        try {
            m_List.push_front(std::move(entry));
            return S_OK;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

    static bool IsDirty(T object) noexcept
    {
        auto persist = Kw::QueryAs<IPersistStream>(object);
        return persist && persist->IsDirty() == S_OK;
    }

    HRESULT Find(std::uint16_t id, T* object, std::uint32_t scope, bool markUpdated) noexcept
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (m_bOutputMode || !m_bLimited) {
            if (id >= m_Array.Size() || !m_Array[id].object)
                return E_FAIL;
            Entry& entry = m_Array[id];
            if (markUpdated)
                entry.flags |= Entry::kUpdated;
            if (m_bOutputMode)
                entry.scope = scope;
            return entry.object.CopyTo(object);
            return S_OK;
        }
        if (id >= m_List.size())
            return E_FAIL;
        auto it = std::next(m_List.begin(), id);
        if (markUpdated)
            it->flags |= Entry::kUpdated;
        m_List.splice(m_List.begin(), m_List, it);
        return m_List.front().object.CopyTo(object);
    }

    HRESULT Classify(T object, std::uint32_t scope, bool testChange, ZNTFCacheState* state, std::uint16_t* id) noexcept
    {
        if (!state || !id)
            return E_POINTER;
        *id = kNoCacheId;
        *state = ZNTFCacheStateNull;
        if (!object)
            return S_OK;
        auto found = [&](Entry& entry, std::uint16_t at) {
            *id = at;
            *state = ZNTFCacheStateReference;
            if (testChange && IsDirty(object)) {
                entry.flags |= Entry::kUpdated;
                entry.scope = scope;
                *state = ZNTFCacheStateDirty;
            }
        };
        if (m_bOutputMode) {
            const auto end = FirstEmpty();
            for (auto it = m_List.begin(); it != end; ++it) {
                if (it->object.Get() != object)
                    continue;
                found(*it, it->Id());
                m_List.splice(m_List.begin(), m_List, it);
                return S_OK;
            }
            if (m_nMaxSize == 0)
                return S_FALSE;
            if (m_List.size() < m_nMaxSize) {
                const auto next = static_cast<std::uint16_t>(m_List.size());
                RETURN_IF_FAILED(PushFront(Entry{object, scope, std::uint32_t{next} << 1}));
            } else {
                Entry& last = m_List.back();
                last.object = object;
                last.scope = scope;
                last.flags &= ~Entry::kUpdated;
                m_List.splice(m_List.begin(), m_List, std::prev(m_List.end()));
            }
            *id = m_List.front().Id();
            *state = ZNTFCacheStateNew;
            return S_OK;
        }
        if (!m_bLimited) {
            for (std::uint64_t i = 0; i < m_Array.Size(); ++i) {
                if (m_Array[i].object.Get() == object) {
                    found(m_Array[i], static_cast<std::uint16_t>(i));
                    return S_OK;
                }
            }
            if (m_Array.Size() >= m_nMaxSize)
                return S_FALSE;
            if (!m_Array.PushBack(Entry{object, scope, 0}))
                return E_OUTOFMEMORY;
            *id = static_cast<std::uint16_t>(m_Array.Size() - 1);
            *state = ZNTFCacheStateNew;
            return S_OK;
        }
        std::uint16_t position = 0;
        for (auto it = m_List.begin(); it != m_List.end(); ++it, ++position) {
            if (it->object.Get() != object)
                continue;
            found(*it, position);
            m_List.splice(m_List.begin(), m_List, it);
            return S_OK;
        }
        // A cache of size 0 keeps nothing: the object goes uncached.
        if (m_nMaxSize == 0)
            return S_FALSE;
        *state = ZNTFCacheStateNew;
        RETURN_IF_FAILED(PushFront(Entry{object, scope, 0}));
        if (m_List.size() > m_nMaxSize)
            m_List.pop_back();
        return S_OK;
    }

    bool m_bLimited;
    bool m_bOutputMode;
    std::uint64_t m_nMaxSize;
    std::uint64_t m_nReadCursor = 0;
    List m_List;
    Kestrum::FastArray<Entry, 256> m_Array;
};

} // namespace ZNT::Recording
