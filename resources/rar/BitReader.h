#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace rar {

// Reads a member's packed bytes as a bit stream, most significant bit first. Past the end it reads
// zero bits and remembers having consumed them, so a decoder can stop instead of inventing data.
class BitReader {
  public:
    // Bytes a decoder may take between two tests against uncheckedEnd().
    static constexpr size_t fastMargin = 16;

    BitReader(const uint8_t* input, size_t inputSize)
        : data(input),
          size(inputSize),
          fastEnd(inputSize > fastMargin ? inputSize - fastMargin : 0) {
        refill();
    }

    // The next count (1 to 32) bits, without consuming them.
    uint32_t peek(int count) const { return static_cast<uint32_t>(buffer >> (64 - count)); }

    // Consumes count (0 to 32) bits.
    void skip(int count) {
        drop(count);
        topUp();
    }

    // For a loop that takes several short codes per load: while isBefore(uncheckedEnd()) holds,
    // fillBeforeEnd() buffers at least bitsAfterFill bits with one load and no test, and drop()
    // consumes buffered bits without looking at the buffer's level. Once fewer than 32 may be
    // left, topUp() restores the level that peek() and get() count on.
    static constexpr int bitsAfterFill = 56;
    void fillBeforeEnd() { loadWord(); }
    void drop(int count) {
        buffer <<= count;
        available -= count;
    }
    void topUp() {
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
    void alignToByte() { skip(static_cast<int>((8 - bitsConsumed() % 8) % 8)); }

    // Has more been consumed than the packed data holds.
    bool overrun() const { return bitsConsumed() > bitSize(); }

    // Where a decoder's loop may read symbols with no test of its own for the end: while
    // isBefore() of what this gives holds, at least fastMargin bytes of packed data lie ahead of
    // the bits buffered, enough for a symbol with every field it takes, and nothing consumed yet
    // lies at or past bitLimit.
    size_t uncheckedEnd(uint64_t bitLimit = ~static_cast<uint64_t>(0)) const {
        const uint64_t limit = bitLimit / 8;
        return limit < fastEnd ? static_cast<size_t>(limit) : fastEnd;
    }
    bool isBefore(size_t end) const { return next < end; }

    uint64_t bitsConsumed() const { return static_cast<uint64_t>(next) * 8 - available; }

    // How many bits the packed data holds.
    uint64_t bitSize() const { return static_cast<uint64_t>(size) * 8; }

  private:
    // Keeps at least 56 bits in the buffer; bytes past the end read as zero.
    void refill() {
        if (size - next >= 8 && next <= size) {
            loadWord();
            return;
        }
        while (available <= 56) {
            const uint64_t byte = next < size ? data[next] : 0;
            ++next;
            buffer |= byte << (56 - available);
            available += 8;
        }
    }

    // Eight bytes at once, of which the whole ones that fit are counted. The bits of a byte only
    // partly taken are set too: they are the same bits the next load sets. Requires eight bytes
    // from next on.
    void loadWord() {
        uint64_t word = 0;
        std::memcpy(&word, data + next, sizeof word);
        buffer |= fromBigEndian(word) >> available;
        next += static_cast<size_t>((63 - available) >> 3);
        available |= bitsAfterFill;
    }

    static uint64_t fromBigEndian(uint64_t word) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        return __builtin_bswap64(word);
#else
        return word;
#endif
    }

    const uint8_t* data;
    size_t size;
    // Where fewer than fastMargin bytes are left to load.
    size_t fastEnd;
    // The next byte to load; past size once the zeros after the end are being read.
    size_t next = 0;
    uint64_t buffer = 0;
    int available = 0;
};

}  // namespace rar
