#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "embers/Error.h"
#include "resources/ByteSource.h"
#include "resources/rar/NameIndex.h"

namespace rar {

// What a 5.0 redirection record makes of a member. A hard link or a file copy stands for the bytes
// of the member it names; the others point outside what an archive holds.
enum class Redirection : uint8_t {
    none,
    unixSymlink,
    windowsSymlink,
    junction,
    hardLink,
    fileCopy,
    unknown
};

// The block format a member's header was read from.
enum class Format : uint8_t { rar2, rar5 };

// The unpack versions given to 5.0 members: the 5.0 method, and the 7.0 method (compression
// version 1) this reader does not decode.
constexpr uint8_t unpackVersion50 = 50;
constexpr uint8_t unpackVersion70 = 70;

// One member as its file header describes it, in the terms every block format shares. Each block
// format's reader fills the same shape, so the decoding side never looks at a header's flags.
struct Member {
    // UTF-8 when the archive stored a Unicode name, otherwise the bytes as stored.
    std::string name;
    uint64_t packedSize = 0;
    uint64_t unpackedSize = 0;
    uint8_t hostSystem = 0;
    uint32_t crc = 0;
    // A DOS date and time in the 2.x format; the Unix time of the header's own field in 5.0.
    uint32_t fileTime = 0;
    // The 5.0 format's modification time, in seconds since 1970, from the header's field or its
    // time record; none when the packer wrote neither.
    std::optional<int64_t> modified;
    // Which method decoder the packed bytes need (15, 20, 26, 29, 36 in the 2.x format).
    uint8_t unpackVersion = 0;
    // The method byte as stored (0x30 to 0x35 in the 2.x format).
    uint8_t method = 0;
    uint32_t attributes = 0;
    // Where the packed bytes start in the archive.
    int64_t dataOffset = 0;

    bool directory = false;
    bool encrypted = false;
    // Split across volumes: part of the bytes live in another file.
    bool split = false;
    // Decoding starts from the window and tables the previous member left.
    bool continuesStream = false;
    // The packed bytes are the member's bytes.
    bool stored = false;
    // A link: its bytes are the path it points to, not a file's contents.
    bool symbolicLink = false;

    Format format = Format::rar2;
    // How far back the member's matches may reach (the 5.0 format declares it per member).
    uint64_t dictionarySize = 0;
    // A 5.0 member may carry a CRC-32, a BLAKE2sp hash, both or neither.
    bool hasCrc = true;
    bool hasBlake2sp = false;
    std::array<uint8_t, 32> blake2sp{};
    // A hash record was passed over, of a kind or size not read: a member with no other check
    // is extracted unchecked, and its failures say so.
    bool unreadableHash = false;
    Redirection redirection = Redirection::none;
    // The member a hard link or file copy names: UTF-8, "/" between folders.
    std::string redirectTarget;

    bool isDirectory() const { return directory; }
    bool isEncrypted() const { return encrypted; }
    bool isSplit() const { return split; }
    bool isStored() const { return stored; }
    bool isSymbolicLink() const { return symbolicLink; }
};

// Where a listing stopped. RarFileSystem takes the members before any stop; a strict reader
// refuses an archive whose listing did not end cleanly.
enum class ListingEnd : uint8_t {
    // At the end-of-archive header, or (the 2.x format, whose early writers leave that header out)
    // where the bytes end right after a member.
    clean,
    // A header, or a member's packed data, runs past the end of the bytes.
    truncated,
    // A header fails its CRC or holds fields no writer makes.
    damaged,
    // At a block of a kind this reader does not read, which may hide members after it.
    unreadBlock,
};

// The kind of failure of an archive that lists no member, by where its listing stopped.
embers::ErrorCode codeOfEmptyListing(ListingEnd end);

// What a block format's reader makes of an archive: its members in archive order, up to the first
// header that cannot be read or is not supported, and why the listing stopped there.
struct Directory {
    bool solid = false;
    std::vector<Member> members;
    ListingEnd end = ListingEnd::clean;
};

// Room, before the members vector grows, for as many members as the rest of the source seems to
// hold, judged by the bytes the members so far took (listedBytes, from the start): a directory
// that grows by doubling touches twice the memory it keeps. Never more than sixteen times the
// members listed, so that a few small members first cannot make it ask for much.
void makeRoomForMembers(std::vector<Member>& members, int64_t listedBytes, int64_t sourceSize);

// The block format whose marker the source starts with, or none when it is not a RAR archive.
std::optional<Format> formatByMarker(const ByteSource& source);

// Reads the blocks of a RAR 2.x archive (marker "Rar!" 1A 07 00), the marker already checked.
// False, with the reason set, when the archive is of a kind this reader refuses or lists no
// member; name is the archive's name in that reason.
bool readBlocks20(const ByteSource& source, const std::string& name, Directory& directory);

// The parsed directory of one archive over its bytes, which stay with it for extraction. Parsed
// once, on open; lookups by name go through a hash and cost the same however many members there
// are.
class Archive {
  public:
    Archive() = default;
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Tells the block format by the marker at byte 0 and reads the directory. False, with the
    // reason set ("NAME: ..."), when the source is null, not a RAR archive, of a kind this reader
    // refuses (volumes, comments, encrypted headers, sub-blocks before the first member), or
    // lists no member at all. name is what the archive is called in reasons; unopened is the kind
    // of failure a null source stands for (a file that could not be opened says which).
    bool open(std::shared_ptr<const ByteSource> source, const std::string& name = "archive",
              embers::ErrorCode unopened = embers::ErrorCode::invalidArgument);

    const std::string& name() const { return archiveName; }
    const std::vector<Member>& members() const { return directory.members; }
    bool isSolid() const { return directory.solid; }
    ListingEnd listingEnd() const { return directory.end; }
    // The archive's bytes, which a reader of a stored member may share.
    const std::shared_ptr<const ByteSource>& bytes() const { return source; }

    // The first member whose name matches (ASCII case and the two separators aside), or -1. The
    // names are indexed on the first call, which a reader that only lists never makes.
    int find(const std::string& name) const;

    // The member's packed bytes, which must lie wholly inside the archive: in place when the
    // archive is in memory, otherwise read into scratch. Null when they cannot be read.
    const uint8_t* packedBytes(const Member& member, std::vector<uint8_t>& scratch) const;
    // The same, always copied into bytes; false when they cannot be read.
    bool readPacked(const Member& member, std::vector<uint8_t>& bytes) const;

  private:
    bool holdsPacked(const Member& member) const;

    std::shared_ptr<const ByteSource> source;
    std::string archiveName;
    Directory directory;
    // Made anew by each open; built by the first find, whichever thread makes it.
    struct IndexedNames {
        std::once_flag built;
        NameIndex index;
    };
    std::unique_ptr<IndexedNames> names;
};

}  // namespace rar
