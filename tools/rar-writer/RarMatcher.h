#pragma once

#include <cstdint>
#include <vector>

// Finds earlier occurrences of the bytes at a position of a stream, for the writer's LZ parse:
// hash chains over three-byte prefixes, and the last place each two-byte pair was seen. Positions
// are offsets into one buffer holding the whole stream.
class RarMatcher {
  public:
    // Distances never pass dictionarySize, a power of two.
    explicit RarMatcher(uint32_t dictionarySize);

    // Forgets every position: a new stream starts at offset 0.
    void reset();

    // Indexes every position below upTo not yet indexed; only the first `known` bytes of data
    // exist yet, so positions too close to their end are left out.
    void indexUpTo(const uint8_t* data, uint32_t upTo, uint32_t known);

    struct Match {
        uint32_t length;
        uint32_t distance;
    };
    // The longest earlier occurrence of the bytes at pos, up to maxLength bytes and at most reach
    // bytes back, following chainDepth links at most. Length 0 when none has three bytes.
    Match longest(const uint8_t* data, uint32_t pos, uint32_t maxLength, uint32_t reach,
                  int chainDepth) const;

    // How far back the two bytes at pos last occurred; 0 when never.
    uint32_t pairDistance(const uint8_t* data, uint32_t pos) const;

  private:
    static constexpr int hashBits = 16;

    static uint32_t hashAt(const uint8_t* p) {
        const uint32_t prefix = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        return (prefix * 2654435761u) >> (32 - hashBits);
    }

    // Entries are positions plus one, so 0 means "none".
    std::vector<uint32_t> head;
    std::vector<uint32_t> previous;
    std::vector<uint32_t> lastPair;
    uint32_t mask;
    uint32_t indexed = 0;
};

// How many of the bytes at pos, up to maxLength, equal those distance bytes earlier.
inline uint32_t matchLength(const uint8_t* data, uint32_t pos, uint32_t distance,
                            uint32_t maxLength) {
    const uint8_t* here = data + pos;
    const uint8_t* there = here - distance;
    uint32_t length = 0;
    while (length < maxLength && here[length] == there[length]) {
        ++length;
    }
    return length;
}
