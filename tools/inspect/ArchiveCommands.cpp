#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "resources/ByteSource.h"
#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/LittleEndian.h"
#include "resources/RarFileSystem.h"
#include "resources/Resources.h"
#include "resources/ZipFileSystem.h"
#include "tools/inspect/Commands.h"

namespace {

// Standard output carries only the listing or the member's bytes; the framework's messages (the
// line an archive source announces itself with) go to standard error.
void toStandardError(LogStream, const char* message) {
    fputs(message, stderr);
}

int listUsage() {
    fprintf(stderr, "usage: embers-inspect list ARCHIVE\n");
    return 2;
}

int catUsage() {
    fprintf(stderr, "usage: embers-inspect cat [--folder DIR] [--zip FILE] [--rar FILE]... NAME\n");
    return 2;
}

uint32_t uncompressedSize(const ZipEntry& entry) {
    return readLe32(entry.header + 24);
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
    const bool zip = strcmp(option, "--zip") == 0;
    const bool added = zip ? addArchiveSource(path, addZipSource, addZipSource)
                           : addArchiveSource(path, addRarSource, addRarSource);
    if (!added) {
        fprintf(stderr, "embers-inspect: cannot use %s archive %s\n", zip ? "zip" : "rar", path);
    }
    return added;
}

// RAR archives are told by the marker they start with, of either format; anything else is read
// as ZIP.
bool startsWithRarMarker(const char* path) {
    static const uint8_t marker2[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    static const uint8_t marker5[8] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
    uint8_t start[sizeof marker5];
    const std::unique_ptr<ByteSource> file = openFileSource(path);
    return file != nullptr && ((file->readAt(0, start, sizeof marker2) &&
                                memcmp(start, marker2, sizeof marker2) == 0) ||
                               (file->readAt(0, start, sizeof marker5) &&
                                memcmp(start, marker5, sizeof marker5) == 0));
}

int listRar(const char* path) {
    const RarFileSystem rar(path);
    if (!rar.isOk()) {
        fprintf(stderr, "embers-inspect: cannot read rar archive %s\n", path);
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
    setLogSink(toStandardError);
    const auto zip = std::make_unique<ZipFileSystem>(argv[0]);
    if (!zip->isOk()) {
        fprintf(stderr, "embers-inspect: cannot read zip archive %s\n", argv[0]);
        return 1;
    }
    for (const ZipEntry& entry : zip->entries) {
        printf("%u %s\n", uncompressedSize(entry), entry.name.c_str());
    }
    return 0;
}

int inspectCat(int argc, char** argv) {
    setLogSink(toStandardError);
    int i = 0;
    for (; i + 1 < argc && isSourceOption(argv[i]); i += 2) {
        if (!addSource(argv[i], argv[i + 1])) {
            return 1;
        }
    }
    if (i != argc - 1 || isSourceOption(argv[i])) {
        return catUsage();
    }
    std::unique_ptr<FileData> file(loadResource(argv[i]));
    if (file == nullptr || !file->isOk()) {
        fprintf(stderr, "embers-inspect: cannot load %s\n", argv[i]);
        return 1;
    }
    if (file->getLength() > 0 && fwrite(file->data, 1, static_cast<size_t>(file->getLength()),
                                        stdout) != static_cast<size_t>(file->getLength())) {
        return 1;
    }
    return fflush(stdout) == 0 ? 0 : 1;
}
