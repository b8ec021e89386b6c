/*
 * Keeps the adaptive context tree of the PPMd decoder and teaches it each decoded symbol. Contexts
 * and symbol tables live in the allocator's block and refer to each other by 32-bit offsets, with
 * 0 for none. start reserves the block and restart lays down the root context. After a symbol is
 * found, updateFirst or updateMasked raises its frequency and sets foundState, which update then
 * reads together with minContext and maxContext to extend the tree and choose the next context.
 */
#include "resources/rar/PpmdModel.h"

#include <algorithm>

namespace rar {

using namespace ppmd;

namespace {

constexpr uint16_t initBinEscape[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                       0x64A1, 0x5ABC, 0x6632, 0x6051};

}  // namespace

void PpmdModel::See::init(int value) {
    shift = periodBits - 4;
    summ = static_cast<uint16_t>(value << shift);
    count = 4;
}

// Takes the returned share out of summ at once, so a call changes the estimate. The result is at
// least 1, even when summ has run down to 0.
uint32_t PpmdModel::See::mean() {
    const uint32_t value = static_cast<uint32_t>(summ >> shift);
    summ = static_cast<uint16_t>(summ - value);
    return value + (value == 0);
}

// Doubling summ as shift grows by one keeps the mean the same while later steps weigh less. Once
// shift reaches periodBits the test stops short and count is left alone.
void PpmdModel::See::update() {
    if (shift < periodBits && --count == 0) {
        summ = static_cast<uint16_t>(summ + summ);
        count = static_cast<uint8_t>(3 << shift++);
    }
}

bool PpmdModel::start(int order, size_t size) {
    if (order < 2 || order > maxOrder || !allocator.reserve(size)) {
        return false;
    }
    memory = allocator.memory();
    modelOrder = order;
    escCount = 1;
    dummySee = See{0, periodBits, 0};
    restart();
    return true;
}

void PpmdModel::restart() {
    std::memset(charMask, 0, sizeof charMask);
    allocator.clear();
    // Order 6 gives -7; orders of 12 and up all give -13.
    initRunLength = -std::min(modelOrder, 12) - 1;
    // The reserved size always leaves room for the root and its table.
    minContext = maxContext = allocator.allocContext();
    store32(minContext + suffixField, 0);
    orderFall = modelOrder;
    store16(minContext + numStatsField, 256);
    store16(minContext + summFreqField, 257);
    // Two states fit in a unit, so 256 symbols take 128 units.
    const uint32_t table = allocator.allocUnits(256 / 2);
    store32(minContext + statsField, table);
    foundState = table;
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t state = table + i * stateSize;
        symbol(state) = static_cast<uint8_t>(i);
        freq(state) = 1;
        setSuccessor(state, 0);
    }
    runLength = initRunLength;
    prevSuccess = 0;
    for (int i = 0; i < 128; ++i) {
        for (int k = 0; k < 8; ++k) {
            for (int m = 0; m < 64; m += 8) {
                // The eight starting values repeat across the 64 columns, and the amount taken off
                // shrinks as i grows: for k = 0 it is 15581 / 2 = 7790 in row 0.
                binSumm[i][k + m] = static_cast<uint16_t>(binScale - initBinEscape[k] / (i + 2));
            }
        }
    }
    for (int i = 0; i < 25; ++i) {
        for (int k = 0; k < 16; ++k) {
            see[i][k].init(5 * i + 10);
        }
    }
}

void PpmdModel::clearMask() {
    escCount = 1;
    std::memset(charMask, 0, sizeof charMask);
}

// unmasked must be at least 1, as it picks the row; three tests pick the column. With 3 unmasked
// of 5 symbols, a suffix of 9, summFreq 40 and numMasked 2, they add 1 + 2 + 0 to hiBitsFlag.
PpmdModel::See* PpmdModel::escapeEstimate(uint32_t unmasked, uint32_t& scale) {
    const uint32_t count = numStats(minContext);
    // Returning here also keeps the root, which has 256 symbols and no suffix, from reaching the
    // suffix lookup.
    if (count == 256) {
        scale = 1;
        return &dummySee;
    }
    const int suffixCount = static_cast<int>(numStats(suffix(minContext)));
    const uint32_t column = (static_cast<int>(unmasked) < suffixCount - static_cast<int>(count)) +
                            2 * (summFreq(minContext) < 11 * count) + 4 * (numMasked > unmasked) +
                            hiBitsFlag;
    See* estimate = &see[classes.seeRow[unmasked - 1]][column];
    scale = estimate->mean();
    return estimate;
}

// state must not be the first in its table, because it is compared with the one before it.
// foundState follows the state when the two swap, since update reads it next.
void PpmdModel::updateFirst(uint32_t state) {
    foundState = state;
    freq(state) = static_cast<uint8_t>(freq(state) + 4);
    store16(minContext + summFreqField, summFreq(minContext) + 4);
    const uint32_t before = state - stateSize;
    if (freq(state) > freq(before)) {
        swapStates(state, before);
        foundState = before;
        if (freq(before) > maxFreq) {
            rescale();
        }
    }
}

void PpmdModel::updateMasked(uint32_t state) {
    foundState = state;
    freq(state) = static_cast<uint8_t>(freq(state) + 4);
    store16(minContext + summFreqField, summFreq(minContext) + 4);
    if (freq(state) > maxFreq) {
        rescale();
    }
    ++escCount;
    runLength = initRunLength;
}

// Halves the frequencies of the current context once one grows too large, keeping the table
// sorted by frequency and dropping symbols whose frequency reaches zero.
void PpmdModel::rescale() {
    const uint32_t context = minContext;
    const uint32_t oldCount = numStats(context);
    const uint32_t table = stats(context);
    for (uint32_t state = foundState; state != table; state -= stateSize) {
        swapStates(state, state - stateSize);
    }
    freq(table) = static_cast<uint8_t>(freq(table) + 4);
    // This starts as summFreq less the found symbol's old frequency; the loop takes off the
    // others, leaving the escape's share.
    int escapeFreq = static_cast<int>(summFreq(context)) + 4 - freq(table);
    // With orderFall nonzero, halving rounds up and a frequency of 1 survives; with orderFall 0 it
    // becomes 0 and the symbol is dropped.
    const int adder = orderFall != 0;
    freq(table) = static_cast<uint8_t>((freq(table) + adder) >> 1);
    uint32_t total = freq(table);
    uint32_t state = table;
    for (uint32_t left = oldCount - 1; left > 0; --left) {
        state += stateSize;
        escapeFreq -= freq(state);
        freq(state) = static_cast<uint8_t>((freq(state) + adder) >> 1);
        total += freq(state);
        if (freq(state) > freq(state - stateSize)) {
            uint8_t held[stateSize];
            std::memcpy(held, memory + state, stateSize);
            uint32_t place = state;
            do {
                std::memcpy(memory + place, memory + place - stateSize, stateSize);
                place -= stateSize;
            } while (place != table && held[freqField] > freq(place - stateSize));
            std::memcpy(memory + place, held, stateSize);
        }
    }
    uint32_t count = oldCount;
    // The table is sorted by now, so zeros sit at its end; each dropped symbol adds 1 to the
    // escape's share.
    if (freq(state) == 0) {
        uint32_t zeros = 0;
        do {
            ++zeros;
            state -= stateSize;
        } while (freq(state) == 0);
        escapeFreq += static_cast<int>(zeros);
        count -= zeros;
        store16(context + numStatsField, count);
        if (count == 1) {
            // The state is saved before the table is freed, because freeing writes a list link
            // over its first bytes. Its frequency is halved, rounding up, along with the escape's
            // share: 40 with a share of 6 goes to 20, then 10, as 6 goes to 3, then 1.
            uint8_t held[stateSize];
            std::memcpy(held, memory + table, stateSize);
            do {
                held[freqField] = static_cast<uint8_t>(held[freqField] - (held[freqField] >> 1));
                escapeFreq >>= 1;
            } while (escapeFreq > 1);
            allocator.freeUnits(table, static_cast<int>((oldCount + 1) >> 1));
            foundState = context + oneStateField;
            std::memcpy(memory + foundState, held, stateSize);
            return;
        }
    }
    escapeFreq -= escapeFreq >> 1;
    store16(context + summFreqField, total + static_cast<uint32_t>(escapeFreq));
    const int oldUnits = static_cast<int>((oldCount + 1) >> 1);
    const int newUnits = static_cast<int>((count + 1) >> 1);
    if (oldUnits != newUnits) {
        // shrinkUnits may move the table, hence the stored offset and the reload of foundState
        // below.
        store32(context + statsField, allocator.shrinkUnits(table, oldUnits, newUnits));
    }
    foundState = stats(context);
}

// Learns the symbol just decoded: bumps it in the suffix, adds it to every longer context that
// escaped, and moves to the context that follows it (building that context when the text so far
// only points at where it would start).
bool PpmdModel::update() {
    const uint8_t foundSymbol = symbol(foundState);
    const uint32_t foundFreq = freq(foundState);
    uint32_t foundSuccessor = successor(foundState);

    uint32_t suffixState = 0;
    const uint32_t shorter = suffix(minContext);
    if (foundFreq < maxFreq / 4 && shorter != 0) {
        if (!isContext(shorter)) {
            return false;
        }
        if (numStats(shorter) != 1) {
            const uint32_t table = stats(shorter);
            suffixState = table;
            if (symbol(table) != foundSymbol) {
                if (numStats(shorter) > 256 ||
                    !allocator.holdsUnits(table, numStats(shorter) * stateSize)) {
                    return false;
                }
                suffixState = findState(table, numStats(shorter), foundSymbol);
                if (!suffixState) {
                    return false;
                }
                // findState ran only because the first state did not match, so there is a state
                // before this one to swap with.
                if (freq(suffixState) >= freq(suffixState - stateSize)) {
                    swapStates(suffixState, suffixState - stateSize);
                    suffixState -= stateSize;
                }
            }
            if (freq(suffixState) < maxFreq - 9) {
                freq(suffixState) = static_cast<uint8_t>(freq(suffixState) + 2);
                store16(shorter + summFreqField, summFreq(shorter) + 2);
            }
        } else {
            suffixState = shorter + oneStateField;
            freq(suffixState) = static_cast<uint8_t>(freq(suffixState) + (freq(suffixState) < 32));
        }
    }

    // At orderFall 0 nothing is added to the text: the following context is built at once, and
    // minContext and maxContext meet there.
    if (orderFall == 0) {
        const uint32_t next = createSuccessors(true, suffixState);
        if (!next) {
            return restartWhenFull();
        }
        setSuccessor(foundState, next);
        minContext = maxContext = next;
        return true;
    }

    if (!allocator.pushText(foundSymbol)) {
        return restartWhenFull();
    }
    uint32_t newSuccessor = allocator.text();
    if (foundSuccessor) {
        // Text lies below the units, so an offset up to text() is a place in the text, not a
        // context, and the context has to be built first.
        if (foundSuccessor <= allocator.text()) {
            foundSuccessor = createSuccessors(false, suffixState);
            if (!foundSuccessor) {
                return restartWhenFull();
            }
        }
        // Once orderFall reaches 0 the states added below can point straight at a context, so the
        // text symbol just pushed is taken back if there are such states to add.
        if (--orderFall == 0) {
            newSuccessor = foundSuccessor;
            if (maxContext != minContext) {
                allocator.popText();
            }
        }
    } else {
        setSuccessor(foundState, newSuccessor);
        foundSuccessor = minContext;
    }

    const uint32_t minCount = numStats(minContext);
    const uint32_t minRest = summFreq(minContext) - minCount - (foundFreq - 1);
    for (uint32_t context = maxContext; context != minContext; context = suffix(context)) {
        if (!isContext(context)) {
            return false;
        }
        const uint32_t count = numStats(context);
        if (count == 0 || count >= 256) {
            return false;
        }
        if (count != 1) {
            // An even count fills its units: 4 symbols take 2 units, so a fifth needs a third. An
            // odd count has half a unit spare.
            if ((count & 1) == 0) {
                const uint32_t table =
                    allocator.expandUnits(stats(context), static_cast<int>(count >> 1));
                if (!table) {
                    return restartWhenFull();
                }
                store32(context + statsField, table);
            }
            const uint32_t total = summFreq(context);
            store16(context + summFreqField,
                    total + (2 * count < minCount) +
                        2 * ((4 * count <= minCount) & (total <= 8 * count)));
        } else {
            const uint32_t table = allocator.allocUnits(1);
            if (!table) {
                return restartWhenFull();
            }
            // This copy comes first because, in the 12-byte context, the lone state shares its
            // bytes with the fields written below.
            std::memcpy(memory + table, memory + context + oneStateField, stateSize);
            store32(context + statsField, table);
            if (freq(table) < maxFreq / 4 - 1) {
                freq(table) = static_cast<uint8_t>(freq(table) * 2);
            } else {
                freq(table) = maxFreq - 4;
            }
            store16(context + summFreqField,
                    freq(table) + static_cast<uint32_t>(initEscape) + (minCount > 3));
        }
        const uint32_t total = summFreq(context);
        // The new symbol's first frequency follows how common it was in minContext. foundFreq 2,
        // total 10 and minRest 20 give 64 against a weight of 30, hence 2, and summFreq grows by
        // 3. The other branch yields 4 to 7 and adds that same amount.
        uint32_t newFreq = 2 * foundFreq * (total + 6);
        const uint32_t weight = minRest + total;
        if (newFreq < 6 * weight) {
            newFreq = 1 + (newFreq > weight) + (newFreq >= 4 * weight);
            store16(context + summFreqField, total + 3);
        } else {
            newFreq =
                4 + (newFreq >= 9 * weight) + (newFreq >= 12 * weight) + (newFreq >= 15 * weight);
            store16(context + summFreqField, total + newFreq);
        }
        const uint32_t added = stats(context) + count * stateSize;
        symbol(added) = foundSymbol;
        freq(added) = static_cast<uint8_t>(newFreq);
        setSuccessor(added, newSuccessor);
        store16(context + numStatsField, count + 1);
    }
    maxContext = minContext = foundSuccessor;
    return true;
}

// Memory has run out: the model starts over from nothing, as the encoder's did at this symbol.
bool PpmdModel::restartWhenFull() {
    restart();
    escCount = 0;
    return true;
}

// Builds the chain of contexts that follow the found symbol, from the longest context that
// already has one down to the current one, each new context holding the one symbol that the text
// shows came next.
uint32_t PpmdModel::createSuccessors(bool skip, uint32_t suffixState) {
    uint32_t context = minContext;
    const uint32_t upBranch = successor(foundState);
    const uint8_t foundSymbol = symbol(foundState);
    // States whose successor still has to be set, longest context first. With skip, foundState is
    // left out because the caller sets its successor.
    uint32_t chain[maxOrder];
    int length = 0;
    if (!skip) {
        chain[length++] = foundState;
    }
    if (skip || suffix(context) != 0) {
        uint32_t state = suffixState;
        do {
            context = suffix(context);
            if (!isContext(context)) {
                return 0;
            }
            if (!state) {
                if (numStats(context) != 1) {
                    const uint32_t count = numStats(context);
                    const uint32_t table = stats(context);
                    if (count > 256 || !allocator.holdsUnits(table, count * stateSize)) {
                        return 0;
                    }
                    state = findState(table, count, foundSymbol);
                    if (!state) {
                        return 0;
                    }
                } else {
                    state = context + oneStateField;
                }
            }
            // A successor other than upBranch is a context that already exists, so the walk stops
            // and the new contexts are built on it.
            if (successor(state) != upBranch) {
                context = successor(state);
                break;
            }
            if (length == maxOrder) {
                return 0;
            }
            chain[length++] = state;
            state = 0;
        } while (suffix(context) != 0);
    }
    if (length == 0) {
        return context;
    }
    if (!isContext(context) || upBranch > allocator.text()) {
        return 0;
    }

    uint8_t upState[stateSize];
    // Each new context starts with a copy of this state; its successor is the text position after
    // that byte.
    upState[0] = memory[upBranch];
    const uint32_t upSuccessor = upBranch + 1;
    std::memcpy(upState + successorField, &upSuccessor, sizeof upSuccessor);
    if (numStats(context) != 1) {
        const uint32_t count = numStats(context);
        const uint32_t table = stats(context);
        if (count > 256 || !allocator.holdsUnits(table, count * stateSize)) {
            return 0;
        }
        const uint32_t state = findState(table, count, upState[0]);
        if (!state) {
            return 0;
        }
        // Estimates the frequency from the existing context. Frequency 3, summFreq 20 and count 4
        // give extra 2 and rest 14, hence 1; frequency 9, summFreq 15 and count 3 give 8 and 4,
        // hence 1 + 27 / 8 = 4. The max keeps a rest of 0 from becoming a zero divisor.
        const uint32_t extra = freq(state) - 1u;
        const uint32_t rest = summFreq(context) - count - extra;
        uint32_t upFreq;
        if (2 * extra <= rest) {
            upFreq = 1 + (5 * extra > rest);
        } else {
            upFreq = 1 + (2 * extra + 3 * rest - 1) / (2 * std::max(rest, 1u));
        }
        upState[freqField] = static_cast<uint8_t>(upFreq);
    } else {
        upState[freqField] = freq(context + oneStateField);
    }
    // Works from the shortest context up, since each new context is the suffix of the next.
    do {
        context = createChild(context, chain[--length], upState);
        if (!context) {
            return 0;
        }
    } while (length > 0);
    return context;
}

// Nothing is linked when allocation fails: the state's successor changes only once the context
// exists, and 0 goes back to the caller.
uint32_t PpmdModel::createChild(uint32_t parent, uint32_t state, const uint8_t* firstState) {
    const uint32_t context = allocator.allocContext();
    if (context) {
        store16(context + numStatsField, 1);
        std::memcpy(memory + context + oneStateField, firstState, stateSize);
        store32(context + suffixField, parent);
        setSuccessor(state, context);
    }
    return context;
}

}  // namespace rar
