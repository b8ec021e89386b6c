#pragma once

#include <cstdint>

// Counts the heap bytes the process holds through malloc, calloc, realloc, the aligned
// allocators and (through them) operator new, and the highest level reached since the last
// mark. Linked into a benchmark program it replaces the C library's allocator entry points, so
// it sees the allocations of every library in the process, not only ours.
namespace heap {

// Bytes held now, as the allocator sized the blocks.
int64_t currentBytes();

// Starts a new watch: the peak is brought down to what is held now.
void markPeak();

// The highest level reached since markPeak.
int64_t peakBytes();

// Does the count follow allocations at all (a mebibyte allocated and released): false when
// another allocator took the entry points over, so that no figure is reported that is not one.
bool countsAllocations();

// What an operation needed on top of what it kept: run it between the two calls with its result
// still alive when finish is called.
class PeakWatch {
  public:
    PeakWatch() { markPeak(); }
    // The peak during the operation beyond what is held now, its result included.
    int64_t transientBytes() const { return peakBytes() - currentBytes(); }
};

}  // namespace heap
