/*
 * Builds a whole RAR 5.0 archive in memory, front to back. The request is checked in full first,
 * and the writing loop relies on that, for instance when it looks up a link's target without a
 * null test. Each member then falls into one case (directory, byte link, name link, unpacked or
 * packed bytes), which settles its data area, its compression field and the bytes its size and
 * checks describe. Header bodies are put together field by field, then framed by one shared
 * routine. In a solid archive the packer's state and the group's byte count carry over between
 * members, so members must be handled in list order.
 */
#include "RarWriter50.h"

#include <blake2.h>

#include <algorithm>

#include "resources/Crc32.h"
#include "tools/common/LittleEndianWriter.h"

namespace rar5 {

// Zero still takes one byte. 300 goes out as 0xAC 0x02: its low seven bits, 0x2C, with the top bit
// set, then 300 >> 7 = 2. The cast drops everything above the low byte.
void putVint(std::vector<uint8_t>& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

void appendHeader(std::vector<uint8_t>& archive, const std::vector<uint8_t>& body,
                  const std::vector<uint8_t>& data) {
    std::vector<uint8_t> sized;
    // The size counts the body alone: not the CRC, not the size field itself, not the data area.
    putVint(sized, body.size());
    sized.insert(sized.end(), body.begin(), body.end());
    // The CRC covers the header from its size field on.
    put32(archive, crc32Of(sized.data(), sized.size()));
    archive.insert(archive.end(), sized.begin(), sized.end());
    archive.insert(archive.end(), data.begin(), data.end());
}

// The dictionary code is the number of doublings from 128 KiB, so a size between two powers would
// round up. With solid, method 3 and 1 MiB the code is 3 and the result 0x40 | 0x180 | 0xC00 =
// 0xDC0. The largest dictionary the writer accepts, 4 GiB, gives code 15.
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
// Shares its value with solidArchiveFlag but belongs to another field: this one goes into a file
// or service header's flags, that one into the main header's.
constexpr uint64_t crcFlag = 0x0004;
constexpr uint64_t hostUnix = 1;
// Unix mode words in octal: a regular file with 0644 here, a directory with 0755 below.
constexpr uint64_t fileAttributes = 0100644;
constexpr uint64_t directoryAttributes = 040755;
constexpr int normalMethod = 3;

constexpr uint64_t hashRecord = 0x02;
constexpr uint64_t blake2spHash = 0;
constexpr uint64_t redirectionRecord = 0x05;

// Links name their target by its place among the members before them.
bool isByteLink(const Rar5MemberSpec& member) {
    return member.link == Rar5Link::hardLink || member.link == Rar5Link::fileCopy;
}

// Searching only the places below "before" keeps a link from naming itself or a later member. With
// duplicate names the first one wins, and directories are passed over. The result points into
// members, so it holds only while that vector is unchanged.
const Rar5MemberSpec* earlierMember(const std::vector<Rar5MemberSpec>& members, size_t before,
                                    const std::string& name) {
    for (size_t i = 0; i < before; ++i) {
        if (members[i].name == name && !members[i].directory) {
            return &members[i];
        }
    }
    return nullptr;
}

void appendRecord(std::vector<uint8_t>& area, uint64_t type, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> typed;
    putVint(typed, type);
    typed.insert(typed.end(), body.begin(), body.end());
    // The size covers the type and the body but not itself: a hash record has 1 + 33 = 34 bytes
    // after its size byte.
    putVint(area, typed.size());
    area.insert(area.end(), typed.begin(), typed.end());
}

// The checked bytes are the member's own, or for a hard link or a file copy its target's.
std::vector<uint8_t> extraArea(const Rar5MemberSpec& member, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> area;
    if (member.blake2sp && !member.directory) {
        std::vector<uint8_t> body = {static_cast<uint8_t>(blake2spHash)};
        uint8_t digest[32] = {};
        // No key is used, hence the null pointer and the key length of 0.
        blake2sp(digest, bytes.data(), nullptr, sizeof digest, bytes.size(), 0);
        body.insert(body.end(), std::begin(digest), std::end(digest));
        appendRecord(area, hashRecord, body);
    }
    if (member.link != Rar5Link::none) {
        std::vector<uint8_t> body;
        putVint(body, static_cast<uint64_t>(member.link));
        putVint(body, 0);
        putVint(body, member.linkTarget.size());
        body.insert(body.end(), member.linkTarget.begin(), member.linkTarget.end());
        appendRecord(area, redirectionRecord, body);
    }
    return area;
}

// The packer's offsets are 32-bit: one packed stream holds less than 4 GiB.
constexpr uint64_t longestGroup = 0xFFFFFFFF;

// Both the checks and the writing loop decide by this test, so a member reaches the packer only
// after its settings were checked. An empty file counts as unpacked even when stored is false.
bool isPacked(const Rar5MemberSpec& member) {
    return !member.directory && member.link == Rar5Link::none && !member.stored &&
           !member.bytes.empty();
}

std::string memberRefusal(const Rar5ArchiveSpec& archive,
                          const std::vector<Rar5MemberSpec>& members, size_t index) {
    const Rar5MemberSpec& member = members[index];
    if (member.name.empty()) {
        return "member " + std::to_string(index + 1) + " has an empty name";
    }
    // A stored member's bytes would not pass through the shared window of a solid stream.
    if (archive.solid && member.stored && !member.directory && member.link == Rar5Link::none &&
        !member.bytes.empty()) {
        return member.name + ": a stored member cannot be part of a solid archive";
    }
    // The writing loop dereferences the same lookup, so a target that is not found must be refused
    // here.
    if (isByteLink(member) && earlierMember(members, index, member.linkTarget) == nullptr) {
        return member.name +
               (member.link == Rar5Link::hardLink ? ": a hard link to " : ": a file copy of ") +
               member.linkTarget + ", which is no earlier member";
    }
    // Packer settings of members that never reach the packer are ignored, even if they would be
    // refused.
    if (!isPacked(member)) {
        return "";
    }
    if (member.bytes.size() > longestGroup) {
        return member.name + ": a packed member of 4 GiB or more, past the packer's 32-bit offsets";
    }
    const std::string packing = rar5PackingRefusal(member.settings, member.bytes.size());
    return packing.empty() ? "" : member.name + ": " + packing;
}

std::string refusal(const Rar5ArchiveSpec& archive, const std::vector<Rar5MemberSpec>& members) {
    const uint64_t dictionary = archive.dictionarySize;
    // Clearing the lowest set bit leaves zero only for a power of two: 768 KiB is 0xC0000, and
    // 0xC0000 & 0xBFFFF = 0x80000, so it is refused. Zero would pass that test but fails the lower
    // bound.
    if (dictionary < (uint64_t{1} << 17) || dictionary > (uint64_t{1} << 32) ||
        (dictionary & (dictionary - 1)) != 0) {
        return "dictionary size " + refusalSize(dictionary) +
               " is not a power of two from 128 KiB to 4 GiB";
    }
    for (size_t i = 0; i < members.size(); ++i) {
        std::string why = memberRefusal(archive, members, i);
        if (!why.empty()) {
            return why;
        }
    }
    return "";
}

// Which packed members of a solid archive start a solid group (see RarWriter50.h).
class SolidGroups {
  public:
    // Changes the running count, so call it exactly once for each packed member, in archive order.
    // Packed members are not empty, so a count of 0 means that none came before. With 3 GiB in the
    // group, a 2 GiB member would make 5 GiB: it starts a new group and the count becomes 2 GiB. A
    // sum of exactly longestGroup still fits.
    bool startsGroup(const Rar5MemberSpec& member) {
        const bool starts = groupBytes == 0 || !member.settings.filters.empty() ||
                            groupBytes + member.bytes.size() > longestGroup;
        groupBytes = (starts ? 0 : groupBytes) + member.bytes.size();
        return starts;
    }

  private:
    uint64_t groupBytes = 0;
};

// checked: the bytes the member stands for, which its size and checks are those of.
std::vector<uint8_t> fileHeaderBody(const Rar5MemberSpec& member, uint64_t dataSize,
                                    uint64_t compression, const std::vector<uint8_t>& checked) {
    // Built before the body because its size is an early field, while its bytes go last, after the
    // name.
    const std::vector<uint8_t> extra = extraArea(member, checked);
    std::vector<uint8_t> body;
    putVint(body, fileHeader);
    // Every file header has a data area, a directory's empty: bsdtar takes one without for broken.
    putVint(body, (extra.empty() ? 0u : uint32_t{hasExtra}) | uint32_t{hasData});
    if (!extra.empty()) {
        putVint(body, extra.size());
    }
    putVint(body, dataSize);
    // The flag and the CRC field must appear together: a reader finds the later fields by the
    // flag, and no placeholder stands in for an absent CRC.
    const bool crc = member.crc32 && !member.directory;
    putVint(body, (member.directory ? directoryFlag : 0) | (crc ? crcFlag : 0));
    putVint(body, member.directory ? 0 : checked.size());
    putVint(body, member.directory ? directoryAttributes : fileAttributes);
    if (crc) {
        put32(body, crc32Of(checked.data(), checked.size()));
    }
    putVint(body, compression);
    putVint(body, hostUnix);
    putVint(body, member.name.size());
    body.insert(body.end(), member.name.begin(), member.name.end());
    body.insert(body.end(), extra.begin(), extra.end());
    return body;
}

// A service header of the name, its bytes stored.
void appendService(std::vector<uint8_t>& out, const std::string& name,
                   const std::vector<uint8_t>& data) {
    std::vector<uint8_t> body;
    putVint(body, serviceHeader);
    putVint(body, hasData);
    putVint(body, data.size());
    putVint(body, crcFlag);
    putVint(body, data.size());
    putVint(body, 0);
    put32(body, crc32Of(data.data(), data.size()));
    putVint(body, 0);
    putVint(body, hostUnix);
    putVint(body, name.size());
    body.insert(body.end(), name.begin(), name.end());
    appendHeader(out, body, data);
}

}  // namespace

RarWriteResult writeRar5Archive(const Rar5ArchiveSpec& archive,
                                const std::vector<Rar5MemberSpec>& members,
                                std::vector<RarPack50Stats>* stats) {
    RarWriteResult result;
    result.refusal = refusal(archive, members);
    if (!result.written()) {
        return result;
    }
    std::vector<uint8_t>& out = result.bytes;
    out.assign(std::begin(signature), std::end(signature));
    std::vector<uint8_t> main;
    putVint(main, mainHeader);
    putVint(main, 0);
    putVint(main, archive.solid ? solidArchiveFlag : 0);
    appendHeader(out, main);
    if (!archive.comment.empty()) {
        appendService(out, "CMT",
                      std::vector<uint8_t>(archive.comment.begin(), archive.comment.end()));
    }

    // One encoder serves the whole archive, since a solid member may refer back to bytes of the
    // members before it.
    RarPack50Encoder encoder(archive.dictionarySize);
    SolidGroups groups;
    // Set by the first packed member and never cleared, so in a solid archive an empty file gets
    // the solid flag only once a packed stream precedes it.
    bool streamStarted = false;
    for (size_t i = 0; i < members.size(); ++i) {
        const Rar5MemberSpec& member = members[i];
        RarPack50Stats memberStats;
        std::vector<uint8_t> data;
        uint64_t compression = 0;
        // Points at the member's own bytes, an earlier member's, or linkName below, which lives
        // until the header is written at the end of this pass.
        const std::vector<uint8_t>* checked = &member.bytes;
        // As the RAR archiver writes a link: no data, the size and CRC-32 those of its target's
        // bytes (a hard link or a file copy) or of the target's name (the other kinds).
        const std::vector<uint8_t> linkName(member.linkTarget.begin(), member.linkTarget.end());
        if (member.directory) {
            compression = 0;
        } else if (isByteLink(member)) {
            checked = &earlierMember(members, i, member.linkTarget)->bytes;
            compression = compressionInfo(false, 0, archive.dictionarySize);
        } else if (member.link != Rar5Link::none) {
            checked = &linkName;
            compression = compressionInfo(false, 0, archive.dictionarySize);
        } else if (!isPacked(member)) {
            // As the RAR archiver does, an empty file is stored: bsdtar takes no packed stream
            // of no bytes.
            // unar takes a stored member without the solid flag for the end of the stream.
            data = member.bytes;
            compression =
                compressionInfo(archive.solid && streamStarted, 0, archive.dictionarySize);
        } else {
            // The packer and the header must get the same value, or a decoder would keep or reset
            // its state where the encoder did not. Outside solid archives the group count is not
            // touched and each member starts afresh.
            const bool solid = archive.solid && !groups.startsGroup(member);
            data = encoder.pack(member.bytes, solid, member.settings, memberStats);
            compression = compressionInfo(solid, normalMethod, archive.dictionarySize);
            streamStarted = true;
        }
        appendHeader(out, fileHeaderBody(member, data.size(), compression, *checked), data);
        // Records are appended after whatever the vector already holds. Members that were not
        // packed add one with its default values.
        if (stats != nullptr) {
            stats->push_back(memberStats);
        }
    }

    // The body is the type and two zero flag fields, 05 00 00, so the whole header takes 4 + 1 + 3
    // = 8 bytes.
    std::vector<uint8_t> end;
    putVint(end, endHeader);
    putVint(end, 0);
    putVint(end, 0);
    appendHeader(out, end);
    return result;
}
