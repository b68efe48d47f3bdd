// Engine paths whose cost a test must not assert on a loaded machine: a frame while a
// simulator's panel is up, and encoding a long stored list (linear in its length).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "engine/core/json_value.hpp"
#include "engine/core/value.hpp"
#include "engine/display/display.hpp"
#include "engine/services/simulators.hpp"
#include "engine/system/context.hpp"
#include "engine/system/runtime.hpp"

namespace {

// One frame with the simulated interstitial's panel waiting for the player.
void BM_FrameUnderSimulatedInterstitial(benchmark::State& state) {
    eng::Context run;
    auto layer = eng::Group::create();
    eng::stage().insert(layer);
    eng::SimulatedAds ads(layer, [] { return eng::Rect{0, -110, 800, 1420}; });
    ads.init("admob", "app", nullptr);
    ads.show({.type = "interstitial", .unitId = "u"});
    for (auto _ : state) eng::Runtime::get().runFrame();
    if (!ads.interstitialPanel()) state.SkipWithError("the panel went away");
}
BENCHMARK(BM_FrameUnderSimulatedInterstitial)->Repetitions(5)->ReportAggregatesOnly(true);

// A stored list of n numbers to JSON, fitted to O(N): a large RMS says the work is not linear.
void BM_EncodeLongList(benchmark::State& state) {
    auto list = eng::Table::make();
    for (int64_t i = 0; i < state.range(0); ++i) list->push(static_cast<double>(i));
    const eng::Value value(list);
    for (auto _ : state) benchmark::DoNotOptimize(eng::toJson(value));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EncodeLongList)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

}  // namespace
