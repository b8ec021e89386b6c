#pragma once

// The bounds a DDS decode keeps to before it allocates a face: all the faces of a cube map together
// fit one limit, and a legacy file (DXT1/3/5 blocks or plain pixels, whose short data is completed
// with zeros) backs enough of what is read that completing it costs no more than the file itself,
// or 16 MiB. Blocks past a linear size too small for the top level count as completed too: an
// upload walks them, so they are allocated and zeroed all the same.

#include <cstddef>
#include <cstdint>

#include "textures/Texture.h"

class FileData;
struct DdsHeader;

// Every face of a cube map is held at once, so all of them count against one bound: 1.25 GiB,
// room for Direct3D's largest cube map in its most compact format with every level (16384 x 16384
// DXT1, 1 GiB and 80 bytes), and so for an 8192 x 8192 one of 16-byte blocks (512 MiB and 160
// bytes) or a 4096 x 4096 BGRA one (384 MiB), but not for six faces each at the single-texture
// limit (8192 x 8192 BGRA, 1.5 GiB).
constexpr int64_t maxCubeMapBytes = 5 * int64_t(maxTextureBytes);

// The faces a mask names, bit i for face i.
int storedFaceCount(uint32_t mask);

// False, with a reason, when `count` faces of faceBytes each exceed maxCubeMapBytes.
bool cubeFacesFit(const DdsHeader& header, int count, int64_t faceBytes);

// Short data of up to this much is completed with zeros whatever the file holds, as files cut in
// transfer have always been read.
constexpr int64_t maxUnbackedZeroFill = int64_t(16) << 20;

// Uncompressed rows are padded to a multiple of 4 bytes in the file.
inline std::size_t paddedRowBytes(int width, int bytesPerPixel) {
    return (std::size_t(width) * bytesPerPixel + 3) & ~std::size_t(3);
}

// The faces of a legacy file as a decode walks them: each stored face starts `strideBytes` after
// the one before, and the decode reads its first `readBytes` and allocates `keptBytes` for it, of
// which `unreadBytes` (blocks past the linear size) it never reads.
struct LegacyFaces {
    bool cubeMap;   // read as one: the faces its caps2 bits name
    uint32_t mask;  // bit i set for face i stored; bit 0 alone for an image read as no cube map
    int64_t readBytes;
    int64_t strideBytes;
    int64_t keptBytes;
    int64_t unreadBytes;
    // How a face's levels lie, for the reason that names the level the data ends in.
    int width;
    int height;
    int64_t levels;
    int64_t topBytes;    // the top level as stored: a compressed file's linear size, when given
    int filePixelBytes;  // 0 for blocks
    GLenum glFormat;     // the blocks' format

    int64_t levelBytes(int levelWidth, int levelHeight) const;
};

// Plain pixels of filePixelBytes each: the top level is read and kept as `components` components,
// the further levels passed over.
LegacyFaces plainLegacyFaces(const DdsHeader& header, bool cubeMap, int filePixelBytes,
                             int components);

// Blocks of glFormat: storedBytes read of every level, allocatedBytes kept.
LegacyFaces blockLegacyFaces(const DdsHeader& header, bool cubeMap, GLenum glFormat,
                             int64_t storedBytes, int64_t allocatedBytes);

// False, with a reason, for faces that do not fit the cube-map limit, or for a file whose decode
// would complete more than maxUnbackedZeroFill bytes and more than the file holds: "truncated in
// level N" (and "of face F" for a cube map), the level where its data ends, or the linear size
// that leaves the blocks unread when they are most of it.
bool checkLegacyFaces(const FileData& file, const DdsHeader& header, const LegacyFaces& faces);
