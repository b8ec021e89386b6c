#include "textures/TgaLoader.h"

#include "resources/FileData.h"
#include "resources/LittleEndian.h"
#include "textures/BmpLoader.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

constexpr int kHeaderSize = 18;
constexpr int kMaxPaletteEntries = 256;
// A run packet covers at most 128 pixels and takes at least two bytes.
constexpr int64_t kMaxPixelsPerRleByte = 64;

struct TgaHeader {
    int idLength;
    bool mapPresent;
    int imageType;
    int mapLength;
    int mapEntrySize;
    int width;
    int height;
    int pixelDepth;
    bool topFirst;
};

bool readHeader(const FileData* file, TgaHeader* header) {
    const uint8_t* p = file->pointerAt(0);
    if (p == nullptr || file->getLength() < kHeaderSize) {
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
    return true;
}

bool isRle(const TgaHeader& h) {
    return h.imageType >= 9;
}

bool indexesMap(const TgaHeader& h) {
    return h.imageType == 1 || h.imageType == 9;
}

// The colour map lies between the image ID and the pixels whenever the file has one, also in
// true-colour and grey images that do not index it; entries take whole bytes (15 bits take two).
int64_t colourMapBytes(const TgaHeader& h) {
    if (!indexesMap(h) && !h.mapPresent) {
        return 0;
    }
    return static_cast<int64_t>(h.mapLength) * ((h.mapEntrySize + 7) / 8);
}

bool isValid(const TgaHeader& h) {
    const int t = h.imageType;
    const int d = h.pixelDepth;
    return (t == 1 || t == 2 || t == 3 || t == 9 || t == 10 || t == 11) &&
           (d == 8 || d == 15 || d == 16 || d == 24 || d == 32);
}

int bytesPerPixel(int depth) {
    return (depth + 7) / 8;
}

// Pixels the data after the header could possibly describe; more than that is a lying header.
bool sizeFitsData(const TgaHeader& h, int64_t available) {
    const int64_t pixels = static_cast<int64_t>(h.width) * h.height;
    if (isRle(h)) {
        return pixels <= available * kMaxPixelsPerRleByte;
    }
    return pixels * bytesPerPixel(h.pixelDepth) <= available;
}

// 5-bit channels are widened by repeating their top bits below them, so 0 stays 0 and 31 gives 255.
int widen5(int v) {
    return (v << 3) | (v >> 2);
}

class TgaDecoder {
  public:
    TgaDecoder(FileData* file, const TgaHeader& header, Texture* texture)
        : file_(file), header_(header), texture_(texture), row_(header.width) {}

    bool readPalette();
    bool decode();
    bool skipUnusedMap();

  private:
    bool readPixel(int depth, uint32_t* pixel);
    void storeRow(int fileRow);
    bool decodeRaw();
    bool decodeRle();

    FileData* file_;
    const TgaHeader& header_;
    const bool isGrey_ = header_.imageType == 3 || header_.imageType == 11;
    Texture* texture_;
    std::array<uint32_t, kMaxPaletteEntries> palette_{};
    std::vector<uint32_t> row_;
};

bool TgaDecoder::readPixel(int depth, uint32_t* pixel) {
    int bytes[4] = {0, 0, 0, 255};
    const int count = bytesPerPixel(depth);
    for (int i = 0; i < count; i++) {
        bytes[i] = file_->getByte();
        if (bytes[i] < 0) {
            return false;
        }
    }
    switch (depth) {
        case 8:
            *pixel = palette_[bytes[0]];
            break;
        case 16:
            // Grey images of 16 bits hold a grey byte and then an alpha byte, not 5-5-5 colour.
            if (isGrey_) {
                *pixel = makeRgba(bytes[0], bytes[0], bytes[0], bytes[1]);
                break;
            }
            [[fallthrough]];
        case 15: {
            const int v = bytes[0] | bytes[1] << 8;
            *pixel = makeRgba(widen5(v >> 10 & 31), widen5(v >> 5 & 31), widen5(v & 31), 255);
            break;
        }
        default:
            *pixel = makeRgba(bytes[2], bytes[1], bytes[0], bytes[3]);
    }
    return true;
}

// Images that do not index their colour map read 8-bit pixels as grey levels, whatever map they
// carry.
bool TgaDecoder::readPalette() {
    const int size = header_.mapEntrySize;
    if (!indexesMap(header_)) {
        if (header_.pixelDepth == 8) {
            for (int k = 0; k < kMaxPaletteEntries; k++) {
                palette_[k] = makeRgba(k, k, k, k);
            }
        }
        return skipUnusedMap();
    }
    if (size != 15 && size != 16 && size != 24 && size != 32) {
        return skipUnusedMap();
    }
    if (header_.mapLength > kMaxPaletteEntries) {
        return false;
    }
    for (int k = 0; k < header_.mapLength; k++) {
        if (!readPixel(size, &palette_[k])) {
            return false;
        }
    }
    return true;
}

bool TgaDecoder::skipUnusedMap() {
    const int64_t bytes = colourMapBytes(header_);
    if (bytes > file_->getLength() - static_cast<int64_t>(file_->pos)) {
        return false;
    }
    file_->skip(static_cast<int>(bytes));
    return true;
}

void TgaDecoder::storeRow(int fileRow) {
    const int y = header_.topFirst ? header_.height - 1 - fileRow : fileRow;
    texture_->putLine(y, row_.data());
    std::fill(row_.begin(), row_.end(), 0);
}

bool TgaDecoder::decode() {
    if (header_.width == 0 || header_.height == 0) {
        return true;
    }
    return isRle(header_) ? decodeRle() : decodeRaw();
}

bool TgaDecoder::decodeRaw() {
    for (int r = 0; r < header_.height; r++) {
        for (int x = 0; x < header_.width; x++) {
            if (!readPixel(header_.pixelDepth, &row_[x])) {
                return false;
            }
        }
        storeRow(r);
    }
    return true;
}

// Packets may cross row ends: a row is stored the moment it fills, and the packet goes on into the
// next one. Whatever follows the last pixel of the last row is ignored.
bool TgaDecoder::decodeRle() {
    int r = 0;
    int x = 0;
    while (true) {
        const int packet = file_->getByte();
        if (packet < 0) {
            return false;
        }
        const bool run = (packet & 0x80) != 0;
        const int count = (packet & 0x7F) + 1;
        uint32_t pixel = 0;
        for (int i = 0; i < count; i++) {
            if ((i == 0 || !run) && !readPixel(header_.pixelDepth, &pixel)) {
                return false;
            }
            row_[x++] = pixel;
            if (x == header_.width) {
                storeRow(r++);
                x = 0;
                if (r == header_.height) {
                    return true;
                }
            }
        }
    }
}

}  // namespace

Texture* TgaLoader::load(FileData* file) {
    TgaHeader header{};
    if (!readHeader(file, &header) || !isValid(header)) {
        return nullptr;
    }
    const bool alpha = header.pixelDepth == 32 ||
                       (indexesMap(header) && header.pixelDepth == 8 && header.mapEntrySize == 32);
    const int components = alpha ? 4 : 3;
    file->seek(kHeaderSize + header.idLength);
    std::size_t bytes = 0;
    const int64_t available =
        file->getLength() - static_cast<int64_t>(file->pos) - colourMapBytes(header);
    if (!checkedTextureSize(header.width, header.height, components, 1, &bytes) || available < 0 ||
        !sizeFitsData(header, available)) {
        return nullptr;
    }
    std::unique_ptr<Texture> texture(new Texture(header.width, header.height, components, 1));
    if (bytes > 0 && texture->getData() == nullptr) {
        return nullptr;
    }
    TgaDecoder decoder(file, header, texture.get());
    return decoder.readPalette() && decoder.decode() ? texture.release() : nullptr;
}
