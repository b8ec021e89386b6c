#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "resources/rar/RarArchive.h"

class ByteSource;

namespace rar {

// The first eight bytes of every RAR 5.0 archive.
constexpr uint8_t rar5Marker[8] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};

// Reads the headers of a RAR 5.0 archive (marker "Rar!" 1A 07 01 00 at byte 0): its members in
// archive order, up to the first header that cannot be read. Service headers (comments, quick-open
// data, recovery records, NTFS streams, ACLs) are passed over. False, with the reason set under
// name, when the archive is refused (encrypted headers, volumes, no main header first) or lists no
// member.
bool readBlocks50(const ByteSource& source, const std::string& name, Directory& directory);

}  // namespace rar
