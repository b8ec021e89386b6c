#pragma once

#include <cstdint>
#include <vector>

// Prefix codes for a RAR packed stream: code lengths from symbol counts, no longer than the
// decoders accept, and the canonical codes those lengths stand for.

// One length per symbol; 0 for symbols that never occur. A lone symbol gets a 1-bit code. The
// lengths are at most maxBits and their code is complete whenever that many symbols allow it.
std::vector<uint8_t> huffmanLengths(const std::vector<uint32_t>& counts, int maxBits);

// The canonical code of every symbol with a non-zero length: shorter codes first, symbols of one
// length in symbol order, as the decoders rebuild them from the lengths alone.
std::vector<uint16_t> canonicalCodes(const uint8_t* lengths, int symbols);
