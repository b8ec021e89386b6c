#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rar {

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

    bool isDirectory() const;
    bool isEncrypted() const;
    // Split across volumes: part of the bytes live in another file.
    bool isSplit() const;
    // Decoding starts from the window and tables the previous member left.
    bool continuesStream() const;
    bool isStored() const;
    // A link made on a Unix host: its bytes are the path it points to, not a file's contents.
    bool isSymbolicLink() const;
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
    int64_t fileSize_ = 0;
    bool solid_ = false;
    std::vector<Member> members_;
};

}  // namespace rar
