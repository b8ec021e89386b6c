// Reasons and messages from eight threads at once: each thread keeps its own reason whatever the
// others fail at, and the log sink gets one whole message at a time while another thread keeps
// replacing it, each message reaching exactly one sink and none reaching a sink once it has been
// replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "resources/Errors.h"
#include "resources/Resources.h"
#include "support/ConcurrentRequests.h"

namespace {

using Message = std::pair<LogStream, std::string>;

constexpr int sinkCount = 2;

// What the recording sinks saw. A sink is a plain function, so what it records lives here.
struct SinkRecord {
    // Calls inside a sink right now; a call that finds another there overlaps it.
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    // Bit i is set while sink i may be called: from just before setLogSink hands it over until
    // the setLogSink that replaces it returns.
    std::atomic<unsigned> allowed{0};
    std::atomic<int> lateCalls{0};
    std::mutex mutex;
    std::vector<Message> received[sinkCount];
};

SinkRecord record;

template <int sink>
void recordingSink(LogStream stream, const char* message) {
    if (record.inside.fetch_add(1) != 0) {
        ++record.overlaps;
    }
    if ((record.allowed.load() & (1u << sink)) == 0) {
        ++record.lateCalls;
    }
    // A moment inside, for a call that would overlap this one to arrive meanwhile.
    std::this_thread::yield();
    {
        const std::lock_guard<std::mutex> lock(record.mutex);
        record.received[sink].emplace_back(stream, message);
    }
    --record.inside;
}

constexpr LogSink recordingSinks[sinkCount] = {recordingSink<0>, recordingSink<1>};

void handOver(int sink) {
    record.allowed.fetch_or(1u << sink);
    setLogSink(recordingSinks[sink]);
    record.allowed.store(1u << sink);
}

// Long enough that a message cut short or two run together would show.
std::string padding(int message) {
    return std::string(static_cast<size_t>(message % 40), static_cast<char>('a' + message % 26));
}

LogStream streamOf(int message) {
    return message % 2 == 0 ? LogStream::output : LogStream::error;
}

}  // namespace

TEST(ConcurrentReasons, EachThreadKeepsItsOwn) {
    const ConcurrentOutcome outcome = runConcurrently([](const Request& request) {
        const std::string name = "stress-reasons/" + std::to_string(request.thread) + "-" +
                                 std::to_string(request.random()) + ".png";
        std::string expected;
        if (request.random() % 2 == 0) {
            setLastError("%s: set by thread %d", name.c_str(), request.thread);
            expected = name + ": set by thread " + std::to_string(request.thread);
        } else {
            if (loadResource(name.c_str()) != nullptr) {
                return name + ": found";
            }
            expected = name + ": no such file";
        }
        const char* reason = getLastError();
        // The other threads fail meanwhile; the text stays this thread's until its next failure.
        std::this_thread::yield();
        return std::string(reason).rfind(expected, 0) == 0 && reason == getLastError()
                   ? ""
                   : "\"" + std::string(reason) + "\" where \"" + expected + "\" was left";
    });
    EXPECT_EQ(outcome.describe(), "");
}

TEST(ConcurrentLogSink, OneWholeMessageAtATimeWhileTheSinkIsReplaced) {
    handOver(0);
    std::atomic<int> swaps{0};
    std::atomic<bool> loggingDone{false};
    std::thread swapper([&] {
        for (int sink = 1; !loggingDone.load(); sink = 1 - sink) {
            handOver(sink);
            ++swaps;
            std::this_thread::yield();
        }
    });
    constexpr int threads = 8;
    constexpr int messages = 200;
    std::vector<int> sent(threads, 0);
    runConcurrently(
        [&](const Request& request) {
            const int message = sent[static_cast<size_t>(request.thread)]++;
            // Every thread is still logging while the sink changes hands at least nine times.
            while (swaps.load() < message / 20) {
                std::this_thread::yield();
            }
            logMessage(streamOf(message), "thread %d message %d %s\n", request.thread, message,
                       padding(message).c_str());
            return std::string();
        },
        {}, {threads, messages});
    loggingDone.store(true);
    swapper.join();
    setLogSink(defaultLogSink);

    EXPECT_EQ(record.overlaps.load(), 0) << "calls of the sink overlapped";
    EXPECT_EQ(record.lateCalls.load(), 0) << "a sink was called after setLogSink replaced it";
    EXPECT_GE(swaps.load(), messages / 20 - 1);
    std::vector<Message> expected;
    for (int thread = 0; thread < threads; ++thread) {
        for (int message = 0; message < messages; ++message) {
            expected.emplace_back(streamOf(message), "thread " + std::to_string(thread) +
                                                         " message " + std::to_string(message) +
                                                         " " + padding(message) + "\n");
        }
    }
    std::vector<Message> received = record.received[0];
    received.insert(received.end(), record.received[1].begin(), record.received[1].end());
    std::sort(expected.begin(), expected.end());
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received.size(), expected.size()) << "each message must reach exactly one sink";
    const auto differs =
        std::mismatch(received.begin(), received.end(), expected.begin(), expected.end());
    EXPECT_TRUE(differs.first == received.end())
        << "received \"" << differs.first->second << "\" where \"" << differs.second->second
        << "\" was sent";
}
