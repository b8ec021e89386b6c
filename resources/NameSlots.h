#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Entries by name, for lookups whose cost does not grow with the number of entries: an
// open-addressed table, at most half full, of each name's hash and its first entry, probed
// linearly. It holds no names: the caller tells whether an entry has a name, so the table costs
// eight bytes a slot and no allocation a name. The hashes must be keyed (nameHash): with an
// unkeyed one an archive can choose names that all crowd one run of slots, and adding or finding
// a name then walks them all. Entries are numbered from 0, below 2^31.
class NameSlots {
  public:
    // Room for count entries before the table grows.
    void reserve(size_t count) {
        if (count * 2 > slots.size()) {
            rehash(count * 2);
        }
    }

    // Adds entry, whose name hashes to hash, unless an entry of that name is there already
    // (isName(i) tells whether entry i has it): then that earlier entry, else -1.
    template <typename IsName>
    int insert(uint32_t hash, size_t entry, IsName isName) {
        reserve(used + 1);
        const size_t mask = slots.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = slots[at];
            if (slot.entry < 0) {
                slot = Slot{hash, static_cast<int32_t>(entry)};
                ++used;
                return -1;
            }
            if (slot.hash == hash && isName(static_cast<size_t>(slot.entry))) {
                return slot.entry;
            }
        }
    }

    // The entry of the name whose hash is hash, isName(i) telling whether entry i has that name;
    // -1 when none has.
    template <typename IsName>
    int find(uint32_t hash, IsName isName) const {
        if (slots.empty()) {
            return -1;
        }
        const size_t mask = slots.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot& slot = slots[at];
            if (slot.entry < 0) {
                return -1;
            }
            if (slot.hash == hash && isName(static_cast<size_t>(slot.entry))) {
                return slot.entry;
            }
        }
    }

  private:
    struct Slot {
        uint32_t hash;
        // -1 marks an empty slot.
        int32_t entry;
    };

    // A power of two of at least count slots, the entries placed again by the hashes they keep.
    void rehash(size_t count) {
        size_t size = 16;
        while (size < count) {
            size *= 2;
        }
        std::vector<Slot> old(size, Slot{0, -1});
        old.swap(slots);
        for (const Slot& slot : old) {
            if (slot.entry >= 0) {
                size_t at = slot.hash & (size - 1);
                while (slots[at].entry >= 0) {
                    at = (at + 1) & (size - 1);
                }
                slots[at] = slot;
            }
        }
    }

    std::vector<Slot> slots;
    size_t used = 0;
};
