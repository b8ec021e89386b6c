#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <string>

// What scripts/bench tells every benchmark program, besides Google Benchmark's own flags.
struct BenchOptions {
    // The folder embers-bench-inputs and make_pillow_inputs.py filled.
    std::string inputs = ".";
    // Each case once, one iteration: proves the command works end to end, measures nothing.
    bool quick = false;

    std::string input(const std::string& name) const { return inputs + "/" + name; }
};

// Takes --inputs DIR and --quick out of the arguments.
BenchOptions takeBenchOptions(int* argc, char** argv);

// Registers a case timed in milliseconds of wall-clock time (a GL driver's threads do part of
// the work), as nine repetitions whose median is reported, or once under --quick.
void addCase(const BenchOptions& options, const std::string& name,
             std::function<void(benchmark::State&)> run);

// Runs every registered case with the remaining arguments; the exit status for main.
int runCases(int argc, char** argv);

// Reports the bytes an operation needed on top of its result, measured by the caller outside the
// timed loop (see HeapCounter.h).
void reportTransientHeap(benchmark::State& state, long long bytes);
