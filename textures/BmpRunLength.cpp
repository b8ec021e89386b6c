#include "resources/FileData.h"
#include "textures/BmpDecoders.h"
#include "textures/Texture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Walks an RLE8 or RLE4 stream and writes straight into the texture. Each row is entered once
// (rows only move up), so writing in place gives what a cleared row buffer stored at each end of
// line would: the pixels the stream sets, black elsewhere. Columns and rows are clamped at the
// image's size: everything beyond it is dropped anyway, and the clamp keeps a long stream of deltas
// from overflowing the counters.
class RunLengthDecoder {
  public:
    RunLengthDecoder(const FileData& file, const BmpHeader& header, const BmpPalette& colours,
                     Texture* texture)
        : in_(file.pointerAt(0) + header.pixelOffset),
          end_(file.pointerAt(0) + file.getLength()),
          rle4_(header.compression == bmpRle4),
          width_(header.width),
          height_(header.height),
          palette_(colours),
          pixels_(texture->getData()) {}

    bool decode();

  private:
    bool take(std::size_t count) {
        if (static_cast<std::size_t>(end_ - in_) < count) {
            return false;
        }
        in_ += count;
        return true;
    }
    // The pixels that fit in the current row from the current column on, at most count.
    int room(int count) const { return row_ < height_ ? std::min(count, width_ - column_) : 0; }
    // The current pixel; only asked for where room() is not 0.
    uint8_t* at() const {
        return pixels_ + (static_cast<std::size_t>(row_) * width_ + column_) * 3;
    }
    void advance(int count) { column_ = std::min(column_ + count, width_); }
    void run(int count, uint8_t value);
    bool absolute(int count);
    bool delta();

    const uint8_t* in_;
    const uint8_t* const end_;
    const bool rle4_;
    const int width_;
    const int height_;
    const BmpPalette& palette_;
    uint8_t* const pixels_;
    int row_ = 0;
    int column_ = 0;
};

// Each pixel but the last is stored as one 4-byte word whose spare byte the next pixel
// overwrites; the last is stored as 3 bytes, so nothing lands past the run.
void fillColour(uint8_t* out, std::array<uint8_t, 3> colour, int count) {
    const uint8_t bytes[4] = {colour[0], colour[1], colour[2], 0};
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    for (int i = 1; i < count; i++, out += 3) {
        std::memcpy(out, &word, 4);
    }
    std::memcpy(out, bytes, 3);
}

// An encoded run: one colour (RLE8), or two alternating ones, high nibble first (RLE4).
void RunLengthDecoder::run(int count, uint8_t value) {
    const int n = room(count);
    if (n > 0 && !rle4_) {
        fillColour(at(), palette_[value], n);
    } else if (n > 0) {
        const std::array<uint8_t, 3> first = palette_[value >> 4];
        const std::array<uint8_t, 3> second = palette_[value & 0x0F];
        uint8_t* out = at();
        for (int i = 0; i < n; i++, out += 3) {
            putColour((i & 1) == 0 ? first : second, out);
        }
    }
    advance(count);
}

// Absolute runs keep the stream 16-bit aligned: an odd number of bytes is followed by a pad byte.
bool RunLengthDecoder::absolute(int count) {
    const std::size_t bytes = rle4_ ? (count + 1) / 2 : count;
    const uint8_t* indices = in_;
    if (!take(bytes + bytes % 2)) {
        return false;
    }
    const int n = room(count);
    uint8_t* out = n > 0 ? at() : nullptr;
    for (int i = 0; i < n; i++, out += 3) {
        const int index = !rle4_         ? indices[i]
                          : (i & 1) == 0 ? indices[i >> 1] >> 4
                                         : indices[i >> 1] & 0x0F;
        putColour(palette_[index], out);
    }
    advance(count);
    return true;
}

// A delta skips dx columns and dy rows; a move within the row keeps what is decoded there.
bool RunLengthDecoder::delta() {
    const uint8_t* d = in_;
    if (!take(2)) {
        return false;
    }
    column_ = std::min(column_ + d[0], width_);
    row_ = std::min(row_ + d[1], height_);
    return true;
}

bool RunLengthDecoder::decode() {
    while (true) {
        const uint8_t* pair = in_;
        if (!take(2)) {
            return false;
        }
        if (pair[0] > 0) {
            run(pair[0], pair[1]);
            continue;
        }
        switch (pair[1]) {
            case 0:  // end of line
                row_ = std::min(row_ + 1, height_);
                column_ = 0;
                break;
            case 1:  // end of bitmap; encoders often omit the last end of line, and that row stays
                return true;
            case 2:
                if (!delta()) {
                    return false;
                }
                break;
            default:
                if (!absolute(pair[1])) {
                    return false;
                }
        }
    }
}

}  // namespace

bool decodeBmpRunLength(const FileData& file, const BmpHeader& header, const BmpPalette& palette,
                        Texture* texture) {
    return RunLengthDecoder(file, header, palette, texture).decode();
}
