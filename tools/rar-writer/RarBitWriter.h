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
        pending_ = (pending_ << count) | (value & ((1u << count) - 1));
        pendingBits_ += count;
        while (pendingBits_ >= 8) {
            pendingBits_ -= 8;
            bytes_.push_back(static_cast<uint8_t>(pending_ >> pendingBits_));
        }
    }

    uint64_t bitCount() const { return bytes_.size() * 8 + static_cast<uint64_t>(pendingBits_); }

    // The bytes so far, the last one padded with zero bits; the writer starts over empty.
    std::vector<uint8_t> finish() {
        if (pendingBits_ > 0) {
            put(0, 8 - pendingBits_);
        }
        pending_ = 0;
        return std::exchange(bytes_, {});
    }

  private:
    std::vector<uint8_t> bytes_;
    uint64_t pending_ = 0;
    int pendingBits_ = 0;
};
