/*
 * Realises one 96 x 96 image on the main thread and keeps its pixels, then has four threads
 * realise the same image 20 times each and compare. The threads only count failures and
 * mismatches. The main thread judges the counts once all have ended.
 */
#include "ImageFixture.h"
#include "RasterFixture.h"

#include "raster/CompatibleImage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace RasterTest;
using Kw::ComPtr;

// One image, one decoder: realisations on several threads at once each get the whole picture.
TEST(CompatibleImageThreads, RealisationsOnManyThreadsShareTheDecoderOneAtATime)
{
    RasterFixture main(8, 8);
    std::vector<std::uint8_t> texels;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x)
            texels.insert(texels.end(),
                {static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 2), static_cast<std::uint8_t>(x ^ y),
                    255});
    auto image = LoadImage(main, PngOf(96, 96, texels.data()));
    ComPtr<IZNTCompatibleImage> reference;
    ASSERT_EQ(main.canvas->CreateCompatibleImage(image.Get(), nullptr, nullptr, VARIANT_FALSE, reference.Put()), S_OK);
    const std::vector<BYTE> expected = ZNT::ZNTCompatibleImage::FromInterface(reference.Get())->Pixels();

    std::atomic<int> wrong{0}, failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Each thread draws with its own fixture, so the image and its decoder are what they
            // contend for.
            RasterFixture f(8, 8);
            for (int i = 0; i < 20; ++i) {
                ComPtr<IZNTCompatibleImage> made;
                if (f.canvas->CreateCompatibleImage(image.Get(), nullptr, nullptr, VARIANT_FALSE, made.Put()) != S_OK) {
                    ++failed;
                    // A failed call is counted once, and its result is not looked at.
                    continue;
                }
                if (ZNT::ZNTCompatibleImage::FromInterface(made.Get())->Pixels() != expected)
                    ++wrong;
            }
        });
    // The threads use the locals above by reference, so they must end before the counters are read
    // or the locals go away.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}
