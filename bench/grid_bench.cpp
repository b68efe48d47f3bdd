// Board rules: one whole tap (search, removal, falling, column closing, move check) on a
// freshly dealt full board.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/random.hpp"
#include "model/GridModel.hpp"

namespace {

struct DealtBoard {
    zen::GridModel model;
    zen::Cell tap;  // a cell whose group is removable
};

// Boards dealt from fixed seeds, each with the first removable cell in reading order, so
// every run taps the same boards.
const std::vector<DealtBoard>& dealtBoards() {
    static const std::vector<DealtBoard> boards = [] {
        std::vector<DealtBoard> out;
        for (uint64_t seed = 1; out.size() < 64; ++seed) {
            eng::Random rng(seed);
            DealtBoard b;
            b.model.deal(rng);
            bool found = false;
            for (const auto& block : b.model.blocks()) {
                if (b.model.findGroup(block.col, block.row).removable()) {
                    b.tap = {block.col, block.row};
                    found = true;
                    break;
                }
            }
            if (found) out.push_back(b);
        }
        return out;
    }();
    return boards;
}

// The copy of the dealt board is part of each iteration; it is a flat array copy.
void BM_TapCycleOnDealtBoard(benchmark::State& state) {
    const auto& boards = dealtBoards();
    size_t i = 0;
    for (auto _ : state) {
        const DealtBoard& b = boards[i++ % boards.size()];
        zen::GridModel m = b.model;
        zen::TapResult r = m.tap(b.tap.col, b.tap.row);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_TapCycleOnDealtBoard);

// The board copy alone, to read the tap's own share off the figure above.
void BM_CopyDealtBoard(benchmark::State& state) {
    const auto& boards = dealtBoards();
    size_t i = 0;
    for (auto _ : state) {
        zen::GridModel m = boards[i++ % boards.size()].model;
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_CopyDealtBoard);

}  // namespace
