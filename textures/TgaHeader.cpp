#include "textures/TgaHeader.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "resources/FileData.h"
#include "resources/LittleEndian.h"

namespace {

constexpr int headerSize = 18;
// A run packet covers at most 128 pixels and takes at least two bytes.
constexpr int64_t maxPixelsPerRleByte = 64;
constexpr int readableMapEntrySizes[] = {15, 16, 24, 32};

// The colour map lies between the image ID and the pixels whenever the file has one, also in
// true-colour and grey images that do not index it.
int64_t colourMapBytes(const TgaHeader& h) {
    if (!indexesColourMap(h) && !h.mapPresent) {
        return 0;
    }
    return static_cast<int64_t>(h.mapLength) * tgaPixelBytes(h.mapEntrySize);
}

}  // namespace

bool readTgaHeader(const FileData& file, TgaHeader* header) {
    const uint8_t* p = file.pointerAt(0);
    if (p == nullptr || file.getLength() < headerSize) {
        return false;
    }
    header->idLength = p[0];
    header->mapPresent = p[1] == 1;
    header->imageType = p[2];
    header->mapLength = readLe16(p + 5);
    header->mapEntrySize = p[7];
    header->width = readLe16(p + 12);
    header->height = readLe16(p + 14);
    header->pixelDepth = p[16];
    header->topFirst = (p[17] & 0x20) != 0;
    header->rightToLeft = (p[17] & 0x10) != 0;
    return true;
}

bool isRunLengthTga(const TgaHeader& h) {
    return h.imageType >= 9;
}

bool indexesColourMap(const TgaHeader& h) {
    return h.imageType == 1 || h.imageType == 9;
}

int tgaPixelBytes(int depth) {
    return (depth + 7) / 8;
}

bool isReadableTgaMapEntrySize(int bits) {
    return std::find(std::begin(readableMapEntrySizes), std::end(readableMapEntrySizes), bits) !=
           std::end(readableMapEntrySizes);
}

int tgaComponents(const TgaHeader& h) {
    const bool alpha =
        h.pixelDepth == 32 || (indexesColourMap(h) && h.pixelDepth == 8 && h.mapEntrySize == 32);
    return alpha ? 4 : 3;
}

int tgaOwnComponents(const TgaHeader& h) {
    const bool grey = h.imageType == 3 || h.imageType == 11;
    if (grey && h.pixelDepth == 8) {
        return 1;
    }
    if (grey && h.pixelDepth == 16) {
        return 2;
    }
    return tgaComponents(h);
}

int tgaColourMapOffset(const TgaHeader& h) {
    return headerSize + h.idLength;
}

int64_t tgaPixelOffset(const TgaHeader& h) {
    return tgaColourMapOffset(h) + colourMapBytes(h);
}

Refusal tgaRefusal(const TgaHeader& h, int fileLength) {
    using embers::ErrorCode;
    const int t = h.imageType;
    const int d = h.pixelDepth;
    // Type 0 is a valid file that carries no picture: nothing a texture can be made of.
    if (t == 0) {
        return {ErrorCode::unsupported, "TGA of image type 0 holds no image data"};
    }
    if (!(t == 1 || t == 2 || t == 3 || t == 9 || t == 10 || t == 11)) {
        return {ErrorCode::unsupported,
                "TGA image type " + std::to_string(t) + " is not supported"};
    }
    if (!(d == 8 || d == 15 || d == 16 || d == 24 || d == 32)) {
        return {ErrorCode::unsupported,
                "TGA pixel depth " + std::to_string(d) + " is not supported"};
    }
    // A colour map the loader reads holds at most 256 entries.
    const bool readsMap = indexesColourMap(h) && isReadableTgaMapEntrySize(h.mapEntrySize);
    if (readsMap && h.mapLength > 256) {
        return {ErrorCode::limit, "colour map of " + std::to_string(h.mapLength) +
                                      " entries is longer than the 256 an 8-bit index reaches"};
    }
    // Pixels the data after the map could possibly describe; more than that is a lying header. An
    // image ID running past the end leaves no data, which only an empty image can do with.
    const int64_t available =
        fileLength - std::min(tgaColourMapOffset(h), fileLength) - colourMapBytes(h);
    if (available < 0) {
        return {ErrorCode::truncated, "truncated in the colour map"};
    }
    const int64_t pixels = static_cast<int64_t>(h.width) * h.height;
    const int64_t describable =
        isRunLengthTga(h) ? available * maxPixelsPerRleByte : available / tgaPixelBytes(d);
    if (pixels > describable) {
        return {ErrorCode::truncated, "truncated: " + std::to_string(h.width) + " x " +
                                          std::to_string(h.height) + " pixels need more than the " +
                                          std::to_string(available) + " bytes of pixel data"};
    }
    return {};
}
