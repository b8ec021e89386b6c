/*
 * Reads a KTX 2.0 file into a KtxImage without unpacking its levels. The fixed header gives the
 * offsets of the data format descriptor and the key/value data, and the level index behind it
 * gives those of the levels; each range is checked against the file before a pointer into it is
 * taken. The descriptor must then agree with the format chosen from vkFormat, and the level sizes
 * with the sides and faces. The scheme is settled first, because the descriptor and level checks
 * depend on it. The first check that fails records its reason and ends the reading.
 */
#include "textures/Ktx2Header.h"

#include <string>

#include "resources/FileData.h"
#include "resources/LittleEndian.h"
#include "textures/KtxChecks.h"
#include "textures/KtxImage.h"
#include "textures/KtxSupercompression.h"

namespace {

constexpr int headerBytes = 80;  // identifier, header and index
// Three 64-bit numbers: the level's offset, its stored length and its uncompressed length.
constexpr int levelEntryBytes = 24;

constexpr uint32_t schemeBasisLz = 1;
constexpr uint32_t schemeZstandard = 2;
constexpr uint32_t schemeZlib = 3;

// The basic data format descriptor block: its fixed part, then 16 bytes a sample.
constexpr int dfdBlockBytes = 24;
constexpr int dfdSampleBytes = 16;
constexpr uint32_t dfdVersion = 2;
constexpr uint8_t modelRgbsda = 1;
constexpr uint8_t modelBc1 = 128;  // BC1 to BC7 are 128 to 134
constexpr uint8_t modelEtc1s = 163;
constexpr uint8_t modelUastc = 166;
constexpr uint8_t transferSrgb = 2;

struct Ktx2Header {
    uint32_t vkFormat;
    uint32_t typeSize;
    uint32_t pixelWidth;
    uint32_t pixelHeight;
    uint32_t pixelDepth;
    uint32_t layerCount;
    uint32_t faceCount;
    uint32_t levelCount;
    uint32_t scheme;
    uint32_t dfdOffset;
    uint32_t dfdLength;
    uint32_t kvdOffset;
    uint32_t kvdLength;
    uint64_t sgdOffset;
    uint64_t sgdLength;
};

// The fields of the descriptor's first block that say what the texels are.
struct DataFormat {
    uint8_t model;
    uint8_t transfer;
    uint8_t blockDimensions[4];  // each one less than the texel block's side
    uint8_t bytesPlane0;
};

// The upper half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t readLe64(const uint8_t* p) {
    return uint64_t(readLe32(p)) | uint64_t(readLe32(p + 4)) << 32;
}

// The caller must have made sure of headerBytes bytes at p. The order of the list is the order in
// the file: 13 words from byte 12 end at 64, where the two 64-bit fields of the global data take
// the last 16 bytes of the 80.
Ktx2Header readHeader(const uint8_t* p) {
    Ktx2Header h{};
    uint32_t* fields[] = {&h.vkFormat,   &h.typeSize,  &h.pixelWidth, &h.pixelHeight, &h.pixelDepth,
                          &h.layerCount, &h.faceCount, &h.levelCount, &h.scheme,      &h.dfdOffset,
                          &h.dfdLength,  &h.kvdOffset, &h.kvdLength};
    int offset = ktxIdentifierBytes;
    for (uint32_t* field : fields) {
        *field = readLe32(p + offset);
        offset += 4;
    }
    h.sgdOffset = readLe64(p + offset);
    h.sgdLength = readLe64(p + offset + 8);
    return h;
}

// Stores the scheme that checkDataFormat and checkStoredLevel go by, so it has to run before both.
// Scheme 1 gets its own message, as it is a known scheme that lacks a transcoder here, not an
// unknown number.
bool checkScheme(KtxImage* image, const Ktx2Header& h) {
    switch (h.scheme) {
        case 0:
            image->supercompression = KtxSupercompression::none;
            return true;
        case schemeZstandard:
            image->supercompression = KtxSupercompression::zstandard;
            return true;
        case schemeZlib:
            image->supercompression = KtxSupercompression::zlib;
            return true;
        case schemeBasisLz:
            return refuseKtx(*image, embers::ErrorCode::unsupported,
                             "BasisLZ supercompression (scheme 1) needs a Basis Universal "
                             "transcoder, which is not available");
        default:
            return refuseKtx(*image, embers::ErrorCode::unsupported,
                             "supercompression scheme %u is not supported", h.scheme);
    }
}

// A layerCount of 0 or 1 passes, and nothing later tells them apart: the level sizes are those of
// a single texture or cube map in both cases.
bool checkShape(KtxImage* image, const Ktx2Header& h) {
    if (h.pixelDepth > 0) {
        return refuseKtx(*image, embers::ErrorCode::unsupported,
                         "3D textures (depth %u) are not supported", h.pixelDepth);
    }
    if (h.layerCount > 1) {
        return refuseKtx(*image, embers::ErrorCode::unsupported,
                         "array textures (%u layers) are not supported", h.layerCount);
    }
    return true;
}

// The descriptor's first block, checked for what every block must be.
bool readDataFormat(const FileData& file, KtxImage* image, const Ktx2Header& h, DataFormat* dfd) {
    if (!checkInFile(file, *image, h.dfdOffset, h.dfdLength, "the data format descriptor")) {
        return false;
    }
    // The total size word and the fixed part of a block make 28 bytes, the least that the reads
    // below touch. It also keeps dfdLength - 4 from wrapping round.
    if (h.dfdLength < 4 + dfdBlockBytes) {
        return refuseKtx(*image, embers::ErrorCode::damaged,
                         "data format descriptor of %u bytes is too short", h.dfdLength);
    }
    const uint8_t* p = file.pointerAt(static_cast<int>(h.dfdOffset));
    // The size word counts itself, so it equals the length in the index and not that length less
    // 4.
    const uint32_t totalSize = readLe32(p);
    if (totalSize != h.dfdLength) {
        return refuseKtx(*image, embers::ErrorCode::damaged,
                         "data format descriptor says it has %u bytes, the index %u", totalSize,
                         h.dfdLength);
    }
    const uint8_t* block = p + 4;
    const uint32_t blockSize = readLe16(block + 6);
    // A first word of 0 stands for the Khronos vendor and the basic descriptor type together. The
    // size must be the fixed part and whole samples: four samples make 24 + 4 * 16 = 88 bytes, in
    // a descriptor of at least 92.
    if (readLe32(block) != 0 || readLe16(block + 4) != dfdVersion || blockSize < dfdBlockBytes ||
        blockSize > h.dfdLength - 4 || (blockSize - dfdBlockBytes) % dfdSampleBytes != 0) {
        return refuseKtx(*image, embers::ErrorCode::damaged,
                         "data format descriptor does not start with a basic block");
    }
    dfd->model = block[8];
    dfd->transfer = block[10];
    for (int i = 0; i < 4; ++i) {
        dfd->blockDimensions[i] = block[12 + i];
    }
    dfd->bytesPlane0 = block[16];
    return true;
}

bool chooseFormat(KtxImage* image, const Ktx2Header& h, const DataFormat& dfd) {
    // Basis Universal payloads are written with vkFormat 0, so the colour model of the descriptor
    // is what tells them apart. Taking this case first gives a reason more useful than an unknown
    // format number.
    if (h.vkFormat == 0) {
        if (dfd.model == modelUastc || dfd.model == modelEtc1s) {
            return refuseKtx(*image, embers::ErrorCode::unsupported,
                             "%s payload needs a Basis Universal transcoder, which is not "
                             "available",
                             dfd.model == modelUastc ? "UASTC" : "ETC1S");
        }
        return refuseKtx(*image, embers::ErrorCode::unsupported,
                         "vkFormat 0 (VK_FORMAT_UNDEFINED) is not supported");
    }
    const char* family = vkFormatFamily(h.vkFormat);
    std::string text = "vkFormat " + std::to_string(h.vkFormat);
    if (*family != '\0') {
        text += std::string(" (") + family + ")";
    }
    if (!chooseKtxFormat(image, findVkFormat(h.vkFormat), text)) {
        return false;
    }
    // Block formats too have a typeSize of 1, so this holds for whatever format was chosen. It
    // comes after chooseKtxFormat because the message names that format.
    if (h.typeSize != 1) {
        return refuseKtx(*image, embers::ErrorCode::damaged, "typeSize %u, but %s has bytes",
                         h.typeSize, ktxFormatName(*image).c_str());
    }
    return true;
}

// Block formats are BC models of 4 x 4 texels; plain pixels RGBSDA of one. Writers disagree on
// bytesPlane0 under supercompression: some give the block size, others 0.
bool checkDataFormat(KtxImage* image, const DataFormat& dfd) {
    const DdsFormat& format = *image->format;
    const std::string name = ktxFormatName(*image);
    // Vulkan's BC1 has four codes (131 to 134), every later BC format two.
    const uint8_t model =
        format.compressed
            ? static_cast<uint8_t>(
                  format.vkFormat < 135 ? modelBc1 : modelBc1 + 1 + (format.vkFormat - 135) / 2)
            : modelRgbsda;
    // The codes after BC1 come in pairs that share a model: 137 and 138 both give 128 + 1 + 1 =
    // 130, which is BC3, and 145 and 146 give 134, BC7.
    if (dfd.model != model) {
        return refuseKtx(*image, embers::ErrorCode::damaged,
                         "data format descriptor gives colour model %u, but %s is %u", dfd.model,
                         name.c_str(), model);
    }
    // The descriptor stores sides less one, so 4 texels are 3 and a single texel is 0. The third
    // and fourth dimensions must be 0, as the blocks are flat.
    const uint8_t side = format.compressed ? 3 : 0;
    if (dfd.blockDimensions[0] != side || dfd.blockDimensions[1] != side ||
        dfd.blockDimensions[2] != 0 || dfd.blockDimensions[3] != 0) {
        return refuseKtx(*image, embers::ErrorCode::damaged,
                         "data format descriptor gives texel blocks of %d × %d, not %s",
                         dfd.blockDimensions[0] + 1, dfd.blockDimensions[1] + 1,
                         format.compressed ? "4 × 4" : "1 × 1");
    }
    const bool supercompressed = image->supercompression != KtxSupercompression::none;
    // The 0 is let through only for a supercompressed file; with plain levels the field must be
    // the real block size.
    if (dfd.bytesPlane0 != format.blockBytes && !(supercompressed && dfd.bytesPlane0 == 0)) {
        return refuseKtx(*image, embers::ErrorCode::damaged,
                         "data format descriptor gives %u bytes a block, but %s has %d",
                         dfd.bytesPlane0, name.c_str(), format.blockBytes);
    }
    // Both sides are yes or no: an sRGB format needs the sRGB transfer function, and a format that
    // is not sRGB takes any other value.
    if ((dfd.transfer == transferSrgb) != isSrgbFormat(format)) {
        return refuseKtx(*image, embers::ErrorCode::damaged,
                         "data format descriptor gives transfer function %u for %s", dfd.transfer,
                         name.c_str());
    }
    return true;
}

bool readKeyValues(const FileData& file, KtxImage* image, const Ktx2Header& h) {
    if (!checkInFile(file, *image, h.kvdOffset, h.kvdLength, "the key/value data")) {
        return false;
    }
    // Without data there may be no byte to point at: an offset equal to the file's length passes
    // the range check when the length is 0. The orientation then stays as it was.
    if (h.kvdLength == 0) {
        return true;
    }
    // KTX 2.0 is little-endian throughout, hence the fixed false for the byte order.
    return readKtxKeyValues(file.pointerAt(static_cast<int>(h.kvdOffset)), h.kvdLength, false,
                            image);
}

// Only BasisLZ has global data.
bool checkGlobalData(const KtxImage& image, const Ktx2Header& h) {
    // checkScheme has already refused BasisLZ, so whatever scheme gets here must have a length of
    // 0.
    if (h.sgdLength != 0) {
        return refuseKtx(image, embers::ErrorCode::damaged,
                         "%llu bytes of supercompression global data, which scheme %u has "
                         "none of",
                         static_cast<unsigned long long>(h.sgdLength), h.scheme);
    }
    return true;
}

// Compares one index entry with the size worked out from the sides. Needs layout's offset and
// storedBytes filled in and the range already checked against the file, because the Zstandard test
// reads the stored bytes.
bool checkStoredLevel(const FileData& file, KtxImage* image, int level, KtxLevel* layout,
                      uint64_t uncompressedBytes) {
    const uint64_t expected = static_cast<uint64_t>(layout->dataBytes);
    const uint64_t stored = static_cast<uint64_t>(layout->storedBytes);
    if (image->supercompression == KtxSupercompression::none) {
        // Without supercompression the stored bytes are the texels themselves, so neither a
        // shorter nor a longer level is taken.
        if (stored != expected) {
            return refuseKtx(*image, embers::ErrorCode::damaged,
                             "level %d holds %llu bytes, but %d × %d of %s take %llu", level,
                             static_cast<unsigned long long>(stored), layout->width, layout->height,
                             ktxFormatName(*image).c_str(),
                             static_cast<unsigned long long>(expected));
        }
        return true;
    }
    // The stored length can be anything here, so the uncompressed length is the one held against
    // the sides. This ties the size to be unpacked to the picture and not to a number the file is
    // free to choose.
    if (uncompressedBytes != expected) {
        return refuseKtx(*image, embers::ErrorCode::damaged,
                         "level %d has an uncompressedByteLength of %llu, but %d × %d of %s take "
                         "%llu",
                         level, static_cast<unsigned long long>(uncompressedBytes), layout->width,
                         layout->height, ktxFormatName(*image).c_str(),
                         static_cast<unsigned long long>(expected));
    }
    KtxFault fault;
    // Zstandard data is looked at further, with the expected size to compare. A zlib level passes
    // on its lengths alone, and its stream is not opened at this point.
    if (image->supercompression == KtxSupercompression::zstandard &&
        !isWholeZstdFrame(file.pointerAt(static_cast<int>(layout->offset)),
                          static_cast<std::size_t>(stored), expected, &fault)) {
        return refuseKtx(*image, fault.code, "level %d %s", level, fault.text.c_str());
    }
    return true;
}

// Every entry of the level index lies in the file after the index and holds what its sides need.
bool readLevelIndex(const FileData& file, KtxImage* image, int storedLevels) {
    // Three levels put the end at 80 + 3 * 24 = 152. checkKtxLevelCount has held storedLevels to
    // the length of the mip chain, so the product stays small.
    const int indexEnd = headerBytes + storedLevels * levelEntryBytes;
    if (file.getLength() < indexEnd) {
        return refuseKtx(*image, embers::ErrorCode::truncated, "truncated in the level index");
    }
    const uint8_t* entry = file.pointerAt(headerBytes);
    for (int level = 0; level < storedLevels; ++level, entry += levelEntryBytes) {
        // Alignments of 1 mean no padding: rows and faces follow each other directly in KTX 2.0,
        // unlike KTX 1.1.
        KtxLevel layout = ktxLevelLayout(*image, level, 1, 1);
        const uint64_t offset = readLe64(entry);
        const uint64_t stored = readLe64(entry + 8);
        const std::string what = "level " + std::to_string(level);
        // Must come before the offset and length are narrowed to signed types below, as the file
        // can hold any 64-bit value.
        if (!checkInFile(file, *image, offset, stored, what.c_str())) {
            return false;
        }
        if (offset < uint64_t(indexEnd)) {
            return refuseKtx(*image, embers::ErrorCode::damaged,
                             "level %d starts at byte %llu, inside the headers", level,
                             static_cast<unsigned long long>(offset));
        }
        layout.offset = static_cast<int64_t>(offset);
        layout.storedBytes = static_cast<int64_t>(stored);
        if (!checkStoredLevel(file, image, level, &layout, readLe64(entry + 16))) {
            return false;
        }
        // Levels go in by index order, level 0 and so the largest first, wherever their data lies
        // in the file.
        image->levels.push_back(layout);
    }
    return true;
}

}  // namespace

bool readKtx2Image(const FileData& file, KtxImage* image) {
    image->version = 2;
    // Comes before readHeader, which reads all 80 bytes without looking at the length.
    if (file.getLength() < headerBytes) {
        return refuseKtx(*image, embers::ErrorCode::truncated, "truncated in the header");
    }
    const Ktx2Header h = readHeader(file.pointerAt(0));
    DataFormat dfd{};
    int storedLevels = 0;
    // The chain stops at the first false. The format must be known before the sides, the sides
    // before faces and level count, and all of these before the level index, whose sizes are
    // computed from them. On false the image may be partly filled.
    return checkScheme(image, h) && readDataFormat(file, image, h, &dfd) &&
           chooseFormat(image, h, dfd) && checkDataFormat(image, dfd) && checkShape(image, h) &&
           checkKtxSides(image, h.pixelWidth, h.pixelHeight) && checkKtxFaces(image, h.faceCount) &&
           checkKtxLevelCount(image, h.levelCount, &storedLevels) &&
           readKeyValues(file, image, h) && checkGlobalData(*image, h) &&
           readLevelIndex(file, image, storedLevels);
}
