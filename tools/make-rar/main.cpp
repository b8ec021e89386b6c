// embers-make-rar: writes a RAR 2.x archive, or with --rar5 a RAR 5.0 one, of the given files with
// the project's RAR writers, for benchmarks and checks by hand.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/WriteFile.h"
#include "tools/rar-writer/RarWriter.h"
#include "tools/rar-writer/RarWriter50.h"

namespace {

// Printed in full by usageError below the reason, so this text has to follow any change to the
// options main reads.
const char usage[] =
    "usage: embers-make-rar [--solid] [--stored] [--best] [--audio CHANNELS]\n"
    "                       [--table-symbols N] [--dictionary KIB] [--files-from LIST]\n"
    "                       OUT.rar [FILE...]\n"
    "       embers-make-rar --rar5 [--solid] [--stored] [--blake2sp] [--table-symbols N]\n"
    "                       [--dictionary KIB] [--files-from LIST] OUT.rar [FILE...]\n"
    "A FILE is stored under its base name; NAME=PATH stores PATH under NAME (\"/\" or \"\\\"\n"
    "between folders). LIST holds "
    "one FILE a line, for more members than a command line takes; they come first. The 2.x\n"
    "dictionary is 64 to 1024 KiB, the 5.0 one 128 KiB to 4 GiB; both a power of two.\n";

// Replaces bytes with the whole file, read in chunks of 64 KiB. On a read error the result is
// false, and bytes still holds what was read up to then.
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
    // fread returns 0 at the end of the file and on an error alike, so ferror tells the two apart,
    // and it has to be asked before fclose.
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

// True for whatever stat finds at path; nothing is opened and the kind of entry is not looked at.
bool isFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The member name and the path of one FILE argument.
void nameAndPath(const std::string& argument, std::string& name, std::string& path) {
    // An argument that exists as a path is taken whole, so a file really called "a=b" can be given
    // as it is. Otherwise the first "=" splits: "docs/x.txt=/tmp/y=1" stores /tmp/y=1 under
    // docs/x.txt. With "=" in front there is no name, and the argument counts as a path.
    const size_t equals = argument.find('=');
    if (!isFile(argument) && equals != std::string::npos && equals > 0) {
        name = argument.substr(0, equals);
        path = argument.substr(equals + 1);
        return;
    }
    path = argument;
    // The base name starts after the last "/"; an argument without one is its own name, so
    // "out/a.bin" is stored as "a.bin".
    const size_t slash = argument.find_last_of('/');
    name = slash == std::string::npos ? argument : argument.substr(slash + 1);
}

// The lines of a --files-from list, empty lines left out.
bool readList(const std::string& path, std::vector<std::string>& lines) {
    std::vector<uint8_t> bytes;
    if (!readFile(path, bytes)) {
        return false;
    }
    std::string line;
    // Only '\n' ends a line; any other byte, a '\r' or a space too, stays part of the entry.
    for (const uint8_t byte : bytes) {
        if (byte != '\n') {
            line += static_cast<char>(byte);
        } else if (!line.empty()) {
            lines.push_back(line);
            line.clear();
        }
    }
    // The last line counts even when no newline follows it.
    if (!line.empty()) {
        lines.push_back(line);
    }
    return true;
}

// The whole text has to be a decimal number within low..high: "12k" fails because end stops at the
// "k", and "" because end never leaves text. value is overwritten even when the result is false.
bool parseCount(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= low && value <= high;
}

// What the 5.0 writer takes of the options; the rest are the 2.0 method's own.
struct Rar5Options {
    // Set by --rar5, which may come after options it rules out, so conflict looks at it once the
    // loop in main is done.
    bool chosen = false;
    bool blake2sp = false;
    // The first option given that only the 2.0 method takes, or null.
    const char* rar2Option = nullptr;
    // The --dictionary value in KiB; 0 means the option was not given, and the writer's own
    // default size then stays.
    long dictionaryKib = 0;
};

// A command line that asks for nothing that can be done: why, then how to ask.
int usageError(const std::string& why) {
    // Exit status 2 stands for a command line that cannot be used; a file that cannot be read or
    // written, or an archive the writer refuses, gives 1.
    std::fprintf(stderr, "embers-make-rar: %s\n%s", why.c_str(), usage);
    return 2;
}

// An option whose value is missing or outside low..high.
int valueError(const std::string& option, long low, long high, int arg, int argc, char** argv) {
    // arg is the index of the option itself, its value being the argument after it: "--audio 5"
    // gives "--audio takes 1 to 4, not 5", and a closing "--audio" gives "--audio takes 1 to 4,
    // and no value".
    const std::string range =
        option + " takes " + std::to_string(low) + " to " + std::to_string(high);
    return usageError(arg + 1 < argc ? range + ", not " + argv[arg + 1] : range + ", and no value");
}

// Why the options read do not go together; "" when they do.
std::string conflict(const Rar5Options& rar5) {
    if (rar5.chosen && rar5.rar2Option != nullptr) {
        return std::string(rar5.rar2Option) + " is an option of the 2.0 method, which --rar5 " +
               "does not write";
    }
    if (rar5.blake2sp && !rar5.chosen) {
        return "--blake2sp is an option of --rar5 archives";
    }
    // No --dictionary was given, so neither range below applies.
    if (rar5.dictionaryKib == 0) {
        return "";
    }
    // main has let through 64 to 4194304 KiB, the span of both formats together, so one end is
    // left to check for each: 64 is refused with --rar5, and 2048 without it.
    if (rar5.chosen && rar5.dictionaryKib < 128) {
        return "a RAR 5.0 dictionary is 128 KiB to 4 GiB, not " +
               std::to_string(rar5.dictionaryKib) + " KiB";
    }
    if (!rar5.chosen && rar5.dictionaryKib > 1024) {
        return "a RAR 2.x dictionary is 64 to 1024 KiB, not " + std::to_string(rar5.dictionaryKib) +
               " KiB";
    }
    return "";
}

// Packs the members in memory and gives main its exit status. The output is written last, so an
// archive the writer refuses leaves an existing output file as it was.
int writeArchive(const RarArchiveSpec& archive, const Rar5Options& rar5,
                 const std::vector<RarMemberSpec>& members, const std::string& output) {
    RarWriteResult written;
    if (rar5.chosen) {
        Rar5ArchiveSpec spec;
        spec.solid = archive.solid;
        // The cast comes before the product because the largest value, 4194304 KiB, is 2^32 bytes
        // and does not fit 32 bits.
        if (rar5.dictionaryKib > 0) {
            spec.dictionarySize = static_cast<uint64_t>(rar5.dictionaryKib) * 1024;
        }
        std::vector<Rar5MemberSpec> members5;
        for (const RarMemberSpec& member : members) {
            Rar5MemberSpec member5;
            // The 5.0 format has "/" between folders on every host; a "\" there would be part
            // of a Unix file's name.
            member5.name = member.name;
            std::replace(member5.name.begin(), member5.name.end(), '\\', '/');
            member5.bytes = member.bytes;
            // Stored or not is all that carries over from packing: conflict has already refused
            // --best and --audio together with --rar5.
            member5.stored = member.packing == RarPacking::stored;
            member5.blake2sp = rar5.blake2sp;
            member5.settings.blockSymbols = member.tableSymbols;
            members5.push_back(std::move(member5));
        }
        written = writeRar5Archive(spec, members5);
    } else {
        written = writeRarArchive(archive, members);
    }
    if (!written.written()) {
        std::fprintf(stderr, "embers-make-rar: %s\n", written.refusal.c_str());
        return 1;
    }
    if (!writeFile(output, written.bytes)) {
        std::fprintf(stderr, "embers-make-rar: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

// Reads the options, then OUT.rar, then the FILEs, and checks the whole command line before it
// reads a member. The files named by --files-from are the exception: they are read as the option
// comes up.
int main(int argc, char** argv) {
    RarArchiveSpec archive;
    RarMemberSpec defaults;
    Rar5Options rar5;
    std::vector<std::string> files;
    int arg = 1;
    // The first argument without a leading "--" ends the options and is OUT.rar; anything after it
    // is a FILE, even "--solid".
    for (; arg < argc && std::strncmp(argv[arg], "--", 2) == 0; ++arg) {
        const std::string option = argv[arg];
        long value = 0;
        const bool hasValue = arg + 1 < argc;
        if (option == "--rar5") {
            rar5.chosen = true;
        } else if (option == "--blake2sp") {
            rar5.blake2sp = true;
        } else if (option == "--solid") {
            archive.solid = true;
        } else if (option == "--stored") {
            defaults.packing = RarPacking::stored;
        } else if (option == "--best") {
            // --stored and --best set the same field, so the later of the two decides the packing.
            defaults.packing = RarPacking::best;
            // The first such option is kept for the message: "--best --audio 2 --rar5" is refused
            // in the name of --best.
            rar5.rar2Option = rar5.rar2Option != nullptr ? rar5.rar2Option : "--best";
        } else if (option == "--audio") {
            if (!hasValue || !parseCount(argv[arg + 1], 1, 4, value)) {
                return valueError(option, 1, 4, arg, argc, argv);
            }
            defaults.audioChannels = static_cast<int>(value);
            rar5.rar2Option = rar5.rar2Option != nullptr ? rar5.rar2Option : "--audio";
            // Steps over the value; the loop's own step then goes to the next option.
            ++arg;
        } else if (option == "--table-symbols") {
            if (!hasValue || !parseCount(argv[arg + 1], 1, 0x7FFFFFFF, value)) {
                return valueError(option, 1, 0x7FFFFFFF, arg, argc, argv);
            }
            defaults.tableSymbols = static_cast<uint32_t>(value);
            ++arg;
        } else if (option == "--dictionary") {
            if (!hasValue || !parseCount(argv[arg + 1], 64, 4L << 20, value)) {
                return valueError(option, 64, 4L << 20, arg, argc, argv);
            }
            // Checked against the format chosen once every option is read.
            archive.dictionarySize = static_cast<uint32_t>(std::min(value, 1024L)) * 1024;
            // Kept as given, since the 2.x size above is capped at 1024 KiB: 4194304 * 1024 would
            // wrap to 0 in 32 bits. This value lets conflict refuse 2048 without --rar5 where the
            // capped one would pass.
            rar5.dictionaryKib = value;
            ++arg;
        } else if (option == "--files-from" && hasValue) {
            // The step to the value happens here, so argv[arg] in the message is the list's path.
            // Several lists add up in the order given.
            if (!readList(argv[++arg], files)) {
                std::fprintf(stderr, "embers-make-rar: cannot read %s\n", argv[arg]);
                return 1;
            }
        } else {
            // A --files-from without a value fails the test above and ends here too, hence the two
            // messages.
            return usageError(option == "--files-from" ? "--files-from takes a LIST, and no value"
                                                       : "no such option " + option);
        }
    }
    // With no OUT.rar, arg equals argc and arg + 1 would point past the end of the range; the cap
    // makes it empty instead. For "--solid" alone, argc and arg are 2 and nothing is inserted.
    files.insert(files.end(), argv + std::min(arg + 1, argc), argv + argc);
    if (arg >= argc) {
        return usageError("no OUT.rar given");
    }
    if (files.empty()) {
        return usageError("no FILE given to pack");
    }
    // Waits until all options are read, because --rar5 and --dictionary may come in either order.
    const std::string why = conflict(rar5);
    if (!why.empty()) {
        return usageError(why);
    }
    const std::string output = argv[arg];
    std::vector<RarMemberSpec> members;
    members.reserve(files.size());
    // All members are held in memory until the archive is made. The first one that cannot be read
    // ends the run before any output is written.
    for (const std::string& file : files) {
        RarMemberSpec member = defaults;
        std::string path;
        nameAndPath(file, member.name, path);
        if (!readFile(path, member.bytes)) {
            std::fprintf(stderr, "embers-make-rar: cannot read %s\n", path.c_str());
            return 1;
        }
        members.push_back(std::move(member));
    }
    return writeArchive(archive, rar5, members, output);
}
