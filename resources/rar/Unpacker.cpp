#include "resources/rar/Unpacker.h"

#include <blake2.h>
#include <zlib.h>

#include <cstring>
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

bool blake2spMatches(const OutputBuffer& out, const std::array<uint8_t, 32>& expected) {
    std::array<uint8_t, 32> digest{};
    return blake2sp(digest.data(), out.data(), nullptr, digest.size(), out.size(), 0) == 0 &&
           digest == expected;
}

// Every check the member's header carries: a 5.0 member may have a CRC-32, a BLAKE2sp hash,
// both or neither.
bool checksMatch(const OutputBuffer& out, const Member& member) {
    return (!member.hasCrc || crcMatches(out, member.crc)) &&
           (!member.hasBlake2sp || blake2spMatches(out, member.blake2sp));
}

// Links to links are followed this far, so a cycle of them ends.
constexpr int longestLinkChain = 8;

// Directories and links carry no data and take no part in a solid stream, whatever their flags
// say.
bool carriesData(const Member& member) {
    return !member.isDirectory() && member.redirection == Redirection::none;
}

// Where the solid stream that the member belongs to begins: the member itself unless it continues
// its predecessors'.
size_t streamStart(const Archive& archive, size_t index) {
    if (!archive.isSolid()) {
        return index;
    }
    const std::vector<Member>& members = archive.members();
    size_t start = index;
    while (start > 0 && (members[start].continuesStream() || !carriesData(members[start]))) {
        --start;
    }
    return start;
}

}  // namespace

int bytesSource(const Archive& archive, size_t index) {
    const std::vector<Member>& members = archive.members();
    int at = static_cast<int>(index);
    for (int hop = 0; hop <= longestLinkChain; ++hop) {
        const Member& member = members[static_cast<size_t>(at)];
        if (member.redirection != Redirection::hardLink &&
            member.redirection != Redirection::fileCopy) {
            return at;
        }
        // The link's header declares the size of the file it stands for; a target of another
        // size is not that file.
        const int target = archive.find(member.redirectTarget.c_str());
        if (target < 0 || target == at ||
            members[static_cast<size_t>(target)].unpackedSize != member.unpackedSize) {
            return -1;
        }
        at = target;
    }
    return -1;
}

const char* whyNotExtractable(const Member& member) {
    if (member.isEncrypted()) {
        return "is encrypted";
    }
    if (member.isDirectory()) {
        return "is a directory";
    }
    if (member.isSplit()) {
        return "spans volumes";
    }
    switch (member.redirection) {
        case Redirection::none:
            break;
        case Redirection::junction:
            return "is a junction";
        case Redirection::unknown:
            return "is a link of an unknown kind";
        default:
            return "is a symbolic link";
    }
    if (member.format == Format::rar5 && !member.isStored() &&
        member.unpackVersion != unpackVersion50) {
        return "is packed by a method newer than RAR 5.0's";
    }
    if (member.isStored() && member.packedSize != member.unpackedSize) {
        return "is damaged";
    }
    return isExtractable(member) ? nullptr : "is packed by a method not read";
}

bool isExtractable(const Member& member) {
    if (member.isEncrypted() || member.isSplit() || member.isDirectory() ||
        member.redirection != Redirection::none) {
        return false;
    }
    if (member.isStored()) {
        return member.packedSize == member.unpackedSize;
    }
    if (member.format == Format::rar5) {
        return member.unpackVersion == unpackVersion50;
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
        if (!carriesData(members[i])) {
            continue;
        }
        if (!isExtractable(members[i]) || !unpack(archive, members[i], nullptr)) {
            return false;
        }
    }
    return unpack(archive, target, &out) && out.size() == target.unpackedSize &&
           checksMatch(out, target);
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
        // A 5.0 stream's matches reach as far back as its first member's header declares.
        window_.reset(member.format == Format::rar5 ? member.dictionarySize : Window::size);
    }
    BitReader in(packed_.data(), packed_.size());
    window_.beginMember(member.unpackedSize, out);
    const bool decoded = decode(member, in, solid);
    streamStarted_ = true;
    return window_.endMember() && decoded && window_.remaining() == 0 && !in.overrun();
}

bool Unpacker::decode(const Member& member, BitReader& in, bool solid) {
    if (member.format == Format::rar5) {
        return unpack50_.decode(in, window_, solid);
    }
    if (member.unpackVersion == version15) {
        return unpack15_.decode(in, window_, solid);
    }
    if (member.unpackVersion == version29 || member.unpackVersion == version36) {
        return unpack29_.decode(in, window_, solid);
    }
    return unpack20_.decode(in, window_, solid);
}

}  // namespace rar
