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
    // Filters that may transform one block in a row. The format lets records stack on the very
    // same block, but an archiver picks one transform per block; a few leave room for a packer
    // that chains a delta after another filter.
    static constexpr uint32_t maxStacked = 4;
    // The work filters may do: bytes run through filters, and the bytes of the records that
    // define them, per byte the stream's members declare, plus an allowance per member for the
    // programs a stream sends once and for blocks that run on past a small member's end. One
    // filter per block, as archivers write them, spends at most one byte per byte.
    static constexpr uint64_t workPerMemberByte = 2;
    static constexpr uint64_t workAllowance = 1u << 16;
    // Records whose block is empty transform nothing: a few per member, and one more for each
    // this many bytes the member declares.
    static constexpr uint64_t emptyRecordAllowance = 64;
    static constexpr uint64_t bytesPerEmptyRecord = 4096;

    // Forgets every definition, waiting block and the work done: a stream that does not go on
    // from another.
    void reset(Window& window);

    // Output offsets given to the filters count from here: the first byte of the member, whose
    // declared size adds to what the filters may spend.
    void beginMember(const Window& window);

    // Reads one record: flags is its first byte, record the rest. False when it is malformed, its
    // program is not one of the known filters, or it passes a bound (refusal() then says which).
    bool add(uint8_t flags, const uint8_t* record, size_t size, Window& window);

    // Where the first waiting block ends; nothing to do before the window has produced this much.
    uint64_t nextEnd() const { return pending.empty() ? noneWaiting : pending.front().end(); }

    // Filters every waiting block whose bytes are all produced. False when a filter refuses its
    // parameters.
    bool run(Window& window);

    // Whether a waiting block starts before position, so that output is not complete there.
    bool waitingBefore(uint64_t position) const {
        return !pending.empty() && pending.front().start < position;
    }

    // Which bound a failed add() or run() passed, or null when none did.
    const char* refusal() const { return refusalReason; }
    // Bytes run through filters since the last reset.
    uint64_t filteredBytes() const { return filteredByteCount; }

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
        // 1 for the first filter on its block, 2 for the one run on its result, and so on.
        uint32_t stacked;
        uint64_t end() const { return start + length; }
    };

    void forgetDefinitions(Window& window);
    // Adds count to the work done; false (with the refusal set) when that passes the budget.
    bool spend(uint64_t count);

    bool startsChain(const Block& first, const Block& next) const {
        return next.start == first.start && next.length == first.length;
    }

    std::vector<Definition> definitions;
    std::deque<Block> pending;
    size_t lastDefinition = 0;
    uint64_t memberStart = 0;
    uint64_t work = 0;
    uint64_t workBudget = 0;
    uint64_t filteredByteCount = 0;
    uint64_t emptyRecords = 0;
    uint64_t emptyRecordBudget = 0;
    const char* refusalReason = nullptr;
    std::vector<uint8_t> block;
    std::vector<uint8_t> filtered;
};

}  // namespace rar
