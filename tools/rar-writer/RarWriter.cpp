#include "RarWriter.h"

#include "resources/Crc32.h"
#include "tools/common/LittleEndianWriter.h"

namespace {

constexpr uint8_t mainHeaderType = 0x73;
constexpr uint8_t fileHeaderType = 0x74;
constexpr uint8_t endHeaderType = 0x7B;

constexpr uint16_t solidArchiveFlag = 0x0008;
constexpr uint16_t solidMemberFlag = 0x0010;
// Always set on a file header: the packed size follows as the block's added size.
constexpr uint16_t longBlockFlag = 0x8000;
// Set on the end block by convention: a reader that does not know the block may skip it.
constexpr uint16_t skipIfUnknownFlag = 0x4000;

// Every member is marked as written on Win32, so names go with its separator.
constexpr uint8_t hostWin32 = 2;
constexpr uint8_t unpackVersion20 = 20;
constexpr uint32_t archiveAttribute = 0x20;
// 2024-01-01 12:00:00 in MS-DOS form.
constexpr uint32_t dosTime = (44u << 25) | (1u << 21) | (1u << 16) | (12u << 11);

uint8_t methodOf(RarPacking packing) {
    switch (packing) {
        case RarPacking::stored:
            return 0x30;
        case RarPacking::normal:
            return 0x33;
        case RarPacking::best:
            return 0x35;
    }
    return 0x30;
}

// Starts a block header: its CRC is filled in by finishHeader, its size must be known now.
size_t beginHeader(std::vector<uint8_t>& out, uint8_t type, uint16_t flags, size_t size) {
    const size_t start = out.size();
    put16(out, 0);
    out.push_back(type);
    put16(out, flags);
    put16(out, static_cast<uint32_t>(size));
    return start;
}

// The header CRC is the low half of the CRC-32 of the header after the CRC field itself.
void finishHeader(std::vector<uint8_t>& out, size_t start) {
    const uint32_t crc = crc32Of(out.data() + start + 2, out.size() - start - 2);
    out[start] = static_cast<uint8_t>(crc);
    out[start + 1] = static_cast<uint8_t>(crc >> 8);
}

// The header's dictionary bits: 0 for 64 KiB up to 4 for 1 MiB; -1 for other sizes.
int dictionaryCode(uint32_t size) {
    for (int code = 0; code <= 4; ++code) {
        if (size == (0x10000u << code)) {
            return code;
        }
    }
    return -1;
}

// The longest name a header's 16-bit size field leaves room for beside the fixed fields.
constexpr size_t longestName = 0xFFFF - 32;
// Sizes in the headers are 32-bit.
constexpr uint64_t largestMember = 0xFFFFFFFF;

std::string memberRefusal(const RarArchiveSpec& archive, const RarMemberSpec& member,
                          size_t index) {
    if (member.name.empty()) {
        return "member " + std::to_string(index + 1) + " has an empty name";
    }
    if (member.name.size() > longestName) {
        return "member " + std::to_string(index + 1) + " has a name of " +
               std::to_string(member.name.size()) + " bytes, longer than the " +
               std::to_string(longestName) + " a header holds";
    }
    if (member.bytes.size() > largestMember) {
        return member.name + ": a member of 4 GiB or more, past a header's 32-bit sizes";
    }
    if (member.audioChannels < 0 || member.audioChannels > 4) {
        return member.name + ": " + std::to_string(member.audioChannels) +
               " audio channels, where 0 (LZ blocks) to 4 can be";
    }
    if (member.tableSymbols == 0) {
        return member.name + ": tables that code 0 symbols, where they code at least 1";
    }
    if (archive.solid && member.packing == RarPacking::stored) {
        return member.name + ": a stored member cannot be part of a solid archive";
    }
    return "";
}

std::string refusal(const RarArchiveSpec& archive, const std::vector<RarMemberSpec>& members) {
    if (dictionaryCode(archive.dictionarySize) < 0) {
        return "dictionary size " + refusalSize(archive.dictionarySize) +
               " is not a power of two from 64 KiB to 1 MiB";
    }
    uint64_t streamSize = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        std::string why = memberRefusal(archive, members[i], i);
        if (!why.empty()) {
            return why;
        }
        // The writer's matcher indexes a solid stream with 32-bit offsets.
        streamSize += members[i].bytes.size();
        if (archive.solid && streamSize >= 0xFFFFFFFFu) {
            return members[i].name + ": the solid stream reaches 4 GiB here, past the packer's " +
                   "32-bit offsets";
        }
    }
    return "";
}

}  // namespace

RarWriteResult writeRarArchive(const RarArchiveSpec& archive,
                               const std::vector<RarMemberSpec>& members,
                               std::vector<RarPackStats>* stats) {
    RarWriteResult result;
    result.refusal = refusal(archive, members);
    if (!result.written()) {
        return result;
    }
    std::vector<uint8_t>& out = result.bytes;
    out = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
    size_t start = beginHeader(out, mainHeaderType, archive.solid ? solidArchiveFlag : 0, 13);
    put16(out, 0);
    put32(out, 0);
    finishHeader(out, start);

    RarPack20Encoder encoder(archive.dictionarySize);
    const uint16_t dictionaryBits =
        static_cast<uint16_t>(dictionaryCode(archive.dictionarySize) << 5);
    if (stats != nullptr) {
        stats->assign(members.size(), RarPackStats{});
    }
    for (size_t i = 0; i < members.size(); ++i) {
        const RarMemberSpec& member = members[i];
        const bool continues = archive.solid && i > 0;
        RarPackStats memberStats;
        std::vector<uint8_t> packed;
        if (member.packing == RarPacking::stored) {
            packed = member.bytes;
        } else {
            RarPack20Settings settings;
            settings.audioChannels = member.audioChannels;
            settings.tableSymbols = member.tableSymbols;
            settings.chainDepth = member.packing == RarPacking::best ? 128 : 16;
            packed = encoder.pack(member.bytes, continues, settings, memberStats);
        }
        if (packed.size() > largestMember) {
            return {{}, member.name + ": packs to 4 GiB or more, past a header's 32-bit sizes"};
        }
        if (stats != nullptr) {
            (*stats)[i] = memberStats;
        }

        const uint16_t flags = longBlockFlag | dictionaryBits | (continues ? solidMemberFlag : 0);
        start = beginHeader(out, fileHeaderType, flags, 32 + member.name.size());
        put32(out, static_cast<uint32_t>(packed.size()));
        put32(out, static_cast<uint32_t>(member.bytes.size()));
        out.push_back(hostWin32);
        put32(out, crc32Of(member.bytes.data(), member.bytes.size()));
        put32(out, dosTime);
        out.push_back(unpackVersion20);
        out.push_back(methodOf(member.packing));
        put16(out, static_cast<uint32_t>(member.name.size()));
        put32(out, archiveAttribute);
        // A Win32 host separates folders with "\": extractors that trust the host take "/" for
        // part of a file name.
        for (char c : member.name) {
            out.push_back(static_cast<uint8_t>(c == '/' ? '\\' : c));
        }
        finishHeader(out, start);
        out.insert(out.end(), packed.begin(), packed.end());
    }

    start = beginHeader(out, endHeaderType, skipIfUnknownFlag, 7);
    finishHeader(out, start);
    return result;
}
