/*
 * Strips a benchmark program's own two switches from its command line, registers its cases with
 * Google Benchmark and runs them. The options must be taken first, because addCase picks the
 * repetition plan from them and runCases refuses arguments it doesn't know. Registering only
 * stores the callable; the timing happens in runCases.
 */
#include "bench/BenchRunner.h"

#include <cstring>
#include <utility>

namespace {

constexpr int repetitions = 9;
constexpr double minSecondsPerRepetition = 0.2;

}  // namespace

BenchOptions takeBenchOptions(int* argc, char** argv) {
    BenchOptions options;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            options.quick = true;
        } else if (std::strcmp(argv[i], "--inputs") == 0 && i + 1 < *argc) {
            options.inputs = argv[++i];
        } else {
            // Arguments left for Google Benchmark slide down over those taken. A trailing --inputs
            // without a folder lands here too, and runCases then returns 2 for it.
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
    argv[kept] = nullptr;
    return options;
}

void addCase(const BenchOptions& options, const std::string& name,
             std::function<void(benchmark::State&)> run) {
    benchmark::internal::Benchmark* bench = benchmark::RegisterBenchmark(
        name.c_str(), [run = std::move(run)](benchmark::State& state) { run(state); });
    bench->Unit(benchmark::kMillisecond)->UseRealTime();
    if (options.quick) {
        bench->Iterations(1)->Repetitions(1);
    } else {
        bench->MinTime(minSecondsPerRepetition)
            ->Repetitions(repetitions)
            ->ReportAggregatesOnly(true);
    }
}

int runCases(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

void reportTransientHeap(benchmark::State& state, long long bytes) {
    state.counters["heap_beyond_result"] = static_cast<double>(bytes);
}
