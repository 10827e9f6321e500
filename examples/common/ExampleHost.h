// What the example hosts share: counted references, objects from the library's
// class table, and one run of the library.
#pragma once

#include <ZNTCanvas.h>
#include <ZNTColor.h>
#include <ZNTDescriptors.h>
#include <ZNTFrame.h>
#include <ZNTGeometry.h>
#include <ZNTIdentifiers.h>
#include <ZNTImageCodecs.h>
#include <ZNTRaster.h>
#include <ZNTStreams.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

extern "C" HRESULT DllGetClassObject(REFCLSID classId, REFIID riid, void** object);

namespace example {

// Owns one reference to an interface and releases it when it goes.
template <class T> class Ref
{
public:
    Ref() = default;
    Ref(const Ref& other)
        : m_p(other.m_p)
    {
        if (m_p)
            m_p->AddRef();
    }
    Ref(Ref&& other) noexcept
        : m_p(std::exchange(other.m_p, nullptr))
    { }
    Ref& operator=(Ref other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~Ref()
    {
        if (m_p)
            m_p->Release();
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // The slot an out-parameter fills.
    T** operator&() { return &m_p; }
    void** out() { return reinterpret_cast<void**>(&m_p); }

    // The same object under another of its interfaces.
    template <class U> Ref<U> as() const
    {
        Ref<U> other;
        if (m_p)
            m_p->QueryInterface(IID_OF<U>, other.out());
        return other;
    }

private:
    T* m_p = nullptr;
};

// Stops the example with a message when a call fails.
inline void check(HRESULT hr, const char* what)
{
    if (FAILED(hr)) {
        std::fprintf(stderr, "%s failed (0x%08X)\n", what, static_cast<unsigned>(hr));
        std::exit(1);
    }
}

// An object of one of the library's classes.
template <class T> Ref<T> create(REFCLSID classId)
{
    Ref<IClassFactory> classObject;
    check(DllGetClassObject(classId, IID_IClassFactory, classObject.out()), "DllGetClassObject");
    Ref<T> object;
    check(classObject->CreateInstance(nullptr, IID_OF<T>, object.out()), "CreateInstance");
    return object;
}

// The library's count of its live objects, through a process singleton.
inline ULONG liveObjects()
{
    auto counter = create<IZNTDbgGetLockCount>(CLSID_ZNTFTMProxy);
    ULONG count = 0;
    counter->GetLockCount(&count);
    return count - 1; // the reference held to ask
}

// One run of the library in a host: made first, it notes the live objects; gone last,
// after every other object of the host, it lets go of the thread's engine, shuts the
// library down and ends the process with an error if any object outlived the run.
class Session
{
public:
    Session()
        : m_Before(liveObjects())
        , m_Lifetime(create<IZNTGraphicsLifetime>(CLSID_ZNTGraphicsLifetime))
    { }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session()
    {
        DllCanUnloadNow(); // drops the thread's idle engine
        m_Lifetime->Shutdown();
        m_Lifetime = {};
        if (const ULONG after = liveObjects(); after != m_Before) {
            std::fprintf(stderr, "%u objects of the library outlived the run\n", after - m_Before);
            std::exit(1);
        }
    }

private:
    ULONG m_Before;
    Ref<IZNTGraphicsLifetime> m_Lifetime;
};

} // namespace example
