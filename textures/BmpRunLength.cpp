#include <algorithm>
#include <cstddef>
#include <cstring>

#include "resources/FileData.h"
#include "textures/BmpDecoders.h"
#include "textures/DecodeTarget.h"

namespace {

// Walks an RLE8 or RLE4 stream and writes straight into the rows, of pixels of `components`
// bytes. Each row is entered once (rows only move up), so writing in place gives what a cleared
// row buffer stored at each end of line would: the pixels the stream sets, black elsewhere.
// Columns and rows are clamped at the image's size: everything beyond it is dropped anyway, and
// the clamp keeps a long stream of deltas from overflowing the counters.
template <int components>
class RunLengthDecoder {
  public:
    RunLengthDecoder(const FileData& file, const BmpHeader& header, const BmpPalette& colours,
                     const PixelRows& pixelRows)
        : in(file.pointerAt(0) + header.pixelOffset),
          end(file.pointerAt(0) + file.getLength()),
          rle4(header.compression == bmpRle4),
          width(header.width),
          height(header.height),
          palette(colours),
          rows(pixelRows) {}

    bool decode();

  private:
    bool take(std::size_t count) {
        if (static_cast<std::size_t>(end - in) < count) {
            return false;
        }
        in += count;
        return true;
    }
    // The pixels that fit in the current row from the current column on, at most count.
    int room(int count) const { return row < height ? std::min(count, width - column) : 0; }
    // The current pixel; only asked for where room() is not 0.
    uint8_t* at() const { return rows.row(row) + static_cast<std::size_t>(column) * components; }
    void advance(int count) { column = std::min(column + count, width); }
    void run(int count, uint8_t value);
    bool absolute(int count);
    bool delta();

    const uint8_t* in;
    const uint8_t* const end;
    const bool rle4;
    const int width;
    const int height;
    const BmpPalette& palette;
    const PixelRows rows;
    int row = 0;
    int column = 0;
};

// For 3-byte pixels, each pixel but the last is stored as one 4-byte word whose spare byte the
// next pixel overwrites; the last is stored as 3 bytes, so nothing lands past the run.
template <int components>
void fillColour(uint8_t* out, const std::array<uint8_t, 4>& colour, int count) {
    if constexpr (components == 3) {
        const uint8_t bytes[4] = {colour[0], colour[1], colour[2], 0};
        uint32_t word;
        std::memcpy(&word, bytes, 4);
        for (int i = 1; i < count; i++, out += 3) {
            std::memcpy(out, &word, 4);
        }
        std::memcpy(out, bytes, 3);
    } else {
        for (int i = 0; i < count; i++, out += components) {
            std::memcpy(out, colour.data(), components);
        }
    }
}

// An encoded run: one colour (RLE8), or two alternating ones, high nibble first (RLE4).
template <int components>
void RunLengthDecoder<components>::run(int count, uint8_t value) {
    const int n = room(count);
    if (n > 0 && !rle4) {
        fillColour<components>(at(), palette[value], n);
    } else if (n > 0) {
        const std::array<uint8_t, 4>& first = palette[value >> 4];
        const std::array<uint8_t, 4>& second = palette[value & 0x0F];
        uint8_t* out = at();
        for (int i = 0; i < n; i++, out += components) {
            std::memcpy(out, ((i & 1) == 0 ? first : second).data(), components);
        }
    }
    advance(count);
}

// Absolute runs keep the stream 16-bit aligned: an odd number of bytes is followed by a pad byte.
template <int components>
bool RunLengthDecoder<components>::absolute(int count) {
    const std::size_t bytes = rle4 ? (count + 1) / 2 : count;
    const uint8_t* indices = in;
    if (!take(bytes + bytes % 2)) {
        return false;
    }
    const int n = room(count);
    uint8_t* out = n > 0 ? at() : nullptr;
    for (int i = 0; i < n; i++, out += components) {
        const int index = !rle4          ? indices[i]
                          : (i & 1) == 0 ? indices[i >> 1] >> 4
                                         : indices[i >> 1] & 0x0F;
        std::memcpy(out, palette[index].data(), components);
    }
    advance(count);
    return true;
}

// A delta skips dx columns and dy rows; a move within the row keeps what is decoded there.
template <int components>
bool RunLengthDecoder<components>::delta() {
    const uint8_t* d = in;
    if (!take(2)) {
        return false;
    }
    column = std::min(column + d[0], width);
    row = std::min(row + d[1], height);
    return true;
}

template <int components>
bool RunLengthDecoder<components>::decode() {
    while (true) {
        const uint8_t* pair = in;
        if (!take(2)) {
            return false;
        }
        if (pair[0] > 0) {
            run(pair[0], pair[1]);
            continue;
        }
        switch (pair[1]) {
            case 0:  // end of line
                row = std::min(row + 1, height);
                column = 0;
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
                        int components, const PixelRows& rows) {
    switch (components) {
        case 1:
            return RunLengthDecoder<1>(file, header, palette, rows).decode();
        case 2:
            return RunLengthDecoder<2>(file, header, palette, rows).decode();
        case 3:
            return RunLengthDecoder<3>(file, header, palette, rows).decode();
        default:
            return RunLengthDecoder<4>(file, header, palette, rows).decode();
    }
}
