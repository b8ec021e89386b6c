#include "resources/rar/Unpack29.h"

#include <cstring>
#include <vector>

#include "resources/rar/TableReader.h"
#include "resources/rar/Unpack20Tables.h"

namespace rar {

namespace {

constexpr uint32_t ppmBlockBit = 0x8000;
constexpr uint32_t keepLengthsBit = 0x4000;

constexpr int endOfBlockSymbol = 256;
constexpr int filterSymbol = 257;
constexpr int repeatLastSymbol = 258;
constexpr int oldDistanceSymbol = 259;
constexpr int shortMatchSymbol = 263;
constexpr int firstLengthSymbol = 271;

// Distance codes from here on send their low four bits through the low-distance code.
constexpr int firstLowDistanceCode = 10;

constexpr int repeatLowDistanceSymbol = 16;
constexpr uint32_t lowDistanceRepeatCount = 16;

// PPM block header bits.
constexpr uint32_t ppmOrderMask = 0x1F;
constexpr uint32_t ppmRestartFlag = 0x20;
constexpr uint32_t ppmEscapeFlag = 0x40;
constexpr int defaultEscape = 2;

// What follows the escape byte in a PPM block.
constexpr int escapeEndOfBlock = 0;
constexpr int escapeEndOfMember = 2;
constexpr int escapeFilter = 3;
constexpr int escapeMatch = 4;
constexpr int escapeRun = 5;

// Distance code n covers distances base[n] + 1 onwards with bits[n] extra bits: four single
// distances, then pairs of codes per bit count up to 15, then 16 and 18 bits for the far end of
// the 4 MiB dictionary.
struct DistanceTable {
    uint32_t base[Unpack29::distanceSymbols];
    uint8_t bits[Unpack29::distanceSymbols];
};

constexpr DistanceTable makeDistanceTable() {
    constexpr uint8_t codesPerBitCount[] = {4, 2, 2, 2, 2, 2, 2,  2, 2, 2,
                                            2, 2, 2, 2, 2, 2, 14, 0, 12};
    DistanceTable table{};
    uint32_t base = 0;
    int code = 0;
    for (int bits = 0; bits < static_cast<int>(sizeof codesPerBitCount); ++bits) {
        for (int i = 0; i < codesPerBitCount[bits]; ++i, ++code) {
            table.base[code] = base;
            table.bits[code] = static_cast<uint8_t>(bits);
            base += 1u << bits;
        }
    }
    return table;
}

constexpr DistanceTable distanceTable = makeDistanceTable();
static_assert(distanceTable.base[Unpack29::distanceSymbols - 1] +
                      (1u << distanceTable.bits[Unpack29::distanceSymbols - 1]) ==
                  Window::size,
              "the distance codes span the dictionary");

// A filter record, as both block kinds send it: a flags byte whose low three bits give the size
// of the rest (1 to 6, or 7 and 8 for a size in one more byte or two, high byte first), then the
// rest. nextByte gives the block's next byte, or -1 when it has none to give; bytes read from past
// the end of the packed data make no record either.
template <typename NextByte>
bool readFilterRecord(const BitReader& in, NextByte nextByte, uint8_t& flags,
                      std::vector<uint8_t>& record) {
    const int first = nextByte();
    if (first < 0) {
        return false;
    }
    flags = static_cast<uint8_t>(first);
    int size = (flags & 7) + 1;
    if (size == 7) {
        const int extra = nextByte();
        size = extra < 0 ? -1 : extra + 7;
    } else if (size == 8) {
        const int high = nextByte();
        const int low = nextByte();
        size = high < 0 || low < 0 ? -1 : high << 8 | low;
    }
    if (size < 0 || in.overrun()) {
        return false;
    }
    record.resize(static_cast<size_t>(size));
    for (uint8_t& byte : record) {
        const int value = nextByte();
        if (value < 0) {
            return false;
        }
        byte = static_cast<uint8_t>(value);
    }
    return !in.overrun();
}

}  // namespace

Unpack29::Unpack29() {
    clearTables();
}

void Unpack29::clearTables() {
    std::memset(oldLengths, 0, sizeof oldLengths);
    tablesRead = ppm = false;
    std::memset(oldDistances, 0, sizeof oldDistances);
    lastLength = lastLowDistance = lowDistanceRepeats = 0;
    escape = defaultEscape;
}

void Unpack29::reset(Window& window) {
    clearTables();
    ppmd.reset();
    filters.reset(window);
}

bool Unpack29::decode(BitReader& in, Window& window, bool solid) {
    if (!solid) {
        reset(window);
    }
    if (window.remaining() == 0) {
        return true;
    }
    filters.beginMember(window);
    if (!tablesRead && !readBlockHeader(in)) {
        return false;
    }
    while (window.remaining() > 0) {
        if (!(ppm ? decodePpm(in, window) : decodeLz(in, window))) {
            return false;
        }
    }
    if (!filters.run(window) || filters.waitingBefore(window.produced())) {
        return false;
    }
    readMemberEnd(in);
    return !in.overrun();
}

void Unpack29::readMemberEnd(BitReader& in) {
    if (ppm) {
        // The member ends with an escape to say so, which the model learns from like any other
        // symbol; the next member of a solid stream starts with a PPM block header of its own.
        // The range decoder reads ahead, so these reads may pass the end of the packed bytes.
        BitReader ahead = in;
        ppmd.decodeByte(ahead);
        ppmd.decodeByte(ahead);
        tablesRead = false;
        return;
    }
    // An LZ member ends with an end-of-block code that says whether the next member brings new
    // tables. Without one, the next member goes on with these.
    BitReader ahead = in;
    if (mainCode.decode(ahead) != endOfBlockSymbol) {
        return;
    }
    const bool tablesNow = ahead.get(1) == 1;
    const bool tablesNext = !tablesNow && ahead.get(1) == 1;
    if (ahead.overrun()) {
        return;
    }
    in = ahead;
    tablesRead = !tablesNext;
    // Tables sent at the very end belong to the next member; when they do not read, the next
    // member has to bring its own.
    if (tablesNow && (!readBlockHeader(ahead) || ahead.overrun())) {
        tablesRead = false;
        return;
    }
    in = ahead;
}

bool Unpack29::readBlockHeader(BitReader& in) {
    in.alignToByte();
    if ((in.peek(16) & ppmBlockBit) != 0) {
        ppm = true;
        return startPpm(in);
    }
    ppm = false;
    return readLzTables(in);
}

bool Unpack29::startPpm(BitReader& in) {
    const uint32_t flags = in.get(8);
    const bool restart = (flags & ppmRestartFlag) != 0;
    uint32_t megabytes = 0;
    if (restart) {
        megabytes = in.get(8) + 1;
    } else if (!ppmd.hasModel()) {
        return false;
    }
    if ((flags & ppmEscapeFlag) != 0) {
        escape = static_cast<int>(in.get(8));
    }
    int order = static_cast<int>(flags & ppmOrderMask) + 1;
    if (order > 16) {
        order = 16 + (order - 16) * 3;
    }
    if (restart && order == 1) {
        ppmd.reset();
        return false;
    }
    if (in.overrun() || !ppmd.start(in, order, static_cast<size_t>(megabytes) << 20, restart)) {
        return false;
    }
    tablesRead = true;
    return !in.overrun();
}

bool Unpack29::readLzTables(BitReader& in) {
    lastLowDistance = lowDistanceRepeats = 0;
    if ((in.peek(16) & keepLengthsBit) == 0) {
        std::memset(oldLengths, 0, sizeof oldLengths);
    }
    in.skip(2);

    uint8_t lengths[tableSize];
    if (!readCodeLengths(in, lengths, tableSize, oldLengths)) {
        return false;
    }
    const uint8_t* next = lengths;
    if (!mainCode.build(next, mainSymbols) ||
        !distanceCode.build(next += mainSymbols, distanceSymbols) ||
        !lowDistanceCode.build(next += distanceSymbols, lowDistanceSymbols) ||
        !lengthCode.build(next += lowDistanceSymbols, lengthSymbols)) {
        return false;
    }
    std::memcpy(oldLengths, lengths, sizeof oldLengths);
    tablesRead = true;
    return true;
}

namespace {

// The window as a symbol of an LZ block writes to it outside a Stretch: a match may run past the
// member's end.
struct PastTheEnd {
    Window& window;
    void put(uint8_t byte) { window.put(byte); }
    bool copy(uint64_t distance, uint32_t length) { return window.copyPastEnd(distance, length); }
};

}  // namespace

template <class Output>
Unpack29::LzStep Unpack29::decodeLzSymbol(BitReader& in, Output& out) {
    using v20::lengthBase;
    using v20::lengthExtraBits;
    const int symbol = mainCode.decode(in);
    if (symbol < endOfBlockSymbol) {
        if (symbol < 0) {
            return LzStep::failed;
        }
        out.put(static_cast<uint8_t>(symbol));
        return LzStep::more;
    }
    uint32_t distance;
    uint32_t length;
    if (symbol >= firstLengthSymbol) {
        const int lengthSlot = symbol - firstLengthSymbol;
        length = lengthBase[lengthSlot] + 3 + in.get(lengthExtraBits[lengthSlot]);
        const int distanceSlot = distanceCode.decode(in);
        if (distanceSlot < 0) {
            return LzStep::failed;
        }
        distance = distanceTable.base[distanceSlot] + 1;
        const int bits = distanceTable.bits[distanceSlot];
        if (distanceSlot < firstLowDistanceCode) {
            distance += in.get(bits);
        } else {
            distance += in.get(bits - 4) << 4;
            if (lowDistanceRepeats > 0) {
                --lowDistanceRepeats;
                distance += lastLowDistance;
            } else {
                const int low = lowDistanceCode.decode(in);
                if (low < 0) {
                    return LzStep::failed;
                }
                if (low == repeatLowDistanceSymbol) {
                    lowDistanceRepeats = lowDistanceRepeatCount - 1;
                    distance += lastLowDistance;
                } else {
                    distance += static_cast<uint32_t>(low);
                    lastLowDistance = static_cast<uint32_t>(low);
                }
            }
        }
        length += (distance >= v20::longerMatchDistance) + (distance >= v20::longestMatchDistance);
        std::memmove(oldDistances + 1, oldDistances, 3 * sizeof oldDistances[0]);
        oldDistances[0] = distance;
    } else if (symbol == endOfBlockSymbol) {
        return LzStep::blockEnds;
    } else if (symbol == filterSymbol) {
        return LzStep::filterFollows;
    } else if (symbol == repeatLastSymbol) {
        if (lastLength == 0) {
            return LzStep::more;
        }
        distance = oldDistances[0];
        length = lastLength;
    } else if (symbol < shortMatchSymbol) {
        const int slot = symbol - oldDistanceSymbol;
        distance = oldDistances[slot];
        std::memmove(oldDistances + 1, oldDistances,
                     static_cast<size_t>(slot) * sizeof oldDistances[0]);
        oldDistances[0] = distance;
        const int lengthSlot = lengthCode.decode(in);
        if (lengthSlot < 0) {
            return LzStep::failed;
        }
        length = lengthBase[lengthSlot] + 2 + in.get(lengthExtraBits[lengthSlot]);
    } else {
        const int code = symbol - shortMatchSymbol;
        distance = v20::shortDistanceBase[code] + 1 + in.get(v20::shortDistanceExtraBits[code]);
        length = 2;
        std::memmove(oldDistances + 1, oldDistances, 3 * sizeof oldDistances[0]);
        oldDistances[0] = distance;
    }
    lastLength = length;
    return out.copy(distance, length) ? LzStep::more : LzStep::failed;
}

bool Unpack29::decodeLz(BitReader& in, Window& window) {
    while (window.remaining() > 0) {
        // While the input and the window have room, symbols go without the tests for their ends,
        // and with the reader and the write position in locals; they stop where a filter's block
        // ends.
        Window::Stretch out = window.stretch(filters.nextEnd());
        BitReader bits = in;
        const size_t inputEnd = bits.uncheckedEnd();
        LzStep step = LzStep::more;
        while (out.hasRoom() && bits.isBefore(inputEnd)) {
            // Literals, most of the symbols in data that packs badly, in the fewest steps.
            const uint32_t entry = mainCode.fastEntry(bits);
            if (Huffman::isShortCodeBelow(entry, endOfBlockSymbol)) {
                bits.skip(Huffman::entryLength(entry));
                out.put(static_cast<uint8_t>(Huffman::entrySymbol(entry)));
                continue;
            }
            step = decodeLzSymbol(bits, out);
            if (step != LzStep::more) {
                break;
            }
        }
        in = bits;
        if (!window.finish(out, true)) {
            return false;
        }
        if (step == LzStep::more) {
            if (!runFilters(window)) {
                return false;
            }
            if (window.remaining() == 0) {
                break;
            }
            if (in.overrun()) {
                return false;
            }
            PastTheEnd checked{window};
            step = decodeLzSymbol(in, checked);
        }
        switch (step) {
            case LzStep::more:
                break;
            case LzStep::blockEnds:
                // 1: new tables follow. 0: the member ends here, and the next bit says whether
                // the next member of a solid stream brings tables of its own.
                if (in.get(1) == 1) {
                    return readBlockHeader(in);
                }
                tablesRead = in.get(1) == 0;
                return false;
            case LzStep::filterFollows:
                if (!readFilterFromLz(in, window)) {
                    return false;
                }
                continue;
            case LzStep::failed:
                return false;
        }
        if (!runFilters(window)) {
            return false;
        }
    }
    return true;
}

bool Unpack29::readFilterFromLz(BitReader& in, Window& window) {
    const auto nextByte = [&in] { return static_cast<int>(in.get(8)); };
    uint8_t flags = 0;
    return readFilterRecord(in, nextByte, flags, record) &&
           filters.add(flags, record.data(), record.size(), window);
}

bool Unpack29::readFilterFromPpm(BitReader& in, Window& window) {
    const auto nextByte = [this, &in] { return ppmd.decodeByte(in); };
    uint8_t flags = 0;
    return readFilterRecord(in, nextByte, flags, record) &&
           filters.add(flags, record.data(), record.size(), window);
}

bool Unpack29::decodePpm(BitReader& in, Window& window) {
    while (window.remaining() > 0) {
        if (in.overrun()) {
            return false;
        }
        const int byte = ppmd.decodeByte(in);
        if (byte < 0) {
            return false;
        }
        if (byte != escape) {
            window.put(static_cast<uint8_t>(byte));
            if (!runFilters(window)) {
                return false;
            }
            continue;
        }
        const int code = ppmd.decodeByte(in);
        bool ok = true;
        switch (code) {
            case escapeEndOfBlock:
                return readBlockHeader(in);
            case escapeEndOfMember:
            case -1:
                // The member ends before its declared size, or the stream is corrupt.
                return false;
            case escapeFilter:
                ok = readFilterFromPpm(in, window);
                break;
            // PPM matches leave the distances and last length of the LZ blocks as they were.
            case escapeMatch: {
                uint32_t distance = 0;
                for (int i = 0; i < 3 && ok; ++i) {
                    const int part = ppmd.decodeByte(in);
                    ok = part >= 0;
                    distance = distance << 8 | static_cast<uint32_t>(part & 0xFF);
                }
                const int length = ok ? ppmd.decodeByte(in) : -1;
                ok = length >= 0 &&
                     window.copyPastEnd(distance + 2, static_cast<uint32_t>(length) + 32);
                break;
            }
            case escapeRun: {
                const int length = ppmd.decodeByte(in);
                ok = length >= 0 && window.copyPastEnd(1, static_cast<uint32_t>(length) + 4);
                break;
            }
            default:
                // Any other value after the escape stands for the escape byte itself.
                window.put(static_cast<uint8_t>(byte));
                break;
        }
        if (!ok || !runFilters(window)) {
            return false;
        }
    }
    return true;
}

}  // namespace rar
