/*
 * Tests what a canvas does when threads or a cancel request get in its way. One test blocks the
 * engine lock on a second thread and cancels the wait, one counts how many polls pass before the
 * tracker is asked, and one races the last release of a canvas against its life tracker. The first
 * two attach their tracker through SetTracker before anything else happens.
 */
#include "CancelTracker.h"
#include "CanvasTestSupport.h"

#include <ZNTRuntime.h>

#include <atomic>
#include <future>
#include <thread>

using namespace CanvasTest;

namespace {

// A failed ASSERT here leaves only this helper; the calling test goes on.
void SetTracker(IZNTCanvas2* canvas, ICancelTracker* tracker)
{
    auto support = Kw::QueryAs<ICancelTrackerSupport>(canvas);
    ASSERT_TRUE(support);
    ASSERT_EQ(support->putref_CancelTracker(tracker), S_OK);
}

} // namespace

using CanvasThreads = CanvasFixture;

TEST_F(CanvasThreads, ABlockedLockEndsWhenTheTrackerCancels)
{
    auto tracker = Kw::MakeObject<test::CancelTracker>();
    SetTracker(m_Canvas.Get(), tracker.Get());
    std::promise<void> held, release;
    // The engine's mutex is recursive, so the lock must be held by another thread than the one
    // that waits. The held promise makes sure it is taken before the waiting starts.
    std::thread holder([&] {
        m_Engine->Lock();
        held.set_value();
        release.get_future().wait();
        m_Engine->Unlock();
    });
    held.get_future().wait();
    auto waiting = std::async(std::launch::async, [&] { return m_Canvas->Lock(); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout) << "it waits";
    tracker->Cancel();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), ZNT_E_CANCELED);
    release.set_value();
    holder.join();
    EXPECT_EQ(m_Canvas->Lock(), S_OK);
    EXPECT_EQ(m_Canvas->Unlock(), S_OK);
}

TEST_F(CanvasThreads, TheHundredthPollAsksTheTracker)
{
    auto tracker = Kw::MakeObject<test::CancelTracker>();
    SetTracker(m_Canvas.Get(), tracker.Get());
    // The tracker is already cancelled, yet the first 99 polls must answer false without asking
    // it. The hundredth asks and sees the cancellation.
    tracker->Cancel();
    for (int i = 1; i < 100; ++i)
        ASSERT_FALSE(Core().CheckCancelInc(1)) << i;
    EXPECT_EQ(tracker->Questions(), 0);
    EXPECT_TRUE(Core().CheckCancelInc(1));
    VARIANT_BOOL canceled = VARIANT_FALSE;
    EXPECT_EQ(m_Canvas->get_IsDrawingCanceled(&canceled), S_OK);
    EXPECT_EQ(canceled, VARIANT_TRUE);
}

// A holder that asks the tracker while the canvas goes either gets a live canvas or
// none, never one whose count already reached 0.
TEST_F(CanvasThreads, TrackerNeverHandsOutADyingCanvas)
{
    for (int round = 0; round < 200; ++round) {
        auto canvas = MakeCanvas();
        auto tracker = static_cast<ZNT::ZNTCanvas*>(canvas.Get())->GetLifeTracker();
        std::atomic<bool> go{false};
        std::thread asker([&] {
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < 50; ++i)
                if (auto held = tracker->GetCanvas())
                    held->QueryOpenBrackets(nullptr);
        });
        // Raised just before the last reference goes, so that the asker's 50 attempts overlap the
        // release. The overlap is a matter of timing, hence the 200 rounds.
        go = true;
        canvas.Reset();
        asker.join();
        EXPECT_FALSE(tracker->GetCanvas());
    }
}
