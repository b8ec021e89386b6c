#include "resources/assets/ArchiveIndex.h"

#include <algorithm>
#include <utility>

#include "resources/AsciiCase.h"
#include "resources/NameHash.h"
#include "resources/assets/AssetName.h"

namespace embers::assets {

namespace {

const ArchiveIndex::Node root{"", std::nullopt, 0, EntryKind::directory};

uint32_t spellingHash(std::string_view name) {
    return static_cast<uint32_t>(nameHash(name));
}

uint32_t foldedHash(std::string_view name) {
    return static_cast<uint32_t>(foldedNameHash(name, asciiLower));
}

bool foldAlike(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// The items first to count - 1 by the bucket each is in, in their order within each: a counting
// sort, so that no bucket needs a vector of its own.
template <typename BucketOf>
void sortIntoBuckets(std::vector<uint32_t>& start, std::vector<uint32_t>& order, size_t buckets,
                     size_t first, size_t count, BucketOf bucketOf) {
    start.assign(buckets + 1, 0);
    for (size_t item = first; item < count; ++item) {
        ++start[bucketOf(item) + 1];
    }
    for (size_t bucket = 0; bucket < buckets; ++bucket) {
        start[bucket + 1] += start[bucket];
    }
    order.resize(count - first);
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    for (size_t item = first; item < count; ++item) {
        order[next[bucketOf(item)]++] = static_cast<uint32_t>(item);
    }
}

}  // namespace

ArchiveIndex::ArchiveIndex()
    : groups(1, Group{0, 0, 0}), recentFolders(size_t{1} << recentFolderBits) {
    // The root holds the names of no folder.
    rememberFolder("", 0);
}

// Appended within a block's capacity, which never grows: the block's bytes stay where they are.
std::string_view ArchiveIndex::keep(std::string_view name) {
    constexpr size_t blockBytes = size_t{64} << 10;
    if (ownNames.empty() || ownNames.back().capacity() - ownNames.back().size() < name.size()) {
        ownNames.emplace_back().reserve(std::max(blockBytes, name.size()));
    }
    std::string& block = ownNames.back();
    const size_t at = block.size();
    block += name;
    return std::string_view(block).substr(at);
}

void ArchiveIndex::reserve(size_t members) {
    nodes.reserve(members);
    groups.reserve(members + 1);
    byFolded.reserve(members);
}

void ArchiveIndex::add(std::string_view storedName, EntryKind kind, size_t member) {
    std::string_view name = storedName;
    if (!isNormalMemberName(storedName)) {
        if (!normalMemberName(storedName, normalising) || normalising.empty()) {
            return;
        }
        name = keep(normalising);
    }
    const std::string_view folder = parentOf(name);
    std::optional<uint32_t> parent = recentGroup(folder);
    if (!parent) {
        parent = addFolders(name);
        rememberFolder(folder, *parent);
    }
    const int known = nodeFor(name, kind, member, *parent);
    if (known < 0) {
        return;
    }
    // A folder its members implied before its own entry came takes that entry's details.
    Node& node = nodes[static_cast<size_t>(known)];
    if (!node.member && node.kind == EntryKind::directory && kind == EntryKind::directory) {
        node.member = member;
    }
}

void ArchiveIndex::finish() {
    sortSpellings();
    sortChildren();
    // Only adding looks there.
    recentFolders = std::vector<RecentFolder>();
    normalising = std::string();
}

const ArchiveIndex::Node* ArchiveIndex::find(std::string_view name) const {
    if (name.empty()) {
        return &root;
    }
    const int group = groupOf(name);
    if (group < 0) {
        return nullptr;
    }
    // The spelling asked for wins, else the first in byte order: found by its spelling, not by
    // a walk of every spelling of the name, which an archive may hold thousands of.
    const Group& named = groups[static_cast<size_t>(group)];
    const int exact = speltIn(named, name);
    return &nodes[exact >= 0 ? static_cast<size_t>(exact) : named.first];
}

std::optional<std::vector<const ArchiveIndex::Node*>> ArchiveIndex::children(
    std::string_view dir) const {
    const int folder = listedGroup(dir);
    if (folder < 0) {
        return std::nullopt;
    }
    const auto begin = childrenOf.order.begin() + childrenOf.start[static_cast<size_t>(folder)];
    const auto end = childrenOf.order.begin() + childrenOf.start[static_cast<size_t>(folder) + 1];
    std::vector<const Node*> found;
    found.reserve(static_cast<size_t>(end - begin));
    for (auto child = begin; child != end; ++child) {
        found.push_back(&nodes[groups[*child].first]);
    }
    return found;
}

std::optional<bool> ArchiveIndex::walk(std::string_view dir,
                                       const std::function<bool(const Node&)>& visit) const {
    const int top = listedGroup(dir);
    if (top < 0) {
        return std::nullopt;
    }
    // The folders being walked, outermost first, each with where its next child is: a loop, not
    // a call a folder, so that no depth of folders runs out of stack.
    struct Walking {
        uint32_t group;
        uint32_t next;
    };
    std::vector<Walking> walking{
        {static_cast<uint32_t>(top), childrenOf.start[static_cast<size_t>(top)]}};
    while (!walking.empty()) {
        Walking& at = walking.back();
        if (at.next == childrenOf.start[at.group + 1]) {
            walking.pop_back();
            continue;
        }
        const Node& node = nodes[groups[childrenOf.order[at.next++]].first];
        if (!visit(node)) {
            return false;
        }
        if (node.kind == EntryKind::directory) {
            walking.push_back({node.group, childrenOf.start[node.group]});
        }
    }
    return true;
}

int ArchiveIndex::nodeFor(std::string_view name, EntryKind kind, std::optional<size_t> member,
                          uint32_t parent) {
    const size_t id = nodes.size();
    const int known = byFolded.insert(foldedHash(name), groups.size(), [this, name](size_t g) {
        return foldAlike(nodes[groups[g].first].name, name);
    });
    if (known < 0) {
        groups.push_back({static_cast<uint32_t>(id), parent, 1});
        nodes.push_back({name, member, static_cast<uint32_t>(groups.size() - 1), kind});
        return -1;
    }
    Group& group = groups[static_cast<size_t>(known)];
    const auto isName = [this, name](size_t i) { return nodes[i].name == name; };
    if (group.spellings == 1) {
        if (isName(group.first)) {
            return static_cast<int>(group.first);
        }
        // A second spelling: from now on the group's spellings are told apart by their own.
        const std::string_view firstName = nodes[group.first].name;
        bySpelling.insert(spellingHash(firstName), group.first, [](size_t) { return false; });
    }
    const int same = bySpelling.insert(spellingHash(name), id, isName);
    if (same >= 0) {
        return same;
    }
    ++group.spellings;
    nodes.push_back({name, member, static_cast<uint32_t>(known), kind});
    return -1;
}

// Every name comes with the folders above it, so a folder already known has all of its own: the
// walk up from the deepest stops there, and a deep name costs its length, not its length times
// its depth.
uint32_t ArchiveIndex::addFolders(std::string_view name) {
    std::vector<size_t> unknown;
    uint32_t parent = 0;
    for (size_t slash = name.rfind('/'); slash != std::string_view::npos && slash > 0;
         slash = name.rfind('/', slash - 1)) {
        const int known = spelt(name.substr(0, slash));
        if (known >= 0) {
            parent = nodes[static_cast<size_t>(known)].group;
            break;
        }
        unknown.push_back(slash);
    }
    for (auto slash = unknown.rbegin(); slash != unknown.rend(); ++slash) {
        nodeFor(name.substr(0, *slash), EntryKind::directory, std::nullopt, parent);
        parent = nodes.back().group;
    }
    return parent;
}

int ArchiveIndex::spelt(std::string_view name) const {
    const int group = groupOf(name);
    return group < 0 ? -1 : speltIn(groups[static_cast<size_t>(group)], name);
}

int ArchiveIndex::speltIn(const Group& group, std::string_view name) const {
    if (group.spellings == 1) {
        return nodes[group.first].name == name ? static_cast<int>(group.first) : -1;
    }
    return bySpelling.find(spellingHash(name),
                           [this, name](size_t i) { return nodes[i].name == name; });
}

int ArchiveIndex::groupOf(std::string_view name) const {
    if (name.empty()) {
        return 0;
    }
    return byFolded.find(foldedHash(name), [this, name](size_t g) {
        return foldAlike(nodes[groups[g].first].name, name);
    });
}

int ArchiveIndex::listedGroup(std::string_view dir) const {
    const Node* folder = find(dir);
    if (folder == nullptr) {
        return -1;
    }
    const uint32_t group = folder->group;
    if (childrenOf.start[group] == childrenOf.start[group + 1] &&
        folder->kind != EntryKind::directory) {
        // A file has nothing inside; an empty folder has nothing either, but is one.
        return -1;
    }
    return static_cast<int>(group);
}

namespace {

// Up to eight of the last bytes, where the folders of one archive mostly differ, mixed by a
// multiplication whose top bits pick the slot.
size_t recentSlotOf(std::string_view folder, int slotBits) {
    uint64_t last = folder.size();
    const size_t taken = std::min<size_t>(folder.size(), 8);
    for (size_t i = folder.size() - taken; i < folder.size(); ++i) {
        last = (last << 8) ^ static_cast<unsigned char>(folder[i]);
    }
    return static_cast<size_t>((last * 0x9E3779B97F4A7C15u) >> (64 - slotBits));
}

}  // namespace

std::optional<uint32_t> ArchiveIndex::recentGroup(std::string_view folder) const {
    const RecentFolder& recent = recentFolders[recentSlotOf(folder, recentFolderBits)];
    if (recent.name.data() == nullptr || recent.name != folder) {
        return std::nullopt;
    }
    return recent.group;
}

void ArchiveIndex::rememberFolder(std::string_view folder, uint32_t group) {
    recentFolders[recentSlotOf(folder, recentFolderBits)] = RecentFolder{folder, group};
}

// Only the names of more than one spelling have a first to choose; most have one.
void ArchiveIndex::sortSpellings() {
    std::vector<uint32_t> spelledAlike;
    for (size_t node = 0; node < nodes.size(); ++node) {
        if (groups[nodes[node].group].spellings > 1) {
            spelledAlike.push_back(static_cast<uint32_t>(node));
        }
    }
    std::sort(spelledAlike.begin(), spelledAlike.end(), [this](uint32_t a, uint32_t b) {
        return nodes[a].group != nodes[b].group ? nodes[a].group < nodes[b].group
                                                : nodes[a].name < nodes[b].name;
    });
    for (size_t at = 0; at < spelledAlike.size(); ++at) {
        const uint32_t group = nodes[spelledAlike[at]].group;
        if (at == 0 || nodes[spelledAlike[at - 1]].group != group) {
            groups[group].first = spelledAlike[at];
        }
    }
}

// Most archives store each folder's names in order already, and then nothing is sorted.
void ArchiveIndex::sortChildren() {
    sortIntoBuckets(childrenOf.start, childrenOf.order, groups.size(), 1, groups.size(),
                    [this](size_t group) { return groups[group].parent; });
    const auto byName = [this](uint32_t a, uint32_t b) {
        return nodes[groups[a].first].name < nodes[groups[b].first].name;
    };
    for (size_t group = 0; group < groups.size(); ++group) {
        const auto begin = childrenOf.order.begin() + childrenOf.start[group];
        const auto end = childrenOf.order.begin() + childrenOf.start[group + 1];
        if (!std::is_sorted(begin, end, byName)) {
            std::sort(begin, end, byName);
        }
    }
}

}  // namespace embers::assets
