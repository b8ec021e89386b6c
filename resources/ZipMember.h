#pragma once

#include <cstdint>
#include <functional>

#include "resources/Refusal.h"
#include "resources/ZipFileSystem.h"

class ByteSource;

// The central directory fields of one member that reading it needs.
struct ZipMemberInfo {
    uint16_t flags;
    uint16_t method;
    uint32_t crc;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint32_t localHeaderOffset;
};

ZipMemberInfo zipMemberInfo(const ZipEntry& entry);

constexpr uint16_t zipStoredMethod = 0;
constexpr uint16_t zipDeflatedMethod = 8;

// Room for a member's bytes, asked for once, when its packed bytes are known to be there; null
// when there is no memory for that many.
using ZipMemberRoom = std::function<uint8_t*(uint32_t size)>;

// The member's bytes into the room the caller gives: exactly its declared size, its CRC-32 the
// directory's. A refusal's words follow "ARCHIVE: MEMBER " in the reason.
Refusal extractZipMember(const ByteSource& archive, const ZipEntry& entry,
                         const ZipMemberRoom& room);

// Where a stored member's bytes start in the archive, for a reader that streams them rather than
// holding them whole; a failure when the member is not stored or cannot be read so.
Refusal storedZipMemberStart(const ByteSource& archive, const ZipEntry& entry, int64_t& start);
