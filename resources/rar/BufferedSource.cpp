/*
 * Serves small reads out of one refillable block, while readUpTo() and view() pass straight
 * through to the source and leave the block untouched.
 */
#include "resources/rar/BufferedSource.h"

#include <algorithm>
#include <cstring>

namespace rar {

BufferedSource::BufferedSource(const ByteSource& underlying)
    : ByteSource(underlying.size()),
      source(underlying),
      capacity(static_cast<size_t>(std::min<int64_t>(underlying.size(), bufferSize))) {}

bool BufferedSource::readAt(int64_t offset, void* dest, size_t count) const {
    if (!holds(offset, count)) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    if (const uint8_t* inPlace = source.view(offset, count)) {
        std::memcpy(dest, inPlace, count);
        return true;
    }
    if (count > bufferSize) {
        return source.readAt(offset, dest, count);
    }
    // The second test keeps the unsigned subtraction in the third from wrapping. With 65536 bytes
    // buffered from 1000, a 10-byte read at 66530 finds only 6 left and refills.
    const bool inBuffer = offset >= bufferStart &&
                          offset - bufferStart <= static_cast<int64_t>(buffered) &&
                          count <= buffered - static_cast<size_t>(offset - bufferStart);
    if (!inBuffer) {
        if (buffer == nullptr) {
            // Not make_unique, which would zero it.
            buffer.reset(new uint8_t[capacity]);
        }
        // The new block starts at the offset asked for, so reads that move forward gain most from
        // it.
        const int64_t got = source.readUpTo(offset, buffer.get(), capacity);
        if (got < static_cast<int64_t>(count)) {
            // The failed read may have overwritten part of the block, so nothing in it may be
            // served again.
            buffered = 0;
            return false;
        }
        bufferStart = offset;
        buffered = static_cast<size_t>(got);
    }
    std::memcpy(dest, buffer.get() + (offset - bufferStart), count);
    return true;
}

int64_t BufferedSource::readUpTo(int64_t offset, void* dest, size_t count) const {
    return source.readUpTo(offset, dest, count);
}

const uint8_t* BufferedSource::view(int64_t offset, size_t count) const {
    return source.view(offset, count);
}

}  // namespace rar
