#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "resources/assets/Mount.h"

namespace embers::assets {

// One mount of an Assets with the folder its names appear under.
struct MountRecord {
    MountHandle handle;
    // Normal, as the caller spelt it; "" for the root.
    std::string point;
    std::string foldedPoint;
    std::shared_ptr<const Mount> mount;
};

// The mounts in search order. An Assets publishes a new list for each change and never changes
// one it has published, so a search walks its list without a lock.
using MountList = std::vector<MountRecord>;

// The entry that answers a name: the first mount in order that holds it, the mount itself, or
// the folder a mount point implies.
struct Answer {
    const MountRecord* record = nullptr;
    MountEntry entry;
    // The name in the Assets, as the answering mount spells it.
    std::string name;
};

// The first answer for a normal name; none when no mount holds it; an Error when the mount that
// holds it refuses it.
Result<std::optional<Answer>> findIn(const MountList& mounts, const std::string& name);

// The entries directly in a normal folder name over every mount, the first mount holding a
// name (as folded) winning it; sorted by name.
Result<std::vector<EntryInfo>> listIn(const MountList& mounts, const std::string& dir);

// Every entry below a normal folder name in the order of listIn of each folder, a folder before
// what it holds, each given to visit until it gives false (then false).
Result<bool> walkIn(const MountList& mounts, const std::string& dir,
                    const std::function<bool(const EntryInfo&)>& visit);

EntryInfo infoOf(const Answer& answer);

}  // namespace embers::assets
