/*
 * Reverses the transformations a packer applied to blocks of data to make them compress better.
 * applyFilter picks the routine by kind: the x86 and Itanium ones rewrite branch targets inside
 * data and return data, while delta, rgb and audio write to out, which must hold length bytes
 * apart from data. Null means parameters out of range. Nothing is remembered between calls, so a
 * block's place in the file comes in through fileOffset.
 */
#include "resources/rar/StandardFilters.h"

#include <cstdlib>
#include <cstring>

#include "resources/LittleEndian.h"

namespace rar {

namespace {

// The packer's programs ran in a 256 KiB memory whose top 16 KiB held their parameters; the
// filters that write their output beside their input had half of the rest.
constexpr uint32_t inPlaceLimit = 0x3C000;
constexpr uint32_t besideLimit = inPlaceLimit / 2;

constexpr uint32_t maxDeltaChannels = 1024;
constexpr uint32_t maxAudioChannels = 128;

// Absolute x86 targets are taken modulo this: the packer assumed no file beyond 16 MiB.
constexpr uint32_t x86FileSize = 0x1000000;

// Little-endian bit fields of up to 32 bits inside a 16-byte IA-64 bundle.
uint32_t bundleBits(const uint8_t* bundle, int position, int count) {
    // After a shift of up to 7, at least 25 bits of the word remain, enough for the 4-bit and
    // 20-bit fields read here.
    const uint32_t word = readLe32(bundle + position / 8) >> (position % 8);
    return word & (0xFFFFFFFFu >> (32 - count));
}

void setBundleBits(uint8_t* bundle, uint32_t value, int position, int count) {
    // A 20-bit field shifted by at most 7 stays inside the 32 bits from its first byte.
    const int shift = position % 8;
    uint8_t* p = bundle + position / 8;
    const uint32_t fieldMask = (0xFFFFFFFFu >> (32 - count)) << shift;
    writeLe32(p, (readLe32(p) & ~fieldMask) | ((value << shift) & fieldMask));
}

void undoItanium(uint8_t* data, uint32_t length, uint32_t fileOffset) {
    // Which of a bundle's three instruction slots may hold a branch, by template (16 to 31).
    static constexpr uint8_t branchSlots[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
    // A shorter length would wrap the unsigned length - 21 below. The margin also covers the
    // widest read: slot 2's opcode sits at bit 124, so four bytes are read from byte 15, three of
    // them past the bundle. Length 37 thus converts only the bundle at 0, length 38 also the one
    // at 16.
    if (length < 21) {
        return;
    }
    uint32_t bundleIndex = fileOffset >> 4;
    for (uint32_t at = 0; at < length - 21; at += 16, ++bundleIndex) {
        uint8_t* bundle = data + at;
        // Templates below 16 come out negative and are skipped. Template 0x12 gives index 2, whose
        // mask 6 selects slots 1 and 2.
        const int templateIndex = (bundle[0] & 0x1F) - 0x10;
        if (templateIndex < 0 || branchSlots[templateIndex] == 0) {
            continue;
        }
        for (int slot = 0; slot < 3; ++slot) {
            if ((branchSlots[templateIndex] & (1 << slot)) == 0) {
                continue;
            }
            // Five template bits come first, then three slots of 41 bits, starting at bits 5, 46
            // and 87. A slot's top four bits are its opcode.
            const int start = slot * 41 + 5;
            if (bundleBits(bundle, start + 37, 4) != 5) {
                continue;
            }
            const uint32_t target = bundleBits(bundle, start + 13, 20);
            // Targets count in 16-byte bundles and wrap within 20 bits: a stored 2 in bundle 5
            // becomes 0xFFFFD.
            setBundleBits(bundle, (target - bundleIndex) & 0xFFFFF, start + 13, 20);
        }
    }
}

// The input holds one channel after another, while the output interleaves them. With 2 channels
// and 5 bytes, the first three inputs go to out[0], out[2] and out[4], the last two to out[1] and
// out[3]. Differences are subtracted, so 0xFF after 0 gives 1.
bool undoDelta(const uint8_t* data, uint32_t length, uint32_t channels, uint8_t* out) {
    if (channels == 0 || channels > maxDeltaChannels) {
        return false;
    }
    const uint8_t* in = data;
    for (uint32_t channel = 0; channel < channels; ++channel) {
        uint8_t previous = 0;
        for (uint32_t i = channel; i < length; i += channels) {
            previous = static_cast<uint8_t>(previous - *in++);
            out[i] = previous;
        }
    }
    return true;
}

bool undoRgb(const uint8_t* data, uint32_t length, uint32_t rowBytesPlus3, uint32_t redOffset,
             uint8_t* out) {
    if (length < 3 || rowBytesPlus3 < 3 || rowBytesPlus3 - 3 > length || redOffset > 2) {
        return false;
    }
    const uint32_t row = rowBytesPlus3 - 3;
    const uint8_t* in = data;
    for (uint32_t channel = 0; channel < 3; ++channel) {
        int previous = 0;
        for (uint32_t i = channel; i < length; i += 3) {
            int predicted = previous;
            // The neighbour above and the one above-left, once a whole row lies behind.
            if (i >= row + 3) {
                const int upper = out[i - row];
                const int upperLeft = out[i - row - 3];
                // The Paeth predictor known from PNG: the neighbour nearest to the gradient wins,
                // ties going to previous, then upper. For 10, 20 and 12 the gradient is 18, the
                // distances are 8, 2 and 6, and upper is taken.
                const int gradient = previous + upper - upperLeft;
                const int pa = std::abs(gradient - previous);
                const int pb = std::abs(gradient - upper);
                const int pc = std::abs(gradient - upperLeft);
                predicted = pa <= pb && pa <= pc ? previous : pb <= pc ? upper : upperLeft;
            }
            previous = static_cast<uint8_t>(predicted - *in++);
            out[i] = static_cast<uint8_t>(previous);
        }
    }
    // This must wait until all three channels are decoded, because the prediction above works on
    // values without green added.
    for (uint32_t i = redOffset; i + 2 < length; i += 3) {
        const uint8_t green = out[i + 1];
        out[i] = static_cast<uint8_t>(out[i] + green);
        out[i + 2] = static_cast<uint8_t>(out[i + 2] + green);
    }
    return true;
}

bool undoAudio(const uint8_t* data, uint32_t length, uint32_t channels, uint8_t* out) {
    if (channels == 0 || channels > maxAudioChannels) {
        return false;
    }
    const uint8_t* in = data;
    for (uint32_t channel = 0; channel < channels; ++channel) {
        uint8_t previous = 0;
        int previousDelta = 0;
        int d1 = 0;
        int d2 = 0;
        int d3 = 0;
        int weights[3] = {0, 0, 0};
        // How far off each weight, nudged either way, would have been: [0] leaves them be.
        uint32_t errors[7] = {};
        uint32_t count = 0;
        for (uint32_t i = channel; i < length; i += channels, ++count) {
            // The order matters, as each line uses the older value of the next. After deltas 3 and
            // 5, d1 is 5, d2 is 2 and d3 is 3.
            d3 = d2;
            d2 = previousDelta - d1;
            d1 = previousDelta;
            // The guess is in eighths: previous 100, weight 4 and d1 6 give 824, or 103 after the
            // shift. Unsigned wrapping keeps the low byte right for negative sums.
            const uint32_t guess = 8u * previous + static_cast<uint32_t>(weights[0] * d1) +
                                   static_cast<uint32_t>(weights[1] * d2) +
                                   static_cast<uint32_t>(weights[2] * d3);
            const uint8_t residual = *in++;
            const auto byte = static_cast<uint8_t>(((guess >> 3) & 0xFF) - residual);
            out[i] = byte;
            previousDelta = static_cast<int8_t>(byte - previous);
            previous = byte;

            // Guess minus actual value, in eighths. Lowering a weight by one takes its term off
            // this error, raising it adds the term; hence odd entries stand for down and even ones
            // for up.
            const int error = static_cast<int8_t>(residual) * 8;
            const int terms[3] = {d1, d2, d3};
            errors[0] += static_cast<uint32_t>(std::abs(error));
            for (int t = 0; t < 3; ++t) {
                errors[2 * t + 1] += static_cast<uint32_t>(std::abs(error - terms[t]));
                errors[2 * t + 2] += static_cast<uint32_t>(std::abs(error + terms[t]));
            }
            // Weights are reconsidered at counts 0, 32, 64 and so on. At count 0 all terms are
            // zero, so the tie leaves the weights alone.
            if ((count & 0x1F) != 0) {
                continue;
            }
            int best = 0;
            for (int e = 1; e < 7; ++e) {
                if (errors[e] < errors[best]) {
                    best = e;
                }
            }
            std::memset(errors, 0, sizeof errors);
            if (best == 0) {
                continue;
            }
            // Entries 1 and 2 belong to weight 0, 3 and 4 to weight 1, 5 and 6 to weight 2. The
            // tests precede the step, so weights range from -17 to 16.
            int& weight = weights[(best - 1) / 2];
            if (best % 2 == 1) {
                if (weight >= -16) {
                    --weight;
                }
            } else if (weight < 16) {
                ++weight;
            }
        }
    }
    return true;
}

}  // namespace

void undoX86(uint8_t* data, uint32_t length, uint32_t fileOffset, bool jumpsToo,
             bool wrapPositions) {
    // The bound leaves room for an opcode and its four operand bytes.
    for (uint32_t at = 0; at + 4 < length;) {
        const uint8_t opcode = data[at++];
        if (opcode != 0xE8 && !(jumpsToo && opcode == 0xE9)) {
            continue;
        }
        uint32_t offset = at + fileOffset;
        if (wrapPositions) {
            offset %= x86FileSize;
        }
        // Bit 31 is the sign of the target, and of the target moved by the offset.
        const uint32_t target = readLe32(data + at);
        if ((target & 0x80000000u) != 0) {
            if (((target + offset) & 0x80000000u) == 0) {
                writeLe32(data + at, target + x86FileSize);
            }
        } else if (target < x86FileSize) {
            // Turns an absolute target back into a relative one: with offset 0x1011, 0x1500
            // becomes 0x4EF.
            writeLe32(data + at, target - offset);
        }
        // Operand bytes are passed over even when unchanged, so none is taken for an opcode.
        at += 4;
    }
}

// Both limits are exclusive: 0x3BFFF bytes for in-place kinds, 0x1DFFF for the others.
uint32_t maxFilterBlock(FilterKind kind) {
    switch (kind) {
        case FilterKind::x86Calls:
        case FilterKind::x86CallsAndJumps:
        case FilterKind::itanium:
            return inPlaceLimit - 1;
        case FilterKind::delta:
        case FilterKind::rgb:
        case FilterKind::audio:
            break;
    }
    return besideLimit - 1;
}

uint8_t* applyFilter(FilterKind kind, const FilterParameters& parameters, uint8_t* data,
                     uint32_t length, uint8_t* out) {
    switch (kind) {
        case FilterKind::x86Calls:
        case FilterKind::x86CallsAndJumps:
            undoX86(data, length, parameters.fileOffset, kind == FilterKind::x86CallsAndJumps,
                    false);
            return data;
        case FilterKind::itanium:
            undoItanium(data, length, parameters.fileOffset);
            return data;
        case FilterKind::delta:
            return undoDelta(data, length, parameters.channels, out) ? out : nullptr;
        // Here channels carries the row's byte count plus 3, so 303 means rows of 300 bytes.
        case FilterKind::rgb:
            return undoRgb(data, length, parameters.channels, parameters.redOffset, out) ? out
                                                                                         : nullptr;
        case FilterKind::audio:
            return undoAudio(data, length, parameters.channels, out) ? out : nullptr;
    }
    return nullptr;
}

}  // namespace rar
