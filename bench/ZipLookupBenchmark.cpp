// Reading a ZIP directory, looking one member up (at 100, 10,000 and 100,000 members) and reading
// every member of a 10,000-member archive by name, beside libzip on the same archives. The lookup
// must stay flat as the directory grows.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/LittleEndian.h"
#include "resources/Resources.h"
#include "resources/ZipFileSystem.h"

namespace {

constexpr int readAllMembers = 10000;

std::string memberName(int index) {
    char name[64];
    std::snprintf(name, sizeof name, "Data/Sub%02d/Member%06d.txt", index % 50, index);
    return name;
}

// Made once per size with libzip, deflated members of a line of text each.
std::string archiveOf(int members) {
    std::string path = "/tmp/embers-bench-" + std::to_string(members) + ".zip";
    if (access(path.c_str(), R_OK) == 0) {
        return path;
    }
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (int i = 0; archive != nullptr && i < members; ++i) {
        static const char text[] = "the contents of one small member, repeated; repeated\n";
        zip_source_t* source = zip_source_buffer(archive, text, sizeof text - 1, 0);
        zip_file_add(archive, memberName(i).c_str(), source, 0);
    }
    if (archive == nullptr || zip_close(archive) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    return path;
}

// Text-like bytes of 1 to 24 KiB, seeded by the index, so members deflate as real files do.
std::string memberText(int index) {
    static const char* const words[] = {"frame",    "buffer", "the",    "texture",
                                        "of",       "light",  "shader", "and",
                                        "particle", "a",      "camera", "floor"};
    uint32_t state = 2463534242u + static_cast<uint32_t>(index) * 2654435761u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    std::string text;
    size_t size = 1024 + next() % (23 * 1024);
    while (text.size() < size) {
        text += words[next() % 12];
        text += next() % 9 == 0 ? ".\n" : " ";
        if (next() % 5 == 0) {
            text += std::to_string(next() % 10000);
            text += ' ';
        }
    }
    text.resize(size);
    return text;
}

// 10,000 deflated members of memberText, made once with libzip.
std::string largeMemberArchive() {
    std::string path = "/tmp/embers-bench-read-all.zip";
    if (access(path.c_str(), R_OK) == 0) {
        return path;
    }
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    std::vector<std::string> texts;
    texts.reserve(readAllMembers);
    for (int i = 0; archive != nullptr && i < readAllMembers; ++i) {
        texts.push_back(memberText(i));
        zip_source_t* source =
            zip_source_buffer(archive, texts.back().data(), texts.back().size(), 0);
        zip_file_add(archive, memberName(i).c_str(), source, 0);
    }
    if (archive == nullptr || zip_close(archive) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    return path;
}

// The source announces itself each time it is built; keep that out of the report while the loops
// run.
class QuietLog {
  public:
    QuietLog() { setLogSink(nullptr); }
    ~QuietLog() { setLogSink(defaultLogSink); }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;
};

std::unique_ptr<ZipFileSystem> openEmbers(const std::string& path) {
    QuietLog quiet;
    return std::make_unique<ZipFileSystem>(path);
}

void embersReadDirectory(benchmark::State& state) {
    std::string path = archiveOf(static_cast<int>(state.range(0)));
    QuietLog quiet;
    for (auto _ : state) {
        ZipFileSystem zip(path);
        benchmark::DoNotOptimize(zip.entries.data());
        // A directory given up half way would be timed as if it were read.
        if (!zip.isOk() || zip.entries.size() != static_cast<size_t>(state.range(0))) {
            state.SkipWithError("directory not read completely");
            break;
        }
    }
}

void libzipReadDirectory(benchmark::State& state) {
    std::string path = archiveOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
        benchmark::DoNotOptimize(archive);
        zip_discard(archive);
    }
}

// A name that is not there: the lookup alone, no extraction.
void embersLookupMissing(benchmark::State& state) {
    auto zip = openEmbers(archiveOf(static_cast<int>(state.range(0))));
    const std::string request = "data\\sub07\\absent.txt";
    for (auto _ : state) {
        benchmark::DoNotOptimize(zip->getFile(request));
    }
}

// The last member of the directory, in another case and with "\": lookup and extraction.
void embersGetLastMember(benchmark::State& state) {
    int members = static_cast<int>(state.range(0));
    auto zip = openEmbers(archiveOf(members));
    std::string request = memberName(members - 1);
    for (char& c : request) {
        c = c == '/' ? '\\' : static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    for (auto _ : state) {
        std::unique_ptr<FileData> file(zip->getFile(request));
        if (file == nullptr) {
            state.SkipWithError("last member not found");
            break;
        }
    }
}

void libzipLocateLast(benchmark::State& state, zip_flags_t flags) {
    int members = static_cast<int>(state.range(0));
    zip_t* archive = zip_open(archiveOf(members).c_str(), ZIP_RDONLY, nullptr);
    std::string request = memberName(members - 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(zip_name_locate(archive, request.c_str(), flags));
    }
    zip_discard(archive);
}

void libzipLocateLastExactCase(benchmark::State& state) {
    libzipLocateLast(state, 0);
}
void libzipLocateLastNoCase(benchmark::State& state) {
    libzipLocateLast(state, ZIP_FL_NOCASE);
}

// Every member by name through the public lookup, as a user of the resource layer reads them.
void embersReadAllMembers(benchmark::State& state) {
    static bool added = [] {
        QuietLog quiet;
        return addZipSource(largeMemberArchive().c_str());
    }();
    if (!added) {
        state.SkipWithError("archive not accepted");
        return;
    }
    for (auto _ : state) {
        size_t total = 0;
        for (int i = 0; i < readAllMembers; ++i) {
            std::unique_ptr<FileData> file(loadResource(memberName(i).c_str()));
            if (file == nullptr) {
                state.SkipWithError("member not read");
                return;
            }
            total += static_cast<size_t>(file->getLength());
        }
        benchmark::DoNotOptimize(total);
    }
}

// The same with libzip, each member into a buffer of its size; reading on to the end of the data
// makes libzip check the CRC.
void libzipReadAllMembers(benchmark::State& state) {
    zip_t* archive = zip_open(largeMemberArchive().c_str(), ZIP_RDONLY, nullptr);
    for (auto _ : state) {
        size_t total = 0;
        for (int i = 0; i < readAllMembers; ++i) {
            zip_int64_t index = zip_name_locate(archive, memberName(i).c_str(), 0);
            zip_stat_t stat;
            zip_file_t* file = nullptr;
            if (index < 0 || zip_stat_index(archive, index, 0, &stat) != 0 ||
                (file = zip_fopen_index(archive, index, 0)) == nullptr) {
                state.SkipWithError("member not read");
                return;
            }
            std::unique_ptr<uint8_t, decltype(&std::free)> bytes(
                static_cast<uint8_t*>(std::malloc(stat.size + 1)), &std::free);
            zip_int64_t got = zip_fread(file, bytes.get(), stat.size);
            uint8_t probe;
            bool sound =
                got == static_cast<zip_int64_t>(stat.size) && zip_fread(file, &probe, 1) == 0;
            zip_fclose(file);
            if (!sound) {
                state.SkipWithError("member not read soundly");
                return;
            }
            total += static_cast<size_t>(got);
        }
        benchmark::DoNotOptimize(total);
    }
    zip_discard(archive);
}

// The floor under libzip: the same members inflated from an archive already in memory into buffers
// of their size, and their CRC-32 computed; no lookup, no file calls.
void zlibInflateAllMembers(benchmark::State& state) {
    std::string path = largeMemberArchive();
    auto zip = openEmbers(path);
    FileData archive(path.c_str());
    for (auto _ : state) {
        size_t total = 0;
        for (const ZipEntry& entry : zip->entries) {
            const uint8_t* local = archive.data + readLe32(entry.header + 42);
            uint32_t size = readLe32(entry.header + 24);
            std::unique_ptr<uint8_t, decltype(&std::free)> bytes(
                static_cast<uint8_t*>(std::malloc(size + 1)), &std::free);
            z_stream stream{};
            stream.next_in =
                const_cast<uint8_t*>(local) + 30 + readLe16(local + 26) + readLe16(local + 28);
            stream.avail_in = readLe32(entry.header + 20);
            stream.next_out = bytes.get();
            stream.avail_out = size;
            inflateInit2(&stream, -MAX_WBITS);
            bool sound = inflate(&stream, Z_FINISH) == Z_STREAM_END &&
                         crc32(0, bytes.get(), size) == readLe32(entry.header + 16);
            inflateEnd(&stream);
            if (!sound) {
                state.SkipWithError("member not inflated soundly");
                return;
            }
            total += size;
        }
        benchmark::DoNotOptimize(total);
    }
}

// The floor under ours: the same with libdeflate, which the source inflates with, in one call per
// member into a buffer of its size.
void libdeflateInflateAllMembers(benchmark::State& state) {
    std::string path = largeMemberArchive();
    auto zip = openEmbers(path);
    FileData archive(path.c_str());
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        size_t total = 0;
        for (const ZipEntry& entry : zip->entries) {
            const uint8_t* local = archive.data + readLe32(entry.header + 42);
            uint32_t size = readLe32(entry.header + 24);
            std::unique_ptr<uint8_t, decltype(&std::free)> bytes(
                static_cast<uint8_t*>(std::malloc(size + 1)), &std::free);
            const uint8_t* packed = local + 30 + readLe16(local + 26) + readLe16(local + 28);
            bool sound =
                libdeflate_deflate_decompress(decompressor, packed, readLe32(entry.header + 20),
                                              bytes.get(), size, nullptr) == LIBDEFLATE_SUCCESS &&
                libdeflate_crc32(0, bytes.get(), size) == readLe32(entry.header + 16);
            if (!sound) {
                state.SkipWithError("member not inflated soundly");
                break;
            }
            total += size;
        }
        benchmark::DoNotOptimize(total);
    }
    libdeflate_free_decompressor(decompressor);
}

void memberCounts(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(100)->Arg(10000)->Arg(100000);
}

}  // namespace

BENCHMARK(embersReadDirectory)->Apply(memberCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(libzipReadDirectory)->Apply(memberCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(embersLookupMissing)->Apply(memberCounts);
BENCHMARK(embersGetLastMember)->Apply(memberCounts);
BENCHMARK(libzipLocateLastExactCase)->Apply(memberCounts);
BENCHMARK(libzipLocateLastNoCase)->Apply(memberCounts);

BENCHMARK(embersReadAllMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(libzipReadAllMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(zlibInflateAllMembers)->Unit(benchmark::kMillisecond);
BENCHMARK(libdeflateInflateAllMembers)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
