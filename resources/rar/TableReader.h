#pragma once

#include <cstdint>

#include "resources/rar/BitReader.h"

namespace rar {

// Reads the bit lengths of an LZ block's prefix codes as the 2.9 and 5.0 methods send them: first
// the 20-symbol level code, four bits a length with 15 escaping a run of zeros, then count lengths
// through that code, where 16 and 17 repeat the previous length and 18 and 19 write zeros.
//
// oldLengths, when given, holds the count lengths of the previous table: a level symbol below 16
// then adds to the old length modulo 16 (the 2.9 method's delta coding). Without it the symbol is
// the length itself (the 5.0 method). False on a level code that cannot be built, a symbol no code
// begins, a repeat with nothing before it, or input that runs out.
bool readCodeLengths(BitReader& in, uint8_t* lengths, int count, const uint8_t* oldLengths);

}  // namespace rar
