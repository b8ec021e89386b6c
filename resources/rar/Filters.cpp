#include "resources/rar/Filters.h"

#include "resources/Crc32.h"
#include "resources/rar/BitReader.h"

namespace rar {

namespace {

constexpr uint8_t renumberFlag = 0x80;
constexpr uint8_t farStartFlag = 0x40;
constexpr uint8_t lengthFlag = 0x20;
constexpr uint8_t registersFlag = 0x10;
constexpr uint8_t globalDataFlag = 0x08;

// A block that starts this much further on is shifted by this much more than its number says.
constexpr uint32_t farStartBias = 258;
// Blocks start at most this far past the last byte produced, so a held block always fits in the
// window beside the bytes before it.
constexpr uint64_t maxStartAhead = Window::size / 2;

constexpr uint32_t maxProgramSize = 0xFFFF;
constexpr uint32_t maxGlobalData = 0x2000 - 0x40;
constexpr int registerCount = 7;

// The programs the packer sends for its standard filters, known by size and CRC-32. Any other
// program is refused: nothing here runs code from an archive.
struct KnownProgram {
    uint32_t size;
    uint32_t crc;
    FilterKind kind;
};
constexpr KnownProgram knownPrograms[] = {
    {53, 0xAD576887, FilterKind::x86Calls}, {57, 0x3CD7E57E, FilterKind::x86CallsAndJumps},
    {120, 0x3769893F, FilterKind::itanium}, {29, 0x0E06077D, FilterKind::delta},
    {149, 0x1C2C5DC8, FilterKind::rgb},     {216, 0xBC85E701, FilterKind::audio},
};

// A number of 4, 8, 16 or 32 bits, its size given by the first two bits; the 8-bit form whose
// top nibble is zero stands for a small negative number.
uint32_t readNumber(BitReader& in) {
    const uint32_t bits = in.peek(16);
    switch (bits & 0xC000) {
        case 0:
            in.skip(6);
            return (bits >> 10) & 0xF;
        case 0x4000:
            if ((bits & 0x3C00) == 0) {
                in.skip(14);
                return 0xFFFFFF00u | ((bits >> 2) & 0xFF);
            }
            in.skip(10);
            return (bits >> 6) & 0xFF;
        case 0x8000:
            in.skip(2);
            return in.get(16);
        default:
            in.skip(2);
            return in.get(32);
    }
}

bool recogniseProgram(BitReader& in, uint32_t size, FilterKind& kind) {
    uint32_t crc = 0;
    for (uint32_t i = 0; i < size; ++i) {
        const auto byte = static_cast<uint8_t>(in.get(8));
        crc = crc32Of(&byte, 1, crc);
    }
    for (const KnownProgram& program : knownPrograms) {
        if (program.size == size && program.crc == crc) {
            kind = program.kind;
            return true;
        }
    }
    return false;
}

// Grows a budget without wrapping: a member may declare any 64-bit size.
uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    return a > ~b ? ~static_cast<uint64_t>(0) : a + b;
}

}  // namespace

void Filters::reset(Window& window) {
    forgetDefinitions(window);
    work = workBudget = filteredByteCount = 0;
    emptyRecords = emptyRecordBudget = 0;
    refusalReason = nullptr;
}

void Filters::forgetDefinitions(Window& window) {
    definitions.clear();
    pending.clear();
    lastDefinition = 0;
    window.endHold();
}

void Filters::beginMember(const Window& window) {
    memberStart = window.memberStart();
    const uint64_t declared = window.remaining();
    const uint64_t memberWork = declared > ~static_cast<uint64_t>(0) / workPerMemberByte
                                    ? ~static_cast<uint64_t>(0)
                                    : declared * workPerMemberByte;
    workBudget = saturatingAdd(workBudget, saturatingAdd(memberWork, workAllowance));
    emptyRecordBudget =
        saturatingAdd(emptyRecordBudget, emptyRecordAllowance + declared / bytesPerEmptyRecord);
}

bool Filters::spend(uint64_t count) {
    work += count;
    if (work > workBudget) {
        refusalReason = "makes its filters work on many times its size";
        return false;
    }
    return true;
}

bool Filters::add(uint8_t flags, const uint8_t* record, size_t size, Window& window) {
    if (!spend(size + 1)) {
        return false;
    }
    BitReader in(record, size);
    size_t index = lastDefinition;
    if ((flags & renumberFlag) != 0) {
        const uint32_t number = readNumber(in);
        // Number 0 starts the definitions over.
        if (number == 0) {
            forgetDefinitions(window);
            index = 0;
        } else {
            index = number - 1;
        }
    }
    if (index > definitions.size() || pending.size() >= maxPending) {
        return false;
    }
    const bool isNew = index == definitions.size();
    if (isNew && definitions.size() >= maxDefinitions) {
        return false;
    }

    uint64_t startAhead = readNumber(in);
    if ((flags & farStartFlag) != 0) {
        startAhead += farStartBias;
    }
    uint32_t length = isNew ? 0 : definitions[index].lastLength;
    if ((flags & lengthFlag) != 0) {
        length = readNumber(in);
    }
    uint32_t registers[registerCount] = {};
    if ((flags & registersFlag) != 0) {
        const uint32_t mask = in.get(registerCount);
        for (int r = 0; r < registerCount; ++r) {
            if ((mask & (1u << r)) != 0) {
                registers[r] = readNumber(in);
            }
        }
    }
    FilterKind kind = isNew ? FilterKind::x86Calls : definitions[index].kind;
    if (isNew) {
        const uint32_t programSize = readNumber(in);
        if (programSize == 0 || programSize > maxProgramSize ||
            !recogniseProgram(in, programSize, kind)) {
            return false;
        }
    }
    if ((flags & globalDataFlag) != 0) {
        // Data for the program's own use; the known filters take none.
        const uint32_t dataSize = readNumber(in);
        if (dataSize > maxGlobalData) {
            return false;
        }
        for (uint32_t i = 0; i < dataSize; ++i) {
            in.skip(8);
        }
    }
    if (in.overrun() || startAhead > maxStartAhead || length > maxFilterBlock(kind)) {
        return false;
    }

    Block added{kind, window.produced() + startAhead, length, {registers[0], registers[1], 0}, 1};
    // Blocks are filtered in order, each after the one before; a second filter over the very same
    // block works on the first one's result.
    if (!pending.empty() && startsChain(pending.back(), added)) {
        added.stacked = pending.back().stacked + 1;
        if (added.stacked > maxStacked) {
            refusalReason = "stacks too many filters on one block";
            return false;
        }
    } else if (!pending.empty() && added.start < pending.back().end()) {
        return false;
    }
    if (length == 0 && ++emptyRecords > emptyRecordBudget) {
        refusalReason = "sends too many filter records for empty blocks";
        return false;
    }
    if (isNew) {
        definitions.push_back({kind, length});
    }
    definitions[index].lastLength = length;
    lastDefinition = index;
    if (pending.empty()) {
        window.holdFrom(added.start);
    }
    pending.push_back(added);
    return true;
}

bool Filters::run(Window& window) {
    while (!pending.empty() && pending.front().end() <= window.produced()) {
        Block next = pending.front();
        pending.pop_front();
        // One spare byte, so an empty block still has storage to point at.
        block.resize(next.length + 1u);
        filtered.resize(next.length + 1u);
        window.read(next.start, next.length, block.data());
        uint8_t* data = block.data();
        for (;;) {
            if (!spend(next.length)) {
                return false;
            }
            filteredByteCount += next.length;
            next.parameters.fileOffset = static_cast<uint32_t>(next.start - memberStart);
            uint8_t* out = data == block.data() ? filtered.data() : block.data();
            data = applyFilter(next.kind, next.parameters, data, next.length, out);
            if (data == nullptr) {
                return false;
            }
            if (pending.empty() || !startsChain(next, pending.front())) {
                break;
            }
            next = pending.front();
            pending.pop_front();
        }
        window.emitInstead(next.start, data, next.length);
        if (pending.empty()) {
            window.endHold();
        } else {
            window.holdFrom(pending.front().start);
        }
    }
    return true;
}

}  // namespace rar
