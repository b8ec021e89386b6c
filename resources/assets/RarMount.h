#pragma once

#include <memory>
#include <string>

#include "resources/assets/ArchiveMount.h"

class ByteSource;

namespace rar {
class Archive;
class Extractor;
}  // namespace rar

namespace embers::assets {

// A RAR archive of either format as a mount, over the same archive reader and extractor as the
// RAR source. Stored members stream from the archive; packed ones are decoded whole, a solid
// stream through the extractor's cache.
class RarMount : public ArchiveMount {
  public:
    // Refuses an archive whose listing stops before its end (truncated, damaged, or at a block
    // this reader does not read) unless the options accept the members listed before.
    static Result<std::shared_ptr<Mount>> create(std::shared_ptr<const ByteSource> archive,
                                                 const std::string& name,
                                                 const MountOptions& options);

    // The options give the extractor its bounds.
    RarMount(std::unique_ptr<rar::Archive> opened, const MountOptions& options);
    ~RarMount() override;

    MountKind kind() const override;
    Result<Bytes> read(const MountEntry& file) const override;
    Result<Reader> open(const MountEntry& file) const override;

  private:
    MemberFacts factsOf(size_t member) const override;
    const std::string& storedName(size_t member) const override;
    Result<std::string> linkTarget(size_t member) const override;

    std::unique_ptr<rar::Archive> archive;
    std::unique_ptr<rar::Extractor> extractor;
};

}  // namespace embers::assets
