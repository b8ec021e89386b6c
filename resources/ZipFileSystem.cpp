#include "resources/ZipFileSystem.h"

// The stream fields take const input.
#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "resources/FileData.h"
#include "resources/LittleEndian.h"
#include "resources/Paths.h"
#include "resources/PlatformFile.h"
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
constexpr size_t longestName = 1023;
// Deflate cannot expand one input byte into more than 1032 output bytes (two one-bit codes per
// 258-byte match); a declared size beyond that is a lie the file cannot back.
constexpr uint64_t deflateMaxRatio = 1032;
constexpr uint32_t zip64Marker = 0xFFFFFFFF;
constexpr uint16_t encryptedFlag = 0x0001;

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

void lowerAscii(std::string& name) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

std::string lookupKey(const std::string& request) {
    std::string key = withSeparators(request, '/');
    lowerAscii(key);
    return key;
}

bool seekTo(int handle, int64_t offset) {
    return _lseek(handle, offset, SEEK_SET) == offset;
}

// Reads the directory front to back through one buffer instead of a call per field.
class SequentialReader {
  public:
    explicit SequentialReader(int handle) : handle_(handle), buffer_(64 * 1024) {}

    // False when fewer than count bytes are left.
    bool read(void* dest, size_t count) {
        auto* out = static_cast<uint8_t*>(dest);
        while (count > 0) {
            if (start_ == end_ && !refill()) {
                return false;
            }
            size_t taken = std::min(count, end_ - start_);
            std::memcpy(out, buffer_.data() + start_, taken);
            out += taken;
            start_ += taken;
            count -= taken;
        }
        return true;
    }

    void skip(size_t count) {
        size_t buffered = std::min(count, end_ - start_);
        start_ += buffered;
        if (count > buffered) {
            // Past the end is harmless: the next read simply finds nothing.
            _lseek(handle_, static_cast<int64_t>(count - buffered), SEEK_CUR);
        }
    }

  private:
    bool refill() {
        int got = _read(handle_, buffer_.data(), static_cast<unsigned int>(buffer_.size()));
        start_ = 0;
        end_ = got > 0 ? static_cast<size_t>(got) : 0;
        return end_ > 0;
    }

    int handle_;
    std::vector<uint8_t> buffer_;
    size_t start_ = 0;
    size_t end_ = 0;
};

// The offset of the end record nearest the end of the file, or -1. Windows of 1024 bytes overlap by
// 22 so a record straddling two windows is seen whole in the lower one.
int64_t findEndRecord(int handle, int64_t fileSize, uint8_t record[endRecordSize]) {
    int64_t lowerLimit = fileSize > largestEndRecordReach ? fileSize - largestEndRecordReach : 0;
    uint8_t window[searchWindow];
    for (int64_t p = fileSize; p > lowerLimit;) {
        p = p > searchWindow - endRecordSize ? p - (searchWindow - endRecordSize) : 0;
        if (_lseek(handle, p, SEEK_SET) != p) {
            return -1;
        }
        int n = _read(handle, window, searchWindow);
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

// Where the member's data starts, or -1 when its local header is missing or runs past the file.
int64_t memberDataStart(int handle, int64_t fileSize, uint32_t localOffset) {
    uint8_t local[localHeaderSize];
    if (localOffset > fileSize - localHeaderSize || !seekTo(handle, localOffset) ||
        _read(handle, local, localHeaderSize) != localHeaderSize) {
        return -1;
    }
    int64_t recordSize = localRecordSize(local);
    return recordSize < 0 ? -1 : localOffset + recordSize;
}

// Sizes and flags that no archive of ours can honour, or that the file cannot back.
bool isExtractable(const MemberInfo& info, int64_t fileSize) {
    if ((info.flags & encryptedFlag) != 0 || info.compressedSize == zip64Marker ||
        info.uncompressedSize == zip64Marker || info.localHeaderOffset == zip64Marker) {
        return false;
    }
    if (info.uncompressedSize > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
        info.compressedSize > fileSize) {
        return false;
    }
    switch (info.method) {
        case 0:
            // A stored member shorter than its declared size would be padded with zeros.
            return info.compressedSize == info.uncompressedSize;
        case 8:
            return info.uncompressedSize <= uint64_t{info.compressedSize} * deflateMaxRatio;
        default:
            return false;
    }
}

bool readExactly(int handle, uint8_t* out, uint32_t size) {
    return _read(handle, out, size) == static_cast<int>(size);
}

using MallocBuffer = std::unique_ptr<uint8_t, decltype(&std::free)>;

MallocBuffer allocate(size_t size) {
    return MallocBuffer(static_cast<uint8_t*>(std::malloc(size)), &std::free);
}

MallocBuffer noBuffer() {
    return MallocBuffer(nullptr, &std::free);
}

// Archivers write the local name as in the directory and a local extra field as long or a little
// longer (Info-ZIP's local timestamps carry two more times than the central ones).
constexpr int64_t localExtraSlack = 64;

// The member's compressed bytes in one block: one seek and one read bring the local header and the
// data together when the local name and extra field fit the room the directory's lengths leave,
// and the data is read again from its own start otherwise. The block holds at least the
// compressed size, so the second read fits it too. Null when the header or the data is missing.
MallocBuffer readCompressed(int handle, int64_t fileSize, const uint8_t* header,
                            const MemberInfo& info, const uint8_t*& data) {
    int64_t room = localHeaderSize + readLe16(header + 28) + readLe16(header + 30) +
                   localExtraSlack + int64_t{info.compressedSize};
    room = std::min(room, fileSize - info.localHeaderOffset);
    if (room < localHeaderSize || !seekTo(handle, info.localHeaderOffset)) {
        return noBuffer();
    }
    MallocBuffer block = allocate(static_cast<size_t>(room));
    int got = block ? _read(handle, block.get(), static_cast<unsigned int>(room)) : -1;
    int64_t recordSize = got >= localHeaderSize ? localRecordSize(block.get()) : -1;
    if (recordSize < 0) {
        return noBuffer();
    }
    if (recordSize + info.compressedSize <= got) {
        data = block.get() + recordSize;
        return block;
    }
    if (!seekTo(handle, info.localHeaderOffset + recordSize) ||
        !readExactly(handle, block.get(), info.compressedSize)) {
        return noBuffer();
    }
    data = block.get();
    return block;
}

// The whole compressed stream goes to raw inflate in one call with the output buffer of exactly the
// declared size: with Z_FINISH and room for everything, zlib writes straight into the buffer and
// keeps no sliding window to copy into. Sound only when the stream ends exactly at that size.
bool inflateMember(const uint8_t* compressed, uint32_t compressedSize, uint8_t* out,
                   uint32_t uncompressedSize) {
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    stream.next_in = compressed;
    stream.avail_in = compressedSize;
    stream.next_out = out;
    stream.avail_out = uncompressedSize;
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return false;
    }
    int result = inflate(&stream, Z_FINISH);
    uLong produced = stream.total_out;
    inflateEnd(&stream);
    return result == Z_STREAM_END && produced == uncompressedSize;
}

// Damaged member data can still inflate cleanly, and stored data always "extracts"; only the
// checksum the archiver recorded tells sound bytes from damaged ones.
bool matchesCrc(const uint8_t* bytes, uint32_t size, uint32_t expected) {
    return crc32(crc32(0, nullptr, 0), bytes, size) == expected;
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

// Straight into the member's buffer, once the data is known to lie within the file.
MallocBuffer readStored(int handle, int64_t fileSize, const MemberInfo& info) {
    int64_t dataStart = memberDataStart(handle, fileSize, info.localHeaderOffset);
    if (dataStart < 0 || dataStart > fileSize - info.compressedSize || !seekTo(handle, dataStart)) {
        return noBuffer();
    }
    MallocBuffer member = allocateMember(info.uncompressedSize);
    if (!member || !readExactly(handle, member.get(), info.compressedSize)) {
        return noBuffer();
    }
    return member;
}

// The member's buffer is allocated only once its compressed bytes have all arrived.
MallocBuffer readDeflated(int handle, int64_t fileSize, const uint8_t* header,
                          const MemberInfo& info) {
    const uint8_t* compressed = nullptr;
    MallocBuffer block = readCompressed(handle, fileSize, header, info, compressed);
    if (!block) {
        return noBuffer();
    }
    MallocBuffer member = allocateMember(info.uncompressedSize);
    if (!member ||
        !inflateMember(compressed, info.compressedSize, member.get(), info.uncompressedSize)) {
        return noBuffer();
    }
    return member;
}

}  // namespace

ZipFileSystem::ZipFileSystem(const std::string& archiveName)
    : fileName(archiveName),
      broken(true),
      archiveHandle(_open(fileName.c_str(), _O_RDONLY | _O_BINARY)),
      archiveSize(-1) {
    if (archiveHandle < 0) {
        return;
    }
    broken = false;
    archiveSize = _lseek(archiveHandle, 0, SEEK_END);
    readDirectory();
    std::printf("Added zip source: %s\n", fileName.c_str());
}

ZipFileSystem::~ZipFileSystem() {
    if (archiveHandle >= 0) {
        _close(archiveHandle);
    }
}

void ZipFileSystem::readDirectory() {
    const int handle = archiveHandle;
    const int64_t fileSize = archiveSize;
    uint8_t endRecord[endRecordSize];
    if (fileSize < endRecordSize || findEndRecord(handle, fileSize, endRecord) < 0) {
        return;
    }
    int64_t directoryOffset = readLe32(endRecord + 16);
    if (directoryOffset > fileSize ||
        _lseek(handle, directoryOffset, SEEK_SET) != directoryOffset) {
        broken = true;
        return;
    }
    ZipEntry entry;
    // The end record's entry count only sizes the containers, capped by what the file can hold.
    size_t expected = std::min<int64_t>(
        readLe16(endRecord + 10), (fileSize - directoryOffset) / int64_t{sizeof entry.header});
    entries.reserve(expected);
    firstEntryByName.reserve(expected);
    SequentialReader reader(handle);
    while (reader.read(entry.header, sizeof entry.header)) {
        uint32_t signature = readLe32(entry.header);
        if (signature == endRecordSignature || signature == zip64EndRecordSignature) {
            return;
        }
        size_t nameLength = readLe16(entry.header + 28);
        if (signature != directoryHeaderSignature || nameLength > longestName) {
            broken = true;
            return;
        }
        entry.name.resize(nameLength);
        if (!reader.read(entry.name.data(), nameLength)) {
            return;
        }
        lowerAscii(entry.name);
        firstEntryByName.emplace(entry.name, entries.size());
        entries.push_back(entry);
        reader.skip(size_t{readLe16(entry.header + 30)} + readLe16(entry.header + 32));
    }
}

FileData* ZipFileSystem::getFile(const std::string& name) {
    auto found = firstEntryByName.find(lookupKey(name));
    return found == firstEntryByName.end() ? nullptr : extract(entries[found->second]);
}

FileData* ZipFileSystem::extract(const ZipEntry& entry) const {
    MemberInfo info = memberInfo(entry.header);
    if (!isExtractable(info, archiveSize)) {
        return nullptr;
    }
    MallocBuffer member = info.method == 0
                              ? readStored(archiveHandle, archiveSize, info)
                              : readDeflated(archiveHandle, archiveSize, entry.header, info);
    if (!member || !matchesCrc(member.get(), info.uncompressedSize, info.crc)) {
        return nullptr;
    }
    return new FileData(member.release(), static_cast<int>(info.uncompressedSize));
}

bool addZipSource(const char* archiveName) {
    return addFileSystem(new ZipFileSystem(archiveName != nullptr ? archiveName : ""));
}
