#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "RarBitWriter.h"

// How the 2.0 method sends a set of code lengths: each length as its difference from the length
// the decoder already holds for that place (or from zero after a reset), with runs of zeros and
// repeats of the previous length, all coded with a 19-symbol code whose lengths go first.
struct RarTablePlan {
    struct Item {
        uint8_t symbol;  // 0-15 a difference, 16 repeats, 17 and 18 zero runs
        uint8_t extraBits;
        uint8_t extra;
    };
    bool keepPrevious = true;  // differences against the previous lengths, not against zeros
    std::vector<Item> items;
    std::vector<uint8_t> itemCodeLengths;  // 19 lengths, 4 bits each on the wire
    uint64_t bits = 0;                     // everything after the mode bits
};

// The cheaper of the two ways to send lengths given the decoder's current ones.
RarTablePlan planTables(const std::vector<uint8_t>& lengths, const uint8_t* previous);

// Writes the 19 lengths and the items; the caller wrote the mode bits before them.
void writeTables(RarBitWriter& out, const RarTablePlan& plan);
