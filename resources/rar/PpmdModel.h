#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "resources/rar/BitReader.h"
#include "resources/rar/PpmdAllocator.h"

namespace rar {

namespace ppmd {

// A symbol's frequency above this halves its context's frequencies.
constexpr uint32_t maxFreq = 124;
// Binary contexts keep their probability in 14-bit fixed point and adapt it by 1/128 of the
// distance to certainty; the escape estimates share the adaptation period.
constexpr int periodBits = 7;
constexpr int totalBits = 14;
constexpr uint32_t interval = 1u << 7;
constexpr uint32_t binScale = 1u << totalBits;

// The escape frequency a new context starts with, by how often binary contexts have escaped.
inline constexpr uint8_t expEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// Classes of contexts for the escape estimates, by symbol count and by the previous symbol.
struct ClassTables {
    uint8_t seeRow[256];        // by the count of unmasked symbols, less one
    uint8_t binaryColumn[256];  // by the suffix's symbol count, less one
    uint8_t highBits[256];      // by symbol: 8 for symbols from 0x40 up
};

// Rows 0 to 2 for up to three symbols, then rows that each cover one more count than the last.
constexpr ClassTables makeClassTables() {
    ClassTables tables{};
    int row = 3;
    int step = 1;
    int left = 1;
    for (int i = 0; i < 256; ++i) {
        if (i < 3) {
            tables.seeRow[i] = static_cast<uint8_t>(i);
        } else {
            tables.seeRow[i] = static_cast<uint8_t>(row);
            if (--left == 0) {
                left = ++step;
                ++row;
            }
        }
        tables.binaryColumn[i] = static_cast<uint8_t>(i == 0 ? 0 : i == 1 ? 2 : i < 11 ? 4 : 6);
        tables.highBits[i] = static_cast<uint8_t>(i < 0x40 ? 0 : 8);
    }
    return tables;
}

inline constexpr ClassTables classes = makeClassTables();
static_assert(classes.seeRow[255] < 25, "every symbol count has a row of estimates");

}  // namespace ppmd

// PPMd variant H: the context tree, its adaptive frequencies and escape estimation. A context is
// one unit of the allocator: its symbol count, then either the only symbol's state (a binary
// context) or the total frequency and the offset of its state table, then its suffix (the context
// one symbol shorter). A state is six bytes: symbol, frequency, successor (the context one symbol
// longer, or a position in the text while that context has not been built yet).
class PpmdModel {
  public:
    static constexpr int maxOrder = 64;

    // Builds the model afresh for order (2 to maxOrder) in size bytes, reusing the block when the
    // size is unchanged; false when the memory cannot be had or is too small (under 12 KiB) for
    // the model to start.
    bool start(int order, size_t size);

    // The next symbol, or -1 on a corrupt stream. Coder is the range decoder of the container:
    // count(total) and decode(low, high) for a table of frequencies, decodeBit(bound, bits) for a
    // binary context's 2^bits, normalize(in) after each symbol's narrowing (see
    // PpmdRangeDecoder). Defined in PpmdModelDecode.h.
    template <class Coder>
    int decodeSymbol(Coder& coder, BitReader& in);

  private:
    // The secondary escape estimate of one class of contexts with masked symbols.
    struct See {
        uint16_t summ;
        uint8_t shift;
        uint8_t count;

        void init(int value);
        uint32_t mean();
        void update();
    };

    // Offsets of the fields of a context and a state.
    static constexpr uint32_t numStatsField = 0;
    static constexpr uint32_t summFreqField = 2;
    static constexpr uint32_t oneStateField = 2;
    static constexpr uint32_t statsField = 4;
    static constexpr uint32_t suffixField = 8;
    static constexpr uint32_t stateSize = 6;
    static constexpr uint32_t freqField = 1;
    static constexpr uint32_t successorField = 2;

    uint16_t load16(uint32_t at) const {
        uint16_t value;
        std::memcpy(&value, memory + at, sizeof value);
        return value;
    }
    uint32_t load32(uint32_t at) const {
        uint32_t value;
        std::memcpy(&value, memory + at, sizeof value);
        return value;
    }
    void store16(uint32_t at, uint32_t value) {
        const uint16_t narrow = static_cast<uint16_t>(value);
        std::memcpy(memory + at, &narrow, sizeof narrow);
    }
    void store32(uint32_t at, uint32_t value) { std::memcpy(memory + at, &value, sizeof value); }

    uint32_t numStats(uint32_t context) const { return load16(context + numStatsField); }
    uint32_t summFreq(uint32_t context) const { return load16(context + summFreqField); }
    uint32_t stats(uint32_t context) const { return load32(context + statsField); }
    uint32_t suffix(uint32_t context) const { return load32(context + suffixField); }
    uint8_t& symbol(uint32_t state) { return memory[state]; }
    uint8_t& freq(uint32_t state) { return memory[state + freqField]; }
    uint32_t successor(uint32_t state) const { return load32(state + successorField); }
    void setSuccessor(uint32_t state, uint32_t context) {
        store32(state + successorField, context);
    }
    void swapStates(uint32_t a, uint32_t b) {
        uint8_t held[stateSize];
        std::memcpy(held, memory + a, stateSize);
        std::memcpy(memory + a, memory + b, stateSize);
        std::memcpy(memory + b, held, stateSize);
    }
    // The state of symbol in a context's table of count states, or 0 when it is missing (which a
    // sound model never has: a suffix knows every symbol its longer contexts know).
    uint32_t findState(uint32_t table, uint32_t count, uint8_t wanted) {
        for (uint32_t state = table, end = table + count * stateSize; state != end;
             state += stateSize) {
            if (memory[state] == wanted) {
                return state;
            }
        }
        return 0;
    }
    bool isContext(uint32_t offset) const {
        return allocator.holdsUnits(offset, PpmdAllocator::unitSize);
    }

    void restart();
    void clearMask();
    template <class Coder>
    void decodeBinary(Coder& coder);
    template <class Coder>
    bool decodeFirst(Coder& coder);
    template <class Coder>
    bool decodeMasked(Coder& coder);
    void updateFirst(uint32_t state);
    void updateMasked(uint32_t state);
    See* escapeEstimate(uint32_t masked, uint32_t& scale);
    void rescale();
    // False when the model must restart (memory ran out) or is unsound.
    bool update();
    bool restartWhenFull();
    uint32_t createSuccessors(bool skip, uint32_t suffixState);
    uint32_t createChild(uint32_t parent, uint32_t state, const uint8_t* firstState);

    PpmdAllocator allocator;
    uint8_t* memory = nullptr;

    uint32_t minContext = 0;
    uint32_t maxContext = 0;
    uint32_t foundState = 0;
    int modelOrder = 0;
    int orderFall = 0;
    int initEscape = 0;
    int runLength = 0;
    int initRunLength = 0;
    uint32_t numMasked = 0;
    uint8_t escCount = 0;
    uint32_t prevSuccess = 0;
    uint32_t hiBitsFlag = 0;

    uint8_t charMask[256];
    uint16_t binSumm[128][64];
    See see[25][16];
    See dummySee;
};

}  // namespace rar
