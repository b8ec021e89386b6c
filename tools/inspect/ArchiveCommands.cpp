#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "resources/FileData.h"
#include "resources/LittleEndian.h"
#include "resources/PlatformFile.h"
#include "resources/RarFileSystem.h"
#include "resources/Resources.h"
#include "resources/ZipFileSystem.h"
#include "tools/inspect/Commands.h"

namespace {

// Standard output carries only the listing or the member's bytes; the lines the sources print on
// being added go to standard error while this is alive.
class StdoutToStderr {
  public:
    StdoutToStderr() : saved_(dup(STDOUT_FILENO)) {
        fflush(stdout);
        dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    ~StdoutToStderr() {
        fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    StdoutToStderr(const StdoutToStderr&) = delete;
    StdoutToStderr& operator=(const StdoutToStderr&) = delete;

  private:
    int saved_;
};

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

// Registers one source named by an option; false (after saying why) when it cannot be used.
bool addSource(const char* option, const char* path) {
    if (strcmp(option, "--folder") == 0) {
        return addFolderSource(path);
    }
    if (strcmp(option, "--zip") == 0) {
        if (!addZipSource(path)) {
            fprintf(stderr, "embers-inspect: cannot use zip archive %s\n", path);
            return false;
        }
        return true;
    }
    if (!addRarSource(path)) {
        fprintf(stderr, "embers-inspect: cannot use rar archive %s\n", path);
        return false;
    }
    return true;
}

// RAR archives are told by the marker they start with, of either format; anything else is read
// as ZIP.
bool startsWithRarMarker(const char* path) {
    static const uint8_t marker2[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    static const uint8_t marker5[8] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
    uint8_t start[sizeof marker5] = {};
    const int handle = _open(path, _O_RDONLY | _O_BINARY);
    if (handle < 0) {
        return false;
    }
    const int got = _read(handle, start, sizeof start);
    _close(handle);
    return (got >= static_cast<int>(sizeof marker2) &&
            memcmp(start, marker2, sizeof marker2) == 0) ||
           (got == static_cast<int>(sizeof marker5) && memcmp(start, marker5, sizeof marker5) == 0);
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
    std::unique_ptr<ZipFileSystem> zip;
    {
        StdoutToStderr quiet;
        zip = std::make_unique<ZipFileSystem>(argv[0]);
    }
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
    int i = 0;
    {
        StdoutToStderr quiet;
        for (; i + 1 < argc && isSourceOption(argv[i]); i += 2) {
            if (!addSource(argv[i], argv[i + 1])) {
                return 1;
            }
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
