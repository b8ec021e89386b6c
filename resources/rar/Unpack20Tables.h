#pragma once

#include <cstdint>

// The symbol alphabets and the base/extra-bit tables of the 2.0 packing method, shared by its
// decoder and by anything that writes the method.
namespace rar::v20 {

// Main alphabet: 256 literals, 256 repeats the last match, 257-260 reuse one of the last four
// distances, 261-268 are short matches of length 2, 269 reads new tables, 270-297 are lengths.
constexpr int mainSymbols = 298;
constexpr int distanceSymbols = 48;
constexpr int lengthSymbols = 28;
// The code that transmits the table lengths, and the alphabet of one audio channel.
constexpr int bitLengthSymbols = 19;
constexpr int audioSymbols = 257;
constexpr int maxAudioChannels = 4;
constexpr int tableSize = mainSymbols + distanceSymbols + lengthSymbols;
constexpr int audioTableSize = audioSymbols * maxAudioChannels;

constexpr int repeatLastSymbol = 256;
constexpr int oldDistanceSymbol = 257;
constexpr int shortMatchSymbol = 261;
constexpr int newTablesSymbol = 269;
constexpr int firstLengthSymbol = 270;

constexpr uint32_t lengthBase[lengthSymbols] = {0,  1,  2,  3,   4,   5,   6,   7,  8,  10,
                                                12, 14, 16, 20,  24,  28,  32,  40, 48, 56,
                                                64, 80, 96, 112, 128, 160, 192, 224};
constexpr uint8_t lengthExtraBits[lengthSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                    2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

constexpr uint32_t distanceBase[distanceSymbols] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
constexpr uint8_t distanceExtraBits[distanceSymbols] = {
    0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
    11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};

constexpr uint32_t shortDistanceBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
constexpr uint8_t shortDistanceExtraBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Matches this far away or further are one byte longer than their code says, twice over at the
// second threshold: short matches at long distances would not pay.
constexpr uint32_t longerMatchDistance = 0x2000;
constexpr uint32_t longestMatchDistance = 0x40000;

}  // namespace rar::v20
