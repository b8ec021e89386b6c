#include "gl/GlEntryPoints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "PngReference.h"
#include "support/TestFiles.h"
#include "textures/DdsLoader.h"

namespace {

std::string ddsCorpus() {
    return corpusDir() + "/images/dds";
}

std::unique_ptr<Texture> loadDds(const std::string& name) {
    FileData file((ddsCorpus() + "/" + name).c_str());
    return std::unique_ptr<Texture>(DdsLoader().load(&file));
}

uint32_t headerField(const std::vector<uint8_t>& file, size_t offset) {
    return file[offset] | (file[offset + 1] << 8) | (file[offset + 2] << 16) |
           (uint32_t(file[offset + 3]) << 24);
}

// Each of these files holds exactly its top level after the header, and says so in its linear
// size; the loader must keep those blocks untouched and the stored level count as it is.
TEST(DdsCorpus, CompressedFilesKeepTheirBlocksAndLevelCount) {
    struct Case {
        const char* name;
        GLenum format;
        int components;
    };
    const Case cases[] = {
        {"dxt1-rgb-4bbp-noalpha_MipMaps-1.dds", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 3},
        {"dxt3-argb-8bbp-explicitalpha_MipMaps-1.dds", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4},
        {"dxt5-argb-8bbp-interpolatedalpha_MipMaps-1.dds", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = readFileBytes(ddsCorpus() + "/" + c.name);
        ASSERT_GT(file.size(), 128u);
        ASSERT_EQ(headerField(file, 20), file.size() - 128) << "the file is not as described";
        std::unique_ptr<Texture> texture = loadDds(c.name);
        ASSERT_NE(texture, nullptr);
        EXPECT_TRUE(texture->isCompressed());
        EXPECT_EQ(texture->getWidth(), static_cast<int>(headerField(file, 16)));
        EXPECT_EQ(texture->getHeight(), static_cast<int>(headerField(file, 12)));
        EXPECT_EQ(texture->getFormat(), static_cast<int>(c.format));
        EXPECT_EQ(texture->getNumComponents(), c.components);
        EXPECT_EQ(texture->getNumLevels(), static_cast<int>(headerField(file, 28)));
        EXPECT_TRUE(std::equal(file.begin() + 128, file.end(), texture->getData()));
    }
}

// 32-bit BGRA with the alpha bit: four components, rows in file order (row 0 the first stored).
TEST(DdsCorpus, UncompressedFileMatchesPillow) {
    const std::string name = "uncompressed_rgb.dds";
    ReferenceImage reference = pillowDecode(ddsCorpus() + "/" + name, "RGBA");
    ASSERT_TRUE(reference.ok) << reference.error;
    std::unique_ptr<Texture> texture = loadDds(name);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getWidth(), reference.width);
    EXPECT_EQ(texture->getHeight(), reference.height);
    ASSERT_EQ(texture->getNumComponents(), 4);
    EXPECT_TRUE(rowsAsStored(*texture) == reference.pixels);
}

// Pillow does not open 5-5-5 files, but its raw unpacker for that layout scales each field by
// 255 / 31 as the 16-bit decoder must.
TEST(DdsCorpus, FifteenBitFileMatchesPillowsUnpacker) {
    const std::string path = ddsCorpus() + "/bgr15.dds";
    std::unique_ptr<Texture> texture = loadDds("bgr15.dds");
    ASSERT_NE(texture, nullptr);
    const std::string size =
        std::to_string(texture->getWidth()) + "x" + std::to_string(texture->getHeight());
    ReferenceImage reference = pillowDecode(path, "raw:RGB:BGR;15:128:" + size);
    ASSERT_TRUE(reference.ok) << reference.error;
    ASSERT_EQ(texture->getNumComponents(), 3);
    EXPECT_TRUE(rowsAsStored(*texture) == reference.pixels);
}

// A 24-bit header over one byte per pixel of data: the rows the file cannot fill are zero.
TEST(DdsCorpus, ShortTwentyFourBitFileIsCompletedWithZeros) {
    const std::vector<uint8_t> file = readFileBytes(ddsCorpus() + "/unsupported_bitcount.dds");
    std::unique_ptr<Texture> texture = loadDds("unsupported_bitcount.dds");
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->getNumComponents(), 3);
    const std::vector<uint8_t> stored = rowsAsStored(*texture);
    const size_t supplied = file.size() - 128;
    ASSERT_LT(supplied, stored.size());
    EXPECT_EQ(stored[0], file[130]);
    EXPECT_EQ(stored[1], file[129]);
    EXPECT_EQ(stored[2], file[128]);
    // Rows are 3 x width bytes in the file too (no padding at this width).
    EXPECT_TRUE(
        std::all_of(stored.begin() + supplied, stored.end(), [](uint8_t b) { return b == 0; }));
}

// Formats the loader does not read: no FourCC at all, and an 8-bit file whose masks name no single
// byte channel (0xFF000000).
TEST(DdsCorpus, UnreadableFormatsGiveNull) {
    for (const char* name : {"unimplemented_pixel_format.dds", "uncompressed_l.dds"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(loadDds(name), nullptr);
    }
}

}  // namespace
