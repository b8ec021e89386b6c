// Reading a ZIP directory and looking one member up, at 100, 10,000 and 100,000 members, beside
// libzip on the same archives. The lookup must stay flat as the directory grows.
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "resources/FileData.h"
#include "resources/ZipFileSystem.h"

namespace {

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

// The source announces itself on standard output each time it is built; keep that out of the
// report while the loop runs.
class QuietStdout {
  public:
    QuietStdout() : saved_(dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        close(devNull);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

  private:
    int saved_;
};

std::unique_ptr<ZipFileSystem> openEmbers(const std::string& path) {
    QuietStdout quiet;
    return std::make_unique<ZipFileSystem>(path);
}

void embersReadDirectory(benchmark::State& state) {
    std::string path = archiveOf(static_cast<int>(state.range(0)));
    QuietStdout quiet;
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

BENCHMARK_MAIN();
