#pragma once

#include <cstdint>

// The fixed prefix codes of the 1.5 packing method. The method adapts by re-ranking its symbols
// and by choosing among these codes, never by transmitting code lengths, so every code is a
// constant here.
namespace rar::v15 {

// The longest code of the rank and length codes.
constexpr int maxCodeBits = 12;

// A canonical prefix code as a lookup table over the next maxCodeBits bits of the stream.
struct PrefixCode {
    // symbol << 4 | the code's length in bits.
    uint16_t entries[1 << maxCodeBits];

    uint32_t symbol(uint32_t bits) const { return entries[bits] >> 4; }
    int length(uint32_t bits) const { return entries[bits] & 15; }
};

// lengthCounts[n] is how many codes have n bits. Shorter codes come first, and the symbols of
// one length take consecutive code values, the smallest symbol the smallest value.
using LengthCounts = uint16_t[maxCodeBits + 1];

// Every table here fills the code space exactly, so any bits decode to some symbol.
constexpr bool isComplete(const LengthCounts& lengthCounts) {
    uint32_t used = 0;
    for (int length = 1; length <= maxCodeBits; ++length) {
        used += static_cast<uint32_t>(lengthCounts[length]) << (maxCodeBits - length);
    }
    return used == 1u << maxCodeBits;
}

constexpr PrefixCode makePrefixCode(const LengthCounts& lengthCounts) {
    PrefixCode code{};
    uint32_t next = 0;
    uint32_t symbol = 0;
    for (int length = 1; length <= maxCodeBits; ++length) {
        const uint32_t span = 1u << (maxCodeBits - length);
        for (uint32_t i = 0; i < lengthCounts[length]; ++i, ++symbol) {
            for (uint32_t j = 0; j < span; ++j) {
                code.entries[next++] = static_cast<uint16_t>(symbol << 4 | length);
            }
        }
    }
    return code;
}

// Rank codes: a rank among 257 (0 to 256) of an adaptive symbol set, from the code that favours the
// first ranks most to the flattest one. The method picks one by the running average of the
// ranks it has seen.
constexpr int rankCodeCount = 5;
constexpr LengthCounts rankLengthCounts[rankCodeCount] = {
    {0, 0, 0, 0, 8, 8, 8, 9, 0, 0, 0, 0, 224},    {0, 0, 0, 0, 0, 4, 40, 16, 16, 4, 0, 47, 130},
    {0, 0, 0, 0, 0, 2, 5, 46, 64, 116, 24, 0, 0}, {0, 0, 0, 0, 0, 0, 2, 14, 202, 33, 6, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 255, 2, 0, 0, 0},
};
static_assert(isComplete(rankLengthCounts[0]) && isComplete(rankLengthCounts[1]) &&
              isComplete(rankLengthCounts[2]) && isComplete(rankLengthCounts[3]) &&
              isComplete(rankLengthCounts[4]));

inline constexpr PrefixCode rankCodes[rankCodeCount] = {
    makePrefixCode(rankLengthCounts[0]), makePrefixCode(rankLengthCounts[1]),
    makePrefixCode(rankLengthCounts[2]), makePrefixCode(rankLengthCounts[3]),
    makePrefixCode(rankLengthCounts[4]),
};

// Length codes: a match length of 0 to 255 before the method's adjustments.
constexpr LengthCounts lengthLengthCounts[2] = {
    {0, 0, 2, 1, 2, 2, 4, 5, 4, 4, 8, 0, 224},
    {0, 0, 0, 5, 2, 2, 4, 5, 4, 4, 8, 2, 220},
};
static_assert(isComplete(lengthLengthCounts[0]) && isComplete(lengthLengthCounts[1]));

inline constexpr PrefixCode lengthCodes[2] = {
    makePrefixCode(lengthLengthCounts[0]),
    makePrefixCode(lengthLengthCounts[1]),
};

// The code of a short match's first step, at most 8 bits: symbols 0 to 8 are lengths, 9 repeats
// the last match, 10 to 13 reuse one of the last four distances, 14 is a match at a long distance.
// Two such codes exist, and one code in each changes length between 3 and 4 bits while the
// stream runs (the stream toggles it), so there are four lookup tables.
constexpr int shortSymbols = 15;
constexpr int repeatLastSymbol = 9;
constexpr int firstOldDistanceSymbol = 10;
constexpr int longDistanceSymbol = 14;

struct ShortCode {
    uint8_t symbol[256];
    uint8_t length[256];
};

// Each code's patterns, left-aligned in a byte, and their lengths; the length of the entry at
// variableSymbol is 3 or 4 by the stream's toggle.
struct ShortCodeShape {
    uint8_t pattern[shortSymbols];
    uint8_t length[shortSymbols];
    int variableSymbol;
};

constexpr ShortCodeShape shortCodeShapes[2] = {
    {{0x00, 0xa0, 0xd0, 0xe0, 0xf0, 0xf8, 0xfc, 0xfe, 0xff, 0xc0, 0x80, 0x90, 0x98, 0x9c, 0xb0},
     {1, 3, 4, 4, 5, 6, 7, 8, 8, 4, 4, 5, 6, 6, 4},
     1},
    {{0x00, 0x40, 0x60, 0xa0, 0xd0, 0xe0, 0xf0, 0xf8, 0xfc, 0xc0, 0x80, 0x90, 0x98, 0x9c, 0xb0},
     {2, 3, 3, 3, 4, 4, 5, 6, 6, 4, 4, 5, 6, 6, 4},
     3},
};

// The first symbol whose pattern the byte starts with wins: with the 3-bit variant, the 4-bit
// pattern of the long distance starts with the variable pattern and is never chosen.
constexpr ShortCode makeShortCode(const ShortCodeShape& shape, bool longVariant) {
    ShortCode code{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        for (int symbol = 0; symbol < shortSymbols; ++symbol) {
            const int length =
                symbol == shape.variableSymbol ? (longVariant ? 4 : 3) : shape.length[symbol];
            const uint32_t mask = (0xff00u >> length) & 0xff;
            if (((byte ^ shape.pattern[symbol]) & mask) == 0) {
                code.symbol[byte] = static_cast<uint8_t>(symbol);
                code.length[byte] = static_cast<uint8_t>(length);
                break;
            }
        }
    }
    return code;
}

constexpr bool coversEveryByte(const ShortCode& code) {
    for (uint32_t byte = 0; byte < 256; ++byte) {
        if (code.length[byte] == 0) {
            return false;
        }
    }
    return true;
}

// [which code][the toggle]
inline constexpr ShortCode shortCodes[2][2] = {
    {makeShortCode(shortCodeShapes[0], false), makeShortCode(shortCodeShapes[0], true)},
    {makeShortCode(shortCodeShapes[1], false), makeShortCode(shortCodeShapes[1], true)},
};
static_assert(coversEveryByte(shortCodes[0][0]) && coversEveryByte(shortCodes[0][1]) &&
              coversEveryByte(shortCodes[1][0]) && coversEveryByte(shortCodes[1][1]));

}  // namespace rar::v15
