// A counted object that is not a component: textures, realised fills, life trackers.
// It starts with one reference, held by its creator, and deletes itself at the last Release.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

class RefObject
{
public:
    RefObject() noexcept = default;
    RefObject(const RefObject&) = delete;
    RefObject& operator=(const RefObject&) = delete;

    std::uint32_t AddRef() noexcept { return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    std::uint32_t Release() noexcept
    {
        const std::uint32_t count = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 0)
            delete this;
        return count;
    }

protected:
    virtual ~RefObject() = default;

private:
    std::atomic<std::uint32_t> m_refCount{1};
};

// Owns one reference to a RefObject.
template <class T> class SmartRefObject
{
public:
    SmartRefObject() noexcept = default;
    SmartRefObject(const SmartRefObject& other) noexcept
        : m_p(other.m_p)
    {
        if (m_p)
            m_p->AddRef();
    }
    SmartRefObject(SmartRefObject&& other) noexcept
        : m_p(std::exchange(other.m_p, nullptr))
    { }
    ~SmartRefObject() { Reset(); }
    SmartRefObject& operator=(SmartRefObject other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }

    // Takes over a reference the caller owns (a new object's first one).
    static SmartRefObject Adopt(T* object) noexcept
    {
        SmartRefObject result;
        result.m_p = object;
        return result;
    }

    T* Get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    void Reset() noexcept
    {
        if (T* old = std::exchange(m_p, nullptr))
            old->Release();
    }
    [[nodiscard]] T* Detach() noexcept { return std::exchange(m_p, nullptr); }

private:
    T* m_p = nullptr;
};
