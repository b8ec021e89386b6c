#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

#include "resources/rar/Window.h"

namespace rar {

// Members of a solid stream decoded on the way to another, kept so that a later request for one
// of them is handed its bytes instead of decoding the stream again. Bounded by the bytes of the
// members it holds and the bytes its owner reserves out of the same bound for other state (the
// stream's checkpoints); the oldest go first. A limit of 0 keeps nothing.
//
// A request takes its member's buffer over whole, and the member leaves the cache: the caller has
// its bytes, the room is worth more to members not yet asked for, and no copy is made. What the
// cache lets go of unasked for is handed back to its owner, who may keep it elsewhere (in the
// spill file), so the cache holds the members passed last and the rest are not lost.
//
// Not locked itself: its owner serialises the calls.
class MemberCache {
  public:
    explicit MemberCache(size_t limit) : limitBytes(limit) {}

    struct Evicted {
        size_t index;
        OutputBuffer bytes;
    };

    // Lowers or raises the bound, letting go of members until they fit.
    std::vector<Evicted> setLimit(size_t bytes);
    size_t limit() const { return limitBytes; }
    // Takes that many bytes of the bound away from the members, letting go of those that no
    // longer fit.
    std::vector<Evicted> setReserved(size_t bytes);
    size_t heldBytes() const { return held; }

    // Whether a member of this size would be kept at all.
    bool admits(uint64_t size) const { return size <= room(); }
    bool contains(size_t index) const { return entries.count(index) != 0; }

    // Lets go of the oldest members until one of this size fits beside the rest, so that it can
    // be decoded without passing the bound.
    std::vector<Evicted> makeRoomFor(uint64_t size);
    // Keeps member index's bytes, letting go of older members to make room; a member the bound
    // cannot admit, or one already held, is let go at once.
    std::vector<Evicted> put(size_t index, OutputBuffer bytes);

    // The member's bytes, which leave the cache; nothing when it is not held.
    std::optional<OutputBuffer> take(size_t index);

  private:
    struct Entry {
        size_t index;
        OutputBuffer bytes;
    };

    size_t room() const { return limitBytes - std::min(reserved, limitBytes); }
    std::vector<Evicted> evictDownTo(size_t bytes);

    size_t limitBytes;
    size_t reserved = 0;
    size_t held = 0;
    // Newest first.
    std::list<Entry> order;
    std::unordered_map<size_t, std::list<Entry>::iterator> entries;
};

}  // namespace rar
