// znt_bench: every scene twice, as SCENE/znt and SCENE/cairo, in real time. Before a
// scene is timed, both pictures are compared: the mean difference per channel, in
// 8-bit steps, is the counter "diff" of the znt row, and a plain difference fails.
//
//     znt_bench [--shapes=FILE] [Google Benchmark flags]
#include "Renderers.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr double kPlainDifference = 2.0;

std::string g_Shapes = ZNT_BENCH_SHAPES;

void Run(benchmark::State& state, const bench::Scene* scene, bool ours)
{
    auto renderer = ours ? bench::MakeZntRenderer(*scene) : bench::MakeCairoRenderer(*scene);
    if (ours) {
        auto cairo = bench::MakeCairoRenderer(*scene);
        cairo->Draw();
        renderer->Draw();
        const double diff = bench::MeanDifference(renderer->Pixels(), cairo->Pixels());
        state.counters["diff"] = diff;
        if (diff > kPlainDifference) {
            state.SkipWithError("the pictures plainly differ");
            return;
        }
    }
    for (auto _ : state)
        renderer->Draw();
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--shapes=", 9) == 0)
            g_Shapes = argv[i] + 9;
    const auto shapes = bench::LoadShapes(g_Shapes);
    if (shapes.empty()) {
        std::fprintf(stderr, "znt_bench: no shapes in %s\n", g_Shapes.c_str());
        return 1;
    }
    static const auto scenes = bench::MakeScenes(shapes);
    for (const auto& scene : scenes) {
        for (const bool ours : {true, false})
            benchmark::RegisterBenchmark((scene.name + (ours ? "/znt" : "/cairo")).c_str(), Run, &scene, ours)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
