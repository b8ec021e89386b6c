#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RarPack50.h"
#include "RarWriteResult.h"

// Writes RAR 5.0 archives for tests and benchmarks: no archiver that makes them exists on Debian.
// Members are stored or packed with the 5.0 method, in normal or solid archives; every header
// has its CRC-32, and every file header the data's CRC-32, a BLAKE2sp hash record or both.
// Directories, links (a redirection record) and an archive comment can go in too.
//
// What unar and bsdtar were found to need, so that both read every archive written here:
// - an empty member is stored, with a data area of no bytes (bsdtar refuses a file header without
//   one, and takes no packed stream of no bytes); in a solid archive it keeps the solid flag, or
//   unar takes it for the end of the stream;
// - each member's packed stream ends with a filter code that no decoder applies (see
//   RarPack50Encoder::pack): unar reads a few bytes past the last code;
// - no step runs over a multiple of the dictionary size in the stream (unar overwrites its
//   window's first bytes before handing them on otherwise);
// - unar applies filters in the order they came, and keeps a filter whose block lies past the
//   end of the stream waiting until a member starts the stream afresh: a member's filters wait
//   behind the end filter codes of the members before it in its stream. So the members of a
//   solid archive go in solid groups, as the RAR archiver's own solid groups do: each group one
//   packed stream, its first member without the solid flag. A member with filters starts a new
//   group, unless it is the first packed member of the archive; so does a member that would make
//   its group 4 GiB long, where the end filter codes of its members would no longer reach past
//   the group's end (and the packer's offsets end). An archive of less than 4 GiB whose first
//   packed member alone has filters is one stream;
// - bsdtar reads dictionaries up to 64 MiB and filters of at least 4 bytes; "bsdtar -xOf" gives an
//   endless stream for some empty members, "bsdtar -xf" into a folder does not.

// The kinds of a redirection record, as the format numbers them.
enum class Rar5Link : uint8_t {
    none = 0,
    unixSymlink = 1,
    windowsSymlink = 2,
    junction = 3,
    hardLink = 4,
    fileCopy = 5
};

struct Rar5MemberSpec {
    std::string name;  // UTF-8, "/" between folders
    // Nothing for a link: its header declares the size of its target's bytes (a hard link or a
    // file copy) or of the target's name (a symbolic link or junction).
    std::vector<uint8_t> bytes;
    // Empty members are always stored, as the RAR archiver stores them.
    bool stored = false;
    bool directory = false;
    RarPack50Settings settings;
    // The checks the header carries.
    bool crc32 = true;
    bool blake2sp = false;
    Rar5Link link = Rar5Link::none;
    // The member the link names: an earlier member's name for a hard link or a file copy.
    std::string linkTarget;
};

struct Rar5ArchiveSpec {
    // Packed members after the first continue the packed stream before them, in solid groups
    // (see above).
    bool solid = false;
    // 128 KiB to 4 GiB, a power of two: the header's dictionary size and the farthest match.
    uint64_t dictionarySize = uint64_t{1} << 20;
    // When not empty, a comment service header ("CMT") right after the main header.
    std::string comment;
};

// The archive's bytes, or the one reason it cannot be written: a dictionary size out of range, an
// empty name, a stored member in a solid archive, settings the packer refuses
// (rar5PackingRefusal), a packed member of 4 GiB or more, a hard link or file copy naming no
// earlier member. When stats is given it gets one record per member.
RarWriteResult writeRar5Archive(const Rar5ArchiveSpec& archive,
                                const std::vector<Rar5MemberSpec>& members,
                                std::vector<RarPack50Stats>* stats = nullptr);

// The pieces the archive is made of, for tests that build headers of their own.
namespace rar5 {

constexpr uint8_t signature[8] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x01, 0x00};

enum HeaderType : uint8_t { mainHeader = 1, fileHeader = 2, serviceHeader = 3, endHeader = 5 };
// Flags every header has.
enum HeaderFlags : uint32_t { hasExtra = 0x0001, hasData = 0x0002 };

// A variable-length integer: seven bits a byte, least significant first, the top bit set on
// every byte but the last.
void putVint(std::vector<uint8_t>& out, uint64_t value);

// Appends one header: its CRC-32, its size and body (which starts with the header type), then
// the data area, whose size the body must already name when it has one.
void appendHeader(std::vector<uint8_t>& archive, const std::vector<uint8_t>& body,
                  const std::vector<uint8_t>& data = {});

// The compression information field of a file header: method version 0, the solid flag, the
// method (0 stored, 1 to 5 packed) and the dictionary as 128 KiB shifted left by its code.
uint64_t compressionInfo(bool solid, int method, uint64_t dictionarySize);

}  // namespace rar5
