/*
 * Serves the entries of a ZIP archive as a mount. Creation reads the central directory once and
 * refuses one that ended badly unless the options accept it; the constructor then files each name
 * under its index. The entries and their modified times are parallel lists, and that index picks
 * from both. File contents are fetched from the archive's bytes when asked for: stored entries
 * stream in place, others are unpacked whole through read.
 */
#include "resources/assets/ZipMount.h"

#include <utility>

#include "resources/ByteSource.h"
#include "resources/LittleEndian.h"
#include "resources/ZipDirectory.h"
#include "resources/ZipMember.h"
#include "resources/assets/DosTime.h"
#include "resources/assets/ReaderSource.h"

namespace embers::assets {

namespace {

// The host system "made by" names in a central header, and the one that keeps a Unix mode in the
// high half of the external attributes.
constexpr uint8_t unixHost = 3;
constexpr uint32_t fileTypeMask = 0xF000;
constexpr uint32_t symbolicLinkType = 0xA000;
// A link's target is a path: anything longer is no link this reader follows.
constexpr uint32_t longestLinkTarget = 4096;

// A name ending in either slash is a directory, whatever its attributes say. The empty test must
// come first, as back() needs a character.
EntryKind kindOf(const ZipEntry& entry) {
    if (!entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\')) {
        return EntryKind::directory;
    }
    // The attributes are the four bytes at 38 of the central header, with the mode in their high
    // half. A mode of 0xA1FF masks to 0xA000, a link; 0x81A4 masks to 0x8000, a file. Byte 5 is
    // the host, without which those bits cannot be read as a Unix mode.
    const uint32_t mode = readLe32(entry.header + 38) >> 16;
    return entry.header[5] == unixHost && (mode & fileTypeMask) == symbolicLinkType
               ? EntryKind::link
               : EntryKind::file;
}

std::string methodName(uint16_t method) {
    switch (method) {
        case zipStoredMethod:
            return "stored";
        case zipDeflatedMethod:
            return "deflate";
        default:
            return "method " + std::to_string(method);
    }
}

// Why a directory that ended as it did is refused, and as what; none when it is sound.
std::optional<Error> refusal(const ZipDirectory& directory, const std::string& name) {
    // The count of entries read before the stop doubles as the zero-based index of the bad one:
    // after 5 good entries, the damage is at entry 5.
    const std::string entries = std::to_string(directory.entries.size());
    switch (directory.end) {
        case ZipDirectoryEnd::complete:
            return std::nullopt;
        case ZipDirectoryEnd::noEndRecord:
            return Error{ErrorCode::truncated,
                         name + ": truncated: no end of central directory record"};
        case ZipDirectoryEnd::outside:
            return Error{ErrorCode::damaged,
                         name + ": the central directory lies beyond the end of the archive"};
        case ZipDirectoryEnd::cut:
            return Error{
                ErrorCode::truncated,
                name + ": the central directory is cut short after " + entries + " entries"};
        case ZipDirectoryEnd::missingSignature:
            return Error{ErrorCode::damaged, name + ": the central directory is damaged at entry " +
                                                 entries + " (no header signature)"};
        case ZipDirectoryEnd::longName:
            return Error{ErrorCode::damaged, name + ": the central directory is damaged at entry " +
                                                 entries + " (a name of over 1023 bytes)"};
        case ZipDirectoryEnd::miscounted:
            return Error{ErrorCode::damaged, name + ": the central directory holds " + entries +
                                                 " entries where its end record counts " +
                                                 std::to_string(directory.counted)};
    }
    return std::nullopt;
}

// The refusal's words continue a sentence that begins with the member's shown name.
Error failed(const std::string& shown, const Refusal& refusal) {
    return Error{refusal.code, shown + " " + refusal.words};
}

}  // namespace

Result<std::shared_ptr<Mount>> ZipMount::create(std::shared_ptr<const ByteSource> archive,
                                                const std::string& name,
                                                const MountOptions& options) {
    ZipDirectory directory = readZipDirectory(*archive, true);
    // When the options accept a refused directory, the mount holds just the entries read before
    // the stop, possibly none.
    if (std::optional<Error> refused = refusal(directory, name);
        refused && !options.acceptDamaged) {
        return *refused;
    }
    // Made by make_shared because open needs shared_from_this. The archive is moved only now,
    // after the directory has been read from it.
    return std::shared_ptr<Mount>(std::make_shared<ZipMount>(
        std::move(archive), name, std::move(directory.entries), std::move(directory.modified)));
}

ZipMount::ZipMount(std::shared_ptr<const ByteSource> archive, const std::string& name,
                   std::vector<ZipEntry> members, std::vector<std::optional<int64_t>> modified)
    : ArchiveMount(name),
      bytes(std::move(archive)),
      entries(std::move(members)),
      modifiedTimes(std::move(modified)) {
    names().reserve(entries.size());
    // The index must stay the entry's place in entries, since it comes back as the member number
    // in the calls below.
    for (size_t i = 0; i < entries.size(); ++i) {
        names().add(entries[i].name, kindOf(entries[i]), i);
    }
    names().finish();
}

ArchiveMount::MemberFacts ZipMount::factsOf(size_t member) const {
    const ZipEntry& entry = entries[member];
    const ZipMemberInfo info = zipMemberInfo(entry);
    MemberFacts facts;
    facts.kind = kindOf(entry);
    facts.size = info.uncompressedSize;
    facts.packedSize = info.compressedSize;
    facts.method = methodName(info.method);
    facts.checksum = ChecksumKind::crc32;
    // A time that came with the directory wins. Otherwise the header's DOS time at 12 and date at
    // 14 serve, which have no zone and step by two seconds.
    facts.modified = modifiedTimes[member]
                         ? modifiedTimes[member]
                         : dosTime(readLe16(entry.header + 12), readLe16(entry.header + 14));
    return facts;
}

const std::string& ZipMount::storedName(size_t member) const {
    return entries[member].name;
}

Result<std::string> ZipMount::linkTarget(size_t member) const {
    // Tested on the declared size before anything is unpacked, so the string below stays small. A
    // size of 4096 passes, 4097 is refused.
    if (entries[member].uncompressedSize() > longestLinkTarget) {
        return Error{ErrorCode::limit, shown(member) + " is a link to a path too long to follow"};
    }
    std::string target;
    // The extractor asks for memory through the callback once it knows the size, and writes
    // straight into the string.
    const Refusal failure = extractZipMember(*bytes, entries[member], [&target](uint32_t size) {
        target.resize(size);
        return reinterpret_cast<uint8_t*>(target.data());
    });
    if (failure.refuses()) {
        return failed(shown(member), failure);
    }
    return target;
}

Result<Bytes> ZipMount::read(const MountEntry& file) const {
    Bytes member;
    const Refusal failure =
        extractZipMember(*bytes, entries[file.member], [&member](uint32_t size) {
            // A real pointer for an empty member too: null means no memory.
            member.reserve(1);
            // Resizing may move the buffer, so the pointer is taken after it.
            member.resize(size);
            return member.data();
        });
    if (failure.refuses()) {
        return failed(shown(file.member), failure);
    }
    return member;
}

Result<Reader> ZipMount::open(const MountEntry& file) const {
    const ZipEntry& entry = entries[file.member];
    const ZipMemberInfo info = zipMemberInfo(entry);
    // Methods other than stored are not judged here: read runs at the Reader's first read, and a
    // refusal comes out then. The closure shares ownership of the mount and copies the entry, so
    // both last until decoding is done.
    if (info.method != zipStoredMethod) {
        auto self = std::static_pointer_cast<const ZipMount>(shared_from_this());
        return Reader(decodedSource(info.uncompressedSize, shown(file.member),
                                    [self, file] { return self->read(file); }));
    }
    // The data begins after a local header of varying length, so its start has to be looked up in
    // the archive. A refusal here fails the open itself.
    int64_t start = 0;
    const Refusal failure = storedZipMemberStart(*bytes, entry, start);
    if (failure.refuses()) {
        return failed(shown(file.member), failure);
    }
    // The source shares the archive's bytes and needs nothing else of the mount, so the Reader can
    // outlive it.
    return Reader(
        streamedSource(bytes, start, info.uncompressedSize, shown(file.member), info.crc));
}

}  // namespace embers::assets
