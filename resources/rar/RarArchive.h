#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "resources/ByteSource.h"

namespace rar {

// The block format a member's header was read from.
enum class Format : uint8_t { rar2, rar5 };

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

// The unpack version given to 5.0 members: the 5.0 method, and the 7.0 method this reader does
// not decode.
constexpr uint8_t unpackVersion50 = 50;
constexpr uint8_t unpackVersion70 = 70;

// One member as its file header describes it.
struct Member {
    // UTF-8 when the archive stored a Unicode name, otherwise the bytes as stored.
    std::string name;
    uint64_t packedSize = 0;
    uint64_t unpackedSize = 0;
    uint8_t hostSystem = 0;
    uint32_t crc = 0;
    uint32_t fileTime = 0;
    uint8_t unpackVersion = 0;
    uint8_t method = 0;
    uint32_t attributes = 0;
    uint16_t flags = 0;
    // Where the packed bytes start in the archive file.
    int64_t dataOffset = 0;

    Format format = Format::rar2;
    // The fields of the 5.0 format, which has no flag word for them; a 2.x member keeps the
    // defaults. The method is stored as 2.x numbers it (0x30 stored to 0x35 best) and the unpack
    // version as one of the two above.
    bool directory = false;
    bool encrypted = false;
    bool split = false;
    bool solid = false;
    uint64_t dictionarySize = 0;
    bool hasCrc = true;
    bool hasBlake2sp = false;
    std::array<uint8_t, 32> blake2sp{};
    Redirection redirection = Redirection::none;
    // UTF-8, with "/" between folders.
    std::string redirectTarget;

    bool isDirectory() const;
    bool isEncrypted() const;
    // Split across volumes: part of the bytes live in another file.
    bool isSplit() const;
    // Decoding starts from the window and tables the previous member left.
    bool continuesStream() const;
    bool isStored() const;
};

// The readable part of one RAR 2.x archive: its members up to the first header that cannot be read
// or is not supported. The archive file stays open while the object lives, for extraction.
class Archive {
  public:
    Archive() = default;
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // False when the file cannot be opened, is not a RAR 2.x archive, is of a kind this reader
    // refuses (volumes, comments, encrypted headers, sub-blocks before the first member), or lists
    // no member at all.
    bool open(const char* fileName);

    const std::vector<Member>& members() const { return members_; }
    bool isSolid() const { return solid_; }

    // The member's packed bytes, which must lie wholly inside the file; false otherwise.
    bool readPacked(const Member& member, std::vector<uint8_t>& bytes) const;

    // The first member whose name matches (ASCII case and the two separators aside), or -1.
    int find(const char* name) const;

  private:
    bool readBlocks();

    int handle_ = -1;
    // A 5.0 archive is read through this instead of the handle.
    std::unique_ptr<ByteSource> source_;
    int64_t fileSize_ = 0;
    bool solid_ = false;
    std::vector<Member> members_;
};

}  // namespace rar
