#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "resources/rar/RarArchive.h"
#include "resources/rar/SpillFile.h"
#include "resources/rar/Unpacker.h"

namespace rar {

// Saved decoding states of solid streams, taken between two members on the way to a request, so
// that a later request behind where its stream stands goes on from the nearest one before it
// rather than from the stream's first member.
//
// A checkpoint is as large as the window's reach (4 MiB for the older methods, the dictionary
// for the 5.0 method) plus the tables, so they are taken no closer than a 64th of the stream, and
// once the window is full no closer than four windows, where keeping one costs a quarter of what
// it saves decoding; while the window fills, each is at least twice as far in as the last. They
// are spread, too, so that as many full windows as the room they have holds lie evenly over the
// whole stream: a stream longer than that room allows gets them further apart rather than none
// past its first part. The window's bytes go to the spill file while the quarter of it left to
// checkpoints has room, else to memory within what the caller allows (a share of the cache's
// bound); the tables always stay in memory, as they are small.
//
// Not locked: only the request that drives the archive's streams calls it.
class Checkpoints {
  public:
    // Closer than this, decoding costs less than a checkpoint's tables take to keep.
    static constexpr uint64_t minSpacing = 64 * 1024;

    // streamStarts gives each member's first member of its stream.
    Checkpoints(const Archive& archive, const std::vector<uint32_t>& streamStarts);

    // Whether one should be taken before member, where the stream that unpacker drives stands,
    // with room bytes for the windows of all of them.
    bool due(size_t member, const Unpacker& unpacker, uint64_t room) const;
    // Takes one before member, its window's bytes in spill if there is room, else in memory if
    // the whole checkpoint then stays within heapRoom bytes. False when it was not kept.
    bool take(size_t member, Unpacker& unpacker, SpillFile& spill, size_t heapRoom);

    // The member the latest checkpoint before index (or at it) in the stream that starts at
    // member start goes on from, or nothing when there is none.
    std::optional<size_t> latest(size_t start, size_t index) const;
    // Brings unpacker to that checkpoint: the member to go on from, or nothing when there is none
    // or it could not be read back (it is dropped then, and the stream must start afresh).
    std::optional<size_t> resume(size_t start, size_t index, Unpacker& unpacker,
                                 const SpillFile& spill);

    // Memory the checkpoints hold: tables, and the windows not in the spill.
    size_t heapBytes() const { return heapHeld; }
    // Lets go of the checkpoints whose bytes are in the spill, when the spill itself goes.
    void dropSpilled();
    // Lets go of checkpoints, the latest first, until they hold at most bytes of memory.
    void trimHeapTo(size_t bytes);

  private:
    struct Checkpoint {
        uint64_t produced;
        std::unique_ptr<Unpacker::Saved> state;
        // The window's bytes from state->window.keptFrom up to produced: at spillOffset in the
        // spill, or here.
        std::optional<uint64_t> spillOffset;
        std::vector<uint8_t> bytes;
    };

    static size_t heapCost(const Checkpoint& checkpoint) {
        return sizeof(Unpacker::Saved) + checkpoint.bytes.size();
    }
    bool keepInSpill(Checkpoint& checkpoint, Unpacker& unpacker, SpillFile& spill);
    bool keepInMemory(Checkpoint& checkpoint, Unpacker& unpacker, size_t heapRoom);
    bool readBack(const Checkpoint& checkpoint, Unpacker& unpacker, const SpillFile& spill);
    void drop(std::map<size_t, Checkpoint>::iterator at);

    const std::vector<uint32_t>& streamStarts;
    // The bytes the members of each stream declare, by its first member.
    std::unordered_map<size_t, uint64_t> streamBytes;
    // By the member decoded next from each.
    std::map<size_t, Checkpoint> byMember;
    size_t heapHeld = 0;
    uint64_t spillHeld = 0;
};

}  // namespace rar
