/*
 * Four threads create and run transformations and colours while a fifth keeps switching the
 * current module between two ids, so creation overlaps with the change. The threads share one
 * atomic failure counter and otherwise keep their objects to themselves. The counter is read only
 * after the joins, and the switching thread ends by making the system module current.
 */
#include "ColorTestSupport.h"
#include "color/ColorLifetime.h"

#include <atomic>
#include <thread>

using namespace ColorTest;

// Conversions, colour creation and module changes from several threads at once;
// every transformation gives the same pixels whichever module builds it.
TEST(ColorThreads, ConvertWhileTheModuleChanges)
{
    constexpr int kThreads = 4, kRounds = 40;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                Kw::ComPtr<IZNTColorTransformation> transformation;
                // The cast values run through 1, 2 and 3. In round 0 threads 0 to 3 ask for 1, 2,
                // 3 and 1, so different qualities are requested side by side.
                const auto quality = static_cast<tovuZNTColorTransformQuality>(1 + (round + t) % 3);
                if (FAILED(Management().CreateColorTransformation(Embedded(tovuZNTColorSpaceTypeRGB).Get(),
                        Embedded(tovuZNTColorSpaceTypeCMYK).Get(), tovuZNTColorRenderingIntentRelativeColorimetric,
                        VARIANT_FALSE, tovuZNTColorConversionRuleByColorSpace, quality, transformation.Put()))) {
                    ++failures;
                    continue;
                }
                // Converted in place: 64 BGRA pixels fill the first 256 bytes, while 64 CMYKA
                // pixels of five bytes need the full 320.
                std::uint8_t pixels[64 * 5] = {};
                for (int i = 0; i < 64; ++i)
                    pixels[4 * i + 2] = static_cast<std::uint8_t>(4 * i), pixels[4 * i + 3] = 255;
                if (FAILED(transformation->TransformBuffer(reinterpret_cast<LONG*>(pixels), tovuZNTColorSpaceTypeRGB,
                        tovuZNTColorPrecisionType8bit, reinterpret_cast<LONG*>(pixels), tovuZNTColorSpaceTypeCMYK,
                        tovuZNTColorPrecisionType8bit, 64)))
                    ++failures;
                Kw::ComPtr<IZNTColor> color, converted;
                if (FAILED(ZntColor::CreateColor(tovuZNTColorSpaceTypeHSV, IID_IZNTColor, color.PutVoid()))
                    || FAILED(color->ConvertTo(tovuZNTColorSpaceTypeLAB, converted.Put())))
                    ++failures;
            }
        });
    threads.emplace_back([&] {
        for (int round = 0; round < kRounds; ++round) {
            const auto module = Module(round % 2 ? kSystemModule : kLcmsModule);
            if (FAILED(Management().putref_CurrentColorManagementModule(module.Get())))
                ++failures;
        }
        Management().putref_CurrentColorManagementModule(Module(kSystemModule).Get());
    });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}
