#include "resources/ZipDirectory.h"

#include <algorithm>
#include <cstring>

#include "resources/ByteSource.h"
#include "resources/LittleEndian.h"

namespace {

constexpr uint32_t endRecordSignature = 0x06054B50;
// Archivers write this record after the directory once it holds more than 65535 members.
constexpr uint32_t zip64EndRecordSignature = 0x06064B50;
constexpr uint32_t directoryHeaderSignature = 0x02014B50;
constexpr uint32_t localHeaderSignature = 0x04034B50;
constexpr int endRecordSize = 22;
constexpr int64_t largestEndRecordReach = endRecordSize + 65535;
constexpr int searchWindow = 1024;
constexpr size_t directoryChunk = 64 * 1024;
constexpr size_t longestName = 1023;
// A count the end record cannot hold, which ZIP64 archives leave there.
constexpr uint16_t zip64Count = 0xFFFF;
// Info-ZIP's extended timestamp: a flags byte, then the modification time when bit 0 is set.
constexpr uint16_t extendedTimestampId = 0x5455;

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

    // The number of bytes copied: fewer than count only where the archive ends.
    size_t read(void* dest, size_t count) {
        auto* out = static_cast<uint8_t*>(dest);
        size_t copied = 0;
        while (copied < count) {
            if (start == end && !refill()) {
                break;
            }
            const size_t taken = std::min(count - copied, static_cast<size_t>(end - start));
            std::memcpy(out + copied, start, taken);
            start += taken;
            copied += taken;
        }
        return copied;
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

// The modification time an extra field's extended timestamp gives, if it has one.
std::optional<int64_t> extendedTimestamp(const std::vector<uint8_t>& extra) {
    for (size_t at = 0; at + 4 <= extra.size();) {
        const uint16_t id = readLe16(extra.data() + at);
        const size_t size = readLe16(extra.data() + at + 2);
        at += 4;
        if (at + size > extra.size()) {
            break;
        }
        if (id == extendedTimestampId && size >= 5 && (extra[at] & 1) != 0) {
            return static_cast<int32_t>(readLe32(extra.data() + at + 1));
        }
        at += size;
    }
    return std::nullopt;
}

}  // namespace

// Windows of 1024 bytes overlap by 22 so a record straddling two windows is seen whole in the
// lower one.
int64_t findZipEndRecord(const ByteSource& archive, uint8_t record[endRecordSize]) {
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

bool startsWithZipLocalHeader(const ByteSource& archive) {
    uint8_t signature[4];
    return archive.readAt(0, signature, sizeof signature) &&
           readLe32(signature) == localHeaderSignature;
}

ZipDirectory readZipDirectory(const ByteSource& archive, bool withTimes) {
    ZipDirectory directory;
    const int64_t archiveSize = archive.size();
    uint8_t endRecord[endRecordSize];
    if (archiveSize < endRecordSize || findZipEndRecord(archive, endRecord) < 0) {
        directory.end = ZipDirectoryEnd::noEndRecord;
        return directory;
    }
    directory.counted = readLe16(endRecord + 10);
    const int64_t directoryOffset = readLe32(endRecord + 16);
    if (directoryOffset > archiveSize) {
        directory.end = ZipDirectoryEnd::outside;
        return directory;
    }
    ZipEntry entry;
    // The end record's entry count only sizes the containers, capped by what the archive can hold.
    directory.entries.reserve(std::min<int64_t>(
        directory.counted, (archiveSize - directoryOffset) / int64_t{sizeof entry.header}));
    std::vector<uint8_t> extra;
    DirectoryReader reader(archive, directoryOffset);
    for (;;) {
        const size_t got = reader.read(entry.header, sizeof entry.header);
        const uint32_t signature = got >= 4 ? readLe32(entry.header) : 0;
        // The end record is shorter than a directory header, so it may be all that is left.
        if (signature == endRecordSignature || signature == zip64EndRecordSignature) {
            break;
        }
        if (got < sizeof entry.header) {
            directory.end = ZipDirectoryEnd::cut;
            return directory;
        }
        const size_t nameLength = readLe16(entry.header + 28);
        if (signature != directoryHeaderSignature) {
            directory.end = ZipDirectoryEnd::missingSignature;
            return directory;
        }
        if (nameLength > longestName) {
            directory.end = ZipDirectoryEnd::longName;
            return directory;
        }
        entry.name.resize(nameLength);
        const size_t extraLength = readLe16(entry.header + 30);
        extra.resize(withTimes ? extraLength : 0);
        if (reader.read(entry.name.data(), nameLength) < nameLength ||
            reader.read(extra.data(), extra.size()) < extra.size()) {
            directory.end = ZipDirectoryEnd::cut;
            return directory;
        }
        directory.entries.push_back(entry);
        if (withTimes) {
            directory.modified.push_back(extendedTimestamp(extra));
        }
        reader.skip((withTimes ? 0 : extraLength) + readLe16(entry.header + 32));
    }
    const bool countsAgree =
        directory.counted == zip64Count || directory.counted == directory.entries.size();
    directory.end = countsAgree ? ZipDirectoryEnd::complete : ZipDirectoryEnd::miscounted;
    return directory;
}
