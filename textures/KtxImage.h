#pragma once

// What a KTX 1.1 or KTX 2.0 file holds once its headers are checked against each other and against
// the file: the format, the sides, and where every level lies. Nothing in it is allocated from a
// size the file gives; the readers of textures/KtxLoader.cpp follow it.

#include <cstdint>
#include <string>
#include <vector>

#include "textures/DdsFormats.h"

class FileData;

// The identifiers that open the two versions: «KTX 11» and «KTX 20», then \r\n\x1A\n.
constexpr int ktxIdentifierBytes = 12;
extern const uint8_t ktx1Identifier[ktxIdentifierBytes];
extern const uint8_t ktx2Identifier[ktxIdentifierBytes];

// Direct3D's and Vulkan's common largest side; no writer makes larger textures.
constexpr uint32_t ktxMaxSide = 16384;

enum class KtxSupercompression { none, zstandard, zlib };

// One mip level. Its bytes, once inflated, hold the faces one after the other, faceStride apart;
// each face holds rows rowPitch apart (plain pixels) or blocks (compressed formats), faceBytes in
// all, which is also what a texture keeps of it.
struct KtxLevel {
    int width;
    int height;
    int64_t offset;       // in the file
    int64_t storedBytes;  // in the file: the supercompressed size when there is one
    int64_t dataBytes;    // once inflated
    int64_t faceStride;
    int64_t faceBytes;
    int64_t rowPitch;
};

struct KtxImage {
    std::string name;  // what failure reasons call the file
    int version;       // 1 or 2
    const DdsFormat* format;
    int components;  // of the texture made
    int width;
    int height;
    int numLevels;  // as the file counts them: 0 means the base level alone, for GL to complete
    int faces;      // 1 or 6
    KtxSupercompression supercompression;
    std::vector<KtxLevel> levels;  // at least one, the base level first
    // The KTXorientation value ("rd", "S=r,T=d"), empty when the file gives none.
    std::string orientation;
};

// The file's version by its identifier: 1, 2, or 0 for a file that is not KTX.
int ktxVersion(const FileData& file);

// Reads and checks the headers of either version. False, with a reason naming the file and the
// fault, for a file this reader does not take.
bool readKtxImage(const FileData& file, KtxImage* image);

// The Vulkan name that failure reasons and embers-inspect give the image's format, whichever
// version the file is: "VK_FORMAT_BC7_UNORM_BLOCK".
std::string ktxFormatName(const KtxImage& image);
