#pragma once

// Legacy DDS cube maps of 128 bytes, the header and nothing after it, whose six faces declare far
// more than the file holds: what a lenient reader would complete with zeros. The tests and the
// benchmark read the same files. Header-only, like LittleEndianWriter.h.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/LittleEndianWriter.h"

struct HeaderOnlyCubeMap {
    std::string name;  // what the faces are, for a test's trace and a benchmark's case
    uint32_t width;
    uint32_t height;
    uint32_t mipMapCount;
    const char* fourCC;  // "DXT5", or null for 32-bit BGRA pixels

    std::vector<uint8_t> bytes() const {
        const bool blocks = fourCC != nullptr;
        std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
        put32(out, 124);
        put32(out, 0x1 | 0x2 | 0x4 | 0x1000 | (mipMapCount > 1 ? 0x20000 : 0));
        put32(out, height);
        put32(out, width);
        for (uint32_t unused : {0u, 0u}) {  // pitch or linear size, depth
            put32(out, unused);
        }
        put32(out, mipMapCount);
        out.resize(76, 0);
        put32(out, 32);
        put32(out, blocks ? 0x4 : 0x1 | 0x40);  // a FourCC, or RGB with alpha
        out.resize(out.size() + 4, 0);
        if (blocks) {
            std::memcpy(out.data() + 84, fourCC, 4);
        }
        const uint32_t masks[5] = {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        for (uint32_t field : masks) {
            put32(out, blocks ? 0 : field);
        }
        put32(out, 0x1000 | 0x8 | (mipMapCount > 1 ? 0x400000 : 0));  // texture, complex, mipmap
        put32(out, 0x200 | 0xFC00);                                   // a cube map of six faces
        out.resize(128, 0);
        return out;
    }
};

// Each reaches a different bound: the first two declare 1.5 GiB of faces, beyond what a reader
// keeps of one cube map; the next two declare 512 and 384 MiB, which it would keep, but hold none
// of them; the last lacks 16 MiB, the most a file holding nothing may be completed with, in rows of
// one pixel.
inline std::vector<HeaderOnlyCubeMap> headerOnlyCubeMaps() {
    return {
        {"8192 x 8192 BGRA", 8192, 8192, 1, nullptr},
        {"1 x 67108864 BGRA", 1, 67108864, 1, nullptr},
        {"8192 x 8192 DXT5, every level", 8192, 8192, 14, "DXT5"},
        {"4096 x 4096 BGRA", 4096, 4096, 1, nullptr},
        {"1 x 699050 BGRA", 1, 699050, 1, nullptr},
    };
}
