#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RarBitWriter.h"
#include "RarMatcher.h"

// What the writer put into one member's packed stream, so a test can tell which codes its data
// really exercised.
struct RarPack50Stats {
    uint64_t literals = 0;
    uint64_t matches = 0;           // codes 262-305: a length and a distance
    uint64_t farMatches = 0;        // those whose distance makes them longer than their length code
    uint64_t repeatLast = 0;        // code 257
    uint64_t oldDistances[4] = {};  // codes 258-261
    uint64_t filters[4] = {};  // code 256, by filter kind: delta, x86 calls, calls and jumps, ARM
    uint64_t blocks = 0;
    // Blocks after the member's first that brought new tables.
    uint64_t tableChanges = 0;
    // The member's first block uses the tables the previous member of the solid stream left.
    bool tablesCarriedOver = false;
    uint64_t farthestDistance = 0;
    uint32_t longestMatch = 0;
};

// A block of the member's bytes for the packer to transform and the decoder to undo.
struct RarFilter50 {
    enum Kind : uint8_t { delta = 0, x86Calls = 1, x86CallsAndJumps = 2, arm = 3 };
    Kind kind = delta;
    uint32_t start = 0;  // offset in the member
    uint32_t length = 0;
    uint32_t channels = 1;  // delta only: 1 to 32
    // The filter code goes this many bytes before the block starts (0: right at its start).
    uint32_t sentAhead = 0;
};

struct RarPack50Settings {
    // Codes sent in one block before the next block starts.
    uint32_t blockSymbols = 0x8000;
    // Whether a block may go on with the tables in force when they code it no worse than new ones.
    bool reuseTables = true;
    // How many earlier occurrences the matcher tries at each position.
    int chainDepth = 16;
    // Sorted by start; the blocks must not overlap and must lie inside the member.
    std::vector<RarFilter50> filters;
};

// Why the packer cannot pack a member of memberSize bytes with these settings (a filter out of
// order, outside the member or of a kind, length or channel count the format has not, no symbols
// a block), or "" when it can. The reason names a filter by its place in the list, from 1.
std::string rar5PackingRefusal(const RarPack50Settings& settings, uint64_t memberSize);

// The 5.0 packing method, writer side: a greedy LZ parse with one byte of look-ahead over a hash
// matcher, every code kind the method has, blocks with or without new tables, and the four
// filters. It keeps the state a decoder keeps across the members of a solid stream.
class RarPack50Encoder {
  public:
    // dictionaryBytes: a power of two from 128 KiB to 4 GiB, the farthest distance used (the
    // matcher looks no further back than 16 MiB).
    explicit RarPack50Encoder(uint64_t dictionaryBytes);

    // The packed stream of the next member. Without solid, the state starts afresh first, as the
    // decoder's does. An empty member packs to no bytes and leaves the state alone. Empty when
    // rar5PackingRefusal refuses the settings, or when the stream would pass 4 GiB - 1 bytes, the
    // reach of the packer's 32-bit offsets.
    //
    // The stream ends with a filter code whose block would start 4 GiB - 1 bytes past the
    // member's end: unar reads a few bytes past a member's last code and fails where the packed
    // data ends there, and a filter code is the one code that adds no bytes (bsdtar decodes the
    // whole of the last block, and takes bytes after it for another block). No decoder applies
    // it: the stream, never longer than that, ends before the block starts (and decoders that
    // stop at the member's end never read it).
    std::vector<uint8_t> pack(const std::vector<uint8_t>& bytes, bool solid,
                              const RarPack50Settings& settings, RarPack50Stats& stats);

    static constexpr int mainSymbols = 306;
    static constexpr int distanceSymbols = 64;
    static constexpr int alignedSymbols = 16;
    static constexpr int lengthSymbols = 44;
    static constexpr int tableSize = mainSymbols + distanceSymbols + alignedSymbols + lengthSymbols;

  private:
    // One coded step: its main symbol and what follows it.
    struct Token {
        uint16_t symbol;
        int16_t lengthCode = -1;  // after 258-261
        int16_t distanceSlot = -1;
        uint8_t lengthBits = 0;
        uint8_t distanceBits = 0;
        uint32_t lengthExtra = 0;
        uint32_t distanceExtra = 0;  // the aligned part goes through its own code when bits >= 4
        // Filter codes carry their fields whole.
        RarFilter50 filter;
        uint32_t filterAhead = 0;
    };
    enum class Kind { literal, repeatLast, oldDistance, match };
    struct Choice {
        Kind kind = Kind::literal;
        uint32_t length = 1;
        uint64_t distance = 0;
        int slot = 0;
        int value = 0;  // bits saved over literals, roughly
    };

    void restart();
    void packMember(uint32_t begin, uint32_t end, const RarPack50Settings& settings,
                    RarPack50Stats& stats);
    Choice bestAt(uint32_t pos, uint32_t end, int chainDepth) const;
    void addToken(const Choice& choice, uint32_t pos, RarPack50Stats& stats);
    void addFilter(const RarFilter50& filter, uint32_t ahead, RarPack50Stats& stats);
    void flushBlock(bool last, bool memberStart, const RarPack50Settings& settings,
                    RarPack50Stats& stats);
    void writeTables(RarBitWriter& out, const std::vector<uint8_t>& lengths) const;
    void writeToken(RarBitWriter& out, const Token& token) const;

    const uint64_t dictionarySize;
    const uint32_t reach;
    std::vector<uint8_t> history;
    RarMatcher matcher;
    uint64_t oldDistances[4] = {};
    uint32_t lastLength = 0;

    bool haveTables = false;
    std::vector<uint8_t> codeLengths;
    std::vector<uint16_t> codes;

    std::vector<Token> block;
    std::vector<uint8_t> packed;
};

// The filters' transforms as the packer runs them over a block at fileOffset in its member: what
// the decoder's filters undo.
void applyRar5Filter(const RarFilter50& filter, uint8_t* data, uint32_t fileOffset);
