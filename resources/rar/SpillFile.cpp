/*
 * Keeps bytes in an unlinked temporary file, using positioned reads and writes. allocate must come
 * first: it creates the file on demand and gives the offset that write, and later read, work at. A
 * failed creation or write sets broken, which stops allocations and writes, but read does not
 * consult it, so bytes stored earlier stay readable.
 */
#include "resources/rar/SpillFile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace rar {

namespace {

std::string spillFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

// A file no other process can open: nameless from the start where the file system allows it,
// otherwise named only until the unlink right after.
int openUnlinkedFile(const std::string& folder) {
    const int nameless = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (nameless >= 0) {
        return nameless;
    }
    // mkostemp replaces the X's in place, so path then holds the real name that unlink needs.
    std::string path = folder + "/embers-spill-XXXXXX";
    const int named = ::mkostemp(path.data(), O_CLOEXEC);
    if (named >= 0) {
        ::unlink(path.c_str());
    }
    return named;
}

}  // namespace

SpillFile::~SpillFile() {
    if (descriptor >= 0) {
        ::close(descriptor);
    }
}

bool SpillFile::open() {
    if (descriptor < 0 && !broken) {
        descriptor = openUnlinkedFile(spillFolder());
        broken = descriptor < 0;
    }
    return !broken;
}

// The bound is tested before open, so an oversized request creates no file. With a limit of 100
// and 60 used, 40 bytes get offset 60, and 41 are refused.
std::optional<uint64_t> SpillFile::allocate(uint64_t size) {
    if (!hasRoomFor(size) || !open()) {
        return std::nullopt;
    }
    const uint64_t offset = end;
    end += size;
    return offset;
}

bool SpillFile::write(uint64_t offset, const uint8_t* bytes, size_t count) {
    while (count > 0 && !broken) {
        const ssize_t written = ::pwrite(descriptor, bytes, count, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure as well, since retrying without progress could loop forever.
        if (written <= 0) {
            broken = true;
            break;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
        offset += static_cast<uint64_t>(written);
    }
    return count == 0;
}

bool SpillFile::read(uint64_t offset, uint8_t* dest, size_t count) const {
    while (count > 0) {
        const ssize_t got = ::pread(descriptor, dest, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the end of the file, as when allocated bytes were never written. dest may be
        // partly filled by then.
        if (got <= 0) {
            return false;
        }
        dest += got;
        count -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

}  // namespace rar
