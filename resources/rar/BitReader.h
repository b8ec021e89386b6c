#pragma once

#include <cstddef>
#include <cstdint>

namespace rar {

// Reads a member's packed bytes as a bit stream, most significant bit first. Past the end it reads
// zero bits and remembers having consumed them, so a decoder can stop instead of inventing data.
class BitReader {
  public:
    BitReader(const uint8_t* input, size_t inputSize) : data_(input), size_(inputSize) { refill(); }

    // The next count (1 to 32) bits, without consuming them.
    uint32_t peek(int count) const { return static_cast<uint32_t>(buffer_ >> (64 - count)); }

    // Consumes count (0 to 32) bits.
    void skip(int count) {
        buffer_ <<= count;
        available_ -= count;
        consumed_ += static_cast<uint64_t>(count);
        if (available_ < 32) {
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
    void alignToByte() { skip(static_cast<int>((8 - consumed_ % 8) % 8)); }

    // Has more been consumed than the packed data holds.
    bool overrun() const { return consumed_ > static_cast<uint64_t>(size_) * 8; }

    uint64_t bitsConsumed() const { return consumed_; }

    // How many bits the packed data holds.
    uint64_t bitSize() const { return static_cast<uint64_t>(size_) * 8; }

  private:
    // Keeps at least 57 bits in the buffer; bytes past the end read as zero.
    void refill() {
        if (size_ - next_ >= 8 && next_ <= size_) {
            // Eight bytes at once, of which the whole ones that fit are taken.
            uint64_t word = 0;
            for (int i = 0; i < 8; ++i) {
                word = word << 8 | data_[next_ + static_cast<size_t>(i)];
            }
            const int bytes = (63 - available_) >> 3;
            const int filled = available_ + bytes * 8;
            buffer_ |= (word >> available_) & (~static_cast<uint64_t>(0) << (64 - filled));
            next_ += static_cast<size_t>(bytes);
            available_ = filled;
            return;
        }
        while (available_ <= 56) {
            const uint64_t byte = next_ < size_ ? data_[next_] : 0;
            ++next_;
            buffer_ |= byte << (56 - available_);
            available_ += 8;
        }
    }

    const uint8_t* data_;
    size_t size_;
    size_t next_ = 0;
    uint64_t buffer_ = 0;
    int available_ = 0;
    uint64_t consumed_ = 0;
};

}  // namespace rar
