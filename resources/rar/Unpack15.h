#pragma once

#include "resources/rar/BitReader.h"
#include "resources/rar/Window.h"

namespace rar {

// The 1.5 packing method (unpack version 15): LZ77 with adaptive, rank-ordered codes. Its state
// carries over from one member to the next of a solid archive.
class Unpack15 {
  public:
    Unpack15();

    // Produces window.remaining() bytes of the member whose packed bits are in. Without solid
    // the state starts afresh. False on a corrupt stream.
    bool decode(BitReader& in, Window& window, bool solid);
};

}  // namespace rar
