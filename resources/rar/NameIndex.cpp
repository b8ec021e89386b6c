/*
 * Finds a member's position by name through a hash table: matchHash() leads to candidates and
 * namesMatch() settles them. The table is given positions, not names, so find() needs the same
 * list that build() indexed.
 */
#include "resources/rar/NameIndex.h"

#include "resources/rar/MemberName.h"
#include "resources/rar/RarArchive.h"

namespace rar {

void NameIndex::build(const std::vector<Member>& members) {
    slots.reserve(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        const std::string& name = members[i].name;
        slots.insert(matchHash(name), i,
                     [&members, &name](size_t j) { return namesMatch(members[j].name, name); });
    }
}

int NameIndex::find(const std::vector<Member>& members, const std::string& name) const {
    return slots.find(matchHash(name),
                      [&members, &name](size_t i) { return namesMatch(members[i].name, name); });
}

}  // namespace rar
