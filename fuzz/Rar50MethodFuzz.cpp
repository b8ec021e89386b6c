#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzInput.h"
#include "resources/rar/Unpack50.h"

// The 5.0 method straight on the input, without the archive around it to get past first. The
// first byte picks the dictionary (128 KiB shifted by its low four bits, so up to 4 GiB) and
// whether a second member continues the stream; then come three-byte sizes of the two members'
// output, a two-byte length of the first member's packed bytes, and the packed bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t headerSize = 9;
    if (size < headerSize) {
        return 0;
    }
    const uint64_t dictionary = uint64_t{1} << 17 << (data[0] & 15);
    const bool twoMembers = (data[0] & 0x10) != 0;
    const uint64_t sizes[2] = {static_cast<uint64_t>(data[1] | data[2] << 8 | data[3] << 16),
                               static_cast<uint64_t>(data[4] | data[5] << 8 | data[6] << 16)};
    const uint8_t* packed = data + headerSize;
    const size_t packedSize = size - headerSize;
    const size_t firstPacked = std::min<size_t>(packedSize, data[7] | data[8] << 8);
    const size_t parts[2][2] = {{0, firstPacked}, {firstPacked, packedSize - firstPacked}};

    rar::Window window;
    rar::Unpack50 unpack;
    window.reset(dictionary);
    for (int m = 0; m < (twoMembers ? 2 : 1); ++m) {
        rar::OutputBuffer out(sizes[m]);
        window.beginMember(sizes[m], &out);
        rar::BitReader in(packed + parts[m][0], parts[m][1]);
        const bool decoded = unpack.decode(in, window, m > 0);
        const bool ended = window.endMember();
        requireThat(out.size() <= sizes[m], "a member never gets more bytes than it declares");
        if (decoded && ended && window.remaining() == 0) {
            requireThat(out.size() == sizes[m], "a decoded member has the size it declares");
        }
        if (!decoded) {
            break;
        }
    }
    return 0;
}
