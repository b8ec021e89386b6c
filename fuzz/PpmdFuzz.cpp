#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzInput.h"
#include "resources/rar/BitReader.h"
#include "resources/rar/PpmdDecoder.h"

// The PPMd decoder straight on the input, without the archive around it to get past first: the
// first byte picks the order, the second a small model (64 KiB to 1 MiB, so that the model runs
// out of memory and restarts often), the rest is the range coded stream. After each corruption
// the decoder starts a fresh block on the bytes that follow, so one input tries many blocks; odd
// input bytes past the header also try to go on with a model that a corruption has dropped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    const int order = 2 + data[0] % 63;
    const size_t memory = static_cast<size_t>(1 + data[1] % 16) << 16;
    const bool tryContinuing = (data[0] & 0x80) != 0;
    rar::BitReader in(data + 2, size - 2);
    rar::PpmdDecoder decoder;
    for (int symbols = 0; symbols < 1 << 18 && !in.overrun(); ++symbols) {
        if (!decoder.hasModel()) {
            requireThat(!tryContinuing || !decoder.start(in, order, memory, false),
                        "a block cannot go on with a model that is not there");
            requireThat(decoder.start(in, order, memory, true), "a small model can always start");
        }
        const int symbol = decoder.decodeByte(in);
        requireThat(symbol >= -1 && symbol <= 255, "a decoded symbol is a byte");
        requireThat((symbol >= 0) == decoder.hasModel(), "a corrupt stream drops the model");
    }
    return 0;
}
