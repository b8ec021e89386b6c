#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "resources/rar/SpillFile.h"
#include "resources/rar/Window.h"

namespace rar {

// Members of a solid stream that were decoded on the way to another and then had no room in the
// memory cache, kept in a SpillFile so that a later request for one costs a read instead of
// decoding the stream again. Members take at most three quarters of the file; the rest is left
// to the stream's checkpoints, which share it.
//
// Locked itself, so that any thread may read what it holds while the one request that drives the
// stream adds to it: only that request calls put(), file() and setLimit().
class MemberSpill {
  public:
    explicit MemberSpill(uint64_t limit);
    MemberSpill(const MemberSpill&) = delete;
    MemberSpill& operator=(const MemberSpill&) = delete;

    // Lets go of everything held, for a file of the new bound (0 keeps nothing). A read already
    // going on finishes from the file it started on.
    void setLimit(uint64_t bytes);
    uint64_t limit() const;

    bool contains(size_t index) const;
    // Whether a member of this size would be kept.
    bool hasRoomFor(uint64_t size) const;
    // Keeps the member's bytes; false when they could not be written.
    bool put(size_t index, const uint8_t* bytes, size_t size);

    // Fills out, which must be empty, with the member's bytes when they are held and can be read
    // back; out is left as it was otherwise.
    bool get(size_t index, OutputBuffer& out) const;

    // The file, for the stream's checkpoints to keep their windows in.
    SpillFile& file() { return *spill; }

  private:
    struct Extent {
        uint64_t offset;
        size_t size;
    };

    mutable std::mutex mutex;
    // Shared with the reads in flight, so a file let go by setLimit lasts until they end.
    std::shared_ptr<SpillFile> spill;
    uint64_t memberBytes = 0;
    std::unordered_map<size_t, Extent> members;
};

}  // namespace rar
