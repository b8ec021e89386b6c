#pragma once

#include <memory>
#include <string>
#include <vector>

#include "resources/assets/Mount.h"

namespace embers::assets {

// A folder on disk as a mount. It answers only the names it holds, so a miss goes on to the next
// mount, and it never serves a file outside itself: a link that leads out, or a folder of the
// path that does, is refused. Names fold ASCII case as the archives' do: a name spelt exactly as
// on disk is found with one lstat; otherwise each folder of the path is scanned for the parts
// that fold alike, and the first such path in byte order wins.
class FolderMount : public Mount {
  public:
    // The folder at path (a directory, or a link to one), kept by the real path it resolves to.
    static Result<std::shared_ptr<Mount>> create(const std::string& path);

    FolderMount(std::string path, std::string realRoot);

    MountKind kind() const override { return MountKind::folder; }
    Lookup find(const std::string& name) const override;
    std::optional<std::vector<MountEntry>> list(const std::string& dir) const override;
    Result<Bytes> read(const MountEntry& file) const override;
    Result<Reader> open(const MountEntry& file) const override;

  private:
    // The names on disk that fold as the normal name does, in byte order: the first only, or
    // every one.
    std::vector<std::string> spellings(const std::string& name, bool every) const;
    void matchFrom(const std::string& dir, const std::vector<std::string>& foldedParts, size_t part,
                   bool every, std::vector<std::string>& found) const;
    // The entry of a name spelt as on disk.
    Lookup describe(const std::string& spelled) const;
    // The same for a name whose folder is known to lie inside this one.
    Lookup describeInside(const std::string& spelled) const;
    void describeLink(MountEntry& link, const std::string& onDisk) const;
    // Does a real path lie inside the folder.
    bool holds(const std::string& realPath) const;
    std::string onDisk(const std::string& spelled) const;
    // What reasons call a file of the folder: its name under the path as mounted.
    std::string shown(const std::string& spelled) const;

    std::string mountedPath;
    std::string root;
};

}  // namespace embers::assets
