// The benchmarks' entry point: every benchmark runs on one engine context.
#include <benchmark/benchmark.h>

#include "engine/system/context.hpp"

int main(int argc, char** argv) {
    eng::Context engine;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
