#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "embers/Assets.h"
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
void appendName(std::string& out, const embers::EntryInfo& entry) {
    out += entry.name;
    if (entry.kind == embers::EntryKind::directory) {
        out += '/';
    }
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

enum class Align { left, right };

// One column of at least width characters and the two spaces after it.
void appendColumn(std::string& out, std::string_view text, size_t width, Align align) {
    const size_t padding = width > text.size() ? width - text.size() : 0;
    if (align == Align::right) {
        out.append(padding, ' ');
    }
    out += text;
    if (align == Align::left) {
        out.append(padding, ' ');
    }
    out += "  ";
}

// Columns two spaces apart, so that a reader may split a line on runs of two spaces: no field
// but the name, which comes last, holds two spaces running.
void appendLongColumns(std::string& out, std::string_view size, std::string_view packed,
                       std::string_view method, std::string_view checksum,
                       std::string_view modified, std::string_view kind) {
    appendColumn(out, size, 12, Align::right);
    appendColumn(out, packed, 12, Align::right);
    appendColumn(out, method, 8, Align::left);
    appendColumn(out, checksum, 14, Align::left);
    appendColumn(out, modified, 19, Align::left);
    appendColumn(out, kind, 9, Align::left);
}

void appendLong(std::string& out, const embers::EntryInfo& entry) {
    const std::string packed = entry.packedSize ? std::to_string(*entry.packedSize) : "-";
    appendLongColumns(out, std::to_string(entry.size), packed,
                      entry.method.empty() ? "-" : entry.method, checksumName(entry.checksum),
                      timeText(entry.modified), kindName(entry.kind));
    appendName(out, entry);
    out += '\n';
}

void appendShort(std::string& out, const embers::EntryInfo& entry) {
    char size[24];
    const char* const end = std::to_chars(size, size + sizeof size, entry.size).ptr;
    out.append(size, static_cast<size_t>(end - size));
    out += ' ';
    appendName(out, entry);
    out += '\n';
}

// The listing, written a block at a time as it fills: a few writes for a long listing, not a
// formatted print a line, and no more of it held than a block. A walk of one mount fails, if it
// does, before its first entry, so nothing is written of a listing that fails: the lines of a
// block not yet full are written only once the walk is done.
class Listing {
  public:
    Listing() { block.reserve(blockBytes + lineRoom); }

    // Where the next line goes.
    std::string& line() {
        if (block.size() >= blockBytes) {
            write();
        }
        return block;
    }

    // Writes the lines not written yet.
    void write() {
        fwrite(block.data(), 1, block.size(), stdout);
        block.clear();
    }

  private:
    static constexpr size_t blockBytes = size_t{64} << 10;
    // What the line that fills the block may add to it without the block growing.
    static constexpr size_t lineRoom = 4096;
    std::string block;
};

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
    Listing listing;
    if (longForm) {
        appendLongColumns(listing.line(), "size", "packed", "method", "checksum", "modified (UTC)",
                          "kind");
        listing.line() += "name\n";
    }
    const embers::Result<void> walked =
        assets.walk("", [&listing, longForm](const embers::EntryInfo& entry) {
            (longForm ? appendLong : appendShort)(listing.line(), entry);
            return true;
        });
    if (!walked) {
        printFailure(walked.error());
        return 1;
    }
    listing.write();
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
