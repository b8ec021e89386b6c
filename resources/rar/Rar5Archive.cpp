#include "resources/rar/Rar5Archive.h"

#include <cstring>

#include "resources/ByteSource.h"
#include "resources/Crc32.h"
#include "resources/Errors.h"
#include "resources/LittleEndian.h"
#include "resources/rar/Rar5Headers.h"

namespace rar {

using embers::ErrorCode;

namespace {

enum HeaderType : uint64_t {
    mainHeader = 1,
    fileHeader = 2,
    serviceHeader = 3,
    encryptionHeader = 4,
    endOfArchive = 5
};

// Flags every header has.
constexpr uint64_t hasExtraArea = 0x0001;
constexpr uint64_t hasDataArea = 0x0002;
constexpr uint64_t continuesFromVolume = 0x0008;
constexpr uint64_t continuesInVolume = 0x0010;

// The main header's.
constexpr uint64_t volumeArchive = 0x0001;
constexpr uint64_t hasVolumeNumber = 0x0002;
constexpr uint64_t solidArchive = 0x0004;

// The file header's.
constexpr uint64_t directoryEntry = 0x0001;
constexpr uint64_t hasUnixTime = 0x0002;
constexpr uint64_t hasCrc32 = 0x0004;
constexpr uint64_t sizeUnknown = 0x0008;

// Fields of the compression information.
constexpr uint64_t versionBits = 0x003F;
constexpr uint64_t solidBit = 0x0040;
constexpr unsigned methodShift = 7;
constexpr uint64_t methodBits = 0x7;
constexpr unsigned dictionaryShift = 10;
constexpr uint64_t dictionaryBits = 0xF;
constexpr uint64_t smallestDictionary = 128 * 1024;

// Extra records of file headers.
constexpr uint64_t encryptionRecord = 0x01;
constexpr uint64_t hashRecord = 0x02;
constexpr uint64_t timeRecord = 0x03;
constexpr uint64_t redirectionRecord = 0x05;
constexpr uint64_t blake2spHash = 0;
// The time record's flags: its times as Unix times (else as Windows FILETIMEs), and whether the
// modification time is there.
constexpr uint64_t unixTimes = 0x0001;
constexpr uint64_t hasModificationTime = 0x0002;
// FILETIME counts 100 ns from 1601; Unix time seconds from 1970.
constexpr uint64_t fileTimeTicksPerSecond = 10000000;
constexpr int64_t fileTimeSecondsTo1970 = 11644473600;

// The CRC-32 field, and a header size of at most three bytes: no header is larger than 2 MiB.
constexpr size_t crcFieldSize = 4;
constexpr size_t longestSizeField = 3;
constexpr uint64_t largestHeader = (1u << 21) - 1;

constexpr uint8_t storedMethod = 0x30;
// The host systems as the 2.x format numbers them, so a listing means one thing for both.
constexpr uint8_t hostWindows = 2;
constexpr uint8_t hostUnix = 3;

// One header as stored: its common fields read, the rest left to the parser of its type.
struct Header {
    uint64_t type = 0;
    uint64_t flags = 0;
    uint64_t extraSize = 0;
    uint64_t dataSize = 0;
    // Everything after the size field: the type, the flags, ... up to the extra area's end.
    std::vector<uint8_t> bytes;
    // Where the type-specific fields begin within bytes.
    size_t fieldsAt = 0;
    // Where the header's data area starts in the archive, and where the next header starts.
    int64_t dataOffset = 0;
    int64_t next = 0;

    // The type-specific fields, which end where the extra area begins.
    HeaderReader fields() const {
        return HeaderReader(bytes.data() + fieldsAt, bytes.size() - fieldsAt - extraSize);
    }
    HeaderReader extraArea() const {
        return HeaderReader(bytes.data() + bytes.size() - extraSize, extraSize);
    }
};

enum class HeaderRead : uint8_t { read, cut, damaged };

// The header at offset, its CRC checked and its sizes held by the source; cut when the source
// ends before the header or its data area does. Nothing the source cannot back is allocated.
HeaderRead readHeader(const ByteSource& source, int64_t offset, Header& header) {
    uint8_t start[crcFieldSize + longestSizeField] = {};
    if (!source.holds(offset, crcFieldSize + 1)) {
        return HeaderRead::cut;
    }
    const size_t available = source.holds(offset, sizeof start)
                                 ? sizeof start
                                 : static_cast<size_t>(source.size() - offset);
    if (!source.readAt(offset, start, available)) {
        return HeaderRead::cut;
    }
    HeaderReader sizeField(start + crcFieldSize, available - crcFieldSize);
    uint64_t size = 0;
    if (!sizeField.vint(size)) {
        return available < sizeof start ? HeaderRead::cut : HeaderRead::damaged;
    }
    if (size == 0 || size > largestHeader) {
        return HeaderRead::damaged;
    }
    const size_t sizeFieldLength = static_cast<size_t>(sizeField.position() - start) - crcFieldSize;
    const int64_t bodyOffset = offset + static_cast<int64_t>(crcFieldSize + sizeFieldLength);
    if (!source.holds(bodyOffset, size)) {
        return HeaderRead::cut;
    }
    header.bytes.resize(static_cast<size_t>(size));
    if (!source.readAt(bodyOffset, header.bytes.data(), header.bytes.size())) {
        return HeaderRead::cut;
    }
    const uint32_t crc = crc32Of(header.bytes.data(), header.bytes.size(),
                                 crc32Of(start + crcFieldSize, sizeFieldLength));
    if (crc != readLe32(start)) {
        return HeaderRead::damaged;
    }

    HeaderReader common(header.bytes.data(), header.bytes.size());
    header.extraSize = 0;
    header.dataSize = 0;
    common.vint(header.type);
    common.vint(header.flags);
    if ((header.flags & hasExtraArea) != 0) {
        common.vint(header.extraSize);
    }
    if ((header.flags & hasDataArea) != 0) {
        common.vint(header.dataSize);
    }
    if (!common.ok() || header.extraSize > common.remaining()) {
        return HeaderRead::damaged;
    }
    header.fieldsAt = static_cast<size_t>(common.position() - header.bytes.data());
    header.dataOffset = bodyOffset + static_cast<int64_t>(size);
    if (!source.holds(header.dataOffset, header.dataSize)) {
        return HeaderRead::cut;
    }
    header.next = header.dataOffset + static_cast<int64_t>(header.dataSize);
    return HeaderRead::read;
}

Redirection redirectionOf(uint64_t type) {
    switch (type) {
        case 1:
            return Redirection::unixSymlink;
        case 2:
            return Redirection::windowsSymlink;
        case 3:
            return Redirection::junction;
        case 4:
            return Redirection::hardLink;
        case 5:
            return Redirection::fileCopy;
        default:
            return Redirection::unknown;
    }
}

bool parseRedirection(HeaderReader& record, Member& member) {
    uint64_t type = 0;
    uint64_t flags = 0;
    uint64_t nameSize = 0;
    record.vint(type);
    record.vint(flags);
    record.vint(nameSize);
    const uint8_t* name = record.take(nameSize);
    if (name == nullptr) {
        return false;
    }
    member.redirection = redirectionOf(type);
    member.redirectTarget.assign(reinterpret_cast<const char*>(name),
                                 static_cast<size_t>(nameSize));
    return true;
}

// The modification time of a time record, when it holds one.
void parseTimes(HeaderReader& record, Member& member) {
    uint64_t flags = 0;
    record.vint(flags);
    if ((flags & hasModificationTime) == 0) {
        return;
    }
    if ((flags & unixTimes) != 0) {
        uint32_t seconds = 0;
        if (record.u32(seconds)) {
            member.modified = seconds;
        }
        return;
    }
    uint64_t ticks = 0;
    if (record.u64(ticks)) {
        member.modified =
            static_cast<int64_t>(ticks / fileTimeTicksPerSecond) - fileTimeSecondsTo1970;
    }
}

// A hash of a kind not known here, or of a size its kind does not have, is passed over as an
// unknown record is, as the peers pass it over: the member keeps whatever other check it has. The
// record is read from a copy, so that one too short for its own fields is passed over too.
void parseHash(HeaderReader record, Member& member) {
    uint64_t kind = 0;
    if (record.vint(kind) && kind == blake2spHash && record.remaining() == member.blake2sp.size()) {
        std::memcpy(member.blake2sp.data(), record.take(member.blake2sp.size()),
                    member.blake2sp.size());
        member.hasBlake2sp = true;
        return;
    }
    member.unreadableHash = true;
}

// The records a file header's extra area holds. Version and owner records, and any record of a
// type not known here, are passed over.
bool parseExtraRecords(HeaderReader area, Member& member) {
    while (area.remaining() > 0) {
        uint64_t size = 0;
        if (!area.vint(size) || size == 0) {
            return false;
        }
        const uint8_t* bytes = area.take(size);
        if (bytes == nullptr) {
            return false;
        }
        HeaderReader record(bytes, static_cast<size_t>(size));
        uint64_t type = 0;
        record.vint(type);
        if (type == encryptionRecord) {
            member.encrypted = true;
        } else if (type == hashRecord) {
            parseHash(record, member);
        } else if (type == timeRecord) {
            parseTimes(record, member);
        } else if (type == redirectionRecord && !parseRedirection(record, member)) {
            return false;
        }
        if (!record.ok()) {
            return false;
        }
    }
    return true;
}

void applyCompression(uint64_t info, Member& member) {
    const uint64_t version = info & versionBits;
    member.unpackVersion = version == 0 ? unpackVersion50 : version == 1 ? unpackVersion70 : 0;
    member.method = static_cast<uint8_t>(storedMethod + (info >> methodShift & methodBits));
    member.stored = member.method == storedMethod;
    member.continuesStream = (info & solidBit) != 0;
    member.dictionarySize = smallestDictionary << (info >> dictionaryShift & dictionaryBits);
}

// A file header's fields and extra records. False when the header is too short for them, a record
// is damaged, or the name is empty or holds a zero byte.
bool parseFileHeader(const Header& header, Member& member) {
    HeaderReader fields = header.fields();
    uint64_t fileFlags = 0;
    uint64_t attributes = 0;
    uint64_t compression = 0;
    uint64_t host = 0;
    uint64_t nameSize = 0;
    fields.vint(fileFlags);
    fields.vint(member.unpackedSize);
    fields.vint(attributes);
    if ((fileFlags & hasUnixTime) != 0 && fields.u32(member.fileTime)) {
        member.modified = member.fileTime;
    }
    if ((fileFlags & hasCrc32) != 0) {
        fields.u32(member.crc);
    }
    fields.vint(compression);
    fields.vint(host);
    fields.vint(nameSize);
    const uint8_t* name = fields.take(nameSize);
    if (name == nullptr || nameSize == 0 || std::memchr(name, 0, nameSize) != nullptr) {
        return false;
    }
    member.name.assign(reinterpret_cast<const char*>(name), static_cast<size_t>(nameSize));
    member.format = Format::rar5;
    member.attributes = static_cast<uint32_t>(attributes);
    member.hostSystem = host == 0 ? hostWindows : host == 1 ? hostUnix : 0xFF;
    member.hasCrc = (fileFlags & hasCrc32) != 0;
    member.directory = (fileFlags & directoryEntry) != 0;
    // A size the packer did not know when it wrote the header cannot be checked against.
    member.split = (header.flags & (continuesFromVolume | continuesInVolume)) != 0 ||
                   (fileFlags & sizeUnknown) != 0;
    member.packedSize = header.dataSize;
    member.dataOffset = header.dataOffset;
    applyCompression(compression, member);
    return parseExtraRecords(header.extraArea(), member);
}

bool isRefusedMain(const Header& header, const char* archiveName, bool& solid) {
    HeaderReader fields = header.fields();
    uint64_t flags = 0;
    if (!fields.vint(flags)) {
        setLastError(ErrorCode::damaged, "%s: damaged main header", archiveName);
        return true;
    }
    if ((flags & (volumeArchive | hasVolumeNumber)) != 0) {
        setLastError(ErrorCode::unsupported, "%s: multi-volume archives are not read", archiveName);
        return true;
    }
    solid = (flags & solidArchive) != 0;
    return false;
}

// The first header must be the main header; an encryption header in its place hides the rest.
bool readMainHeader(const ByteSource& source, const char* archiveName, Header& header,
                    bool& solid) {
    const HeaderRead read = readHeader(source, sizeof rar5Marker, header);
    if (read != HeaderRead::read) {
        setLastError(read == HeaderRead::cut ? ErrorCode::truncated : ErrorCode::damaged,
                     "%s: damaged main header", archiveName);
        return false;
    }
    if (header.type == encryptionHeader) {
        setLastError(ErrorCode::encrypted, "%s: headers are encrypted", archiveName);
        return false;
    }
    if (header.type != mainHeader) {
        setLastError(ErrorCode::damaged, "%s: no main header", archiveName);
        return false;
    }
    return !isRefusedMain(header, archiveName, solid);
}

// The headers after the main header, up to where the listing stops. Every writer ends an archive
// with its end-of-archive header, so bytes that end before it are cut short.
ListingEnd listHeaders50(const ByteSource& source, Header& header, std::vector<Member>& members) {
    for (int64_t offset = header.next;; offset = header.next) {
        switch (readHeader(source, offset, header)) {
            case HeaderRead::read:
                break;
            case HeaderRead::cut:
                return ListingEnd::truncated;
            case HeaderRead::damaged:
                return ListingEnd::damaged;
        }
        if (header.type == endOfArchive) {
            return ListingEnd::clean;
        }
        if (header.type == fileHeader) {
            Member member;
            if (!parseFileHeader(header, member)) {
                return ListingEnd::damaged;
            }
            makeRoomForMembers(members, header.next, source.size());
            members.push_back(std::move(member));
        }
    }
}

}  // namespace

bool readBlocks50(const ByteSource& source, const std::string& name, Directory& directory) {
    const char* archiveName = name.c_str();
    std::vector<Member>& members = directory.members;
    bool& solid = directory.solid;
    uint8_t start[sizeof rar5Marker];
    if (!source.readAt(0, start, sizeof start) ||
        std::memcmp(start, rar5Marker, sizeof rar5Marker) != 0) {
        setLastError(ErrorCode::notAnArchive, "%s: not a RAR 5.0 archive", archiveName);
        return false;
    }
    Header header;
    if (!readMainHeader(source, archiveName, header, solid)) {
        return false;
    }
    directory.end = listHeaders50(source, header, members);
    if (members.empty()) {
        setLastError(codeOfEmptyListing(directory.end), "%s: no member could be listed",
                     archiveName);
        return false;
    }
    // Each member says whether it continues the stream; an archive with such a member is solid
    // whatever its main header says.
    for (const Member& member : members) {
        solid = solid || member.continuesStream;
    }
    return true;
}

}  // namespace rar
