/*
 * Finds archive members by name through a hash table with linear probing. build fills the table,
 * and find must be given the same members in the same order, because the slots hold only hashes
 * and indexes into that vector.
 */
#include "resources/rar/NameIndex.h"

#include <algorithm>
#include <limits>

#include "resources/rar/MemberName.h"
#include "resources/rar/RarArchive.h"

namespace rar {

void NameIndex::build(const std::vector<Member>& members) {
    // At most half full, so a probe ends after a step or two.
    size_t size = 16;
    // Doubling from 16 keeps the size a power of two, so hash & (size - 1) is a valid slot; 20
    // members give 64 slots.
    while (size < members.size() * 2) {
        size *= 2;
    }
    slots.assign(size, Slot{0, -1});
    const size_t count = std::min<size_t>(members.size(), std::numeric_limits<int32_t>::max());
    for (size_t i = 0; i < count; ++i) {
        const uint32_t hash = matchHash(members[i].name);
        size_t at = hash & (size - 1);
        for (;; at = (at + 1) & (size - 1)) {
            const Slot& slot = slots[at];
            if (slot.index < 0) {
                slots[at] = Slot{hash, static_cast<int32_t>(i)};
                break;
            }
            if (slot.hash == hash && namesMatch(members[slot.index].name, members[i].name)) {
                break;
            }
        }
    }
}

int NameIndex::find(const std::vector<Member>& members, const std::string& name) const {
    if (slots.empty()) {
        return -1;
    }
    const size_t mask = slots.size() - 1;
    const uint32_t hash = matchHash(name);
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots[at];
        // Empty slots remain after build, so the probe for a missing name reaches one and the loop
        // ends.
        if (slot.index < 0) {
            return -1;
        }
        if (slot.hash == hash && namesMatch(members[slot.index].name, name)) {
            return slot.index;
        }
    }
}

}  // namespace rar
