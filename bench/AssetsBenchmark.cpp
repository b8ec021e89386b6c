// Streaming a stored member of 100 MiB through an embers::Assets reader in 64 KiB reads, beside
// libzip's zip_fread of the same member: the time, and the heap the reader needs beyond itself
// while it streams, which must stay within 1 MiB however large the member.
#include <zip.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchInputs.h"
#include "bench/BenchRunner.h"
#include "bench/HeapCounter.h"
#include "embers/Assets.h"

namespace {

constexpr size_t readSize = 64 * 1024;
// 1,048,576 bytes, the room of sixteen 64 KiB chunks, so a reader that buffered the 100 MiB member
// whole would far exceed it.
constexpr long long heapBound = 1 << 20;

// Reads the reader to its end; the byte count, or -1 when a read fails.
long long streamAll(embers::Reader& reader, std::vector<uint8_t>& chunk) {
    long long total = 0;
    for (;;) {
        // A read of 0 bytes is taken as the end, so the chunk must not be empty.
        const embers::Result<size_t> got = reader.read(chunk.data(), chunk.size());
        if (!got) {
            return -1;
        }
        if (*got == 0) {
            return total;
        }
        benchmark::DoNotOptimize(chunk.data());
        total += static_cast<long long>(*got);
    }
}

// Works in two passes: an untimed one that checks the byte count and measures the heap, then the
// timed loop, which begins only if the first pass met every condition.
void oursStream(benchmark::State& state, const std::string& path) {
    embers::Assets assets;
    if (!assets.mount(path)) {
        state.SkipWithError("the archive cannot be mounted");
        return;
    }
    // Allocated before the heap watch starts, so these 64 KiB are not charged to the reader.
    std::vector<uint8_t> chunk(readSize);
    long long transient = 0;
    {
        embers::Result<embers::Reader> reader = assets.open(storedZipMember);
        if (!reader || !reader->streams()) {
            state.SkipWithError("the member cannot be streamed");
            return;
        }
        // Starts after the open, so what opening allocated stays out of the figure.
        const heap::PeakWatch watch;
        const long long streamed = streamAll(*reader, chunk);
        transient = watch.transientBytes();
        // Catches a short stream and a failed read alike, since -1 can never equal 104,857,600.
        if (streamed != static_cast<long long>(storedZipMemberSize)) {
            state.SkipWithError("the member did not stream whole");
            return;
        }
    }
    if (transient > heapBound) {
        state.SkipWithError("streaming held more than 1 MiB beyond the reader");
        return;
    }
    for (auto _ : state) {
        // A reader is spent after one pass, so each iteration opens a new one and the time
        // includes the open, as it includes zip_fopen in the libzip case.
        embers::Result<embers::Reader> reader = assets.open(storedZipMember);
        benchmark::DoNotOptimize(streamAll(*reader, chunk));
    }
    reportTransientHeap(state, transient);
}

void libzipStream(benchmark::State& state, const std::string& path) {
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
    if (archive == nullptr) {
        state.SkipWithError("libzip cannot open the archive");
        return;
    }
    std::vector<uint8_t> chunk(readSize);
    for (auto _ : state) {
        zip_file_t* member = zip_fopen(archive, storedZipMember, 0);
        long long total = 0;
        zip_int64_t got = 0;
        while (member != nullptr && (got = zip_fread(member, chunk.data(), chunk.size())) > 0) {
            benchmark::DoNotOptimize(chunk.data());
            total += got;
        }
        // The null test comes first so that zip_fclose gets only an opened member; it then closes
        // that member even when a read failed or the total is short.
        if (member == nullptr || zip_fclose(member) != 0 || got < 0 ||
            total != static_cast<long long>(storedZipMemberSize)) {
            state.SkipWithError("libzip failed on the member");
            // Leaves the loop rather than the function, so the archive is still released below.
            break;
        }
    }
    zip_discard(archive);
}

}  // namespace

int main(int argc, char** argv) {
    const BenchOptions options = takeBenchOptions(&argc, argv);
    // A counter that sees nothing would report no heap use, and the 1 MiB check would pass without
    // proving anything.
    if (!heap::countsAllocations()) {
        std::fprintf(stderr, "bench_assets: the heap counter does not see allocations\n");
        return 1;
    }
    const std::string path = options.input(storedZipArchive);
    addCase(options, "ours/assets_stream_stored",
            [path](benchmark::State& state) { oursStream(state, path); });
    addCase(options, "libzip/assets_stream_stored",
            [path](benchmark::State& state) { libzipStream(state, path); });
    return runCases(argc, argv);
}
