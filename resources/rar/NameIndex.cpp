#include "resources/rar/NameIndex.h"

#include "resources/rar/MemberName.h"
#include "resources/rar/RarArchive.h"

namespace rar {

void NameIndex::build(const std::vector<Member>& members) {
    slots.build(
        members.size(), [&members](size_t i) { return matchHash(members[i].name); },
        [&members](size_t a, size_t b) { return namesMatch(members[a].name, members[b].name); });
}

int NameIndex::find(const std::vector<Member>& members, const std::string& name) const {
    return slots.find(matchHash(name), [&](size_t i) { return namesMatch(members[i].name, name); });
}

}  // namespace rar
