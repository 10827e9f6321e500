// The engine's class object: every thread that asks gets its own engine, and the
// same one on every later request.
//
// The class object keeps one reference to each engine it made. ReleaseThreadInstance
// (reached through DllCanUnloadNow) drops it for the calling thread once nobody else
// holds the engine, which is when the engine's count is back at the count it had
// when it was made. Threads are told apart by their system id, which the system does
// not hand to a new thread while the old one's is remembered here.
#pragma once

#include "frame/ClassFactories.h"
#include "frame/Engine.h"

#include <KwCore/Locks.h>

#include <algorithm>
#include <array>
#include <vector>

template <class T> class SingletonClassFactory final : public ClassObjectBase, public ISingleton
{
public:
    SingletonClassFactory() = default;
    // Drops the unloading thread's instance; the instances of other threads stay alive
    // (they are still in the engine list and appear in the leak report).
    ~SingletonClassFactory() override
    {
        ReleaseThreadInstance();
        const std::lock_guard lock(m_section);
        for (auto& bucket : m_buckets)
            for (auto& entry : bucket)
                static_cast<void>(entry.instance.Detach());
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return ClassObjectBase::QueryInterface(riid, object);
    }
    ULONG AddRef() override { return ClassObjectBase::AddRef(); }
    ULONG Release() override { return ClassObjectBase::Release(); }

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (!Kw::ClearOut(object))
            return E_POINTER;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        const std::uint32_t thread = Thread::CurrentThreadId();
        Kw::ComPtr<T> failed;
        {
            const std::lock_guard lock(m_section);
            auto& bucket = BucketOf(thread);
            const auto place = PlaceIn(bucket, thread);
            if (place != bucket.end() && place->thread == thread)
                return place->instance->QueryInterface(riid, object);
            return Kw::Guard([&]() -> HRESULT {
                auto created = Kw::ComPtr<T>::Adopt(new T());
                const ULONG countAtCreation = created->CurrentRefCount();
                const HRESULT hr = created->QueryInterface(riid, object);
                if (FAILED(hr)) {
                    // Released outside the lock: the engine's destruction takes the process mutex.
                    failed = std::move(created);
                    return hr;
                }
                bucket.insert(place, {thread, std::move(created), countAtCreation});
                return hr;
            });
        }
    }

    HRESULT ReleaseThreadInstance() override
    {
        const std::uint32_t thread = Thread::CurrentThreadId();
        Kw::ComPtr<T> released;
        {
            const std::lock_guard lock(m_section);
            auto& bucket = BucketOf(thread);
            const auto place = PlaceIn(bucket, thread);
            if (place == bucket.end() || place->thread != thread)
                return S_OK;
            if (place->instance->CurrentRefCount() != place->countAtCreation)
                return S_OK;
            released = std::move(place->instance);
            bucket.erase(place);
        }
        return S_OK;
    }

protected:
    HRESULT QueryOtherInterface(REFIID riid, void** object) override
    {
        if (!(riid == IID_ISingleton))
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<ISingleton*>(this);
        return S_OK;
    }

private:
    struct ThreadEntry
    {
        std::uint32_t thread;
        Kw::ComPtr<T> instance;
        ULONG countAtCreation;
    };
    using Bucket = std::vector<ThreadEntry>;

    static constexpr std::size_t kBuckets = 17;
    static constexpr std::uint32_t KeyOf(std::uint32_t thread) { return thread >> 4; }

    Bucket& BucketOf(std::uint32_t thread) { return m_buckets[KeyOf(thread) % kBuckets]; }
    // Entries are sorted by key, then thread: the entry of thread, or where it goes.
    static typename Bucket::iterator PlaceIn(Bucket& bucket, std::uint32_t thread)
    {
        return std::lower_bound(bucket.begin(), bucket.end(), thread, [](const ThreadEntry& entry, std::uint32_t id) {
            return KeyOf(entry.thread) < KeyOf(id) || (KeyOf(entry.thread) == KeyOf(id) && entry.thread < id);
        });
    }

    KwCriticalSection m_section{3500};
    std::array<Bucket, kBuckets> m_buckets;
};
