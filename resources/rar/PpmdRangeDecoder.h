#pragma once

#include <cstdint>

#include "resources/rar/BitReader.h"

namespace rar {

// The carry-less range decoder that PPMd's encoder pairs with: 32-bit low and range, renormalised
// a byte at a time while the top byte of the interval is settled, or while the range has shrunk
// below 2^15 (then cut to what keeps the interval from straddling a byte boundary).
class PpmdRangeDecoder {
  public:
    void start(BitReader& in) {
        low = 0;
        code = 0;
        range = 0xFFFFFFFF;
        for (int i = 0; i < 4; ++i) {
            code = (code << 8) | in.get(8);
        }
    }

    // The position of the code within a total of scale; scale or more means the code lies outside
    // every symbol's interval (a corrupt stream).
    uint32_t count(uint32_t scale) {
        range /= scale;
        if (range == 0) {
            return scale;
        }
        return (code - low) / range;
    }

    // A binary choice out of 2^bits: true (and the interval narrowed to it) when the code lies
    // below bound, otherwise the interval becomes the rest.
    bool decodeBit(uint32_t bound, int bits) {
        range >>= bits;
        if ((code - low) / range < bound) {
            range *= bound;
            return true;
        }
        low += bound * range;
        range *= (1u << bits) - bound;
        return false;
    }

    // Narrows the interval to [lowCount, highCount) of the total last counted in.
    void decode(uint32_t lowCount, uint32_t highCount) {
        low += lowCount * range;
        range *= highCount - lowCount;
    }

    void normalize(BitReader& in) {
        for (;;) {
            if ((low ^ (low + range)) >= top) {
                if (range >= bottom) {
                    return;
                }
                range = (0u - low) & (bottom - 1);
            }
            code = (code << 8) | in.get(8);
            range <<= 8;
            low <<= 8;
        }
    }

  private:
    static constexpr uint32_t top = 1u << 24;
    static constexpr uint32_t bottom = 1u << 15;

    uint32_t low = 0;
    uint32_t code = 0;
    uint32_t range = 0;
};

}  // namespace rar
