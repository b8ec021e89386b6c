#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "resources/rar/Window.h"

namespace rar {

// The filters of a 5.0 method stream. Unlike the 2.9 method's, they are not programs: the stream
// names one of four transforms and the block of output it covers. Each block is held back in the
// window until all its bytes are produced; then the filtered bytes go to the output in its place,
// while the window keeps the unfiltered ones that later matches copy.
class Filters50 {
  public:
    enum class Kind : uint8_t {
        // Bytes stored as differences from the previous byte of the same channel.
        delta = 0,
        // Relative x86 call (and jump) targets made absolute again.
        x86Calls = 1,
        x86CallsAndJumps = 2,
        // Relative ARM branch-with-link targets.
        arm = 3,
    };
    static constexpr int kinds = 4;

    // The packer filters no block longer than this.
    static constexpr uint32_t maxBlock = 0x400000;
    // Blocks start at most this far past the last byte produced, so the held bytes stay within
    // the window's bound.
    static constexpr uint64_t maxStartAhead = Window::size;
    // Blocks that may wait for their bytes at once.
    static constexpr size_t maxPending = 8192;

    Filters50() = default;
    // A copy (a checkpoint of the stream) keeps the blocks waiting, not the scratch buffers a run
    // fills afresh each time: they may be megabytes.
    Filters50(const Filters50& other) : pending(other.pending), memberStart(other.memberStart) {}
    Filters50& operator=(const Filters50& other) {
        pending = other.pending;
        memberStart = other.memberStart;
        return *this;
    }

    // Forgets every waiting block: a stream that does not go on from another.
    void reset(Window& window);

    // Branch targets count from here: the first byte of the member.
    void beginMember(const Window& window) { memberStart = window.memberStart(); }

    // A block of length bytes starting startAhead bytes past the last byte produced. channels is
    // for delta (1 to 32). False when it passes a bound or starts before the previous block ends.
    bool add(Kind kind, uint64_t startAhead, uint32_t length, uint32_t channels, Window& window);

    // Where the first waiting block ends; nothing to do before the window has produced this much.
    uint64_t nextEnd() const { return pending.empty() ? noneWaiting : pending.front().end(); }

    // Filters every waiting block whose bytes are all produced.
    void run(Window& window);

    // Whether a waiting block starts before position, so that output is not complete there.
    bool waitingBefore(uint64_t position) const {
        return !pending.empty() && pending.front().start < position;
    }

  private:
    static constexpr uint64_t noneWaiting = ~static_cast<uint64_t>(0);

    struct Block {
        Kind kind;
        uint32_t channels;
        uint64_t start;
        uint32_t length;
        uint64_t end() const { return start + length; }
    };

    std::deque<Block> pending;
    uint64_t memberStart = 0;
    std::vector<uint8_t> block;
    std::vector<uint8_t> filtered;
};

}  // namespace rar
