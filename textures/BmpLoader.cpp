#include "textures/BmpLoader.h"

#include "resources/FileData.h"
#include "textures/BmpHeader.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

uint32_t makeRgba(int r, int g, int b, int a) {
    return static_cast<uint32_t>(r & 0xFF) | static_cast<uint32_t>(g & 0xFF) << 8 |
           static_cast<uint32_t>(b & 0xFF) << 16 | static_cast<uint32_t>(a & 0xFF) << 24;
}

namespace {

constexpr int kPaletteOffset = 54;

class BmpDecoder {
  public:
    BmpDecoder(FileData* file, const BmpHeader& header, Texture* texture)
        : file_(file), header_(header), texture_(texture), row_(header.width) {}

    void readPalette();
    bool decode();

  private:
    bool nextByte(int* value);
    bool skipBytes(int64_t count);
    void store(int64_t x, uint32_t pixel);
    void flushRow(int64_t r);
    bool decodeRows();
    bool decodeRowPixels();
    bool decodeRle();
    void storeRle(int index);
    bool decodeRleRun(int count);
    bool decodeRleAbsolute(int count);
    bool decodeRleDelta();

    FileData* file_;
    const BmpHeader& header_;
    Texture* texture_;
    std::array<uint32_t, 256> palette_{};
    std::vector<uint32_t> row_;
    int64_t rleRow_ = 0;
    int64_t rleColumn_ = 0;
};

void BmpDecoder::readPalette() {
    if (header_.bitsPerPixel > 8) {
        return;
    }
    const int entries = 1 << header_.bitsPerPixel;
    for (int i = 0; i < entries; i++) {
        const int offset = kPaletteOffset + 4 * i;
        // An entry cut off by the end of the file stays black.
        if (file_->pointerAt(offset + 3) == nullptr) {
            break;
        }
        const uint8_t* bgr = file_->pointerAt(offset);
        palette_[i] = makeRgba(bgr[2], bgr[1], bgr[0], 255);
    }
}

bool BmpDecoder::nextByte(int* value) {
    *value = file_->getByte();
    return *value >= 0;
}

bool BmpDecoder::skipBytes(int64_t count) {
    int ignored = 0;
    for (int64_t i = 0; i < count; i++) {
        if (!nextByte(&ignored)) {
            return false;
        }
    }
    return true;
}

void BmpDecoder::store(int64_t x, uint32_t pixel) {
    if (x < header_.width) {
        row_[x] = pixel;
    }
}

// Past the last row nothing is stored again, so the row is not cleared there: end-of-line escapes
// beyond it would otherwise cost a full row each, minutes for a small file of a very wide image.
void BmpDecoder::flushRow(int64_t r) {
    if (r < header_.height) {
        texture_->putLine(static_cast<int>(r), row_.data());
        std::fill(row_.begin(), row_.end(), 0);
    }
}

bool BmpDecoder::decode() {
    file_->seek(static_cast<int>(header_.pixelOffset));
    if (header_.compression == kBmpRle8 || header_.compression == kBmpRle4) {
        return decodeRle();
    }
    return decodeRows();
}

bool BmpDecoder::decodeRows() {
    const uint32_t bits = header_.bitsPerPixel;
    // One-bit rows are read whole, padding included; the others read their padding after the
    // pixels.
    const int64_t padding = bits == 1 ? 0
                                      : bmpPaddedRowBytes(bits, header_.width) -
                                            bmpUnpaddedRowBytes(bits, header_.width);
    for (int r = 0; r < header_.height; r++) {
        if (!decodeRowPixels() || !skipBytes(padding)) {
            return false;
        }
        flushRow(r);
    }
    return true;
}

bool BmpDecoder::decodeRowPixels() {
    const int width = header_.width;
    if (header_.bitsPerPixel == 1) {
        std::vector<uint8_t> bytes(bmpPaddedRowBytes(1, width));
        const int wanted = static_cast<int>(bytes.size());
        if (file_->read(bytes.data(), wanted) != wanted) {
            return false;
        }
        for (int i = 0; i < width; i++) {
            row_[i] = palette_[(bytes[i / 8] >> (7 - i % 8)) & 1];
        }
        return true;
    }
    int v = 0;
    for (int i = 0; i < width; i++) {
        switch (header_.bitsPerPixel) {
            case 4:
                // Even pixels take the high nibble of a new byte, odd ones the low nibble of it.
                if (i % 2 == 0 && !nextByte(&v)) {
                    return false;
                }
                row_[i] = palette_[i % 2 == 0 ? v >> 4 : v & 0x0F];
                break;
            case 8:
                if (!nextByte(&v)) {
                    return false;
                }
                row_[i] = palette_[v];
                break;
            default: {
                int bgra[4] = {0, 0, 0, 255};
                const int count = header_.bitsPerPixel == 32 ? 4 : 3;
                for (int c = 0; c < count; c++) {
                    if (!nextByte(&bgra[c])) {
                        return false;
                    }
                }
                row_[i] = makeRgba(bgra[2], bgra[1], bgra[0], bgra[3]);
            }
        }
    }
    return true;
}

// The run-length stream: runs, absolute runs and escapes (end of line, end of bitmap, delta).
// Columns and rows are clamped at the image's size: everything beyond it is dropped anyway, and
// the clamp keeps a long stream of deltas from overflowing the counters.
bool BmpDecoder::decodeRle() {
    int n = 0;
    int escape = 0;
    while (true) {
        if (!nextByte(&n)) {
            return false;
        }
        if (n > 0) {
            if (!decodeRleRun(n)) {
                return false;
            }
            continue;
        }
        if (!nextByte(&escape)) {
            return false;
        }
        if (escape == 1) {
            // Encoders often end the bitmap without ending its last line; that row is kept.
            flushRow(rleRow_);
            return true;
        }
        if (escape >= 3) {
            if (!decodeRleAbsolute(escape)) {
                return false;
            }
            continue;
        }
        if (escape == 0) {
            flushRow(rleRow_);
            rleRow_ = std::min<int64_t>(rleRow_ + 1, header_.height);
            rleColumn_ = 0;
            continue;
        }
        if (!decodeRleDelta()) {
            return false;
        }
    }
}

// A delta skips dx columns and dy rows. The row is stored only when the delta leaves it, so a move
// to the right within one row keeps the pixels already decoded there.
bool BmpDecoder::decodeRleDelta() {
    int dx = 0;
    int dy = 0;
    if (!nextByte(&dx) || !nextByte(&dy)) {
        return false;
    }
    if (dy > 0) {
        flushRow(rleRow_);
    }
    rleColumn_ = std::min<int64_t>(rleColumn_ + dx, header_.width);
    rleRow_ = std::min<int64_t>(rleRow_ + dy, header_.height);
    return true;
}

void BmpDecoder::storeRle(int index) {
    store(rleColumn_, palette_[index]);
    rleColumn_ = std::min<int64_t>(rleColumn_ + 1, header_.width);
}

bool BmpDecoder::decodeRleRun(int count) {
    int v = 0;
    if (!nextByte(&v)) {
        return false;
    }
    for (int i = 0; i < count; i++) {
        if (header_.compression == kBmpRle8) {
            storeRle(v);
        } else {
            storeRle(i % 2 == 0 ? v >> 4 : v & 0x0F);
        }
    }
    return true;
}

// Absolute runs keep the stream 16-bit aligned: an odd number of bytes is followed by a pad byte.
bool BmpDecoder::decodeRleAbsolute(int count) {
    const bool rle4 = header_.compression == kBmpRle4;
    const int byteCount = rle4 ? (count + 1) / 2 : count;
    int v = 0;
    for (int i = 0; i < byteCount; i++) {
        if (!nextByte(&v)) {
            return false;
        }
        if (!rle4) {
            storeRle(v);
            continue;
        }
        storeRle(v >> 4);
        if (2 * i + 1 < count) {
            storeRle(v & 0x0F);
        }
    }
    return byteCount % 2 == 0 || skipBytes(1);
}

}  // namespace

Texture* BmpLoader::load(FileData* file) {
    BmpHeader header{};
    if (!readBmpHeader(*file, &header) || !isDecodableBmp(header, file->getLength())) {
        return nullptr;
    }
    const int components = header.bitsPerPixel == 32 ? 4 : 3;
    // Sizes are positive here, so no pixel array means the size was refused or not allocated.
    std::unique_ptr<Texture> texture(new Texture(header.width, header.height, components, 1));
    if (texture->getData() == nullptr) {
        return nullptr;
    }
    BmpDecoder decoder(file, header, texture.get());
    decoder.readPalette();
    return decoder.decode() ? texture.release() : nullptr;
}
