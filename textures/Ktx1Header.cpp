/*
 * Turns the bytes of a KTX 1.1 file into a KtxImage: format, sides, faces, orientation and the
 * place of each stored level. The header words are first read into one struct, converted from the
 * writer's byte order, and a chain of checks then fills the image from them, stopping at the first
 * refusal. Later checks read what earlier ones stored in the image, so the order of the chain
 * matters. Texels are not copied; a level is recorded as an offset with its sizes.
 */
#include "textures/Ktx1Header.h"

#include <cstdio>
#include <string>

#include "resources/FileData.h"
#include "textures/KtxChecks.h"
#include "textures/KtxImage.h"

namespace {

constexpr int headerBytes = 64;
// The endianness field holds 0x04030201 in the writer's byte order.
constexpr uint32_t sameOrder = 0x04030201;
constexpr uint32_t swappedOrder = 0x01020304;
constexpr uint32_t glUnsignedByte = 0x1401;
// Rows of plain pixels, cube faces and levels are each padded to 4 bytes, as GL's default unpack
// alignment lays them out.
constexpr int padding = 4;

struct Ktx1Header {
    bool bigEndian;
    uint32_t glType;
    uint32_t glTypeSize;
    uint32_t glFormat;
    uint32_t glInternalFormat;
    uint32_t pixelWidth;
    uint32_t pixelHeight;
    uint32_t pixelDepth;
    uint32_t arrayElements;
    uint32_t faces;
    uint32_t levels;
    uint32_t keyValueBytes;
};

bool readHeader(const FileData& file, KtxImage* image, Ktx1Header* h) {
    if (file.getLength() < headerBytes) {
        return refuseKtx(*image, embers::ErrorCode::truncated, "truncated in the header");
    }
    const uint8_t* p = file.pointerAt(0);
    // The order word is read as little-endian whoever wrote it: bytes 01 02 03 04 give 0x04030201,
    // a little-endian file, and 04 03 02 01 give 0x01020304, a big-endian one.
    const uint32_t order = readKtx32(p + 12, false);
    if (order != sameOrder && order != swappedOrder) {
        return refuseKtx(*image, embers::ErrorCode::damaged,
                         "endianness 0x%08X is neither byte order", order);
    }
    h->bigEndian = order == swappedOrder;
    // glBaseInternalFormat, at 32, follows from the internal format.
    uint32_t* fields[] = {&h->glType,        &h->glTypeSize, &h->glFormat,    &h->glInternalFormat,
                          nullptr,           &h->pixelWidth, &h->pixelHeight, &h->pixelDepth,
                          &h->arrayElements, &h->faces,      &h->levels,      &h->keyValueBytes};
    int offset = 16;
    // The list follows the file from byte 16 to byte 63. The null entry still moves the offset on;
    // without it pixelWidth would be read from 32 instead of 36.
    for (uint32_t* field : fields) {
        if (field != nullptr) {
            *field = readKtx32(p + offset, h->bigEndian);
        }
        offset += 4;
    }
    return true;
}

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// Blocks have glType and glFormat 0; plain pixels are unsigned bytes in the order glFormat names.
bool chooseFormat(KtxImage* image, const Ktx1Header& h) {
    const char* family = glFormatFamily(h.glInternalFormat);
    std::string text = "glInternalFormat " + hex(h.glInternalFormat);
    if (*family != '\0') {
        text += std::string(" (") + family + ")";
    }
    text += " with glFormat " + hex(h.glFormat);
    if (!chooseKtxFormat(image, findKtx1Format(h.glInternalFormat, h.glFormat), text)) {
        return false;
    }
    // Relies on chooseKtxFormat having set image->format. A glTypeSize of 1 also means that the
    // texels are single bytes, so a file in swapped order needs no swapping of its level data.
    const uint32_t type = image->format->compressed ? 0 : glUnsignedByte;
    if (h.glType != type || h.glTypeSize != 1) {
        return refuseKtx(*image, embers::ErrorCode::damaged, "glType %s of %u bytes, but %s has %s",
                         hex(h.glType).c_str(), h.glTypeSize, ktxFormatName(*image).c_str(),
                         type == 0 ? "glType 0" : "bytes");
    }
    return true;
}

// Both 0 and 1 array elements pass. They are not the same to readLevels, because an array of one
// cube map counts its imageSize differently.
bool checkShape(KtxImage* image, const Ktx1Header& h) {
    if (h.pixelDepth > 0) {
        return refuseKtx(*image, embers::ErrorCode::unsupported,
                         "3D textures (depth %u) are not supported", h.pixelDepth);
    }
    if (h.arrayElements > 1) {
        return refuseKtx(*image, embers::ErrorCode::unsupported,
                         "array textures (%u elements) are not supported", h.arrayElements);
    }
    return true;
}

bool readKeyValues(const FileData& file, KtxImage* image, const Ktx1Header& h) {
    if (!checkInFile(file, *image, headerBytes, h.keyValueBytes, "the key/value data")) {
        return false;
    }
    return readKtxKeyValues(file.pointerAt(headerBytes), h.keyValueBytes, h.bigEndian, image);
}

// Each level is its imageSize, then the faces, each padded to 4 bytes in a cube map that is no
// array; imageSize counts one face of such a cube map and the whole level otherwise.
bool readLevels(const FileData& file, KtxImage* image, const Ktx1Header& h, int storedLevels) {
    // For 4 × 4 RGBA faces of 64 bytes, a plain cube map gives an imageSize of 64, while an array
    // of one cube map gives 6 * 64 = 384.
    const bool paddedFaces = image->faces == 6 && h.arrayElements == 0;
    int64_t at = headerBytes + int64_t(h.keyValueBytes);
    for (int level = 0; level < storedLevels; ++level) {
        KtxLevel layout = ktxLevelLayout(*image, level, image->format->compressed ? 1 : padding,
                                         paddedFaces ? padding : 1);
        if (file.getLength() - at < 4) {
            return refuseKtx(*image, embers::ErrorCode::truncated,
                             "truncated before the imageSize of level %d", level);
        }
        const uint32_t imageSize = readKtx32(file.pointerAt(static_cast<int>(at)), h.bigEndian);
        const int64_t expected = paddedFaces ? layout.faceBytes : layout.dataBytes;
        // The comparison is made in 64 bits, so a level too large for the 32-bit field is refused
        // and not matched by its low bits.
        if (imageSize != expected) {
            return refuseKtx(*image, embers::ErrorCode::damaged,
                             "level %d has an imageSize of %u, but %d × %d of %s take %lld", level,
                             imageSize, layout.width, layout.height, ktxFormatName(*image).c_str(),
                             static_cast<long long>(expected));
        }
        layout.offset = at + 4;
        layout.storedBytes = layout.dataBytes;
        // dataBytes includes the padding of rows and between faces, but not what follows the
        // level, so a file may end right after the last texels.
        if (file.getLength() - layout.offset < layout.dataBytes) {
            return refuseKtx(*image, embers::ErrorCode::truncated, "truncated in level %d", level);
        }
        image->levels.push_back(layout);
        at = layout.offset +
             alignUp(paddedFaces ? layout.faceStride * image->faces : layout.dataBytes, padding);
    }
    return true;
}

}  // namespace

// Format comes before sides, which need it for the size limit; sides before faces, which must be
// square; sides also before the level count, which they bound. On false the image may be partly
// filled.
bool readKtx1Image(const FileData& file, KtxImage* image) {
    image->version = 1;
    image->supercompression = KtxSupercompression::none;
    Ktx1Header h{};
    int storedLevels = 0;
    return readHeader(file, image, &h) && chooseFormat(image, h) && checkShape(image, h) &&
           checkKtxSides(image, h.pixelWidth, h.pixelHeight) && checkKtxFaces(image, h.faces) &&
           checkKtxLevelCount(image, h.levels, &storedLevels) && readKeyValues(file, image, h) &&
           readLevels(file, image, h, storedLevels);
}
