// ZIP archives through the resource lookup beside libzip: every member of an archive read by
// name, one lookup in a large directory against one in a small one, and opening a large archive.
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchInputs.h"
#include "bench/BenchRunner.h"
#include "bench/HeapCounter.h"
#include "bench/ZipArchives.h"
#include "resources/ByteSource.h"
#include "resources/FileData.h"
#include "resources/Resources.h"
#include "resources/ZipFileSystem.h"

namespace {

// Rebuilds the names in the order writeZipArchive adds the members, so names.back() is the last
// one added.
std::vector<std::string> memberNames(int count) {
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        names.push_back(zipMemberName(i));
    }
    return names;
}

// The archive is registered once by main, as an application does at start-up.
void oursReadAll(benchmark::State& state, const std::vector<std::string>& names) {
    // An untimed pass comes first. It proves that every member can be read, so the timed loop can
    // use the results without a check, and it keeps the heap watch out of the timing.
    long long transient = 0;
    for (const std::string& name : names) {
        heap::PeakWatch watch;
        std::unique_ptr<FileData> file(loadResource(name.c_str()));
        if (file == nullptr) {
            state.SkipWithError("a member was not found");
            return;
        }
        // Each member has its own watch, read while its file is still held. The result is the
        // largest figure for a single member, not a sum.
        transient = std::max<long long>(transient, watch.transientBytes());
    }
    for (auto _ : state) {
        for (const std::string& name : names) {
            // The pointer frees the file at the end of each step, so the timing includes the
            // release and memory does not pile up.
            std::unique_ptr<FileData> file(loadResource(name.c_str()));
            benchmark::DoNotOptimize(file->data);
        }
    }
    reportTransientHeap(state, transient);
}

// The same archive handed over in memory, as one found inside another archive is: its members are
// inflated from the archive's own bytes. Asked directly, since the source on disk answers the
// lookup first.
void oursReadAllFromMemory(benchmark::State& state, const std::string& path,
                           const std::vector<std::string>& names) {
    // The archive is read from disk here, before any timing, so the loop below measures lookup and
    // inflating from memory alone.
    ZipFileSystem zip("read-all.zip", memorySource(new FileData(path.c_str())));
    long long transient = 0;
    // The same untimed check and heap measurement as in oursReadAll, but through this object's
    // getFile instead of loadResource.
    for (const std::string& name : names) {
        heap::PeakWatch watch;
        std::unique_ptr<FileData> file(zip.getFile(name));
        if (file == nullptr) {
            state.SkipWithError("a member was not found");
            return;
        }
        transient = std::max<long long>(transient, watch.transientBytes());
    }
    for (auto _ : state) {
        for (const std::string& name : names) {
            std::unique_ptr<FileData> file(zip.getFile(name));
            benchmark::DoNotOptimize(file->data);
        }
    }
    reportTransientHeap(state, transient);
}

// One member as a libzip program reads it: located by its exact name, read whole into its own
// buffer; reading on to the end makes libzip compare the CRC-32 with the directory's.
bool readWithLibzip(zip_t* archive, const std::string& name) {
    const zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
    zip_stat_t stat;
    // The index is tested first because zip_name_locate returns -1 for an unknown name, which the
    // cast would turn into a huge unsigned index.
    if (index < 0 || zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
        return false;
    }
    zip_file_t* member = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (member == nullptr) {
        return false;
    }
    // The spare byte gives the read past the end a place to write, and keeps the request above
    // zero for an empty member.
    auto* bytes = static_cast<char*>(std::malloc(stat.size + 1));
    // The first read must deliver the full size. The second must return 0 for the end of the data,
    // as libzip returns -1 there when the checksum differs.
    const bool whole = zip_fread(member, bytes, stat.size) == static_cast<zip_int64_t>(stat.size) &&
                       zip_fread(member, bytes + stat.size, 1) == 0;
    // Makes the buffer count as used, so the compiler cannot drop work whose result is freed at
    // once.
    benchmark::DoNotOptimize(bytes);
    std::free(bytes);
    // The close stands on the left so that it runs even when the member was not read whole.
    return zip_fclose(member) == 0 && whole;
}

// Times reading every member by name from an open archive, which it then closes.
void timeLibzipReads(benchmark::State& state, zip_t* archive,
                     const std::vector<std::string>& names) {
    for (auto _ : state) {
        for (const std::string& name : names) {
            if (!readWithLibzip(archive, name)) {
                state.SkipWithError("libzip failed on a member");
                break;
            }
        }
    }
    // Discarding frees the archive without trying to write anything back, which is enough after
    // reading only. The caller must not touch the archive afterwards.
    zip_discard(archive);
}

void libzipReadAll(benchmark::State& state, const std::string& path,
                   const std::vector<std::string>& names) {
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
    // Reading the last member once before timing shows that the archive opens and that its data
    // can be inflated. The list of names must not be empty.
    if (archive == nullptr || !readWithLibzip(archive, names.back())) {
        state.SkipWithError("libzip cannot read the archive");
        // zip_discard does nothing for null, so one path serves both a failed open and a failed
        // read.
        zip_discard(archive);
        return;
    }
    timeLibzipReads(state, archive, names);
}

// libzip over the archive's bytes in a buffer of its own.
void libzipReadAllFromMemory(benchmark::State& state, const std::string& path,
                             const std::vector<std::string>& names) {
    // The libzip source borrows these bytes, so they must outlive the archive. They do, because
    // the archive is discarded before this function returns.
    const FileData bytes(path.c_str());
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(bytes.data, static_cast<zip_uint64_t>(bytes.length), 0, &error);
    // A successful open hands the source over to the archive; after a failed one it still belongs
    // to this function.
    zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (archive == nullptr || !readWithLibzip(archive, names.back())) {
        state.SkipWithError("libzip cannot read the archive from memory");
        // Frees the source only when no archive took it over. Otherwise zip_discard releases it,
        // and freeing it here as well would release it twice.
        if (archive == nullptr) {
            zip_source_free(source);
        }
        zip_discard(archive);
        return;
    }
    timeLibzipReads(state, archive, names);
}

// The last member of the directory, lookup and extraction.
void oursLookup(benchmark::State& state, const std::string& path, int members) {
    // Opened outside the timed loop, so reading the directory is not part of the lookup's cost.
    ZipFileSystem zip(path);
    // The count must match the archive at path: with 100 members the name is
    // Data/Sub49/Member000099.txt.
    const std::string name = zipMemberName(members - 1);
    long long transient = 0;
    {
        // The enclosing block releases the watch and this first file before timing starts.
        heap::PeakWatch watch;
        std::unique_ptr<FileData> file(zip.getFile(name));
        // Taken while the file is still held and before the null check, so the figure covers just
        // the one request.
        transient = watch.transientBytes();
        if (file == nullptr) {
            state.SkipWithError("the last member was not found");
            return;
        }
    }
    for (auto _ : state) {
        std::unique_ptr<FileData> file(zip.getFile(name));
        benchmark::DoNotOptimize(file->data);
    }
    reportTransientHeap(state, transient);
}

void oursOpen(benchmark::State& state, const std::string& path, int members) {
    long long transient = 0;
    {
        // Declared before the archive so that the whole construction falls within the watched
        // span.
        heap::PeakWatch watch;
        ZipFileSystem zip(path);
        transient = watch.transientBytes();
        // A directory read only in part would open faster and spoil the comparison, so the entry
        // count is checked before timing.
        if (zip.entries.size() != static_cast<size_t>(members)) {
            state.SkipWithError("the directory was not read completely");
            return;
        }
    }
    for (auto _ : state) {
        // Built and destroyed in each iteration, so the time covers releasing the directory as
        // well as reading it.
        ZipFileSystem zip(path);
        benchmark::DoNotOptimize(zip.entries.data());
    }
    reportTransientHeap(state, transient);
}

void libzipOpen(benchmark::State& state, const std::string& path, int members) {
    for (auto _ : state) {
        zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
        // The null test must come first, as the entry count needs an open archive. The count check
        // is inside the timed loop and asks of libzip the same completeness that oursOpen checks
        // beforehand.
        if (archive == nullptr || zip_get_num_entries(archive, 0) != members) {
            state.SkipWithError("libzip cannot open the archive");
            zip_discard(archive);
            // SkipWithError does not leave a range-based loop by itself, so the break is needed.
            break;
        }
        zip_discard(archive);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const BenchOptions options = takeBenchOptions(&argc, argv);
    // Without a working counter the transient heap figures would mean nothing, so the program
    // stops before any case runs.
    if (!heap::countsAllocations()) {
        std::fprintf(stderr, "bench_zip: the heap counter does not see allocations\n");
        return 1;
    }
    const std::string readAllPath = options.input(zipArchiveName(readAllMembers));
    const std::string fewPath = options.input(zipArchiveName(fewMembers));
    const std::string manyPath = options.input(zipArchiveName(manyMembers));
    // oursReadAll goes through loadResource, which needs this source registered before the cases
    // run. The other cases open their archives themselves.
    if (!addZipSource(readAllPath.c_str())) {
        std::fprintf(stderr, "bench_zip: cannot use %s; run scripts/bench\n", readAllPath.c_str());
        return 1;
    }
    // The four read-all cases share one list. Each lambda holds a copy of the pointer, which keeps
    // the names alive without copying the strings.
    const auto names = std::make_shared<std::vector<std::string>>(memberNames(readAllMembers));
    addCase(options, "ours/zip_read_all",
            [names](benchmark::State& state) { oursReadAll(state, *names); });
    addCase(options, "libzip/zip_read_all", [readAllPath, names](benchmark::State& state) {
        libzipReadAll(state, readAllPath, *names);
    });
    addCase(options, "ours/zip_read_all_memory", [readAllPath, names](benchmark::State& state) {
        oursReadAllFromMemory(state, readAllPath, *names);
    });
    addCase(options, "libzip/zip_read_all_memory", [readAllPath, names](benchmark::State& state) {
        libzipReadAllFromMemory(state, readAllPath, *names);
    });
    // This case and the next run the same function on a small and a large archive, so the
    // difference between their times shows how lookup cost grows with the directory.
    addCase(options, "ours/zip_lookup_few",
            [fewPath](benchmark::State& state) { oursLookup(state, fewPath, fewMembers); });
    addCase(options, "ours/zip_lookup_many",
            [manyPath](benchmark::State& state) { oursLookup(state, manyPath, manyMembers); });
    addCase(options, "ours/zip_open_many",
            [manyPath](benchmark::State& state) { oursOpen(state, manyPath, manyMembers); });
    addCase(options, "libzip/zip_open_many",
            [manyPath](benchmark::State& state) { libzipOpen(state, manyPath, manyMembers); });
    return runCases(argc, argv);
}
