// Built into libembers_heap_report.so with the counting allocator, for a program timed as a whole
// process (the RAR case runs embers-inspect): preloaded, it writes the highest number of heap
// bytes the program held to the file that EMBERS_HEAP_REPORT names when the program ends.
#include <cstdio>
#include <cstdlib>

#include "bench/HeapCounter.h"

namespace {

__attribute__((destructor)) void writePeak() {
    const char* path = std::getenv("EMBERS_HEAP_REPORT");
    if (path == nullptr) {
        return;
    }
    const long long peak = heap::peakBytes();
    if (FILE* report = std::fopen(path, "w")) {
        std::fprintf(report, "%lld\n", peak);
        std::fclose(report);
    }
}

}  // namespace
