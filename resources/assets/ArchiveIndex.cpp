#include "resources/assets/ArchiveIndex.h"

#include <algorithm>

#include "resources/assets/AssetName.h"

namespace embers::assets {

namespace {

const ArchiveIndex::Node root{"", EntryKind::directory, std::nullopt};

}  // namespace

void ArchiveIndex::add(std::string_view storedName, EntryKind kind, size_t member) {
    const std::optional<std::string> name = normalMemberName(storedName);
    if (!name || name->empty()) {
        return;
    }
    addFolders(*name);
    const auto known = bySpelling.find(*name);
    if (known == bySpelling.end()) {
        nodeFor(*name, kind, member);
        return;
    }
    // A folder its members implied before its own entry came takes that entry's details.
    Node& node = nodes[known->second];
    if (!node.member && node.kind == EntryKind::directory && kind == EntryKind::directory) {
        node.member = member;
    }
}

void ArchiveIndex::finish() {
    for (auto& [folded, spellings] : byFolded) {
        std::sort(spellings.begin(), spellings.end(),
                  [this](uint32_t a, uint32_t b) { return nodes[a].name < nodes[b].name; });
    }
}

const ArchiveIndex::Node* ArchiveIndex::find(std::string_view name) const {
    if (name.empty()) {
        return &root;
    }
    // The spelling asked for wins, else the first in byte order: found by its spelling, not by
    // a walk of every spelling of the name, which an archive may hold thousands of.
    const auto exact = bySpelling.find(std::string(name));
    if (exact != bySpelling.end()) {
        return &nodes[exact->second];
    }
    const auto found = byFolded.find(foldedName(name));
    return found == byFolded.end() ? nullptr : &nodes[found->second.front()];
}

std::optional<std::vector<const ArchiveIndex::Node*>> ArchiveIndex::children(
    std::string_view dir) const {
    const Node* folder = find(dir);
    if (folder == nullptr) {
        return std::nullopt;
    }
    const auto inside = childrenOf.find(foldedName(dir));
    if (inside == childrenOf.end()) {
        // A file has nothing inside; an empty folder has nothing either, but is one.
        return folder->kind == EntryKind::directory
                   ? std::optional<std::vector<const Node*>>(std::vector<const Node*>())
                   : std::nullopt;
    }
    std::vector<const Node*> found;
    found.reserve(inside->second.size());
    for (const std::string& child : inside->second) {
        // Listing asks for no spelling: the first in byte order stands for the name.
        found.push_back(&nodes[byFolded.at(child).front()]);
    }
    return found;
}

uint32_t ArchiveIndex::nodeFor(const std::string& name, EntryKind kind,
                               std::optional<size_t> member) {
    const auto id = static_cast<uint32_t>(nodes.size());
    nodes.push_back({name, kind, member});
    bySpelling.emplace(name, id);
    std::string folded = foldedName(name);
    std::vector<uint32_t>& spellings = byFolded[folded];
    spellings.push_back(id);
    if (spellings.size() == 1) {
        childrenOf[foldedName(parentOf(name))].push_back(std::move(folded));
    }
    return id;
}

// Every name comes with the folders above it, so a folder already known has all of its own: the
// walk up from the deepest stops there, and a deep name costs its length, not its length times
// its depth.
void ArchiveIndex::addFolders(const std::string& name) {
    std::vector<size_t> unknown;
    for (size_t slash = name.rfind('/'); slash != std::string::npos && slash > 0;
         slash = name.rfind('/', slash - 1)) {
        if (bySpelling.find(name.substr(0, slash)) != bySpelling.end()) {
            break;
        }
        unknown.push_back(slash);
    }
    for (auto slash = unknown.rbegin(); slash != unknown.rend(); ++slash) {
        nodeFor(name.substr(0, *slash), EntryKind::directory, std::nullopt);
    }
}

}  // namespace embers::assets
