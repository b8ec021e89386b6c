/*
 * Queues the blocks a stream marks for filtering and, once the window has produced all of one,
 * emits its transformed bytes. add() appends blocks in stream order and run() takes them from the
 * front, so the queue stays sorted and without overlaps. The window's hold follows the queue: it
 * starts at the first waiting block and ends when none is left. Branch offsets count from
 * memberStart, so beginMember() has to come before the run() that filters a member's blocks.
 */
#include "resources/rar/Filters50.h"

#include "resources/rar/StandardFilters.h"

namespace rar {

namespace {

constexpr uint32_t maxDeltaChannels = 32;

constexpr uint8_t armBranchWithLink = 0xEB;

// Branch-with-link instructions, word aligned, hold a 24-bit target in words that the packer made
// absolute.
void undoArm(uint8_t* data, uint32_t length, uint32_t fileOffset) {
    // A tail shorter than one instruction stays as it is: with length 10, the words at 0 and 4 are
    // examined, bytes 8 and 9 are not.
    for (uint32_t at = 0; at + 3 < length; at += 4) {
        uint8_t* instruction = data + at;
        if (instruction[3] != armBranchWithLink) {
            continue;
        }
        uint32_t target = static_cast<uint32_t>(instruction[0]) |
                          static_cast<uint32_t>(instruction[1]) << 8 |
                          static_cast<uint32_t>(instruction[2]) << 16;
        // Offsets count in words: with fileOffset 0x100 and at 8, a stored 0x50 becomes 0x50 -
        // 0x42 = 0x0E. A result below zero wraps, and its low 24 bits are the negative
        // displacement.
        target -= (fileOffset + at) / 4;
        instruction[0] = static_cast<uint8_t>(target);
        instruction[1] = static_cast<uint8_t>(target >> 8);
        instruction[2] = static_cast<uint8_t>(target >> 16);
    }
}

}  // namespace

void Filters50::reset(Window& window) {
    pending.clear();
    window.endHold();
}

bool Filters50::add(Kind kind, uint64_t startAhead, uint32_t length, uint32_t channels,
                    Window& window) {
    // Every check comes before the first change, so a refused block leaves the queue and the hold
    // as they were.
    if (static_cast<int>(kind) >= kinds || startAhead > maxStartAhead || length > maxBlock ||
        pending.size() >= maxPending ||
        (kind == Kind::delta && (channels == 0 || channels > maxDeltaChannels))) {
        return false;
    }
    const Block added{kind, channels, window.produced() + startAhead, length};
    // Blocks are filtered in order, each after the one before.
    if (!pending.empty() && added.start < pending.back().end()) {
        return false;
    }
    // Later blocks start no earlier than this one ends, so the first alone decides where the hold
    // begins.
    if (pending.empty()) {
        window.holdFrom(added.start);
    }
    pending.push_back(added);
    return true;
}

void Filters50::run(Window& window) {
    while (!pending.empty() && pending.front().end() <= window.produced()) {
        const Block next = pending.front();
        pending.pop_front();
        // One spare byte, so an empty block still has storage to point at.
        block.resize(next.length + 1u);
        window.read(next.start, next.length, block.data());
        // Delta writes its result to a second buffer while the other kinds change block in place,
        // so data tracks where the result lies.
        const uint8_t* data = block.data();
        const auto fileOffset = static_cast<uint32_t>(next.start - memberStart);
        switch (next.kind) {
            case Kind::delta:
                filtered.resize(next.length + 1u);
                data = applyFilter(FilterKind::delta, {next.channels, 0, 0}, block.data(),
                                   next.length, filtered.data());
                break;
            case Kind::x86Calls:
            case Kind::x86CallsAndJumps:
                undoX86(block.data(), next.length, fileOffset, next.kind == Kind::x86CallsAndJumps,
                        true);
                break;
            case Kind::arm:
                undoArm(block.data(), next.length, fileOffset);
                break;
        }
        window.emitInstead(next.start, data, next.length);
        if (pending.empty()) {
            window.endHold();
        } else {
            window.holdFrom(pending.front().start);
        }
    }
}

}  // namespace rar
