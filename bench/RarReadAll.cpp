// embers-bench-rar-read-all ARCHIVE LIST ORDER CACHE_BYTES: reads every member that LIST names
// from ARCHIVE through addRarSource (addZipSource for a name ending in ".zip", to set the same
// members in a ZIP beside it) and loadResource, as a program that ships its assets in the archive
// does, in archive order ("archive"), a fixed shuffled one ("shuffled") or backwards ("reverse"),
// with the source's solid-stream cache bounded at CACHE_BYTES. Timed as a whole process by
// rar_read_all_timing.py beside unar. Prints one JSON object: the requests made, the bytes read, a
// digest of them in list order, and the most heap a request needed beyond its result and what was
// held before the first request.
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/HeapCounter.h"
#include "bench/RarInputs.h"
#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/RarFileSystem.h"
#include "resources/Resources.h"
#include "resources/ZipFileSystem.h"

namespace {

// The order of the requests: the list's own, a Fisher-Yates shuffle from a fixed seed, or the
// list's backwards.
std::vector<size_t> requestOrder(size_t count, const std::string& kind) {
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i) {
        order[i] = kind == "reverse" ? count - 1 - i : i;
    }
    uint32_t state = 20261222u;
    for (size_t i = count; kind == "shuffled" && i > 1; --i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        std::swap(order[i - 1], order[state % i]);
    }
    return order;
}

bool addSource(const char* archive, size_t cacheBytes) {
    const size_t length = std::strlen(archive);
    if (length >= 4 && std::strcmp(archive + length - 4, ".zip") == 0) {
        return addZipSource(archive);
    }
    if (cacheBytes == RarFileSystem::defaultCacheLimit) {
        return addRarSource(archive);
    }
    auto* source = new RarFileSystem(archive);
    source->setCacheLimit(cacheBytes);
    return addFileSystem(source);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string kind = argc > 3 ? argv[3] : "";
    if (argc != 5 || (kind != "archive" && kind != "shuffled" && kind != "reverse")) {
        std::fprintf(stderr,
                     "usage: embers-bench-rar-read-all ARCHIVE LIST archive|shuffled|reverse "
                     "CACHE_BYTES\n");
        return 2;
    }
    // Standard output carries the JSON alone, not the framework's "Added zip source" line.
    setLogSink(nullptr);
    const std::vector<std::string> names = readRarListNames(argv[2]);
    const size_t cacheBytes = std::strtoull(argv[4], nullptr, 10);
    if (names.empty() || !addSource(argv[1], cacheBytes)) {
        std::fprintf(stderr, "embers-bench-rar-read-all: %s\n", getLastError());
        return 1;
    }
    const int64_t held = heap::currentBytes();
    std::vector<uint32_t> crcs(names.size());
    uint64_t total = 0;
    int64_t beyond = 0;
    const std::vector<size_t> order = requestOrder(names.size(), kind);
    for (const size_t index : order) {
        heap::markPeak();
        std::unique_ptr<FileData> file(loadResource(names[index].c_str()));
        if (file == nullptr) {
            std::fprintf(stderr, "embers-bench-rar-read-all: %s\n", getLastError());
            return 1;
        }
        beyond = std::max<int64_t>(beyond, heap::peakBytes() - held - file->getLength());
        crcs[index] =
            static_cast<uint32_t>(crc32(0, file->data, static_cast<uInt>(file->getLength())));
        total += static_cast<uint64_t>(file->getLength());
    }
    // The members' CRC-32s in list order, each little-endian, under one CRC-32.
    uLong digest = crc32(0, Z_NULL, 0);
    for (const uint32_t crc : crcs) {
        const uint8_t bytes[4] = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8),
                                  static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 24)};
        digest = crc32(digest, bytes, 4);
    }
    std::printf(
        "{\"members\": %zu, \"bytes\": %llu, \"digest\": %lu, \"heap_beyond_result\": %lld}\n",
        order.size(), static_cast<unsigned long long>(total), digest,
        static_cast<long long>(beyond));
    return 0;
}
