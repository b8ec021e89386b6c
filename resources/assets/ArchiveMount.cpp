/*
 * Turns the nodes of an ArchiveIndex into the entries a mount hands out. A single lookup, a
 * listing and a walk all go through fill, which takes a member's details from the kind's own
 * factsOf and makes up plain folder details for a node without a member. Links are followed there
 * too, so an entry already tells what its link leads to, or carries the reason it cannot in
 * refused. The index must be filled and finished first, as these methods only read it.
 */
#include "resources/assets/ArchiveMount.h"

#include <utility>

#include "resources/assets/AssetName.h"

namespace embers::assets {

namespace {

// Links to links are followed this many times at most: a loop ends there.
constexpr int longestLinkChain = 8;

}  // namespace

Lookup ArchiveMount::find(const std::string& name) const {
    const ArchiveIndex::Node* node = index.find(name);
    if (node == nullptr) {
        return std::optional<MountEntry>();
    }
    return std::optional<MountEntry>(entryOf(*node));
}

std::optional<std::vector<MountEntry>> ArchiveMount::list(const std::string& dir) const {
    const auto nodes = index.children(dir);
    if (!nodes) {
        return std::nullopt;
    }
    std::vector<MountEntry> entries;
    entries.reserve(nodes->size());
    for (const ArchiveIndex::Node* node : *nodes) {
        entries.push_back(entryOf(*node));
    }
    return entries;
}

std::optional<bool> ArchiveMount::walk(const std::string& dir, const EntryVisit& visit) const {
    // One entry serves the whole walk and is overwritten for the next node, so visit must copy
    // what it wants to keep. The index descends by a node's own kind: a link to a folder is
    // visited but not entered.
    MountEntry entry;
    return index.walk(dir, [this, &entry, &visit](const ArchiveIndex::Node& node) {
        fill(node, entry);
        return visit(entry);
    });
}

std::string ArchiveMount::shown(size_t member) const {
    return shownName + ": " + storedName(member);
}

void ArchiveMount::describe(size_t member, std::string_view name, MountEntry& described) const {
    MemberFacts facts = factsOf(member);
    described.name.assign(name);
    described.kind = facts.kind;
    described.leadsTo = facts.kind;
    // Folders hold no bytes, whatever their headers say.
    described.size = facts.kind == EntryKind::directory ? 0 : facts.size;
    described.packedSize = facts.packedSize;
    described.method = std::move(facts.method);
    described.checksum = facts.checksum;
    described.modified = facts.modified;
    described.member = member;
    described.path.clear();
    described.refused.reset();
}

void ArchiveMount::fill(const ArchiveIndex::Node& node, MountEntry& entry) const {
    if (node.member) {
        describe(*node.member, node.name, entry);
        if (entry.kind == EntryKind::link) {
            follow(entry);
        }
        return;
    }
    entry.name.assign(node.name);
    entry.kind = EntryKind::directory;
    entry.leadsTo = EntryKind::directory;
    entry.size = 0;
    entry.packedSize.reset();
    entry.method.clear();
    entry.checksum = ChecksumKind::none;
    entry.modified.reset();
    // Also the number a first member would have, so kind or leadsTo has to be looked at before
    // member.
    entry.member = 0;
    entry.path.clear();
    entry.refused.reset();
}

MountEntry ArchiveMount::entryOf(const ArchiveIndex::Node& node) const {
    MountEntry entry;
    fill(node, entry);
    return entry;
}

// On success the link keeps its own name, kind, packed size and checksum, and only leadsTo, size
// and member become the target's. When refused, those three stay the link's own.
void ArchiveMount::follow(MountEntry& link) const {
    const std::string linkShown = shown(link.member);
    MountEntry at = link;
    for (int hop = 0; hop < longestLinkChain && at.kind == EntryKind::link; ++hop) {
        Result<std::string> target = linkTarget(at.member);
        if (!target) {
            link.refused = target.error();
            return;
        }
        // Resolved against the name of the link reached so far, not the first one's.
        const std::optional<std::string> resolved = resolveLink(at.name, *target);
        if (!resolved) {
            link.refused =
                Error{ErrorCode::io,
                      linkShown + " is a link leading out of the archive (to " + *target + ")"};
            return;
        }
        const ArchiveIndex::Node* node = index.find(*resolved);
        if (node == nullptr) {
            link.refused = Error{ErrorCode::notFound, linkShown + " is a link to " + *resolved +
                                                          ", which the archive does not hold"};
            return;
        }
        // Not fill, which would follow a link in turn and recurse without end on a loop; here each
        // further link costs one hop.
        if (node->member) {
            describe(*node->member, node->name, at);
        } else {
            fill(*node, at);
        }
    }
    // Eight links ending in a file pass, as the eighth hop reaches the file; with nine, or a link
    // to itself, a link is still left here.
    if (at.kind == EntryKind::link) {
        link.refused =
            Error{ErrorCode::io, linkShown + " is one of a chain of links too long to follow"};
        return;
    }
    link.leadsTo = at.kind;
    link.size = at.size;
    link.member = at.member;
}

}  // namespace embers::assets
