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

// Every field but the name, whatever info held before.
void fillDetails(const MountRecord& record, const MountEntry& entry, EntryInfo& info) {
    info.kind = entry.kind;
    info.size = entry.size;
    info.mount = record.handle;
    info.mountKind = record.mount->kind();
    info.packedSize = entry.packedSize;
    info.method = entry.method;
    info.checksum = entry.checksum;
    info.modified = entry.modified;
}

EntryInfo infoOf(const MountRecord& record, const MountEntry& entry, std::string name) {
    EntryInfo info;
    info.name = std::move(name);
    fillDetails(record, entry, info);
    return info;
}

// The one mount a folder's names can come from, when only one mount lies at or above it and none
// below it: a walk of the folder is that mount's own. A mount unrelated to a folder is unrelated
// to every folder inside it too, so the walk needs no other.
const MountRecord* soleMountOf(const MountList& mounts, const std::string& dir,
                               const std::string& folded) {
    const MountRecord* sole = nullptr;
    for (const MountRecord& record : mounts) {
        const bool inside = insideMount(record, dir, folded).has_value();
        if (!inside && !leadsToMountPoint(record, folded)) {
            continue;
        }
        if (sole != nullptr || !inside) {
            return nullptr;
        }
        sole = &record;
    }
    return sole;
}

Error notAFolder(const MountList& mounts, const std::string& dir) {
    Result<std::optional<Answer>> found = findIn(mounts, dir);
    if (!found) {
        return found.error();
    }
    return found.value() ? Error{ErrorCode::invalidArgument, dir + ": is not a folder"}
                         : Error{ErrorCode::notFound, dir + ": no such folder in the mounts"};
}

// The walk of a folder through its sole mount, one entry filled anew for each of its entries.
Result<bool> walkMount(const MountList& mounts, const MountRecord& record, const std::string& dir,
                       const std::string& folded,
                       const std::function<bool(const EntryInfo&)>& visit) {
    EntryInfo info;
    const std::optional<bool> walked = record.mount->walk(
        *insideMount(record, dir, folded), [&record, &info, &visit](const MountEntry& entry) {
            // joinName in place: no string made an entry.
            if (record.point.empty()) {
                info.name.assign(entry.name);
            } else {
                info.name.assign(record.point).append(1, '/').append(entry.name);
            }
            fillDetails(record, entry, info);
            return visit(info);
        });
    if (walked) {
        return *walked;
    }
    // The root is a folder, whatever is mounted.
    return dir.empty() ? Result<bool>(true) : Result<bool>(notAFolder(mounts, dir));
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
        return notAFolder(mounts, dir);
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

Result<bool> walkIn(const MountList& mounts, const std::string& dir,
                    const std::function<bool(const EntryInfo&)>& visit) {
    const std::string folded = foldedName(dir);
    if (const MountRecord* sole = soleMountOf(mounts, dir, folded)) {
        return walkMount(mounts, *sole, dir, folded, visit);
    }
    Result<std::vector<EntryInfo>> entries = listIn(mounts, dir);
    if (!entries) {
        return entries.error();
    }
    for (const EntryInfo& entry : *entries) {
        if (!visit(entry)) {
            return false;
        }
        if (entry.kind == EntryKind::directory) {
            Result<bool> goOn = walkIn(mounts, entry.name, visit);
            if (!goOn || !*goOn) {
                return goOn;
            }
        }
    }
    return true;
}

EntryInfo infoOf(const Answer& answer) {
    return infoOf(*answer.record, answer.entry, answer.name);
}

}  // namespace embers::assets
