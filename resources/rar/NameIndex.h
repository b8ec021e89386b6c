#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rar {

struct Member;

// The members of an archive by name, for lookups whose cost does not grow with the archive: an
// open-addressed table of the hashes of the names' match keys (ASCII upper-cased, "/" and "\"
// alike). The hash is keyed (matchHash), so no choice of names crowds one run of slots and makes
// building or probing walk it. The first member of each key is the one found, as a scan in
// archive order would.
class NameIndex {
  public:
    void build(const std::vector<Member>& members);

    // The index of the first member whose name matches, or -1.
    int find(const std::vector<Member>& members, const std::string& name) const;

  private:
    struct Slot {
        uint32_t hash;
        // -1 marks an empty slot.
        int32_t index;
    };

    std::vector<Slot> slots;
};

}  // namespace rar
