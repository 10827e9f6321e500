// Geometry objects shared between threads: changes go through the engine's lock.
#include "GeometryTestSupport.h"

#include <thread>

using namespace GeometryTest;

// Four threads append 500 line-tos each to one path and 500 points to one multipoint, so any lost
// update shows as a short count.
TEST(GeometryThreads, ChangesUnderTheEngineLockAllArrive)
{
    TestEngine engine;
    auto path = engine.NewPath();
    Kw::ComPtr<IZNTMultiPoint> points;
    ASSERT_EQ(engine.CreateMultiPoint(points.Put()), S_OK);
    // On an empty path this adds two elements, an implied move-to and the line, before any thread
    // starts.
    path->LineToXY(0, 0);

    constexpr int kThreads = 4;
    constexpr int kSteps = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kSteps; ++i) {
                path->LineToXY(t, i);
                const DPoint point{static_cast<double>(t), static_cast<double>(i)};
                points->AddPoints(&point, 1);
                // Cursors come and go from the shared static area.
                Kw::ComPtr<IZNTMultiPointEnum> cursor;
                points->CreateEnum(cursor.Put());
            }
        });
    }
    // The threads hold references to locals of this function, so they must finish before anything
    // is read or destroyed.
    for (auto& thread : threads)
        thread.join();
    ULONG count = 0;
    path->get_ElementCount(&count);
    // 2 + 4 * 500 = 2002 elements.
    EXPECT_EQ(count, 2u + kThreads * kSteps);
    points->get_PointCount(&count);
    EXPECT_EQ(count, ULONG{kThreads * kSteps});
    EXPECT_EQ(path->IsValid(nullptr), S_OK);
    EXPECT_EQ(ZNT::MultiPointEnumeratorsInStaticArea(), 0u);
}
