#pragma once

// The little-endian field appenders that the RAR writers, the test fixtures and the benchmark input
// writers build their files with. Header-only, so a user needs no library for them.

#include <cstdint>
#include <vector>

// The low 16 bits of value, low byte first.
inline void put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void put32(std::vector<uint8_t>& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}
