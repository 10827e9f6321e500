// The engine's object pools: one block sized by the reservation unit, handed out in
// address order, and off for good once its slots ran out.
#include "frame/EngineObjectPool.h"

#include <Kestrum/Memory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::uint64_t RoundUp(std::uint64_t bytes, std::uint64_t unit)
{
    return (bytes + unit - 1) / unit * unit;
}

} // namespace

TEST(EngineObjectPool, OneBlockOfAtLeastAThousandSlots)
{
    const std::uint64_t unit = Kestrum::g_DefaultHeapSettings.reservationUnit;
    const struct
    {
        std::size_t objectSize;
        std::size_t slotSize; // rounded to the largest alignment
        std::uint64_t slots;
    } cases[] = {
        // 1000 slots of 4096 bytes, the block rounded up to whole reservation units.
        {4096, 4096, RoundUp(1000 * 4096, unit) / 4096},
        // Small objects: one reservation unit holds more than 1000.
        {24, 32, std::max<std::uint64_t>(1000, unit / 32)},
        {200, 208, RoundUp(1000 * 208, unit) / 208},
    };
    for (const auto& c : cases) {
        EngineObjectPool pool;
        std::vector<unsigned char*> taken;
        while (auto* slot = static_cast<unsigned char*>(pool.Take(c.objectSize)))
            taken.push_back(slot);
        EXPECT_EQ(pool.SlotCount(), c.slots) << c.objectSize;
        ASSERT_EQ(taken.size(), c.slots) << c.objectSize;
        EXPECT_EQ(pool.SlotsInUse(), c.slots);
        for (std::size_t i = 1; i < taken.size(); ++i)
            ASSERT_EQ(taken[i] - taken[i - 1], static_cast<std::ptrdiff_t>(c.slotSize)) << "address order";
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(taken.front()) % alignof(std::max_align_t), 0u);
        EXPECT_TRUE(std::all_of(taken.back(), taken.back() + c.objectSize, [](unsigned char b) { return b == 0; }));
        for (auto* slot : taken)
            ASSERT_TRUE(pool.Give(slot));
        EXPECT_EQ(pool.SlotsInUse(), 0u);
    }
}

TEST(EngineObjectPool, StaysOffOnceExhausted)
{
    EngineObjectPool pool;
    std::vector<void*> taken;
    while (void* slot = pool.Take(4096))
        taken.push_back(slot);
    EXPECT_FALSE(pool.IsAvailable());
    ASSERT_TRUE(pool.Give(taken.back()));
    taken.pop_back();
    EXPECT_EQ(pool.Take(4096), nullptr) << "a slot given back is not handed out again";

    int outside = 0;
    EXPECT_FALSE(pool.Give(&outside));
    EXPECT_FALSE(pool.Give(static_cast<unsigned char*>(taken.front()) + 8)) << "not the start of a slot";
    for (void* slot : taken)
        pool.Give(slot);

    EngineObjectPool fresh;
    void* first = fresh.Take(64);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(fresh.Take(65), nullptr) << "larger than the slot size the first request fixed";
    EXPECT_TRUE(fresh.IsAvailable());
    fresh.Give(first);
}
