// A counted reference to a component interface. It owns one reference and
// releases it when it goes; no code pairs AddRef and Release by hand.
#pragma once

#include <ZNTBase.h>

#include <utility>

namespace Kw {

template <class T> class ComPtr
{
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept { }
    // Adds a reference to a pointer that the caller keeps.
    ComPtr(T* pointer) noexcept
        : m_p(pointer)
    {
        if (m_p)
            m_p->AddRef();
    }
    ComPtr(const ComPtr& other) noexcept
        : ComPtr(other.m_p)
    { }
    ComPtr(ComPtr&& other) noexcept
        : m_p(std::exchange(other.m_p, nullptr))
    { }
    template <class U>
    ComPtr(const ComPtr<U>& other) noexcept
        : ComPtr(static_cast<T*>(other.Get()))
    { }
    ~ComPtr() { Reset(); }

    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }

    // Takes over a reference that the caller already owns.
    static ComPtr Adopt(T* pointer) noexcept
    {
        ComPtr result;
        result.m_p = pointer;
        return result;
    }

    T* Get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    void Reset() noexcept
    {
        if (T* old = std::exchange(m_p, nullptr))
            old->Release();
    }
    void Attach(T* pointer) noexcept
    {
        Reset();
        m_p = pointer;
    }
    [[nodiscard]] T* Detach() noexcept { return std::exchange(m_p, nullptr); }

    // Releases what is held and gives the slot to a function that fills an out-parameter.
    T** Put() noexcept
    {
        Reset();
        return &m_p;
    }
    void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }

    // Hands a new reference to an out-parameter; a null out-pointer is E_POINTER.
    HRESULT CopyTo(T** out) const noexcept
    {
        if (!out)
            return E_POINTER;
        *out = m_p;
        if (m_p)
            m_p->AddRef();
        return S_OK;
    }
    template <class U> HRESULT CopyTo(U** out) const noexcept
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!m_p)
            return S_OK;
        return m_p->QueryInterface(IID_OF<U>, reinterpret_cast<void**>(out));
    }
    HRESULT CopyTo(REFIID riid, void** out) const noexcept
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!m_p)
            return E_NOINTERFACE;
        return m_p->QueryInterface(riid, out);
    }

    // Asks the object for another of its interfaces.
    template <class U> HRESULT As(ComPtr<U>* other) const noexcept
    {
        if (!m_p)
            return E_POINTER;
        return m_p->QueryInterface(IID_OF<U>, other->PutVoid());
    }
    template <class U> ComPtr<U> As() const noexcept
    {
        ComPtr<U> other;
        if (m_p)
            m_p->QueryInterface(IID_OF<U>, other.PutVoid());
        return other;
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) noexcept { return a.m_p == b.m_p; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) noexcept { return a.m_p == nullptr; }

private:
    T* m_p = nullptr;
};

// Asks any object for an interface: the usual way to turn an IUnknown into something useful.
template <class U, class T> ComPtr<U> QueryAs(T* object) noexcept
{
    ComPtr<U> result;
    if (object)
        object->QueryInterface(IID_OF<U>, result.PutVoid());
    return result;
}

} // namespace Kw
