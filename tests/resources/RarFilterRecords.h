#pragma once

// Filter records of the 2.9 method as a packer writes them, for tests: the standard programs are
// known to the decoder only by size and CRC-32, so a stand-in of the same size and checksum
// serves in their place.

#include <zlib.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "tools/rar-writer/RarBitWriter.h"

namespace filter_records {

// Four bytes for the end of prefix that give the whole the wanted CRC-32: the CRC is affine in
// those bits, so one linear solve finds them. Lets a test carry a program the filters recognise
// without carrying the program.
inline std::vector<uint8_t> withCrc(std::vector<uint8_t> prefix, uint32_t wanted) {
    prefix.resize(prefix.size() + 4, 0);
    auto crcOf = [&](uint32_t tail) {
        for (int i = 0; i < 4; ++i) {
            prefix[prefix.size() - 4 + static_cast<size_t>(i)] =
                static_cast<uint8_t>(tail >> (8 * i));
        }
        return static_cast<uint32_t>(crc32(0, prefix.data(), static_cast<uInt>(prefix.size())));
    };
    const uint32_t base = crcOf(0);
    // Rows of the system: for each bit of the tail, how it changes the CRC; solved by elimination
    // keeping which tail bits each row combines.
    uint32_t rows[32];
    uint32_t combines[32];
    for (int b = 0; b < 32; ++b) {
        rows[b] = crcOf(1u << b) ^ base;
        combines[b] = 1u << b;
    }
    uint32_t target = wanted ^ base;
    uint32_t tail = 0;
    for (int bit = 0; bit < 32; ++bit) {
        int pivot = -1;
        for (int r = bit; r < 32 && pivot < 0; ++r) {
            pivot = ((rows[r] >> bit) & 1) != 0 ? r : -1;
        }
        if (pivot < 0) {
            continue;
        }
        std::swap(rows[bit], rows[pivot]);
        std::swap(combines[bit], combines[pivot]);
        for (int r = 0; r < 32; ++r) {
            if (r != bit && ((rows[r] >> bit) & 1) != 0) {
                rows[r] ^= rows[bit];
                combines[r] ^= combines[bit];
            }
        }
    }
    for (int bit = 0; bit < 32; ++bit) {
        if (((target >> bit) & 1) != 0) {
            tail ^= combines[bit];
        }
    }
    crcOf(tail);
    return prefix;
}

// A stand-in for a standard filter's program: its size and checksum, nothing else. Its first
// byte is the XOR of all the others, as a program's is, so that extractors which check that
// (unar does) take it too.
inline std::vector<uint8_t> programStandIn(uint32_t size, uint32_t crc) {
    for (uint32_t first = 0;; ++first) {
        std::vector<uint8_t> prefix(size - 4, 0x5A);
        prefix[0] = static_cast<uint8_t>(first);
        std::vector<uint8_t> program = withCrc(prefix, crc);
        uint8_t sum = 0;
        for (size_t i = 1; i < program.size(); ++i) {
            sum ^= program[i];
        }
        if (sum == program[0] || first == 0xFFFF) {
            return program;
        }
    }
}

inline const std::vector<uint8_t>& x86Program() {
    static const std::vector<uint8_t> program = programStandIn(53, 0xAD576887);
    return program;
}

inline const std::vector<uint8_t>& audioProgram() {
    static const std::vector<uint8_t> program = programStandIn(216, 0xBC85E701);
    return program;
}

inline const std::vector<uint8_t>& deltaProgram() {
    static const std::vector<uint8_t> program = programStandIn(29, 0x0E06077D);
    return program;
}

// The numbers of a filter record in their 32-bit form.
inline void putNumber(RarBitWriter& out, uint32_t value) {
    out.put(3, 2);
    out.put(value >> 16, 16);
    out.put(value & 0xFFFF, 16);
}

struct Record {
    // 0 leaves the filter number out (the last one again); n + 1 names filter n.
    uint32_t number = 0;
    uint32_t startAhead = 0;
    // 0 leaves the length out (the filter's last length).
    uint32_t length = 0;
    uint32_t channels = 0;
    std::vector<uint8_t> program;

    uint8_t flags() const {
        return static_cast<uint8_t>((number != 0 ? 0x80 : 0) | (length != 0 ? 0x20 : 0) |
                                    (channels != 0 ? 0x10 : 0));
    }
    std::vector<uint8_t> body() const {
        RarBitWriter out;
        if (number != 0) {
            putNumber(out, number);
        }
        putNumber(out, startAhead);
        if (length != 0) {
            putNumber(out, length);
        }
        if (channels != 0) {
            out.put(1, 7);
            putNumber(out, channels);
        }
        if (!program.empty()) {
            putNumber(out, static_cast<uint32_t>(program.size()));
            for (uint8_t b : program) {
                out.put(b, 8);
            }
        }
        return out.finish();
    }
};

}  // namespace filter_records
