// Locks. All of them are ready without run-time construction and have nothing to
// destroy, so a static lock may be used at any time while the module is loaded.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace Thread {

// A non-recursive mutex (lockable with std::lock_guard and std::unique_lock).
class mutex
{
public:
    constexpr mutex() noexcept = default;
    mutex(const mutex&) = delete;
    mutex& operator=(const mutex&) = delete;

    void lock() noexcept { pthread_mutex_lock(&m_handle); }
    bool try_lock() noexcept { return pthread_mutex_trylock(&m_handle) == 0; }
    void unlock() noexcept { pthread_mutex_unlock(&m_handle); }

private:
    pthread_mutex_t m_handle = PTHREAD_MUTEX_INITIALIZER;
};

// A mutex that its owning thread may take again; each lock needs its unlock.
class recursive_mutex
{
public:
    constexpr recursive_mutex() noexcept = default;
    recursive_mutex(const recursive_mutex&) = delete;
    recursive_mutex& operator=(const recursive_mutex&) = delete;

    void lock() noexcept { pthread_mutex_lock(&m_handle); }
    bool try_lock() noexcept { return pthread_mutex_trylock(&m_handle) == 0; }
    void unlock() noexcept { pthread_mutex_unlock(&m_handle); }

private:
    pthread_mutex_t m_handle = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
};

// The calling thread's system id (gettid). Unlike pthread_self it is not handed to a
// new thread while the old one's id is still remembered somewhere in the process.
std::uint32_t CurrentThreadId() noexcept;

} // namespace Thread

// A recursive lock that spins a while before it blocks.
class KwCriticalSection
{
public:
    constexpr explicit KwCriticalSection(std::uint32_t spinCount = 0) noexcept
        : m_spinCount(spinCount)
    { }
    KwCriticalSection(const KwCriticalSection&) = delete;
    KwCriticalSection& operator=(const KwCriticalSection&) = delete;

    void Enter() noexcept;
    bool TryEnter() noexcept { return m_mutex.try_lock(); }
    void Leave() noexcept { m_mutex.unlock(); }

    // For std::lock_guard and std::unique_lock.
    void lock() noexcept { Enter(); }
    bool try_lock() noexcept { return TryEnter(); }
    void unlock() noexcept { Leave(); }

private:
    Thread::recursive_mutex m_mutex;
    std::uint32_t m_spinCount;
};

// Holds a critical section for its scope.
class KwAutoLock
{
public:
    explicit KwAutoLock(KwCriticalSection& section) noexcept
        : m_section(section)
    {
        m_section.Enter();
    }
    ~KwAutoLock() { m_section.Leave(); }
    KwAutoLock(const KwAutoLock&) = delete;
    KwAutoLock& operator=(const KwAutoLock&) = delete;

private:
    KwCriticalSection& m_section;
};
