#include "resources/rar/Huffman.h"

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

    for (int n = 1; n <= fastBits; ++n) {
        const int spread = fastBits - n;
        for (uint32_t k = 0; k < perLength[n]; ++k) {
            const uint32_t symbol = symbols[index[n] + k];
            const auto entry =
                static_cast<uint16_t>(symbol << lengthBits | static_cast<uint32_t>(n));
            const uint32_t start = (first[n] + k) << spread;
            for (uint32_t i = 0; i < (1u << spread); ++i) {
                fast[start + i] = entry;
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
