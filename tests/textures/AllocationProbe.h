#pragma once

// Watches every malloc and calloc of the calling thread (operator new comes through malloc) while a
// call runs, so that a test can tell what the largest single request was. Under a sanitizer, whose
// runtime owns malloc, nothing is watched.

#include <cstddef>

// Whether this build can watch allocations.
bool allocationProbeWorks();

void startAllocationProbe();
// The largest single request since startAllocationProbe, or 0 without the probe.
std::size_t stopAllocationProbe();

// The largest single allocation of this thread while run() runs, or 0 without the probe.
template <typename Run>
std::size_t largestAllocationDuring(Run run) {
    startAllocationProbe();
    run();
    return stopAllocationProbe();
}
