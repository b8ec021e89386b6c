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
    const auto found = byFolded.find(foldedName(name));
    return found == byFolded.end() ? nullptr : chosen(found->second, name);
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

void ArchiveIndex::addFolders(const std::string& name) {
    for (size_t slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
        std::string folder = name.substr(0, slash);
        if (bySpelling.find(folder) == bySpelling.end()) {
            nodeFor(folder, EntryKind::directory, std::nullopt);
        }
    }
}

const ArchiveIndex::Node* ArchiveIndex::chosen(const std::vector<uint32_t>& spellings,
                                               std::string_view request) const {
    std::vector<std::string_view> names;
    names.reserve(spellings.size());
    for (const uint32_t id : spellings) {
        names.push_back(nodes[id].name);
    }
    return &nodes[spellings[chooseSpelling(names, request)]];
}

}  // namespace embers::assets
