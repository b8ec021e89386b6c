#pragma once

// KTX files assembled in the tests: KTX 2.0 through tools/common/Ktx2Writer.h, with its levels
// stored as they are or supercompressed by libzstd or zlib, and KTX 1.1 in either byte order.

#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/Ktx2Writer.h"

enum class Supercompression { none = 0, zstandard = 2, zlib = 3 };

inline std::vector<uint8_t> zstdCompressed(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out(ZSTD_compressBound(bytes.size()));
    const size_t size = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 19);
    out.resize(ZSTD_isError(size) ? 0 : size);
    return out;
}

inline std::vector<uint8_t> zlibCompressed(const std::vector<uint8_t>& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 9) != Z_OK) {
        size = 0;
    }
    out.resize(size);
    return out;
}

// A KTX 2.0 file of the given levels (each holding every face), the base level first, stored as
// scheme says, with the descriptor a writer gives the format.
inline Ktx2File ktx2Of(uint32_t vkFormat, uint32_t width, uint32_t height,
                       const std::vector<std::vector<uint8_t>>& levels,
                       Supercompression scheme = Supercompression::none) {
    Ktx2File file;
    file.vkFormat = vkFormat;
    file.pixelWidth = width;
    file.pixelHeight = height;
    file.levelCount = static_cast<uint32_t>(levels.size());
    file.supercompressionScheme = static_cast<uint32_t>(scheme);
    for (const std::vector<uint8_t>& level : levels) {
        const std::vector<uint8_t> stored =
            scheme == Supercompression::zstandard ? zstdCompressed(level)
            : scheme == Supercompression::zlib    ? zlibCompressed(level)
                                                  : level;
        file.levels.push_back({stored, level.size()});
    }
    return file;
}

// The descriptor of a block format: Vulkan's BC1 has four codes (131 to 134), every later BC
// format two, and the _SRGB code of each pair is the second.
inline Ktx2File withBlockDescriptor(Ktx2File file, uint8_t blockBytes, bool srgb) {
    file.colourModel =
        static_cast<uint8_t>(file.vkFormat < 135 ? 128 : 129 + (file.vkFormat - 135) / 2);
    file.blockSide = 4;
    file.bytesPlane0 = blockBytes;
    file.transferFunction = srgb ? 2 : 1;
    return file;
}

inline Ktx2File withPixelDescriptor(Ktx2File file, uint8_t pixelBytes, bool srgb) {
    file.colourModel = 1;
    file.blockSide = 1;
    file.bytesPlane0 = pixelBytes;
    file.transferFunction = srgb ? 2 : 1;
    return file;
}

// A KTX 1.1 file: the 64-byte header, KTXorientation, then each level's imageSize and data (which
// the caller pads as the format says).
struct Ktx1File {
    bool bigEndian = false;
    uint32_t glType = 0;
    uint32_t glTypeSize = 1;
    uint32_t glFormat = 0;
    uint32_t glInternalFormat = 0;
    uint32_t glBaseInternalFormat = 0;
    uint32_t pixelWidth = 0;
    uint32_t pixelHeight = 0;
    uint32_t pixelDepth = 0;
    uint32_t arrayElements = 0;
    uint32_t faces = 1;
    uint32_t mipLevels = 1;
    struct Level {
        uint32_t imageSize;
        std::vector<uint8_t> data;  // with its cube and level padding
    };
    std::vector<Level> levels;

    void put(std::vector<uint8_t>& out, uint32_t value) const {
        for (int i = 0; i < 4; ++i) {
            const int shift = bigEndian ? 8 * (3 - i) : 8 * i;
            out.push_back(static_cast<uint8_t>(value >> shift));
        }
    }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out = {0xAB, 'K',  'T',  'X',  ' ',  '1',
                                    '1',  0xBB, 0x0D, 0x0A, 0x1A, 0x0A};
        const std::string entry = std::string("KTXorientation") + '\0' + "S=r,T=d" + '\0';
        const uint32_t keyValueBytes = static_cast<uint32_t>(4 + (entry.size() + 3) / 4 * 4);
        for (uint32_t field : {0x04030201u, glType, glTypeSize, glFormat, glInternalFormat,
                               glBaseInternalFormat, pixelWidth, pixelHeight, pixelDepth,
                               arrayElements, faces, mipLevels, keyValueBytes}) {
            put(out, field);
        }
        put(out, static_cast<uint32_t>(entry.size()));
        out.insert(out.end(), entry.begin(), entry.end());
        out.resize((out.size() + 3) / 4 * 4, 0);
        for (const Level& level : levels) {
            put(out, level.imageSize);
            out.insert(out.end(), level.data.begin(), level.data.end());
        }
        return out;
    }
};

// A KTX 1.1 file of block-compressed levels of one face, none of which needs padding.
inline Ktx1File ktx1Blocks(uint32_t glInternalFormat, uint32_t width, uint32_t height,
                           const std::vector<std::vector<uint8_t>>& levels) {
    Ktx1File file;
    file.glInternalFormat = glInternalFormat;
    file.glBaseInternalFormat = 0x1908;  // GL_RGBA
    file.pixelWidth = width;
    file.pixelHeight = height;
    file.mipLevels = static_cast<uint32_t>(levels.size());
    for (const std::vector<uint8_t>& level : levels) {
        file.levels.push_back({static_cast<uint32_t>(level.size()), level});
    }
    return file;
}
