/*
 * Answers requests over an ordered list of mounts: the name is made normal, the current list is
 * taken, and the MountList helpers search it. read and open share fileFor, which turns the answer
 * into a mount and an entry that may be read. Mounting checks the mount point, opens the folder or
 * archive, and only then adds a record, so a failure on the way leaves the list as it was.
 */
#include "embers/Assets.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "resources/ByteSource.h"
#include "resources/assets/AssetName.h"
#include "resources/assets/MountList.h"
#include "resources/assets/MountOpening.h"

namespace embers {

using assets::Answer;
using assets::MountList;
using assets::MountRecord;

// The mount list, published whole: a change copies the list under the lock and publishes the
// copy, and a search takes the list as it stands and walks it without the lock, so searches never
// wait for a mount to be opened and never see half a change.
class Assets::State {
  public:
    // The lock covers only the copy of the pointer. The caller's shared_ptr keeps that list and
    // its mounts alive even when a later change replaces it.
    std::shared_ptr<const MountList> current() const {
        const std::lock_guard<std::mutex> lock(mutex);
        return mounts;
    }

    MountHandle add(std::string point, std::shared_ptr<const assets::Mount> mount, bool prepend) {
        const std::lock_guard<std::mutex> lock(mutex);
        // Ids count up from 1 and are not given again after a removal, so a handle kept past its
        // unmount does not match a later mount.
        MountRecord record{MountHandle{++lastId}, std::move(point), {}, std::move(mount)};
        // Folded from record.point, because the parameter point has been moved from by now.
        record.foldedPoint = assets::foldedName(record.point);
        auto changed = std::make_shared<MountList>(*mounts);
        changed->insert(prepend ? changed->begin() : changed->end(), std::move(record));
        mounts = std::move(changed);
        return MountHandle{lastId};
    }

    bool remove(MountHandle handle) {
        const std::lock_guard<std::mutex> lock(mutex);
        auto changed = std::make_shared<MountList>(*mounts);
        // A handle that was already removed is not found, and the copy is dropped without being
        // published.
        const auto at =
            std::find_if(changed->begin(), changed->end(),
                         [handle](const auto& record) { return record.handle == handle; });
        if (at == changed->end()) {
            return false;
        }
        changed->erase(at);
        mounts = std::move(changed);
        return true;
    }

  private:
    mutable std::mutex mutex;
    // Starts as an empty list, not null, because add, remove and the callers of current
    // dereference it without a check.
    std::shared_ptr<const MountList> mounts = std::make_shared<const MountList>();
    uint64_t lastId = 0;
};

namespace {

// A mount point is the caller's request: a name not allowed there is a wrong argument.
Result<std::string> mountPoint(const std::string& at) {
    Result<std::string> point = assets::normalName(at);
    if (!point) {
        // Only the code and the prefix change: "../x" gives "mount point ../x: ".." is not allowed
        // in a name".
        return Error{ErrorCode::invalidArgument, "mount point " + point.error().message};
    }
    return point;
}

Error notFound(const std::string& name, const MountList& mounts) {
    return Error{ErrorCode::notFound, name + (mounts.empty() ? ": not found (nothing is mounted)"
                                                             : ": not found in any mount")};
}

// A file to read: the mount that answers and its entry, which leads to a file that may be read.
struct MountFile {
    std::shared_ptr<const assets::Mount> mount;
    assets::MountEntry entry;
};

Result<MountFile> fileFor(const MountList& mounts, std::string_view asked) {
    Result<std::string> name = assets::normalName(asked);
    if (!name) {
        return name.error();
    }
    Result<std::optional<Answer>> found = assets::findIn(mounts, *name);
    if (!found) {
        return found.error();
    }
    if (!found.value()) {
        return notFound(*name, mounts);
    }
    Answer& answer = *found.value();
    // A refused entry answers with its own reason before its kind is looked at, since a link that
    // leads nowhere has no file or folder to judge.
    if (answer.entry.refused) {
        return *answer.entry.refused;
    }
    // Tests leadsTo, not kind, so a link to a file passes and a link to a folder is turned down as
    // a folder is.
    if (answer.entry.leadsTo == EntryKind::directory) {
        return Error{ErrorCode::invalidArgument, answer.name + ": is a folder, not a file"};
    }
    // The shared pointer is copied out of the record, so the result does not depend on the list
    // staying alive.
    return MountFile{answer.record->mount, std::move(answer.entry)};
}

}  // namespace

Assets::Assets() : state(std::make_unique<State>()) {}

Assets::~Assets() = default;

Result<MountHandle> Assets::mount(const std::string& path, const std::string& at,
                                  const MountOptions& options) {
    // Checked before anything is opened, so a wrong mount point costs no work on the file.
    Result<std::string> point = mountPoint(at);
    if (!point) {
        return point.error();
    }
    Result<std::shared_ptr<assets::Mount>> opened = assets::openMount(path, options);
    if (!opened) {
        return opened.error();
    }
    return state->add(std::move(*point), std::move(*opened), options.prepend);
}

Result<MountHandle> Assets::mount(Bytes bytes, const std::string& name, const std::string& at,
                                  const MountOptions& options) {
    Result<std::string> point = mountPoint(at);
    if (!point) {
        return point.error();
    }
    Result<std::shared_ptr<assets::Mount>> opened =
        assets::openArchive(memorySource(std::move(bytes)), name, options);
    if (!opened) {
        return opened.error();
    }
    return state->add(std::move(*point), std::move(*opened), options.prepend);
}

Result<void> Assets::unmount(MountHandle mount) {
    // This only takes the mount off the list. A search under way still holds the old list, and the
    // mount lives until its last holder lets go.
    if (!state->remove(mount)) {
        return Error{ErrorCode::invalidArgument,
                     "mount " + std::to_string(mount.id) + ": not mounted here"};
    }
    return {};
}

// The handles in list order, as of one moment: another thread may mount or unmount before the
// caller uses them.
std::vector<MountHandle> Assets::mounts() const {
    const std::shared_ptr<const MountList> list = state->current();
    std::vector<MountHandle> handles;
    handles.reserve(list->size());
    for (const MountRecord& record : *list) {
        handles.push_back(record.handle);
    }
    return handles;
}

bool Assets::exists(std::string_view name) const {
    // Every failure counts as absent, so a name that is not allowed gives false just as a missing
    // one does.
    return stat(name).ok();
}

Result<EntryInfo> Assets::stat(std::string_view asked) const {
    Result<std::string> name = assets::normalName(asked);
    if (!name) {
        return name.error();
    }
    const std::shared_ptr<const MountList> list = state->current();
    Result<std::optional<Answer>> found = assets::findIn(*list, *name);
    if (!found) {
        return found.error();
    }
    if (found.value()) {
        return assets::infoOf(*found.value());
    }
    // Reached only when no mount answered, so a root that findIn does answer keeps the details
    // found there.
    if (name->empty()) {
        // The root is a folder, mounts or none.
        EntryInfo root;
        root.kind = EntryKind::directory;
        return root;
    }
    return notFound(*name, *list);
}

Result<std::vector<EntryInfo>> Assets::list(std::string_view dir) const {
    Result<std::string> name = assets::normalName(dir);
    if (!name) {
        return name.error();
    }
    // The temporary shared_ptr from current lasts to the end of this statement, which keeps the
    // list alive until listIn returns.
    return assets::listIn(*state->current(), *name);
}

Result<void> Assets::walk(std::string_view dir,
                          const std::function<bool(const EntryInfo&)>& visit) const {
    Result<std::string> name = assets::normalName(dir);
    if (!name) {
        return name.error();
    }
    // One list for the whole walk, so it sees one set of mounts throughout.
    const Result<bool> walked = assets::walkIn(*state->current(), *name, visit);
    // The bool inside is not looked at: a walk that ended without an error is a success whatever
    // value it gave.
    if (!walked) {
        return walked.error();
    }
    return {};
}

Result<Bytes> Assets::read(std::string_view name) const {
    // The list is held only to the end of this statement. The shared pointer inside file keeps the
    // mount alive for the read that follows, even if it is unmounted in between.
    const Result<MountFile> file = fileFor(*state->current(), name);
    return file ? file->mount->read(file->entry) : Result<Bytes>(file.error());
}

Result<Reader> Assets::open(std::string_view name) const {
    const Result<MountFile> file = fileFor(*state->current(), name);
    return file ? file->mount->open(file->entry) : Result<Reader>(file.error());
}

}  // namespace embers
