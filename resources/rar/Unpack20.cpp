#include "resources/rar/Unpack20.h"

#include <cstring>

#include "resources/rar/Literals.h"

namespace rar {

using namespace v20;

namespace {

static_assert(audioTableSize >= tableSize, "the kept lengths serve both kinds of table");

// Bit-length symbols 0-15 change a length by that much (modulo 16); the rest repeat or clear.
constexpr int repeatPreviousSymbol = 16;
constexpr int shortZeroRunSymbol = 17;
constexpr int bitLengthBits = 4;

constexpr int audioNewTablesSymbol = 256;
constexpr uint32_t audioBlockFlag = 2;
constexpr uint32_t keepLengthsFlag = 1;

// A distance this far or further makes a repeated-distance match one byte longer, on top of the
// two thresholds every match has.
constexpr uint32_t longerRepeatDistance = 0x101;

// Trailing tables are only looked for when at least this much data follows the last symbol, so
// the padding of the final byte is never taken for a table change.
constexpr int trailingTablesMinimumBits = 40;

// Extra bits of a length or distance code; none for the small codes.
bool hasBitsLeft(BitReader in, int count) {
    while (count > 0) {
        const int step = count < 32 ? count : 32;
        in.skip(step);
        count -= step;
    }
    return !in.overrun();
}

}  // namespace

Unpack20::Unpack20() {
    reset();
}

void Unpack20::reset() {
    std::memset(oldLengths, 0, sizeof oldLengths);
    tablesRead = false;
    std::memset(oldDistances, 0, sizeof oldDistances);
    oldDistanceNext = 0;
    lastDistance = lastLength = 0;
    audio = false;
    channelCount = 1;
    channel = 0;
    channelDelta = 0;
    for (AudioPredictor& predictor : channels) {
        predictor = AudioPredictor();
    }
}

bool Unpack20::decode(BitReader& in, Window& window, bool solid) {
    if (!solid) {
        reset();
    }
    // A member with nothing to produce reads nothing, so it leaves a solid stream as it was.
    if (window.remaining() == 0) {
        return true;
    }
    // A solid member goes on with the tables of the one before, which may have ended by sending
    // new ones.
    if (!tablesRead && !readTables(in)) {
        return false;
    }
    while (window.remaining() > 0) {
        if (!(audio ? decodeAudio(in, window) : decodeLz(in, window))) {
            return false;
        }
    }
    if (in.overrun()) {
        return false;
    }
    readTrailingTables(in);
    return true;
}

bool Unpack20::readTables(BitReader& in) {
    const uint32_t flags = in.get(2);
    audio = (flags & audioBlockFlag) != 0;
    if ((flags & keepLengthsFlag) == 0) {
        std::memset(oldLengths, 0, sizeof oldLengths);
    }
    int count = tableSize;
    if (audio) {
        channelCount = static_cast<int>(in.get(2)) + 1;
        if (channel >= channelCount) {
            channel = 0;
        }
        count = audioSymbols * channelCount;
    }

    uint8_t bitLengths[bitLengthSymbols];
    for (uint8_t& length : bitLengths) {
        length = static_cast<uint8_t>(in.get(bitLengthBits));
    }
    Huffman bitLengthCode;
    if (!bitLengthCode.build(bitLengths, bitLengthSymbols)) {
        return false;
    }

    uint8_t lengths[audioTableSize];
    int i = 0;
    while (i < count) {
        if (in.overrun()) {
            return false;
        }
        const int symbol = bitLengthCode.decode(in);
        if (symbol < 0) {
            return false;
        }
        if (symbol < repeatPreviousSymbol) {
            lengths[i] = static_cast<uint8_t>((symbol + oldLengths[i]) & 0xF);
            ++i;
            continue;
        }
        int run;
        uint8_t value = 0;
        if (symbol == repeatPreviousSymbol) {
            if (i == 0) {
                return false;
            }
            run = static_cast<int>(in.get(2)) + 3;
            value = lengths[i - 1];
        } else if (symbol == shortZeroRunSymbol) {
            run = static_cast<int>(in.get(3)) + 3;
        } else {
            run = static_cast<int>(in.get(7)) + 11;
        }
        // A run may reach past the last length; the excess is dropped.
        for (; run > 0 && i < count; --run) {
            lengths[i++] = value;
        }
    }
    if (in.overrun()) {
        return false;
    }

    if (audio) {
        for (int c = 0; c < channelCount; ++c) {
            if (!audioCode[c].build(lengths + c * audioSymbols, audioSymbols)) {
                return false;
            }
        }
    } else if (!mainCode.build(lengths, mainSymbols) ||
               !distanceCode.build(lengths + mainSymbols, distanceSymbols) ||
               !lengthCode.build(lengths + mainSymbols + distanceSymbols, lengthSymbols)) {
        return false;
    }
    std::memcpy(oldLengths, lengths, static_cast<size_t>(count));
    tablesRead = true;
    return true;
}

void Unpack20::readTrailingTables(BitReader& in) {
    // The packer may end a member by sending the tables the next member of a solid stream
    // starts with. They are no part of this member's bytes, so a bad table here leaves this
    // member whole; the next one, decoded with what the read left, fails its checks.
    if (!tablesRead || !hasBitsLeft(in, trailingTablesMinimumBits)) {
        return;
    }
    BitReader ahead = in;
    const int symbol = audio ? audioCode[channel].decode(ahead) : mainCode.decode(ahead);
    if (symbol == (audio ? audioNewTablesSymbol : newTablesSymbol)) {
        readTables(ahead);
    }
}

template <class Output>
Unpack20::LzStep Unpack20::decodeLzSymbol(BitReader& in, Output& out) {
    const int symbol = mainCode.decode(in);
    if (symbol < repeatLastSymbol) {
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
        distance = distanceBase[distanceSlot] + 1 + in.get(distanceExtraBits[distanceSlot]);
        length += (distance >= longerMatchDistance) + (distance >= longestMatchDistance);
    } else if (symbol == newTablesSymbol) {
        return LzStep::tablesFollow;
    } else if (symbol == repeatLastSymbol) {
        distance = lastDistance;
        length = lastLength;
    } else if (symbol < shortMatchSymbol) {
        distance = oldDistances[(oldDistanceNext - (symbol - repeatLastSymbol)) & 3];
        const int lengthSlot = lengthCode.decode(in);
        if (lengthSlot < 0) {
            return LzStep::failed;
        }
        length = lengthBase[lengthSlot] + 2 + in.get(lengthExtraBits[lengthSlot]);
        length += (distance >= longerRepeatDistance) + (distance >= longerMatchDistance) +
                  (distance >= longestMatchDistance);
    } else {
        const int distanceSlot = symbol - shortMatchSymbol;
        distance =
            shortDistanceBase[distanceSlot] + 1 + in.get(shortDistanceExtraBits[distanceSlot]);
        length = 2;
    }
    oldDistances[oldDistanceNext++ & 3] = distance;
    lastDistance = distance;
    lastLength = length;
    return out.copy(distance, length) ? LzStep::more : LzStep::failed;
}

bool Unpack20::decodeLz(BitReader& in, Window& window) {
    while (window.remaining() > 0) {
        // While the input and the window have room, symbols go without the tests for their ends,
        // and with the reader and the write position in locals.
        Window::Stretch out = window.stretch();
        BitReader bits = in;
        const size_t inputEnd = bits.uncheckedEnd();
        LzStep step = LzStep::more;
        while (out.hasRoomFor(literalsPerFill) && bits.isBefore(inputEnd)) {
            if (takeLiterals(mainCode, repeatLastSymbol, bits, out)) {
                continue;
            }
            step = decodeLzSymbol(bits, out);
            if (step != LzStep::more) {
                break;
            }
        }
        bits.topUp();
        in = bits;
        if (!window.finish(out)) {
            return false;
        }
        if (step != LzStep::more) {
            return step == LzStep::tablesFollow && readTables(in);
        }
        if (window.remaining() == 0) {
            break;
        }
        if (in.overrun()) {
            return false;
        }
        step = decodeLzSymbol(in, window);
        if (step != LzStep::more) {
            return step == LzStep::tablesFollow && readTables(in);
        }
    }
    return true;
}

bool Unpack20::decodeAudio(BitReader& in, Window& window) {
    while (window.remaining() > 0) {
        if (in.overrun()) {
            return false;
        }
        const int symbol = audioCode[channel].decode(in);
        if (symbol < 0) {
            return false;
        }
        if (symbol == audioNewTablesSymbol) {
            return readTables(in);
        }
        window.put(channels[channel].decode(symbol, channelDelta));
        if (++channel == channelCount) {
            channel = 0;
        }
    }
    return true;
}

}  // namespace rar
