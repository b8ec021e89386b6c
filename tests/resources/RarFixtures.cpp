/*
 * Serialises an archive into one growing byte vector, block after block in call order, and never
 * goes back to patch an earlier one. The constructor lays down the marker and main header,
 * member() adds a file header with its data behind it, and end() closes the archive. Each header
 * passes through appendBlock, which supplies size and checksum, so callers give only the body.
 */
#include "RarFixtures.h"

#include <utility>

#include "resources/Crc32.h"
#include "tools/common/LittleEndianWriter.h"

namespace {

// Type, flags and size, then the body; the CRC of all that goes in front.
void appendBlock(std::vector<uint8_t>& out, uint8_t type, uint16_t flags,
                 const std::vector<uint8_t>& body, bool wrongCrc = false) {
    std::vector<uint8_t> header;
    header.push_back(type);
    put16(header, flags);
    // The size counts the two CRC bytes still to come: 2 + 1 + 2 + 2 = 7, so the main header's
    // six-byte body gives 13.
    put16(header, static_cast<uint32_t>(body.size() + 7));
    header.insert(header.end(), body.begin(), body.end());
    uint32_t crc = crc32Of(header) & 0xFFFF;
    // The XOR constant is not zero, so the wrong value can never equal the right one.
    put16(out, wrongCrc ? crc ^ 0x5A5A : crc);
    out.insert(out.end(), header.begin(), header.end());
}

}  // namespace

uint32_t crc32Of(const std::vector<uint8_t>& bytes) {
    return crc32Of(bytes.data(), bytes.size());
}

FixtureMember member29(const std::string& name, std::vector<uint8_t> packed,
                       const std::vector<uint8_t>& unpacked, bool continuesStream) {
    FixtureMember member;
    member.storedName = name;
    member.data = std::move(packed);
    // Size and CRC describe the unpacked bytes; left at their defaults, they would describe the
    // packed ones.
    member.unpackedSize = unpacked.size();
    member.dataCrc = crc32Of(unpacked);
    member.unpackVersion = 29;
    member.method = 0x33;
    // A 4 MiB dictionary, and for later members of a solid stream the flag that they go on.
    member.flags = static_cast<uint16_t>(0xC0 | (continuesStream ? 0x10 : 0));
    return member;
}

FixtureMember storedMember(const std::string& name, const std::string& text) {
    FixtureMember member;
    member.storedName = name;
    member.data.assign(text.begin(), text.end());
    return member;
}

RarFixture::RarFixture(uint16_t mainFlags) {
    archiveBytes = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    appendBlock(archiveBytes, 0x73, mainFlags, std::vector<uint8_t>(6, 0));
}

RarFixture& RarFixture::member(const FixtureMember& member) {
    // UINT64_MAX means not set, so a test can still declare a size of 0.
    const uint64_t unpacked =
        member.unpackedSize == UINT64_MAX ? member.data.size() : member.unpackedSize;
    const uint64_t packed = member.data.size();
    const uint32_t crc =
        member.dataCrc.value_or(crc32Of(member.data)) ^ (member.wrongDataCrc ? 0xFFFFFFFF : 0);
    std::vector<uint8_t> body;
    put32(body, static_cast<uint32_t>(packed));
    put32(body, static_cast<uint32_t>(unpacked));
    body.push_back(member.hostSystem);
    put32(body, crc);
    put32(body, 0x5A8E6000);  // 2025-04-14 12:00
    body.push_back(member.unpackVersion);
    body.push_back(member.method);
    put16(body, static_cast<uint32_t>(member.storedName.size()));
    put32(body, member.attributes);
    // Without this flag only the low halves are kept: 0x100000005 is written as 5 above, and its 1
    // only here.
    if ((member.flags & 0x100) != 0) {
        put32(body, static_cast<uint32_t>(packed >> 32));
        put32(body, static_cast<uint32_t>(unpacked >> 32));
    }
    body.insert(body.end(), member.storedName.begin(), member.storedName.end());
    body.insert(body.end(), member.afterName.begin(), member.afterName.end());
    appendBlock(archiveBytes, 0x74, static_cast<uint16_t>(member.flags | 0x8000), body,
                member.wrongHeaderCrc);
    // The data stays outside the header's size and CRC; the packed size tells a reader how far to
    // skip.
    archiveBytes.insert(archiveBytes.end(), member.data.begin(), member.data.end());
    return *this;
}

RarFixture& RarFixture::block(uint8_t type, uint16_t flags, const std::vector<uint8_t>& body) {
    appendBlock(archiveBytes, type, flags, body);
    return *this;
}

RarFixture& RarFixture::end() {
    appendBlock(archiveBytes, 0x7B, 0x4000, {});
    return *this;
}
