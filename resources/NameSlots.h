#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// Entries by name, for lookups whose cost does not grow with the number of entries: an
// open-addressed table, at most half full, of each name's hash and its first entry, probed
// linearly. It holds no names: the caller tells whether an entry has a name, so the table costs
// eight bytes a slot and no allocation a name. The hashes must be keyed (nameHash): with an
// unkeyed one an archive can choose names that all crowd one run of slots, and building or
// probing then walks it all.
class NameSlots {
  public:
    // Entries 0 to count - 1: hashOf(i) is the hash of entry i's name, sameName(i, j) whether
    // entries i and j have one name. Of the entries of a name, the first is the one kept.
    template <typename HashOf, typename SameName>
    void build(size_t count, HashOf hashOf, SameName sameName) {
        size_t size = 16;
        while (size < count * 2) {
            size *= 2;
        }
        slots.assign(size, Slot{0, -1});
        const size_t indexed = std::min<size_t>(count, std::numeric_limits<int32_t>::max());
        for (size_t i = 0; i < indexed; ++i) {
            const uint32_t hash = hashOf(i);
            for (size_t at = hash & (size - 1);; at = (at + 1) & (size - 1)) {
                const Slot& slot = slots[at];
                if (slot.entry < 0) {
                    slots[at] = Slot{hash, static_cast<int32_t>(i)};
                    break;
                }
                if (slot.hash == hash && sameName(static_cast<size_t>(slot.entry), i)) {
                    break;
                }
            }
        }
    }

    // The first entry of the name whose hash is hash, isName(i) telling whether entry i has that
    // name; -1 when none has.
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

    std::vector<Slot> slots;
};
