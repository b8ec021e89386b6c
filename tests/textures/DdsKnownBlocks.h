#pragma once

// Compressed blocks built by hand from the format definitions (S3TC, RGTC, BPTC), with the texel
// values those definitions give them, worked out here and not by the code under test. Only
// values the definitions fix exactly are used: the endpoints themselves, the constant indices of
// BC3/BC4 alpha, explicit alpha, and BC7's integer interpolation.

#include <cmath>
#include <cstdint>
#include <vector>

namespace knownblocks {

struct Rgba {
    uint8_t r, g, b, a;
};

// Bits written least significant first, as every block format here stores them.
class BlockBits {
  public:
    explicit BlockBits(int bytes) : blockBytes(bytes, 0) {}
    void put(uint64_t value, int count) {
        for (int i = 0; i < count; ++i, ++position) {
            if ((value >> i) & 1) {
                blockBytes[position / 8] |= static_cast<uint8_t>(1u << (position % 8));
            }
        }
    }
    const std::vector<uint8_t>& bytes() const { return blockBytes; }

  private:
    std::vector<uint8_t> blockBytes;
    int position = 0;
};

inline uint16_t rgb565(int r5, int g6, int b5) {
    return static_cast<uint16_t>(r5 << 11 | g6 << 5 | b5);
}

// 5- and 6-bit fields widen to 8 bits by repeating their top bits.
inline Rgba expand565(uint16_t c, uint8_t alpha = 255) {
    const int r = c >> 11, g = (c >> 5) & 63, b = c & 31;
    return {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
            static_cast<uint8_t>(b << 3 | b >> 2), alpha};
}

// The S3TC colour block: two 5:6:5 endpoints, then a 2-bit index per texel, texel (x, y) at
// index 4 y + x. With c0 <= c1 index 3 is black, transparent in the RGBA forms of DXT1.
inline std::vector<uint8_t> colourBlock(uint16_t c0, uint16_t c1, const int index[16]) {
    BlockBits bits(8);
    bits.put(c0, 16);
    bits.put(c1, 16);
    for (int i = 0; i < 16; ++i) {
        bits.put(static_cast<uint64_t>(index[i]), 2);
    }
    return bits.bytes();
}

// BC2's explicit alpha: a 4-bit value per texel, widened by repetition (a x 17).
inline std::vector<uint8_t> explicitAlphaBlock(const int alpha4[16]) {
    BlockBits bits(8);
    for (int i = 0; i < 16; ++i) {
        bits.put(static_cast<uint64_t>(alpha4[i]), 4);
    }
    return bits.bytes();
}

// The BC3 alpha / BC4 channel block: two endpoint bytes and a 3-bit index per texel. Index 0 and 1
// are the endpoints; with e0 <= e1, index 6 is the range's minimum and 7 its maximum.
inline std::vector<uint8_t> channelBlock(uint8_t e0, uint8_t e1, const int index[16]) {
    BlockBits bits(8);
    bits.put(e0, 8);
    bits.put(e1, 8);
    for (int i = 0; i < 16; ++i) {
        bits.put(static_cast<uint64_t>(index[i]), 3);
    }
    return bits.bytes();
}

// An unsigned channel block's value for indices 0, 1, 6 and 7 (e0 <= e1).
inline uint8_t unsignedChannel(uint8_t e0, uint8_t e1, int index) {
    const uint8_t fixed[8] = {e0, e1, 0, 0, 0, 0, 0, 255};
    return fixed[index];
}

// A signed channel's value as GL reads it back into an unsigned byte: -128 and -127 are both -1,
// the value is v / 127, and negative values clamp to 0.
inline uint8_t signedChannelAsByte(int8_t e0, int8_t e1, int index) {
    const int fixed[8] = {e0, e1, 0, 0, 0, 0, -127, 127};
    const int v = fixed[index];
    return v <= 0 ? 0 : static_cast<uint8_t>(std::lround(v * 255.0 / 127.0));
}

// BC7 mode 6: one subset, RGBA endpoints of 7 bits and a shared low bit each, 4-bit indices (the
// first one of 3 bits, its top bit implied 0).
struct Bc7Mode6 {
    uint8_t e0[4];  // 7-bit R, G, B, A
    uint8_t e1[4];
    int p0, p1;
    int index[16];

    std::vector<uint8_t> block() const {
        BlockBits bits(16);
        bits.put(1u << 6, 7);
        for (int c = 0; c < 4; ++c) {
            bits.put(e0[c], 7);
            bits.put(e1[c], 7);
        }
        bits.put(static_cast<uint64_t>(p0), 1);
        bits.put(static_cast<uint64_t>(p1), 1);
        bits.put(static_cast<uint64_t>(index[0]), 3);
        for (int i = 1; i < 16; ++i) {
            bits.put(static_cast<uint64_t>(index[i]), 4);
        }
        return bits.bytes();
    }

    // Endpoints widen to (c << 1) | p; texels interpolate with BPTC's 4-bit weights in integers.
    Rgba texel(int i) const {
        static const int weights[16] = {0,  4,  9,  13, 17, 21, 26, 30,
                                        34, 38, 43, 47, 51, 55, 60, 64};
        const int w = weights[index[i]];
        uint8_t out[4];
        for (int c = 0; c < 4; ++c) {
            const int a = e0[c] << 1 | p0;
            const int b = e1[c] << 1 | p1;
            out[c] = static_cast<uint8_t>(((64 - w) * a + w * b + 32) >> 6);
        }
        return {out[0], out[1], out[2], out[3]};
    }
};

}  // namespace knownblocks
