/*
 * Runs a caller's check many times from several threads and gathers what went wrong as text. The
 * workers spin on a shared start flag, then loop over their requests, adding to a shared finished
 * count that releases the optional midway thread. Once midway returns, a second flag lets the
 * workers past their waiting point. Failures go into one outcome under a mutex, and it is returned
 * after every thread has been joined.
 */
#include "ConcurrentRequests.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

constexpr size_t failuresShown = 8;
// Thread t draws from a generator seeded with this plus t.
constexpr uint32_t firstSeed = 20240611;

// The waits here last microseconds; spinning keeps them from ordering the threads the way a lock
// would, which could hide the very overlaps the runs are after.
template <typename Ready>
void waitUntil(const Ready& ready) {
    while (!ready()) {
        std::this_thread::yield();
    }
}

}  // namespace

std::string ConcurrentOutcome::describe() const {
    if (failures == 0) {
        return "";
    }
    std::string text = std::to_string(failures) + " requests failed, among them:";
    for (const std::string& failure : firstFailures) {
        text += "\n  " + failure;
    }
    return text;
}

ConcurrentOutcome runConcurrently(const RequestCheck& request, const std::function<void()>& midway,
                                  ConcurrentShape shape) {
    const int waitingPoint = shape.requestsPerThread * 3 / 4;
    // Half of all the requests, or as many as come before the threads wait when that is fewer.
    const size_t midpoint = static_cast<size_t>(shape.threads) * shape.requestsPerThread / 2;
    // The cap prevents a deadlock, since workers held at waitingPoint finish nothing more until
    // midway returns. With 8 threads of 200 requests the trigger is min(800, 1200) = 800; with 1
    // request each it is min(4, 0) = 0, so midway starts at once.
    const size_t trigger = std::min(midpoint, static_cast<size_t>(shape.threads) * waitingPoint);
    std::atomic<bool> go{false};
    std::atomic<size_t> finished{0};
    std::atomic<bool> midwayReturned{false};
    std::mutex outcomeMutex;
    ConcurrentOutcome outcome;

    const auto work = [&](int thread) {
        std::mt19937 random(firstSeed + static_cast<uint32_t>(thread));
        waitUntil([&] { return go.load(); });
        for (int i = 0; i < shape.requestsPerThread; ++i) {
            if (midway && i == waitingPoint) {
                waitUntil([&] { return midwayReturned.load(); });
            }
            // The flag is read before the request starts, so a midway that returns during the
            // request still leaves afterMidway false.
            const std::string failure = request(Request{thread, random, midwayReturned.load()});
            if (!failure.empty()) {
                const std::lock_guard<std::mutex> lock(outcomeMutex);
                ++outcome.failures;
                if (outcome.firstFailures.size() < failuresShown) {
                    outcome.firstFailures.push_back("thread " + std::to_string(thread) +
                                                    ", request " + std::to_string(i) + ": " +
                                                    failure);
                }
            }
            // Failed requests count too, otherwise the trigger might never be reached.
            ++finished;
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(shape.threads) + 1);
    for (int t = 0; t < shape.threads; ++t) {
        threads.emplace_back(work, t);
    }
    if (midway) {
        threads.emplace_back([&] {
            waitUntil([&] { return finished.load() >= trigger; });
            midway();
            midwayReturned.store(true);
        });
    }
    go.store(true);
    // Joining comes before the return because the threads hold references to this function's
    // locals.
    for (std::thread& thread : threads) {
        thread.join();
    }
    return outcome;
}

std::string byteDifference(const uint8_t* actual, size_t actualSize,
                           const std::vector<uint8_t>& expected) {
    // Comparing sizes first keeps the loop below within both buffers.
    if (actualSize != expected.size()) {
        return std::to_string(actualSize) + " bytes where " + std::to_string(expected.size()) +
               " were expected";
    }
    for (size_t i = 0; i < actualSize; ++i) {
        if (actual[i] != expected[i]) {
            return "byte " + std::to_string(i) + " of " + std::to_string(actualSize) + " differs";
        }
    }
    return "";
}
