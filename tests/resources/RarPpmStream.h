#pragma once

// PPM blocks of the 2.9 method from any symbol text, by way of 7-Zip's encoder of the same model
// (PPMd variant H): 7-Zip codes the text with its own range coder; decoding that with the model
// gives every interval the model chose, and coding those intervals again with RAR's carry-less
// range coder gives the stream RAR's decoder reads. The text is what the PPM block decodes to,
// the escape byte and what follows it included, so a test can put any code of a PPM block into
// one.

#include <cstdint>
#include <vector>

#include "resources/rar/BitReader.h"

namespace ppm_stream {

// 7-Zip's range decoder for PPMd: no low bound, the code itself shrinks; a zero byte, then the
// code's four bytes; a binary context's miss keeps all of the range above the hit's share.
class SevenZipRangeDecoder {
  public:
    bool start(rar::BitReader& in) {
        if (in.get(8) != 0) {
            return false;
        }
        for (int i = 0; i < 4; ++i) {
            code = (code << 8) | in.get(8);
        }
        return true;
    }
    uint32_t count(uint32_t scale) {
        range /= scale;
        return range == 0 ? scale : code / range;
    }
    void decode(uint32_t low, uint32_t high) {
        code -= low * range;
        range *= high - low;
    }
    bool decodeBit(uint32_t bound, int bits) {
        const uint32_t split = (range >> bits) * bound;
        if (code < split) {
            range = split;
            return true;
        }
        code -= split;
        range -= split;
        return false;
    }
    void normalize(rar::BitReader& in) {
        while (range < (1u << 24)) {
            code = (code << 8) | in.get(8);
            range <<= 8;
        }
    }

  private:
    uint32_t code = 0;
    uint32_t range = 0xFFFFFFFF;
};

bool haveSevenZip();

// The packed bytes of the only file of a 7z archive written without header compression: from the
// end of the 32-byte signature header to where the header starts.
bool sevenZipPacked(const std::vector<uint8_t>& archive, std::vector<uint8_t>& packed);

// A PPM block that restarts the model with this order (2 to 16) and memory, whose symbols are
// text: its header (PPM bit, restart, order; the memory), then the range coded bytes. Empty when
// 7zz is missing or fails.
std::vector<uint8_t> rarPpmBlock(const std::vector<uint8_t>& text, int order, int megabytes);

}  // namespace ppm_stream
