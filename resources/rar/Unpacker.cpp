#include "resources/rar/Unpacker.h"

#include <zlib.h>

#include <limits>

namespace rar {

namespace {

constexpr uint8_t version15 = 15;
constexpr uint8_t version20 = 20;
// 2.0's method for members large enough to want the bigger dictionary.
constexpr uint8_t version26 = 26;
// The method of RAR 2.9 and later; 36 marks the same method in archives that allow a larger
// dictionary than this reader's window, which none of their members below 4 MiB needs.
constexpr uint8_t version29 = 29;
constexpr uint8_t version36 = 36;

bool crcMatches(const OutputBuffer& out, uint32_t expected) {
    if (out.size() == 0) {
        return expected == 0;
    }
    // One call: members stay below the FileData limit, well inside what zlib takes at once.
    return crc32(crc32(0L, Z_NULL, 0), out.data(), static_cast<uInt>(out.size())) == expected;
}

// Where the solid stream that the member belongs to begins: the member itself unless it continues
// its predecessors'. Directories carry no data and take no part in the stream, whatever their
// flags say.
size_t streamStart(const Archive& archive, size_t index) {
    if (!archive.isSolid()) {
        return index;
    }
    const std::vector<Member>& members = archive.members();
    size_t start = index;
    while (start > 0 && (members[start].continuesStream() || members[start].isDirectory())) {
        --start;
    }
    return start;
}

}  // namespace

bool isExtractable(const Member& member) {
    if (member.isEncrypted() || member.isSplit() || member.isDirectory()) {
        return false;
    }
    if (member.isStored()) {
        return member.packedSize == member.unpackedSize;
    }
    return member.unpackVersion == version15 || member.unpackVersion == version20 ||
           member.unpackVersion == version26 || member.unpackVersion == version29 ||
           member.unpackVersion == version36;
}

bool Unpacker::extract(const Archive& archive, size_t index, OutputBuffer& out) {
    const std::vector<Member>& members = archive.members();
    const Member& target = members[index];
    if (target.unpackedSize > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ||
        !isExtractable(target) || !window_.isOk()) {
        return false;
    }
    for (size_t i = streamStart(archive, index); i < index; ++i) {
        if (members[i].isDirectory()) {
            continue;
        }
        if (!isExtractable(members[i]) || !unpack(archive, members[i], nullptr)) {
            return false;
        }
    }
    return unpack(archive, target, &out) && out.size() == target.unpackedSize &&
           crcMatches(out, target.crc);
}

bool Unpacker::unpack(const Archive& archive, const Member& member, OutputBuffer* out) {
    if (!archive.readPacked(member, packed_)) {
        return false;
    }
    // A stored member has no packed stream: its bytes are the member, and the dictionary of a
    // solid stream passes over it untouched.
    if (member.isStored()) {
        return out == nullptr || out->append(packed_.data(), packed_.size());
    }
    const bool solid = archive.isSolid() && member.continuesStream() && streamStarted_;
    if (!solid) {
        startStream();
    }
    BitReader in(packed_.data(), packed_.size());
    window_.beginMember(member.unpackedSize, out);
    const bool decoded = decode(member, in, solid);
    streamStarted_ = true;
    return window_.endMember() && decoded && window_.remaining() == 0 && !in.overrun();
}

void Unpacker::startStream() {
    window_.reset();
    unpack15_.reset();
    unpack20_.reset();
    unpack29_.reset(window_);
}

bool Unpacker::decode(const Member& member, BitReader& in, bool solid) {
    if (member.unpackVersion == version15) {
        return unpack15_.decode(in, window_, solid);
    }
    if (member.unpackVersion == version29 || member.unpackVersion == version36) {
        return unpack29_.decode(in, window_, solid);
    }
    return unpack20_.decode(in, window_, solid);
}

}  // namespace rar
