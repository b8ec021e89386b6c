#include "resources/rar/Unpack50.h"

#include "resources/rar/Literals.h"
#include "resources/rar/TableReader.h"

namespace rar {

namespace {

// Block header flags.
constexpr uint32_t lastBitsMask = 0x07;
constexpr int sizeBytesShift = 3;
constexpr uint32_t lastBlockFlag = 0x40;
constexpr uint32_t tablesFlag = 0x80;
// The header's checksum byte is this value XOR the flags and every byte of the block size.
constexpr uint32_t checksumSeed = 0x5A;

constexpr int literalSymbols = 256;
constexpr int filterSymbol = 256;
constexpr int repeatLastSymbol = 257;
constexpr int oldDistanceSymbol = 258;
constexpr int firstMatchSymbol = 262;

// Far matches are one byte longer than their length code says past each of these distances.
constexpr uint64_t bonusDistances[] = {0x100, 0x2000, 0x40000};

// Length code n: 2 to 9 for the first eight, then four codes for each count of extra bits.
inline uint32_t lengthOf(BitReader& in, int code) {
    if (code < 8) {
        return static_cast<uint32_t>(code) + 2;
    }
    const int bits = code / 4 - 1;
    return ((4u | (static_cast<uint32_t>(code) & 3)) << bits) + 2 + in.get(bits);
}

// A filter's block start and length: two bits for the count of bytes (1 to 4) that follow,
// least significant first.
uint32_t readFilterNumber(BitReader& in) {
    const int bytes = static_cast<int>(in.get(2)) + 1;
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value |= in.get(8) << (8 * i);
    }
    return value;
}

}  // namespace

Unpack50::Unpack50() = default;

void Unpack50::reset(Window& window) {
    tablesRead = false;
    for (uint64_t& distance : oldDistances) {
        distance = 0;
    }
    lastLength = 0;
    filters.reset(window);
}

bool Unpack50::decode(BitReader& in, Window& window, bool solid) {
    // A filter whose block would start in this member was sent by the one before, and is not
    // applied: a member's filters are its own.
    if (solid) {
        filters.reset(window);
    } else {
        reset(window);
    }
    if (window.remaining() == 0) {
        return true;
    }
    filters.beginMember(window);
    if (!readBlockHeader(in) || !decodeSymbols(in, window)) {
        return false;
    }
    filters.run(window);
    return !filters.waitingBefore(window.produced()) && !in.overrun();
}

bool Unpack50::readBlockHeader(BitReader& in) {
    in.alignToByte();
    const uint32_t flags = in.get(8);
    const uint32_t checksum = in.get(8);
    const int sizeBytes = static_cast<int>((flags >> sizeBytesShift) & 3) + 1;
    if (sizeBytes == 4) {
        return false;
    }
    uint64_t size = 0;
    uint32_t check = checksumSeed ^ flags;
    for (int i = 0; i < sizeBytes; ++i) {
        const uint32_t byte = in.get(8);
        size |= static_cast<uint64_t>(byte) << (8 * i);
        check ^= byte;
    }
    if (in.overrun() || check != checksum) {
        return false;
    }
    // The last byte of the block holds (flags & 7) + 1 of its bits.
    const uint64_t start = in.bitsConsumed();
    const uint64_t unusedBits = 7 - (flags & lastBitsMask);
    blockEnd = size == 0 ? start : start + size * 8 - unusedBits;
    lastBlock = (flags & lastBlockFlag) != 0;
    if (blockEnd > in.bitSize()) {
        return false;
    }
    if ((flags & tablesFlag) != 0 && !readTables(in)) {
        return false;
    }
    return tablesRead && in.bitsConsumed() <= blockEnd;
}

bool Unpack50::readTables(BitReader& in) {
    tablesRead = false;
    uint8_t lengths[tableSize];
    if (!readCodeLengths(in, lengths, tableSize, nullptr)) {
        return false;
    }
    const uint8_t* next = lengths;
    if (!mainCode.build(next, mainSymbols) ||
        !distanceCode.build(next += mainSymbols, distanceSymbols) ||
        !alignedCode.build(next += distanceSymbols, alignedSymbols) ||
        !lengthCode.build(next += alignedSymbols, lengthSymbols)) {
        return false;
    }
    tablesRead = true;
    return true;
}

template <class Output>
Unpack50::Step Unpack50::decodeSymbol(BitReader& in, Output& out) {
    const int symbol = mainCode.decode(in);
    if (symbol < literalSymbols) {
        if (symbol < 0) {
            return Step::failed;
        }
        out.put(static_cast<uint8_t>(symbol));
        return Step::more;
    }
    if (symbol >= firstMatchSymbol) {
        uint32_t length = lengthOf(in, symbol - firstMatchSymbol);
        const int slot = distanceCode.decode(in);
        if (slot < 0) {
            return Step::failed;
        }
        uint64_t distance;
        if (slot < 4) {
            distance = static_cast<uint64_t>(slot) + 1;
        } else {
            const int bits = slot / 2 - 1;
            distance = (static_cast<uint64_t>(2 | (slot & 1)) << bits) + 1;
            if (bits < 4) {
                distance += in.get(bits);
            } else {
                // The low four bits of far distances have a code of their own.
                distance += static_cast<uint64_t>(in.get(bits - 4)) << 4;
                const int low = alignedCode.decode(in);
                if (low < 0) {
                    return Step::failed;
                }
                distance += static_cast<uint64_t>(low);
            }
        }
        for (uint64_t bonus : bonusDistances) {
            length += distance > bonus;
        }
        oldDistances[3] = oldDistances[2];
        oldDistances[2] = oldDistances[1];
        oldDistances[1] = oldDistances[0];
        oldDistances[0] = distance;
        lastLength = length;
        return out.copy(distance, length) ? Step::more : Step::failed;
    }
    if (symbol == filterSymbol) {
        return Step::filterFollows;
    }
    if (symbol == repeatLastSymbol) {
        return lastLength == 0 || out.copy(oldDistances[0], lastLength) ? Step::more : Step::failed;
    }
    const int slot = symbol - oldDistanceSymbol;
    const uint64_t distance = oldDistances[slot];
    // A fixed count of steps, so that the moves are selects rather than a call to move memory.
    for (int i = 3; i > 0; --i) {
        oldDistances[i] = i <= slot ? oldDistances[i - 1] : oldDistances[i];
    }
    oldDistances[0] = distance;
    const int code = lengthCode.decode(in);
    if (code < 0) {
        return Step::failed;
    }
    lastLength = lengthOf(in, code);
    return out.copy(distance, lastLength) ? Step::more : Step::failed;
}

bool Unpack50::decodeSymbols(BitReader& in, Window& window) {
    while (window.remaining() > 0) {
        if (in.bitsConsumed() >= blockEnd) {
            // The last block ended before the member's bytes did.
            if (lastBlock || !readBlockHeader(in)) {
                return false;
            }
            continue;
        }
        // While the input, the block and the window have room, symbols go without the tests for
        // their ends, and with the reader and the write position in locals; they stop where a
        // filter's block ends.
        Window::Stretch out = window.stretch(filters.nextEnd());
        BitReader bits = in;
        // Every symbol of the stretch starts inside the block, even the last of a group of
        // literals begun just before the test.
        const size_t inputEnd =
            bits.uncheckedEnd(blockEnd > literalGroupBits ? blockEnd - literalGroupBits : 0);
        Step step = Step::more;
        while (out.hasRoomFor(literalsPerFill) && bits.isBefore(inputEnd)) {
            if (takeLiterals(mainCode, literalSymbols, bits, out)) {
                continue;
            }
            step = decodeSymbol(bits, out);
            if (step != Step::more) {
                break;
            }
        }
        bits.topUp();
        in = bits;
        if (!window.finish(out)) {
            return false;
        }
        if (step == Step::more && window.produced() >= filters.nextEnd()) {
            filters.run(window);
        }
        if (step == Step::more && window.remaining() > 0 && in.bitsConsumed() < blockEnd) {
            step = decodeSymbol(in, window);
        }
        if (step == Step::failed || (step == Step::filterFollows && !readFilter(in, window))) {
            return false;
        }
        if (window.produced() >= filters.nextEnd()) {
            filters.run(window);
        }
    }
    return true;
}

bool Unpack50::readFilter(BitReader& in, Window& window) {
    const uint32_t startAhead = readFilterNumber(in);
    const uint32_t length = readFilterNumber(in);
    const auto kind = static_cast<Filters50::Kind>(in.get(3));
    const uint32_t channels = kind == Filters50::Kind::delta ? in.get(5) + 1 : 0;
    return !in.overrun() && filters.add(kind, startAhead, length, channels, window);
}

}  // namespace rar
