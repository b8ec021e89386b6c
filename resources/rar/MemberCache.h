#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <memory>
#include <unordered_map>

namespace rar {

// Members of a solid stream decoded on the way to another, kept so that a later request for one
// of them costs a copy instead of decoding the stream again. Bounded by the bytes of the members
// it holds; the least recently used go first. A limit of 0 keeps nothing.
//
// Not locked itself: its owner serialises the calls. The bytes get() gives are shared, so the copy
// a request makes of them needs no lock, and a member evicted meanwhile goes when the copy ends.
class MemberCache {
  public:
    explicit MemberCache(size_t limit) : limitBytes(limit) {}

    // Lowers or raises the bound, letting go of members until they fit.
    void setLimit(size_t bytes);
    size_t limit() const { return limitBytes; }
    size_t heldBytes() const { return held; }

    // Whether a member of this size would be kept at all.
    bool admits(uint64_t size) const { return size <= limitBytes; }
    bool contains(size_t index) const { return entries.count(index) != 0; }

    // Takes over a malloc'ed buffer of size bytes as member index's, evicting older members to
    // make room; a member the bound cannot admit is freed at once.
    void put(size_t index, uint8_t* bytes, size_t size);

    struct View {
        std::shared_ptr<const uint8_t> bytes;
        size_t size;
    };
    // The member's bytes, now the most recently used; bytes is null when it is not held.
    View get(size_t index);

  private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    struct Entry {
        size_t index;
        std::shared_ptr<uint8_t> bytes;
        size_t size;
    };

    void evictDownTo(size_t bytes);

    size_t limitBytes;
    size_t held = 0;
    // Most recently used first.
    std::list<Entry> order;
    std::unordered_map<size_t, std::list<Entry>::iterator> entries;
};

}  // namespace rar
