#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/RarFileSystem.h"
#include "resources/Resources.h"
#include "resources/ZipFileSystem.h"
#include "tools/inspect/Commands.h"

// cat shows what the global lookup (loadResource and its sources) gives, rules and all: the disk
// first, then each source in order up to a folder, which answers every name. What an
// embers::Assets makes of the same archives, list and test show.

namespace {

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

bool isSourceOption(const char* argument) {
    return strcmp(argument, "--folder") == 0 || strcmp(argument, "--zip") == 0 ||
           strcmp(argument, "--rar") == 0;
}

int runCat(int argc, char** argv) {
    int i = 0;
    for (; i + 1 < argc && isSourceOption(argv[i]); i += 2) {
        if (!addSource(argv[i], argv[i + 1])) {
            return 1;
        }
    }
    if (i != argc - 1 || isSourceOption(argv[i])) {
        return usageError(catCommand);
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

}  // namespace

const Subcommand catCommand = {
    "cat", "[--folder DIR] [--zip FILE] [--rar FILE]... NAME",
    "Writes the bytes the resource lookup (loadResource) finds for NAME, with those sources\n"
    "registered in order, and says where it looked when it finds nothing. A --zip or --rar FILE\n"
    "that is not on disk is looked up in the sources before it and read from memory, so\n"
    "\"--zip outer.zip --rar inner.rar NAME\" reads a member of an archive inside another.\n",
    runCat};
