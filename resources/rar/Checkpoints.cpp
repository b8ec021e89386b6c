/*
 * Decides when a solid stream's decoding state is worth saving, stores it, and later puts an
 * Unpacker back into it. A caller asks due() first and then take(), which tries the spill file
 * before memory; resume() finds the nearest state through latest() and refills the window through
 * readBack(). They share one map ordered by member, in which neighbours may belong to different
 * streams, so lookups compare against the stream's first member. heapHeld must change along with
 * the map, since trimHeapTo() loops on it.
 */
#include "resources/rar/Checkpoints.h"

#include <algorithm>
#include <cstring>

namespace rar {

namespace {

// A stream gets about this many checkpoints at most, however long it is.
constexpr uint64_t checkpointsPerStream = 64;

// Declared sizes may add up past 64 bits; subtracting from the maximum keeps the test itself from
// overflowing.
uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

}  // namespace

Checkpoints::Checkpoints(const Archive& archive, const std::vector<uint32_t>& starts)
    : streamStarts(starts) {
    const std::vector<Member>& members = archive.members();
    for (size_t i = 0; i < starts.size(); ++i) {
        if (carriesData(members[i])) {
            uint64_t& bytes = streamBytes[starts[i]];
            bytes = saturatingAdd(bytes, members[i].unpackedSize);
        }
    }
}

bool Checkpoints::due(size_t member, const Unpacker& unpacker, uint64_t room) const {
    const size_t start = streamStarts[member];
    if (member == start || !unpacker.canSave() || byMember.count(member) != 0) {
        return false;
    }
    const uint64_t produced = unpacker.produced();
    const Window::Saved window = unpacker.windowState();
    const uint64_t span = produced - window.keptFrom;
    const auto declared = streamBytes.find(start);
    const uint64_t stream = declared != streamBytes.end() ? declared->second : 0;
    // As many as the room holds once the window is full, spread evenly over the whole stream.
    const uint64_t fullSize = std::min(window.dictionary, stream) + sizeof(Unpacker::Saved);
    // With room for 15 full windows in a 1 GiB stream this gives 1 GiB / 16 = 64 MiB, which
    // outweighs the 16 MiB of a 64th.
    const uint64_t spread = stream / (room / fullSize + 1);
    const uint64_t spacing = std::max(
        {minSpacing, stream / checkpointsPerStream, std::min(produced / 2, 4 * span), spread});
    // The nearest checkpoints of the same stream on either side; its first member stands for
    // one at the stream's first byte.
    const auto after = byMember.upper_bound(member);
    uint64_t before = 0;
    // An entry at or before start belongs to an earlier stream and tells nothing about distances
    // in this one.
    if (after != byMember.begin() && std::prev(after)->first > start) {
        before = std::prev(after)->second.produced;
    }
    if (produced - before < spacing) {
        return false;
    }
    return after == byMember.end() || streamStarts[after->first] != start ||
           after->second.produced - produced >= spacing;
}

bool Checkpoints::take(size_t member, Unpacker& unpacker, SpillFile& spill, size_t heapRoom) {
    // The tables stay in memory even when the window is spilled, so without room for them save()
    // is not worth calling.
    if (sizeof(Unpacker::Saved) > heapRoom) {
        return false;
    }
    Checkpoint checkpoint{unpacker.produced(), unpacker.save(), std::nullopt, {}};
    if (!keepInSpill(checkpoint, unpacker, spill) &&
        !keepInMemory(checkpoint, unpacker, heapRoom)) {
        return false;
    }
    // Counted before the move below, which would empty bytes and make the cost too low.
    heapHeld += heapCost(checkpoint);
    byMember.emplace(member, std::move(checkpoint));
    return true;
}

bool Checkpoints::keepInSpill(Checkpoint& checkpoint, Unpacker& unpacker, SpillFile& spill) {
    const uint64_t keptFrom = checkpoint.state->window.keptFrom;
    const uint64_t span = checkpoint.produced - keptFrom;
    // The min keeps the subtraction from wrapping if spillHeld exceeds the quarter. With a limit
    // of 1 GiB and 250 MiB held, 6 MiB remain: a 4 MiB window fits, an 8 MiB one does not.
    if (span > spill.limit() / 4 - std::min(spillHeld, spill.limit() / 4)) {
        return false;
    }
    const std::optional<uint64_t> offset = spill.allocate(span);
    if (!offset) {
        return false;
    }
    uint64_t at = *offset;
    for (const Window::Run& run : unpacker.history().runs(keptFrom, span)) {
        if (!spill.write(at, run.bytes, run.size)) {
            return false;
        }
        at += run.size;
    }
    // Set only once every run is written, so that after a failed write the checkpoint can still go
    // to keepInMemory().
    checkpoint.spillOffset = offset;
    spillHeld += span;
    return true;
}

bool Checkpoints::keepInMemory(Checkpoint& checkpoint, Unpacker& unpacker, size_t heapRoom) {
    const uint64_t keptFrom = checkpoint.state->window.keptFrom;
    const uint64_t span = checkpoint.produced - keptFrom;
    // Testing span first keeps heapRoom - span from wrapping.
    if (span > heapRoom || sizeof(Unpacker::Saved) > heapRoom - span) {
        return false;
    }
    checkpoint.bytes.reserve(static_cast<size_t>(span));
    for (const Window::Run& run : unpacker.history().runs(keptFrom, span)) {
        checkpoint.bytes.insert(checkpoint.bytes.end(), run.bytes, run.bytes + run.size);
    }
    return true;
}

std::optional<size_t> Checkpoints::latest(size_t start, size_t index) const {
    const auto after = byMember.upper_bound(index);
    // With start 10 and checkpoints at 7, 14 and 20, index 18 gives 14, while index 12 finds only
    // 7, from an earlier stream, and gives nothing.
    if (after == byMember.begin() || std::prev(after)->first <= start) {
        return std::nullopt;
    }
    return std::prev(after)->first;
}

std::optional<size_t> Checkpoints::resume(size_t start, size_t index, Unpacker& unpacker,
                                          const SpillFile& spill) {
    const std::optional<size_t> member = latest(start, index);
    if (!member) {
        return std::nullopt;
    }
    const auto at = byMember.find(*member);
    if (!readBack(at->second, unpacker, spill)) {
        drop(at);
        return std::nullopt;
    }
    return at->first;
}

bool Checkpoints::readBack(const Checkpoint& checkpoint, Unpacker& unpacker,
                           const SpillFile& spill) {
    // The state goes back first, as the runs filled below are looked up in the restored window.
    if (!unpacker.restore(*checkpoint.state)) {
        return false;
    }
    const uint64_t keptFrom = checkpoint.state->window.keptFrom;
    uint64_t done = 0;
    for (const Window::Run& run :
         unpacker.history().runs(keptFrom, checkpoint.produced - keptFrom)) {
        if (checkpoint.spillOffset) {
            if (!spill.read(*checkpoint.spillOffset + done, run.bytes, run.size)) {
                // The window may be only partly filled by now, so the restored state must not be
                // decoded from.
                unpacker.restartStream();
                return false;
            }
        } else if (run.size > 0) {
            // An empty vector's data() may be null, which memcpy does not allow even for zero
            // bytes.
            std::memcpy(run.bytes, checkpoint.bytes.data() + done, run.size);
        }
        done += run.size;
    }
    return true;
}

void Checkpoints::drop(std::map<size_t, Checkpoint>::iterator at) {
    heapHeld -= heapCost(at->second);
    byMember.erase(at);
}

void Checkpoints::dropSpilled() {
    for (auto at = byMember.begin(); at != byMember.end();) {
        // Taken before drop(), which invalidates at.
        const auto next = std::next(at);
        if (at->second.spillOffset) {
            drop(at);
        }
        at = next;
    }
    spillHeld = 0;
}

void Checkpoints::trimHeapTo(size_t bytes) {
    while (heapHeld > bytes && !byMember.empty()) {
        drop(std::prev(byMember.end()));
    }
}

}  // namespace rar
