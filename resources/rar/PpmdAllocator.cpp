#include "resources/rar/PpmdAllocator.h"

namespace rar {

namespace {

// Block sizes in units: steps of 1, 2, 3 and then 4 up to 128.
struct SizeTables {
    uint8_t indexToUnits[PpmdAllocator::indexCount];
    uint8_t unitsToIndex[PpmdAllocator::maxUnits];
};

constexpr SizeTables makeSizeTables() {
    SizeTables tables{};
    int units = 0;
    for (int index = 0; index < PpmdAllocator::indexCount; ++index) {
        units += index < 4 ? 1 : index < 8 ? 2 : index < 12 ? 3 : 4;
        tables.indexToUnits[index] = static_cast<uint8_t>(units);
    }
    int index = 0;
    for (int count = 1; count <= PpmdAllocator::maxUnits; ++count) {
        if (tables.indexToUnits[index] < count) {
            ++index;
        }
        tables.unitsToIndex[count - 1] = static_cast<uint8_t>(index);
    }
    return tables;
}

constexpr SizeTables sizes = makeSizeTables();
static_assert(sizes.indexToUnits[PpmdAllocator::indexCount - 1] == PpmdAllocator::maxUnits,
              "the largest size class is the largest block");

constexpr uint32_t unitBytes(int units) {
    return static_cast<uint32_t>(units) * PpmdAllocator::unitSize;
}

// The heap is followed by one unit that reads as in use, so merging free neighbours stops at the
// end, and one unit that heads the list of blocks while they are merged.
constexpr uint32_t sentinelBytes = 2 * PpmdAllocator::unitSize;
constexpr uint16_t freeStamp = 0xFFFF;

}  // namespace

bool PpmdAllocator::reserve(size_t requested) {
    if (arena && size == requested) {
        return true;
    }
    release();
    if (requested < unitSize * 1024 || requested > UINT32_MAX - sentinelBytes) {
        return false;
    }
    // calloc leaves untouched pages unmapped, so a large model costs only what it uses.
    arena.reset(static_cast<uint8_t*>(std::calloc(requested + sentinelBytes, 1)));
    if (!arena) {
        return false;
    }
    size = static_cast<uint32_t>(requested);
    return true;
}

void PpmdAllocator::release() {
    arena.reset();
    size = 0;
}

void PpmdAllocator::clear() {
    std::memset(freeList, 0, sizeof freeList);
    textEnd = 0;
    hiUnit = size;
    unitsStart = loUnit = size - unitBytes(static_cast<int>(size / 8 / unitSize * 7));
    glueCount = 0;
}

uint32_t PpmdAllocator::allocContext() {
    if (hiUnit != loUnit) {
        return hiUnit -= unitSize;
    }
    if (freeList[0]) {
        return removeNode(0);
    }
    return allocUnitsRare(0);
}

uint32_t PpmdAllocator::allocUnits(int units) {
    const int index = sizes.unitsToIndex[units - 1];
    if (freeList[index]) {
        return removeNode(index);
    }
    const uint32_t bytes = unitBytes(sizes.indexToUnits[index]);
    if (hiUnit - loUnit >= bytes) {
        const uint32_t block = loUnit;
        loUnit += bytes;
        return block;
    }
    return allocUnitsRare(index);
}

uint32_t PpmdAllocator::expandUnits(uint32_t block, int units) {
    const int oldIndex = sizes.unitsToIndex[units - 1];
    if (oldIndex == sizes.unitsToIndex[units]) {
        return block;
    }
    const uint32_t moved = allocUnits(units + 1);
    if (moved) {
        std::memcpy(arena.get() + moved, arena.get() + block, unitBytes(units));
        insertNode(block, oldIndex);
    }
    return moved;
}

uint32_t PpmdAllocator::shrinkUnits(uint32_t block, int oldUnits, int newUnits) {
    const int oldIndex = sizes.unitsToIndex[oldUnits - 1];
    const int newIndex = sizes.unitsToIndex[newUnits - 1];
    if (oldIndex == newIndex) {
        return block;
    }
    if (freeList[newIndex]) {
        const uint32_t moved = removeNode(newIndex);
        std::memcpy(arena.get() + moved, arena.get() + block, unitBytes(newUnits));
        insertNode(block, oldIndex);
        return moved;
    }
    splitBlock(block, oldIndex, newIndex);
    return block;
}

void PpmdAllocator::freeUnits(uint32_t block, int units) {
    insertNode(block, sizes.unitsToIndex[units - 1]);
}

// Frees the tail of a block beyond the size class newIndex, as at most two free blocks.
void PpmdAllocator::splitBlock(uint32_t block, int oldIndex, int newIndex) {
    int rest = sizes.indexToUnits[oldIndex] - sizes.indexToUnits[newIndex];
    uint32_t tail = block + unitBytes(sizes.indexToUnits[newIndex]);
    int index = sizes.unitsToIndex[rest - 1];
    if (sizes.indexToUnits[index] != rest) {
        --index;
        insertNode(tail, index);
        tail += unitBytes(sizes.indexToUnits[index]);
        rest -= sizes.indexToUnits[index];
        index = sizes.unitsToIndex[rest - 1];
    }
    insertNode(tail, index);
}

// Takes a block when neither its free list nor the gap between the two ends has one: after a
// merge of free neighbours, from a larger free block, or from the top of the text area.
uint32_t PpmdAllocator::allocUnitsRare(int index) {
    if (glueCount == 0) {
        glueCount = 255;
        glueFreeBlocks();
        if (freeList[index]) {
            return removeNode(index);
        }
    }
    int larger = index;
    do {
        if (++larger == indexCount) {
            --glueCount;
            const uint32_t bytes = unitBytes(sizes.indexToUnits[index]);
            if (unitsStart - textEnd > bytes) {
                unitsStart -= bytes;
                return unitsStart;
            }
            return 0;
        }
    } while (!freeList[larger]);
    const uint32_t block = removeNode(larger);
    splitBlock(block, larger, index);
    return block;
}

// Joins free blocks that lie next to each other and sorts the result back into the free lists.
// While they are joined each free block carries a stamp, its size in units and the links of a
// ring headed by the unit past the sentinel.
void PpmdAllocator::glueFreeBlocks() {
    const uint32_t head = size + unitSize;
    auto next = [&](uint32_t block) { return load32(block + 4); };
    auto prev = [&](uint32_t block) { return load32(block + 8); };
    auto link = [&](uint32_t first, uint32_t second) {
        store32(first + 4, second);
        store32(second + 8, first);
    };
    auto unitsOf = [&](uint32_t block) { return static_cast<int>(load16(block + 2)); };

    store16(size, 0);
    link(head, head);
    if (loUnit != hiUnit) {
        store16(loUnit, 0);
    }
    for (int index = 0; index < indexCount; ++index) {
        while (freeList[index]) {
            const uint32_t block = removeNode(index);
            link(block, next(head));
            link(head, block);
            store16(block, freeStamp);
            store16(block + 2, sizes.indexToUnits[index]);
        }
    }
    for (uint32_t block = next(head); block != head; block = next(block)) {
        for (;;) {
            const uint32_t neighbour = block + unitBytes(unitsOf(block));
            if (load16(neighbour) != freeStamp || unitsOf(block) + unitsOf(neighbour) >= 0x10000) {
                break;
            }
            link(prev(neighbour), next(neighbour));
            store16(block + 2, static_cast<uint16_t>(unitsOf(block) + unitsOf(neighbour)));
        }
    }
    for (uint32_t block = next(head); block != head; block = next(head)) {
        link(head, next(block));
        int units = unitsOf(block);
        for (; units > maxUnits; units -= maxUnits, block += unitBytes(maxUnits)) {
            insertNode(block, indexCount - 1);
        }
        int index = sizes.unitsToIndex[units - 1];
        if (sizes.indexToUnits[index] != units) {
            const int rest = units - sizes.indexToUnits[--index];
            insertNode(block + unitBytes(units - rest), rest - 1);
        }
        insertNode(block, index);
    }
}

}  // namespace rar
