/*
 * Keeps an incremental index of a growing byte buffer and answers match queries from it. Indexing
 * puts each position at the front of its hash bucket's chain and records it as the newest place of
 * its byte pair; lookups walk those tables without changing them. The positions before the one
 * asked about must be indexed first, but not that position itself, which would match at distance
 * 0.
 */
#include "RarMatcher.h"

#include <algorithm>

RarMatcher::RarMatcher(uint32_t dictionarySize)
    : head(size_t{1} << hashBits),
      previous(dictionarySize),
      lastPair(65536),
      mask(dictionarySize - 1) {}

void RarMatcher::reset() {
    std::fill(head.begin(), head.end(), 0);
    std::fill(previous.begin(), previous.end(), 0);
    std::fill(lastPair.begin(), lastPair.end(), 0);
    indexed = 0;
}

void RarMatcher::indexUpTo(const uint8_t* data, uint32_t upTo, uint32_t known) {
    for (; indexed < upTo; ++indexed) {
        const uint32_t pos = indexed;
        // With 10 known bytes, position 7 enters a hash chain, 8 only the pair table and 9
        // neither.
        if (pos + 2 < known) {
            uint32_t& bucket = head[hashAt(data + pos)];
            previous[pos & mask] = bucket;
            bucket = pos + 1;
        }
        if (pos + 1 < known) {
            lastPair[uint32_t{data[pos]} << 8 | data[pos + 1]] = pos + 1;
        }
    }
}

RarMatcher::Match RarMatcher::longest(const uint8_t* data, uint32_t pos, uint32_t maxLength,
                                      uint32_t reach, int chainDepth) const {
    Match best{0, 0};
    if (maxLength < 3) {
        return best;
    }
    uint32_t entry = head[hashAt(data + pos)];
    while (entry != 0 && chainDepth-- > 0) {
        const uint32_t candidate = entry - 1;
        const uint32_t distance = pos - candidate;
        // Links lead to ever older positions, so the rest of the chain is out of reach too.
        if (distance > reach) {
            break;
        }
        // Cheap reject: a longer match must also agree at the byte that would extend the best.
        if (data[candidate + best.length] == data[pos + best.length]) {
            // Different prefixes can share a bucket, so the match is counted from its first byte.
            const uint32_t length = matchLength(data, pos, distance, maxLength);
            if (length > best.length) {
                best = {length, distance};
                if (length == maxLength) {
                    break;
                }
            }
        }
        const uint32_t next = previous[candidate & mask];
        // A link that does not lead further back was overwritten by a newer position.
        if (next == 0 || next - 1 >= candidate) {
            break;
        }
        entry = next;
    }
    return best.length >= 3 ? best : Match{0, 0};
}

uint32_t RarMatcher::pairDistance(const uint8_t* data, uint32_t pos) const {
    const uint32_t entry = lastPair[uint32_t{data[pos]} << 8 | data[pos + 1]];
    return entry == 0 ? 0 : pos - (entry - 1);
}
