/*
 * Packs members into RAR 5.0 compressed blocks. A member first passes the filter checks, then
 * joins the stream's history, where its filters are applied in place before matching starts. The
 * parse walks that history, picks a literal or a copy at each position and queues tokens, and a
 * flush turns the queued tokens into one block with a header, Huffman tables where needed, and
 * codes. History, matcher, old distances, last length and tables carry over between members, so
 * the members of a solid stream must go through one encoder in order.
 */
#include "RarPack50.h"

#include <algorithm>

#include "RarHuffmanCodes.h"
#include "resources/LittleEndian.h"

namespace {

// writeTables sends a code length as a symbol from 0 to 15 and uses 16 and up for runs, so a
// longer code could not be told from a run.
constexpr int maxCodeBits = 15;
// The rough cost of a literal in bits, against which a match's saving is weighed.
constexpr int literalCost = 7;
// Matches at least this long are taken without looking one byte ahead for a better one.
constexpr uint32_t lazyLimit = 32;
// The longest length the length codes say: code 43 with all nine extra bits.
constexpr uint32_t longestCodedLength = 4097;
// The farthest the matcher looks back, whatever the dictionary.
constexpr uint64_t matcherReach = uint64_t{1} << 24;

// Main symbols below 256 are literal bytes. The four old distance slots take 258 to 261, and the
// 44 length codes of a new match follow from 262 to 305.
constexpr int filterSymbol = 256;
constexpr int repeatLastSymbol = 257;
constexpr int oldDistanceSymbol = 258;
constexpr int firstMatchSymbol = 262;
constexpr int levelSymbols = 20;
// Doubles as the longest length the level code may have, so a real 15 needs the marker that
// writeTables puts after it.
constexpr uint8_t escapedLevelLength = 15;

constexpr uint32_t maxFilterBlock = 0x400000;
constexpr uint32_t maxDeltaChannels = 32;
constexpr uint32_t x86FileSize = 0x1000000;
// The shortest block bsdtar takes a filter code for.
constexpr uint32_t trailerLength = 4;
// As far as a filter's start can say: past the end of any stream the packer's offsets allow.
constexpr uint32_t trailerAhead = 0xFFFFFFFF;
// Offsets into the stream are 32-bit.
constexpr uint64_t longestStream = 0xFFFFFFFF;

// How many bytes a match at this distance is longer than its length code says.
uint32_t bonusOf(uint64_t distance) {
    // A match at distance 0x100 has no bonus, one at 0x101 has 1, one at 0x2001 has 2 and one at
    // 0x40001 has 3. The coded length is the real one less this, which is why far matches must be
    // longer to be codable at all.
    return (distance > 0x100 ? 1 : 0) + (distance > 0x2000 ? 1 : 0) + (distance > 0x40000 ? 1 : 0);
}

// The position of the highest set bit, so 1 for 3 and 4 for 18. Both 0 and 1 give 0.
int log2Of(uint64_t value) {
    int bits = 0;
    while ((value >> (bits + 1)) != 0) {
        ++bits;
    }
    return bits;
}

// A number split into a Huffman-coded symbol and the extra bits sent raw after it: bits says how
// many, extra holds their value.
struct Coded {
    int code;
    int bits;
    uint32_t extra;
};

// The length code of a coded length from 2 to longestCodedLength.
Coded lengthCodeOf(uint32_t length) {
    // Below 2 this would wrap round, so callers take off the distance bonus only when at least 2
    // is left.
    const uint32_t value = length - 2;
    if (value < 8) {
        return {static_cast<int>(value), 0, 0};
    }
    // Above the first eight values, each doubling of the range shares four codes, picked by the
    // two bits below the highest. Length 20 gives value 18, so bits is 2, code is 3 * 4 + 0 = 12
    // and extra is 18 - 16 = 2. The longest, 4097, gives code 43 with extra 511.
    const int bits = log2Of(value) - 2;
    const int code = (bits + 1) * 4 + static_cast<int>((value >> bits) & 3);
    return {code, bits, value - ((4u | (static_cast<uint32_t>(code) & 3)) << bits)};
}

// Works like lengthCodeOf, but with two slots to each doubling. Distance 100 gives value 99, so
// bits is 5, slot is 6 * 2 + 1 = 13 and extra is 99 - 96 = 3. The distance must be at least 1.
Coded distanceSlotOf(uint64_t distance) {
    const uint64_t value = distance - 1;
    if (value < 4) {
        return {static_cast<int>(value), 0, 0};
    }
    const int bits = log2Of(value) - 1;
    const int slot = (bits + 1) * 2 + static_cast<int>((value >> bits) & 1);
    return {slot, bits,
            static_cast<uint32_t>(value - (static_cast<uint64_t>(2 | (slot & 1)) << bits))};
}

// Writes more than 16 bits in two goes, the high part first: a 20-bit value goes out as its top 4
// bits and then its low 16.
void putLong(RarBitWriter& out, uint32_t value, int bits) {
    if (bits > 16) {
        out.put(value >> 16, bits - 16);
        bits = 16;
    }
    out.put(value & 0xFFFF, bits);
}

// A filter's start or length: two bits for its byte count, then the bytes, low first.
void putFilterNumber(RarBitWriter& out, uint32_t value) {
    // Zero still takes one byte. 0x1234 takes two, so the count goes out as 1, followed by 0x34
    // and 0x12.
    int bytes = 1;
    while (bytes < 4 && (value >> (8 * bytes)) != 0) {
        ++bytes;
    }
    out.put(static_cast<uint32_t>(bytes - 1), 2);
    for (int i = 0; i < bytes; ++i) {
        out.put((value >> (8 * i)) & 0xFF, 8);
    }
}

// Why one filter cannot go where the list puts it; "" when it can.
std::string filterRefusal(const RarFilter50& filter, uint64_t previousEnd, uint64_t memberSize) {
    // Added in 64 bits, so that a start and length near the 32-bit limit cannot wrap and slip
    // under memberSize.
    const uint64_t end = uint64_t{filter.start} + filter.length;
    if (filter.kind > RarFilter50::arm) {
        return "is of kind " + std::to_string(filter.kind) + ", where the format has 0 to 3";
    }
    if (filter.length == 0) {
        return "covers no bytes";
    }
    if (filter.length > maxFilterBlock) {
        return "covers " + std::to_string(filter.length) +
               " bytes, more than the 4 MiB a block holds";
    }
    // Filters must come sorted by start and must not overlap; one may start exactly where the one
    // before it ends.
    if (filter.start < previousEnd) {
        return "starts at " + std::to_string(filter.start) +
               ", before the filter before it ends at " + std::to_string(previousEnd);
    }
    if (end > memberSize) {
        return "ends at " + std::to_string(end) + ", past the member's " +
               std::to_string(memberSize) + " bytes";
    }
    // packMember subtracts sentAhead from the filter's place in the stream, unsigned, and relies
    // on the result staying inside the member.
    if (filter.sentAhead > filter.start) {
        return "is sent " + std::to_string(filter.sentAhead) + " bytes ahead of its start at " +
               std::to_string(filter.start) + ", before the member begins";
    }
    if (filter.kind == RarFilter50::delta &&
        (filter.channels == 0 || filter.channels > maxDeltaChannels)) {
        return "has " + std::to_string(filter.channels) + " delta channels, where 1 to 32 can be";
    }
    return "";
}

}  // namespace

// Stops at the first reason found and names the filter counting from 1. pack asks the same
// question and returns no bytes when there is a reason, so a caller that wants to know why calls
// this itself.
std::string rar5PackingRefusal(const RarPack50Settings& settings, uint64_t memberSize) {
    if (settings.blockSymbols == 0) {
        return "a block of 0 symbols, where a block codes at least 1";
    }
    uint64_t previousEnd = 0;
    for (size_t i = 0; i < settings.filters.size(); ++i) {
        const RarFilter50& filter = settings.filters[i];
        const std::string why = filterRefusal(filter, previousEnd, memberSize);
        if (!why.empty()) {
            return "filter " + std::to_string(i + 1) + " " + why;
        }
        // Only a filter that passed gets here, so previousEnd is at most memberSize.
        previousEnd = uint64_t{filter.start} + filter.length;
    }
    return "";
}

// Changes the data the way the packer needs it, the reverse of what a decoder does after
// unpacking. The length stays the same, so positions in the stream hold. fileOffset is where the
// block starts in the member; only the x86 and ARM kinds use it.
void applyRar5Filter(const RarFilter50& filter, uint8_t* data, uint32_t fileOffset) {
    const uint32_t length = filter.length;
    switch (filter.kind) {
        case RarFilter50::delta: {
            // Each channel's differences go together, one channel after the other.
            std::vector<uint8_t> out(length);
            size_t next = 0;
            for (uint32_t channel = 0; channel < filter.channels; ++channel) {
                uint8_t previous = 0;
                for (uint32_t i = channel; i < length; i += filter.channels) {
                    // The difference is previous minus current, so a decoder subtracts to get the
                    // byte back. With 2 channels, the bytes 10, 100, 12, 105 become 246, 254 for
                    // the first channel and 156, 251 for the second.
                    out[next++] = static_cast<uint8_t>(previous - data[i]);
                    previous = data[i];
                }
            }
            std::copy(out.begin(), out.end(), data);
            break;
        }
        case RarFilter50::x86Calls:
        case RarFilter50::x86CallsAndJumps:
            // An opcode needs its four address bytes inside the block, hence the bound. One too
            // close to the end stays as it is.
            for (uint32_t at = 0; at + 4 < length;) {
                const uint8_t opcode = data[at++];
                if (opcode != 0xE8 &&
                    !(filter.kind == RarFilter50::x86CallsAndJumps && opcode == 0xE9)) {
                    continue;
                }
                // at has already moved past the opcode, so this is the position of the address
                // bytes, wrapped at 16 MiB.
                const int64_t offset = (at + fileOffset) % x86FileSize;
                const int64_t target = static_cast<int32_t>(readLe32(data + at));
                // A relative target whose sum with offset falls within 0 to 16 MiB becomes that
                // sum: at offset 100, a target of 50 is stored as 150. Calls to one place from
                // different spots then hold the same bytes, which match better.
                if (target >= -offset && target < x86FileSize - offset) {
                    writeLe32(data + at, static_cast<uint32_t>(target + offset));
                } else if (target >= x86FileSize - offset && target < x86FileSize) {
                    // These targets would pass 16 MiB when added, so they take the negative values
                    // the first case leaves free. At offset 100, 0xFFFFFF is stored as -1. The two
                    // cases together map the range from -offset up to 16 MiB onto itself one to
                    // one, so the change can be undone; targets outside it are left alone.
                    writeLe32(data + at, static_cast<uint32_t>(target - x86FileSize));
                }
                // Skips the address just handled. Its bytes have changed, so looking for opcodes
                // among them would make packer and decoder disagree on where the next one is.
                at += 4;
            }
            break;
        case RarFilter50::arm:
            for (uint32_t at = 0; at + 3 < length; at += 4) {
                uint8_t* instruction = data + at;
                // The top byte of a little-endian ARM instruction; 0xEB is a branch with link that
                // is always taken. Its low 24 bits hold an offset counted in words, hence the
                // division by 4 below.
                if (instruction[3] != 0xEB) {
                    continue;
                }
                uint32_t target = static_cast<uint32_t>(instruction[0]) |
                                  static_cast<uint32_t>(instruction[1]) << 8 |
                                  static_cast<uint32_t>(instruction[2]) << 16;
                // Only the low 24 bits are stored back, so a carry out of them is dropped and a
                // subtraction modulo 2^24 undoes the sum.
                target += (fileOffset + at) / 4;
                instruction[0] = static_cast<uint8_t>(target);
                instruction[1] = static_cast<uint8_t>(target >> 8);
                instruction[2] = static_cast<uint8_t>(target >> 16);
            }
            break;
    }
}

// The full dictionary size is kept for the limits in packMember, while the matcher gets at most 16
// MiB. RarMatcher wants a power of two, so a dictionaryBytes below 16 MiB must be one. reach has
// to be declared before matcher in the class, since members are initialized in that order.
RarPack50Encoder::RarPack50Encoder(uint64_t dictionaryBytes)
    : dictionarySize(dictionaryBytes),
      reach(static_cast<uint32_t>(std::min(dictionaryBytes, matcherReach))),
      matcher(reach) {}

void RarPack50Encoder::restart() {
    history.clear();
    // The matcher's positions are offsets into history, so the two must be emptied together.
    matcher.reset();
    std::fill(std::begin(oldDistances), std::end(oldDistances), 0);
    lastLength = 0;
    // The old code lengths may stay in place, because flushBlock looks at them only while
    // haveTables is set.
    haveTables = false;
}

std::vector<uint8_t> RarPack50Encoder::pack(const std::vector<uint8_t>& bytes, bool solid,
                                            const RarPack50Settings& settings,
                                            RarPack50Stats& stats) {
    // Comes before restart, so a refused member leaves the solid state as it was.
    if (!rar5PackingRefusal(settings, bytes.size()).empty()) {
        return {};
    }
    if (!solid) {
        restart();
    }
    // An empty member that is not solid has still restarted the stream by now; an empty solid one
    // changes nothing. The size check keeps every position within 32 bits, which the casts below
    // count on.
    if (bytes.empty() || history.size() + bytes.size() > longestStream) {
        return {};
    }
    const auto begin = static_cast<uint32_t>(history.size());
    history.insert(history.end(), bytes.begin(), bytes.end());
    // The stream coded is the filtered one; the decoder's window keeps it so too.
    for (const RarFilter50& filter : settings.filters) {
        // All filters are applied before the parse, so the matcher sees only final bytes.
        // filter.start is passed as the offset because addresses count from the member's start,
        // not from the start of the solid stream.
        applyRar5Filter(filter, history.data() + begin + filter.start, filter.start);
    }
    // The last call moved this vector out, which leaves its contents unspecified.
    packed.clear();
    packMember(begin, static_cast<uint32_t>(history.size()), settings, stats);
    return std::move(packed);
}

// One step of the parse at a time, each checked against the step one byte later (a literal now
// may let a better match start there). No step runs over the place a filter code goes.
void RarPack50Encoder::packMember(uint32_t begin, uint32_t end, const RarPack50Settings& settings,
                                  RarPack50Stats& stats) {
    const uint8_t* data = history.data();
    const std::vector<RarFilter50>& filters = settings.filters;
    size_t nextFilter = 0;
    bool memberStart = true;
    // The step found for the next byte is kept here when it wins, so the next round need not
    // search for it again.
    Choice ahead;
    bool haveAhead = false;
    for (uint32_t pos = begin; pos < end;) {
        // unar hands on its window's bytes late: a step that runs over a multiple of the
        // dictionary size overwrites the window's first bytes before they go out.
        uint32_t limit = end;
        if (dictionarySize < end) {
            // The next multiple of the dictionary size after pos, counted over the whole stream
            // and not just this member. With a dictionary of 0x20000 and pos at 0x2FFF0, it is
            // 0x40000.
            limit = static_cast<uint32_t>(
                std::min<uint64_t>(end, (pos / dictionarySize + 1) * dictionarySize));
        }
        while (nextFilter < filters.size()) {
            const RarFilter50& filter = filters[nextFilter];
            const uint32_t sendAt = begin + filter.start - filter.sentAhead;
            if (sendAt > pos) {
                limit = std::min(limit, sendAt);
                break;
            }
            addFilter(filter, pos - (begin + filter.start - filter.sentAhead) + filter.sentAhead,
                      stats);
            ++nextFilter;
        }
        // Catches up on all positions before pos, including those inside the copy just taken, but
        // not pos itself, which would otherwise match itself at distance 0.
        matcher.indexUpTo(data, pos, end);
        Choice choice = haveAhead ? ahead : bestAt(pos, limit, settings.chainDepth);
        haveAhead = false;
        // Needing pos + 1 below limit also keeps the kept step valid: the next round starts before
        // the same limit, and a literal changes neither the old distances nor the last length, so
        // a new search there would run under the same conditions.
        if (choice.kind != Kind::literal && choice.length < lazyLimit && pos + 1 < limit) {
            matcher.indexUpTo(data, pos + 1, end);
            ahead = bestAt(pos + 1, limit, settings.chainDepth);
            if (ahead.value > choice.value) {
                haveAhead = true;
                // A default Choice stands for one literal, here and where bestAt finds nothing
                // better.
                choice = Choice{};
            }
        }
        addToken(choice, pos, stats);
        pos += choice.length;
        // At the member's end the flush is left to the code after the loop, so that the block
        // marked last also holds the trailer.
        if (block.size() >= settings.blockSymbols && pos < end) {
            flushBlock(false, memberStart, settings, stats);
            memberStart = false;
        }
    }
    // The bytes unar reads past the last code (see pack).
    RarFilter50 trailer;
    // Its start lies too far ahead to be reached, so no data is filtered. What follows its symbol
    // is 34 bits of start, 10 of length, 3 of kind and 5 of channels: 52 bits after the last data
    // code.
    trailer.kind = RarFilter50::delta;
    trailer.length = trailerLength;
    addFilter(trailer, trailerAhead, stats);
    // addFilter counted the trailer, but the statistics should show only the filters the caller
    // asked for.
    --stats.filters[RarFilter50::delta];
    flushBlock(true, memberStart, settings, stats);
}

// Scores each way to copy from pos as 7 bits a byte saved, less a rough cost for its codes, and
// keeps the best. On a tie the earlier candidate stays, which favours the repeat and old distance
// codes over a new match. It changes no state, so packMember can call it for a byte it may not
// step to.
RarPack50Encoder::Choice RarPack50Encoder::bestAt(uint32_t pos, uint32_t end,
                                                  int chainDepth) const {
    const uint8_t* data = history.data();
    const uint32_t available = end - pos;
    // Keeps distances from reaching before the start of the stream or past what the matcher may
    // use.
    const uint32_t span = std::min(pos, reach);
    Choice best;
    if (available < 2) {
        return best;
    }
    auto consider = [&](Kind kind, uint32_t length, uint64_t distance, int slot, int cost) {
        const int value = static_cast<int>(length) * literalCost - cost;
        if (value > best.value) {
            best = {kind, length, distance, slot, value};
        }
    };

    const uint64_t last = oldDistances[0];
    // The repeat code carries no length, so it fits only when the whole last length matches again
    // and ends before the limit.
    if (lastLength > 0 && last > 0 && last <= span && lastLength <= available &&
        matchLength(data, pos, static_cast<uint32_t>(last), lastLength) == lastLength) {
        consider(Kind::repeatLast, lastLength, last, 0, 5);
    }
    for (int slot = 0; slot < 4; ++slot) {
        const uint64_t distance = oldDistances[slot];
        if (distance == 0 || distance > span) {
            continue;
        }
        // Old distances get no bonus for being far: the length code says the full length, and 2
        // bytes are enough at any distance.
        const uint32_t length = matchLength(data, pos, static_cast<uint32_t>(distance),
                                            std::min(available, longestCodedLength));
        if (length >= 2) {
            consider(Kind::oldDistance, length, distance, slot,
                     8 + slot + lengthCodeOf(length).bits);
        }
    }
    // Asks for 3 bytes more than the codes can say, the largest bonus; the length is then cut to
    // the bonus the found distance really has.
    const RarMatcher::Match match =
        matcher.longest(data, pos, std::min(available, longestCodedLength + 3), span, chainDepth);
    if (match.length > 0) {
        const uint32_t bonus = bonusOf(match.distance);
        const uint32_t length = std::min(match.length, longestCodedLength + bonus);
        // What is left after the bonus must still be a codable length. A 3-byte match at distance
        // 0x2001 has bonus 2, which would leave 1, so it is passed over.
        if (length >= 2 + bonus) {
            // A 10-byte match at distance 4096 has bonus 1 and coded length 9, which needs no
            // extra bits, so it costs 12 + 0 + 12 = 24 and scores 70 - 24 = 46.
            consider(Kind::match, length, match.distance, 0,
                     12 + lengthCodeOf(length - bonus).bits + log2Of(match.distance));
        }
    }
    const uint32_t pairDistance = matcher.pairDistance(data, pos);
    // Beyond 0x100 the bonus would leave a 2-byte match with a coded length of 1. Pairs pay little
    // even nearby: distance 1 scores 2, distances 2 and 3 score 1, and farther ones score 0 or
    // less.
    if (pairDistance > 0 && pairDistance <= 0x100 && pairDistance <= span) {
        consider(Kind::match, 2, pairDistance, 0, 12 + log2Of(pairDistance));
    }
    return best;
}

// Queues one step and updates the old distances and last length just as a decoder will on reading
// it. Steps must therefore be added in stream order, and before bestAt is asked about the position
// after a copy.
void RarPack50Encoder::addToken(const Choice& choice, uint32_t pos, RarPack50Stats& stats) {
    Token token{};
    switch (choice.kind) {
        case Kind::literal:
            token.symbol = history[pos];
            ++stats.literals;
            break;
        case Kind::repeatLast:
            // Neither the distances nor the last length change, since the repeat uses the front
            // distance and the same length.
            token.symbol = repeatLastSymbol;
            ++stats.repeatLast;
            break;
        case Kind::oldDistance: {
            const Coded length = lengthCodeOf(choice.length);
            token.symbol = static_cast<uint16_t>(oldDistanceSymbol + choice.slot);
            token.lengthCode = static_cast<int16_t>(length.code);
            token.lengthBits = static_cast<uint8_t>(length.bits);
            token.lengthExtra = length.extra;
            // Moves the used distance to the front and keeps the order of the others: using slot 2
            // of a, b, c, d gives c, a, b, d.
            for (int i = choice.slot; i > 0; --i) {
                oldDistances[i] = oldDistances[i - 1];
            }
            oldDistances[0] = choice.distance;
            lastLength = choice.length;
            ++stats.oldDistances[choice.slot];
            break;
        }
        case Kind::match: {
            const uint32_t bonus = bonusOf(choice.distance);
            const Coded length = lengthCodeOf(choice.length - bonus);
            const Coded distance = distanceSlotOf(choice.distance);
            token.symbol = static_cast<uint16_t>(firstMatchSymbol + length.code);
            token.lengthBits = static_cast<uint8_t>(length.bits);
            token.lengthExtra = length.extra;
            token.distanceSlot = static_cast<int16_t>(distance.code);
            token.distanceBits = static_cast<uint8_t>(distance.bits);
            token.distanceExtra = distance.extra;
            // Shifts the list by one and drops the oldest. Copying from the back is needed because
            // source and target overlap.
            std::copy_backward(oldDistances, oldDistances + 3, oldDistances + 4);
            oldDistances[0] = choice.distance;
            lastLength = choice.length;
            ++stats.matches;
            stats.farMatches += bonus > 0 ? 1 : 0;
            break;
        }
    }
    if (choice.kind != Kind::literal) {
        stats.farthestDistance = std::max(stats.farthestDistance, choice.distance);
        stats.longestMatch = std::max(stats.longestMatch, choice.length);
    }
    block.push_back(token);
}

void RarPack50Encoder::addFilter(const RarFilter50& filter, uint32_t ahead, RarPack50Stats& stats) {
    Token token{};
    token.symbol = filterSymbol;
    token.filter = filter;
    // This value is what writeToken sends as the filter's start; filter.start itself does not go
    // into the stream.
    token.filterAhead = ahead;
    ++stats.filters[filter.kind];
    block.push_back(token);
}

// Writes the queued tokens as one block and empties the queue. It counts the symbols, decides
// between the tables in force and new ones, and codes the body into a writer of its own, because
// the header before it needs the body's size in bytes and bits.
void RarPack50Encoder::flushBlock(bool last, bool memberStart, const RarPack50Settings& settings,
                                  RarPack50Stats& stats) {
    // The four tables lie one after the other in a single array. The bases here and in writeToken
    // and the order of sizes below must agree, or symbols would get codes from the wrong table.
    constexpr int distanceBase = mainSymbols;
    constexpr int alignedBase = distanceBase + distanceSymbols;
    constexpr int lengthBase = alignedBase + alignedSymbols;
    std::vector<uint32_t> counts(tableSize, 0);
    for (const Token& token : block) {
        ++counts[token.symbol];
        if (token.lengthCode >= 0) {
            ++counts[lengthBase + token.lengthCode];
        }
        if (token.distanceSlot >= 0) {
            ++counts[distanceBase + token.distanceSlot];
            // From 4 extra bits on, the low four go through the aligned table. writeToken splits
            // at the same place, so each symbol it writes there was counted here and has a code.
            if (token.distanceBits >= 4) {
                ++counts[alignedBase + (token.distanceExtra & 15)];
            }
        }
    }
    std::vector<uint8_t> lengths;
    const int sizes[] = {mainSymbols, distanceSymbols, alignedSymbols, lengthSymbols};
    int first = 0;
    for (int size : sizes) {
        const std::vector<uint32_t> part(counts.begin() + first, counts.begin() + first + size);
        const std::vector<uint8_t> partLengths = huffmanLengths(part, maxCodeBits);
        lengths.insert(lengths.end(), partLengths.begin(), partLengths.end());
        first += size;
    }

    // The tables in force serve when they code every symbol the block uses, for no more bits
    // than new tables would take with their own cost.
    bool reuse = haveTables && settings.reuseTables;
    if (reuse) {
        uint64_t oldCost = 0;
        uint64_t newCost = 0;
        for (int s = 0; s < tableSize && reuse; ++s) {
            // One used symbol without a code rules the old tables out and ends the loop; the sums
            // are then incomplete, but no longer matter. Extra bits cost the same either way and
            // are left out.
            reuse = counts[s] == 0 || codeLengths[s] != 0;
            oldCost += uint64_t{counts[s]} * codeLengths[s];
            newCost += uint64_t{counts[s]} * lengths[s];
        }
        // Written only to measure what sending the new tables would cost.
        RarBitWriter tables;
        writeTables(tables, lengths);
        reuse = reuse && oldCost <= newCost + tables.bitCount();
    }
    if (!reuse) {
        codeLengths = lengths;
        codes.clear();
        first = 0;
        for (int size : sizes) {
            // Canonical codes are assigned for each table separately, as each is a code of its
            // own.
            const std::vector<uint16_t> part = canonicalCodes(codeLengths.data() + first, size);
            codes.insert(codes.end(), part.begin(), part.end());
            first += size;
        }
        if (!memberStart) {
            ++stats.tableChanges;
        }
    } else if (memberStart) {
        stats.tablesCarriedOver = true;
    }
    haveTables = true;

    RarBitWriter body;
    if (!reuse) {
        writeTables(body, codeLengths);
    }
    for (const Token& token : block) {
        writeToken(body, token);
    }
    block.clear();
    const uint64_t bits = body.bitCount();
    const std::vector<uint8_t> bytes = body.finish();
    // The number of bits used in the last byte, from 1 to 8: a body of 21 bits takes 3 bytes and
    // uses 5 bits of the last.
    const uint32_t lastBits = bits % 8 == 0 ? 8 : static_cast<uint32_t>(bits % 8);
    const size_t size = bytes.size();
    const uint32_t sizeBytes = size < 0x100 ? 1 : size < 0x10000 ? 2 : 3;
    // The low three bits hold the used bits less one, the next two the count of size bytes less
    // one; 0x40 marks the member's last block and 0x80 one that brings its own tables. A 21-bit
    // body with new tables that is not the last gives 4 + 0x80 = 0x84.
    const uint32_t flags =
        (lastBits - 1) | (sizeBytes - 1) << 3 | (last ? 0x40u : 0u) | (reuse ? 0u : 0x80u);
    uint32_t checksum = 0x5A ^ flags;
    packed.push_back(static_cast<uint8_t>(flags));
    // Holds the place of the checksum, which stands before the size bytes but covers them. For
    // flags 0x84 and size 3 it becomes 0x5A ^ 0x84 ^ 3 = 0xDD.
    packed.push_back(0);
    const size_t checksumAt = packed.size() - 1;
    for (uint32_t i = 0; i < sizeBytes; ++i) {
        const auto byte = static_cast<uint8_t>(size >> (8 * i));
        packed.push_back(byte);
        checksum ^= byte;
    }
    packed[checksumAt] = static_cast<uint8_t>(checksum);
    packed.insert(packed.end(), bytes.begin(), bytes.end());
    ++stats.blocks;
}

// The lengths go as runs: 0-15 a length, 16 and 17 repeat the previous one 3-10 or 11-138 times,
// 18 and 19 write as many zeros; these items are coded with a 20-symbol code sent first, its
// lengths in four bits each, where 15 escapes a run of zero lengths.
void RarPack50Encoder::writeTables(RarBitWriter& out, const std::vector<uint8_t>& lengths) const {
    struct Item {
        uint8_t symbol;
        uint8_t bits;
        uint8_t extra;
    };
    std::vector<Item> items;
    // The four tables are treated as one list, so a run may cross from one table into the next.
    for (int i = 0; i < tableSize;) {
        const uint8_t value = lengths[i];
        int run = 1;
        while (i + run < tableSize && lengths[i + run] == value) {
            ++run;
        }
        i += run;
        // A repeat item copies the length before it, so a nonzero value must go out once first.
        // Zero runs have symbols of their own and need no such start.
        if (value != 0) {
            items.push_back({value, 0, 0});
            --run;
        }
        while (run >= 3) {
            // Twelve lengths of 5 become a plain 5 and symbol 17 with extra 0, for 11 repeats. A
            // run of 150 zeros becomes symbol 19 with extra 127, for 138, and again with extra 1,
            // for the other 12.
            const int take = run >= 11 ? std::min(run, 138) : std::min(run, 10);
            const bool longRun = take >= 11;
            const auto symbol = static_cast<uint8_t>((value == 0 ? 18 : 16) + (longRun ? 1 : 0));
            items.push_back({symbol, static_cast<uint8_t>(longRun ? 7 : 3),
                             static_cast<uint8_t>(take - (longRun ? 11 : 3))});
            run -= take;
        }
        // One or two left over are too few for a run item and go out singly.
        for (; run > 0; --run) {
            items.push_back({value, 0, 0});
        }
    }
    std::vector<uint32_t> counts(levelSymbols, 0);
    for (const Item& item : items) {
        ++counts[item.symbol];
    }
    const std::vector<uint8_t> levelLengths = huffmanLengths(counts, escapedLevelLength);
    const std::vector<uint16_t> levelCodes = canonicalCodes(levelLengths.data(), levelSymbols);
    for (int i = 0; i < levelSymbols;) {
        int zeros = 0;
        // A run stops at 17 because the count is sent less 2 in four bits, which hold at most 15.
        while (i + zeros < levelSymbols && levelLengths[i + zeros] == 0 && zeros < 17) {
            ++zeros;
        }
        if (zeros >= 3) {
            out.put(escapedLevelLength, 4);
            out.put(static_cast<uint32_t>(zeros - 2), 4);
            i += zeros;
            continue;
        }
        out.put(levelLengths[i], 4);
        // The 0 after the escape says that a length of 15 is meant. Zero runs send 1 to 15 there,
        // so the two cannot be confused.
        if (levelLengths[i] == escapedLevelLength) {
            out.put(0, 4);
        }
        ++i;
    }
    for (const Item& item : items) {
        out.put(levelCodes[item.symbol], levelLengths[item.symbol]);
        out.put(item.extra, item.bits);
    }
}

// Works only with the tables flushBlock has just settled for this token's block, since only
// symbols counted there are sure to have a code. The order of the parts is the one a decoder
// reads: main symbol, length, then distance.
void RarPack50Encoder::writeToken(RarBitWriter& out, const Token& token) const {
    constexpr int distanceBase = mainSymbols;
    constexpr int alignedBase = distanceBase + distanceSymbols;
    constexpr int lengthBase = alignedBase + alignedSymbols;
    out.put(codes[token.symbol], codeLengths[token.symbol]);
    if (token.symbol == filterSymbol) {
        putFilterNumber(out, token.filterAhead);
        putFilterNumber(out, token.filter.length);
        out.put(token.filter.kind, 3);
        if (token.filter.kind == RarFilter50::delta) {
            // Sent less one, so that 1 to 32 channels fit in five bits.
            out.put(token.filter.channels - 1, 5);
        }
        return;
    }
    // Only old distance steps have a length code here; for a new match it is already part of the
    // main symbol.
    if (token.lengthCode >= 0) {
        const int symbol = lengthBase + token.lengthCode;
        out.put(codes[symbol], codeLengths[symbol]);
    }
    out.put(token.lengthExtra, token.lengthBits);
    if (token.distanceSlot < 0) {
        return;
    }
    const int slot = distanceBase + token.distanceSlot;
    out.put(codes[slot], codeLengths[slot]);
    if (token.distanceBits < 4) {
        out.put(token.distanceExtra, token.distanceBits);
        return;
    }
    // The high bits go raw and the low four as an aligned symbol: distance 100, with 5 extra bits
    // of value 3, sends one bit 0 and then aligned symbol 3. At a distance of 16 MiB there are 18
    // raw bits, which is why putLong is used.
    putLong(out, token.distanceExtra >> 4, token.distanceBits - 4);
    const int aligned = alignedBase + static_cast<int>(token.distanceExtra & 15);
    out.put(codes[aligned], codeLengths[aligned]);
}
