#pragma once

// The checks both KTX header readers make, and the layout of a level they share.

#include <cstdint>
#include <string>

#include "embers/Error.h"
#include "textures/KtxImage.h"

// The file's own name without its folders, as DDS reasons give it; "KTX file" for bytes without a
// name.
std::string ktxFileName(const FileData& file);

// Records "NAME: what was wrong" with its kind and gives false, so that a check can end with it.
bool refuseKtx(const KtxImage& image, embers::ErrorCode code, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The format's row, with the texture's component count; false, with a reason naming the format
// by the file's own words (formatText), when there is no row.
bool chooseKtxFormat(KtxImage* image, const DdsFormat* format, const std::string& formatText);

// Sides of 1 to ktxMaxSide; a height of 0 (a 1D texture) counts as 1.
bool checkKtxSides(KtxImage* image, uint32_t width, uint32_t height);

// levelCount as the file gives it, at most the length of a mip chain from the sides; sets
// numLevels and the number of levels to lay out.
bool checkKtxLevelCount(KtxImage* image, uint32_t levelCount, int* storedLevels);

// 1 or 6 faces, a cube map's square.
bool checkKtxFaces(KtxImage* image, uint32_t faces);

// The layout of level `level` of the image: its sides, faceBytes and rowPitch with rows aligned
// to rowAlignment bytes (1 for KTX 2.0, 4 for KTX 1.1's plain pixels), and faces faceAlignment
// bytes apart. Offsets and stored sizes are left to the reader.
KtxLevel ktxLevelLayout(const KtxImage& image, int level, int rowAlignment, int faceAlignment);

// Whether bytes at offset lie in the file, without overflow; false, with a reason naming what,
// otherwise.
bool checkInFile(const FileData& file, const KtxImage& image, uint64_t offset, uint64_t bytes,
                 const char* what);

// Reads KTXorientation from key/value data (each entry a 32-bit length in the file's byte order,
// the key, a zero byte and the value, padded to 4 bytes); every other key is skipped. False, with
// a reason, for an entry that runs past the data.
bool readKtxKeyValues(const uint8_t* data, uint64_t bytes, bool bigEndian, KtxImage* image);

// What a refusal calls a format of no row: its family when it has one of note ("ETC2", "ASTC",
// "16-bit"...), else "".
const char* vkFormatFamily(uint32_t vkFormat);
const char* glFormatFamily(uint32_t glInternalFormat);

// A 32-bit field of a KTX 1.1 file in either byte order (KTX 2.0 is little-endian alone).
inline uint32_t readKtx32(const uint8_t* p, bool bigEndian) {
    if (bigEndian) {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

inline int64_t alignUp(int64_t value, int alignment) {
    return (value + alignment - 1) / alignment * alignment;
}
