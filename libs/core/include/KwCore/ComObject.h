// Reference counting, written once.
//
// A component class derives from ComObject<Self, Interfaces...> and holds only its
// own logic: QueryInterface answers the listed interfaces (and IUnknown, through the
// first one), the count is atomic, and the object ends at its last Release. Every
// object counts itself in the module's live-object counter. ISupportErrorInfo is
// refused by every object, as are unlisted interfaces.
//
// A base interface that is reached through a derived one that is also listed
// (IStream through IZNTStream) is listed as Implied<IStream>. A base listed on its
// own (IPersist, when IPersistStream is not listed) is derived from directly.
//
// A listed class that has FindOwnInterface(riid, object) (the runtime's bases
// ZNTFTMarshaller, ZNTClone, ZNTPersistStreamBase, CancelTrackerSupport) answers
// the interfaces it implements itself, without an AddRef; the object adds it.
#pragma once

#include "KwCore/ComPtr.h"
#include "KwCore/ReferenceCount.h"

#include <atomic>
#include <new>
#include <utility>

namespace Kw {

// The module-wide live-object counter: +1 for each object built, -1 for each destroyed.
std::atomic<std::uint32_t>& LiveObjectCounter() noexcept;

// Lists an interface that the object reaches through a derived one it implements
// (IStream through IZNTStream): it is answered by the cast, with no base of its own.
template <class Interface> struct Implied
{
    using type = Interface;
};

template <class T> inline constexpr bool IsImplied = false;
template <class T> inline constexpr bool IsImplied<Implied<T>> = true;

template <class Self, class First, class... Rest> class ComObject : public First, public Rest...
{
public:
    ComObject() noexcept { LiveObjectCounter().fetch_add(1, std::memory_order_relaxed); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown)
            *object = static_cast<IUnknown*>(static_cast<First*>(this));
        else if (!FindInterface<First, Rest...>(riid, object))
            return static_cast<Self*>(this)->QueryOtherInterface(riid, object);
        static_cast<IUnknown*>(*object)->AddRef();
        return S_OK;
    }

    ULONG AddRef() override { return m_refCount.Increment(); }

    ULONG Release() override
    {
        const ULONG count = m_refCount.Decrement();
        if (count == 0)
            delete static_cast<Self*>(this);
        return count;
    }

    IUnknown* Identity() noexcept { return static_cast<IUnknown*>(static_cast<First*>(this)); }

protected:
    ~ComObject() { LiveObjectCounter().fetch_sub(1, std::memory_order_relaxed); }

    // Hook for interfaces that are not base classes (tear-offs, inner objects).
    // It sets *object with a reference already added, or answers E_NOINTERFACE.
    HRESULT QueryOtherInterface(REFIID, void**) { return E_NOINTERFACE; }

private:
    template <class Interface, class... More> bool FindInterface(REFIID riid, void** object)
    {
        if constexpr (IsImplied<Interface>) {
            using Target = typename Interface::type;
            if (riid == IID_OF<Target>) {
                *object = static_cast<Target*>(static_cast<Self*>(this));
                return true;
            }
        } else if constexpr (requires(Interface & base) { base.FindOwnInterface(riid, object); }) {
            // A base of the runtime (marshaller, clone, persistence) answers its own interfaces.
            if (static_cast<Interface*>(static_cast<Self*>(this))->FindOwnInterface(riid, object))
                return true;
        } else if (riid == IID_OF<Interface>) {
            *object = static_cast<Interface*>(static_cast<Self*>(this));
            return true;
        }
        if constexpr (sizeof...(More) > 0)
            return FindInterface<More...>(riid, object);
        else
            return false;
    }

    ReferenceCount m_refCount;
};

// Builds an object whose constructor's reference the result takes over.
template <class T, class... Args> ComPtr<T> MakeObject(Args&&... args)
{
    return ComPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}

// Builds an object and hands the requested interface to an out-parameter.
template <class T, class Interface, class... Args> HRESULT CreateObject(Interface** out, Args&&... args) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    try {
        auto object = MakeObject<T>(std::forward<Args>(args)...);
        *out = static_cast<Interface*>(object.Detach());
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

} // namespace Kw
