// list-archive ARCHIVE: "SIZE NAME" for every file and folder of a ZIP archive, folders ending in
// "/", each before what it holds, with PhysFS.
#include <physfs.h>

#include <cstdio>
#include <string>

namespace {

int physfsFailure(const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()));
    PHYSFS_deinit();
    return 1;
}

// PHYSFS_enumerateFiles gives each folder's names sorted; PHYSFS_stat tells folders from files.
bool listFolder(const std::string& folder) {
    char** names = PHYSFS_enumerateFiles(folder.c_str());
    if (names == nullptr) {
        return false;
    }
    bool listed = true;
    for (char** name = names; *name != nullptr && listed; ++name) {
        const std::string path = folder.empty() ? *name : folder + "/" + *name;
        PHYSFS_Stat stat;
        if (!PHYSFS_stat(path.c_str(), &stat)) {
            listed = false;
        } else if (stat.filetype == PHYSFS_FILETYPE_DIRECTORY) {
            std::printf("0 %s/\n", path.c_str());
            listed = listFolder(path);
        } else {
            std::printf("%lld %s\n", static_cast<long long>(stat.filesize), path.c_str());
        }
    }
    PHYSFS_freeList(names);
    return listed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: list-archive ARCHIVE\n");
        return 2;
    }
    if (!PHYSFS_init(argv[0]) || !PHYSFS_mount(argv[1], nullptr, 1)) {
        return physfsFailure(argv[1]);
    }
    if (!listFolder("")) {
        return physfsFailure(argv[1]);
    }
    PHYSFS_deinit();
    return 0;
}
