#pragma once

#include <cstdint>
#include <vector>

#include "resources/rar/BitReader.h"
#include "resources/rar/Filters.h"
#include "resources/rar/Huffman.h"
#include "resources/rar/PpmdDecoder.h"
#include "resources/rar/Window.h"

namespace rar {

// The packing method of RAR 2.9 and later (unpack versions 29 and 36): blocks of LZ77 with
// Huffman codes or of PPMd text modelling, either of which may switch to the other, and filters
// that undo the packer's transforms of executable, table, image and audio data. Tables, model,
// distances and filters carry over from one member to the next of a solid archive.
class Unpack29 {
  public:
    static constexpr int mainSymbols = 299;
    static constexpr int distanceSymbols = 60;
    static constexpr int lowDistanceSymbols = 17;
    static constexpr int lengthSymbols = 28;
    static constexpr int tableSize =
        mainSymbols + distanceSymbols + lowDistanceSymbols + lengthSymbols;

    Unpack29();

    // Produces window.remaining() bytes of the member whose packed bits are in. Without solid
    // everything starts afresh. False on a corrupt stream.
    bool decode(BitReader& in, Window& window, bool solid);

    // Forgets tables, distances, the escape byte, the PPM model and every filter: the state of a
    // stream's first member.
    void reset(Window& window);

    // Why the last failed decode() stopped when it passed one of the filters' bounds, or null.
    const char* refusal() const { return filters.refusal(); }

  private:
    // Forgets tables, distances and the escape byte.
    void clearTables();
    // A block header at the next byte: PPM parameters or LZ tables.
    bool readBlockHeader(BitReader& in);
    bool readLzTables(BitReader& in);
    bool startPpm(BitReader& in);
    // Each runs until the member is complete or a block of the other kind begins.
    bool decodeLz(BitReader& in, Window& window);
    bool decodePpm(BitReader& in, Window& window);
    bool readFilterFromLz(BitReader& in, Window& window);
    bool readFilterFromPpm(BitReader& in, Window& window);
    // After a block's symbol, filters whose block is complete run.
    bool runFilters(Window& window) {
        return window.produced() < filters.nextEnd() || filters.run(window);
    }
    // One symbol of an LZ block, written to the window or a Window::Stretch, and what it sends:
    // more symbols, the block's end, a filter record to read, or a corrupt stream. Inlined, so
    // that a loop over a Stretch keeps its state in registers.
    enum class LzStep { more, blockEnds, filterFollows, failed };
    template <class Output>
    [[gnu::always_inline]] inline LzStep decodeLzSymbol(BitReader& in, Output& out);
    void readMemberEnd(BitReader& in);

    Huffman mainCode;
    Huffman distanceCode;
    Huffman lowDistanceCode;
    Huffman lengthCode;
    // The lengths of the last tables read: a table read may send only how each one changed.
    uint8_t oldLengths[tableSize];
    // Whether the next member of a solid stream goes on in the current block.
    bool tablesRead;
    bool ppm;

    uint32_t oldDistances[4];
    uint32_t lastLength;
    // The low four bits of long distances have their own code, and may repeat the last value.
    uint32_t lastLowDistance;
    uint32_t lowDistanceRepeats;

    PpmdDecoder ppmd;
    int escape;

    Filters filters;
    std::vector<uint8_t> record;
};

}  // namespace rar
