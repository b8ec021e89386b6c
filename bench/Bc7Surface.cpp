#include <zstd.h>

#include <algorithm>
#include <cstddef>

#include "bench/InputWriters.h"
#include "tools/common/Ktx2Writer.h"

namespace {

constexpr uint32_t vkBc7Unorm = 145;
constexpr uint8_t modelBc7 = 134;
constexpr int zstdLevel = 19;

// Bits written least significant first, as BC7 stores them.
class BlockBits {
  public:
    void put(uint32_t value, int count) {
        for (int i = 0; i < count; ++i, ++position) {
            if ((value >> i) & 1) {
                block[position / 8] |= static_cast<uint8_t>(1u << (position % 8));
            }
        }
    }
    uint8_t block[16] = {};

  private:
    int position = 0;
};

// Mode 6: one subset, RGBA endpoints of 7 bits and a p-bit each, 4-bit indices. The ends are the
// block's lowest and highest value of each channel, each pixel the nearest of the 16 steps
// between them along that diagonal. Texel 0's index has no top bit, so the ends swap when it
// would need one.
void encodeBlock(const uint8_t texels[16][4], std::vector<uint8_t>& out) {
    int low[4] = {255, 255, 255, 255};
    int high[4] = {0, 0, 0, 0};
    for (int t = 0; t < 16; ++t) {
        for (int c = 0; c < 4; ++c) {
            low[c] = std::min<int>(low[c], texels[t][c]);
            high[c] = std::max<int>(high[c], texels[t][c]);
        }
    }
    // The low end rounds down to an even value (p-bit 0), the high end up to an odd one (p-bit 1).
    int ends[2][4];
    for (int c = 0; c < 4; ++c) {
        ends[0][c] = low[c] & ~1;
        ends[1][c] = high[c] | 1;
    }
    int indices[16];
    int64_t axisLength = 0;
    for (int c = 0; c < 4; ++c) {
        axisLength += int64_t(ends[1][c] - ends[0][c]) * (ends[1][c] - ends[0][c]);
    }
    for (int t = 0; t < 16; ++t) {
        int64_t along = 0;
        for (int c = 0; c < 4; ++c) {
            along += int64_t(texels[t][c] - ends[0][c]) * (ends[1][c] - ends[0][c]);
        }
        indices[t] =
            axisLength == 0 ? 0 : static_cast<int>((along * 15 + axisLength / 2) / axisLength);
    }
    const bool swap = indices[0] >= 8;
    BlockBits bits;
    bits.put(1u << 6, 7);  // mode 6
    for (int c = 0; c < 4; ++c) {
        for (int e = 0; e < 2; ++e) {
            bits.put(static_cast<uint32_t>(ends[swap ? 1 - e : e][c] >> 1), 7);
        }
    }
    bits.put(swap ? 1 : 0, 1);
    bits.put(swap ? 0 : 1, 1);
    for (int t = 0; t < 16; ++t) {
        const int index = swap ? 15 - indices[t] : indices[t];
        bits.put(static_cast<uint32_t>(index), t == 0 ? 3 : 4);
    }
    out.insert(out.end(), bits.block, bits.block + 16);
}

// Blocks in rows of four pixel rows, top first; levels under 4 x 4 repeat their edge pixels.
std::vector<uint8_t> encodeLevel(const Picture& level) {
    std::vector<uint8_t> out;
    for (int top = 0; top < level.height; top += 4) {
        for (int left = 0; left < level.width; left += 4) {
            uint8_t block[16][4];
            for (int i = 0; i < 16; ++i) {
                const int x = std::min(left + i % 4, level.width - 1);
                const int y = std::min(top + i / 4, level.height - 1);
                std::copy_n(&level.rgba[(static_cast<size_t>(y) * level.width + x) * 4], 4,
                            block[i]);
            }
            encodeBlock(block, out);
        }
    }
    return out;
}

std::vector<uint8_t> zstdCompressed(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out(ZSTD_compressBound(bytes.size()));
    const size_t size =
        ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), zstdLevel);
    out.resize(ZSTD_isError(size) != 0 ? 0 : size);
    return out;
}

}  // namespace

std::vector<uint8_t> bc7Surface(const Picture& picture, bool zstd) {
    Ktx2File file;
    file.vkFormat = vkBc7Unorm;
    file.pixelWidth = static_cast<uint32_t>(picture.width);
    file.pixelHeight = static_cast<uint32_t>(picture.height);
    file.supercompressionScheme = zstd ? 2 : 0;
    file.colourModel = modelBc7;
    file.blockSide = 4;
    file.bytesPlane0 = 16;
    Picture level = picture;
    for (;;) {
        const std::vector<uint8_t> blocks = encodeLevel(level);
        file.levels.push_back({zstd ? zstdCompressed(blocks) : blocks, blocks.size()});
        if (level.width == 1 && level.height == 1) {
            break;
        }
        level = halvedPicture(level);
    }
    file.levelCount = static_cast<uint32_t>(file.levels.size());
    return file.bytes();
}
