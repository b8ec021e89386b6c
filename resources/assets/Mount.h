#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "embers/Assets.h"

namespace embers::assets {

// One entry of a mount, named as inside the mount.
struct MountEntry {
    // Normal, spelt as the mount holds it; "" for the mount's root.
    std::string name;
    EntryKind kind = EntryKind::file;
    // For a link, what it leads to; otherwise the kind itself.
    EntryKind leadsTo = EntryKind::file;
    // Of what reading the entry gives: for a link, of what it leads to.
    uint64_t size = 0;
    std::optional<uint64_t> packedSize;
    std::string method;
    ChecksumKind checksum = ChecksumKind::none;
    std::optional<int64_t> modified;
    // Where the bytes are: the member of an archive, or the resolved path of a folder's file. For
    // a link, those of what it leads to.
    size_t member = 0;
    std::string path;
    // Why reading the entry is refused, though the mount holds it: a link leading out of the
    // mount or nowhere, a file of a kind that is no file's bytes.
    std::optional<Error> refused;
};

// What a mount says of a name: the entry it stands for, nothing when the mount lacks it (the
// search goes on to the next mount), or an Error when the mount holds it but refuses it.
using Lookup = Result<std::optional<MountEntry>>;

// What a walk gives each entry it comes to; false stops the walk.
using EntryVisit = std::function<bool(const MountEntry&)>;

// One folder or archive of an Assets, read-only once made, so every member function may run on
// many threads at once. Names are normal (AssetName.h) and relative to the mount's root; the
// name rules are the mount's to apply, the same for every kind. A Reader holds its mount or the
// bytes it reads, so both outlive the Assets that made them.
class Mount : public std::enable_shared_from_this<Mount> {
  public:
    virtual ~Mount() = default;

    virtual MountKind kind() const = 0;

    virtual Lookup find(const std::string& name) const = 0;
    // The entries directly in the folder dir, one for each name as folded; none when the mount
    // has no such folder.
    virtual std::optional<std::vector<MountEntry>> list(const std::string& dir) const = 0;
    // Every entry below the folder dir, each folder's in byte order of their names and a folder
    // before what it holds, each given to visit until it gives false (then false); none when the
    // mount has no such folder. Lists folder by folder, passing over a folder gone by the time it
    // is listed; a mount that knows its whole tree walks it instead.
    virtual std::optional<bool> walk(const std::string& dir, const EntryVisit& visit) const;

    // An entry that find gave, which leads to a file.
    virtual Result<Bytes> read(const MountEntry& file) const = 0;
    virtual Result<Reader> open(const MountEntry& file) const = 0;
};

}  // namespace embers::assets
