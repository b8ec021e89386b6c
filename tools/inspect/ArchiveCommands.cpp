#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "resources/ByteSource.h"
#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/RarFileSystem.h"
#include "resources/Resources.h"
#include "resources/ZipFileSystem.h"
#include "resources/rar/RarArchive.h"
#include "tools/inspect/Commands.h"

namespace {

int listUsage() {
    fprintf(stderr, "usage: embers-inspect list ARCHIVE\n");
    return 2;
}

int catUsage() {
    fprintf(stderr, "usage: embers-inspect cat [--folder DIR] [--zip FILE] [--rar FILE]... NAME\n");
    return 2;
}

// An archive named by --zip or --rar: the file when it is on disk, else what the sources given
// before it find under that name, read from memory (an archive inside another one).
bool addArchiveSource(const char* path, bool (*addFile)(const char*),
                      bool (*addMemory)(const char*, FileData*)) {
    if (fileExists(path)) {
        return addFile(path);
    }
    FileData* inner = loadResource(path);
    return inner != nullptr && addMemory(path, inner);
}

// Registers one source named by an option; false (after saying why) when it cannot be used.
bool addSource(const char* option, const char* path) {
    if (strcmp(option, "--folder") == 0) {
        return addFolderSource(path);
    }
    const ReasonCheckpoint beforeAdding;
    const bool zip = strcmp(option, "--zip") == 0;
    const bool added = zip ? addArchiveSource(path, addZipSource, addZipSource)
                           : addArchiveSource(path, addRarSource, addRarSource);
    if (!added) {
        printFailure(beforeAdding,
                     std::string("cannot use ") + (zip ? "zip" : "rar") + " archive " + path);
    }
    return added;
}

// What cat looked in, in the order loadResource asks: the disk, then each source up to the first
// folder, which answers every name.
std::string placesLookedIn(int sourceArguments, char** argv) {
    std::string places = "the disk";
    for (int i = 0; i < sourceArguments; i += 2) {
        places += std::string(", ") + (argv[i] + 2) + " " + argv[i + 1];
        if (strcmp(argv[i], "--folder") == 0) {
            break;
        }
    }
    return places;
}

// RAR archives are told by the marker they start with, of either format; anything else is read
// as ZIP.
bool startsWithRarMarker(const char* path) {
    const std::unique_ptr<ByteSource> file = openFileSource(path);
    return file != nullptr && rar::formatByMarker(*file).has_value();
}

// A ZIP archive ends in its end record, followed by at most a comment of 65535 bytes. A file
// without one passes for an archive with no members; list tells it apart.
bool holdsZipEndRecord(const char* path) {
    static const uint8_t signature[4] = {0x50, 0x4B, 0x05, 0x06};
    const std::unique_ptr<ByteSource> file = openFileSource(path);
    if (file == nullptr) {
        return false;
    }
    const int64_t tailSize = std::min<int64_t>(file->size(), 22 + 65535);
    std::string tail(static_cast<size_t>(tailSize), '\0');
    return file->readAt(file->size() - tailSize, tail.data(), tail.size()) &&
           tail.find(reinterpret_cast<const char*>(signature), 0, sizeof signature) !=
               std::string::npos;
}

int listRar(const char* path) {
    const ReasonCheckpoint beforeReading;
    const RarFileSystem rar(path);
    if (!rar.isOk()) {
        printFailure(beforeReading, std::string("cannot read rar archive ") + path);
        return 1;
    }
    for (const RarEntry& entry : rar.entries) {
        printf("%u %s\n", entry.size, entry.name.c_str());
    }
    return 0;
}

bool isSourceOption(const char* argument) {
    return strcmp(argument, "--folder") == 0 || strcmp(argument, "--zip") == 0 ||
           strcmp(argument, "--rar") == 0;
}

}  // namespace

int inspectList(int argc, char** argv) {
    if (argc != 1) {
        return listUsage();
    }
    if (startsWithRarMarker(argv[0])) {
        return listRar(argv[0]);
    }
    const ReasonCheckpoint beforeReading;
    const auto zip = std::make_unique<ZipFileSystem>(argv[0]);
    if (!zip->isOk()) {
        printFailure(beforeReading, std::string("cannot read zip archive ") + argv[0]);
        return 1;
    }
    if (!holdsZipEndRecord(argv[0])) {
        fprintf(stderr,
                "embers-inspect: %s: neither a ZIP archive (no end record) nor a RAR archive\n",
                argv[0]);
        return 1;
    }
    for (const ZipEntry& entry : zip->entries) {
        printf("%u %s\n", entry.uncompressedSize(), entry.name.c_str());
    }
    return 0;
}

int inspectCat(int argc, char** argv) {
    int i = 0;
    for (; i + 1 < argc && isSourceOption(argv[i]); i += 2) {
        if (!addSource(argv[i], argv[i + 1])) {
            return 1;
        }
    }
    if (i != argc - 1 || isSourceOption(argv[i])) {
        return catUsage();
    }
    const ReasonCheckpoint beforeLoading;
    std::unique_ptr<FileData> file(loadResource(argv[i]));
    if (file == nullptr || !file->isOk()) {
        printFailure(beforeLoading, std::string("cannot load ") + argv[i]);
        fprintf(stderr, "embers-inspect: looked for %s in %s\n", argv[i],
                placesLookedIn(i, argv).c_str());
        return 1;
    }
    if (file->getLength() > 0 && fwrite(file->data, 1, static_cast<size_t>(file->getLength()),
                                        stdout) != static_cast<size_t>(file->getLength())) {
        return 1;
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
