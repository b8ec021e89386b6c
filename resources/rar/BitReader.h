#pragma once

#include <cstddef>
#include <cstdint>

namespace rar {

// Reads a member's packed bytes as a bit stream, most significant bit first. Past the end it reads
// zero bits and remembers having consumed them, so a decoder can stop instead of inventing data.
class BitReader {
  public:
    BitReader(const uint8_t* input, size_t inputSize) : data(input), size(inputSize) { refill(); }

    // The next count (1 to 32) bits, without consuming them.
    uint32_t peek(int count) const { return static_cast<uint32_t>(buffer >> (64 - count)); }

    // Consumes count (0 to 32) bits.
    void skip(int count) {
        buffer <<= count;
        available -= count;
        consumed += static_cast<uint64_t>(count);
        if (available < 32) {
            refill();
        }
    }

    // The next count (0 to 32) bits, consumed; none read as 0, so a code with no extra bits
    // needs no test of its own.
    uint32_t get(int count) {
        if (count == 0) {
            return 0;
        }
        const uint32_t value = peek(count);
        skip(count);
        return value;
    }

    // Skips to the next whole byte of the packed data.
    void alignToByte() { skip(static_cast<int>((8 - consumed % 8) % 8)); }

    // Has more been consumed than the packed data holds.
    bool overrun() const { return consumed > static_cast<uint64_t>(size) * 8; }

    uint64_t bitsConsumed() const { return consumed; }

    // How many bits the packed data holds.
    uint64_t bitSize() const { return static_cast<uint64_t>(size) * 8; }

  private:
    // Keeps at least 57 bits in the buffer; bytes past the end read as zero.
    void refill() {
        if (size - next >= 8 && next <= size) {
            // Eight bytes at once, of which the whole ones that fit are taken.
            uint64_t word = 0;
            for (int i = 0; i < 8; ++i) {
                word = word << 8 | data[next + static_cast<size_t>(i)];
            }
            const int bytes = (63 - available) >> 3;
            const int filled = available + bytes * 8;
            buffer |= (word >> available) & (~static_cast<uint64_t>(0) << (64 - filled));
            next += static_cast<size_t>(bytes);
            available = filled;
            return;
        }
        while (available <= 56) {
            const uint64_t byte = next < size ? data[next] : 0;
            ++next;
            buffer |= byte << (56 - available);
            available += 8;
        }
    }

    const uint8_t* data;
    size_t size;
    size_t next = 0;
    uint64_t buffer = 0;
    int available = 0;
    uint64_t consumed = 0;
};

}  // namespace rar
