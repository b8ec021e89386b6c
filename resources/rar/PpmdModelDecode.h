#pragma once

// The symbol decoding half of the PPMd model, over any range decoder: RAR's carry-less one when
// reading archives, others where tests check the model against other encoders of the same model.

#include "resources/rar/PpmdModel.h"

namespace rar {

template <class Coder>
int PpmdModel::decodeSymbol(Coder& coder, BitReader& in) {
    if (!isContext(minContext)) {
        return -1;
    }
    if (numStats(minContext) != 1) {
        if (!decodeFirst(coder)) {
            return -1;
        }
    } else {
        decodeBinary(coder);
    }
    while (!foundState) {
        coder.normalize(in);
        // Contexts whose every symbol is masked cannot hold the symbol: go on to shorter ones,
        // and past the root the stream is corrupt.
        do {
            ++orderFall;
            minContext = suffix(minContext);
            if (!isContext(minContext)) {
                return -1;
            }
        } while (numStats(minContext) == numMasked);
        if (!decodeMasked(coder)) {
            return -1;
        }
    }
    const int decoded = symbol(foundState);
    const uint32_t next = successor(foundState);
    if (orderFall == 0 && next > allocator.text()) {
        minContext = maxContext = next;
    } else {
        if (!update()) {
            return -1;
        }
        if (escCount == 0) {
            clearMask();
        }
    }
    coder.normalize(in);
    return decoded;
}

// A context with one symbol: its probability comes from an adaptive table indexed by the
// symbol's frequency, the suffix's size, the previous symbol, the run of successes and whether
// the last symbol was found at once.
template <class Coder>
void PpmdModel::decodeBinary(Coder& coder) {
    const uint32_t state = minContext + oneStateField;
    hiBitsFlag = ppmd::classes.highBits[symbol(foundState)];
    const uint32_t suffixCount = numStats(suffix(minContext));
    uint16_t& probability =
        binSumm[(freq(state) - 1) & 127]
               [prevSuccess + ppmd::classes.binaryColumn[(suffixCount - 1) & 255] + hiBitsFlag +
                2 * ppmd::classes.highBits[symbol(state)] + ((runLength >> 26) & 0x20)];
    const uint32_t bound = probability;
    const uint32_t mean = (bound + (1u << (ppmd::periodBits - 2))) >> ppmd::periodBits;
    if (coder.decodeBit(bound, ppmd::totalBits)) {
        foundState = state;
        freq(state) = static_cast<uint8_t>(freq(state) + (freq(state) < 128));
        probability = static_cast<uint16_t>(bound + ppmd::interval - mean);
        prevSuccess = 1;
        ++runLength;
    } else {
        probability = static_cast<uint16_t>(bound - mean);
        initEscape = ppmd::expEscape[(probability >> 10) & 15];
        numMasked = 1;
        charMask[symbol(state)] = escCount;
        prevSuccess = 0;
        foundState = 0;
    }
}

// The first try in a context with several symbols: none is masked yet.
template <class Coder>
bool PpmdModel::decodeFirst(Coder& coder) {
    const uint32_t count = numStats(minContext);
    const uint32_t table = stats(minContext);
    if (count < 2 || count > 256 || !allocator.holdsUnits(table, count * stateSize)) {
        return false;
    }
    const uint32_t scale = summFreq(minContext);
    const uint32_t target = coder.count(scale);
    if (target >= scale) {
        return false;
    }
    uint32_t state = table;
    uint32_t high = freq(state);
    if (target < high) {
        coder.decode(0, high);
        prevSuccess = 2 * high > scale;
        runLength += static_cast<int>(prevSuccess);
        foundState = state;
        freq(state) = static_cast<uint8_t>(high + 4);
        store16(minContext + summFreqField, scale + 4);
        if (high + 4 > ppmd::maxFreq) {
            rescale();
        }
        return true;
    }
    if (!foundState) {
        return false;
    }
    prevSuccess = 0;
    for (uint32_t left = count - 1; left > 0; --left) {
        state += stateSize;
        high += freq(state);
        if (high > target) {
            coder.decode(high - freq(state), high);
            updateFirst(state);
            return true;
        }
    }
    hiBitsFlag = ppmd::classes.highBits[symbol(foundState)];
    coder.decode(high, scale);
    for (uint32_t i = 0; i < count; ++i) {
        charMask[symbol(table + i * stateSize)] = escCount;
    }
    numMasked = count;
    foundState = 0;
    return true;
}

// A later try, after escapes from longer contexts: their symbols are masked out here.
template <class Coder>
bool PpmdModel::decodeMasked(Coder& coder) {
    const uint32_t count = numStats(minContext);
    const uint32_t table = stats(minContext);
    if (count < 2 || count > 256 || count <= numMasked ||
        !allocator.holdsUnits(table, count * stateSize)) {
        return false;
    }
    const uint32_t unmasked = count - numMasked;
    uint32_t scale = 0;
    See* estimate = escapeEstimate(unmasked, scale);
    uint32_t candidates[256];
    uint32_t found = 0;
    uint32_t total = 0;
    for (uint32_t state = table, end = table + count * stateSize; found < unmasked && state != end;
         state += stateSize) {
        if (charMask[symbol(state)] != escCount) {
            candidates[found++] = state;
            total += freq(state);
        }
    }
    if (found != unmasked) {
        return false;
    }
    scale += total;
    const uint32_t target = coder.count(scale);
    if (target >= scale) {
        return false;
    }
    if (target < total) {
        uint32_t high = 0;
        uint32_t* candidate = candidates;
        while ((high += freq(*candidate)) <= target) {
            ++candidate;
        }
        coder.decode(high - freq(*candidate), high);
        estimate->update();
        updateMasked(*candidate);
        return true;
    }
    coder.decode(total, scale);
    for (uint32_t i = 0; i < found; ++i) {
        charMask[symbol(candidates[i])] = escCount;
    }
    estimate->summ = static_cast<uint16_t>(estimate->summ + scale);
    numMasked = count;
    return true;
}

}  // namespace rar
