#include "resources/ZipFileSystem.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "resources/AsciiCase.h"
#include "resources/ByteSource.h"
#include "resources/Crc32.h"
#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/FileErrorCode.h"
#include "resources/LittleEndian.h"
#include "resources/Paths.h"
#include "resources/Refusal.h"
#include "resources/Resources.h"

namespace {

constexpr uint32_t endRecordSignature = 0x06054B50;
// Archivers write this record after the directory once it holds more than 65535 members.
constexpr uint32_t zip64EndRecordSignature = 0x06064B50;
constexpr uint32_t directoryHeaderSignature = 0x02014B50;
constexpr uint32_t localHeaderSignature = 0x04034B50;
constexpr int endRecordSize = 22;
constexpr int localHeaderSize = 30;
constexpr int64_t largestEndRecordReach = endRecordSize + 65535;
constexpr int searchWindow = 1024;
constexpr size_t directoryChunk = 64 * 1024;
constexpr size_t longestName = 1023;
// Deflate cannot expand one input byte into more than 1032 output bytes (two one-bit codes per
// 258-byte match); a declared size beyond that is a lie the file cannot back.
constexpr uint64_t deflateMaxRatio = 1032;
constexpr uint32_t zip64Marker = 0xFFFFFFFF;
constexpr uint16_t encryptedFlag = 0x0001;
constexpr uint16_t storedMethod = 0;
constexpr uint16_t deflatedMethod = 8;

// What a failed extraction says after "ARCHIVE: MEMBER ", with its kind.
Refusal truncatedMember() {
    return {embers::ErrorCode::truncated, "is truncated"};
}
Refusal noLocalHeader() {
    return {embers::ErrorCode::damaged, "has no local header"};
}
Refusal unreadableMember() {
    return {embers::ErrorCode::io, "cannot be read"};
}
Refusal noMemoryForMember() {
    return {embers::ErrorCode::outOfMemory, "does not fit in memory"};
}

// The central directory fields this source uses.
struct MemberInfo {
    uint16_t flags;
    uint16_t method;
    uint32_t crc;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint32_t localHeaderOffset;
};

MemberInfo memberInfo(const uint8_t* header) {
    return {readLe16(header + 8),  readLe16(header + 10), readLe32(header + 16),
            readLe32(header + 20), readLe32(header + 24), readLe32(header + 42)};
}

std::string lookupKey(const std::string& request) {
    return asciiLowered(withSeparators(request, '/'));
}

// Reads the directory front to back: in place from an archive in memory, else through one buffer
// instead of a read per field.
class DirectoryReader {
  public:
    DirectoryReader(const ByteSource& source, int64_t offset) : archive(source), next(offset) {
        const auto rest = static_cast<size_t>(source.size() - offset);
        if (const uint8_t* bytes = source.view(offset, rest)) {
            start = bytes;
            end = bytes + rest;
            next = source.size();
        }
    }

    // False when fewer than count bytes are left.
    bool read(void* dest, size_t count) {
        auto* out = static_cast<uint8_t*>(dest);
        while (count > 0) {
            if (start == end && !refill()) {
                return false;
            }
            const size_t taken = std::min(count, static_cast<size_t>(end - start));
            std::memcpy(out, start, taken);
            out += taken;
            start += taken;
            count -= taken;
        }
        return true;
    }

    // Past the end is harmless: the next read simply finds nothing.
    void skip(size_t count) {
        const size_t buffered = std::min(count, static_cast<size_t>(end - start));
        start += buffered;
        next += static_cast<int64_t>(count - buffered);
    }

  private:
    bool refill() {
        if (next >= archive.size()) {
            return false;
        }
        const auto count =
            static_cast<size_t>(std::min<int64_t>(directoryChunk, archive.size() - next));
        buffer.resize(directoryChunk);
        if (!archive.readAt(next, buffer.data(), count)) {
            return false;
        }
        next += static_cast<int64_t>(count);
        start = buffer.data();
        end = start + count;
        return true;
    }

    const ByteSource& archive;
    // The archive offset of the first byte not yet buffered.
    int64_t next;
    std::vector<uint8_t> buffer;
    const uint8_t* start = nullptr;
    const uint8_t* end = nullptr;
};

// The offset of the end record nearest the end of the archive, or -1. Windows of 1024 bytes
// overlap by 22 so a record straddling two windows is seen whole in the lower one.
int64_t findEndRecord(const ByteSource& archive, uint8_t record[endRecordSize]) {
    const int64_t size = archive.size();
    const int64_t lowerLimit = size > largestEndRecordReach ? size - largestEndRecordReach : 0;
    uint8_t window[searchWindow];
    for (int64_t p = size; p > lowerLimit;) {
        p = p > searchWindow - endRecordSize ? p - (searchWindow - endRecordSize) : 0;
        const int n = static_cast<int>(std::min<int64_t>(searchWindow, size - p));
        if (!archive.readAt(p, window, static_cast<size_t>(n))) {
            return -1;
        }
        for (int offset = n - endRecordSize; offset >= 0; --offset) {
            if (readLe32(window + offset) == endRecordSignature) {
                std::memcpy(record, window + offset, endRecordSize);
                return p + offset;
            }
        }
    }
    return -1;
}

// The size of the local header with its name and extra field, or -1 when the header is not one.
int64_t localRecordSize(const uint8_t* local) {
    if (readLe32(local) != localHeaderSignature) {
        return -1;
    }
    return int64_t{localHeaderSize} + readLe16(local + 26) + readLe16(local + 28);
}

// Why no archive of ours can honour the member's sizes and flags, or the archive cannot back
// them; nothing refused when it can be extracted.
Refusal unextractableReason(const MemberInfo& info, int64_t archiveSize) {
    if ((info.flags & encryptedFlag) != 0) {
        return {embers::ErrorCode::encrypted, "is encrypted"};
    }
    if (info.compressedSize == zip64Marker || info.uncompressedSize == zip64Marker ||
        info.localHeaderOffset == zip64Marker) {
        return {embers::ErrorCode::unsupported, "needs ZIP64, which is not supported"};
    }
    if (info.uncompressedSize > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
        return {embers::ErrorCode::limit, "is too large to hold"};
    }
    if (info.compressedSize > archiveSize) {
        return truncatedMember();
    }
    switch (info.method) {
        case storedMethod:
            // A stored member shorter than its declared size would be padded with zeros.
            if (info.compressedSize != info.uncompressedSize) {
                return {embers::ErrorCode::damaged, "is stored with a packed size unlike its size"};
            }
            return {};
        case deflatedMethod:
            if (info.uncompressedSize > uint64_t{info.compressedSize} * deflateMaxRatio) {
                return {embers::ErrorCode::damaged,
                        "declares more bytes than its packed data can hold"};
            }
            return {};
        default:
            return {embers::ErrorCode::unsupported,
                    "uses a compression method other than stored and deflate"};
    }
}

using MallocBuffer = std::unique_ptr<uint8_t, decltype(&std::free)>;

MallocBuffer allocate(size_t size) {
    return MallocBuffer(static_cast<uint8_t*>(std::malloc(size)), &std::free);
}

MallocBuffer noBuffer() {
    return MallocBuffer(nullptr, &std::free);
}

// The member's buffer with one zero byte after it, which lets a text member serve as a
// zero-terminated string. Every byte before it is written by a sound extraction, so only the last
// needs clearing.
MallocBuffer allocateMember(uint32_t size) {
    MallocBuffer buffer = allocate(size_t{size} + 1);
    if (buffer) {
        buffer.get()[size] = 0;
    }
    return buffer;
}

// Where the member's data starts behind its local header, or -1 (with the reason) when the header
// is missing or the data runs past the archive.
int64_t memberDataStart(const ByteSource& archive, const MemberInfo& info, Refusal& why) {
    uint8_t local[localHeaderSize];
    const int64_t recordSize = archive.readAt(info.localHeaderOffset, local, localHeaderSize)
                                   ? localRecordSize(local)
                                   : -1;
    if (recordSize < 0) {
        why = noLocalHeader();
        return -1;
    }
    const int64_t start = info.localHeaderOffset + recordSize;
    if (!archive.holds(start, info.compressedSize)) {
        why = truncatedMember();
        return -1;
    }
    return start;
}

// Archivers write the local name as in the directory and a local extra field as long or a little
// longer (Info-ZIP's local timestamps carry two more times than the central ones).
constexpr int64_t localExtraSlack = 64;

// The packed bytes of a member of an archive file, in one block: one read brings the local header
// and the data together when the local name and extra field fit the room the directory's lengths
// leave, and the data is read again from its own start otherwise. The block then holds at least
// the packed size, so the second read fits it too. Null (with the reason) when the header or the
// data is missing.
MallocBuffer readPacked(const ByteSource& archive, const uint8_t* header, const MemberInfo& info,
                        const uint8_t*& packed, Refusal& why) {
    const int64_t room = std::min(localHeaderSize + readLe16(header + 28) + readLe16(header + 30) +
                                      localExtraSlack + int64_t{info.compressedSize},
                                  archive.size() - info.localHeaderOffset);
    if (room < localHeaderSize) {
        why = noLocalHeader();
        return noBuffer();
    }
    MallocBuffer block = allocate(static_cast<size_t>(room));
    if (!block || !archive.readAt(info.localHeaderOffset, block.get(), static_cast<size_t>(room))) {
        why = block ? unreadableMember() : noMemoryForMember();
        return noBuffer();
    }
    const int64_t recordSize = localRecordSize(block.get());
    if (recordSize < 0) {
        why = noLocalHeader();
        return noBuffer();
    }
    const int64_t start = info.localHeaderOffset + recordSize;
    if (!archive.holds(start, info.compressedSize)) {
        why = truncatedMember();
        return noBuffer();
    }
    if (recordSize + info.compressedSize <= room) {
        packed = block.get() + recordSize;
        return block;
    }
    if (!archive.readAt(start, block.get(), info.compressedSize)) {
        why = unreadableMember();
        return noBuffer();
    }
    packed = block.get();
    return block;
}

// One decompressor per thread, kept: it holds no state between calls, only its tables' room.
libdeflate_decompressor* inflater() {
    thread_local const std::unique_ptr<libdeflate_decompressor,
                                       decltype(&libdeflate_free_decompressor)>
        decompressor(libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    return decompressor.get();
}

// The whole packed stream in one call, into the member's buffer of exactly its declared size;
// with no room for the count written, anything but exactly that size is a failure. Nothing
// refused on success.
Refusal inflateInto(const uint8_t* packed, uint32_t packedSize, uint8_t* out, uint32_t size) {
    libdeflate_decompressor* decompressor = inflater();
    if (decompressor == nullptr) {
        return noMemoryForMember();
    }
    switch (libdeflate_deflate_decompress(decompressor, packed, packedSize, out, size, nullptr)) {
        case LIBDEFLATE_SUCCESS:
            return {};
        case LIBDEFLATE_SHORT_OUTPUT:
            return {embers::ErrorCode::damaged, "inflates to fewer bytes than it declares"};
        case LIBDEFLATE_INSUFFICIENT_SPACE:
            return {embers::ErrorCode::damaged, "inflates to more bytes than it declares"};
        default:
            return {embers::ErrorCode::damaged, "holds damaged deflate data"};
    }
}

// Straight into the member's buffer, once the data is known to lie within the archive.
MallocBuffer readStored(const ByteSource& archive, const MemberInfo& info, Refusal& why) {
    const int64_t start = memberDataStart(archive, info, why);
    if (start < 0) {
        return noBuffer();
    }
    MallocBuffer member = allocateMember(info.uncompressedSize);
    if (!member || !archive.readAt(start, member.get(), info.compressedSize)) {
        why = member ? unreadableMember() : noMemoryForMember();
        return noBuffer();
    }
    return member;
}

// An archive in memory is inflated from in place; from a file the member's buffer is allocated
// only once its packed bytes have all arrived.
MallocBuffer readDeflated(const ByteSource& archive, const uint8_t* header, const MemberInfo& info,
                          Refusal& why) {
    const uint8_t* packed = nullptr;
    MallocBuffer block = noBuffer();
    if (archive.view(info.localHeaderOffset, localHeaderSize) != nullptr) {
        const int64_t start = memberDataStart(archive, info, why);
        packed = start < 0 ? nullptr : archive.view(start, info.compressedSize);
    } else {
        block = readPacked(archive, header, info, packed, why);
    }
    if (packed == nullptr) {
        return noBuffer();
    }
    MallocBuffer member = allocateMember(info.uncompressedSize);
    if (!member) {
        why = noMemoryForMember();
        return noBuffer();
    }
    why = inflateInto(packed, info.compressedSize, member.get(), info.uncompressedSize);
    return why.refuses() ? noBuffer() : std::move(member);
}

// Damaged member data can still inflate cleanly, and stored data always "extracts"; only the
// checksum the archiver recorded tells sound bytes from damaged ones.
bool matchesCrc(const uint8_t* bytes, uint32_t size, uint32_t expected) {
    return crc32Of(bytes, size) == expected;
}

}  // namespace

uint32_t ZipEntry::crc() const {
    return memberInfo(header).crc;
}

uint32_t ZipEntry::uncompressedSize() const {
    return memberInfo(header).uncompressedSize;
}

ZipFileSystem::ZipFileSystem(const std::string& archiveName)
    : fileName(archiveName), broken(true), archive(openFileSource(archiveName.c_str())) {
    // errno is read before anything else can change it.
    start(archive == nullptr ? fileErrorCode(errno) : embers::ErrorCode::none);
}

ZipFileSystem::ZipFileSystem(const std::string& name, std::unique_ptr<ByteSource> source)
    : fileName(name), broken(true), archive(std::move(source)) {
    // No bytes at all: a null or unreadable FileData was handed over.
    start(embers::ErrorCode::invalidArgument);
}

void ZipFileSystem::start(embers::ErrorCode unopened) {
    if (archive == nullptr) {
        setLastError(unopened, "%s: cannot be opened", fileName.c_str());
        return;
    }
    broken = false;
    readDirectory();
    logMessage(LogStream::output, "Added zip source: %s\n", fileName.c_str());
}

ZipFileSystem::~ZipFileSystem() = default;

void ZipFileSystem::readDirectory() {
    const int64_t archiveSize = archive->size();
    uint8_t endRecord[endRecordSize];
    if (archiveSize < endRecordSize || findEndRecord(*archive, endRecord) < 0) {
        return;
    }
    const int64_t directoryOffset = readLe32(endRecord + 16);
    if (directoryOffset > archiveSize) {
        setLastError(embers::ErrorCode::damaged,
                     "%s: the central directory lies beyond the end of the archive",
                     fileName.c_str());
        broken = true;
        return;
    }
    ZipEntry entry;
    // The end record's entry count only sizes the containers, capped by what the archive can hold.
    const size_t expected = std::min<int64_t>(
        readLe16(endRecord + 10), (archiveSize - directoryOffset) / int64_t{sizeof entry.header});
    entries.reserve(expected);
    firstEntryByName.reserve(expected);
    DirectoryReader reader(*archive, directoryOffset);
    while (reader.read(entry.header, sizeof entry.header)) {
        const uint32_t signature = readLe32(entry.header);
        if (signature == endRecordSignature || signature == zip64EndRecordSignature) {
            return;
        }
        const size_t nameLength = readLe16(entry.header + 28);
        if (signature != directoryHeaderSignature || nameLength > longestName) {
            setLastError(embers::ErrorCode::damaged,
                         "%s: the central directory is broken at entry %zu (%s)", fileName.c_str(),
                         entries.size(),
                         signature != directoryHeaderSignature ? "no header signature"
                                                               : "a name of over 1023 bytes");
            broken = true;
            return;
        }
        entry.name.resize(nameLength);
        if (!reader.read(entry.name.data(), nameLength)) {
            return;
        }
        entry.name = asciiLowered(std::move(entry.name));
        firstEntryByName.emplace(entry.name, entries.size());
        entries.push_back(entry);
        reader.skip(size_t{readLe16(entry.header + 30)} + readLe16(entry.header + 32));
    }
}

FileData* ZipFileSystem::getFile(const std::string& name) {
    const auto found = firstEntryByName.find(lookupKey(name));
    if (found == firstEntryByName.end()) {
        setLastError(embers::ErrorCode::notFound, "%s: no member named %s", fileName.c_str(),
                     name.c_str());
        return nullptr;
    }
    return extract(entries[found->second], name);
}

FileData* ZipFileSystem::extract(const ZipEntry& entry, const std::string& request) const {
    const MemberInfo info = memberInfo(entry.header);
    Refusal why = unextractableReason(info, archive->size());
    MallocBuffer member = noBuffer();
    if (!why.refuses()) {
        member = info.method == storedMethod ? readStored(*archive, info, why)
                                             : readDeflated(*archive, entry.header, info, why);
    }
    if (member && !matchesCrc(member.get(), info.uncompressedSize, info.crc)) {
        why = {embers::ErrorCode::checksum, "fails its CRC check"};
        member.reset();
    }
    if (!member) {
        if (!why.refuses()) {
            why = unreadableMember();
        }
        setLastError(why.code, "%s: %s %s", fileName.c_str(), request.c_str(), why.words.c_str());
        return nullptr;
    }
    return new FileData(member.release(), static_cast<int>(info.uncompressedSize));
}

bool addZipSource(const char* archiveName) {
    return addFileSystem(new ZipFileSystem(archiveName != nullptr ? archiveName : ""));
}

bool addZipSource(const char* name, FileData* archive) {
    return addFileSystem(new ZipFileSystem(name != nullptr ? name : "", memorySource(archive)));
}
