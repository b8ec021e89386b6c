// RAR members that need windows of hundreds of megabytes and more (tools/rar-writer/
// RarLargeWindows.h, the archives the tests read), each requested from a fresh source over the
// archive's file, whose result is then freed: what the source still holds is the heap column,
// which must stay within 64 MiB: their windows pass the retained bound and go. Beside them, the
// plain cases: a 13-byte member alone, and a non-solid 256 MiB member of zeros with the writer's
// usual 1 MiB dictionary.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRunner.h"
#include "bench/HeapCounter.h"
#include "resources/FileData.h"
#include "resources/RarFileSystem.h"
#include "tools/rar-writer/RarLargeWindows.h"
#include "tools/rar-writer/RarWriter50.h"

namespace {

struct WindowCase {
    std::string name;
    std::string archive;
    std::string member;
    // Whether the member is to read, or to be refused at the window limit.
    bool reads;
};

// The source is made before the count starts: what it holds once its result is freed is what
// the request left behind, the window it may keep included.
void timeRequest(benchmark::State& state, const WindowCase& c) {
    long long held = 0;
    {
        RarFileSystem source(c.archive);
        const long long before = heap::currentBytes();
        bool ended = false;
        {
            const std::unique_ptr<FileData> file(source.getFile(c.member));
            ended = (file != nullptr) == c.reads;
        }
        held = heap::currentBytes() - before;
        if (!ended) {
            state.SkipWithError(c.reads ? "the member did not read" : "the member was not refused");
            return;
        }
    }
    for (auto _ : state) {
        RarFileSystem source(c.archive);
        const std::unique_ptr<FileData> file(source.getFile(c.member));
        benchmark::DoNotOptimize(file.get());
    }
    reportTransientHeap(state, held);
}

std::vector<uint8_t> plainArchive(const std::vector<uint8_t>& bytes, const char* name) {
    Rar5MemberSpec member;
    member.name = name;
    member.bytes = bytes;
    return writeRar5Archive(Rar5ArchiveSpec{}, {member}).bytes;
}

// The archive written into the inputs folder under name: its path, or empty when it could not be.
std::string written(const BenchOptions& options, const char* name,
                    const std::vector<uint8_t>& bytes) {
    const std::string path = options.input(name);
    FILE* out = bytes.empty() ? nullptr : std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return "";
    }
    const bool complete = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && complete ? path : "";
}

}  // namespace

int main(int argc, char** argv) {
    const BenchOptions options = takeBenchOptions(&argc, argv);
    if (!heap::countsAllocations()) {
        std::fprintf(stderr, "bench_rar_windows: the heap counter does not see allocations\n");
        return 1;
    }
    const std::string huge = written(options, "window-huge.rar", writeHugeDictionaryStream());
    const std::string packed = written(options, "window-packed.rar", writeLargeNonSolidMember());
    const std::string stored =
        written(options, "window-stored.rar", writeLargeNonSolidMember(true));
    const std::string small = written(
        options, "window-small.rar",
        plainArchive(
            std::vector<uint8_t>(smallMemberText, smallMemberText + std::strlen(smallMemberText)),
            smallMemberName));
    const std::string plain =
        written(options, "window-plain.rar",
                plainArchive(std::vector<uint8_t>(largeWindowMemberSize, 0), largeMemberName));
    if (huge.empty() || packed.empty() || stored.empty() || small.empty() || plain.empty()) {
        std::fprintf(stderr, "bench_rar_windows: an archive could not be written\n");
        return 1;
    }
    static const WindowCase cases[] = {
        {"ours/rar_window_huge_last", huge, smallMemberName, false},
        {"ours/rar_window_huge_third", huge, hugeDictionaryMemberName(2), true},
        {"ours/rar_window_non_solid", packed, largeMemberName, true},
        {"ours/rar_window_non_solid_stored", stored, largeMemberName, true},
        {"ours/rar_window_plain_small", small, smallMemberName, true},
        {"ours/rar_window_plain_large", plain, largeMemberName, true},
    };
    for (const WindowCase& c : cases) {
        addCase(options, c.name, [&c](benchmark::State& state) { timeRequest(state, c); });
    }
    return runCases(argc, argv);
}
