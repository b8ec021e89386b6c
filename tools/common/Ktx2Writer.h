#pragma once

// A KTX 2.0 file from named fields, written as the format lays it out: the header, the index, the
// level index, a basic data format descriptor, key/value data with KTXorientation, then the levels,
// smallest first. The benchmark inputs and the test fixtures are written with it. Header-only, like
// LittleEndianWriter.h.

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "tools/common/LittleEndianWriter.h"

struct Ktx2Level {
    std::vector<uint8_t> bytes;  // as stored: supercompressed when the file says so
    uint64_t uncompressedBytes;
};

struct Ktx2File {
    uint32_t vkFormat = 0;
    uint32_t typeSize = 1;
    uint32_t pixelWidth = 0;
    uint32_t pixelHeight = 0;
    uint32_t pixelDepth = 0;
    uint32_t layerCount = 0;
    uint32_t faceCount = 1;
    uint32_t levelCount = 1;
    uint32_t supercompressionScheme = 0;
    // The descriptor's basic block: colour model (1 RGBSDA, 128 to 134 BC1 to BC7), transfer
    // function (1 linear, 2 sRGB), texel block side (4 for BC, 1 for pixels) and bytesPlane0.
    uint8_t colourModel = 1;
    uint8_t transferFunction = 1;
    uint8_t blockSide = 1;
    uint8_t bytesPlane0 = 4;
    std::string orientation = "rd";
    std::vector<Ktx2Level> levels;  // the base level first; one entry for a levelCount of 0

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> dfd = descriptor();
        std::vector<uint8_t> kvd = keyValues();
        const uint32_t indexEnd = 80 + 24 * static_cast<uint32_t>(levels.size());
        const uint32_t dfdOffset = indexEnd;
        const uint32_t kvdOffset = dfdOffset + static_cast<uint32_t>(dfd.size());
        std::vector<uint8_t> out = {0xAB, 'K',  'T',  'X',  ' ',  '2',
                                    '0',  0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
        for (uint32_t field :
             {vkFormat, typeSize, pixelWidth, pixelHeight, pixelDepth, layerCount, faceCount,
              levelCount, supercompressionScheme, dfdOffset, static_cast<uint32_t>(dfd.size()),
              kvdOffset, static_cast<uint32_t>(kvd.size())}) {
            put32(out, field);
        }
        put64(out, 0);  // no supercompression global data
        put64(out, 0);
        // The levels go after the key/value data, smallest first, each aligned as the format
        // asks when stored as it is.
        const uint64_t alignment = supercompressionScheme != 0 || bytesPlane0 == 0
                                       ? 1
                                       : std::lcm(uint64_t(bytesPlane0), uint64_t(4));
        std::vector<uint64_t> offsets(levels.size());
        uint64_t at = kvdOffset + kvd.size();
        for (size_t i = levels.size(); i-- > 0;) {
            at = (at + alignment - 1) / alignment * alignment;
            offsets[i] = at;
            at += levels[i].bytes.size();
        }
        for (size_t i = 0; i < levels.size(); ++i) {
            put64(out, offsets[i]);
            put64(out, levels[i].bytes.size());
            put64(out, levels[i].uncompressedBytes);
        }
        out.insert(out.end(), dfd.begin(), dfd.end());
        out.insert(out.end(), kvd.begin(), kvd.end());
        for (size_t i = levels.size(); i-- > 0;) {
            out.resize(offsets[i], 0);
            out.insert(out.end(), levels[i].bytes.begin(), levels[i].bytes.end());
        }
        return out;
    }

  private:
    static void put64(std::vector<uint8_t>& out, uint64_t value) {
        put32(out, static_cast<uint32_t>(value));
        put32(out, static_cast<uint32_t>(value >> 32));
    }

    // One sample covering the whole texel block; its channel details are not what readers check.
    std::vector<uint8_t> descriptor() const {
        std::vector<uint8_t> block;
        put32(block, 0);        // vendor Khronos, basic descriptor
        put16(block, 2);        // version
        put16(block, 24 + 16);  // block size with one sample
        block.push_back(colourModel);
        block.push_back(1);  // BT.709 primaries
        block.push_back(transferFunction);
        block.push_back(0);  // flags: straight alpha
        block.insert(block.end(), {static_cast<uint8_t>(blockSide - 1),
                                   static_cast<uint8_t>(blockSide - 1), 0, 0});
        block.insert(block.end(), {bytesPlane0, 0, 0, 0, 0, 0, 0, 0});
        const uint32_t bits = bytesPlane0 != 0 ? bytesPlane0 * 8u : 8u;
        put16(block, 0);  // bit offset
        block.push_back(static_cast<uint8_t>(bits - 1));
        block.push_back(0);  // channel
        put32(block, 0);     // sample positions
        put32(block, 0);     // lower
        put32(block, 0xFFFFFFFF);
        std::vector<uint8_t> dfd;
        put32(dfd, static_cast<uint32_t>(4 + block.size()));
        dfd.insert(dfd.end(), block.begin(), block.end());
        return dfd;
    }

    std::vector<uint8_t> keyValues() const {
        std::vector<uint8_t> kvd;
        if (orientation.empty()) {
            return kvd;
        }
        const std::string entry = std::string("KTXorientation") + '\0' + orientation + '\0';
        put32(kvd, static_cast<uint32_t>(entry.size()));
        kvd.insert(kvd.end(), entry.begin(), entry.end());
        kvd.resize((kvd.size() + 3) / 4 * 4, 0);
        return kvd;
    }
};
