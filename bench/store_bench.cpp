// The store's durable write of a small value (a committed, fully synced transaction, then
// the read-back that confirms the file holds it), on a temporary folder.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/value.hpp"
#include "engine/storage/kv_store.hpp"

namespace {

void BM_StoreSetSmallValue(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / ("zen_store_bench_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    {
        eng::KvStore store(dir);
        int64_t n = 0;
        for (auto _ : state) benchmark::DoNotOptimize(store.set("score", ++n));
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StoreSetSmallValue)->Unit(benchmark::kMicrosecond);

}  // namespace
