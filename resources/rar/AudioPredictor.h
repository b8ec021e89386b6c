#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace rar {

// One channel of the 2.0 method's multimedia blocks. The next byte is guessed from the channel's
// last byte, its last four deltas and the last delta of whichever channel came before, each
// with a weight; the stream sends how far below the guess the byte lies. Every 32 bytes the
// weight whose step would have erred least moves one step.
class AudioPredictor {
  public:
    // The byte the symbol stands for. lastDelta is shared by the channels: it comes in as the
    // previous byte's delta and leaves as this one's.
    uint8_t decode(int symbol, int& lastDelta) {
        int* const d = deltas;
        int* const k = weights;
        d[3] = d[2];
        d[2] = d[1];
        d[1] = ownDelta - d[0];
        d[0] = ownDelta;
        const int other = lastDelta;
        // The guess is in eighths of a step.
        const int guess =
            8 * lastByte + k[0] * d[0] + k[1] * d[1] + k[2] * d[2] + k[3] * d[3] + k[4] * other;
        const auto byte = static_cast<uint8_t>(((guess >> 3) & 0xFF) - symbol);

        // Each sum grows by how far the guess would have missed with one weight a step lower
        // (odd sums) or higher (even sums), or with none moved (sum 0).
        const int error = static_cast<int8_t>(symbol) * 8;
        uint32_t* const sums = errors;
        sums[0] += static_cast<uint32_t>(std::abs(error));
        sums[1] += static_cast<uint32_t>(std::abs(error - d[0]));
        sums[2] += static_cast<uint32_t>(std::abs(error + d[0]));
        sums[3] += static_cast<uint32_t>(std::abs(error - d[1]));
        sums[4] += static_cast<uint32_t>(std::abs(error + d[1]));
        sums[5] += static_cast<uint32_t>(std::abs(error - d[2]));
        sums[6] += static_cast<uint32_t>(std::abs(error + d[2]));
        sums[7] += static_cast<uint32_t>(std::abs(error - d[3]));
        sums[8] += static_cast<uint32_t>(std::abs(error + d[3]));
        sums[9] += static_cast<uint32_t>(std::abs(error - other));
        sums[10] += static_cast<uint32_t>(std::abs(error + other));

        ownDelta = lastDelta = static_cast<int8_t>(byte - lastByte);
        lastByte = byte;
        if ((++count & 0x1F) == 0) {
            adapt();
        }
        return byte;
    }

  private:
    static constexpr int sumCount = 11;

    void adapt() {
        int best = 0;
        for (int i = 1; i < sumCount; ++i) {
            if (errors[i] < errors[best]) {
                best = i;
            }
        }
        std::memset(errors, 0, sizeof errors);
        if (best == 0) {
            return;
        }
        // Odd sums lower their weight, even ones raise it, within [-17, 16].
        int& weight = weights[(best - 1) / 2];
        if (best % 2 == 1) {
            if (weight >= -16) {
                --weight;
            }
        } else if (weight < 16) {
            ++weight;
        }
    }

    int weights[5] = {};
    int deltas[4] = {};
    int ownDelta = 0;
    int lastByte = 0;
    uint32_t errors[sumCount] = {};
    uint32_t count = 0;
};

}  // namespace rar
