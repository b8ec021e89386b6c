#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace rar {

// The memory of a PPMd model: one block the stream sizes, addressed by 32-bit offsets so every
// reference the model keeps is an index into this block and nothing else. The low end holds the
// text of the symbols seen so far, growing up; the rest is handed out in 12-byte units, contexts
// from the top down and state tables from the bottom up, with free lists for 38 block sizes.
// Which request fails when memory runs out decides when the model starts over, and the encoder
// decided that with the same accounting, so the sizes and the order of reuse are part of the
// format, not a tuning choice.
class PpmdAllocator {
  public:
    static constexpr uint32_t unitSize = 12;
    static constexpr int indexCount = 38;
    static constexpr int maxUnits = 128;

    // Makes room for a model of requested bytes, keeping the block when the size is unchanged.
    // False when the memory cannot be had (the allocator then has none).
    bool reserve(size_t requested);
    void release();
    bool reserved() const { return arena != nullptr; }

    // Forgets every allocation: all text and units are free again.
    void clear();

    // Each gives the offset of a block of the asked units, or 0 when memory has run out.
    uint32_t allocContext();
    uint32_t allocUnits(int units);
    // A block of units + 1, moving the content when the size class changes (the old block is then
    // freed).
    uint32_t expandUnits(uint32_t block, int units);
    uint32_t shrinkUnits(uint32_t block, int oldUnits, int newUnits);
    void freeUnits(uint32_t block, int units);

    uint8_t* memory() const { return arena.get(); }
    // The end of the text; offsets above it are units.
    uint32_t text() const { return textEnd; }
    // Appends a symbol to the text; false when the text has reached the units.
    bool pushText(uint8_t symbol) {
        arena.get()[textEnd++] = symbol;
        return textEnd < unitsStart;
    }
    void popText() { --textEnd; }
    // Whether bytes from offset lie wholly in the units, where contexts and state tables live.
    bool holdsUnits(uint32_t offset, uint32_t bytes) const {
        return offset >= unitsStart && offset <= size && size - offset >= bytes;
    }

  private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };

    uint16_t load16(uint32_t at) const {
        uint16_t value;
        std::memcpy(&value, arena.get() + at, sizeof value);
        return value;
    }
    uint32_t load32(uint32_t at) const {
        uint32_t value;
        std::memcpy(&value, arena.get() + at, sizeof value);
        return value;
    }
    void store16(uint32_t at, uint16_t value) {
        std::memcpy(arena.get() + at, &value, sizeof value);
    }
    void store32(uint32_t at, uint32_t value) {
        std::memcpy(arena.get() + at, &value, sizeof value);
    }

    void insertNode(uint32_t block, int index) {
        store32(block, freeList[index]);
        freeList[index] = block;
    }
    uint32_t removeNode(int index) {
        const uint32_t block = freeList[index];
        freeList[index] = load32(block);
        return block;
    }
    void splitBlock(uint32_t block, int oldIndex, int newIndex);
    uint32_t allocUnitsRare(int index);
    void glueFreeBlocks();

    std::unique_ptr<uint8_t, Free> arena;
    uint32_t size = 0;
    uint32_t textEnd = 0;
    uint32_t unitsStart = 0;
    uint32_t loUnit = 0;
    uint32_t hiUnit = 0;
    int glueCount = 0;
    uint32_t freeList[indexCount] = {};
};

}  // namespace rar
