#include "resources/rar/RarArchive.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "resources/Crc32.h"
#include "resources/Errors.h"
#include "resources/LittleEndian.h"
#include "resources/rar/BufferedSource.h"
#include "resources/rar/MemberName.h"
#include "resources/rar/Rar5Archive.h"

namespace rar {

using embers::ErrorCode;

ErrorCode codeOfEmptyListing(ListingEnd end) {
    // No writer makes an archive of no members, so one that ends cleanly all the same is damaged.
    return end == ListingEnd::truncated ? ErrorCode::truncated : ErrorCode::damaged;
}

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

// Unix hosts keep the file's mode in the attributes; its type bits say what kind of file it is.
constexpr uint8_t unixHost = 3;
constexpr uint32_t fileTypeMask = 0xF000;
constexpr uint32_t symbolicLinkType = 0xA000;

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
        return (crc32Of(header.data() + 2, header.size() - 2) & 0xFFFF) == readLe16(header.data());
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

enum class BlockRead : uint8_t { read, endOfBytes, cut, malformed };

BlockRead readBlock(const ByteSource& source, int64_t offset, Block& block) {
    if (offset == source.size()) {
        return BlockRead::endOfBytes;
    }
    uint8_t fixed[blockHeaderSize];
    if (!source.readAt(offset, fixed, sizeof fixed)) {
        return BlockRead::cut;
    }
    const uint16_t size = readLe16(fixed + 5);
    if (size < blockHeaderSize) {
        return BlockRead::malformed;
    }
    block.offset = offset;
    block.type = fixed[2];
    block.flags = readLe16(fixed + 3);
    block.header.resize(size);
    return source.readAt(offset, block.header.data(), size) ? BlockRead::read : BlockRead::cut;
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
    member.directory = (block.flags & dictionaryBits) == dictionaryBits;
    member.encrypted = (block.flags & encryptedMember) != 0;
    member.split = (block.flags & (splitBefore | splitAfter)) != 0;
    member.continuesStream = (block.flags & solidMember) != 0;
    member.packedSize = readLe32(p + 7);
    member.unpackedSize = readLe32(p + 11);
    member.hostSystem = p[15];
    member.crc = readLe32(p + 16);
    member.fileTime = readLe32(p + 20);
    member.unpackVersion = p[24];
    member.method = p[25];
    member.stored = member.method == storedMethod;
    const size_t nameSize = readLe16(p + 26);
    member.attributes = readLe32(p + 28);
    member.symbolicLink =
        member.hostSystem == unixHost && (member.attributes & fileTypeMask) == symbolicLinkType;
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

// The main header's features this reader does not take, with what the reason says of each.
struct RefusedFeature {
    uint16_t flag;
    ErrorCode code;
    const char* reason;
};
constexpr RefusedFeature refusedFeatures[] = {
    {volumeArchive, ErrorCode::unsupported, "volumes are not read"},
    {archiveComment, ErrorCode::unsupported, "archive comments are not read"},
    {encryptedHeaders, ErrorCode::encrypted, "encrypted headers are not read"},
};

bool readMainHeader(const ByteSource& source, const std::string& name, Block& block) {
    const BlockRead read = readBlock(source, sizeof marker, block);
    if (read != BlockRead::read || block.type != mainHeaderType ||
        block.header.size() < mainHeaderSize) {
        setLastError(read == BlockRead::read || read == BlockRead::malformed ? ErrorCode::damaged
                                                                             : ErrorCode::truncated,
                     "%s: no main header after the marker", name.c_str());
        return false;
    }
    // A refused feature is named before the CRC is checked: RAR 1.5 keeps an archive comment inside
    // the main header, whose CRC then covers only the fixed 13 bytes, so the whole-header check
    // would call the archive damaged when what refuses it is the comment.
    for (const RefusedFeature& feature : refusedFeatures) {
        if ((block.flags & feature.flag) != 0) {
            setLastError(feature.code, "%s: %s", name.c_str(), feature.reason);
            return false;
        }
    }
    if (!block.crcMatches()) {
        setLastError(ErrorCode::damaged, "%s: bad header CRC", name.c_str());
        return false;
    }
    return true;
}

// The block formats by the marker at byte 0.
struct BlockFormat {
    Format format;
    const uint8_t* marker;
    size_t markerSize;
    bool (*read)(const ByteSource& source, const std::string& name, Directory& directory);
};
constexpr BlockFormat blockFormats[] = {
    {Format::rar2, marker, sizeof marker, readBlocks20},
    {Format::rar5, rar5Marker, sizeof rar5Marker, readBlocks50},
};

bool startsWith(const ByteSource& source, const uint8_t* bytes, size_t size) {
    uint8_t start[16];
    return size <= sizeof start && source.readAt(0, start, size) &&
           std::memcmp(start, bytes, size) == 0;
}

const BlockFormat* blockFormatOf(const ByteSource& source) {
    for (const BlockFormat& format : blockFormats) {
        if (startsWith(source, format.marker, format.markerSize)) {
            return &format;
        }
    }
    return nullptr;
}

// Where a 2.x listing stopped, and when at a file header, what was wrong with it.
struct Stop {
    ListingEnd end;
    const char* header = nullptr;
};

// The file headers after the main header, up to where the listing stops; block is left holding
// the block it stopped at.
Stop listBlocks20(const ByteSource& source, Block& block, std::vector<Member>& members) {
    for (int64_t offset = block.next();;) {
        switch (readBlock(source, offset, block)) {
            case BlockRead::read:
                break;
            case BlockRead::endOfBytes:
                return {ListingEnd::clean};
            case BlockRead::cut:
                return {ListingEnd::truncated};
            case BlockRead::malformed:
                return {ListingEnd::damaged};
        }
        if (block.type != fileHeaderType) {
            return {block.type == endOfArchiveType ? ListingEnd::clean : ListingEnd::unreadBlock};
        }
        Member member;
        if (!block.crcMatches()) {
            return {ListingEnd::damaged, "bad header CRC"};
        }
        if (!parseFileHeader(block, member)) {
            return {ListingEnd::damaged, "a file header is shorter than its fields"};
        }
        if (member.packedSize > static_cast<uint64_t>(source.size() - member.dataOffset)) {
            members.push_back(std::move(member));
            return {ListingEnd::truncated};
        }
        offset = member.dataOffset + static_cast<int64_t>(member.packedSize);
        makeRoomForMembers(members, offset, source.size());
        members.push_back(std::move(member));
    }
}

}  // namespace

void makeRoomForMembers(std::vector<Member>& members, int64_t listedBytes, int64_t sourceSize) {
    constexpr size_t judgedFrom = 1024;
    constexpr size_t furthest = 16;
    const size_t listed = members.size();
    if (listed < judgedFrom || listed < members.capacity() || listedBytes <= 0) {
        return;
    }
    const int64_t perMember = std::max<int64_t>(1, listedBytes / static_cast<int64_t>(listed));
    const auto expected = static_cast<size_t>(sourceSize / perMember);
    // An eighth over, for members a little smaller than those so far.
    members.reserve(std::clamp(expected + expected / 8, 2 * listed, furthest * listed));
}

std::optional<Format> formatByMarker(const ByteSource& source) {
    const BlockFormat* format = blockFormatOf(source);
    return format == nullptr ? std::nullopt : std::optional<Format>(format->format);
}

bool readBlocks20(const ByteSource& source, const std::string& name, Directory& directory) {
    Block block;
    if (!readMainHeader(source, name, block)) {
        return false;
    }
    directory.solid = (block.flags & solidArchive) != 0;
    std::vector<Member>& members = directory.members;
    const Stop stop = listBlocks20(source, block, members);
    directory.end = stop.end;
    if (!members.empty()) {
        return true;
    }
    // A sub-block may belong to the archive as a whole (an authenticity record, a comment of the
    // newer kind), so one ahead of every member makes the archive unreadable; after a member it
    // ends the listing. So does a header that cannot be read: only when nothing was listed is it
    // the reason the archive fails.
    if (stop.end == ListingEnd::unreadBlock) {
        setLastError(ErrorCode::unsupported,
                     "%s: a block of type 0x%02X before the first member is not read", name.c_str(),
                     block.type);
    } else if (stop.header != nullptr) {
        setLastError(ErrorCode::damaged, "%s: %s", name.c_str(), stop.header);
    } else {
        setLastError(codeOfEmptyListing(stop.end), "%s: no members", name.c_str());
    }
    return false;
}

bool Archive::open(std::shared_ptr<const ByteSource> archiveSource, const std::string& name,
                   ErrorCode unopened) {
    archiveName = name;
    source = std::move(archiveSource);
    directory = Directory();
    names.reset();
    if (source == nullptr) {
        setLastError(unopened, "%s: cannot be opened", archiveName.c_str());
        return false;
    }
    const BlockFormat* format = blockFormatOf(*source);
    if (format == nullptr) {
        setLastError(ErrorCode::notAnArchive, "%s: not a RAR archive", archiveName.c_str());
        return false;
    }
    const BufferedSource headers(*source);
    if (!format->read(headers, archiveName, directory)) {
        directory = Directory();
        return false;
    }
    names = std::make_unique<IndexedNames>();
    return true;
}

int Archive::find(const std::string& name) const {
    if (names == nullptr) {
        return -1;
    }
    std::call_once(names->built, [this] { names->index.build(directory.members); });
    return names->index.find(directory.members, name);
}

bool Archive::holdsPacked(const Member& member) const {
    return source != nullptr && source->holds(member.dataOffset, member.packedSize) &&
           member.packedSize <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
}

const uint8_t* Archive::packedBytes(const Member& member, std::vector<uint8_t>& scratch) const {
    if (!holdsPacked(member)) {
        return nullptr;
    }
    const size_t size = static_cast<size_t>(member.packedSize);
    if (const uint8_t* inPlace = source->view(member.dataOffset, size)) {
        return inPlace;
    }
    // A real pointer even for no bytes, so that null keeps meaning failure.
    scratch.resize(std::max<size_t>(size, 1));
    return source->readAt(member.dataOffset, scratch.data(), size) ? scratch.data() : nullptr;
}

bool Archive::readPacked(const Member& member, std::vector<uint8_t>& bytes) const {
    if (!holdsPacked(member)) {
        return false;
    }
    bytes.resize(static_cast<size_t>(member.packedSize));
    return bytes.empty() || source->readAt(member.dataOffset, bytes.data(), bytes.size());
}

}  // namespace rar
