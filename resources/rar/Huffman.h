#pragma once

#include <array>
#include <cstdint>

#include "resources/rar/BitReader.h"

namespace rar {

// A canonical prefix code given by the bit length of each symbol, as RAR's LZ methods transmit
// their tables: codes go to the symbols by increasing length, and by increasing symbol within a
// length, and are read most significant bit first. A length of 0 leaves a symbol out.
//
// Codes of up to fastBits bits decode with one table look-up; longer ones (up to maxLength) by
// comparing against the first code of each longer length, so every decode takes bounded time.
class Huffman {
  public:
    static constexpr int maxLength = 15;
    static constexpr int fastBits = 10;
    // Enough for every alphabet of the 2.x and later methods.
    static constexpr int maxSymbols = 512;

    // An empty code: every decode fails until a build succeeds.
    Huffman();

    // Builds the code of count symbols (at most maxSymbols) from their lengths (0 to maxLength).
    // False, leaving an empty code, when a length is out of range or the lengths claim more codes
    // than the bits can hold. Lengths that leave codes unused are accepted: only reading one of
    // the unused bit patterns fails.
    bool build(const uint8_t* lengths, int count);

    // The next symbol, consumed; -1 (consuming nothing) when the bits begin no code of this table.
    int decode(BitReader& in) const {
        uint32_t entry = fast[in.peek(fastBits)];
        if ((entry & lengthMask) == 0) {
            entry = lookUpLong(in.peek(maxLength));
            if (entry == 0) {
                return -1;
            }
        }
        in.skip(static_cast<int>(entry & lengthMask));
        return static_cast<int>(entry >> lengthBits);
    }

    // The table entry for the bits at the front of in, for a decoder's loop that takes the most
    // common symbols (the literals) in fewer steps than decode(): when isShortCodeBelow(entry,
    // limit), the code has entryLength(entry) bits and stands for entrySymbol(entry), below limit;
    // otherwise decode() takes it.
    uint32_t fastEntry(const BitReader& in) const { return fast[in.peek(fastBits)]; }
    static bool isShortCodeBelow(uint32_t entry, int limit) {
        // Entries of long codes are 0, and wrap to the largest value.
        return entry - 1 < (static_cast<uint32_t>(limit) << lengthBits) - 1;
    }
    static int entryLength(uint32_t entry) { return static_cast<int>(entry & lengthMask); }
    static int entrySymbol(uint32_t entry) { return static_cast<int>(entry >> lengthBits); }

  private:
    // A fast entry holds the symbol above the code length; length 0 means the code is longer
    // than fastBits or no code starts with these bits. The length takes the six bits a 64-bit
    // shift counts, so that the reader shifts by the entry as loaded: on the path from one code
    // to the next, the one every symbol waits for, no step is spent taking the length out.
    static constexpr int lengthBits = 6;
    static constexpr uint16_t lengthMask = (1u << lengthBits) - 1;

    // The entry of a code longer than fastBits at the front of bits (maxLength of them), or 0.
    // It sees no BitReader, so that a decoder's reader never leaves its registers.
    uint32_t lookUpLong(uint32_t bits) const;
    void clear();

    std::array<uint16_t, 1u << fastBits> fast;
    // limit[n]: one past the last code of length n, left-aligned to maxLength bits, so the
    // length of the code at the front of the stream is the first n whose limit exceeds it.
    std::array<uint32_t, maxLength + 1> limit;
    // first[n]: the first code of length n (not aligned); index[n]: where the symbols of
    // length n begin in symbols.
    std::array<uint32_t, maxLength + 1> first;
    std::array<uint16_t, maxLength + 1> index;
    std::array<uint16_t, maxSymbols> symbols;
};

}  // namespace rar
