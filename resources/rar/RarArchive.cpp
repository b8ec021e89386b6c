#include "resources/rar/RarArchive.h"

#include <zlib.h>

#include <cstring>
#include <limits>

#include "resources/ByteSource.h"
#include "resources/LittleEndian.h"
#include "resources/PlatformFile.h"
#include "resources/rar/MemberName.h"
#include "resources/rar/Rar5Archive.h"

namespace rar {

namespace {

constexpr uint8_t marker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};

constexpr uint8_t mainHeaderType = 0x73;
constexpr uint8_t fileHeaderType = 0x74;
constexpr uint8_t endOfArchiveType = 0x7B;

constexpr uint16_t volumeArchive = 0x0001;
constexpr uint16_t archiveComment = 0x0002;
constexpr uint16_t solidArchive = 0x0008;
constexpr uint16_t encryptedHeaders = 0x0080;

// Any block: a 32-bit size of data after the header follows the fixed fields.
constexpr uint16_t longBlock = 0x8000;

constexpr uint16_t splitBefore = 0x0001;
constexpr uint16_t splitAfter = 0x0002;
constexpr uint16_t encryptedMember = 0x0004;
constexpr uint16_t solidMember = 0x0010;
constexpr uint16_t dictionaryBits = 0x00E0;
constexpr uint16_t highSizes = 0x0100;
constexpr uint16_t unicodeName = 0x0200;
constexpr uint16_t salt = 0x0400;
constexpr uint16_t extendedTime = 0x1000;

constexpr uint8_t storedMethod = 0x30;

constexpr size_t blockHeaderSize = 7;
constexpr size_t mainHeaderSize = 13;
constexpr size_t fileHeaderSize = 32;
constexpr size_t saltSize = 8;

// One block's header bytes as stored, the CRC and size fields included.
struct Block {
    int64_t offset = 0;
    uint8_t type = 0;
    uint16_t flags = 0;
    std::vector<uint8_t> header;

    // The low 16 bits of the CRC-32 of everything after the CRC field.
    bool crcMatches() const {
        const uLong crc =
            crc32(crc32(0L, Z_NULL, 0), header.data() + 2, static_cast<uInt>(header.size() - 2));
        return (crc & 0xFFFF) == readLe16(header.data());
    }

    // Where the next block starts, past any data this one carries.
    int64_t next() const {
        int64_t end = offset + static_cast<int64_t>(header.size());
        if ((flags & longBlock) != 0 && header.size() >= blockHeaderSize + 4) {
            end += readLe32(header.data() + blockHeaderSize);
        }
        return end;
    }
};

bool readAt(int handle, int64_t offset, void* bytes, size_t count) {
    return _lseek(handle, offset, SEEK_SET) == offset &&
           _read(handle, bytes, static_cast<unsigned int>(count)) == static_cast<int>(count);
}

bool readBlock(int handle, int64_t offset, Block& block) {
    uint8_t fixed[blockHeaderSize];
    if (!readAt(handle, offset, fixed, sizeof fixed)) {
        return false;
    }
    const uint16_t size = readLe16(fixed + 5);
    if (size < blockHeaderSize) {
        return false;
    }
    block.offset = offset;
    block.type = fixed[2];
    block.flags = readLe16(fixed + 3);
    block.header.resize(size);
    return readAt(handle, offset, block.header.data(), size);
}

// Past the modification time, which the fixed fields hold, each of four times takes a DOS time
// when present (but the first) and up to three bytes of finer precision.
bool skipExtendedTime(const std::vector<uint8_t>& header, size_t& at) {
    if (at + 2 > header.size()) {
        return false;
    }
    const unsigned flags = readLe16(header.data() + at);
    at += 2;
    for (int i = 0; i < 4; ++i) {
        const unsigned mode = flags >> (12 - 4 * i) & 0xF;
        if ((mode & 8) == 0) {
            continue;
        }
        at += (i == 0 ? 0 : 4) + (mode & 3);
        if (at > header.size()) {
            return false;
        }
    }
    return true;
}

// False when the header is too short for the fields its flags announce.
bool parseFileHeader(const Block& block, Member& member) {
    const std::vector<uint8_t>& h = block.header;
    if (h.size() < fileHeaderSize) {
        return false;
    }
    const uint8_t* p = h.data();
    member.flags = block.flags;
    member.packedSize = readLe32(p + 7);
    member.unpackedSize = readLe32(p + 11);
    member.hostSystem = p[15];
    member.crc = readLe32(p + 16);
    member.fileTime = readLe32(p + 20);
    member.unpackVersion = p[24];
    member.method = p[25];
    const size_t nameSize = readLe16(p + 26);
    member.attributes = readLe32(p + 28);
    size_t at = fileHeaderSize;
    if ((block.flags & highSizes) != 0) {
        if (at + 8 > h.size()) {
            return false;
        }
        member.packedSize |= uint64_t{readLe32(p + at)} << 32;
        member.unpackedSize |= uint64_t{readLe32(p + at + 4)} << 32;
        at += 8;
    }
    if (at + nameSize > h.size()) {
        return false;
    }
    member.name = decodeMemberName(p + at, nameSize, (block.flags & unicodeName) != 0);
    at += nameSize;
    if ((block.flags & salt) != 0) {
        at += saltSize;
        if (at > h.size()) {
            return false;
        }
    }
    if ((block.flags & extendedTime) != 0 && !skipExtendedTime(h, at)) {
        return false;
    }
    member.dataOffset = block.offset + static_cast<int64_t>(h.size());
    return true;
}

bool isRefused(uint16_t mainFlags) {
    return (mainFlags & (volumeArchive | archiveComment | encryptedHeaders)) != 0;
}

}  // namespace

bool Member::isDirectory() const {
    return format == Format::rar5 ? directory : (flags & dictionaryBits) == dictionaryBits;
}

bool Member::isEncrypted() const {
    return format == Format::rar5 ? encrypted : (flags & encryptedMember) != 0;
}

bool Member::isSplit() const {
    return format == Format::rar5 ? split : (flags & (splitBefore | splitAfter)) != 0;
}

bool Member::continuesStream() const {
    return format == Format::rar5 ? solid : (flags & solidMember) != 0;
}

bool Member::isStored() const {
    return method == storedMethod;
}

Archive::~Archive() {
    if (handle_ >= 0) {
        _close(handle_);
    }
}

bool Archive::open(const char* fileName) {
    source_ = openFileSource(fileName);
    uint8_t start[sizeof rar5Marker];
    if (source_ != nullptr && source_->readAt(0, start, sizeof start) &&
        std::memcmp(start, rar5Marker, sizeof rar5Marker) == 0) {
        fileSize_ = source_->size();
        return readRar5Members(*source_, fileName, members_, solid_);
    }
    source_.reset();
    handle_ = _open(fileName, _O_RDONLY | _O_BINARY);
    if (handle_ < 0) {
        return false;
    }
    fileSize_ = _filelength(handle_);
    return fileSize_ > 0 && readBlocks();
}

bool Archive::readBlocks() {
    uint8_t start[sizeof marker];
    if (!readAt(handle_, 0, start, sizeof start) ||
        std::memcmp(start, marker, sizeof marker) != 0) {
        return false;
    }
    Block block;
    if (!readBlock(handle_, sizeof marker, block) || block.type != mainHeaderType ||
        block.header.size() < mainHeaderSize || !block.crcMatches() || isRefused(block.flags)) {
        return false;
    }
    solid_ = (block.flags & solidArchive) != 0;
    for (int64_t offset = block.next(); readBlock(handle_, offset, block);) {
        if (block.type != fileHeaderType) {
            // A sub-block may belong to the archive as a whole (an authenticity record, a comment
            // of the newer kind), so one ahead of every member makes the archive unreadable; after
            // a member it ends the listing.
            if (members_.empty() && block.type != endOfArchiveType) {
                return false;
            }
            break;
        }
        Member member;
        if (!block.crcMatches() || !parseFileHeader(block, member)) {
            break;
        }
        members_.push_back(member);
        if (member.packedSize > static_cast<uint64_t>(fileSize_ - member.dataOffset)) {
            break;
        }
        offset = member.dataOffset + static_cast<int64_t>(member.packedSize);
    }
    return !members_.empty();
}

bool Archive::readPacked(const Member& member, std::vector<uint8_t>& bytes) const {
    if (member.dataOffset > fileSize_ ||
        member.packedSize > static_cast<uint64_t>(fileSize_ - member.dataOffset) ||
        member.packedSize > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
        return false;
    }
    bytes.resize(static_cast<size_t>(member.packedSize));
    if (source_ != nullptr) {
        return bytes.empty() || source_->readAt(member.dataOffset, bytes.data(), bytes.size());
    }
    return bytes.empty() || readAt(handle_, member.dataOffset, bytes.data(), bytes.size());
}

int Archive::find(const char* name) const {
    const std::string wanted(name);
    for (size_t i = 0; i < members_.size(); ++i) {
        if (namesMatch(members_[i].name, wanted)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace rar
