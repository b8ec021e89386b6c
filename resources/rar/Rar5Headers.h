#pragma once

#include <cstddef>
#include <cstdint>

#include "resources/LittleEndian.h"

namespace rar {

// Reads the fields of one RAR 5.0 header (or of one of its extra records) in order, never past
// its end. Every read fails once anything is out of bounds, and stays failed, so a parser may read
// a run of fields and check once.
class HeaderReader {
  public:
    HeaderReader(const uint8_t* bytes, size_t size) : at(bytes), end(bytes + size) {}

    // A variable-length integer: seven bits a byte, low bits first, the top bit set on every byte
    // but the last. More than ten bytes, or bits beyond the 64th, fail.
    bool vint(uint64_t& value) {
        value = 0;
        for (unsigned shift = 0; intact && at < end; shift += 7) {
            const uint8_t byte = *at++;
            const uint64_t bits = byte & 0x7F;
            if (shift >= 64 || (shift == 63 && bits > 1)) {
                break;
            }
            value |= bits << shift;
            if ((byte & 0x80) == 0) {
                return true;
            }
        }
        intact = false;
        return false;
    }

    bool u32(uint32_t& value) {
        const uint8_t* p = take(4);
        value = p == nullptr ? 0 : readLe32(p);
        return p != nullptr;
    }

    bool u64(uint64_t& value) {
        uint32_t low = 0;
        uint32_t high = 0;
        const bool read = u32(low) && u32(high);
        value = uint64_t{high} << 32 | low;
        return read;
    }

    // The next count bytes in place, or null when fewer remain.
    const uint8_t* take(uint64_t count) {
        if (!intact || count > remaining()) {
            intact = false;
            return nullptr;
        }
        const uint8_t* p = at;
        at += count;
        return p;
    }

    bool skip(uint64_t count) { return take(count) != nullptr; }

    size_t remaining() const { return static_cast<size_t>(end - at); }
    const uint8_t* position() const { return at; }
    bool ok() const { return intact; }

  private:
    const uint8_t* at;
    const uint8_t* end;
    bool intact = true;
};

}  // namespace rar
