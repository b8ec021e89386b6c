#include "resources/Resources.h"

#include <sys/stat.h>

#include <list>
#include <memory>
#include <string>

#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/Folder.h"
#include "resources/Paths.h"

namespace {

// Sources live until the process ends; owning them here releases them with the list.
std::list<std::unique_ptr<FileSystem>> fileSystems;

// Constant-initialised, so a hook set by another file's static initialiser stands whatever order
// the two run in.
void (*beforeLookupHook)() = nullptr;

}  // namespace

FileData* loadResource(const char* name) {
    if (beforeLookupHook != nullptr) {
        beforeLookupHook();
    }
    if (name == nullptr) {
        setLastError("(null): no resource name given");
        return nullptr;
    }
    // A FileData that cannot be read has said why itself.
    if (fileExists(name)) {
        return new FileData(name);
    }
    const ReasonCheckpoint beforeSources;
    // What each source that lacked the name said, so the final reason tells every place looked in.
    std::string whyNot;
    for (const auto& source : fileSystems) {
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
            whyNot += "; ";
            whyNot += getLastError();
        }
    }
    setLastError("%s: no such file%s", name, whyNot.c_str());
    return nullptr;
}

void setBeforeLookupHook(void (*hook)()) {
    beforeLookupHook = hook;
}

bool addFileSystem(FileSystem* source) {
    std::unique_ptr<FileSystem> owned(source);
    if (!owned || !owned->isOk()) {
        return false;
    }
    fileSystems.push_back(std::move(owned));
    return true;
}

bool addFolderSource(const char* directory) {
    return addFileSystem(new Folder(directory != nullptr ? directory : ""));
}

bool fileExists(const char* name) {
    // POSIX knows only "/" between folders; the resource layer's names may use either.
    struct stat info;
    return name != nullptr && stat(withSeparators(name, '/').c_str(), &info) == 0;
}
