// znt_bench: every scene twice, as SCENE/znt and SCENE/cairo, in real time. Before a
// scene is timed, both pictures are compared: the mean difference per channel, in
// 8-bit steps, is the counter "diff" of the znt row, and a plain difference fails.
// Rows without a cairo side are compared with cairo's picture of the scene when their
// pixels are RGB; growth rows are timed alone. Two probes run in processes of their own:
// start-up to the first picture, and the peak memory of a 20,000 x 20,000 PNG page.
//
//     znt_bench [--shapes=FILE] [Google Benchmark flags]
#include "Probes.h"
#include "Renderers.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string g_Shapes = ZNT_BENCH_SHAPES;
const char* g_Self = nullptr;

void Run(benchmark::State& state, const bench::Scene* scene, bool ours)
{
    std::unique_ptr<bench::Renderer> renderer;
    try {
        renderer = ours ? bench::MakeZntRenderer(*scene) : bench::MakeCairoRenderer(*scene);
        if (ours) {
            renderer->Draw();
            const auto pixels = renderer->Pixels();
            if (pixels.empty() && scene->name.rfind("growth_", 0) != 0) {
                // Another colour model: the coverage must still be cairo's.
                auto cairo = bench::MakeCairoRenderer(*scene);
                cairo->Draw();
                const auto alpha = renderer->Alpha(), theirs = cairo->Alpha();
                const double diff = bench::MeanDifference(alpha, theirs);
                state.counters["alpha_diff"] = diff;
                if (diff > scene->plainDifference) {
                    std::fprintf(stderr, "%s: mean difference of alpha %.2f\n", scene->name.c_str(), diff);
                    state.SkipWithError("the pictures plainly differ");
                    return;
                }
            }
            if (!pixels.empty() && scene->name.rfind("growth_", 0) != 0) {
                auto cairo = bench::MakeCairoRenderer(*scene);
                cairo->Draw();
                const double diff = bench::MeanDifference(pixels, cairo->Pixels());
                state.counters["diff"] = diff;
                if (diff > scene->plainDifference) {
                    // Both pictures and their difference (opaque, brighter where they differ).
                    const auto theirs = cairo->Pixels();
                    auto difference = pixels;
                    for (std::size_t i = 0; i < difference.size(); ++i)
                        difference[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(std::abs(pixels[i] - theirs[i]));
                    bench::WritePicture(scene->name + ".znt.png", pixels);
                    bench::WritePicture(scene->name + ".cairo.png", theirs);
                    bench::WritePicture(scene->name + ".difference.png", difference);
                    std::fprintf(stderr, "%s: mean difference %.2f; pictures written to %s.*.png\n",
                        scene->name.c_str(), diff, scene->name.c_str());
                    state.SkipWithError("the pictures plainly differ");
                    return;
                }
            }
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    for (auto _ : state)
        renderer->Draw();
}

void Probe(benchmark::State& state, const char* probe)
{
    for (auto _ : state) {
        const auto result = bench::SpawnProbe(g_Self, probe, g_Shapes);
        if (!result.ok) {
            state.SkipWithError("the probe failed");
            return;
        }
        // The child reports its figure (the time to its first picture, or the size of the
        // PNG) and its peak memory; the PNG page is timed over the whole life of the child.
        char* rest = nullptr;
        const double figure = std::strtod(result.report.c_str(), &rest);
        const double peak = std::strtod(rest, nullptr);
        const bool firstPicture = std::strcmp(probe, "first-picture") == 0;
        state.SetIterationTime(firstPicture ? figure : result.seconds);
        state.counters["peak_MB"] = peak / (1024.0 * 1024.0);
        if (!firstPicture)
            state.counters["png_MB"] = figure / (1024.0 * 1024.0);
    }
}

} // namespace

int main(int argc, char** argv)
{
    g_Self = argv[0];
    std::string probe;
    double since = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--shapes=", 9) == 0)
            g_Shapes = argv[i] + 9;
        else if (std::strncmp(argv[i], "--probe=", 8) == 0)
            probe = argv[i] + 8;
        else if (std::strncmp(argv[i], "--since=", 8) == 0)
            since = std::strtod(argv[i] + 8, nullptr);
    }
    const auto shapes = bench::LoadShapes(g_Shapes);
    if (shapes.empty()) {
        std::fprintf(stderr, "znt_bench: no shapes in %s\n", g_Shapes.c_str());
        return 1;
    }
    if (!probe.empty())
        return bench::RunProbe(probe, shapes, since);
    static const auto scenes = bench::MakeScenes(shapes);
    for (const auto& scene : scenes) {
        for (const bool ours : {true, false}) {
            if (!ours && !scene.cairoSide)
                continue;
            benchmark::RegisterBenchmark((scene.name + (ours ? "/znt" : "/cairo")).c_str(), Run, &scene, ours)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("startup_first_picture/znt", Probe, "first-picture")
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("png_20000x20000/znt", Probe, "png-page")
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("png_image_20000x3000/znt", Probe, "image-page")
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
