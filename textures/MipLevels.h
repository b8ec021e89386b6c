#pragma once

#include <algorithm>
#include <cstdint>

// A stretch of a chain of stored mip levels: `count` consecutive levels of width x height.
struct MipLevelRun {
    int width;
    int height;
    int64_t count;
};

// Walks a chain of `levels` stored mip levels whose top is width x height. Each level halves both
// sides of the one above with integer division, never below 1, and a side of 0 counts as 1, so
// every level holds at least one pixel (and one S3TC block). visit(run) gets one level at a time
// until the chain reaches 1 x 1 and then every remaining level in one run, so that a header's count
// of billions costs nothing. The walk stops as soon as visit gives false.
template <typename Visit>
void walkMipLevels(int width, int height, int64_t levels, Visit visit) {
    int w = std::max(width, 1);
    int h = std::max(height, 1);
    for (int64_t level = 0; level < levels;) {
        const int64_t count = w == 1 && h == 1 ? levels - level : 1;
        if (!visit(MipLevelRun{w, h, count})) {
            return;
        }
        level += count;
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
}

// The bytes of a chain of `levels` stored mip levels, levelBytes(w, h) giving one level's size
// (below 2^62). Counting stops once the total passes limit, so the result is exact up to limit and
// above it otherwise. Runs of more than one level are 1 x 1 and small, so nothing overflows.
template <typename LevelBytes>
int64_t mipChainBytes(int width, int height, int64_t levels, int64_t limit, LevelBytes levelBytes) {
    int64_t total = 0;
    walkMipLevels(width, height, levels, [&](const MipLevelRun& run) {
        total += levelBytes(run.width, run.height) * run.count;
        return total <= limit;
    });
    return total;
}

// The index of the level of such a chain that holds byte `offset`, counted from the chain's start;
// `levels` when the chain ends at or before it.
template <typename LevelBytes>
int64_t mipLevelHolding(int width, int height, int64_t levels, int64_t offset,
                        LevelBytes levelBytes) {
    int64_t first = 0;
    int64_t start = 0;
    int64_t holding = levels;
    walkMipLevels(width, height, levels, [&](const MipLevelRun& run) {
        const int64_t bytes = levelBytes(run.width, run.height);
        if (bytes > 0 && offset - start < bytes * run.count) {
            holding = first + (offset - start) / bytes;
            return false;
        }
        start += bytes * run.count;
        first += run.count;
        return true;
    });
    return holding;
}
