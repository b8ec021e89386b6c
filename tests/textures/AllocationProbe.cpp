#include "AllocationProbe.h"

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
// glibc's own allocator under its exported name; this program's malloc passes every request on.
extern "C" void* __libc_malloc(size_t size);

namespace {
__thread bool probing = false;
__thread size_t largestRequest = 0;
}  // namespace

extern "C" void* malloc(size_t size) {
    if (probing && size > largestRequest) {
        largestRequest = size;
    }
    return __libc_malloc(size);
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
