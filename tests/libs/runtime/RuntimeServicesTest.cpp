/*
 * Checks several small runtime services, each on its own: a lock whose wait can be cancelled, the
 * holder of a cancel tracker, page buffers, quality factors, debug output and cache finalizers.
 * The lock test steers its threads with atomic flags and the tracker's count of questions instead
 * of sleeping. The debug and registry tests work through globals, so the sink is taken away after
 * use and the finalizer order is read from counters that must start at zero.
 */
#include "CancelTracker.h"
#include "ZNTAPILib/CancelTrackerSupport.h"
#include "ZNTAPILib/DebugPrint.h"
#include "ZNTAPILib/LibraryRegistry.h"
#include "ZNTAPILib/Quality.h"
#include "ZNTAPILib/ThreadLocker.h"
#include "ZNTAPILib/VirtualMemBuffer.h"

#include "KwCore/ComObject.h"
#include "KwCore/DebugOutput.h"

#include <Kestrum/Geometry.h>
#include <ZNTErrors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

namespace {

class Locker final : public ZNTThreadLocker
{
public:
    Locker()
        : ZNTThreadLocker(4000)
    { }
};

TEST(ThreadLockerThreads, AWaitEndsWhenItsTrackerCancels)
{
    Locker locker;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    // The lock is held by another thread because it is recursive: taken on the test's own thread,
    // it would simply be granted again.
    std::thread owner([&] {
        locker.Mutex().lock();
        held = true;
        while (!release)
            std::this_thread::yield();
        locker.Mutex().unlock();
    });
    // Without this wait TryLockInternal could run before the owner has the mutex and succeed.
    while (!held)
        std::this_thread::yield();

    VARIANT_BOOL locked = VARIANT_TRUE;
    EXPECT_EQ(locker.TryLockInternal(&locked), S_FALSE);
    EXPECT_EQ(locked, VARIANT_FALSE);

    const auto tracker = Kw::MakeObject<test::CancelTracker>();
    CancelTrackerHolder holder;
    holder.SetCancelTracker(tracker.Get());
    // Cancels only after the tracker has been asked three times, so the cancel arrives while
    // LockInternalImpl is already waiting. The owner still holds the lock then, so the wait can
    // end no other way.
    std::thread canceller([&] {
        while (tracker->Questions() < 3)
            std::this_thread::yield();
        tracker->Cancel();
    });
    EXPECT_EQ(locker.LockInternalImpl(&holder), ZNT_E_CANCELED);
    canceller.join();

    // Without cancellation the wait ends when the owner lets go.
    tracker->Reset();
    // Lets the owner go only after the tracker has been asked several times, so the lock is won by
    // waiting and not at the first try.
    std::thread letGo([&] {
        while (tracker->Questions() < 10)
            std::this_thread::yield();
        release = true;
    });
    EXPECT_EQ(locker.LockInternalImpl(&holder), S_OK);
    letGo.join();
    owner.join();

    // The lock is recursive for its owner.
    EXPECT_EQ(locker.TryLockInternal(&locked), S_OK);
    EXPECT_EQ(locked, VARIANT_TRUE);
    // One unlock for LockInternalImpl and one for TryLockInternal; a recursive lock is free only
    // after as many unlocks as locks.
    locker.UnlockInternal();
    locker.UnlockInternal();
}

TEST(CancelTrackerSupport, HoldsTheTrackerAndAsksIt)
{
    // IClassFactory only gives the object a first interface to query from; the test calls neither
    // of its methods.
    class Holder final : public Kw::ComObject<Holder, IClassFactory, CancelTrackerSupport>
    {
    public:
        HRESULT CreateInstance(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
        HRESULT LockServer(BOOL) override { return S_OK; }
    };
    const auto object = Kw::MakeObject<Holder>();
    const auto support = Kw::QueryAs<ICancelTrackerSupport>(static_cast<IClassFactory*>(object.Get()));
    ASSERT_NE(support, nullptr);
    EXPECT_FALSE(object->IsCancelTrackerSet());
    EXPECT_FALSE(object->IsCanceled());

    const auto tracker = Kw::MakeObject<test::CancelTracker>();
    ASSERT_EQ(support->putref_CancelTracker(tracker.Get()), S_OK);
    Kw::ComPtr<ICancelTracker> held;
    ASSERT_EQ(support->get_CancelTracker(held.Put()), S_OK);
    EXPECT_EQ(held.Get(), tracker.Get());
    // A tracker that is set but not cancelled answers the same as no tracker at all.
    EXPECT_FALSE(object->IsCanceled());
    tracker->Cancel();
    EXPECT_TRUE(object->IsCanceled());
    ASSERT_EQ(support->putref_CancelTracker(nullptr), S_OK);
    EXPECT_FALSE(object->IsCancelTrackerSet());
    EXPECT_EQ(support->get_CancelTracker(nullptr), E_POINTER);
}

TEST(VirtualMemBuffer, GivesZeroedPagesReservedIn64KiBUnits)
{
    const struct
    {
        std::size_t size;
        // The size rounded up to a multiple of 65536, so 65537 needs two units, 131072. GetSize
        // still reports the size asked for.
        std::size_t reserved;
    } cases[] = {{1, 65536}, {65535, 65536}, {65536, 65536}, {65537, 131072}};
    for (const auto& c : cases) {
        VirtualMemBuffer buffer(c.size);
        ASSERT_NE(buffer.GetPtr(), nullptr) << c.size;
        EXPECT_EQ(buffer.GetSize(), c.size);
        EXPECT_EQ(buffer.GetReservedSize(), c.reserved);
        const auto* bytes = static_cast<const unsigned char*>(buffer.GetPtr());
        EXPECT_EQ(bytes[0], 0);
        EXPECT_EQ(bytes[c.size - 1], 0);
    }
    VirtualMemBuffer empty(0);
    EXPECT_EQ(empty.GetPtr(), nullptr);

    VirtualMemBuffer moved(100);
    static_cast<unsigned char*>(moved.GetPtr())[99] = 7;
    VirtualMemBuffer target = std::move(moved);
    // The move must empty its source, so that only one of the two buffers owns the pages and frees
    // them.
    EXPECT_EQ(moved.GetPtr(), nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(target.GetPtr())[99], 7);
}

TEST(Quality, FactorsAndTolerance)
{
    EXPECT_EQ(GetFactorFromQuality(0), 0.5);
    EXPECT_EQ(GetFactorFromQuality(1), 0.25);
    EXPECT_EQ(GetFactorFromQuality(2), 0.1);
    // A value below the range gets the same factor as 2, not that of 0.
    EXPECT_EQ(GetFactorFromQuality(-1), 0.1);

    // Scaling by 2 and 3: both diagonals map to length sqrt(4 + 9); over sqrt(2) for the unit.
    const Kestrum::Transformation2D m{2, 0, 5, 0, 3, 7};
    // The offsets 5 and 7 play no part; the result is about 0.637.
    const double expected = 0.25 * std::sqrt(13.0 / 2);
    EXPECT_DOUBLE_EQ(CalcFlattenError(m, 0.25), expected);
    // The longer of the two mapped diagonals decides: 10 against 2, which gives sqrt(5), about
    // 2.236.
    const Kestrum::Transformation2D shear{1, 2, 0, 0, 1, 0};
    // (b − a)² + (d − c)² = 1 + 1; (a + b)² + (c + d)² = 9 + 1.
    EXPECT_DOUBLE_EQ(CalcFlattenError(shear, 1.0), std::sqrt(10.0 / 2));
}

std::string g_output;
void Capture(std::string_view text)
{
    // Appends, because the text of several calls is compared as one string at the end.
    g_output += text;
}

TEST(DebugPrint, GoesToTheSinkAndIsSilentWithoutOne)
{
    g_output.clear();
    Kw::SetDebugSink(&Capture);
    // The expected "(nil)" is how glibc prints a null pointer with %p; other C libraries write it
    // differently.
    OutputDebugPrintf("ZNTEngine %p was created (from the thread id: %u).\n", static_cast<void*>(nullptr), 42u);
    OutputDebugStringW(u"Check for unreleased ZNT classes.\n");
    // Long enough to show that a line of 2000 characters comes through uncut.
    const std::string longLine(2000, 'x');
    OutputDebugPrintf("%s\n", longLine.c_str());
    Kw::SetDebugSink(nullptr);
    EXPECT_EQ(g_output,
        "ZNTEngine (nil) was created (from the thread id: 42).\nCheck for unreleased ZNT classes.\n" + longLine + "\n");

    // The variable can turn output on from outside, so silence is checked only when it is not set.
    if (!std::getenv("ZNTAPI_DEBUG_OUTPUT")) {
        EXPECT_FALSE(Kw::IsDebugOutputEnabled());
        testing::internal::CaptureStderr();
        OutputDebugPrintf("quiet\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

int g_finalized[3];
int g_order = 0;

TEST(LibraryRegistry, FinalizesCachesInReverseOnceAndForgetsTheFactory)
{
    // The first finalizer added writes slot 0 and the second slot 1. Run in reverse, slot 1 gets 1
    // and slot 0 gets 2.
    AddCacheFinalizer([] { g_finalized[0] = ++g_order; });
    AddCacheFinalizer([] { g_finalized[1] = ++g_order; });
    EXPECT_EQ(InitCacheUtils(), S_OK);
    FinalizeCacheUtils();
    EXPECT_EQ(g_finalized[1], 1);
    EXPECT_EQ(g_finalized[0], 2);
    // The list was used up by the first call, so nothing runs and g_order stays at 2.
    FinalizeCacheUtils();
    EXPECT_EQ(g_order, 2);

    EXPECT_FALSE(IsZNTGraphicsLifetimeInitialized());
    // Starts non-null to show that a failed call clears the caller's pointer.
    IZNTClassFactory* factory = reinterpret_cast<IZNTClassFactory*>(1);
    EXPECT_EQ(GetZNTClassFactory(&factory), ZNT_E_NOT_INITIALIZED);
    EXPECT_EQ(factory, nullptr);
}

} // namespace
