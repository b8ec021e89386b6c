#pragma once

#include <cstdint>

#include "resources/rar/BitReader.h"
#include "resources/rar/Window.h"

namespace rar {

// The 1.5 packing method (unpack version 15): LZ77 with adaptive, rank-ordered codes. Its state
// carries over from one member to the next of a solid archive.
class Unpack15 {
  public:
    Unpack15();

    // Produces window.remaining() bytes of the member whose packed bits are in. Without solid
    // the state starts afresh. False on a corrupt stream.
    bool decode(BitReader& in, Window& window, bool solid);

    // Forgets everything a stream taught it: the state of a stream's first member.
    void reset();

  private:
    // 256 symbols kept in order of use, each with a small use counter. A symbol is coded by its
    // rank; using it moves it to the front of the symbols with its next counter value, so
    // frequent symbols drift to the ranks with the shortest codes.
    class RankedSymbols {
      public:
        // Symbol value s at rank s, every counter zero.
        void resetInOrder();
        // Ranks numbered again by eighths, counters falling from 7 to 0: the state the method
        // returns to whenever a counter reaches its limit.
        void renumber();
        // The symbol at rank (modulo 256), after moving it up. counterLimit is the counter value
        // that forces a renumbering first.
        uint32_t take(uint32_t rank, uint32_t counterLimit);

        // symbol << 8 | counter, by rank.
        uint16_t entries[256];
        // The rank the next symbol whose counter leaves a value moves to, by that value. A byte,
        // so every rank it yields exists.
        uint8_t nextRank[256];
    };

    bool readFlags(BitReader& in);
    bool nextFlag(BitReader& in, bool& flag);
    bool decodeLiteral(BitReader& in, Window& window);
    bool decodeStoredModeMatch(BitReader& in, Window& window);
    bool decodeShortMatch(BitReader& in, Window& window);
    bool decodeLongMatch(BitReader& in, Window& window);
    // Remembers the match as the last one and among the recent distances, then copies it.
    bool copyNewMatch(Window& window, uint32_t distance, uint32_t length);

    RankedSymbols literals;
    RankedSymbols longDistances;
    RankedSymbols flagBytes;
    // Distances 1 to 256 of short matches, minus one, in order of rank. A used one swaps with the
    // one ranked just before it.
    uint8_t shortDistances[256];

    // The running averages that choose codes and modes.
    uint32_t literalRankAverage;
    uint32_t longDistanceRankAverage;
    uint32_t shortLengthAverage;
    uint32_t longLengthAverage;
    uint32_t nearLongMatchAverage;
    // Two competing weights: which of literals and long matches the single flag bit stands for.
    uint32_t literalWeight;
    uint32_t longMatchWeight;
    // Long matches at this distance or further are one byte longer than coded.
    uint32_t longerMatchDistance;
    // Which of the two lengths the variable short code has.
    bool longShortCodeVariant;

    uint32_t recentDistances[4];
    uint32_t nextRecentDistance;
    uint32_t lastDistance;
    uint32_t lastLength;

    // Per member: the flag byte being read, its unread bits, literals in a row, and how often the
    // last match was just repeated.
    uint32_t flagBits;
    int flagsLeft;
    uint32_t literalRun;
    uint32_t repeatRun;
    // A long run of literals switches to this mode: only literals, no flags, until an escape.
    bool storedMode;
};

}  // namespace rar
