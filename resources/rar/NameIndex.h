#pragma once

#include <string>
#include <vector>

#include "resources/NameSlots.h"

namespace rar {

struct Member;

// The members of an archive by the match keys of their names (ASCII upper-cased, "/" and "\"
// alike), hashed with the keyed matchHash. The first member of each key is the one found, as a
// scan in archive order would.
class NameIndex {
  public:
    void build(const std::vector<Member>& members);

    // The index of the first member whose name matches, or -1.
    int find(const std::vector<Member>& members, const std::string& name) const;

  private:
    NameSlots slots;
};

}  // namespace rar
