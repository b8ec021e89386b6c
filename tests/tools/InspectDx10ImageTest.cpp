// embers-inspect image, run as built, on the corpus's DX10 and BC4/BC5 FourCC files: the summary
// line against the file's header and the GL format of its DXGI code or FourCC, and the raw bytes
// against the file's stored levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/TestFiles.h"

namespace {

struct InspectCase {
    const char* file;
    int components;
    const char* format;  // the FORMAT column: the GL format of the file's DXGI code or FourCC
    int blockBytes;      // 0 for plain pixels
};

// BC4 is GL_COMPRESSED_RED_RGTC1, BC5 GL_COMPRESSED_RG_RGTC2, BC6H UF16
// GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, BC7 GL_COMPRESSED_RGBA_BPTC_UNORM, BC1 (with its 1-bit
// alpha) GL_COMPRESSED_RGBA_S3TC_DXT1_EXT; plain RGBA pixels GL_RGBA.
const InspectCase cases[] = {
    {"DXGI_FORMAT_R8G8B8A8_UNORM_SRGB.dds", 4, "0x1908", 0},
    {"ati1.dds", 1, "0x8DBB", 8},
    {"ati2.dds", 2, "0x8DBD", 16},
    {"bc1_typeless.dds", 4, "0x83F1", 8},
    {"bc4_unorm.dds", 1, "0x8DBB", 8},
    {"bc5_unorm.dds", 2, "0x8DBD", 16},
    {"bc6h.dds", 3, "0x8E8F", 16},
    {"bc7-argb-8bpp_MipMaps-1.dds", 4, "0x8E8C", 16},
};

uint32_t field(const std::vector<uint8_t>& file, size_t offset) {
    return file[offset] | file[offset + 1] << 8 | file[offset + 2] << 16 |
           uint32_t(file[offset + 3]) << 24;
}

// The bytes of every stored level: blocks of 4 x 4, sides halving to 1.
size_t storedLevelBytes(uint32_t width, uint32_t height, uint32_t levels, int blockBytes) {
    size_t total = 0;
    for (uint32_t level = 0; level < std::max<uint32_t>(levels, 1); ++level) {
        total += size_t((width + 3) / 4) * ((height + 3) / 4) * blockBytes;
        width = std::max<uint32_t>(width / 2, 1);
        height = std::max<uint32_t>(height / 2, 1);
    }
    return total;
}

TEST(InspectImageDdsDx10, SummaryAndRawBytesFollowTheHeader) {
    TempDir dir;
    for (const InspectCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = corpusDir() + "/images/dds-dx10/" + c.file;
        const std::vector<uint8_t> file = readFileBytes(path);
        ASSERT_GT(file.size(), 148u);
        const CommandResult run = runCommand(binDir() + "/embers-inspect image '" + path +
                                             "' --raw '" + dir.file("out.raw") + "' 2>&1");
        ASSERT_EQ(run.status, 0) << run.output;
        const uint32_t width = field(file, 16);
        const uint32_t height = field(file, 12);
        const uint32_t levels = field(file, 28);
        const bool plain = c.blockBytes == 0;
        char expected[128];
        snprintf(expected, sizeof expected, "%u %u %d %s %u %s\n", width, height, c.components,
                 c.format, plain ? 1 : levels, plain ? "plain" : "compressed");
        EXPECT_EQ(run.output, expected);
        const size_t dataStart = std::memcmp(file.data() + 84, "DX10", 4) == 0 ? 148 : 128;
        const std::vector<uint8_t> raw = readFileBytes(dir.file("out.raw"));
        if (plain) {
            // R8G8B8A8 is stored as the texture keeps it.
            EXPECT_TRUE(raw == std::vector<uint8_t>(file.begin() + dataStart,
                                                    file.begin() + dataStart + raw.size()));
            EXPECT_EQ(raw.size(), size_t(width) * height * 4);
        } else {
            ASSERT_EQ(raw.size(), storedLevelBytes(width, height, levels, c.blockBytes));
            ASSERT_LE(dataStart + raw.size(), file.size());
            EXPECT_TRUE(std::equal(raw.begin(), raw.end(), file.begin() + dataStart));
        }
    }
}

}  // namespace
