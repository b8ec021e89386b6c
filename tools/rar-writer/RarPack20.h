#pragma once

#include <cstdint>
#include <vector>

#include "RarAudioPredictor.h"
#include "RarBitWriter.h"
#include "RarMatcher.h"
#include "resources/rar/Unpack20Tables.h"

// What the writer put into one member's packed stream, so a test can tell which codes its data
// really exercised.
struct RarPackStats {
    uint64_t literals = 0;
    uint64_t matches = 0;       // codes 270-297: a length and a distance
    uint64_t repeatLast = 0;    // code 256
    uint64_t oldDistances = 0;  // codes 257-260
    uint64_t shortMatches = 0;  // codes 261-268
    uint64_t audioBytes = 0;
    // New tables sent after the member's first symbol.
    uint64_t tableChanges = 0;
    // The member's first symbols use the tables the previous member of the solid stream left.
    bool tablesCarriedOver = false;
    // The longest code of the tables the member sent, and the farthest distance it copied from.
    int longestCode = 0;
    uint32_t farthestDistance = 0;
};

struct RarPack20Settings {
    // 0: LZ blocks; 1 to 4: multimedia blocks of that many interleaved channels.
    int audioChannels = 0;
    // Symbols coded with one set of tables before the writer sends new ones.
    uint32_t tableSymbols = 0x8000;
    // How many earlier occurrences the matcher tries at each position.
    int chainDepth = 16;
};

// The 2.0 packing method, writer side. It keeps the state a decoder keeps across the members of
// a solid stream: the window, the last distances, the tables and the audio predictors.
class RarPack20Encoder {
  public:
    // dictionaryBytes: a power of two from 64 KiB to 1 MiB, the largest distance used.
    explicit RarPack20Encoder(uint32_t dictionaryBytes);

    // The packed stream of the next member. Without solid, the state starts afresh first, as
    // the decoder's does. An empty member packs to no bytes and leaves the state alone.
    std::vector<uint8_t> pack(const std::vector<uint8_t>& bytes, bool solid,
                              const RarPack20Settings& settings, RarPackStats& stats);

  private:
    // One coded LZ step: its main symbol, then an optional second symbol (a distance symbol
    // after 270-297, a length symbol after 257-260) and the extra bits of each.
    struct LzToken {
        uint16_t symbol;
        uint8_t second;
        uint8_t lengthBits;
        uint8_t distanceBits;
        uint16_t lengthExtra;
        uint32_t distanceExtra;
    };
    struct AudioToken {
        uint8_t channel;
        uint8_t delta;
    };
    enum class Kind { literal, repeatLast, oldDistance, shortMatch, match };
    struct Choice {
        Kind kind = Kind::literal;
        uint32_t length = 1;
        uint32_t distance = 0;
        int slot = 0;
        int value = 0;  // bits saved over literals, roughly
    };

    void restart();
    void packMember(const std::vector<uint8_t>& bytes, const RarPack20Settings& settings,
                    RarPackStats& stats);
    void packLz(uint32_t begin, uint32_t end, const RarPack20Settings& settings,
                RarPackStats& stats);
    void packAudio(uint32_t begin, uint32_t end, const RarPack20Settings& settings,
                   RarPackStats& stats);
    Choice bestAt(uint32_t pos, uint32_t end, int chainDepth) const;
    void addToken(const Choice& choice, uint32_t pos, RarPackStats& stats);
    void remember(uint32_t distance, uint32_t length);

    void flushLzBlock(bool memberStart, RarPackStats& stats);
    void flushAudioBlock(int channels, bool memberStart, RarPackStats& stats);
    // Whether the current tables can code a block with these counts for fewer bits than new
    // tables of these lengths, sent with their own cost.
    bool currentTablesServe(const std::vector<uint32_t>& counts,
                            const std::vector<uint8_t>& lengths, bool isAudio, int channels) const;
    uint64_t tableCost(const std::vector<uint8_t>& lengths) const;
    void sendTables(const std::vector<uint8_t>& lengths, bool isAudio, int channels,
                    RarPackStats& stats);
    void putSymbol(int index) { out.put(codes[index], codeLengths[index]); }

    const uint32_t dictionarySize;
    std::vector<uint8_t> history;
    RarMatcher matcher;
    RarAudioPredictor audio;
    uint32_t oldDistances[4] = {};
    uint32_t oldDistanceNext = 0;
    uint32_t lastDistance = 0;
    uint32_t lastLength = 0;

    // The decoder's table lengths, the base of every delta-coded table, and the codes now in use.
    uint8_t previousLengths[rar::v20::audioTableSize] = {};
    bool haveTables = false;
    bool audioTables = false;
    int tableChannels = 0;
    // The audio channel the decoder is on when it reads the next change code.
    int changeChannel = 0;
    std::vector<uint8_t> codeLengths;
    std::vector<uint16_t> codes;

    std::vector<LzToken> lzBlock;
    std::vector<AudioToken> audioBlock;
    RarBitWriter out;
};
