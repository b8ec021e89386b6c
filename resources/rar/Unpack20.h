#pragma once

#include "resources/rar/BitReader.h"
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
};

}  // namespace rar
