#include "resources/ZipFileSystem.h"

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
constexpr int inflateChunk = 2048;
// Deflate cannot expand one input byte into more than 1032 output bytes (two one-bit codes per
// 258-byte match); a declared size beyond that is a lie the file cannot back.
constexpr uint64_t deflateMaxRatio = 1032;
constexpr uint32_t zip64Marker = 0xFFFFFFFF;
constexpr uint16_t encryptedFlag = 0x0001;

// The central directory fields this source uses.
struct MemberInfo {
    uint16_t flags;
    uint16_t method;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
    uint32_t localHeaderOffset;
};

MemberInfo memberInfo(const uint8_t* header) {
    return {readLe16(header + 8), readLe16(header + 10), readLe32(header + 20),
            readLe32(header + 24), readLe32(header + 42)};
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

// Closes the archive on every way out of a function.
class OpenArchive {
  public:
    explicit OpenArchive(const std::string& name)
        : handle(_open(name.c_str(), _O_RDONLY | _O_BINARY)) {}
    ~OpenArchive() {
        if (handle >= 0) {
            _close(handle);
        }
    }
    OpenArchive(const OpenArchive&) = delete;
    OpenArchive& operator=(const OpenArchive&) = delete;

    bool seekTo(int64_t offset) const { return _lseek(handle, offset, SEEK_SET) == offset; }

    const int handle;
};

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

// Where the member's data starts, or -1 when its local header is missing or runs past the file.
int64_t memberDataStart(const OpenArchive& archive, int64_t fileSize, uint32_t localOffset) {
    uint8_t local[localHeaderSize];
    if (localOffset > fileSize - localHeaderSize || !archive.seekTo(localOffset) ||
        _read(archive.handle, local, localHeaderSize) != localHeaderSize ||
        readLe32(local) != localHeaderSignature) {
        return -1;
    }
    return int64_t{localOffset} + localHeaderSize + readLe16(local + 26) + readLe16(local + 28);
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

bool readStored(int handle, uint8_t* out, uint32_t size) {
    return _read(handle, out, size) == static_cast<int>(size);
}

// Feeds the member to raw inflate in 2048-byte chunks, finishing with the last one. Sound only when
// the stream ends exactly at the declared size.
bool inflateMember(int handle, uint8_t* out, uint32_t compressedSize, uint32_t uncompressedSize) {
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    stream.next_out = out;
    stream.avail_out = uncompressedSize;
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return false;
    }
    uint8_t chunk[inflateChunk];
    uint32_t remaining = compressedSize;
    int result = Z_OK;
    while (remaining > 0) {
        uint32_t size = remaining < inflateChunk ? remaining : inflateChunk;
        if (_read(handle, chunk, size) != static_cast<int>(size)) {
            result = Z_DATA_ERROR;
            break;
        }
        stream.next_in = chunk;
        stream.avail_in = size;
        result = inflate(&stream, remaining <= inflateChunk ? Z_FINISH : Z_PARTIAL_FLUSH);
        remaining -= size;
    }
    uLong produced = stream.total_out;
    inflateEnd(&stream);
    return result == Z_STREAM_END && produced == uncompressedSize;
}

}  // namespace

ZipFileSystem::ZipFileSystem(const std::string& archiveName) : fileName(archiveName), broken(true) {
    OpenArchive archive(fileName);
    if (archive.handle < 0) {
        return;
    }
    broken = false;
    readDirectory(archive.handle);
    std::printf("Added zip source: %s\n", fileName.c_str());
}

void ZipFileSystem::readDirectory(int handle) {
    int64_t fileSize = _lseek(handle, 0, SEEK_END);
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
    OpenArchive archive(fileName);
    if (archive.handle < 0) {
        return nullptr;
    }
    int64_t fileSize = _filelength(archive.handle);
    MemberInfo info = memberInfo(entry.header);
    if (!isExtractable(info, fileSize)) {
        return nullptr;
    }
    int64_t dataStart = memberDataStart(archive, fileSize, info.localHeaderOffset);
    if (dataStart < 0 || dataStart > fileSize - info.compressedSize || !archive.seekTo(dataStart)) {
        return nullptr;
    }
    // One zero byte after the member lets a text member serve as a zero-terminated string.
    std::unique_ptr<uint8_t, decltype(&std::free)> buffer(
        static_cast<uint8_t*>(std::calloc(size_t{info.uncompressedSize} + 1, 1)), &std::free);
    if (!buffer) {
        return nullptr;
    }
    bool extracted = info.method == 0
                         ? readStored(archive.handle, buffer.get(), info.compressedSize)
                         : inflateMember(archive.handle, buffer.get(), info.compressedSize,
                                         info.uncompressedSize);
    if (!extracted) {
        return nullptr;
    }
    return new FileData(buffer.release(), static_cast<int>(info.uncompressedSize));
}

bool addZipSource(const char* archiveName) {
    return addFileSystem(new ZipFileSystem(archiveName != nullptr ? archiveName : ""));
}
