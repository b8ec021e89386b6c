#pragma once

#include <cstdint>

#include "resources/rar/AudioPredictor.h"
#include "resources/rar/BitReader.h"
#include "resources/rar/Huffman.h"
#include "resources/rar/Unpack20Tables.h"
#include "resources/rar/Window.h"

namespace rar {

// The 2.0 packing method (unpack versions 20 and 26): LZ77 with Huffman codes, or multimedia
// blocks of up to four audio channels with adaptive prediction. Its tables and distances carry
// over from one member to the next of a solid archive.
class Unpack20 {
  public:
    Unpack20();

    // Produces window.remaining() bytes of the member whose packed bits are in. Without solid
    // the tables and distances start afresh. False on a corrupt stream.
    bool decode(BitReader& in, Window& window, bool solid);

    // Forgets tables, distances and audio state: the state of a stream's first member.
    void reset();

  private:
    bool readTables(BitReader& in);
    void readTrailingTables(BitReader& in);
    // Each runs until the member is complete or a table read switches mode; false when corrupt.
    bool decodeLz(BitReader& in, Window& window);
    bool decodeAudio(BitReader& in, Window& window);
    // One symbol of an LZ block, written to the Window or a Window::Stretch, and what it sends:
    // more symbols, the tables that follow, or a corrupt stream. Inlined, so that a loop over a
    // Stretch keeps its state in registers.
    enum class LzStep { more, tablesFollow, failed };
    template <class Output>
    [[gnu::always_inline]] inline LzStep decodeLzSymbol(BitReader& in, Output& out);

    Huffman mainCode;
    Huffman distanceCode;
    Huffman lengthCode;
    Huffman audioCode[v20::maxAudioChannels];
    // The lengths of the last tables read: a table read may send only how each one changed.
    uint8_t oldLengths[v20::audioTableSize];
    bool tablesRead;

    uint32_t oldDistances[4];
    uint32_t oldDistanceNext;
    uint32_t lastDistance;
    uint32_t lastLength;

    bool audio;
    int channelCount;
    int channel;
    // The delta of the last audio byte, whichever its channel: each predictor weighs it too.
    int channelDelta;
    AudioPredictor channels[v20::maxAudioChannels];
};

}  // namespace rar
