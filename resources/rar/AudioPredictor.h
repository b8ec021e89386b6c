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
        int* const d = deltas_;
        int* const k = weights_;
        d[3] = d[2];
        d[2] = d[1];
        d[1] = ownDelta_ - d[0];
        d[0] = ownDelta_;
        const int other = lastDelta;
        // The guess is in eighths of a step.
        const int guess =
            8 * lastByte_ + k[0] * d[0] + k[1] * d[1] + k[2] * d[2] + k[3] * d[3] + k[4] * other;
        const auto byte = static_cast<uint8_t>(((guess >> 3) & 0xFF) - symbol);

        // Each sum grows by how far the guess would have missed with one weight a step lower
        // (odd sums) or higher (even sums), or with none moved (sum 0).
        const int error = static_cast<int8_t>(symbol) * 8;
        uint32_t* const sums = errors_;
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

        ownDelta_ = lastDelta = static_cast<int8_t>(byte - lastByte_);
        lastByte_ = byte;
        if ((++count_ & 0x1F) == 0) {
            adapt();
        }
        return byte;
    }

  private:
    static constexpr int sumCount = 11;

    void adapt() {
        int best = 0;
        for (int i = 1; i < sumCount; ++i) {
            if (errors_[i] < errors_[best]) {
                best = i;
            }
        }
        std::memset(errors_, 0, sizeof errors_);
        if (best == 0) {
            return;
        }
        // Odd sums lower their weight, even ones raise it, within [-17, 16].
        int& weight = weights_[(best - 1) / 2];
        if (best % 2 == 1) {
            if (weight >= -16) {
                --weight;
            }
        } else if (weight < 16) {
            ++weight;
        }
    }

    int weights_[5] = {};
    int deltas_[4] = {};
    int ownDelta_ = 0;
    int lastByte_ = 0;
    uint32_t errors_[sumCount] = {};
    uint32_t count_ = 0;
};

}  // namespace rar
