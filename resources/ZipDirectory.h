#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "resources/ZipFileSystem.h"

class ByteSource;

// Where the reading of a central directory stopped. The ZIP source and the ZIP mount read the
// same directory and judge these differently: the source keeps what it always did, the mount is
// strict.
enum class ZipDirectoryEnd : uint8_t {
    // At an end record after the entries.
    complete,
    // No end record in the archive's last 64 KiB: no ZIP archive, or one cut short.
    noEndRecord,
    // The end record places the directory beyond the end of the archive.
    outside,
    // The bytes end before an end record follows the entries: an entry runs past the end.
    cut,
    // An entry without its header signature.
    missingSignature,
    // An entry with a name of over 1023 bytes.
    longName,
    // Complete, but with another number of entries than the end record counts.
    miscounted,
};

struct ZipDirectory {
    // In directory order, names as stored.
    std::vector<ZipEntry> entries;
    // For each entry, its modification time from an extended timestamp field when asked for and
    // present, in seconds since 1970.
    std::vector<std::optional<int64_t>> modified;
    ZipDirectoryEnd end = ZipDirectoryEnd::complete;
    // The end record's count of entries, for a reason that says how many were expected.
    uint32_t counted = 0;
};

// The offset of the end record nearest the end of the archive, its 22 bytes copied to record;
// -1 when there is none.
int64_t findZipEndRecord(const ByteSource& archive, uint8_t record[22]);

// Does the archive start with a local header, as every archive an archiver writes does.
bool startsWithZipLocalHeader(const ByteSource& archive);

// Reads the central directory up to where it ends or breaks, keeping the entries before. With
// withTimes each entry's extended timestamp is read too (the source never needs it).
ZipDirectory readZipDirectory(const ByteSource& archive, bool withTimes);
