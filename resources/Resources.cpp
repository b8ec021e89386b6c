#include "resources/Resources.h"

#include <list>
#include <memory>
#include <string>

#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/Folder.h"
#include "resources/PlatformFile.h"

// Defined by the texture layer; declared here rather than included so resources/ stays below it.
void registerBuiltinTextureLoaders();

namespace {

// Sources live until the process ends; owning them here releases them with the list.
std::list<std::unique_ptr<FileSystem>> fileSystems;

}  // namespace

FileData* loadResource(const char* name) {
    registerBuiltinTextureLoaders();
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
    FileStatus info;
    return _stat64i32(name, &info) == 0;
}
