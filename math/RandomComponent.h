#pragma once

#include <cstdlib>

// One random component in [-1, 1]. The divisor is the library's own RAND_MAX: glibc's rand() runs
// to 2^31 - 1, and a fixed 32767 would throw components far outside the unit cube. The expression
// is evaluated in double and rounded once, so a seeded run is reproducible.
inline float randomComponent() {
    return static_cast<float>(std::rand() * 2.0 / RAND_MAX - 1);
}

// Candidates shorter than this (squared) would give a meaningless direction and are drawn again.
constexpr float minRandomLengthSq = 0.0001f;
