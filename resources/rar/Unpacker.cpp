#include "resources/rar/Unpacker.h"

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

bool isKnownVersion(uint8_t version) {
    return version == version15 || version == version20 || version == version26 ||
           version == version29 || version == version36;
}

}  // namespace

const char* whyNotExtractable(const Member& member) {
    if (member.isEncrypted()) {
        return "is encrypted";
    }
    if (member.isSplit()) {
        return "is split across volumes";
    }
    if (member.isDirectory()) {
        return "is a directory";
    }
    if (member.isStored()) {
        return member.packedSize == member.unpackedSize
                   ? nullptr
                   : "is stored with a size that is not its own";
    }
    return isKnownVersion(member.unpackVersion) ? nullptr
                                                : "is packed by a method this reader lacks";
}

bool mayLeaveLargeModel(const Member& member) {
    return !member.isStored() &&
           (member.unpackVersion == version29 || member.unpackVersion == version36);
}

bool isExtractable(const Member& member) {
    return whyNotExtractable(member) == nullptr;
}

bool Unpacker::unpack(const Archive& archive, const Member& member, OutputBuffer* out) {
    const uint8_t* packed = archive.packedBytes(member, packed_);
    if (packed == nullptr) {
        return false;
    }
    const size_t packedSize = static_cast<size_t>(member.packedSize);
    // A stored member has no packed stream: its bytes are the member, and the dictionary of a
    // solid stream passes over it untouched.
    if (member.isStored()) {
        return out == nullptr || out->append(packed, packedSize);
    }
    const bool solid = archive.isSolid() && member.continuesStream && streamStarted_;
    if (!solid) {
        startStream();
    }
    BitReader in(packed, packedSize);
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
