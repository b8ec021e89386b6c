#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "resources/ByteSource.h"

namespace rar {

// Reads another source through a buffer of bufferSize bytes, for the block readers: an archive's
// headers lie close together and are read field by field, so one read of the file serves many of
// them (listing 100,000 members reads the file in large pieces, not twice a member). Reads larger
// than the buffer, and any read of a source held in memory, go straight to it. The buffer is the
// reader's own: one listing on one thread uses it.
class BufferedSource : public ByteSource {
  public:
    static constexpr size_t bufferSize = size_t{1} << 16;

    explicit BufferedSource(const ByteSource& underlying);

    bool readAt(int64_t offset, void* dest, size_t count) const override;
    int64_t readUpTo(int64_t offset, void* dest, size_t count) const override;
    const uint8_t* view(int64_t offset, size_t count) const override;

  private:
    const ByteSource& source;
    // Made on the first read, no larger than the source; left uninitialised, as every byte read
    // from it was read into it first.
    mutable std::unique_ptr<uint8_t[]> buffer;
    size_t capacity;
    // Where the buffered bytes begin in the source, and how many there are.
    mutable int64_t bufferStart = 0;
    mutable size_t buffered = 0;
};

}  // namespace rar
