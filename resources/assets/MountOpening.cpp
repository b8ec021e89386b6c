#include "resources/assets/MountOpening.h"

#include <sys/stat.h>

#include <cerrno>

#include "resources/ByteSource.h"
#include "resources/Errors.h"
#include "resources/Paths.h"
#include "resources/ZipDirectory.h"
#include "resources/assets/FolderMount.h"
#include "resources/assets/RarMount.h"
#include "resources/assets/ZipMount.h"
#include "resources/rar/RarArchive.h"

namespace embers::assets {

namespace {

bool isRarArchive(const ByteSource& bytes) {
    return rar::formatByMarker(bytes).has_value();
}

// An archiver starts a ZIP archive with a local header and ends it with the end record; either
// tells one, so that an archive cut short is still known for what it was.
bool isZipArchive(const ByteSource& bytes) {
    uint8_t endRecord[22];
    return startsWithZipLocalHeader(bytes) || findZipEndRecord(bytes, endRecord) >= 0;
}

// The archive kinds, each known by its bytes, tried in order: a marker at byte 0 is surer than an
// end record found near the end.
struct ArchiveKind {
    bool (*isOne)(const ByteSource& bytes);
    Result<std::shared_ptr<Mount>> (*create)(std::shared_ptr<const ByteSource> bytes,
                                             const std::string& name, const MountOptions& options);
};
constexpr ArchiveKind archiveKinds[] = {
    {isRarArchive, RarMount::create},
    {isZipArchive, ZipMount::create},
};

}  // namespace

Result<std::shared_ptr<Mount>> openMount(const std::string& path, const MountOptions& options) {
    struct stat status;
    if (stat(withSeparators(path, '/').c_str(), &status) != 0) {
        const int why = errno;
        return why == ENOENT || why == ENOTDIR
                   ? Error{ErrorCode::notFound, path + ": no such file or folder"}
                   : fileError(path, why);
    }
    if (S_ISDIR(status.st_mode)) {
        return FolderMount::create(path);
    }
    std::shared_ptr<const ByteSource> file = openFileSource(path.c_str());
    if (!file) {
        return fileError(path, errno);
    }
    return openArchive(std::move(file), path, options);
}

Result<std::shared_ptr<Mount>> openArchive(std::shared_ptr<const ByteSource> bytes,
                                           const std::string& name, const MountOptions& options) {
    for (const ArchiveKind& kind : archiveKinds) {
        if (kind.isOne(*bytes)) {
            return kind.create(std::move(bytes), name, options);
        }
    }
    return Error{ErrorCode::notAnArchive, name + ": not a folder, a ZIP or a RAR archive"};
}

}  // namespace embers::assets
