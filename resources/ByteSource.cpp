/*
 * Serves bytes at arbitrary offsets from two kinds of storage, an open POSIX file descriptor or a
 * block already in memory, behind one interface. The factory functions at the end do the checking
 * and return null on failure, so a source that exists has a usable descriptor or buffer. Reads
 * come in two forms: one succeeds only if the whole range arrives, the other reports how much it
 * could copy, with -1 for a failure.
 */
#include "resources/ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "resources/FileData.h"
#include "resources/Paths.h"

namespace {

// Owns the descriptor and closes it on destruction; copying is deleted because a second owner
// would close the same descriptor again.
class FileSource : public ByteSource {
  public:
    FileSource(int openHandle, int64_t size) : ByteSource(size), handle(openHandle) {}
    ~FileSource() override { close(handle); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool readAt(int64_t offset, void* dest, size_t count) const override {
        // The size was recorded at opening, so a file that has since shrunk can still come up
        // short here; the count comparison turns that into false, with dest possibly partly
        // written.
        return holds(offset, count) && readUpTo(offset, dest, count) == static_cast<int64_t>(count);
    }

    int64_t readUpTo(int64_t offset, void* dest, size_t count) const override {
        if (offset < 0) {
            return -1;
        }
        auto* bytes = static_cast<uint8_t*>(dest);
        int64_t copied = 0;
        // pread may stop early (signals, very large requests); keep asking until the range is in
        // or the file ends.
        while (count > 0) {
            // pread takes its offset as an argument and leaves the descriptor's file position
            // alone, so reads don't depend on one another's order.
            const ssize_t got = pread(handle, bytes, count, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return -1;
            }
            if (got == 0) {
                break;
            }
            bytes += got;
            offset += got;
            copied += got;
            count -= static_cast<size_t>(got);
        }
        return copied;
    }

  private:
    int handle;
};

// Holds either a FileData or a vector; exactly one is set.
class MemorySource : public ByteSource {
  public:
    // The base is initialised first, so the length is read before the move empties loaded; bytes
    // is declared after file and can therefore use it.
    explicit MemorySource(std::unique_ptr<FileData> loaded)
        : ByteSource(loaded->getLength()), file(std::move(loaded)), bytes(file->data) {}
    explicit MemorySource(std::vector<uint8_t> contents)
        : ByteSource(static_cast<int64_t>(contents.size())),
          vector(std::move(contents)),
          bytes(vector.data()) {}

    bool readAt(int64_t offset, void* dest, size_t count) const override {
        if (!holds(offset, count)) {
            return false;
        }
        if (count > 0) {
            std::memcpy(dest, bytes + offset, count);
        }
        return true;
    }

    int64_t readUpTo(int64_t offset, void* dest, size_t count) const override {
        if (offset < 0) {
            return -1;
        }
        // With size 10, offset 8 and count 5, available is 2 and two bytes are copied; at offset
        // 12 it is 0, a valid empty read.
        const size_t available = offset < size() ? static_cast<size_t>(size() - offset) : 0;
        const size_t copied = count < available ? count : available;
        if (copied > 0) {
            std::memcpy(dest, bytes + offset, copied);
        }
        return static_cast<int64_t>(copied);
    }

    const uint8_t* view(int64_t offset, size_t count) const override {
        return holds(offset, count) ? bytes + offset : nullptr;
    }

  private:
    std::unique_ptr<FileData> file;
    std::vector<uint8_t> vector;
    const uint8_t* bytes;
};

}  // namespace

std::unique_ptr<ByteSource> openFileSource(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    const int handle = open(withSeparators(name, '/').c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) {
        return nullptr;
    }
    // POSIX opens a directory for reading; it must never pass for a file.
    struct stat info;
    const bool known = fstat(handle, &info) == 0;
    if (!known || S_ISDIR(info.st_mode)) {
        // Only a stat that succeeded says what the handle is; a failed one leaves info unset.
        const int why = known ? EISDIR : errno;
        close(handle);
        errno = why;
        return nullptr;
    }
    return std::make_unique<FileSource>(handle, static_cast<int64_t>(info.st_size));
}

std::unique_ptr<ByteSource> memorySource(FileData* file) {
    // Ownership is taken before the checks, so a rejected file is deleted too.
    std::unique_ptr<FileData> owned(file);
    if (!owned || !owned->isOk() || owned->getLength() < 0) {
        return nullptr;
    }
    return std::make_unique<MemorySource>(std::move(owned));
}

std::unique_ptr<ByteSource> memorySource(std::vector<uint8_t> bytes) {
    return std::make_unique<MemorySource>(std::move(bytes));
}
