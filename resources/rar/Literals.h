#pragma once

#include <cstdint>

#include "resources/rar/BitReader.h"
#include "resources/rar/Huffman.h"

namespace rar {

// Literals, most of the symbols in data that packs badly, go in groups: one load fills the
// reader, then each literal whose code has at most Huffman::fastBits bits takes a table look-up,
// a shift and a store, with no test of the reader's level or of the room left.
constexpr int literalsPerFill = 4;
// The most a group takes: a symbol after a test of the reader's position starts no further on.
constexpr int literalGroupBits = literalsPerFill * Huffman::fastBits;
// A group leaves enough bits buffered for the longest code of the symbol that follows it.
static_assert(BitReader::bitsAfterFill - literalGroupBits >= Huffman::maxLength,
              "a group of literals leaves a whole code buffered");

// Takes up to literalsPerFill symbols below limit (the literals) from in to out. True when it
// took them all; false when the code at the front of in stands for another symbol or is longer,
// for the caller to decode through the reader's usual calls. Requires in.isBefore() of its
// uncheckedEnd() and out.hasRoomFor(literalsPerFill); leaves in to be topped up before it reads
// anything but a code.
template <class Output>
[[gnu::always_inline]] inline bool takeLiterals(const Huffman& code, int limit, BitReader& in,
                                                Output& out) {
    in.fillBeforeEnd();
    for (int i = 0; i < literalsPerFill; ++i) {
        const uint32_t entry = code.fastEntry(in);
        if (!Huffman::isShortCodeBelow(entry, limit)) {
            return false;
        }
        in.drop(Huffman::entryLength(entry));
        out.put(static_cast<uint8_t>(Huffman::entrySymbol(entry)));
    }
    return true;
}

}  // namespace rar
