#include <algorithm>
#include <cstddef>

#include "bench/InputWriters.h"
#include "tools/common/LittleEndianWriter.h"

namespace {

// Keeps the top 5, 6 and 5 bits, red highest: (255, 128, 0) packs to 31 << 11 | 32 << 5 | 0 =
// 0xFC00.
uint16_t rgb565(const uint8_t* rgb) {
    return static_cast<uint16_t>(((rgb[0] >> 3) << 11) | ((rgb[1] >> 2) << 5) | (rgb[2] >> 3));
}

// Scales each field back to 0..255, rounding down: a 5-bit 31 gives 255 and 16 gives 131.
void expand565(uint16_t packed, int* rgb) {
    rgb[0] = ((packed >> 11) & 31) * 255 / 31;
    rgb[1] = ((packed >> 5) & 63) * 255 / 63;
    rgb[2] = (packed & 31) * 255 / 31;
}

// The alpha half: the block's lowest and highest alpha as the two ends of eight steps, each pixel
// given the nearest step.
void encodeAlpha(const uint8_t block[16][4], std::vector<uint8_t>& out) {
    int low = 255;
    int high = 0;
    for (int i = 0; i < 16; ++i) {
        low = std::min<int>(low, block[i][3]);
        high = std::max<int>(high, block[i][3]);
    }
    out.push_back(static_cast<uint8_t>(high));
    out.push_back(static_cast<uint8_t>(low));
    // With high > low the steps run high, low, then six between them from high towards low.
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        int code = 0;
        // A block of one alpha keeps code 0 for all its pixels, and the test also keeps the
        // division below from dividing by zero.
        if (high > low) {
            // Rounds to the nearest seventh of the way down from high. With high 200, low 60 and
            // alpha 100 this is (700 + 70) / 140 = 5, stored as code 6 because codes 0 and 1 name
            // the two ends.
            const int step = ((high - block[i][3]) * 7 + (high - low) / 2) / (high - low);
            code = step == 0 ? 0 : step == 7 ? 1 : step + 1;
        }
        bits |= static_cast<uint64_t>(code) << (3 * i);
    }
    // Sixteen 3-bit codes fill 48 bits, written lowest byte first, so pixel 0 sits in the lowest
    // bits of the first byte.
    for (int i = 0; i < 6; ++i) {
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
}

// The colour half: the corners of the block's colour box as the two ends of four steps.
void encodeColour(const uint8_t block[16][4], std::vector<uint8_t>& out) {
    uint8_t low[3] = {255, 255, 255};
    uint8_t high[3] = {0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], block[i][c]);
            high[c] = std::max(high[c], block[i][c]);
        }
    }
    uint16_t first = rgb565(high);
    uint16_t second = rgb565(low);
    if (first < second) {
        std::swap(first, second);
    }
    // Pixels are matched against the ends as they read after packing, not against the exact
    // corners, so the choice allows for the 565 rounding.
    int ends[2][3];
    expand565(first, ends[0]);
    expand565(second, ends[1]);
    int steps[4][3];
    for (int c = 0; c < 3; ++c) {
        steps[0][c] = ends[0][c];
        steps[1][c] = ends[1][c];
        steps[2][c] = (2 * ends[0][c] + ends[1][c]) / 3;
        steps[3][c] = (ends[0][c] + 2 * ends[1][c]) / 3;
    }
    uint32_t indices = 0;
    // If both ends pack to the same value, the loop is skipped and each index stays 0.
    for (int i = 0; first != second && i < 16; ++i) {
        int best = 0;
        // Larger than the greatest possible distance, 3 * 255 * 255 = 195075, so step 0 is always
        // accepted first; on a tie the lower index stays.
        int bestDistance = 1 << 30;
        for (int s = 0; s < 4; ++s) {
            int distance = 0;
            for (int c = 0; c < 3; ++c) {
                const int d = steps[s][c] - block[i][c];
                distance += d * d;
            }
            if (distance < bestDistance) {
                bestDistance = distance;
                best = s;
            }
        }
        indices |= static_cast<uint32_t>(best) << (2 * i);
    }
    put16(out, first);
    put16(out, second);
    put32(out, indices);
}

// Blocks in rows of four pixel rows, top first as DDS stores them; levels under 4 x 4 repeat
// their edge pixels to fill the block.
void encodeLevel(const Picture& level, std::vector<uint8_t>& out) {
    for (int top = 0; top < level.height; top += 4) {
        for (int left = 0; left < level.width; left += 4) {
            uint8_t block[16][4];
            // Pixels are taken row by row, and both encoders place pixel i's code by this same
            // index.
            for (int i = 0; i < 16; ++i) {
                const int x = std::min(left + i % 4, level.width - 1);
                const int y = std::min(top + i / 4, level.height - 1);
                std::copy_n(&level.rgba[(static_cast<size_t>(y) * level.width + x) * 4], 4,
                            block[i]);
            }
            encodeAlpha(block, out);
            encodeColour(block, out);
        }
    }
}

// Writes 128 bytes, the magic word and a 124-byte header; the fields have fixed places, so the
// zero runs must keep their lengths.
void putHeader(int width, int height, uint32_t levels, std::vector<uint8_t>& out) {
    out.insert(out.end(), {'D', 'D', 'S', ' '});
    put32(out, 124);
    put32(out, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000);  // caps, size, format, levels, linear
    put32(out, static_cast<uint32_t>(height));
    put32(out, static_cast<uint32_t>(width));
    put32(out, static_cast<uint32_t>(std::max(1, width / 4) * std::max(1, height / 4) * 16));
    put32(out, 0);
    put32(out, levels);
    for (int i = 0; i < 11; ++i) {
        put32(out, 0);
    }
    put32(out, 32);
    put32(out, 0x4);  // the format is a FourCC
    out.insert(out.end(), {'D', 'X', 'T', '5'});
    for (int i = 0; i < 5; ++i) {
        put32(out, 0);
    }
    put32(out, 0x1000 | 0x8 | 0x400000);  // texture, complex, mipmap
    for (int i = 0; i < 4; ++i) {
        put32(out, 0);
    }
}

}  // namespace

std::vector<uint8_t> dxt5Surface(const Picture& picture) {
    uint32_t levels = 1;
    while ((picture.width >> (levels - 1)) > 1 || (picture.height >> (levels - 1)) > 1) {
        ++levels;
    }
    std::vector<uint8_t> out;
    putHeader(picture.width, picture.height, levels, out);
    Picture level = picture;
    for (uint32_t i = 0; i < levels; ++i) {
        encodeLevel(level, out);
        if (i + 1 < levels) {
            level = halvedPicture(level);
        }
    }
    return out;
}
