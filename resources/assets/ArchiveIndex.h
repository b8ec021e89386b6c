#pragma once

#include <cstddef>
#include <cstdint>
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
class ArchiveIndex {
  public:
    struct Node {
        // Normal, as the member spells it.
        std::string name;
        EntryKind kind;
        // None for a folder no member stands for.
        std::optional<size_t> member;
    };

    ArchiveIndex();

    // Members in archive order; of two spelt the same, the first counts. A member whose name no
    // request could reach (see normalMemberName) is left out.
    void add(std::string_view storedName, EntryKind kind, size_t member);
    // Done adding: sorts what lookups choose from.
    void finish();

    // The node a normal name stands for; null when no member or folder has it. "" is the root.
    const Node* find(std::string_view name) const;
    // The nodes directly in the folder dir, each folded name once; none when there is no such
    // folder.
    std::optional<std::vector<const Node*>> children(std::string_view dir) const;

  private:
    // The nodes of names that fold alike.
    struct Group {
        // In byte order once finished.
        std::vector<uint32_t> spellings;
        // The groups directly inside the folder of this name, each once.
        std::vector<uint32_t> children;
    };

    void nodeFor(std::string name, EntryKind kind, std::optional<size_t> member);
    void addFolders(const std::string& name);
    // The node spelt so, or -1.
    int spelt(std::string_view name) const;
    // The group of the names that fold as name does, or -1; the root's for "".
    int groupOf(std::string_view name) const;

    std::vector<Node> nodes;
    // Group 0 is the root folder's, which no node stands for.
    std::vector<Group> groups;
    // Each spelling once, by node.
    NameSlots bySpelling;
    // Each folded name once, by group, found through its first spelling.
    NameSlots byFolded;
};

}  // namespace embers::assets
