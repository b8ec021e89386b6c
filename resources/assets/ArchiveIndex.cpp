#include "resources/assets/ArchiveIndex.h"

#include <algorithm>
#include <utility>

#include "resources/AsciiCase.h"
#include "resources/NameHash.h"
#include "resources/assets/AssetName.h"

namespace embers::assets {

namespace {

const ArchiveIndex::Node root{"", EntryKind::directory, std::nullopt};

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

}  // namespace

ArchiveIndex::ArchiveIndex() : groups(1) {}

void ArchiveIndex::add(std::string_view storedName, EntryKind kind, size_t member) {
    std::optional<std::string> name = normalMemberName(storedName);
    if (!name || name->empty()) {
        return;
    }
    addFolders(*name);
    const int known = spelt(*name);
    if (known < 0) {
        nodeFor(std::move(*name), kind, member);
        return;
    }
    // A folder its members implied before its own entry came takes that entry's details.
    Node& node = nodes[static_cast<size_t>(known)];
    if (!node.member && node.kind == EntryKind::directory && kind == EntryKind::directory) {
        node.member = member;
    }
}

void ArchiveIndex::finish() {
    for (Group& group : groups) {
        std::sort(group.spellings.begin(), group.spellings.end(),
                  [this](uint32_t a, uint32_t b) { return nodes[a].name < nodes[b].name; });
    }
}

const ArchiveIndex::Node* ArchiveIndex::find(std::string_view name) const {
    if (name.empty()) {
        return &root;
    }
    // The spelling asked for wins, else the first in byte order: found by its spelling, not by
    // a walk of every spelling of the name, which an archive may hold thousands of.
    const int exact = spelt(name);
    if (exact >= 0) {
        return &nodes[static_cast<size_t>(exact)];
    }
    const int group = groupOf(name);
    return group < 0 ? nullptr : &nodes[groups[static_cast<size_t>(group)].spellings.front()];
}

std::optional<std::vector<const ArchiveIndex::Node*>> ArchiveIndex::children(
    std::string_view dir) const {
    const Node* folder = find(dir);
    if (folder == nullptr) {
        return std::nullopt;
    }
    const std::vector<uint32_t>& inside = groups[static_cast<size_t>(groupOf(dir))].children;
    if (inside.empty() && folder->kind != EntryKind::directory) {
        // A file has nothing inside; an empty folder has nothing either, but is one.
        return std::nullopt;
    }
    std::vector<const Node*> found;
    found.reserve(inside.size());
    for (const uint32_t child : inside) {
        // Listing asks for no spelling: the first in byte order stands for the name.
        found.push_back(&nodes[groups[child].spellings.front()]);
    }
    return found;
}

void ArchiveIndex::nodeFor(std::string name, EntryKind kind, std::optional<size_t> member) {
    const auto id = static_cast<uint32_t>(nodes.size());
    nodes.push_back({std::move(name), kind, member});
    const std::string& added = nodes.back().name;
    bySpelling.insert(spellingHash(added), id, [](size_t) { return false; });
    const int known = byFolded.insert(foldedHash(added), groups.size(), [this, &added](size_t g) {
        return foldAlike(nodes[groups[g].spellings.front()].name, added);
    });
    if (known >= 0) {
        groups[static_cast<size_t>(known)].spellings.push_back(id);
        return;
    }
    // The folder above is known already: its group gets the new one.
    const int parent = groupOf(parentOf(added));
    groups.push_back(Group{{id}, {}});
    groups[static_cast<size_t>(parent)].children.push_back(
        static_cast<uint32_t>(groups.size() - 1));
}

// Every name comes with the folders above it, so a folder already known has all of its own: the
// walk up from the deepest stops there, and a deep name costs its length, not its length times
// its depth.
void ArchiveIndex::addFolders(const std::string& name) {
    std::vector<size_t> unknown;
    for (size_t slash = name.rfind('/'); slash != std::string::npos && slash > 0;
         slash = name.rfind('/', slash - 1)) {
        if (spelt(std::string_view(name).substr(0, slash)) >= 0) {
            break;
        }
        unknown.push_back(slash);
    }
    for (auto slash = unknown.rbegin(); slash != unknown.rend(); ++slash) {
        nodeFor(name.substr(0, *slash), EntryKind::directory, std::nullopt);
    }
}

int ArchiveIndex::spelt(std::string_view name) const {
    return bySpelling.find(spellingHash(name),
                           [this, name](size_t i) { return nodes[i].name == name; });
}

int ArchiveIndex::groupOf(std::string_view name) const {
    if (name.empty()) {
        return 0;
    }
    return byFolded.find(foldedHash(name), [this, name](size_t g) {
        return foldAlike(nodes[groups[g].spellings.front()].name, name);
    });
}

}  // namespace embers::assets
