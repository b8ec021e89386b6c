#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace rar {

// Members of a solid stream decoded on the way to another, kept so that a later request for one
// of them costs a copy instead of decoding the stream again. Bounded by the bytes of the members
// it holds and the bytes its owner reserves out of the same bound for other state (the stream's
// checkpoints); the least recently used go first. A limit of 0 keeps nothing.
//
// What it lets go of that no request has had yet is handed back to the caller, who may keep it
// elsewhere (in the spill file), so the cache holds the members most likely wanted soon and the
// rest are not lost.
//
// Not locked itself: its owner serialises the calls. The bytes get() gives are shared, so the copy
// a request makes of them needs no lock, and a member evicted meanwhile goes when the copy ends.
class MemberCache {
  public:
    explicit MemberCache(size_t limit) : limitBytes(limit) {}

    struct Evicted {
        size_t index;
        std::shared_ptr<const uint8_t> bytes;
        size_t size;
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

    // Lets go of the least recently used members until one of this size fits beside the rest, so
    // that it can be decoded without passing the bound.
    std::vector<Evicted> makeRoomFor(uint64_t size);
    // Takes over a malloc'ed buffer of size bytes as member index's, evicting older members to
    // make room; a member the bound cannot admit is freed at once.
    std::vector<Evicted> put(size_t index, uint8_t* bytes, size_t size);

    struct View {
        std::shared_ptr<const uint8_t> bytes;
        size_t size;
    };
    // The member's bytes, now the most recently used and taken as had by a request; bytes is null
    // when it is not held.
    View get(size_t index);

  private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    struct Entry {
        size_t index;
        std::shared_ptr<uint8_t> bytes;
        size_t size;
        bool requested;
    };

    size_t room() const { return limitBytes - std::min(reserved, limitBytes); }
    std::vector<Evicted> evictDownTo(size_t bytes);

    size_t limitBytes;
    size_t reserved = 0;
    size_t held = 0;
    // Most recently used first.
    std::list<Entry> order;
    std::unordered_map<size_t, std::list<Entry>::iterator> entries;
};

}  // namespace rar
