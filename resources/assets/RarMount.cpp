/*
 * Serves the members of a RAR archive as a mount. Creation opens the archive, turns a listing that
 * stopped early into an Error unless the options accept it, and then builds the mount, whose
 * constructor files each member's name under its index. That index ties the rest together: facts,
 * stored names, link targets, reads and opens all look it up in the same member list. Opening a
 * file either streams a stored member straight from the archive's bytes or defers to a whole read
 * through the mount's one extractor.
 */
#include "resources/assets/RarMount.h"

#include <optional>
#include <utility>

#include "resources/Errors.h"
#include "resources/assets/DosTime.h"
#include "resources/assets/ReaderSource.h"
#include "resources/rar/Extractor.h"
#include "resources/rar/RarArchive.h"

namespace embers::assets {

namespace {

// The directory test comes first, so a directory stays one whatever its redirection says. A link
// without a redirection record is caught in the default case; linkTarget later refuses that form.
EntryKind kindOf(const rar::Member& member) {
    if (member.isDirectory()) {
        return EntryKind::directory;
    }
    switch (member.redirection) {
        case rar::Redirection::unixSymlink:
        case rar::Redirection::windowsSymlink:
        case rar::Redirection::junction:
            return EntryKind::link;
        default:
            // A hard link or a file copy stands for the bytes of the member it names.
            return member.isSymbolicLink() ? EntryKind::link : EntryKind::file;
    }
}

// Stored is asked first, because a stored member's unpack version says nothing about how its bytes
// were packed. A version without a case keeps its number: 40 gives "rar version 40".
std::string methodName(const rar::Member& member) {
    if (member.isStored()) {
        return "stored";
    }
    switch (member.unpackVersion) {
        case 15:
            return "rar 1.5";
        case 20:
        case 26:
            return "rar 2.0";
        case 29:
        case 36:
            return "rar 2.9";
        case rar::unpackVersion50:
            return "rar 5.0";
        case rar::unpackVersion70:
            return "rar 7.0";
        default:
            return "rar version " + std::to_string(member.unpackVersion);
    }
}

ChecksumKind checksumOf(const rar::Member& member) {
    if (member.hasCrc) {
        return member.hasBlake2sp ? ChecksumKind::crc32AndBlake2sp : ChecksumKind::crc32;
    }
    return member.hasBlake2sp ? ChecksumKind::blake2sp : ChecksumKind::none;
}

// The 2.x format keeps a DOS date and time, without a zone (taken as UTC); the 5.0 format a Unix
// time, when the packer wrote one.
std::optional<int64_t> modifiedTime(const rar::Member& member) {
    // Empty when the member carries no time, and passed on as such.
    if (member.format == rar::Format::rar5) {
        return member.modified;
    }
    // The cast keeps the low 16 bits, the time, and the shift brings down the high 16, the date:
    // 0x5A216000 gives 0x6000 and 0x5A21.
    return dosTime(static_cast<uint16_t>(member.fileTime),
                   static_cast<uint16_t>(member.fileTime >> 16));
}

std::string membersCounted(size_t count) {
    return std::to_string(count) + (count == 1 ? " member" : " members");
}

// Why a listing that stopped as it did is refused, and as what; none when it ended cleanly.
std::optional<Error> refusal(const rar::Archive& archive) {
    // The member count in each reason is the number listed before the stop, which is also what the
    // mount holds if the options accept the archive.
    const std::string& name = archive.name();
    const std::string listed = membersCounted(archive.members().size());
    switch (archive.listingEnd()) {
        case rar::ListingEnd::clean:
            return std::nullopt;
        case rar::ListingEnd::truncated:
            return Error{ErrorCode::truncated,
                         name + ": truncated after " + listed +
                             ": a header or a member's data runs past the end of the archive"};
        case rar::ListingEnd::damaged:
            return Error{ErrorCode::damaged,
                         name + ": damaged after " + listed +
                             ": a header fails its CRC check or holds fields no writer makes"};
        case rar::ListingEnd::unreadBlock:
            return Error{ErrorCode::unsupported,
                         name + ": a block after " + listed +
                             " is of a kind this reader does not read, and may hide more members"};
    }
    // Reached only by a value without a case above, which then counts as clean; a new ListingEnd
    // needs its own case.
    return std::nullopt;
}

// The reason the last failure left, as an Error; a failure that left no code is a damaged one.
Error lastFailure() {
    // The code and text are read from where the failing call left them, so call this straight
    // after the failure, before another call can record its own.
    const ErrorCode code = getLastErrorCode();
    return Error{code == ErrorCode::none ? ErrorCode::damaged : code, getLastError()};
}

}  // namespace

Result<std::shared_ptr<Mount>> RarMount::create(std::shared_ptr<const ByteSource> archive,
                                                const std::string& name,
                                                const MountOptions& options) {
    auto opened = std::make_unique<rar::Archive>();
    // A failed open is refused whatever the options say; acceptDamaged only forgives a listing
    // that stopped early.
    if (!opened->open(std::move(archive), name)) {
        return lastFailure();
    }
    if (std::optional<Error> refused = refusal(*opened); refused && !options.acceptDamaged) {
        return *refused;
    }
    // The mount must be owned by a shared_ptr, since open calls shared_from_this.
    return std::shared_ptr<Mount>(std::make_shared<RarMount>(std::move(opened), options));
}

// The order of initialisation matters: the base reads the name before opened is moved from, and
// archive is set before the extractor that is built on it. Destruction runs the other way, so the
// extractor goes first.
RarMount::RarMount(std::unique_ptr<rar::Archive> opened, const MountOptions& options)
    : ArchiveMount(opened->name()),
      archive(std::move(opened)),
      extractor(
          std::make_unique<rar::Extractor>(*archive, options.cacheLimit, options.spillLimit)) {
    extractor->setRetainedWindow(options.retainedWindow);
    extractor->setWindowLimit(options.windowLimit);
    const std::vector<rar::Member>& members = archive->members();
    names().reserve(members.size());
    // The index given with each name is the member number the other methods take, so it must stay
    // the position in the archive's list. finish comes after the last add.
    for (size_t i = 0; i < members.size(); ++i) {
        names().add(members[i].name, kindOf(members[i]), i);
    }
    names().finish();
}

// Defined here because the header only declares Archive and Extractor, and unique_ptr needs the
// whole types to delete them.
RarMount::~RarMount() = default;

MountKind RarMount::kind() const {
    // The first member's format speaks for the whole archive. With no members there is nothing to
    // ask, and the answer is rar.
    return !archive->members().empty() && archive->members()[0].format == rar::Format::rar5
               ? MountKind::rar5
               : MountKind::rar;
}

ArchiveMount::MemberFacts RarMount::factsOf(size_t member) const {
    const rar::Member& stored = archive->members()[member];
    MemberFacts facts;
    facts.kind = kindOf(stored);
    facts.size = stored.unpackedSize;
    facts.packedSize = stored.packedSize;
    facts.method = methodName(stored);
    facts.checksum = checksumOf(stored);
    facts.modified = modifiedTime(stored);
    return facts;
}

const std::string& RarMount::storedName(size_t member) const {
    return archive->members()[member].name;
}

Result<std::string> RarMount::linkTarget(size_t member) const {
    const rar::Member& link = archive->members()[member];
    if (link.redirection == rar::Redirection::none) {
        // The 2.x format keeps a link's target as its packed bytes, which the extractor does not
        // hand out.
        return Error{
            ErrorCode::unsupported,
            shown(member) + " is a symbolic link of the 2.x format, which is not followed"};
    }
    return link.redirectTarget;
}

// The extractor fills a buffer made for the member's unpacked size, and the bytes are then copied
// out. A failure is reported through lastFailure at once.
Result<Bytes> RarMount::read(const MountEntry& file) const {
    rar::OutputBuffer out(archive->members()[file.member].unpackedSize);
    if (!extractor->extract(file.member, out)) {
        return lastFailure();
    }
    return Bytes(out.data(), out.data() + out.size());
}

Result<Reader> RarMount::open(const MountEntry& file) const {
    const rar::Member& member = archive->members()[file.member];
    // A stored member's packed bytes are its bytes; only its CRC-32 can be checked on the way, a
    // BLAKE2sp hash needs them whole.
    if (member.isStored() && rar::isExtractable(member) &&
        archive->bytes()->holds(member.dataOffset, member.packedSize)) {
        const std::optional<uint32_t> crc =
            member.hasCrc ? std::optional<uint32_t>(member.crc) : std::nullopt;
        return Reader(streamedSource(archive->bytes(), member.dataOffset, member.unpackedSize,
                                     shown(file.member), crc));
    }
    // The decoder holds the mount by shared_ptr and the entry by value, so it still works after
    // the caller has dropped both.
    auto self = std::static_pointer_cast<const RarMount>(shared_from_this());
    return Reader(
        decodedSource(file.size, shown(file.member), [self, file] { return self->read(file); }));
}

}  // namespace embers::assets
