#include "resources/PlatformFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "resources/Paths.h"

int _open(const char* name, int flags) {
    if (name == nullptr || flags != _O_RDONLY) {
        return -1;
    }
    int handle = open(withSeparators(name, '/').c_str(), O_RDONLY | O_CLOEXEC);
    // POSIX opens a directory for reading where the Windows call refuses; keep the refusal so a
    // directory never passes for a file.
    struct stat info;
    if (handle >= 0 && (fstat(handle, &info) != 0 || S_ISDIR(info.st_mode))) {
        close(handle);
        errno = EISDIR;
        return -1;
    }
    return handle;
}

int _read(int handle, void* buffer, unsigned int count) {
    // The Windows call fills the whole request from a regular file; POSIX may stop early (signals,
    // very large requests), so keep reading until the request is met or the file ends.
    constexpr unsigned int largestResult = 0x7fffffff;
    if (count > largestResult) {
        count = largestResult;
    }
    unsigned int total = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (total < count) {
        ssize_t got = read(handle, bytes + total, count - total);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        total += static_cast<unsigned int>(got);
    }
    return static_cast<int>(total);
}

int64_t _lseek(int handle, int64_t offset, int origin) {
    return lseek(handle, static_cast<off_t>(offset), origin);
}

int _close(int handle) {
    return close(handle);
}

int64_t _filelength(int handle) {
    struct stat info;
    if (fstat(handle, &info) != 0) {
        return -1;
    }
    return info.st_size;
}

int _stat64i32(const char* name, FileStatus* info) {
    struct stat posixInfo;
    if (name == nullptr || stat(withSeparators(name, '/').c_str(), &posixInfo) != 0) {
        return -1;
    }
    if (info != nullptr) {
        info->size = posixInfo.st_size;
        info->isDirectory = S_ISDIR(posixInfo.st_mode);
    }
    return 0;
}
