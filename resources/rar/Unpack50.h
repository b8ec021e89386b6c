#pragma once

#include <cstdint>

#include "resources/rar/BitReader.h"
#include "resources/rar/Filters50.h"
#include "resources/rar/Huffman.h"
#include "resources/rar/Window.h"

namespace rar {

// The packing method of RAR 5.0 archives (compression version 0 in a file header's compression
// information): LZ77 with four prefix codes, sent in blocks that each say how long they are and
// whether new tables open them, and filters that undo the packer's transforms of executable and
// table data. Tables, distances, the last length and filters carry over to the next member of a
// solid stream.
//
// Use, one member at a time, the same way as the older methods:
//
//     if (!solid) window.reset(dictionarySize);    // 128 KiB to 4 GiB, from the header
//     window.beginMember(unpackedSize, &out);      // or nullptr: history for a later member
//     rar::BitReader in(packed, packedSize);
//     bool ok = unpack50.decode(in, window, solid);
//     ok = window.endMember() && ok && window.remaining() == 0;
//
// `solid` is whether the member continues the stream the previous member of the archive left
// (the file header's solid flag, and a previous member having been decoded); stored members and
// directories between take no part in the stream and leave it as it was. The window grows
// only as bytes are produced, so a huge declared dictionary costs nothing by itself. Every input
// takes bounded work: each symbol produces output or consumes bits, and decoding stops at the
// member's end, the packed data's end or the last block, whichever comes first.
class Unpack50 {
  public:
    static constexpr int mainSymbols = 306;
    // 64 distance codes reach the 4 GiB dictionary of this method.
    static constexpr int distanceSymbols = 64;
    static constexpr int alignedSymbols = 16;
    static constexpr int lengthSymbols = 44;
    static constexpr int tableSize = mainSymbols + distanceSymbols + alignedSymbols + lengthSymbols;

    static constexpr uint64_t minDictionary = uint64_t{1} << 17;
    static constexpr uint64_t maxDictionary = Window::maxDictionary;

    Unpack50();

    // Produces window.remaining() bytes of the member whose packed bytes are in. Without solid
    // everything but the window (which the caller resets) starts afresh. False on a corrupt or
    // truncated stream.
    bool decode(BitReader& in, Window& window, bool solid);

  private:
    void reset(Window& window);
    // Reads the header at the next whole byte, and the tables when it says they follow.
    bool readBlockHeader(BitReader& in);
    bool readTables(BitReader& in);
    bool decodeSymbols(BitReader& in, Window& window);
    // One symbol, written to the Window or a Window::Stretch, and what it sends: more symbols, a
    // filter record to read, or a corrupt stream. Inlined, so that a loop over a Stretch keeps
    // its state in registers.
    enum class Step { more, filterFollows, failed };
    template <class Output>
    [[gnu::always_inline]] inline Step decodeSymbol(BitReader& in, Output& out);
    bool readFilter(BitReader& in, Window& window);

    Huffman mainCode;
    Huffman distanceCode;
    Huffman alignedCode;
    Huffman lengthCode;
    bool tablesRead = false;

    // Where the current block's bits end in the packed data, and whether it is the member's last.
    uint64_t blockEnd = 0;
    bool lastBlock = false;

    uint64_t oldDistances[4] = {};
    uint32_t lastLength = 0;

    Filters50 filters;
};

}  // namespace rar
