#include "resources/Resources.h"

#include <sys/stat.h>

#include <list>
#include <memory>
#include <string>

#include "resources/FileData.h"
#include "resources/Folder.h"
#include "resources/Paths.h"

// Defined by the texture layer; declared here rather than included so resources/ stays below it.
void registerBuiltinTextureLoaders();

namespace {

// Sources live until the process ends; owning them here releases them with the list.
std::list<std::unique_ptr<FileSystem>> fileSystems;

}  // namespace

FileData* loadResource(const char* name) {
    registerBuiltinTextureLoaders();
    if (name == nullptr) {
        return nullptr;
    }
    if (fileExists(name)) {
        return new FileData(name);
    }
    for (const auto& source : fileSystems) {
        if (FileData* found = source->getFile(std::string(name))) {
            return found;
        }
    }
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
    // POSIX knows only "/" between folders; the resource layer's names may use either.
    struct stat info;
    return name != nullptr && stat(withSeparators(name, '/').c_str(), &info) == 0;
}
