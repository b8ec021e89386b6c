#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "resources/rar/StandardFilters.h"
#include "resources/rar/Window.h"

namespace rar {

// The filters of a 2.9 method stream: the records that define them and say which block of the
// output each one transforms, and the blocks waiting for their bytes. A block under a filter is
// held back in the window until it is complete, then the filter's result goes to the output in
// its place; the window itself keeps the unfiltered bytes that later matches copy.
class Filters {
  public:
    // A stream may define this many filters; real archives use a handful.
    static constexpr size_t maxDefinitions = 1024;
    // Blocks may wait for their bytes in this number; the packer sends each just before its data.
    static constexpr size_t maxPending = 1024;

    // Forgets every definition and waiting block: a stream that does not go on from another.
    void reset(Window& window);

    // Output offsets given to the filters count from here: the first byte of the member.
    void beginMember(const Window& window) { memberStart_ = window.memberStart(); }

    // Reads one record: flags is its first byte, record the rest. False when it is malformed, its
    // program is not one of the known filters, or it passes a bound.
    bool add(uint8_t flags, const uint8_t* record, size_t size, Window& window);

    // Where the first waiting block ends; nothing to do before the window has produced this much.
    uint64_t nextEnd() const { return pending_.empty() ? noneWaiting : pending_.front().end(); }

    // Filters every waiting block whose bytes are all produced. False when a filter refuses its
    // parameters.
    bool run(Window& window);

    // Whether a waiting block starts before position, so that output is not complete there.
    bool waitingBefore(uint64_t position) const {
        return !pending_.empty() && pending_.front().start < position;
    }

  private:
    static constexpr uint64_t noneWaiting = ~static_cast<uint64_t>(0);

    struct Definition {
        FilterKind kind;
        // A record may leave the block length out to mean the length this filter had last.
        uint32_t lastLength;
    };
    struct Block {
        FilterKind kind;
        uint64_t start;
        uint32_t length;
        FilterParameters parameters;
        uint64_t end() const { return start + length; }
    };

    bool startsChain(const Block& first, const Block& next) const {
        return next.start == first.start && next.length == first.length;
    }

    std::vector<Definition> definitions_;
    std::deque<Block> pending_;
    size_t lastDefinition_ = 0;
    uint64_t memberStart_ = 0;
    std::vector<uint8_t> block_;
    std::vector<uint8_t> filtered_;
};

}  // namespace rar
