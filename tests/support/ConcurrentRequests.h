#pragma once

// Many requests at once from several threads, as the stress tests of the loading calls make them:
// every thread starts at the same moment with a generator of its own fixed seed, and one more
// thread may register something while the others are half way through.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

// What one request knows of the run it is part of.
struct Request {
    int thread;
    // The thread's own generator, seeded by the thread's index, so a failing run can be replayed.
    std::mt19937& random;
    // Whether the midway registration had returned before this request began: a lookup made
    // after it must find what it registered, one made before may or may not.
    bool afterMidway;
};

struct ConcurrentShape {
    int threads = 8;
    int requestsPerThread = 200;
};

// What a run found: every failure counted, the first few kept to be shown.
struct ConcurrentOutcome {
    size_t failures = 0;
    std::vector<std::string> firstFailures;

    // The failure count and the first failures, one a line; "" when there were none.
    std::string describe() const;
};

// Gives "" when the request got what it should, else what was wrong.
using RequestCheck = std::function<std::string(const Request&)>;

// Runs shape.threads threads of shape.requestsPerThread requests each. midway, when given, runs
// on a thread of its own as soon as half of all the requests have finished, while the rest go on;
// a thread three quarters through waits for it to return, so that on any machine the last quarter
// of every thread's requests come after it.
ConcurrentOutcome runConcurrently(const RequestCheck& request,
                                  const std::function<void()>& midway = {},
                                  ConcurrentShape shape = {});

// "" when the bytes are the expected ones, else how they differ: the sizes, or the first
// differing offset.
std::string byteDifference(const uint8_t* actual, size_t actualSize,
                           const std::vector<uint8_t>& expected);
