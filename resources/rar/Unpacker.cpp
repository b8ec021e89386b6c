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

// Links to links are followed this far, so a cycle of them ends.
constexpr int longestLinkChain = 8;

bool isKnownVersion(const Member& member) {
    const uint8_t version = member.unpackVersion;
    if (member.format == Format::rar5) {
        return version == unpackVersion50;
    }
    return version == version15 || version == version20 || version == version26 ||
           version == version29 || version == version36;
}

// A link's bytes name another file, which this reader does not follow.
Refusal whyLinkNotExtractable(Redirection redirection) {
    switch (redirection) {
        case Redirection::none:
        case Redirection::hardLink:
        case Redirection::fileCopy:
            return {};
        case Redirection::junction:
            return {embers::ErrorCode::unsupported, "is a junction"};
        case Redirection::unknown:
            return {embers::ErrorCode::unsupported, "is a link of an unknown kind"};
        default:
            return {embers::ErrorCode::unsupported, "is a symbolic link"};
    }
}

}  // namespace

Refusal whyNotExtractable(const Member& member) {
    if (member.isEncrypted()) {
        return {embers::ErrorCode::encrypted, "is encrypted"};
    }
    if (member.isSplit()) {
        return {embers::ErrorCode::unsupported, "is split across volumes"};
    }
    // As a folder's directory read as a file is.
    if (member.isDirectory()) {
        return {embers::ErrorCode::io, "is a directory"};
    }
    if (Refusal why = whyLinkNotExtractable(member.redirection); why.refuses()) {
        return why;
    }
    if (member.redirection != Redirection::none) {
        return {embers::ErrorCode::unsupported, "is a link"};
    }
    if (member.isStored()) {
        if (member.packedSize != member.unpackedSize) {
            return {embers::ErrorCode::damaged, "is stored with a size that is not its own"};
        }
        return {};
    }
    if (member.unpackVersion == unpackVersion70) {
        return {embers::ErrorCode::unsupported,
                "is packed by the RAR 7.0 method, which this reader lacks"};
    }
    if (!isKnownVersion(member)) {
        return {embers::ErrorCode::unsupported, "is packed by a method this reader lacks"};
    }
    return {};
}

bool mayLeaveLargeModel(const Member& member) {
    return !member.isStored() &&
           (member.unpackVersion == version29 || member.unpackVersion == version36);
}

bool isExtractable(const Member& member) {
    return !whyNotExtractable(member).refuses();
}

bool carriesData(const Member& member) {
    return !member.isDirectory() && member.redirection == Redirection::none;
}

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
        const int target = archive.find(member.redirectTarget);
        if (target < 0 || target == at ||
            members[static_cast<size_t>(target)].unpackedSize != member.unpackedSize) {
            return -1;
        }
        at = target;
    }
    return -1;
}

bool Unpacker::unpack(const Archive& archive, const Member& member, OutputBuffer* out) {
    const uint8_t* packedData = archive.packedBytes(member, packed);
    if (packedData == nullptr) {
        return false;
    }
    const size_t packedSize = static_cast<size_t>(member.packedSize);
    // A stored member has no packed stream: its bytes are the member, and the dictionary of a
    // solid stream passes over it untouched.
    if (member.isStored()) {
        return out == nullptr || out->append(packedData, packedSize);
    }
    const bool solid = archive.isSolid() && member.continuesStream && streamStarted;
    if (!solid) {
        startStream(member);
    }
    BitReader in(packedData, packedSize);
    // A member of a non-solid archive is the only one its stream ever has: it needs no ring,
    // only its result.
    if (!archive.isSolid() && out != nullptr && out->size() == 0) {
        window.beginDirectMember(member.unpackedSize, *out);
    } else {
        window.beginMember(member.unpackedSize, out);
    }
    const bool decoded = decode(member, in, solid);
    streamStarted = true;
    return window.endMember() && decoded && window.remaining() == 0 && !in.overrun();
}

bool Unpacker::letGoOfWindow(size_t keepPacked) {
    if (packed.capacity() > keepPacked) {
        std::vector<uint8_t>().swap(packed);
    }
    streamStarted = false;
    return window.shrink();
}

void Unpacker::startStream(const Member& member) {
    // A 5.0 stream's matches reach as far back as its first member's header declares.
    window.reset(member.format == Format::rar5 ? member.dictionarySize : Window::size);
    unpack15.reset();
    unpack20.reset();
    unpack29.reset(window);
    usedMethod29 = false;
}

std::unique_ptr<Unpacker::Saved> Unpacker::save() const {
    return std::make_unique<Saved>(Saved{unpack15, unpack20, unpack50, window.save()});
}

bool Unpacker::restore(const Saved& saved) {
    // Only a stream the 2.9 method never touched is saved, and such a stream leaves it as reset.
    // Before the window, whose hold the reset lets go.
    unpack29.reset(window);
    if (!window.restore(saved.window)) {
        streamStarted = false;
        return false;
    }
    unpack15 = saved.unpack15;
    unpack20 = saved.unpack20;
    unpack50 = saved.unpack50;
    streamStarted = true;
    usedMethod29 = false;
    return true;
}

bool Unpacker::decode(const Member& member, BitReader& in, bool solid) {
    if (member.format == Format::rar5) {
        return unpack50.decode(in, window, solid);
    }
    if (member.unpackVersion == version15) {
        return unpack15.decode(in, window, solid);
    }
    if (member.unpackVersion == version29 || member.unpackVersion == version36) {
        usedMethod29 = true;
        return unpack29.decode(in, window, solid);
    }
    return unpack20.decode(in, window, solid);
}

}  // namespace rar
