#pragma once

// LZ streams of the 2.9 method written symbol by symbol: tables in which every code of a table
// has one length, literals, every kind of match, filter records and member ends, with the bytes
// the stream stands for kept beside it.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "resources/rar/Unpack20Tables.h"
#include "tools/rar-writer/RarBitWriter.h"

namespace lz29 {

constexpr int mainSymbols = 299;
constexpr int distanceSymbols = 60;
constexpr int lowSymbols = 17;
constexpr int lengthSymbols = rar::v20::lengthSymbols;
// Every code of a table has one length, so each symbol's code is its own number in that many
// bits: main 9, distance 6, low distance and length 5, and the level code 5.
constexpr int mainBits = 9;
constexpr int distanceBits = 6;
constexpr int lowBits = 5;
constexpr int lengthBits = 5;
constexpr int levelBits = 5;

// The 2.9 method keeps the 2.0 method's length and short-distance codes.
using rar::v20::lengthBase;
using rar::v20::lengthExtraBits;
using rar::v20::shortDistanceBase;
using rar::v20::shortDistanceExtraBits;

// Writes one member's packed stream and keeps the bytes it stands for.
class Lz29Writer {
  public:
    Lz29Writer() {
        // Four single distances, two codes for each count of extra bits up to 15, then 14 of 16
        // and 12 of 18 bits: 4 MiB in all.
        const int perBits[] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
        uint32_t base = 0;
        for (int extraBits = 0; extraBits < 19; ++extraBits) {
            for (int i = 0; i < perBits[extraBits]; ++i) {
                distanceBase.push_back(base);
                distanceExtra.push_back(extraBits);
                base += 1u << extraBits;
            }
        }
    }

    // A table read at the next byte; keep sends the same lengths as changes of zero.
    void tables(bool keep) {
        while (bits.bitCount() % 8 != 0) {
            bits.put(0, 1);
        }
        bits.put(0, 1);
        bits.put(keep ? 1 : 0, 1);
        for (int i = 0; i < 20; ++i) {
            bits.put(levelBits, 4);
        }
        auto lengths = [&](int count, int length) {
            for (int i = 0; i < count; ++i) {
                bits.put(keep ? 0 : static_cast<uint32_t>(length), levelBits);
            }
        };
        lengths(mainSymbols, mainBits);
        lengths(distanceSymbols, distanceBits);
        lengths(lowSymbols, lowBits);
        lengths(lengthSymbols, lengthBits);
    }

    void literal(uint8_t byte) {
        bits.put(byte, mainBits);
        bytes.push_back(byte);
    }

    // A new distance. repeatLow sends the low-distance code's repeat instead of its low bits.
    void match(uint32_t length, uint32_t distance, bool repeatLow = false) {
        const uint32_t longer = (distance >= 0x2000) + (distance >= 0x40000);
        putLength(length - 3 - longer, 271);
        const uint32_t value = distance - 1;
        int code = 0;
        while (code + 1 < distanceSymbols && distanceBase[code + 1] <= value) {
            ++code;
        }
        bits.put(static_cast<uint32_t>(code), distanceBits);
        const uint32_t extra = value - distanceBase[code];
        const int extraBits = distanceExtra[code];
        if (code < 10) {
            bits.put(extra, extraBits);
        } else {
            bits.put(extra >> 4, extraBits - 4);
            const uint32_t low = extra & 15;
            if (lowRepeats > 0) {
                EXPECT_EQ(low, lastLow) << "the writer's distances must follow the repeat";
                --lowRepeats;
            } else if (repeatLow) {
                EXPECT_EQ(low, lastLow);
                bits.put(16, lowBits);
                lowRepeats = 15;
            } else {
                bits.put(low, lowBits);
                lastLow = low;
            }
        }
        remember(distance);
        copy(distance, length);
    }

    void shortMatch(uint32_t distance) {
        int code = 7;
        while (shortDistanceBase[code] > distance - 1) {
            --code;
        }
        bits.put(static_cast<uint32_t>(263 + code), mainBits);
        bits.put(distance - 1 - shortDistanceBase[code], shortDistanceExtraBits[code]);
        remember(distance);
        copy(distance, 2);
    }

    // The slot-th last distance again, moved to the front.
    void oldDistance(int slot, uint32_t length) {
        bits.put(static_cast<uint32_t>(259 + slot), mainBits);
        putLength(length - 2, -1);
        const uint32_t distance = old[slot];
        for (int i = slot; i > 0; --i) {
            old[i] = old[i - 1];
        }
        old[0] = distance;
        copy(distance, length);
    }

    void lastMatchAgain() {
        bits.put(258, mainBits);
        copy(old[0], lastLength);
    }

    void newTables() {
        bits.put(256, mainBits);
        bits.put(1, 1);
        tables(true);
    }

    // The filter code and one record: its flags, then its body, whose size the flags' low bits
    // give (up to 6), or one byte more (up to 262), or 16 bits.
    void filter(uint8_t flags, const std::vector<uint8_t>& body) {
        bits.put(257, mainBits);
        const size_t size = body.size();
        const uint32_t sizeCode = size <= 6 ? static_cast<uint32_t>(size) - 1 : size <= 262 ? 6 : 7;
        bits.put((flags & ~7u) | sizeCode, 8);
        if (sizeCode == 6) {
            bits.put(static_cast<uint32_t>(size - 7), 8);
        } else if (sizeCode == 7) {
            bits.put(static_cast<uint32_t>(size), 16);
        }
        for (uint8_t b : body) {
            bits.put(b, 8);
        }
    }

    void endMember(bool tablesNext) {
        bits.put(256, mainBits);
        bits.put(0, 1);
        bits.put(tablesNext ? 1 : 0, 1);
    }

    // The member's packed bytes; the stream state (distances, history) goes on to the next.
    std::vector<uint8_t> finish() {
        std::vector<uint8_t> packed = bits.finish();
        // Room for the decoder to look ahead, as the archiver's streams have.
        packed.resize(packed.size() + 8, 0);
        return packed;
    }

    // Every byte the stream stands for, members of a solid stream one after the other.
    std::vector<uint8_t> bytes;

  private:
    // Length codes come from the main code (at first, for new distances) or the length code.
    void putLength(uint32_t value, int firstMainSymbol) {
        int code = 0;
        while (code + 1 < lengthSymbols && lengthBase[code + 1] <= value) {
            ++code;
        }
        if (firstMainSymbol >= 0) {
            bits.put(static_cast<uint32_t>(firstMainSymbol + code), mainBits);
        } else {
            bits.put(static_cast<uint32_t>(code), lengthBits);
        }
        bits.put(value - lengthBase[code], lengthExtraBits[code]);
    }

    void remember(uint32_t distance) {
        for (int i = 3; i > 0; --i) {
            old[i] = old[i - 1];
        }
        old[0] = distance;
    }

    void copy(uint32_t distance, uint32_t length) {
        lastLength = length;
        for (uint32_t i = 0; i < length; ++i) {
            bytes.push_back(bytes[bytes.size() - distance]);
        }
    }

    RarBitWriter bits;
    std::vector<uint32_t> distanceBase;
    std::vector<int> distanceExtra;
    uint32_t old[4] = {};
    uint32_t lastLength = 0;
    uint32_t lastLow = 0;
    int lowRepeats = 0;
};

}  // namespace lz29
