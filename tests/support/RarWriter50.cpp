#include "RarWriter50.h"

#include <zlib.h>

#include <algorithm>

#include "LittleEndianWriter.h"

namespace rar5 {

void putVint(std::vector<uint8_t>& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

uint32_t crc32Of(const uint8_t* bytes, size_t size) {
    uLong crc = crc32(0, nullptr, 0);
    // zlib takes at most 4 GiB - 1 bytes a call.
    while (size > 0) {
        const auto chunk = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
        crc = crc32(crc, bytes, chunk);
        bytes += chunk;
        size -= chunk;
    }
    return static_cast<uint32_t>(crc);
}

void appendHeader(std::vector<uint8_t>& archive, const std::vector<uint8_t>& body,
                  const std::vector<uint8_t>& data) {
    std::vector<uint8_t> sized;
    putVint(sized, body.size());
    sized.insert(sized.end(), body.begin(), body.end());
    // The CRC covers the header from its size field on.
    put32(archive, crc32Of(sized.data(), sized.size()));
    archive.insert(archive.end(), sized.begin(), sized.end());
    archive.insert(archive.end(), data.begin(), data.end());
}

uint64_t compressionInfo(bool solid, int method, uint64_t dictionarySize) {
    uint64_t code = 0;
    while ((uint64_t{1} << 17 << code) < dictionarySize) {
        ++code;
    }
    return (solid ? 0x40u : 0u) | static_cast<uint64_t>(method) << 7 | code << 10;
}

}  // namespace rar5

namespace {

using namespace rar5;

constexpr uint64_t solidArchiveFlag = 0x0004;
constexpr uint64_t directoryFlag = 0x0001;
constexpr uint64_t crcFlag = 0x0004;
constexpr uint64_t hostUnix = 1;
constexpr uint64_t fileAttributes = 0100644;
constexpr uint64_t directoryAttributes = 040755;
constexpr int normalMethod = 3;

bool canWrite(const Rar5ArchiveSpec& archive, const std::vector<Rar5MemberSpec>& members) {
    const uint64_t dictionary = archive.dictionarySize;
    if (dictionary < (uint64_t{1} << 17) || dictionary > (uint64_t{1} << 32) ||
        (dictionary & (dictionary - 1)) != 0) {
        return false;
    }
    for (const Rar5MemberSpec& member : members) {
        // A stored member's bytes would not pass through the shared window of a solid stream.
        if (member.name.empty() ||
            (archive.solid && member.stored && !member.directory && !member.bytes.empty())) {
            return false;
        }
    }
    return true;
}

std::vector<uint8_t> fileHeaderBody(const Rar5MemberSpec& member, uint64_t dataSize,
                                    uint64_t compression) {
    std::vector<uint8_t> body;
    putVint(body, fileHeader);
    putVint(body, member.directory ? 0u : uint32_t{hasData});
    if (!member.directory) {
        putVint(body, dataSize);
    }
    putVint(body, member.directory ? directoryFlag : crcFlag);
    putVint(body, member.directory ? 0 : member.bytes.size());
    putVint(body, member.directory ? directoryAttributes : fileAttributes);
    if (!member.directory) {
        put32(body, crc32Of(member.bytes.data(), member.bytes.size()));
    }
    putVint(body, compression);
    putVint(body, hostUnix);
    putVint(body, member.name.size());
    body.insert(body.end(), member.name.begin(), member.name.end());
    return body;
}

}  // namespace

std::vector<uint8_t> writeRar5Archive(const Rar5ArchiveSpec& archive,
                                      const std::vector<Rar5MemberSpec>& members,
                                      std::vector<RarPack50Stats>* stats) {
    if (!canWrite(archive, members)) {
        return {};
    }
    std::vector<uint8_t> out(std::begin(signature), std::end(signature));
    std::vector<uint8_t> main;
    putVint(main, mainHeader);
    putVint(main, 0);
    putVint(main, archive.solid ? solidArchiveFlag : 0);
    appendHeader(out, main);

    RarPack50Encoder encoder(archive.dictionarySize);
    bool streamStarted = false;
    // What each member leaves to the rest of a solid stream, where its end-of-stream filter code
    // goes. unar takes a filter code that waits past its member for the last of the stream, so
    // a member followed by members with filters of their own cannot send one.
    std::vector<uint64_t> bytesAfter(members.size(), 0);
    std::vector<bool> filtersAfter(members.size(), false);
    for (size_t i = members.size(); archive.solid && i-- > 1;) {
        bytesAfter[i - 1] = bytesAfter[i] + members[i].bytes.size();
        filtersAfter[i - 1] = filtersAfter[i] || !members[i].settings.filters.empty();
    }
    for (size_t i = 0; i < members.size(); ++i) {
        const Rar5MemberSpec& member = members[i];
        RarPack50Stats memberStats;
        std::vector<uint8_t> data;
        uint64_t compression = 0;
        if (member.directory) {
            compression = 0;
        } else if (member.stored || member.bytes.empty()) {
            // As the RAR archiver does, an empty file is stored: bsdtar takes no packed stream
            // of no bytes.
            // unar takes a stored member without the solid flag for the end of the stream.
            data = member.bytes;
            compression =
                compressionInfo(archive.solid && streamStarted, 0, archive.dictionarySize);
        } else {
            const bool solid = archive.solid && streamStarted;
            RarPack50Settings settings = member.settings;
            settings.bytesAfter = static_cast<uint32_t>(std::min<uint64_t>(bytesAfter[i], ~0u));
            settings.endFilter = !filtersAfter[i];
            data = encoder.pack(member.bytes, solid, settings, memberStats);
            if (data.empty() && !member.bytes.empty()) {
                return {};
            }
            compression = compressionInfo(solid, normalMethod, archive.dictionarySize);
            streamStarted = true;
        }
        appendHeader(out, fileHeaderBody(member, data.size(), compression), data);
        if (stats != nullptr) {
            stats->push_back(memberStats);
        }
    }

    std::vector<uint8_t> end;
    putVint(end, endHeader);
    putVint(end, 0);
    putVint(end, 0);
    appendHeader(out, end);
    return out;
}
