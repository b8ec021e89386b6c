/*
 * Encodes palette indices as an RLE8 BMP in memory. The rows are compressed first, because the
 * headers before them hold the compressed size; encodeRow splits each row into packets using the
 * run lengths that runLength measures.
 */
#include <cstddef>

#include "bench/InputWriters.h"
#include "tools/common/LittleEndianWriter.h"

namespace {

// Needs at < width and returns at least 1. The cap of 255 is what a packet's count byte can hold.
size_t runLength(const uint8_t* row, size_t at, size_t width) {
    size_t end = at + 1;
    while (end < width && end - at < 255 && row[end] == row[at]) {
        ++end;
    }
    return end - at;
}

// One row: a run packet for every repeat, an absolute packet (padded to an even length) for a
// stretch of at least three pixels without one, then the end-of-line code.
void encodeRow(const uint8_t* row, size_t width, std::vector<uint8_t>& out) {
    size_t x = 0;
    while (x < width) {
        size_t run = runLength(row, x, width);
        if (run >= 2) {
            out.push_back(static_cast<uint8_t>(run));
            out.push_back(row[x]);
            x += run;
            continue;
        }
        size_t end = x;
        while (end < width && end - x < 255 && runLength(row, end, width) < 2) {
            ++end;
        }
        const size_t count = end - x;
        // After a zero byte, the values 0, 1 and 2 are escape codes, so a literal packet cannot be
        // that short. Such pixels become runs of one: the row 5 6 7 7 is written as 1 5, 1 6, 2 7,
        // 0 0, while 4 5 6 is written as 0 3 4 5 6 0, 0 0.
        if (count < 3) {
            for (; x < end; ++x) {
                out.push_back(1);
                out.push_back(row[x]);
            }
            continue;
        }
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(count));
        out.insert(out.end(), row + x, row + end);
        if (count % 2 != 0) {
            out.push_back(0);
        }
        x = end;
    }
    out.push_back(0);
    out.push_back(0);
}

}  // namespace

std::vector<uint8_t> rle8Bitmap(int width, int height, const std::vector<uint8_t>& indicesTopFirst,
                                const std::vector<uint8_t>& paletteRgb) {
    std::vector<uint8_t> pixels;
    // A BMP with a positive height stores its bottom row first.
    for (int y = height - 1; y >= 0; --y) {
        encodeRow(&indicesTopFirst[static_cast<size_t>(y) * width], static_cast<size_t>(width),
                  pixels);
    }
    // Needs at least one row, since back() on an empty vector is undefined.
    pixels.back() = 1;  // the last end-of-line becomes the end of the bitmap

    const uint32_t colours = static_cast<uint32_t>(paletteRgb.size() / 3);
    // File header, info header and four bytes per colour: 256 colours put the pixels at 1078.
    const uint32_t offset = 14 + 40 + colours * 4;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put32(out, offset + static_cast<uint32_t>(pixels.size()));
    put32(out, 0);
    put32(out, offset);
    put32(out, 40);
    put32(out, static_cast<uint32_t>(width));
    put32(out, static_cast<uint32_t>(height));
    put16(out, 1);
    put16(out, 8);
    put32(out, 1);  // BI_RLE8
    put32(out, static_cast<uint32_t>(pixels.size()));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, colours);
    put32(out, 0);
    for (uint32_t i = 0; i < colours; ++i) {
        // The file wants blue, green, red and a zero byte, the reverse of the RGB input.
        out.push_back(paletteRgb[i * 3 + 2]);
        out.push_back(paletteRgb[i * 3 + 1]);
        out.push_back(paletteRgb[i * 3]);
        out.push_back(0);
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}
