#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "resources/rar/RarArchive.h"

class ByteSource;

namespace rar {

// The first eight bytes of every RAR 5.0 archive.
constexpr uint8_t rar5Marker[8] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};

// The members of the RAR 5.0 archive whose marker is at byte 0 of source, in archive order, up to
// the first header that cannot be read. Service headers (comments, quick-open data, recovery
// records, NTFS streams, ACLs) are passed over. solid tells whether the main header calls the
// archive solid. False, with the reason set under archiveName, when the archive is refused
// (encrypted headers, volumes, no main header first) or lists no member.
bool readRar5Members(const ByteSource& source, const char* archiveName,
                     std::vector<Member>& members, bool& solid);

}  // namespace rar
