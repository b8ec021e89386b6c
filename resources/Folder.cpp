#include "resources/Folder.h"

#include "resources/FileData.h"
#include "resources/Paths.h"

FileData* Folder::getFile(const std::string& name) {
    return new FileData(buildPath(path, name).c_str());
}
