#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "embers/Assets.h"
#include "resources/NameSlots.h"

namespace embers::assets {

// The names of an archive's members as a tree of folders, by the name rules of an Assets: the
// folders every member's path implies ("a/b/c.png" makes "a" and "a/b"), and lookups that fold
// ASCII case, the exact spelling winning, else the first in byte order. Both archive mounts use
// it, so a ZIP and a RAR archive holding the same names answer alike. Its tables hash with the
// keyed nameHash and hold numbers, not copies of names: a lookup or an added name costs what its
// own length does, however the archive's names were chosen.
//
// Built once, when the archive is mounted, and only read after: a name is kept once (a view of
// the archive's own when that is normal already, as most are), and each folder's names are
// sorted then, so a listing or a walk gives them without sorting or looking anything up.
class ArchiveIndex {
  public:
    struct Node {
        // Normal, as the member spells it.
        std::string_view name;
        // None for a folder no member stands for.
        std::optional<size_t> member;
        // The names that fold as this one does.
        uint32_t group;
        EntryKind kind;
    };

    ArchiveIndex();
    // Nodes view the index's own copies of names.
    ArchiveIndex(const ArchiveIndex&) = delete;
    ArchiveIndex& operator=(const ArchiveIndex&) = delete;

    // Room for this many members, whose folders may take more: the tables are not grown and
    // copied member by member.
    void reserve(size_t members);
    // Members in archive order; of two spelt the same, the first counts. A member whose name no
    // request could reach (see normalMemberName) is left out. The stored name must stay where it
    // is for as long as the index is used: its nodes view it.
    void add(std::string_view storedName, EntryKind kind, size_t member);
    // Done adding: sorts what lookups choose from and what listings give.
    void finish();

    // The node a normal name stands for; null when no member or folder has it. "" is the root.
    const Node* find(std::string_view name) const;
    // The nodes directly in the folder dir, each folded name once, in byte order; none when there
    // is no such folder.
    std::optional<std::vector<const Node*>> children(std::string_view dir) const;
    // The same nodes and every one below them, a folder's following it, each given to visit
    // until it gives false (then false); none when there is no such folder.
    std::optional<bool> walk(std::string_view dir,
                             const std::function<bool(const Node&)>& visit) const;

  private:
    // The nodes of names that fold alike.
    struct Group {
        // Its first node, until finish; then its first spelling in byte order, which stands
        // for the name in listings.
        uint32_t first;
        uint32_t parent;
        // How many spellings it has: most names have one, and need no entry in bySpelling.
        uint32_t spellings;
    };
    // Items numbered by the group they belong to: group g's lie from start[g] to start[g + 1]
    // of order.
    struct ByGroup {
        std::vector<uint32_t> start;
        std::vector<uint32_t> order;
    };

    // Adds a node spelt name, in the folder of the group parent: -1, or the node spelt so
    // already, which stays as it was.
    int nodeFor(std::string_view name, EntryKind kind, std::optional<size_t> member,
                uint32_t parent);
    // Adds the folders above name that are not known yet; the group of the one it is in.
    uint32_t addFolders(std::string_view name);
    // The node spelt so, or -1.
    int spelt(std::string_view name) const;
    // The node of the group spelt so, or -1.
    int speltIn(const Group& group, std::string_view name) const;
    // The group of the names that fold as name does, or -1; the root's for "".
    int groupOf(std::string_view name) const;
    // The group of a folder the listing of which was asked for, or -1 when it is none.
    int listedGroup(std::string_view dir) const;
    void sortSpellings();
    void sortChildren();

    // A copy of the name that stays where it is for as long as the index does.
    std::string_view keep(std::string_view name);

    // The normal names of members that store theirs otherwise, which nodes view, in blocks of
    // many names; and the one name being made normal.
    std::deque<std::string> ownNames;
    std::string normalising;
    std::vector<Node> nodes;
    // Group 0 is the root folder's, which no node stands for.
    std::vector<Group> groups;
    // The groups directly inside each group's folder in byte order of their first spellings,
    // made by finish.
    ByGroup childrenOf;
    // Each spelling of a name that has more than one, by node: a name of one spelling is told
    // by its folded name alone, and costs one hash.
    NameSlots bySpelling;
    // Each folded name once, by group, found through its first spelling.
    NameSlots byFolded;
    // Folders names were added in lately, and their groups: members mostly come folder by folder,
    // or go round a few folders, and a name in one of those needs no lookup of it. A slot is
    // picked by the folder's last bytes, not by a keyed hash: names chosen to share slots only
    // cost the lookup each would cost without them.
    struct RecentFolder {
        std::string_view name;
        uint32_t group = 0;
    };
    static constexpr int recentFolderBits = 10;
    // The group of folder, when it is among the recent ones.
    std::optional<uint32_t> recentGroup(std::string_view folder) const;
    void rememberFolder(std::string_view folder, uint32_t group);
    std::vector<RecentFolder> recentFolders;
};

}  // namespace embers::assets
