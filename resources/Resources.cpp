#include "resources/Resources.h"

#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/Folder.h"
#include "resources/LookupBegun.h"
#include "resources/Paths.h"

namespace {

using SourceList = std::vector<std::shared_ptr<FileSystem>>;

// Sources live until the process ends. A lookup walks the list as a registration left it: each
// registration publishes a new list beside the old one, which the lookups still walking it keep
// alive, so a lookup never waits for a source to be added nor sees half of one. Null is the empty
// list; both are constant-initialised, so a source a static initialiser elsewhere adds is kept.
std::mutex sourcesMutex;
std::shared_ptr<const SourceList> sources;

const SourceList noSources;

std::shared_ptr<const SourceList> currentSources() {
    const std::lock_guard<std::mutex> lock(sourcesMutex);
    return sources;
}

// Set by the first lookup and never cleared (see LookupBegun.h).
std::atomic<bool> lookupBegun{false};

}  // namespace

FileData* loadResource(const char* name) {
    lookupBegun.store(true);
    if (name == nullptr) {
        setLastError(embers::ErrorCode::invalidArgument, "(null): no resource name given");
        return nullptr;
    }
    // A FileData that cannot be read has said why itself.
    if (fileExists(name)) {
        return new FileData(name);
    }
    const ReasonCheckpoint beforeSources;
    // What each source that lacked the name said, so the final reason tells every place looked in.
    std::string whyNot;
    // A source that holds the name but cannot give it (damaged, encrypted, ...) says more than
    // "not found": the first such source's kind is the lookup's.
    embers::ErrorCode kind = embers::ErrorCode::notFound;
    const std::shared_ptr<const SourceList> searched = currentSources();
    for (const auto& source : searched != nullptr ? *searched : noSources) {
        const ReasonCheckpoint beforeThisSource;
        if (FileData* found = source->getFile(std::string(name))) {
            if (found->isOk()) {
                beforeSources.restore();
            } else if (!whyNot.empty()) {
                // A folder answers with a file it cannot read; the sources before it still tell.
                setLastError("%s%s", getLastError(), whyNot.c_str());
            }
            return found;
        }
        if (beforeThisSource.hasNewReason()) {
            if (kind == embers::ErrorCode::notFound &&
                getLastErrorCode() != embers::ErrorCode::none) {
                kind = getLastErrorCode();
            }
            whyNot += "; ";
            whyNot += getLastError();
        }
    }
    setLastError(kind, "%s: no such file%s", name, whyNot.c_str());
    return nullptr;
}

bool addFileSystem(FileSystem* source) {
    std::unique_ptr<FileSystem> owned(source);
    if (!owned || !owned->isOk()) {
        return false;
    }
    const std::lock_guard<std::mutex> lock(sourcesMutex);
    auto grown = sources != nullptr ? std::make_shared<SourceList>(*sources)
                                    : std::make_shared<SourceList>();
    grown->push_back(std::move(owned));
    sources = std::move(grown);
    return true;
}

bool addFolderSource(const char* directory) {
    return addFileSystem(new Folder(directory != nullptr ? directory : ""));
}

bool resourceLookupHasBegun() {
    return lookupBegun.load();
}

bool fileExists(const char* name) {
    // POSIX knows only "/" between folders; the resource layer's names may use either.
    struct stat info;
    return name != nullptr && stat(withSeparators(name, '/').c_str(), &info) == 0;
}
