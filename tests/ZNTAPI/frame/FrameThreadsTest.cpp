// Threads that race the library's first start-up and their engine requests: the
// library starts once, every thread gets one engine of its own, and nothing deadlocks.
#include "ChildProcess.h"

#include <KwCore/ComPtr.h>
#include <ZNTFrame.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstdio>
#include <set>
#include <thread>
#include <vector>

namespace {

// What one start leaves in the library, counted by a host in a process of its own that
// starts the library once, from one thread.
ULONG LiveObjectsOfOneStart()
{
    HostSandbox sandbox;
    const ChildResult result = sandbox.Run("live-objects-of-one-start");
    unsigned started = 0;
    EXPECT_EQ(std::sscanf(result.out.c_str(), "started=%u", &started), 1) << result.out << result.err;
    return started;
}

ULONG LiveObjects()
{
    Kw::ComPtr<IZNTDbgGetLockCount> counter;
    EXPECT_EQ(DllGetClassObject(CLSID_ZNTFTMProxy, IID_IZNTDbgGetLockCount, counter.PutVoid()), S_OK);
    ULONG count = 0;
    counter->GetLockCount(&count);
    return count - 1; // the reference held to ask
}

} // namespace

TEST(FrameThreads, FirstStartUpAndEngineRequestsRace)
{
    constexpr int kThreads = 8;
    const ULONG before = LiveObjects();
    std::barrier start(kThreads);
    std::vector<IZNTEngine*> engines(kThreads);
    std::vector<HRESULT> results(kThreads, E_FAIL);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Kw::ComPtr<IClassFactory> engineClass;
            DllGetClassObject(CLSID_ZNTEngine, IID_IClassFactory, engineClass.PutVoid());
            start.arrive_and_wait();
            Kw::ComPtr<IZNTEngine> first, second;
            HRESULT hr = engineClass->CreateInstance(nullptr, IID_IZNTEngine, first.PutVoid());
            if (SUCCEEDED(hr))
                hr = engineClass->CreateInstance(nullptr, IID_IZNTEngine, second.PutVoid());
            // Half of the threads start the library through their engine, half directly.
            Kw::ComPtr<IZNTClassFactory> factory;
            if (SUCCEEDED(hr) && t % 2 == 0) {
                hr = first->get_ClassFactory(factory.Put());
            } else if (SUCCEEDED(hr)) {
                Kw::ComPtr<IClassFactory> lifetimeClass;
                DllGetClassObject(CLSID_ZNTGraphicsLifetime, IID_IClassFactory, lifetimeClass.PutVoid());
                hr = lifetimeClass->CreateInstance(nullptr, IID_IZNTClassFactory, factory.PutVoid());
            }
            if (SUCCEEDED(hr) && first.Get() != second.Get())
                hr = E_UNEXPECTED;
            results[t] = hr;
            engines[t] = first.Get();
            // Every engine is alive while the others are compared with it.
            start.arrive_and_wait();
            first.Reset();
            second.Reset();
            factory.Reset();
            engineClass.Reset();
            DllCanUnloadNow(); // the thread's idle engine goes
        });
    }
    for (auto& thread : threads)
        thread.join();

    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(results[t], S_OK) << "thread " << t;
    EXPECT_EQ(std::set<IZNTEngine*>(engines.begin(), engines.end()).size(), std::size_t(kThreads))
        << "one engine per thread";

    // Started once: what remains is what one start leaves.
    EXPECT_EQ(LiveObjects() - before, LiveObjectsOfOneStart());
    Kw::ComPtr<IZNTGraphicsLifetime> lifetime;
    ASSERT_EQ(DllGetClassObject(CLSID_ZNTGraphicsLifetime, IID_IZNTGraphicsLifetime, lifetime.PutVoid()), S_OK);
    EXPECT_EQ(lifetime->IsInitialized(nullptr), S_OK);
}

TEST(FrameThreads, EnginesComeAndGoOnManyThreads)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 50;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                Kw::ComPtr<IClassFactory> engineClass;
                Kw::ComPtr<IZNTEngine> engine;
                if (FAILED(DllGetClassObject(CLSID_ZNTEngine, IID_IClassFactory, engineClass.PutVoid()))
                    || FAILED(engineClass->CreateInstance(nullptr, IID_IZNTEngine, engine.PutVoid())))
                    ++failures;
                engine.Reset();
                DllCanUnloadNow();
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}
