#include "textures/TgaHeader.h"

#include "resources/FileData.h"
#include "resources/LittleEndian.h"

#include <algorithm>

namespace {

constexpr int kHeaderSize = 18;
// A run packet covers at most 128 pixels and takes at least two bytes.
constexpr int64_t kMaxPixelsPerRleByte = 64;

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
    if (p == nullptr || file.getLength() < kHeaderSize) {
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

int tgaComponents(const TgaHeader& h) {
    const bool alpha =
        h.pixelDepth == 32 || (indexesColourMap(h) && h.pixelDepth == 8 && h.mapEntrySize == 32);
    return alpha ? 4 : 3;
}

int tgaColourMapOffset(const TgaHeader& h) {
    return kHeaderSize + h.idLength;
}

int64_t tgaPixelOffset(const TgaHeader& h) {
    return tgaColourMapOffset(h) + colourMapBytes(h);
}

bool isDecodableTga(const TgaHeader& h, int fileLength) {
    const int t = h.imageType;
    const int d = h.pixelDepth;
    if (!(t == 1 || t == 2 || t == 3 || t == 9 || t == 10 || t == 11) ||
        !(d == 8 || d == 15 || d == 16 || d == 24 || d == 32)) {
        return false;
    }
    // A colour map the loader reads holds at most 256 entries.
    const int size = h.mapEntrySize;
    const bool readsMap =
        indexesColourMap(h) && (size == 15 || size == 16 || size == 24 || size == 32);
    if (readsMap && h.mapLength > 256) {
        return false;
    }
    // Pixels the data after the map could possibly describe; more than that is a lying header. An
    // image ID running past the end leaves no data, which only an empty image can do with.
    const int64_t available =
        fileLength - std::min(tgaColourMapOffset(h), fileLength) - colourMapBytes(h);
    if (available < 0) {
        return false;
    }
    const int64_t pixels = static_cast<int64_t>(h.width) * h.height;
    if (isRunLengthTga(h)) {
        return pixels <= available * kMaxPixelsPerRleByte;
    }
    return pixels * tgaPixelBytes(d) <= available;
}
