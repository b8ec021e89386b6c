/*
 * Decodes an LZ77 stream whose codes adapt without any tables being sent. decode() loops until the
 * window has its bytes: nextFlag() supplies one or two bits that pick a literal, a long match or a
 * short match, and the chosen decoder reads its codes from the same bit stream. These steps share
 * running averages, weights and ranked symbol lists, and what one step changes selects the codes
 * that later steps read with. The order of updates is therefore part of the format: one made too
 * early or too late makes the following bits decode differently.
 */
#include "resources/rar/Unpack15.h"

#include <cstring>

#include "resources/rar/Unpack15Codes.h"

namespace rar {

namespace {

// Peeks at as many bits as the longest code has, but consumes just the length of the code found.
uint32_t readSymbol(BitReader& in, const v15::PrefixCode& code) {
    const uint32_t bits = in.peek(v15::maxCodeBits);
    in.skip(code.length(bits));
    return code.symbol(bits);
}

// Counter values that force the symbols to be renumbered before one is taken: literals sooner,
// so their order reacts faster.
constexpr uint32_t literalCounterLimit = 0xa1;
constexpr uint32_t counterLimit = 0xff;

// A running average in integers: the value is added, then the total decays by 1/2^shift, so it
// settles near value * 2^shift.
void addToAverage(uint32_t& average, uint32_t value, int shift) {
    average += value;
    average -= average >> shift;
}

// A new code weight for one of literals and long matches; the other loses half when it overflows.
void addWeight(uint32_t& weight, uint32_t& other) {
    // Starting from 0x80, the eighth call in a row reaches 0x100, which sets this weight to 0x90
    // and takes an untouched 0x80 on the other side down to 0x40.
    weight += 16;
    if (weight > 0xff) {
        weight = 0x90;
        other >>= 1;
    }
}

}  // namespace

void Unpack15::RankedSymbols::resetInOrder() {
    for (uint32_t rank = 0; rank < 256; ++rank) {
        entries[rank] = static_cast<uint16_t>(rank << 8);
    }
    std::memset(nextRank, 0, sizeof nextRank);
}

void Unpack15::RankedSymbols::renumber() {
    for (uint32_t rank = 0; rank < 256; ++rank) {
        // Symbols keep their ranks and only the counters change: ranks 0 to 31 get 7, ranks 224 to
        // 255 get 0.
        entries[rank] = static_cast<uint16_t>((entries[rank] & 0xff00) | (7 - rank / 32));
    }
    std::memset(nextRank, 0, sizeof nextRank);
    // A counter value points at the first rank of its own eighth, 6 at rank 32 and 0 at rank 224.
    // Value 7 keeps the 0 from the memset.
    for (uint32_t counter = 0; counter < 7; ++counter) {
        nextRank[counter] = static_cast<uint8_t>((7 - counter) * 32);
    }
}

uint32_t Unpack15::RankedSymbols::take(uint32_t rank, uint32_t limit) {
    rank &= 0xff;
    if ((entries[rank] & 0xff) >= limit) {
        renumber();
    }
    // Fetched after a possible renumbering, because the counter in the entry chooses the target.
    // Right after resetInOrder(), take(5) swaps ranks 5 and 0, leaves 0x0501 at rank 0 and
    // advances nextRank[0] to 1.
    const uint16_t entry = entries[rank];
    const uint8_t to = nextRank[entry & 0xff]++;
    entries[rank] = entries[to];
    // The limits passed in are at most 0xff, so the counter is at most 0xfe here and adding one
    // cannot carry into the symbol.
    entries[to] = static_cast<uint16_t>(entry + 1);
    return entry >> 8;
}

Unpack15::Unpack15() {
    reset();
}

void Unpack15::reset() {
    literals.resetInOrder();
    longDistances.resetInOrder();
    longDistances.renumber();
    // The flag bytes start in the order 0, 255, 254, ..., 1.
    for (uint32_t rank = 0; rank < 256; ++rank) {
        flagBytes.entries[rank] = static_cast<uint16_t>(((256 - rank) & 0xff) << 8);
    }
    std::memset(flagBytes.nextRank, 0, sizeof flagBytes.nextRank);
    for (uint32_t rank = 0; rank < 256; ++rank) {
        shortDistances[rank] = static_cast<uint8_t>(rank);
    }

    // With this start value the first literal is read with rank code 1.
    literalRankAverage = 0x3500;
    longDistanceRankAverage = 0;
    shortLengthAverage = 0;
    longLengthAverage = 0;
    nearLongMatchAverage = 0;
    // While the weights are equal, a single 1 flag means a literal.
    literalWeight = longMatchWeight = 0x80;
    longerMatchDistance = 0x2001;
    longShortCodeVariant = false;
    literalRun = 0;

    std::memset(recentDistances, 0, sizeof recentDistances);
    nextRecentDistance = 0;
    lastDistance = lastLength = 0;
}

bool Unpack15::decode(BitReader& in, Window& window, bool solid) {
    if (!solid) {
        reset();
    }
    // These restart with every member, even a solid one. literalRun is not among them, so a row of
    // literals carries on into the next solid member.
    flagBits = 0;
    flagsLeft = 0;
    repeatRun = 0;
    storedMode = false;

    while (window.remaining() > 0) {
        bool ok;
        bool first = false;
        bool second = false;
        if (storedMode) {
            ok = decodeLiteral(in, window);
        } else if (!nextFlag(in, first) || (!first && !nextFlag(in, second))) {
            return false;
        } else if (first || second) {
            // 1: whichever of literal and long match weighs more at the moment; 01: the other one.
            const bool longMatchWeighsMore = longMatchWeight > literalWeight;
            ok = longMatchWeighsMore == first ? decodeLongMatch(in, window)
                                              : decodeLiteral(in, window);
        } else {
            ok = decodeShortMatch(in, window);
        }
        // A step can succeed without writing a byte, as the escape from stored mode does, so
        // running out of input has to end the loop too.
        if (!ok || in.overrun()) {
            return false;
        }
    }
    return true;
}

bool Unpack15::readFlags(BitReader& in) {
    // The rank code has a 257th symbol the flag bytes do not use.
    const uint32_t rank = readSymbol(in, v15::rankCodes[2]);
    if (rank > 255) {
        return false;
    }
    flagBits = flagBytes.take(rank, counterLimit);
    flagsLeft = 8;
    return true;
}

bool Unpack15::nextFlag(BitReader& in, bool& flag) {
    if (flagsLeft == 0 && !readFlags(in)) {
        return false;
    }
    // Flags come out highest bit first, and a pair may straddle two flag bytes: 0x60 reads as 01,
    // 1, 00, 00 and a 0 whose partner starts the next byte.
    --flagsLeft;
    flag = (flagBits & 0x80) != 0;
    flagBits = (flagBits << 1) & 0xff;
    return true;
}

bool Unpack15::decodeLiteral(BitReader& in, Window& window) {
    // The average settles near 256 times the typical rank, so the steps lie at ranks of about 14,
    // 54, 94 and 118.
    const uint32_t average = literalRankAverage;
    const int code = average > 0x75ff   ? 4
                     : average > 0x5dff ? 3
                     : average > 0x35ff ? 2
                     : average > 0x0dff ? 1
                                        : 0;
    uint32_t rank = readSymbol(in, v15::rankCodes[code]);
    if (storedMode) {
        // Rank code 0 escapes; the literals sit one rank up.
        if (rank == 0) {
            return decodeStoredModeMatch(in, window);
        }
        --rank;
    } else {
        // Rank 256 has no literal; it reads as rank 0, as the method always has.
        rank &= 0xff;
        // Many literals in a row, at the end of a flag byte: switch to literals only.
        if (literalRun++ >= 16 && flagsLeft == 0) {
            // The count is tested before it is raised, so the 17th literal in a row is the
            // earliest to switch. This literal is still written below, and no unread flags are
            // lost.
            storedMode = true;
        }
    }
    addToAverage(literalRankAverage, rank, 8);
    addWeight(literalWeight, longMatchWeight);
    window.put(static_cast<uint8_t>(literals.take(rank, literalCounterLimit)));
    return true;
}

bool Unpack15::decodeStoredModeMatch(BitReader& in, Window& window) {
    // Leaving the mode writes nothing. flagsLeft is 0 at this point, so decode() goes on with a
    // fresh flag byte.
    if (in.get(1) != 0) {
        storedMode = false;
        literalRun = 0;
        return true;
    }
    const uint32_t length = in.get(1) != 0 ? 4 : 3;
    const uint32_t high = readSymbol(in, v15::rankCodes[2]);
    const uint32_t distance = high << 5 | in.get(5);
    // Goes straight to the window, so neither the last match nor the recent distances change.
    return window.copy(distance, length);
}

bool Unpack15::decodeShortMatch(BitReader& in, Window& window) {
    literalRun = 0;
    if (repeatRun == 2) {
        // After two repeats a single bit says whether a third follows.
        if (in.get(1) != 0) {
            // repeatRun stays at 2, so the next short match of this member starts with the same
            // one-bit question.
            return window.copy(lastDistance, lastLength);
        }
        repeatRun = 0;
    }

    // Starting from zero, a steady run of symbol 3 settles the average at 45, which selects the
    // second table.
    const int table = shortLengthAverage < 37 ? 0 : 1;
    const v15::ShortCode& code = v15::shortCodes[table][longShortCodeVariant ? 1 : 0];
    const uint32_t bits = in.peek(8);
    const uint32_t symbol = code.symbol[bits];
    in.skip(code.length[bits]);

    if (symbol == v15::repeatLastSymbol) {
        ++repeatRun;
        return window.copy(lastDistance, lastLength);
    }
    repeatRun = 0;
    if (symbol == v15::longDistanceSymbol) {
        const uint32_t length = readSymbol(in, v15::lengthCodes[1]) + 5;
        const uint32_t distance = in.get(15) | 0x8000;
        // Kept for later repeats but not entered in recentDistances; the length gets no adjustment
        // for distance either.
        lastDistance = distance;
        lastLength = length;
        return window.copy(distance, length);
    }
    if (symbol >= v15::firstOldDistanceSymbol) {
        const uint32_t age = symbol - v15::firstOldDistanceSymbol;
        // The unsigned subtraction may wrap, which the mask absorbs: with nextRecentDistance at 0,
        // age 0 gives slot 3, the newest.
        const uint32_t distance = recentDistances[(nextRecentDistance - 1 - age) & 3];
        uint32_t length = readSymbol(in, v15::lengthCodes[0]) + 2;
        if (length == 257 && symbol == v15::firstOldDistanceSymbol) {
            // The longest length with the newest distance is no match: it toggles the variable
            // short code instead.
            longShortCodeVariant = !longShortCodeVariant;
            return true;
        }
        if (distance > 256) {
            ++length;
        }
        if (distance >= longerMatchDistance) {
            ++length;
        }
        return copyNewMatch(window, distance, length);
    }

    // Only symbols 0 to 8 get this far, giving lengths of 2 to 10.
    addToAverage(shortLengthAverage, symbol, 4);
    const uint32_t rank = readSymbol(in, v15::rankCodes[2]) & 0xff;
    const uint32_t distance = shortDistances[rank] + 1u;
    if (rank > 0) {
        // With the list still in its initial order, rank 5 gives distance 6, and afterwards rank 4
        // holds 5 and rank 5 holds 4.
        shortDistances[rank] = shortDistances[rank - 1];
        shortDistances[rank - 1] = static_cast<uint8_t>(distance - 1);
    }
    return copyNewMatch(window, distance, symbol + 2);
}

bool Unpack15::decodeLongMatch(BitReader& in, Window& window) {
    literalRun = 0;
    addWeight(longMatchWeight, literalWeight);

    // Saved before the update, since the threshold chosen at the end depends on the old value.
    const uint32_t oldLengthAverage = longLengthAverage;
    uint32_t length;
    if (longLengthAverage >= 122) {
        length = readSymbol(in, v15::lengthCodes[1]);
    } else if (longLengthAverage >= 64) {
        length = readSymbol(in, v15::lengthCodes[0]);
    } else {
        // Short lengths in unary (zeros ended by a one); sixteen bits of value when eight or
        // more zeros lead.
        const uint32_t bits = in.peek(16);
        if (bits < 0x100) {
            length = bits;
            in.skip(16);
        } else {
            length = 0;
            // bits is at least 0x100 here, so a one turns up within eight places: 0001 gives
            // length 3 and uses four bits.
            while ((bits << length & 0x8000) == 0) {
                ++length;
            }
            in.skip(static_cast<int>(length) + 1);
        }
    }
    addToAverage(longLengthAverage, length, 5);

    const uint32_t rankAverage = longDistanceRankAverage;
    const int code = rankAverage > 0x28ff ? 2 : rankAverage > 0x6ff ? 1 : 0;
    const uint32_t rank = readSymbol(in, v15::rankCodes[code]);
    // The average takes the rank as coded, up to 256, while take() reduces it modulo 256.
    addToAverage(longDistanceRankAverage, rank, 8);
    const uint32_t high = longDistances.take(rank, counterLimit);
    const uint32_t distance = high << 7 | in.get(7);

    const uint32_t oldNearAverage = nearLongMatchAverage;
    if (length != 1 && length != 4) {
        if (length == 0 && distance <= longerMatchDistance) {
            // With these arguments the average is a counter that stops at 255, because 256 decays
            // straight back.
            addToAverage(nearLongMatchAverage, 1, 8);
        } else if (nearLongMatchAverage > 0) {
            --nearLongMatchAverage;
        }
    }
    // The tests above need the coded length, so it is adjusted only now. A coded 0 becomes 11 at
    // distance 100 and 3 at distance 300.
    length += 3;
    if (distance >= longerMatchDistance) {
        ++length;
    }
    if (distance <= 256) {
        length += 8;
    }
    // Set after the comparisons above, so the new threshold counts from the next match on.
    longerMatchDistance =
        oldNearAverage > 0xb0 || (literalRankAverage >= 0x2a00 && oldLengthAverage < 0x40) ? 0x7f00
                                                                                           : 0x2001;
    return copyNewMatch(window, distance, length);
}

bool Unpack15::copyNewMatch(Window& window, uint32_t distance, uint32_t length) {
    recentDistances[nextRecentDistance] = distance;
    nextRecentDistance = (nextRecentDistance + 1) & 3;
    lastDistance = distance;
    lastLength = length;
    return window.copy(distance, length);
}

}  // namespace rar
