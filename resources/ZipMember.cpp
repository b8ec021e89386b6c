#include "resources/ZipMember.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>

#include "resources/ByteSource.h"
#include "resources/Crc32.h"
#include "resources/LittleEndian.h"

namespace {

using embers::ErrorCode;

constexpr uint32_t localHeaderSignature = 0x04034B50;
constexpr int localHeaderSize = 30;
// Deflate cannot expand one input byte into more than 1032 output bytes (two one-bit codes per
// 258-byte match); a declared size beyond that is a lie the file cannot back.
constexpr uint64_t deflateMaxRatio = 1032;
constexpr uint32_t zip64Marker = 0xFFFFFFFF;
constexpr uint16_t encryptedFlag = 0x0001;

Refusal truncated() {
    return {ErrorCode::truncated, "is truncated"};
}
Refusal noLocalHeader() {
    return {ErrorCode::damaged, "has no local header"};
}
Refusal unreadable() {
    return {ErrorCode::io, "cannot be read"};
}
Refusal noMemory() {
    return {ErrorCode::outOfMemory, "does not fit in memory"};
}

// The size of the local header with its name and extra field, or -1 when the header is not one.
int64_t localRecordSize(const uint8_t* local) {
    if (readLe32(local) != localHeaderSignature) {
        return -1;
    }
    return int64_t{localHeaderSize} + readLe16(local + 26) + readLe16(local + 28);
}

// Why no archive of ours can honour the member's sizes and flags, or the archive cannot back
// them.
Refusal unextractable(const ZipMemberInfo& info, int64_t archiveSize) {
    if ((info.flags & encryptedFlag) != 0) {
        return {ErrorCode::encrypted, "is encrypted"};
    }
    if (info.compressedSize == zip64Marker || info.uncompressedSize == zip64Marker ||
        info.localHeaderOffset == zip64Marker) {
        return {ErrorCode::unsupported, "needs ZIP64, which is not supported"};
    }
    if (info.uncompressedSize > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
        return {ErrorCode::limit, "is too large to hold"};
    }
    if (info.compressedSize > archiveSize) {
        return truncated();
    }
    switch (info.method) {
        case zipStoredMethod:
            // A stored member shorter than its declared size would be padded with zeros.
            if (info.compressedSize != info.uncompressedSize) {
                return {ErrorCode::damaged, "is stored with a packed size unlike its size"};
            }
            return {};
        case zipDeflatedMethod:
            if (info.uncompressedSize > uint64_t{info.compressedSize} * deflateMaxRatio) {
                return {ErrorCode::damaged, "declares more bytes than its packed data can hold"};
            }
            return {};
        default:
            return {ErrorCode::unsupported,
                    "uses a compression method other than stored and deflate"};
    }
}

using MallocBuffer = std::unique_ptr<uint8_t, decltype(&std::free)>;

MallocBuffer noBuffer() {
    return MallocBuffer(nullptr, &std::free);
}

// Where the member's data starts behind its local header, or -1 (with the failure) when the
// header is missing or the data runs past the archive.
int64_t memberDataStart(const ByteSource& archive, const ZipMemberInfo& info, Refusal& failure) {
    uint8_t local[localHeaderSize];
    const int64_t recordSize = archive.readAt(info.localHeaderOffset, local, localHeaderSize)
                                   ? localRecordSize(local)
                                   : -1;
    if (recordSize < 0) {
        failure = noLocalHeader();
        return -1;
    }
    const int64_t start = info.localHeaderOffset + recordSize;
    if (!archive.holds(start, info.compressedSize)) {
        failure = truncated();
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
// the packed size, so the second read fits it too. Null (with the failure) when the header or the
// data is missing.
MallocBuffer readPacked(const ByteSource& archive, const uint8_t* header, const ZipMemberInfo& info,
                        const uint8_t*& packed, Refusal& failure) {
    const int64_t room = std::min(localHeaderSize + readLe16(header + 28) + readLe16(header + 30) +
                                      localExtraSlack + int64_t{info.compressedSize},
                                  archive.size() - info.localHeaderOffset);
    if (room < localHeaderSize) {
        failure = noLocalHeader();
        return noBuffer();
    }
    MallocBuffer block(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(room))), &std::free);
    if (!block || !archive.readAt(info.localHeaderOffset, block.get(), static_cast<size_t>(room))) {
        failure = block ? unreadable() : noMemory();
        return noBuffer();
    }
    const int64_t recordSize = localRecordSize(block.get());
    if (recordSize < 0) {
        failure = noLocalHeader();
        return noBuffer();
    }
    const int64_t start = info.localHeaderOffset + recordSize;
    if (!archive.holds(start, info.compressedSize)) {
        failure = truncated();
        return noBuffer();
    }
    if (recordSize + info.compressedSize <= room) {
        packed = block.get() + recordSize;
        return block;
    }
    if (!archive.readAt(start, block.get(), info.compressedSize)) {
        failure = unreadable();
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

// The whole packed stream in one call, into the member's room of exactly its declared size; with
// no room for the count written, anything but exactly that size is a failure.
Refusal inflateInto(const uint8_t* packed, uint32_t packedSize, uint8_t* out, uint32_t size) {
    libdeflate_decompressor* decompressor = inflater();
    if (decompressor == nullptr) {
        return noMemory();
    }
    switch (libdeflate_deflate_decompress(decompressor, packed, packedSize, out, size, nullptr)) {
        case LIBDEFLATE_SUCCESS:
            return {};
        case LIBDEFLATE_SHORT_OUTPUT:
            return {ErrorCode::damaged, "inflates to fewer bytes than it declares"};
        case LIBDEFLATE_INSUFFICIENT_SPACE:
            return {ErrorCode::damaged, "inflates to more bytes than it declares"};
        default:
            return {ErrorCode::damaged, "holds damaged deflate data"};
    }
}

// Straight into the member's room, once the data is known to lie within the archive.
Refusal readStored(const ByteSource& archive, const ZipMemberInfo& info, const ZipMemberRoom& room,
                   uint8_t*& member) {
    Refusal failure;
    const int64_t start = memberDataStart(archive, info, failure);
    if (start < 0) {
        return failure;
    }
    member = room(info.uncompressedSize);
    if (member == nullptr) {
        return noMemory();
    }
    return archive.readAt(start, member, info.compressedSize) ? Refusal() : unreadable();
}

// An archive in memory is inflated from in place; from a file the member's room is asked for
// only once its packed bytes have all arrived.
Refusal readDeflated(const ByteSource& archive, const uint8_t* header, const ZipMemberInfo& info,
                     const ZipMemberRoom& room, uint8_t*& member) {
    Refusal failure;
    const uint8_t* packed = nullptr;
    MallocBuffer block = noBuffer();
    if (archive.view(info.localHeaderOffset, localHeaderSize) != nullptr) {
        const int64_t start = memberDataStart(archive, info, failure);
        packed = start < 0 ? nullptr : archive.view(start, info.compressedSize);
    } else {
        block = readPacked(archive, header, info, packed, failure);
    }
    if (packed == nullptr) {
        return failure.refuses() ? failure : unreadable();
    }
    member = room(info.uncompressedSize);
    if (member == nullptr) {
        return noMemory();
    }
    return inflateInto(packed, info.compressedSize, member, info.uncompressedSize);
}

}  // namespace

ZipMemberInfo zipMemberInfo(const ZipEntry& entry) {
    const uint8_t* header = entry.header;
    return {readLe16(header + 8),  readLe16(header + 10), readLe32(header + 16),
            readLe32(header + 20), readLe32(header + 24), readLe32(header + 42)};
}

Refusal extractZipMember(const ByteSource& archive, const ZipEntry& entry,
                         const ZipMemberRoom& room) {
    const ZipMemberInfo info = zipMemberInfo(entry);
    Refusal failure = unextractable(info, archive.size());
    if (failure.refuses()) {
        return failure;
    }
    uint8_t* member = nullptr;
    failure = info.method == zipStoredMethod
                  ? readStored(archive, info, room, member)
                  : readDeflated(archive, entry.header, info, room, member);
    // Damaged member data can still inflate cleanly, and stored data always "extracts"; only the
    // checksum the archiver recorded tells sound bytes from damaged ones.
    if (!failure.refuses() && crc32Of(member, info.uncompressedSize) != info.crc) {
        return {ErrorCode::checksum, "fails its CRC check"};
    }
    return failure;
}

Refusal storedZipMemberStart(const ByteSource& archive, const ZipEntry& entry, int64_t& start) {
    const ZipMemberInfo info = zipMemberInfo(entry);
    Refusal failure = unextractable(info, archive.size());
    if (failure.refuses()) {
        return failure;
    }
    if (info.method != zipStoredMethod) {
        return {ErrorCode::invalidArgument, "is not stored"};
    }
    start = memberDataStart(archive, info, failure);
    return failure;
}
