// embers-make-rar: writes a RAR 2.x archive (or with --rar5 a RAR 5.0 one) of the given files with
// the test writers, for benchmarks and checks by hand.

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "RarWriter.h"
#include "RarWriter50.h"

namespace {

const char usage[] =
    "usage: embers-make-rar [--rar5] [--solid] [--stored] [--best] [--audio CHANNELS]\n"
    "                       [--table-symbols N] [--dictionary KIB] OUT.rar FILE...\n"
    "A FILE is stored under its base name; NAME=PATH stores PATH under NAME.\n"
    "--rar5 writes the 5.0 format and method: dictionaries of 128 KiB to 4 GiB, no --audio\n"
    "or --best, --table-symbols codes per block.\n";

// Replaces what bytes held. An empty file succeeds with no bytes, so the result and not the size
// tells failure.
bool readFile(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    bytes.clear();
    uint8_t chunk[1 << 16];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // fread gives 0 both at the end and on an error; only ferror tells them apart, and it must be
    // asked before the file is closed.
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. It
    // also flushes the buffer, so a full disk may show only here.
    return std::fclose(file) == 0 && written;
}

// True for anything stat can reach, a folder included.
bool isFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The member name and the path of one FILE argument.
void nameAndPath(const std::string& argument, std::string& name, std::string& path) {
    // An existing path wins over the NAME=PATH reading, so a file really called a=b is stored as
    // a=b. Otherwise docs/x=/tmp/y stores /tmp/y under docs/x, split at the first equals sign. An
    // argument that starts with one has no name and is taken as a plain path.
    const size_t equals = argument.find('=');
    if (!isFile(argument) && equals != std::string::npos && equals > 0) {
        name = argument.substr(0, equals);
        path = argument.substr(equals + 1);
        return;
    }
    path = argument;
    const size_t slash = argument.find_last_of('/');
    name = slash == std::string::npos ? argument : argument.substr(slash + 1);
}

// The whole text must be a decimal number from low to high: "12x" and "" are refused. value is
// written even on refusal, so it counts only when the result is true.
bool parseCount(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
    RarArchiveSpec archive;
    RarMemberSpec defaults;
    bool rar5 = false;
    uint64_t dictionaryKib = 0;
    int arg = 1;
    // Options end at the first argument without "--"; whatever follows is the output and the
    // members. A missing or out-of-range value makes its branch fail and falls through to the
    // usage text, as an unknown option does.
    for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
        const std::string option = argv[arg];
        long value = 0;
        const bool hasValue = arg + 1 < argc;
        if (option == "--rar5") {
            rar5 = true;
        } else if (option == "--solid") {
            archive.solid = true;
        } else if (option == "--stored") {
            // Shares its field with --best, so the later of the two options wins.
            defaults.packing = RarPacking::stored;
        } else if (option == "--best") {
            defaults.packing = RarPacking::best;
        } else if (option == "--audio" && hasValue && parseCount(argv[arg + 1], 1, 4, value)) {
            defaults.audioChannels = static_cast<int>(value);
            ++arg;
        } else if (option == "--table-symbols" && hasValue &&
                   parseCount(argv[arg + 1], 1, 0x7FFFFFFF, value)) {
            defaults.tableSymbols = static_cast<uint32_t>(value);
            // Steps over the value; the loop's own step passes the option.
            ++arg;
        } else if (option == "--dictionary" && hasValue &&
                   parseCount(argv[arg + 1], 64, 4L << 20, value)) {
            // Still in KiB and 0 when not given. The range here spans both formats, up to 4 GiB;
            // the limits of each are applied once all options are read, so --rar5 may come after
            // --dictionary.
            dictionaryKib = static_cast<uint64_t>(value);
            ++arg;
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    // At least the output and one member must remain.
    if (argc - arg < 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string output = argv[arg++];
    std::vector<RarMemberSpec> members;
    for (; arg < argc; ++arg) {
        // Each member starts as a copy of the options, so they apply to all members alike.
        RarMemberSpec member = defaults;
        std::string path;
        nameAndPath(argv[arg], member.name, path);
        if (!readFile(path, member.bytes)) {
            std::fprintf(stderr, "embers-make-rar: cannot read %s\n", path.c_str());
            return 1;
        }
        members.push_back(std::move(member));
    }
    std::vector<uint8_t> bytes;
    if (rar5) {
        // The 5.0 member settings filled in below have no place for audio channels or the best
        // packing, so these are refused instead of dropped.
        if (defaults.audioChannels != 0 || defaults.packing == RarPacking::best) {
            std::fputs(usage, stderr);
            return 2;
        }
        Rar5ArchiveSpec archive5;
        archive5.solid = archive.solid;
        // Without the option the spec keeps its own default size.
        if (dictionaryKib != 0) {
            archive5.dictionarySize = dictionaryKib * 1024;
        }
        std::vector<Rar5MemberSpec> members5;
        for (RarMemberSpec& member : members) {
            Rar5MemberSpec member5;
            member5.name = member.name;
            // Moved to avoid a second copy of large files; the packing and symbol count read next
            // are untouched by the move.
            member5.bytes = std::move(member.bytes);
            member5.stored = member.packing == RarPacking::stored;
            member5.settings.blockSymbols = member.tableSymbols;
            members5.push_back(std::move(member5));
        }
        bytes = writeRar5Archive(archive5, members5);
    } else {
        // 1024 KiB is the most accepted for this format, which also keeps the product below within
        // 32 bits.
        if (dictionaryKib > 1024) {
            std::fputs(usage, stderr);
            return 2;
        }
        if (dictionaryKib != 0) {
            archive.dictionarySize = static_cast<uint32_t>(dictionaryKib) * 1024;
        }
        bytes = writeRarArchive(archive, members);
    }
    // An empty result is the writer's refusal. For example, --rar5 --dictionary 64 passes the
    // option check but is under the 128 KiB the 5.0 writer needs, and ends here.
    if (bytes.empty()) {
        std::fputs(
            "embers-make-rar: these members cannot be written (a stored member in a solid "
            "archive, a dictionary size that is not a power of two, a member of 4 GiB?)\n",
            stderr);
        return 1;
    }
    // The output is opened only once the whole archive is in memory, so a refusal above leaves an
    // existing file as it was.
    if (!writeFile(output, bytes)) {
        std::fprintf(stderr, "embers-make-rar: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
