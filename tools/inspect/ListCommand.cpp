#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "embers/Assets.h"
#include "tools/inspect/ArchiveEntries.h"
#include "tools/inspect/Commands.h"

namespace {

const char* checksumName(embers::ChecksumKind checksum) {
    switch (checksum) {
        case embers::ChecksumKind::none:
            return "-";
        case embers::ChecksumKind::crc32:
            return "crc32";
        case embers::ChecksumKind::blake2sp:
            return "blake2sp";
        case embers::ChecksumKind::crc32AndBlake2sp:
            return "crc32+blake2sp";
    }
    return "-";
}

const char* kindName(embers::EntryKind kind) {
    switch (kind) {
        case embers::EntryKind::file:
            return "file";
        case embers::EntryKind::directory:
            return "directory";
        case embers::EntryKind::link:
            return "link";
    }
    return "-";
}

// Folders end in "/", as unzip, lsar and bsdtar show them.
std::string shownName(const embers::EntryInfo& entry) {
    return entry.kind == embers::EntryKind::directory ? entry.name + "/" : entry.name;
}

std::string timeText(const std::optional<int64_t>& modified) {
    if (!modified) {
        return "-";
    }
    const time_t seconds = static_cast<time_t>(*modified);
    std::tm fields{};
    char text[32];
    if (gmtime_r(&seconds, &fields) == nullptr ||
        strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields) == 0) {
        return "-";
    }
    return text;
}

// Columns two spaces apart, so that a reader may split a line on runs of two spaces: no field
// but the name, which comes last, holds two spaces running.
void printLongLine(const char* size, const char* packed, const char* method, const char* checksum,
                   const char* modified, const char* kind, const char* name) {
    printf("%12s  %12s  %-8s  %-14s  %-19s  %-9s  %s\n", size, packed, method, checksum, modified,
           kind, name);
}

void printLong(const embers::EntryInfo& entry) {
    const std::string size = std::to_string(entry.size);
    const std::string packed = entry.packedSize ? std::to_string(*entry.packedSize) : "-";
    const std::string method = entry.method.empty() ? "-" : entry.method;
    printLongLine(size.c_str(), packed.c_str(), method.c_str(), checksumName(entry.checksum),
                  timeText(entry.modified).c_str(), kindName(entry.kind), shownName(entry).c_str());
}

int runList(int argc, char** argv) {
    const char* archive = nullptr;
    bool longForm = false;
    for (int i = 0; i < argc; i++) {
        if (strcmp(argv[i], "--long") == 0 && !longForm) {
            longForm = true;
        } else if (argv[i][0] != '-' && archive == nullptr) {
            archive = argv[i];
        } else {
            return usageError(listCommand);
        }
    }
    if (archive == nullptr) {
        return usageError(listCommand);
    }
    embers::Assets assets;
    const embers::Result<embers::MountHandle> mounted = assets.mount(archive);
    if (!mounted) {
        printFailure(mounted.error());
        return 1;
    }
    const embers::Result<std::vector<embers::EntryInfo>> entries = allEntries(assets);
    if (!entries) {
        printFailure(entries.error());
        return 1;
    }
    if (longForm) {
        printLongLine("size", "packed", "method", "checksum", "modified (UTC)", "kind", "name");
    }
    for (const embers::EntryInfo& entry : *entries) {
        if (longForm) {
            printLong(entry);
        } else {
            printf("%llu %s\n", static_cast<unsigned long long>(entry.size),
                   shownName(entry).c_str());
        }
    }
    return 0;
}

}  // namespace

const Subcommand listCommand = {
    "list", "[--long] ARCHIVE",
    "Lists what a ZIP or RAR archive (or a folder) holds, as embers::Assets names it: one line\n"
    "\"SIZE NAME\" for each file, link and folder (folders end in \"/\", and those only implied\n"
    "by the members' paths are listed too), a folder before what it holds, each folder in byte\n"
    "order. --long adds a header and the packed size, method, checksum, modification time (UTC)\n"
    "and kind of each. A damaged or truncated archive is refused with its reason (status 1).\n",
    runList};
