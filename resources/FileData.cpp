#include "resources/FileData.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "resources/ByteSource.h"
#include "resources/Errors.h"
#include "resources/Paths.h"

namespace {

int clampPosition(int64_t position, int length) {
    if (position > length) {
        position = length;
    }
    if (position < 0) {
        position = 0;
    }
    return static_cast<int>(position);
}

}  // namespace

FileData::FileData(const char* name)
    : data(nullptr),
      length(0),
      pos(0),
      fileName(withSeparators(name != nullptr ? name : "", '\\')) {
    const char* shownName = name != nullptr ? name : "";
    // Read-only and untranslated, the size measured once, on opening.
    const std::unique_ptr<ByteSource> file = openFileSource(fileName.c_str());
    if (file == nullptr) {
        setFileError(shownName, errno);
        return;
    }
    // A size the signed 32-bit length cannot hold must not wrap into a small or negative one.
    const int64_t size = file->size();
    if (size > std::numeric_limits<int32_t>::max()) {
        setLastError(embers::ErrorCode::limit, "%s: too large to read (%lld bytes)", shownName,
                     static_cast<long long>(size));
        return;
    }
    // malloc(0) may legally give null; one spare byte keeps an empty file ok everywhere.
    data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) + 1));
    if (data == nullptr) {
        setLastError(embers::ErrorCode::outOfMemory, "%s: out of memory for its %lld bytes",
                     shownName, static_cast<long long>(size));
        return;
    }
    // The count read, not the size asked for: a file that shrank leaves no unread bytes counted,
    // and a failed read leaves -1.
    length = static_cast<int32_t>(file->readUpTo(0, data, static_cast<size_t>(size)));
    if (length < 0) {
        setFileError(shownName, errno);
    }
}

FileData::FileData(uint8_t* buffer, int bufferLength)
    : data(buffer), length(bufferLength), pos(0) {}

FileData::~FileData() {
    std::free(data);
}

const uint8_t* FileData::pointerAt(int offset) const {
    if (offset < 0 || offset >= length) {
        return nullptr;
    }
    return data + offset;
}

int FileData::seek(int offset) {
    pos = clampPosition(offset, length);
    return pos;
}

int FileData::skip(int delta) {
    pos = clampPosition(static_cast<int64_t>(pos) + delta, length);
    return pos;
}

int FileData::getByte() {
    if (pos >= length) {
        return -1;
    }
    return data[pos++];
}

int FileData::read(void* dest, int count) {
    if (pos >= length) {
        return -1;
    }
    if (count <= 0) {
        return 0;
    }
    int copied = count < length - pos ? count : length - pos;
    std::memcpy(dest, data + pos, static_cast<size_t>(copied));
    pos += copied;
    return copied;
}

bool FileData::getString(std::string& s, char terminator) {
    if (pos >= length) {
        return false;
    }
    int start = pos;
    while (pos < length && data[pos] != static_cast<uint8_t>(terminator)) {
        ++pos;
    }
    s.assign(reinterpret_cast<const char*>(data + start), static_cast<size_t>(pos - start));
    if (pos < length) {
        ++pos;
    }
    if (terminator == '\r' && pos < length && data[pos] == '\n') {
        ++pos;
    }
    return true;
}

std::string reasonName(const FileData& file) {
    if (file.fileName.empty()) {
        return "image data";
    }
    // Kept in the Windows form; told in the form this platform's user typed.
    return withSeparators(file.fileName, '/');
}
