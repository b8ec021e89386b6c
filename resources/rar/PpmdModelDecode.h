#pragma once

// The symbol decoding half of the PPMd model, over any range decoder: RAR's carry-less one when
// reading archives, others where tests check the model against other encoders of the same model.

#include "resources/rar/PpmdModel.h"

namespace rar {

template <class Coder>
int PpmdModel::decodeSymbol(Coder& coder, BitReader& in) {
    if (!isContext(minContext_)) {
        return -1;
    }
    if (numStats(minContext_) != 1) {
        if (!decodeFirst(coder)) {
            return -1;
        }
    } else {
        decodeBinary(coder);
    }
    while (!foundState_) {
        coder.normalize(in);
        // Contexts whose every symbol is masked cannot hold the symbol: go on to shorter ones,
        // and past the root the stream is corrupt.
        do {
            ++orderFall_;
            minContext_ = suffix(minContext_);
            if (!isContext(minContext_)) {
                return -1;
            }
        } while (numStats(minContext_) == numMasked_);
        if (!decodeMasked(coder)) {
            return -1;
        }
    }
    const int decoded = symbol(foundState_);
    const uint32_t next = successor(foundState_);
    if (orderFall_ == 0 && next > allocator_.text()) {
        minContext_ = maxContext_ = next;
    } else {
        if (!update()) {
            return -1;
        }
        if (escCount_ == 0) {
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
    const uint32_t state = minContext_ + oneStateField;
    hiBitsFlag_ = ppmd::classes.highBits[symbol(foundState_)];
    const uint32_t suffixCount = numStats(suffix(minContext_));
    uint16_t& probability =
        binSumm_[(freq(state) - 1) & 127]
                [prevSuccess_ + ppmd::classes.binaryColumn[(suffixCount - 1) & 255] + hiBitsFlag_ +
                 2 * ppmd::classes.highBits[symbol(state)] + ((runLength_ >> 26) & 0x20)];
    const uint32_t bound = probability;
    const uint32_t mean = (bound + (1u << (ppmd::periodBits - 2))) >> ppmd::periodBits;
    if (coder.decodeBit(bound, ppmd::totalBits)) {
        foundState_ = state;
        freq(state) = static_cast<uint8_t>(freq(state) + (freq(state) < 128));
        probability = static_cast<uint16_t>(bound + ppmd::interval - mean);
        prevSuccess_ = 1;
        ++runLength_;
    } else {
        probability = static_cast<uint16_t>(bound - mean);
        initEscape_ = ppmd::expEscape[(probability >> 10) & 15];
        numMasked_ = 1;
        charMask_[symbol(state)] = escCount_;
        prevSuccess_ = 0;
        foundState_ = 0;
    }
}

// The first try in a context with several symbols: none is masked yet.
template <class Coder>
bool PpmdModel::decodeFirst(Coder& coder) {
    const uint32_t count = numStats(minContext_);
    const uint32_t table = stats(minContext_);
    if (count < 2 || count > 256 || !allocator_.holdsUnits(table, count * stateSize)) {
        return false;
    }
    const uint32_t scale = summFreq(minContext_);
    const uint32_t target = coder.count(scale);
    if (target >= scale) {
        return false;
    }
    uint32_t state = table;
    uint32_t high = freq(state);
    if (target < high) {
        coder.decode(0, high);
        prevSuccess_ = 2 * high > scale;
        runLength_ += static_cast<int>(prevSuccess_);
        foundState_ = state;
        freq(state) = static_cast<uint8_t>(high + 4);
        store16(minContext_ + summFreqField, scale + 4);
        if (high + 4 > ppmd::maxFreq) {
            rescale();
        }
        return true;
    }
    if (!foundState_) {
        return false;
    }
    prevSuccess_ = 0;
    for (uint32_t left = count - 1; left > 0; --left) {
        state += stateSize;
        high += freq(state);
        if (high > target) {
            coder.decode(high - freq(state), high);
            updateFirst(state);
            return true;
        }
    }
    hiBitsFlag_ = ppmd::classes.highBits[symbol(foundState_)];
    coder.decode(high, scale);
    for (uint32_t i = 0; i < count; ++i) {
        charMask_[symbol(table + i * stateSize)] = escCount_;
    }
    numMasked_ = count;
    foundState_ = 0;
    return true;
}

// A later try, after escapes from longer contexts: their symbols are masked out here.
template <class Coder>
bool PpmdModel::decodeMasked(Coder& coder) {
    const uint32_t count = numStats(minContext_);
    const uint32_t table = stats(minContext_);
    if (count < 2 || count > 256 || count <= numMasked_ ||
        !allocator_.holdsUnits(table, count * stateSize)) {
        return false;
    }
    const uint32_t unmasked = count - numMasked_;
    uint32_t scale = 0;
    See* estimate = escapeEstimate(unmasked, scale);
    uint32_t candidates[256];
    uint32_t found = 0;
    uint32_t total = 0;
    for (uint32_t state = table, end = table + count * stateSize; found < unmasked && state != end;
         state += stateSize) {
        if (charMask_[symbol(state)] != escCount_) {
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
        charMask_[symbol(candidates[i])] = escCount_;
    }
    estimate->summ = static_cast<uint16_t>(estimate->summ + scale);
    numMasked_ = count;
    return true;
}

}  // namespace rar
