#include "AllocationProbe.h"

#include <cstdint>

// ThreadSanitizer's runtime calls malloc while it starts, before it can run instrumented code such
// as the probe's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define EMBERS_NO_MALLOC_PROBE
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define EMBERS_NO_MALLOC_PROBE
#endif
#endif

#ifndef EMBERS_NO_MALLOC_PROBE
// glibc's own allocator under its exported names; this program's malloc and calloc pass every
// request on.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);

namespace {
__thread bool probing = false;
__thread size_t largestRequest = 0;

void noteRequest(size_t size) {
    if (probing && size > largestRequest) {
        largestRequest = size;
    }
}
}  // namespace

extern "C" void* malloc(size_t size) {
    noteRequest(size);
    return __libc_malloc(size);
}

// Zeroed pixel arrays come through calloc; a product that overflows is refused by glibc all the
// same, so the probe notes the largest it can name.
extern "C" void* calloc(size_t count, size_t size) {
    noteRequest(size != 0 && count > SIZE_MAX / size ? SIZE_MAX : count * size);
    return __libc_calloc(count, size);
}

bool allocationProbeWorks() {
    return true;
}

void startAllocationProbe() {
    largestRequest = 0;
    probing = true;
}

std::size_t stopAllocationProbe() {
    probing = false;
    return largestRequest;
}
#else
bool allocationProbeWorks() {
    return false;
}

void startAllocationProbe() {}

std::size_t stopAllocationProbe() {
    return 0;
}
#endif
