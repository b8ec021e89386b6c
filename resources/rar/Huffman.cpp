#include "resources/rar/Huffman.h"

#include <cstring>

namespace rar {

Huffman::Huffman() {
    clear();
}

void Huffman::clear() {
    fast.fill(0);
    limit.fill(0);
    first.fill(0);
    index.fill(0);
}

bool Huffman::build(const uint8_t* lengths, int count) {
    clear();
    if (count < 0 || count > maxSymbols) {
        return false;
    }
    std::array<uint16_t, maxLength + 1> perLength{};
    for (int symbol = 0; symbol < count; ++symbol) {
        if (lengths[symbol] > maxLength) {
            return false;
        }
        ++perLength[lengths[symbol]];
    }
    perLength[0] = 0;

    // Each length doubles the patterns left; a code set that needs more than there are is not a
    // prefix code.
    int32_t patternsLeft = 1;
    for (int n = 1; n <= maxLength; ++n) {
        patternsLeft = patternsLeft * 2 - perLength[n];
        if (patternsLeft < 0) {
            return false;
        }
    }

    std::array<uint16_t, maxLength + 1> next{};
    uint32_t code = 0;
    uint16_t symbolIndex = 0;
    for (int n = 1; n <= maxLength; ++n) {
        first[n] = code;
        index[n] = next[n] = symbolIndex;
        code += perLength[n];
        limit[n] = code << (maxLength - n);
        code <<= 1;
        symbolIndex = static_cast<uint16_t>(symbolIndex + perLength[n]);
    }
    for (int symbol = 0; symbol < count; ++symbol) {
        if (lengths[symbol] != 0) {
            symbols[next[lengths[symbol]]++] = static_cast<uint16_t>(symbol);
        }
    }

    // Each code of n bits owns the run of 2^(fastBits - n) entries its bits begin; the runs of
    // one length lie side by side. Runs of four entries or more go a word at a time.
    for (int n = 1; n <= fastBits; ++n) {
        const uint32_t run = 1u << (fastBits - n);
        uint16_t* to = fast.data() + (first[n] << (fastBits - n));
        for (uint32_t k = 0; k < perLength[n]; ++k, to += run) {
            const uint32_t symbol = symbols[index[n] + k];
            const auto entry =
                static_cast<uint16_t>(symbol << lengthBits | static_cast<uint32_t>(n));
            if (run >= 4) {
                const uint64_t four = entry * uint64_t{0x0001000100010001};
                for (uint32_t i = 0; i < run; i += 4) {
                    std::memcpy(to + i, &four, sizeof four);
                }
            } else {
                for (uint32_t i = 0; i < run; ++i) {
                    to[i] = entry;
                }
            }
        }
    }
    return true;
}

uint32_t Huffman::lookUpLong(uint32_t bits) const {
    for (int n = fastBits + 1; n <= maxLength; ++n) {
        if (bits < limit[n]) {
            const uint32_t code = bits >> (maxLength - n);
            const uint32_t symbol = symbols[index[n] + code - first[n]];
            return symbol << lengthBits | static_cast<uint32_t>(n);
        }
    }
    return 0;
}

}  // namespace rar
