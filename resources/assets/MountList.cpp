#include "resources/assets/MountList.h"

#include <algorithm>
#include <map>

#include "resources/assets/AssetName.h"

namespace embers::assets {

namespace {

// The name as inside the mount, when the name lies at or below its mount point.
std::optional<std::string> insideMount(const MountRecord& record, const std::string& name,
                                       const std::string& folded) {
    if (record.point.empty()) {
        return name;
    }
    if (folded == record.foldedPoint) {
        return std::string();
    }
    if (isInside(folded, record.foldedPoint)) {
        return name.substr(record.point.size() + 1);
    }
    return std::nullopt;
}

// Does the mount point lie below the folder: a folder no mount holds but which leads to one.
bool leadsToMountPoint(const MountRecord& record, const std::string& foldedDir) {
    return isInside(record.foldedPoint, foldedDir);
}

EntryInfo impliedFolder(const MountRecord& record, std::string name) {
    EntryInfo folder;
    folder.name = std::move(name);
    folder.kind = EntryKind::directory;
    folder.mount = record.handle;
    folder.mountKind = record.mount->kind();
    return folder;
}

EntryInfo infoOf(const MountRecord& record, const MountEntry& entry, std::string name) {
    EntryInfo info;
    info.name = std::move(name);
    info.kind = entry.kind;
    info.size = entry.size;
    info.mount = record.handle;
    info.mountKind = record.mount->kind();
    info.packedSize = entry.packedSize;
    info.method = entry.method;
    info.checksum = entry.checksum;
    info.modified = entry.modified;
    return info;
}

}  // namespace

Result<std::optional<Answer>> findIn(const MountList& mounts, const std::string& name) {
    const std::string folded = foldedName(name);
    for (const MountRecord& record : mounts) {
        if (const std::optional<std::string> inside = insideMount(record, name, folded)) {
            Lookup found = record.mount->find(*inside);
            if (!found) {
                return found.error();
            }
            if (found.value()) {
                std::string fullName = joinName(record.point, found.value()->name);
                return std::optional<Answer>(
                    Answer{&record, std::move(*found.value()), std::move(fullName)});
            }
        } else if (leadsToMountPoint(record, folded)) {
            MountEntry folder;
            folder.kind = EntryKind::directory;
            folder.leadsTo = EntryKind::directory;
            return std::optional<Answer>(
                Answer{&record, std::move(folder), record.point.substr(0, name.size())});
        }
    }
    return std::optional<Answer>();
}

Result<std::vector<EntryInfo>> listIn(const MountList& mounts, const std::string& dir) {
    const std::string folded = foldedName(dir);
    std::map<std::string, EntryInfo> merged;
    bool isFolder = false;
    for (const MountRecord& record : mounts) {
        if (const std::optional<std::string> inside = insideMount(record, dir, folded)) {
            const std::optional<std::vector<MountEntry>> entries = record.mount->list(*inside);
            isFolder = isFolder || entries.has_value();
            for (const MountEntry& entry : entries ? *entries : std::vector<MountEntry>()) {
                std::string name = joinName(record.point, entry.name);
                merged.emplace(foldedName(name), infoOf(record, entry, name));
            }
        } else if (leadsToMountPoint(record, folded)) {
            isFolder = true;
            const size_t end = record.point.find('/', dir.empty() ? 0 : dir.size() + 1);
            std::string name = record.point.substr(0, end);
            merged.emplace(foldedName(name), impliedFolder(record, name));
        }
    }
    if (!isFolder && !dir.empty()) {
        Result<std::optional<Answer>> found = findIn(mounts, dir);
        if (!found) {
            return found.error();
        }
        return found.value() ? Error{ErrorCode::invalidArgument, dir + ": is not a folder"}
                             : Error{ErrorCode::notFound, dir + ": no such folder in the mounts"};
    }
    std::vector<EntryInfo> entries;
    entries.reserve(merged.size());
    for (auto& [key, info] : merged) {
        entries.push_back(std::move(info));
    }
    std::sort(entries.begin(), entries.end(),
              [](const EntryInfo& a, const EntryInfo& b) { return a.name < b.name; });
    return entries;
}

EntryInfo infoOf(const Answer& answer) {
    return infoOf(*answer.record, answer.entry, answer.name);
}

}  // namespace embers::assets
