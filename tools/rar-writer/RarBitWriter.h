#pragma once

#include <cassert>
#include <cstdint>
#include <utility>
#include <vector>

// Collects a packed stream most significant bit first, the order the RAR decoders read it in.
class RarBitWriter {
  public:
    // Appends the low count (0 to 24) bits of value.
    void put(uint32_t value, int count) {
        assert(count >= 0 && count <= 24);
        pending = (pending << count) | (value & ((1u << count) - 1));
        pendingBits += count;
        while (pendingBits >= 8) {
            pendingBits -= 8;
            bytes.push_back(static_cast<uint8_t>(pending >> pendingBits));
        }
    }

    uint64_t bitCount() const { return bytes.size() * 8 + static_cast<uint64_t>(pendingBits); }

    // The bytes so far, the last one padded with zero bits; the writer starts over empty.
    std::vector<uint8_t> finish() {
        if (pendingBits > 0) {
            put(0, 8 - pendingBits);
        }
        pending = 0;
        return std::exchange(bytes, {});
    }

  private:
    std::vector<uint8_t> bytes;
    uint64_t pending = 0;
    int pendingBits = 0;
};
