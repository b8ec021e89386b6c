/*
 * Checks the two functions that turn a field of height bytes into an RGBA normal map. The
 * parameterized tests run the same expectations on both, since their red, green and blue must
 * agree; the HeightMapAlpha tests cover the alpha, which is opaque in one and the height byte in
 * the other. A normal comes from the drop to the next column and the next row, wrapping at the
 * edges, so that red holds the vertical slope, green the negated horizontal one and blue the
 * upward part. Returned textures belong to the caller, hence the unique_ptr around them.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "textures/Texture.h"
#include "textures/gl/NormalMaps.h"

namespace {

using Texel = std::vector<int>;

Texel texelAt(const Texture& map, int x, int y) {
    const uint8_t* p = map.getData() + (y * map.getWidth() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

float decode(int byte) {
    return byte / 127.0f - 1.0f;
}

using MapFunction = Texture* (*)(const unsigned char*, int, int, float);

// One function under test with the name it gets in test output. Adding a case to the instantiation
// below runs the whole parameterized suite on it.
struct MapCase {
    const char* name;
    MapFunction make;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const MapCase& c, std::ostream* os) {
    *os << c.name;
}

class BothHeightMapFunctions : public ::testing::TestWithParam<MapCase> {};

TEST_P(BothHeightMapFunctions, FlatHeightsGiveStraightUpNormalsAtAnyScale) {
    const std::vector<unsigned char> heights(5 * 3, 77);
    // Without height differences the slopes are zero whatever they are multiplied by, so even zero
    // and negative scales must give (0, 0, 1), which encodes to exactly 128, 128, 255.
    for (float scale : {0.0f, 1.0f, 10.0f, -250.0f}) {
        std::unique_ptr<Texture> map(GetParam().make(heights.data(), 5, 3, scale));
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->getNumComponents(), 4);
        EXPECT_EQ(map->getFormat(), GL_RGBA);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                const Texel t = texelAt(*map, x, y);
                // Alpha is left out because it differs between the functions: one of them stores
                // the height, 77, there.
                EXPECT_EQ(Texel(t.begin(), t.begin() + 3), (Texel{128, 128, 255}))
                    << "scale " << scale << " at " << x << "," << y;
            }
        }
    }
}

TEST_P(BothHeightMapFunctions, TwoByOneStepWrapsToTheFirstColumn) {
    const unsigned char heights[] = {0, 255};
    std::unique_ptr<Texture> map(GetParam().make(heights, 2, 1, 1.0f));
    ASSERT_NE(map, nullptr);
    const Texel left = texelAt(*map, 0, 0);
    const Texel right = texelAt(*map, 1, 0);
    // The left texel is one full step lower than its neighbour, which gives (0, 1, 1) / sqrt(2),
    // and 0.7071 * 127 + 128 = 217.8 is truncated to 217. The right texel compares itself with the
    // first column, so green turns negative: -89.8 + 128 = 38.2 gives 38. The single row is its
    // own next row, so red stays at 128.
    EXPECT_EQ(Texel(left.begin(), left.begin() + 3), (Texel{128, 217, 217}));
    EXPECT_EQ(Texel(right.begin(), right.begin() + 3), (Texel{128, 38, 217}));
}

TEST_P(BothHeightMapFunctions, VerticalStepTiltsRedAndWrapsToTheFirstRow) {
    const unsigned char heights[] = {0, 255};
    std::unique_ptr<Texture> map(GetParam().make(heights, 1, 2, 1.0f));
    ASSERT_NE(map, nullptr);
    const Texel bottom = texelAt(*map, 0, 0);
    const Texel top = texelAt(*map, 0, 1);
    // The same step along y moves the tilt to red with the opposite sign: the lower height at row
    // 0 gives 38, where the lower height at column 0 gave 217 in green.
    EXPECT_EQ(Texel(bottom.begin(), bottom.begin() + 3), (Texel{38, 128, 217}));
    EXPECT_EQ(Texel(top.begin(), top.begin() + 3), (Texel{217, 128, 217}));
}

TEST_P(BothHeightMapFunctions, NormalsFollowTheSlopeOfASmoothField) {
    // A gentle wave: the forward differences stay small, so each texel must decode to the unit
    // normal of the two slopes within the byte encoding's precision.
    const int width = 16;
    const int height = 8;
    const float scale = 3.0f;
    std::vector<unsigned char> heights(width * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The sum stays between 28 and 228, so the cast to a byte cannot overflow.
            heights[y * width + x] =
                static_cast<unsigned char>(128 + 60 * std::sin(x * 0.4) + 40 * std::cos(y * 0.7));
        }
    }
    std::unique_ptr<Texture> map(GetParam().make(heights.data(), width, height, scale));
    ASSERT_NE(map, nullptr);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double c = heights[y * width + x] / 255.0;
            // The modulo makes the last column look at column 0, and the next line does the same
            // for rows, so a map that repeats has no seam.
            const double dx = (c - heights[y * width + (x + 1) % width] / 255.0) * scale;
            const double dy = (c - heights[((y + 1) % height) * width + x] / 255.0) * scale;
            const double length = std::sqrt(dx * dx + dy * dy + 1.0);
            const Texel t = texelAt(*map, x, y);
            // Truncation on encoding lifts the decoded value by at most 1/127; the extra 1e-6
            // leaves room for float rounding.
            EXPECT_NEAR(decode(t[0]), dy / length, 1.0 / 127 + 1e-6) << x << "," << y;
            EXPECT_NEAR(decode(t[1]), -dx / length, 1.0 / 127 + 1e-6) << x << "," << y;
            EXPECT_NEAR(decode(t[2]), 1.0 / length, 1.0 / 127 + 1e-6) << x << "," << y;
        }
    }
}

TEST_P(BothHeightMapFunctions, AFieldWithoutRoomForItsTextureGivesNoTexture) {
    const unsigned char heights[] = {1};
    EXPECT_EQ(GetParam().make(heights, 0, 1, 1.0f), nullptr);
    EXPECT_EQ(GetParam().make(heights, 1, 0, 1.0f), nullptr);
    // 1.6 GB of texels cannot be made; the heights are not read before the texture exists.
    EXPECT_EQ(GetParam().make(heights, 20000, 20000, 1.0f), nullptr);
}

INSTANTIATE_TEST_SUITE_P(HeightMaps, BothHeightMapFunctions,
                         ::testing::Values(MapCase{"NormalMap", heightMapToNormalMap},
                                           MapCase{"NormalHeightMap", heightMapToNormalHeightMap}),
                         [](const ::testing::TestParamInfo<MapCase>& param) {
                             // GoogleTest builds the full test names from this, so the case names
                             // must be unique and made of letters and digits.
                             return param.param.name;
                         });

// Every byte value, so that the alpha of the two functions is checked for all heights.
std::vector<unsigned char> everyByte() {
    // 256 heights fill the 16 x 16 maps below exactly, so texel i has height i.
    std::vector<unsigned char> heights(256);
    for (int i = 0; i < 256; ++i) {
        heights[i] = static_cast<unsigned char>(i);
    }
    return heights;
}

TEST(HeightMapAlpha, NormalMapIsOpaqueEverywhere) {
    const std::vector<unsigned char> heights = everyByte();
    std::unique_ptr<Texture> map(heightMapToNormalMap(heights.data(), 16, 16, 2.0f));
    ASSERT_NE(map, nullptr);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(map->getData()[i * 4 + 3], 255) << "height " << i;
    }
}

TEST(HeightMapAlpha, NormalHeightMapKeepsEveryHeightByteAndTheSameNormals) {
    const std::vector<unsigned char> heights = everyByte();
    std::unique_ptr<Texture> withHeight(heightMapToNormalHeightMap(heights.data(), 16, 16, 2.0f));
    std::unique_ptr<Texture> plain(heightMapToNormalMap(heights.data(), 16, 16, 2.0f));
    ASSERT_NE(withHeight, nullptr);
    ASSERT_NE(plain, nullptr);
    for (int i = 0; i < 256; ++i) {
        // The byte is stored as given: the scale of 2 steepens the normals but does not touch the
        // alpha.
        EXPECT_EQ(withHeight->getData()[i * 4 + 3], i);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(withHeight->getData()[i * 4 + c], plain->getData()[i * 4 + c]);
        }
    }
}

}  // namespace
