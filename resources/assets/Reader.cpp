/*
 * Keeps a read position over a Source, which does the actual reading, so streamed and decoded
 * files behave alike to the caller.
 */
#include <algorithm>
#include <string>
#include <utility>

#include "embers/Assets.h"
#include "resources/assets/ReaderSource.h"

namespace embers {

Reader::Reader(std::unique_ptr<Source> from) : source(std::move(from)) {}

Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
Reader::~Reader() = default;

uint64_t Reader::size() const {
    return source->size();
}

uint64_t Reader::tell() const {
    return position;
}

Result<size_t> Reader::read(void* dest, size_t count) {
    // Also keeps readAt's rule that the offset is at most the size.
    if (count == 0 || position >= source->size()) {
        return size_t{0};
    }
    Result<size_t> copied = source->readAt(position, dest, count);
    // A failed read leaves the position where it was.
    if (copied) {
        position += copied.value();
    }
    return copied;
}

Result<void> Reader::seek(uint64_t offset) {
    // The end itself is allowed: in a file of 10 bytes, seeking to 10 works and the next read
    // gives 0.
    if (offset > source->size()) {
        return Error{ErrorCode::invalidArgument, source->name() + ": cannot seek to byte " +
                                                     std::to_string(offset) + " of " +
                                                     std::to_string(source->size())};
    }
    position = offset;
    return {};
}

bool Reader::streams() const {
    return source->streams();
}

}  // namespace embers
