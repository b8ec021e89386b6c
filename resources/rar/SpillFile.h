#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace rar {

// A temporary file for bytes that took work to produce and may be wanted again. It is made on
// the first allocation, in TMPDIR (or /tmp), and unlinked at once, so that it goes with its owner
// however the process ends; it never grows past its bound, and it only grows: what it holds stays
// until the whole file goes.
//
// Nothing written here is needed for a right result. A write that fails (a full disk, an unusable
// TMPDIR) only means the bytes were not kept, and every later allocation is refused, so a disk
// that filled up is not tried again for each member.
//
// Reads may run on any number of threads at once, and beside a write. Allocations and writes come
// from one thread at a time, and a reader learns of an offset only from the writer, through a
// lock that orders the write before the read.
class SpillFile {
  public:
    explicit SpillFile(uint64_t limit) : limitBytes(limit) {}
    ~SpillFile();
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    uint64_t limit() const { return limitBytes; }
    // Bytes allocated so far.
    uint64_t used() const { return end; }
    // Whether size more bytes would be granted: within the bound, and no write has failed.
    bool hasRoomFor(uint64_t size) const { return !broken && size <= limitBytes - end; }

    // The offset of size bytes at the end, theirs to write; nothing when they would pass the
    // bound, the file cannot be made, or a write has failed before.
    std::optional<uint64_t> allocate(uint64_t size);
    // Writes count bytes at offset (inside an allocation). False when the write fails; the file
    // then takes nothing more.
    bool write(uint64_t offset, const uint8_t* bytes, size_t count);
    // Reads count bytes at offset into dest; false when they cannot all be read.
    bool read(uint64_t offset, uint8_t* dest, size_t count) const;

  private:
    bool open();

    const uint64_t limitBytes;
    int descriptor = -1;
    uint64_t end = 0;
    bool broken = false;
};

}  // namespace rar
