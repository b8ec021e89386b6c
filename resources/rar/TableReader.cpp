/*
 * Turns the packed table header of an LZ block into an array of bit lengths, in two layers.
 * readLevelCode builds a small temporary Huffman code from raw four-bit lengths, and
 * readCodeLengths decodes the real lengths through it. Both advance the same BitReader, so the
 * level code has to be read first. After a failure lengths may be partly filled.
 */
#include "resources/rar/TableReader.h"

#include "resources/rar/Huffman.h"

namespace rar {

namespace {

constexpr int levelSymbols = 20;
// A level-code length of 15 is followed by four bits: 0 means 15, anything else that many plus
// two zero lengths.
constexpr uint32_t escapedLevelLength = 15;
constexpr int repeatShortSymbol = 16;
constexpr int repeatLongSymbol = 17;
constexpr int zerosShortSymbol = 18;

bool readLevelCode(BitReader& in, Huffman& levelCode) {
    uint8_t levelLengths[levelSymbols];
    for (int i = 0; i < levelSymbols;) {
        const uint32_t length = in.get(4);
        if (length != escapedLevelLength) {
            levelLengths[i++] = static_cast<uint8_t>(length);
            continue;
        }
        const uint32_t zeros = in.get(4);
        if (zeros == 0) {
            levelLengths[i++] = escapedLevelLength;
            continue;
        }
        // A run that reaches past the last symbol is cut off there, not refused. The nibbles 15
        // and 3 write five zeros.
        for (uint32_t z = 0; z < zeros + 2 && i < levelSymbols; ++z) {
            levelLengths[i++] = 0;
        }
    }
    return levelCode.build(levelLengths, levelSymbols);
}

}  // namespace

bool readCodeLengths(BitReader& in, uint8_t* lengths, int count, const uint8_t* oldLengths) {
    Huffman levelCode;
    if (!readLevelCode(in, levelCode)) {
        return false;
    }
    for (int i = 0; i < count;) {
        if (in.overrun()) {
            return false;
        }
        const int symbol = levelCode.decode(in);
        if (symbol < 0) {
            return false;
        }
        if (symbol < repeatShortSymbol) {
            // The sum wraps, so a length can also shrink: symbol 14 over an old length of 5 gives
            // 19 & 15 = 3.
            const int old = oldLengths != nullptr ? oldLengths[i] : 0;
            lengths[i++] = static_cast<uint8_t>((symbol + old) & 0xF);
            continue;
        }
        // The odd symbols are the long runs.
        const bool longRun = (symbol & 1) != 0;
        // Short runs span 3 to 10 lengths, long ones 11 to 138.
        int run = longRun ? static_cast<int>(in.get(7)) + 11 : static_cast<int>(in.get(3)) + 3;
        uint8_t value = 0;
        if (symbol == repeatShortSymbol || symbol == repeatLongSymbol) {
            if (i == 0) {
                return false;
            }
            value = lengths[i - 1];
        }
        static_assert(zerosShortSymbol == repeatLongSymbol + 1, "zero runs follow the repeats");
        // Whatever a run has left beyond count is dropped.
        for (; run > 0 && i < count; --run) {
            lengths[i++] = value;
        }
    }
    return !in.overrun();
}

}  // namespace rar
