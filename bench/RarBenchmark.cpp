// One RAR lookup in an archive of 100,000 members against one in 100: the source's hashed
// directory must keep the cost flat as the archive grows. The request is the last member, in
// another case and with "/", so it is looked up and extracted.
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchInputs.h"
#include "bench/BenchRunner.h"
#include "bench/HeapCounter.h"
#include "bench/RarInputs.h"
#include "resources/FileData.h"
#include "resources/RarFileSystem.h"

namespace {

std::string otherSpelling(std::string name) {
    for (char& c : name) {
        c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

void oursLookup(benchmark::State& state, const BenchOptions& options, int members) {
    const std::vector<std::string> names = readRarListNames(options.input(rarLookupList(members)));
    RarFileSystem rar(options.input(rarLookupArchive(members)));
    if (!rar.isOk() || names.size() != static_cast<size_t>(members) ||
        rar.entries.size() != names.size()) {
        state.SkipWithError("the lookup archive is missing; run scripts/bench");
        return;
    }
    const std::string request = otherSpelling(names.back());
    long long transient = 0;
    {
        heap::PeakWatch watch;
        std::unique_ptr<FileData> file(rar.getFile(request));
        transient = watch.transientBytes();
        if (file == nullptr) {
            state.SkipWithError("the last member was not found");
            return;
        }
    }
    for (auto _ : state) {
        std::unique_ptr<FileData> file(rar.getFile(request));
        benchmark::DoNotOptimize(file->data);
    }
    reportTransientHeap(state, transient);
}

}  // namespace

int main(int argc, char** argv) {
    const BenchOptions options = takeBenchOptions(&argc, argv);
    if (!heap::countsAllocations()) {
        std::fprintf(stderr, "bench_rar: the heap counter does not see allocations\n");
        return 1;
    }
    addCase(options, "ours/rar_lookup_few",
            [options](benchmark::State& state) { oursLookup(state, options, fewMembers); });
    addCase(options, "ours/rar_lookup_many",
            [options](benchmark::State& state) { oursLookup(state, options, manyMembers); });
    return runCases(argc, argv);
}
