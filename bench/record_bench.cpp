// Replaying a game's record: what a server spends to check one submitted game.
#include <benchmark/benchmark.h>

#include <string>

#include "model/GameModel.hpp"
#include "model/Record.hpp"
#include "tests/game/model_play.hpp"

namespace {

// A finished game of 74 moves played by the largest-group policy, from the first seed that
// gives one.
const zen::model::GameRecord& game74() {
    static const zen::model::GameRecord record = [] {
        for (uint64_t seed = 1;; ++seed) {
            zen::model::GameModel game(seed);
            model_play::play(game);
            if (game.record().moves.size() == 74) return game.record();
        }
    }();
    return record;
}

void BM_VerifyRecord74Moves(benchmark::State& state) {
    const zen::model::GameRecord& record = game74();
    for (auto _ : state) {
        zen::model::Verdict v = zen::model::verifyRecord(record);
        if (!v.ok) state.SkipWithError(v.error.c_str());
        benchmark::DoNotOptimize(v);
    }
    state.counters["stage"] = static_cast<double>(record.stage);
}
BENCHMARK(BM_VerifyRecord74Moves)->Unit(benchmark::kMicrosecond);

// The whole path of `--replay`: the text read strictly, then replayed.
void BM_DecodeAndVerifyRecord74Moves(benchmark::State& state) {
    const std::string text = zen::model::encodeRecord(game74());
    for (auto _ : state) {
        std::string error;
        const auto record = zen::model::decodeRecord(text, error);
        zen::model::Verdict v = zen::model::verifyRecord(*record);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_DecodeAndVerifyRecord74Moves)->Unit(benchmark::kMicrosecond);

}  // namespace
