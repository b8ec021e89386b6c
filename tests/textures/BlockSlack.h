#pragma once

// Which read-back bytes of a block-compressed level a decoder may round its own way. The block
// definitions fix endpoints (and BC1's black, the 0 and 255 of BC3's alpha and BC4) exactly, but
// leave the rounding of the values between them to the decoder: Pillow truncates, Mesa's llvmpipe
// interpolates at a lower precision, and the two differ by up to 2.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace blockslack {

constexpr int slackPerChannel = 2;

enum class Blocks { exact, bc1, bc2, bc3, bc4, bc5, anywhere };

inline size_t texelOf(int bx, int by, int t, int width) {
    return size_t(by * 4 + t / 4) * size_t(width) + size_t(bx * 4 + t % 4);
}

// A BC3 alpha, BC4 or BC5 channel block: indices 2 to 5 interpolate, and 6 and 7 too when e0 > e1.
inline void markChannelBlock(const uint8_t* block, int bx, int by, int width, int channel,
                             std::vector<int>& slack) {
    uint64_t indices = 0;
    for (int i = 0; i < 6; ++i) {
        indices |= uint64_t(block[2 + i]) << (8 * i);
    }
    for (int t = 0; t < 16; ++t) {
        const int index = static_cast<int>((indices >> (3 * t)) & 7);
        const bool fixed = index < 2 || (block[0] <= block[1] && index >= 6);
        slack[texelOf(bx, by, t, width) * 4 + channel] = fixed ? 0 : slackPerChannel;
    }
}

// The S3TC colour block: index 2 interpolates, and 3 too with c0 > c1 or in BC2 and BC3, whose
// colours are always of four.
inline void markColourBlock(const uint8_t* block, int bx, int by, int width, bool alwaysFour,
                            std::vector<int>& slack) {
    const int c0 = block[0] | block[1] << 8;
    const int c1 = block[2] | block[3] << 8;
    for (int t = 0; t < 16; ++t) {
        const int index = (block[4 + t / 4] >> (2 * (t % 4))) & 3;
        const bool fixed = index < 2 || (!alwaysFour && c0 <= c1 && index == 3);
        for (int c = 0; c < 3; ++c) {
            slack[texelOf(bx, by, t, width) * 4 + c] = fixed ? 0 : slackPerChannel;
        }
    }
}

// The slack of every byte of a width x height RGBA read-back of the level's blocks.
inline std::vector<int> levelSlack(const uint8_t* blocks, Blocks kind, int width, int height) {
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if (kind == Blocks::exact || kind == Blocks::anywhere) {
        return std::vector<int>(bytes, kind == Blocks::exact ? 0 : slackPerChannel);
    }
    std::vector<int> slack(bytes, 0);
    const size_t blockBytes = kind == Blocks::bc1 || kind == Blocks::bc4 ? 8 : 16;
    const int blocksWide = (width + 3) / 4;
    for (int by = 0; by < (height + 3) / 4; ++by) {
        for (int bx = 0; bx < blocksWide; ++bx) {
            const uint8_t* block = blocks + (size_t(by) * blocksWide + bx) * blockBytes;
            switch (kind) {
                case Blocks::bc1:
                    markColourBlock(block, bx, by, width, false, slack);
                    break;
                case Blocks::bc2:
                    markColourBlock(block + 8, bx, by, width, true, slack);
                    break;
                case Blocks::bc3:
                    markChannelBlock(block, bx, by, width, 3, slack);
                    markColourBlock(block + 8, bx, by, width, true, slack);
                    break;
                case Blocks::bc5:
                    markChannelBlock(block + 8, bx, by, width, 1, slack);
                    markChannelBlock(block, bx, by, width, 0, slack);
                    break;
                default:
                    markChannelBlock(block, bx, by, width, 0, slack);
                    break;
            }
        }
    }
    return slack;
}

// How many bytes differ by more than their slack, and how many differ at all.
struct Comparison {
    size_t beyondSlack = 0;
    size_t differing = 0;
};

inline Comparison compareWithSlack(const std::vector<uint8_t>& got,
                                   const std::vector<uint8_t>& wanted,
                                   const std::vector<int>& slack) {
    Comparison result;
    for (size_t i = 0; i < got.size() && i < wanted.size(); ++i) {
        const int difference = got[i] > wanted[i] ? got[i] - wanted[i] : wanted[i] - got[i];
        result.differing += difference != 0;
        result.beyondSlack += difference > slack[i];
    }
    return result;
}

}  // namespace blockslack
