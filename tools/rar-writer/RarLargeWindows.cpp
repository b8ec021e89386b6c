/*
 * Builds RAR 5.0 archives of huge zero-filled members while packing few of them. For the solid
 * stream, writeRar5Archive packs a short sample, blocksOf finds where its blocks lie, and renamed
 * turns one member's block into the blocks of the others. The copies are made only after two
 * neighbouring blocks prove equal apart from their names; otherwise the result is empty. The
 * single-member archive comes straight from the writer.
 */
#include "RarLargeWindows.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "RarWriter50.h"
#include "resources/Crc32.h"

const char* const smallMemberName = "last.txt";
const char* const smallMemberText = "after 4 GiB\r\n";
const char* const largeMemberName = "large.bin";

namespace {

// 2^32 bytes, exactly what the sixteen members of 256 MiB fill, and too large for 32 bits.
constexpr uint64_t hugeDictionary = uint64_t{4} << 30;
constexpr size_t signatureSize = sizeof rar5::signature;
// The first member has no stream before it, so the second and third are the first two that can be
// compared.
constexpr int packedByWriter = 3;

// Reads seven bits a byte, lowest group first, with the high bit set while more follow: 0x80 0x02
// is 256. False when the bytes run out or ten bytes bring no end; at moves past what was read in
// either case.
bool readVint(const std::vector<uint8_t>& bytes, size_t& at, uint64_t& value) {
    value = 0;
    for (unsigned shift = 0; at < bytes.size() && shift < 64; shift += 7) {
        const uint8_t byte = bytes[at++];
        value |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            return true;
        }
    }
    return false;
}

// One header and the data area after it.
struct Block {
    // Offset of the header's CRC in the archive; size runs from there to the end of the data area.
    size_t start;
    size_t size;
    uint64_t type;
};

// Walks the archive from header to header. A number cut short by the end of the archive makes the
// whole list empty, which the caller takes as a failure.
std::vector<Block> blocksOf(const std::vector<uint8_t>& archive) {
    std::vector<Block> blocks;
    size_t at = signatureSize;
    while (at + 4 < archive.size()) {
        size_t field = at + 4;
        uint64_t headerSize = 0;
        uint64_t type = 0;
        uint64_t flags = 0;
        if (!readVint(archive, field, headerSize)) {
            return {};
        }
        // The header size counts from the byte after its own field, so the end has to be worked
        // out before the reads below move field on.
        const size_t headerEnd = field + static_cast<size_t>(headerSize);
        uint64_t extraSize = 0;
        uint64_t dataSize = 0;
        // The order is that of the header. The extra and data sizes are there only when their
        // flags are set, and reading one without its flag would take the next field's bytes for
        // it.
        if (!readVint(archive, field, type) || !readVint(archive, field, flags) ||
            ((flags & rar5::hasExtra) != 0 && !readVint(archive, field, extraSize)) ||
            ((flags & rar5::hasData) != 0 && !readVint(archive, field, dataSize))) {
            return {};
        }
        blocks.push_back({at, headerEnd + static_cast<size_t>(dataSize) - at, type});
        at = headerEnd + static_cast<size_t>(dataSize);
    }
    return blocks;
}

// The file block of one member under another name of the same length, its header's CRC made
// again.
std::vector<uint8_t> renamed(const std::vector<uint8_t>& archive, const Block& block,
                             const std::string& from, const std::string& to) {
    std::vector<uint8_t> bytes(
        archive.begin() + static_cast<std::ptrdiff_t>(block.start),
        archive.begin() + static_cast<std::ptrdiff_t>(block.start + block.size));
    // Skips the four CRC bytes; after readVint, field is where the counted part of the header
    // starts.
    size_t field = 4;
    uint64_t headerSize = 0;
    readVint(bytes, field, headerSize);
    const size_t headerEnd = field + static_cast<size_t>(headerSize);
    // Replaces the first match within the header and never reaches the packed data. Both names
    // must have one length, or the sizes in the header would no longer hold.
    for (size_t i = field; i + from.size() <= headerEnd; ++i) {
        if (std::memcmp(&bytes[i], from.data(), from.size()) == 0) {
            std::memcpy(&bytes[i], to.data(), to.size());
            break;
        }
    }
    // The CRC covers the header from its size field on, not the data, and is stored lowest byte
    // first.
    const uint32_t crc = crc32Of(bytes.data() + 4, headerEnd - 4);
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(crc >> (8 * i));
    }
    return bytes;
}

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& archive, size_t start,
            size_t end) {
    to.insert(to.end(), archive.begin() + static_cast<std::ptrdiff_t>(start),
              archive.begin() + static_cast<std::ptrdiff_t>(end));
}

Rar5MemberSpec zeros(const std::string& name) {
    Rar5MemberSpec member;
    member.name = name;
    member.bytes.assign(static_cast<size_t>(largeWindowMemberSize), 0);
    return member;
}

}  // namespace

// "z00" to "z15" all have three characters, as renamed needs.
std::string hugeDictionaryMemberName(int index) {
    if (index >= largeWindowMembers) {
        return smallMemberName;
    }
    char name[16];
    std::snprintf(name, sizeof name, "z%02d", index);
    return name;
}

std::vector<uint8_t> writeHugeDictionaryStream() {
    Rar5ArchiveSpec spec;
    spec.solid = true;
    spec.dictionarySize = hugeDictionary;
    std::vector<Rar5MemberSpec> members;
    members.reserve(packedByWriter + 1);
    for (int i = 0; i < packedByWriter; ++i) {
        members.push_back(zeros(hugeDictionaryMemberName(i)));
    }
    Rar5MemberSpec small;
    small.name = smallMemberName;
    small.bytes.assign(smallMemberText, smallMemberText + std::strlen(smallMemberText));
    members.push_back(small);
    const std::vector<uint8_t> packed = writeRar5Archive(spec, members).bytes;
    // Frees the 768 MiB of zeros, which are not needed once packed.
    members.clear();
    std::vector<Block> blocks = blocksOf(packed);
    // The main header, the members, the end header.
    if (blocks.size() != packedByWriter + 3 || blocks[1].type != rar5::fileHeader) {
        return {};
    }
    // Block 0 is the main header, so these are the members "z01" and "z02".
    const Block& second = blocks[2];
    const Block& third = blocks[3];
    const std::string secondName = hugeDictionaryMemberName(1);
    // Both go under the name "z02" first, since the names and the CRCs over them would differ in
    // any case.
    if (renamed(packed, second, secondName, hugeDictionaryMemberName(2)) !=
        renamed(packed, third, hugeDictionaryMemberName(2), hugeDictionaryMemberName(2))) {
        return {};
    }
    std::vector<uint8_t> archive;
    // The signature, the main header and "z00" stay as packed; fifteen copies of the second block
    // follow, "z01" itself among them.
    append(archive, packed, 0, second.start);
    for (int i = 1; i < largeWindowMembers; ++i) {
        const std::vector<uint8_t> block =
            renamed(packed, second, secondName, hugeDictionaryMemberName(i));
        archive.insert(archive.end(), block.begin(), block.end());
    }
    // Block 4 is the small member, and the end header comes after it. The packed third block is
    // left out, as the loop has made "z02" already.
    append(archive, packed, blocks[4].start, packed.size());
    return archive;
}

std::vector<uint8_t> writeLargeNonSolidMember(bool stored) {
    Rar5ArchiveSpec spec;
    spec.dictionarySize = hugeDictionary;
    Rar5MemberSpec member = zeros(largeMemberName);
    member.stored = stored;
    return writeRar5Archive(spec, {member}).bytes;
}
