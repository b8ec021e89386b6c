#include "resources/Folder.h"

#include <sys/stat.h>

#include "resources/Errors.h"
#include "resources/FileData.h"
#include "resources/Paths.h"

FileData* Folder::getFile(const std::string& name) {
    FileData* file = new FileData(buildPath(path, name).c_str());
    // The file's own reason would name a path inside a folder that is not there at all.
    struct stat status;
    if (!file->isOk() && !path.empty() &&
        (stat(withSeparators(path, '/').c_str(), &status) != 0 || !S_ISDIR(status.st_mode))) {
        setLastError(embers::ErrorCode::notFound, "%s: no such folder (looking for %s)",
                     path.c_str(), name.c_str());
    }
    return file;
}
