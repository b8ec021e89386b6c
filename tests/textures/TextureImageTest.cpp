/*
 * Checks how textures hold their pixels in memory, without creating a GL context: the size
 * calculation that must not overflow, the array a plain texture allocates and fills row by row,
 * and the storage and level sizes of compressed textures. Where a test stores pixels, it compares
 * the whole array through storedBytes, so a byte written to the wrong place shows as well as a
 * missing one. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "tests/textures/TextureTestHelpers.h"
#include "textures/BmpLoader.h"
#include "textures/Texture.h"

using namespace imagetest;

TEST(TextureSize, ChecksEveryFactorAndTheLimit) {
    const int maxInt = std::numeric_limits<int>::max();
    struct Case {
        int width, height, components, depth;
        bool accepted;
        std::size_t bytes;
    };
    // The largest accepted product is 8192 x 8192 x 4 = 268435456 bytes; one more column or a
    // second depth layer is refused. A zero width or height is a valid size of 0 bytes, while one
    // negative factor is enough for a refusal.
    const Case cases[] = {
        {3, 2, 4, 1, true, 24},
        {0, 5, 3, 1, true, 0},
        {5, 0, 3, 1, true, 0},
        {8192, 8192, 4, 1, true, std::size_t(8192) * 8192 * 4},
        {8192, 8192, 4, 2, false, 0},
        {8193, 8192, 4, 1, false, 0},
        {65536, 65536, 1, 1, false, 0},         // 2^32: wraps to 0 in 32 bits
        {maxInt, maxInt, maxInt, 1, false, 0},  // wraps in 64 bits too
        {-1, 5, 3, 1, false, 0},
        {5, -1, 3, 1, false, 0},
        {5, 5, -3, 1, false, 0},
        {5, 5, 3, -1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.width << " x " << c.height << " x " << c.components << " x " << c.depth);
        // Preset to a value no case expects, so the zero-sized cases pass only if the function
        // really writes 0. After a refusal the output is not looked at.
        std::size_t bytes = 12345;
        EXPECT_EQ(checkedTextureSize(c.width, c.height, c.components, c.depth, &bytes), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(bytes, c.bytes);
        }
    }
}

TEST(TextureImage, FormatFollowsTheComponentCount) {
    // A count without a format, 2 or 5 here, reports -1 but still gets its zeroed array, such as 4
    // x 3 x 2 = 24 bytes.
    const struct {
        int components;
        int format;
    } cases[] = {{1, 0x1906}, {2, -1}, {3, 0x1907}, {4, 0x1908}, {5, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.components);
        Texture texture(4, 3, c.components, 1);
        EXPECT_EQ(texture.getFormat(), c.format);
        EXPECT_EQ(texture.getNumComponents(), c.components);
        EXPECT_EQ(texture.getWidth(), 4);
        EXPECT_EQ(texture.getHeight(), 3);
        EXPECT_EQ(texture.getNumLevels(), 1);
        EXPECT_FALSE(texture.isCompressed());
        ASSERT_NE(texture.getData(), nullptr);
        EXPECT_EQ(storedBytes(texture), std::vector<uint8_t>(4 * 3 * c.components, 0));
    }
}

// A constructor cannot return a failure, so callers see a refused size as a null getData. Zero
// width ends the same way, although checkedTextureSize accepts it as 0 bytes.
TEST(TextureImage, RefusedSizesLeaveNoPixelArray) {
    EXPECT_EQ(Texture(65536, 65536, 4, 1).getData(), nullptr);
    EXPECT_EQ(Texture(-4, 4, 3, 1).getData(), nullptr);
    EXPECT_EQ(Texture(0, 4, 3, 1).getData(), nullptr);
}

TEST(TextureImage, DefaultTextureIsAllZero) {
    Texture texture;
    EXPECT_EQ(texture.getWidth(), 0);
    EXPECT_EQ(texture.getHeight(), 0);
    EXPECT_EQ(texture.getNumComponents(), 0);
    EXPECT_EQ(texture.getFormat(), 0);
    EXPECT_EQ(texture.getNumLevels(), 0);
    EXPECT_EQ(texture.getData(), nullptr);
    EXPECT_FALSE(texture.isCompressed());
}

TEST(TextureImage, PutLineKeepsTheFirstComponentsOfEachPixel) {
    const uint32_t row[2] = {makeRgba(10, 20, 30, 40), makeRgba(50, 60, 70, 80)};
    const struct {
        int components;
        std::vector<uint8_t> row1;
    } cases[] = {
        {4, {10, 20, 30, 40, 50, 60, 70, 80}},
        {3, {10, 20, 30, 50, 60, 70}},
        {1, {10, 50}},
        {2, {0, 0, 0, 0}},  // no format for 2 components: nothing is stored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.components);
        Texture texture(2, 3, c.components, 1);
        texture.putLine(1, row);
        std::vector<uint8_t> expected(2 * 3 * c.components, 0);
        // Row 1 starts two pixels into the array: with 3 components the six bytes land at offsets
        // 6 to 11, and rows 0 and 2 must stay zero.
        std::copy(c.row1.begin(), c.row1.end(), expected.begin() + 2 * c.components);
        EXPECT_EQ(storedBytes(texture), expected);
    }
}

TEST(TextureImage, PutLineIgnoresRowsOutsideTheImage) {
    const uint32_t row[2] = {makeRgba(1, 2, 3, 4), makeRgba(5, 6, 7, 8)};
    Texture texture(2, 3, 4, 1);
    // With height 3 the valid rows are 0 to 2, so 3 is the first one past the end. The lowest int
    // would overflow if it were multiplied by a row length before the range check.
    for (int y : {-1, 3, 1000, std::numeric_limits<int>::min()}) {
        texture.putLine(y, row);
    }
    EXPECT_EQ(storedBytes(texture), std::vector<uint8_t>(2 * 3 * 4, 0));
}

TEST(CompressedTextureImage, HoldsWhatTheLoaderGives) {
    CompressedTexture texture(8, 2, 4, 0x83F3, 4, 80);
    EXPECT_TRUE(texture.isCompressed());
    EXPECT_EQ(texture.getWidth(), 8);
    EXPECT_EQ(texture.getHeight(), 2);
    EXPECT_EQ(texture.getNumComponents(), 4);
    EXPECT_EQ(texture.getFormat(), 0x83F3);
    EXPECT_EQ(texture.getNumLevels(), 4);
    EXPECT_NE(texture.getData(), nullptr);
    // A data size of 0 leaves no array, even though the dimensions are valid.
    EXPECT_EQ(CompressedTexture(8, 2, 4, 0x83F3, 4, 0).getData(), nullptr);
}

TEST(CompressedTextureImage, LevelSizesCountWholeBlocks) {
    // Each side is rounded up to blocks of 4 pixels, with at least one block: 5 x 9 makes 2 x 3
    // blocks of 8 bytes, so 48. Zero and negative sides therefore count as one block. The last
    // case comes to 2^32 bytes, which needs the 64-bit result.
    const struct {
        int width, height;
        GLenum format;
        int64_t bytes;
    } cases[] = {
        {256, 256, 0x83F0, 32768}, {8, 2, 0x83F3, 32},
        {4, 1, 0x83F3, 16},        {1, 1, 0x83F1, 8},
        {0, 0, 0x83F2, 16},        {5, 9, 0x83F0, 48},
        {-3, 4, 0x83F0, 8},        {65535, 65535, 0x83F3, int64_t(16384) * 16384 * 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(CompressedTexture::levelSize(c.width, c.height, c.format), c.bytes);
    }
    // The full chain adds up as 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 8 + 8, because the
    // levels of 4, 2 and 1 pixels each take one whole block.
    int64_t total = 0;
    for (int level = 0, size = 256; level < 9; level++, size /= 2) {
        total += CompressedTexture::levelSize(size, size, 0x83F0);
    }
    EXPECT_EQ(total, 43704);
}
