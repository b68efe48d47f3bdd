// The saved game's codecs on a full dealt board: what every finished move pays to push its
// saved move (the board's record and its stored form), and what a start pays to read the
// newest one back, validation included.
#include <benchmark/benchmark.h>

#include "engine/core/random.hpp"
#include "libs/save/SavedMove.hpp"
#include "model/GridModel.hpp"
#include "engine/core/value.hpp"

namespace {

zen::GridModel dealtBoard() {
    eng::Random rng(7);
    zen::GridModel m;
    m.deal(rng);
    return m;
}

void BM_PushASavedMove(benchmark::State& state) {
    const zen::GridModel m = dealtBoard();
    for (auto _ : state) {
        eng::TablePtr stored = zen::encodeSavedMove(zen::SavedMove{m.toSavedRecord(), 4200, 3});
        benchmark::DoNotOptimize(stored);
    }
}
BENCHMARK(BM_PushASavedMove);

void BM_ReadTheSavedMove(benchmark::State& state) {
    const eng::Value stored(zen::encodeSavedMove(zen::SavedMove{dealtBoard().toSavedRecord(), 4200, 3}));
    for (auto _ : state) {
        zen::SavedMoveRead read = zen::decodeSavedMove(stored);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_ReadTheSavedMove);

}  // namespace
