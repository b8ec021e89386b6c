/*
 * Makes a solid RAR 2.x archive of very many equal zero-filled members at the cost of packing
 * four. writeRarArchive packs the sample, fileBlocks cuts it into member blocks, and the third
 * block is repeated under new names once it has proved equal to the fourth. The result is empty
 * when count is out of range or the blocks do not repeat.
 */
#include "RarLongSolidStream.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "RarWriter.h"
#include "resources/Crc32.h"

namespace {

// The third block is the one copied and the fourth the one it is checked against.
constexpr int packedByWriter = 4;
// Keeps the index within the five digits of "m%05d", so that names stay six characters long.
constexpr int largestCount = 99999;
constexpr size_t markerAndMainHeader = 7 + 13;
// A file header's fixed fields before its name, when the sizes fit 32 bits.
constexpr size_t nameOffset = 32;

// Lowest byte first: 0x34 0x12 reads as 0x1234. The caller sees to it that both bytes exist.
uint32_t get16(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | static_cast<uint32_t>(bytes[at + 1]) << 8;
}

uint32_t get32(const std::vector<uint8_t>& bytes, size_t at) {
    return get16(bytes, at) | get16(bytes, at + 2) << 16;
}

struct Block {
    size_t start;
    size_t size;
};

// The file blocks from the first on, each its header and packed data; they end at the end block.
std::vector<Block> fileBlocks(const std::vector<uint8_t>& archive) {
    std::vector<Block> blocks;
    for (size_t at = markerAndMainHeader;
         at + nameOffset <= archive.size() && archive[at + 2] == 0x74;) {
        // The header size and the packed size after it add up to the distance to the next block.
        const size_t size = get16(archive, at + 5) + size_t{get32(archive, at + 7)};
        blocks.push_back({at, size});
        at += size;
    }
    return blocks;
}

// The block of one member under another name of the same length, with its header's CRC made
// again.
std::vector<uint8_t> renamed(const std::vector<uint8_t>& archive, const Block& block,
                             const std::string& name) {
    std::vector<uint8_t> bytes(
        archive.begin() + static_cast<std::ptrdiff_t>(block.start),
        archive.begin() + static_cast<std::ptrdiff_t>(block.start + block.size));
    // The name is written over the old one in place, so it must be just as long; a longer one
    // would run into the bytes after it.
    std::copy(name.begin(), name.end(), bytes.begin() + nameOffset);
    // The CRC field holds the low 16 bits of a CRC-32 over the header from byte 2 on; the packed
    // data is not part of it.
    const size_t headerSize = get16(bytes, 5);
    const uint32_t crc = crc32Of(bytes.data() + 2, headerSize - 2);
    bytes[0] = static_cast<uint8_t>(crc);
    bytes[1] = static_cast<uint8_t>(crc >> 8);
    return bytes;
}

}  // namespace

std::string longSolidStreamMemberName(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "m%05d", index);
    return name;
}

// memberSize is the unpacked size of one member, and four such buffers are held while the sample
// is packed.
std::vector<uint8_t> writeLongSolidStream(int count, uint32_t memberSize) {
    if (count < packedByWriter || count > largestCount) {
        return {};
    }
    RarArchiveSpec spec;
    spec.solid = true;
    std::vector<RarMemberSpec> members(packedByWriter);
    for (int i = 0; i < packedByWriter; ++i) {
        members[i].name = longSolidStreamMemberName(i);
        members[i].bytes.assign(memberSize, 0);
    }
    const std::vector<uint8_t> packed = writeRarArchive(spec, members).bytes;
    const std::vector<Block> blocks = fileBlocks(packed);
    if (blocks.size() != packedByWriter ||
        renamed(packed, blocks[2], longSolidStreamMemberName(3)) !=
            renamed(packed, blocks[3], longSolidStreamMemberName(3))) {
        return {};
    }
    // The fourth member's block is cut off here and made again by the loop, so a count of 1000
    // takes 997 copies after the first three members.
    const Block& last = blocks.back();
    std::vector<uint8_t> archive(packed.begin(),
                                 packed.begin() + static_cast<std::ptrdiff_t>(last.start));
    archive.reserve(archive.size() + (count - 3) * blocks[2].size + 32);
    for (int i = 3; i < count; ++i) {
        const std::vector<uint8_t> block = renamed(packed, blocks[2], longSolidStreamMemberName(i));
        archive.insert(archive.end(), block.begin(), block.end());
    }
    // What followed the fourth member in the sample, its end block, closes the archive.
    archive.insert(archive.end(),
                   packed.begin() + static_cast<std::ptrdiff_t>(last.start + last.size),
                   packed.end());
    return archive;
}
