// A record of n keys through the driver's store commands: `store_set` of the request's
// object, a restart that reads the stored text back, and `store_get`'s answer. The whole
// round trip must grow linearly with n, for text keys and for sparse number keys.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "Setting.hpp"
#include "driver/Driver.hpp"

namespace {

std::string storeSetLine(int64_t n, bool sparse) {
    std::string line = R"({"cmd":"store_set","key":"big","value":{)";
    for (int64_t i = 0; i < n; ++i) {
        line += i ? ",\"" : "\"";
        line += sparse ? std::to_string(i * 7 + 2) : "key" + std::to_string(i);
        line += "\":" + std::to_string(i);
    }
    return line + "}}";
}

void roundTrip(benchmark::State& state, bool sparse) {
    const auto dir = std::filesystem::temp_directory_path() / ("zen_driver_store_bench_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    const std::string set = storeSetLine(state.range(0), sparse);
    for (auto _ : state) {
        zen::Setting::openShared(dir);
        {
            zen::Driver driver;
            benchmark::DoNotOptimize(driver.handleLine(set));
        }
        zen::Setting::closeShared();
        zen::Setting::openShared(dir);
        {
            zen::Driver driver;
            benchmark::DoNotOptimize(driver.handleLine(R"({"cmd":"store_get","key":"big"})"));
        }
        zen::Setting::closeShared();
    }
    std::filesystem::remove_all(dir);
    state.SetComplexityN(state.range(0));
}
void BM_DriverStoreTextKeysRoundTrip(benchmark::State& state) { roundTrip(state, false); }
void BM_DriverStoreSparseKeysRoundTrip(benchmark::State& state) { roundTrip(state, true); }
BENCHMARK(BM_DriverStoreTextKeysRoundTrip)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_DriverStoreSparseKeysRoundTrip)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
