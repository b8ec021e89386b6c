/*
 * Serves a folder on disk, asking the file system again at each call, so changes on disk show in
 * the next one. find tries the name as spelt, then falls back on the scan in spellings and
 * matchFrom; describe checks that the real parent folder lies under root before describeInside
 * looks at the entry itself. list picks its folders the same way and then describes the names in
 * them directly. read and open use the path stored in the entry they are given. Only the two paths
 * set at construction are kept.
 */
#include "resources/assets/FolderMount.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <utility>

#include "resources/ByteSource.h"
#include "resources/Errors.h"
#include "resources/Paths.h"
#include "resources/assets/AssetName.h"
#include "resources/assets/ReaderSource.h"

namespace embers::assets {

namespace {

// The path with every link and "." and ".." resolved, or none when it leads nowhere.
std::optional<std::string> realPathOf(const std::string& path) {
    // Given a null buffer, realpath allocates the result with malloc, so free must release it.
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return std::string(resolved.get());
}

struct CloseFolder {
    void operator()(DIR* folder) const { closedir(folder); }
};

// Every name in a folder that a request could reach: not "." or "..", and no "\", which names
// take for "/".
std::vector<std::string> reachableNames(const std::string& dir) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, CloseFolder> folder(opendir(dir.c_str()));
    // A folder that cannot be opened gives no names, just as an empty one does, so a scan sees a
    // miss and not an error.
    if (!folder) {
        return names;
    }
    while (const dirent* entry = readdir(folder.get())) {
        // Copied at once, since the next readdir may overwrite the entry.
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name.find('\\') == std::string::npos) {
            names.push_back(name);
        }
    }
    return names;
}

// The names in a folder that fold to folded, in byte order.
std::vector<std::string> namesFoldingTo(const std::string& dir, const std::string& folded) {
    std::vector<std::string> names = reachableNames(dir);
    names.erase(
        std::remove_if(names.begin(), names.end(),
                       [&folded](const std::string& name) { return foldedName(name) != folded; }),
        names.end());
    // readdir promises no order. Sorting makes the choice between "A.txt" and "a.txt" the same
    // each time: "A.txt" comes first, as "A" is 65 and "a" is 97.
    std::sort(names.begin(), names.end());
    return names;
}

bool isDirectory(const std::string& path) {
    struct stat status;
    // stat follows links, so a link to a folder counts as one here; whether it leads out of the
    // mount is left to describe.
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

Error notRegular(const std::string& shown) {
    return Error{ErrorCode::io, shown + ": is not a regular file"};
}

}  // namespace

Result<std::shared_ptr<Mount>> FolderMount::create(const std::string& path) {
    const std::optional<std::string> real = realPathOf(withSeparators(path, '/'));
    if (!real) {
        return fileError(path, errno);
    }
    // The path as given is kept for messages, the real one for reaching files and for holds, which
    // compares real paths.
    return std::shared_ptr<Mount>(std::make_shared<FolderMount>(path, *real));
}

FolderMount::FolderMount(std::string path, std::string realRoot)
    : mountedPath(std::move(path)), root(std::move(realRoot)) {}

Lookup FolderMount::find(const std::string& name) const {
    struct stat status;
    // lstat, not stat, so that a link leading nowhere is still found and describe can say why it
    // is refused. An exact spelling wins here even over one that comes earlier in byte order.
    if (name.empty() || lstat(onDisk(name).c_str(), &status) == 0) {
        return describe(name);
    }
    const std::vector<std::string> found = spellings(name, false);
    return found.empty() ? Lookup(std::optional<MountEntry>()) : describe(found.front());
}

std::optional<std::vector<MountEntry>> FolderMount::list(const std::string& dir) const {
    std::vector<std::string> folders;
    // The root is given directly because spellings would look for a part named "", which no name
    // on disk folds to.
    for (const std::string& spelled :
         dir.empty() ? std::vector<std::string>{""} : spellings(dir, true)) {
        // A file of that name, or a folder refused for leading out, is passed over; when no other
        // spelling is a folder, the mount has no such folder.
        const Lookup folder = describe(spelled);
        if (folder && folder.value() && !folder.value()->refused &&
            folder.value()->leadsTo == EntryKind::directory) {
            folders.push_back(spelled);
        }
    }
    if (folders.empty()) {
        return std::nullopt;
    }
    // Folders that fold alike list as one; of the names in them that fold alike, the first in
    // byte order stands for the rest.
    std::map<std::string, std::string> firstSpelling;
    for (const std::string& folder : folders) {
        for (const std::string& name : reachableNames(onDisk(folder))) {
            std::string spelled = joinName(folder, name);
            // spelled is copied into the map, not moved, so it is still whole for the comparison
            // below. Whole paths are compared, so the folder decides first: "Data/x" stands before
            // "data/X".
            auto [at, added] = firstSpelling.emplace(foldedName(name), spelled);
            if (!added && spelled < at->second) {
                at->second = std::move(spelled);
            }
        }
    }
    std::vector<MountEntry> entries;
    entries.reserve(firstSpelling.size());
    for (const auto& [folded, spelled] : firstSpelling) {
        // describeInside is enough, as describe has already checked each folder. A name gone since
        // the scan is left out, while a link leading out of the mount stays in the list, marked as
        // refused.
        Lookup entry = describeInside(spelled);
        if (entry && entry.value()) {
            entries.push_back(std::move(*entry.value()));
        }
    }
    return entries;
}

Result<Bytes> FolderMount::read(const MountEntry& file) const {
    const std::unique_ptr<ByteSource> opened = openFileSource(file.path.c_str());
    if (!opened) {
        return fileError(shown(file.name), errno);
    }
    // Sized from the source just opened, not from the entry, whose size may be older.
    Bytes bytes(static_cast<size_t>(opened->size()));
    if (!opened->readAt(0, bytes.data(), bytes.size())) {
        return Error{ErrorCode::io, shown(file.name) + ": cannot be read whole"};
    }
    return bytes;
}

Result<Reader> FolderMount::open(const MountEntry& file) const {
    std::shared_ptr<const ByteSource> opened = openFileSource(file.path.c_str());
    if (!opened) {
        return fileError(shown(file.name), errno);
    }
    // Read before the move below: the order in which arguments are evaluated is not fixed, so
    // opened could be empty by the time its size was asked for.
    const auto size = static_cast<uint64_t>(opened->size());
    return Reader(streamedSource(std::move(opened), 0, size, shown(file.name), std::nullopt));
}

std::vector<std::string> FolderMount::spellings(const std::string& name, bool every) const {
    std::vector<std::string> foldedParts;
    // Cuts the name at each "/", with npos brought down to the size for the last part: "a/B" gives
    // "a" with start at 2, then "b" with start at 4, which ends the loop.
    for (size_t start = 0; start <= name.size();) {
        const size_t slash = std::min(name.find('/', start), name.size());
        foldedParts.push_back(foldedName(name.substr(start, slash - start)));
        start = slash + 1;
    }
    std::vector<std::string> found;
    matchFrom("", foldedParts, 0, every, found);
    return found;
}

// Depth first, each folder's candidates in byte order: the first path found is the first in byte
// order, since names that fold alike are as long as each other part by part.
void FolderMount::matchFrom(const std::string& dir, const std::vector<std::string>& foldedParts,
                            size_t part, bool every, std::vector<std::string>& found) const {
    for (const std::string& candidate : namesFoldingTo(onDisk(dir), foldedParts[part])) {
        std::string spelled = joinName(dir, candidate);
        // Only the last part may be something other than a folder. A file that matches an earlier
        // part is passed over and the next candidate tried.
        if (part + 1 == foldedParts.size()) {
            found.push_back(std::move(spelled));
        } else if (isDirectory(onDisk(spelled))) {
            matchFrom(spelled, foldedParts, part + 1, every, found);
        }
        // Tested at every level, so the first match ends the whole search and not just the
        // innermost loop. A branch without a match leaves found empty, and the search goes on with
        // the next candidate.
        if (!every && !found.empty()) {
            return;
        }
    }
}

Lookup FolderMount::describe(const std::string& spelled) const {
    // Whatever the last part is, the folders before it must be this folder's own.
    const std::optional<std::string> parent = realPathOf(onDisk(std::string(parentOf(spelled))));
    // A parent that cannot be resolved is a miss, not an error, so the search may go on to the
    // next mount.
    if (!parent) {
        return std::optional<MountEntry>();
    }
    // With the root /srv/a and a link l in it to /srv/b, the name "l/x" has the real parent /srv/b
    // and is refused here.
    if (!holds(*parent)) {
        return Error{ErrorCode::io, shown(spelled) + ": leads out of the folder " + mountedPath +
                                        " through a link"};
    }
    return describeInside(spelled);
}

Lookup FolderMount::describeInside(const std::string& spelled) const {
    const std::string path = onDisk(spelled);
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) {
        return std::optional<MountEntry>();
    }
    MountEntry entry;
    entry.name = spelled;
    entry.modified = static_cast<int64_t>(status.st_mtime);
    entry.path = path;
    if (S_ISLNK(status.st_mode)) {
        entry.kind = EntryKind::link;
        // Stays so when describeLink refuses the link, and the size is then that of the link
        // itself.
        entry.leadsTo = EntryKind::link;
        entry.size = static_cast<uint64_t>(status.st_size);
        describeLink(entry, path);
    } else if (S_ISDIR(status.st_mode)) {
        entry.kind = EntryKind::directory;
        entry.leadsTo = EntryKind::directory;
    } else {
        // kind and leadsTo keep their default, file, even for a pipe or a device, which is still
        // listed but marked as refused.
        entry.size = static_cast<uint64_t>(status.st_size);
        if (!S_ISREG(status.st_mode)) {
            entry.refused = notRegular(shown(spelled));
        }
    }
    return std::optional<MountEntry>(std::move(entry));
}

void FolderMount::describeLink(MountEntry& link, const std::string& path) const {
    // realpath fails for a broken link and for links that loop, so both count as leading nowhere.
    const std::optional<std::string> target = realPathOf(path);
    struct stat status;
    if (!target || stat(target->c_str(), &status) != 0) {
        link.refused =
            Error{ErrorCode::notFound, shown(link.name) + ": is a link that leads nowhere"};
    } else if (!holds(*target)) {
        link.refused =
            Error{ErrorCode::io,
                  shown(link.name) + ": is a link leading out of the folder " + mountedPath};
    } else if (S_ISDIR(status.st_mode)) {
        link.leadsTo = EntryKind::directory;
        link.size = 0;
    } else if (S_ISREG(status.st_mode)) {
        link.leadsTo = EntryKind::file;
        link.size = static_cast<uint64_t>(status.st_size);
        // read and open then go to the resolved file, the one holds accepted, and not through the
        // link's own path.
        link.path = *target;
    } else {
        link.refused = notRegular(shown(link.name));
    }
}

bool FolderMount::holds(const std::string& realPath) const {
    // The test below would fail for this root: its size is 1, and in "/etc" the character at 1 is
    // "e", not "/".
    if (root == "/") {
        return true;
    }
    // The character after the root must be "/": for the root /srv/a, the path /srv/ab/x begins
    // alike but lies outside.
    return realPath == root || (realPath.size() > root.size() && realPath[root.size()] == '/' &&
                                realPath.compare(0, root.size(), root) == 0);
}

std::string FolderMount::onDisk(const std::string& spelled) const {
    return spelled.empty() ? root : root + "/" + spelled;
}

std::string FolderMount::shown(const std::string& spelled) const {
    return joinName(mountedPath, spelled);
}

}  // namespace embers::assets
