// Reading and answering large driver requests and stored records: a request object of n
// fields, and a stored record of n text keys or n sparse number keys turned into the
// driver's JSON. Each must grow linearly with n.
#include <benchmark/benchmark.h>

#include <string>

#include "driver/RequestLine.hpp"
#include "engine/core/json_value.hpp"
#include "engine/core/value.hpp"
#include "engine/storage/value_codec.hpp"

namespace {

std::string requestWithFields(int64_t n) {
    std::string line = R"({"cmd":"store_set","key":"k","value":{)";
    for (int64_t i = 0; i < n; ++i) line += (i ? ",\"f" : "\"f") + std::to_string(i) + "\":" + std::to_string(i);
    return line + "}}";
}

void BM_ParseRequestOfNFields(benchmark::State& state) {
    const std::string line = requestWithFields(state.range(0));
    for (auto _ : state) {
        zen::driver::Json request;
        std::string refused = zen::driver::parseRequestLine(line, 512, request);
        benchmark::DoNotOptimize(refused);
        benchmark::DoNotOptimize(eng::fromJson(request));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseRequestOfNFields)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

/// A stored record's text, as the store reads it back, of n text keys or n sparse keys.
std::string storedRecord(int64_t n, bool sparse) {
    auto t = eng::Table::make();
    for (int64_t i = 0; i < n; ++i) {
        if (sparse)
            t->set(eng::Key(i * 7 + 2), i);
        else
            t->set(eng::Key("key" + std::to_string(i)), i);
    }
    return eng::encodeStoredValue(eng::Value(t));
}

void storedToAnswer(benchmark::State& state, bool sparse) {
    const std::string text = storedRecord(state.range(0), sparse);
    for (auto _ : state) {
        const eng::Value v = eng::decodeStoredValue(text);
        benchmark::DoNotOptimize(eng::toOrderedJson(v).dump());
    }
}
void BM_StoredTextKeysToAnswer(benchmark::State& state) { storedToAnswer(state, false); }
void BM_StoredSparseKeysToAnswer(benchmark::State& state) { storedToAnswer(state, true); }
BENCHMARK(BM_StoredTextKeysToAnswer)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoredSparseKeysToAnswer)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
