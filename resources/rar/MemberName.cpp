/*
 * Turns a stored name field into UTF-8 and compares names. decodeMemberName() splits the field at
 * its first zero byte, expandUnicode() rebuilds UTF-16 units from the packed part and the plain
 * name, and utf16ToUtf8() encodes them. namesMatch() and matchHash() both put characters through
 * matchKey(), so names that match also hash alike.
 */
#include "resources/rar/MemberName.h"

#include <vector>

#include "resources/AsciiCase.h"
#include "resources/NameHash.h"

namespace rar {

namespace {

// The compact form: a high byte shared by most characters, then groups of four two-bit opcodes,
// each group led by one byte. 0: one byte, high byte 0. 1: one byte with the shared high byte.
// 2: a whole 16-bit unit. 3: a run copied from the plain name, optionally shifted by a correction
// and given the shared high byte.
std::vector<uint16_t> expandUnicode(const uint8_t* plain, size_t plainSize, const uint8_t* packed,
                                    size_t packedSize) {
    std::vector<uint16_t> units;
    if (packedSize == 0) {
        return units;
    }
    // No form can name more characters than the field holds bytes.
    const size_t limit = plainSize + packedSize;
    const uint16_t high = static_cast<uint16_t>(packed[0] << 8);
    size_t at = 1;
    unsigned opcodes = 0;
    int opcodesLeft = 0;
    while (at < packedSize && units.size() < limit) {
        if (opcodesLeft == 0) {
            opcodes = packed[at++];
            opcodesLeft = 4;
            // Going round again repeats the bounds test, so an opcode below can read its first
            // operand byte without checking.
            continue;
        }
        // Opcodes come from the top bits down: a group byte of 0x1B gives 0, 1, 2, 3.
        const unsigned opcode = (opcodes >> 6) & 3;
        opcodes <<= 2;
        --opcodesLeft;
        switch (opcode) {
            case 0:
                units.push_back(packed[at++]);
                break;
            case 1:
                units.push_back(static_cast<uint16_t>(high | packed[at++]));
                break;
            case 2:
                // The loop vouches for one byte only, and a whole unit takes two, low byte first.
                // A cut-off form yields the units read so far.
                if (at + 1 >= packedSize) {
                    return units;
                }
                units.push_back(static_cast<uint16_t>(packed[at] | packed[at + 1] << 8));
                at += 2;
                break;
            default: {
                const unsigned run = packed[at++];
                const bool corrected = (run & 0x80) != 0;
                uint8_t correction = 0;
                if (corrected) {
                    if (at >= packedSize) {
                        return units;
                    }
                    correction = packed[at++];
                }
                // The copy starts at the plain character in the same position as the next unit,
                // not at a separate cursor. With two units out and a run byte of 0x03, five
                // characters are copied, plain[2] to plain[6]; the run stops early where the plain
                // name ends.
                for (unsigned n = (run & 0x7F) + 2; n > 0 && units.size() < plainSize; --n) {
                    const uint8_t byte = plain[units.size()];
                    // The sum is cut to eight bits before the high byte goes on, so a correction
                    // of 0xFF steps the character back by one and never carries into the high
                    // byte.
                    units.push_back(corrected ? static_cast<uint16_t>(
                                                    high | static_cast<uint8_t>(byte + correction))
                                              : byte);
                }
                break;
            }
        }
    }
    return units;
}

void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// UTF-16 as Windows keeps names; a lone surrogate becomes U+FFFD and a zero unit ends the name.
std::string utf16ToUtf8(const std::vector<uint16_t>& units) {
    constexpr uint32_t replacement = 0xFFFD;
    std::string out;
    for (size_t i = 0; i < units.size() && units[i] != 0; ++i) {
        const uint32_t unit = units[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            // Each half carries ten bits: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The extra increment keeps the low half from being read again as a lone
            // surrogate.
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            appendUtf8(out, replacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

char matchKey(char c) {
    return c == '\\' ? '/' : asciiUpper(c);
}

}  // namespace

std::string decodeMemberName(const uint8_t* stored, size_t size, bool unicode) {
    size_t plainSize = 0;
    while (plainSize < size && stored[plainSize] != 0) {
        ++plainSize;
    }
    std::string plain(reinterpret_cast<const char*>(stored), plainSize);
    // Returning when no zero byte was found also keeps size - plainSize - 1 below from wrapping.
    if (!unicode || plainSize == size) {
        return plain;
    }
    const std::string decoded =
        utf16ToUtf8(expandUnicode(stored, plainSize, stored + plainSize + 1, size - plainSize - 1));
    // A packed part that is empty or starts with a zero unit gives no name, so the plain one
    // stands in.
    return decoded.empty() ? plain : decoded;
}

bool namesMatch(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (matchKey(a[i]) != matchKey(b[i])) {
            return false;
        }
    }
    return true;
}

uint32_t matchHash(const std::string& name) {
    return static_cast<uint32_t>(foldedNameHash(name, matchKey));
}

}  // namespace rar
