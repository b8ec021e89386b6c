/*
 * Replaces the C library's allocation functions with wrappers that pass the work to glibc and keep
 * two process-wide atomics, the bytes held now and their highest level. Sizes come from
 * malloc_usable_size both when a block arrives and when it leaves, so the two entries cancel out.
 */
#include "bench/HeapCounter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

// glibc's own allocator stays reachable under these names when the program defines malloc.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

// Constant-initialised, so allocations made before main's static constructors run are counted
// correctly.
std::atomic<int64_t> held{0};
std::atomic<int64_t> peak{0};

void noteAllocated(void* block) {
    if (block == nullptr) {
        return;
    }
    // fetch_add returns the level before the addition, so the size is added again to get the new
    // one.
    const int64_t now = held.fetch_add(static_cast<int64_t>(malloc_usable_size(block))) +
                        static_cast<int64_t>(malloc_usable_size(block));
    int64_t highest = peak.load();
    // A failed exchange reloads highest, so the loop ends once this level is stored or another
    // thread has recorded one as high.
    while (now > highest && !peak.compare_exchange_weak(highest, now)) {
    }
}

void noteReleased(void* block) {
    if (block != nullptr) {
        held.fetch_sub(static_cast<int64_t>(malloc_usable_size(block)));
    }
}

}  // namespace

namespace heap {

int64_t currentBytes() {
    return held.load();
}

void markPeak() {
    peak.store(held.load());
}

int64_t peakBytes() {
    return peak.load();
}

bool countsAllocations() {
    constexpr int64_t probeBytes = 1 << 20;
    const int64_t before = currentBytes();
    markPeak();
    // Through a volatile pointer, so the compiler cannot drop the pair of calls.
    void* volatile probe = malloc(probeBytes);
    const bool seen = peakBytes() - before >= probeBytes;
    free(probe);
    // The equality holds only if no other thread changes the heap during the probe.
    return seen && currentBytes() == before;
}

}  // namespace heap

extern "C" {

void* malloc(size_t size) noexcept {
    void* block = __libc_malloc(size);
    noteAllocated(block);
    return block;
}

void* calloc(size_t count, size_t size) noexcept {
    void* block = __libc_calloc(count, size);
    noteAllocated(block);
    return block;
}

// The old block's bytes are given back only once the move succeeded; realloc(p, 0) frees p.
void* realloc(void* block, size_t size) noexcept {
    // Read before the call, which may free the old block. On failure that block lives on and the
    // count stays unchanged.
    const int64_t oldBytes = block != nullptr ? static_cast<int64_t>(malloc_usable_size(block)) : 0;
    void* moved = __libc_realloc(block, size);
    if (moved != nullptr || size == 0) {
        held.fetch_sub(oldBytes);
        noteAllocated(moved);
    }
    return moved;
}

void free(void* block) noexcept {
    // Must come first: the size can be read only while the block is still allocated.
    noteReleased(block);
    __libc_free(block);
}

void* memalign(size_t alignment, size_t size) noexcept {
    void* block = __libc_memalign(alignment, size);
    noteAllocated(block);
    return block;
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
    return memalign(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size) noexcept {
    // Rejects alignments that are too small or not a power of two: 24 & 23 is 16, so 24 fails.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* block = memalign(alignment, size);
    if (block == nullptr) {
        return ENOMEM;
    }
    *result = block;
    return 0;
}

}  // extern "C"
