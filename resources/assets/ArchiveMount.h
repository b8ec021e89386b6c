#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "resources/assets/ArchiveIndex.h"
#include "resources/assets/Mount.h"

namespace embers::assets {

// What the ZIP and the RAR mount share: names looked up in an ArchiveIndex, folders implied by
// the members' paths, links followed inside the archive. Each kind describes its members and
// reads them.
class ArchiveMount : public Mount {
  public:
    Lookup find(const std::string& name) const override;
    std::optional<std::vector<MountEntry>> list(const std::string& dir) const override;
    // The index's own walk, one entry filled anew for each node.
    std::optional<bool> walk(const std::string& dir, const EntryVisit& visit) const override;

  protected:
    // name is what reasons call the archive.
    explicit ArchiveMount(std::string name) : shownName(std::move(name)) {}

    // The kind's own: fills the index, once, before the mount is used.
    ArchiveIndex& names() { return index; }

    // What each kind knows of a member.
    struct MemberFacts {
        EntryKind kind = EntryKind::file;
        uint64_t size = 0;
        uint64_t packedSize = 0;
        std::string method;
        ChecksumKind checksum = ChecksumKind::none;
        std::optional<int64_t> modified;
    };
    virtual MemberFacts factsOf(size_t member) const = 0;
    // The member's name as the archive stores it.
    virtual const std::string& storedName(size_t member) const = 0;
    // The name a link member points to, as stored.
    virtual Result<std::string> linkTarget(size_t member) const = 0;

    // What reasons call a member: "ARCHIVE: NAME", the name as stored.
    std::string shown(size_t member) const;

  private:
    // A member as an entry of the given name, its link (if it is one) not followed.
    void describe(size_t member, std::string_view name, MountEntry& described) const;
    // Fills every field of entry, whatever it held before: a walk keeps the memory of one.
    void fill(const ArchiveIndex::Node& node, MountEntry& entry) const;
    MountEntry entryOf(const ArchiveIndex::Node& node) const;
    // A link entry given the size, kind and bytes of what it leads to, or the reason it cannot.
    void follow(MountEntry& link) const;

    std::string shownName;
    ArchiveIndex index;
};

}  // namespace embers::assets
