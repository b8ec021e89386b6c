#include "resources/Folder.h"

#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/Paths.h"
#include "resources/PlatformFile.h"

FileData* Folder::getFile(const std::string& name) {
    FileData* file = new FileData(buildPath(path, name).c_str());
    // The file's own reason would name a path inside a folder that is not there at all.
    FileStatus status{};
    if (!file->isOk() && !path.empty() &&
        (_stat64i32(path.c_str(), &status) != 0 || !status.isDirectory)) {
        setLastError("%s: no such folder (looking for %s)", path.c_str(), name.c_str());
    }
    return file;
}
