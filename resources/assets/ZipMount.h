#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "resources/ZipFileSystem.h"
#include "resources/assets/ArchiveMount.h"

class ByteSource;

namespace embers::assets {

// A ZIP archive as a mount, over the same directory reader and extraction as the ZIP source.
// Stored members stream from the archive; deflated ones are inflated whole.
class ZipMount : public ArchiveMount {
  public:
    // Refuses an archive whose directory is missing (truncated), damaged or cut short (truncated)
    // unless the options accept the entries read before.
    static Result<std::shared_ptr<Mount>> create(std::shared_ptr<const ByteSource> archive,
                                                 const std::string& name,
                                                 const MountOptions& options);

    ZipMount(std::shared_ptr<const ByteSource> archive, const std::string& name,
             std::vector<ZipEntry> entries, std::vector<std::optional<int64_t>> modified);

    MountKind kind() const override { return MountKind::zip; }
    Result<Bytes> read(const MountEntry& file) const override;
    Result<Reader> open(const MountEntry& file) const override;

  private:
    MemberFacts factsOf(size_t member) const override;
    const std::string& storedName(size_t member) const override;
    Result<std::string> linkTarget(size_t member) const override;

    std::shared_ptr<const ByteSource> bytes;
    std::vector<ZipEntry> entries;
    std::vector<std::optional<int64_t>> modifiedTimes;
};

}  // namespace embers::assets
