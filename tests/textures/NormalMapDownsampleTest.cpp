/*
 * Checks how downsampleNormalMap makes the next smaller level of an RGBA normal map: 2 x 2 blocks
 * of bytes become directions, whose sum is scaled back to unit length and written as bytes with an
 * alpha of its own. Tests build a source with rgbaImage, pass it as a raw pointer, own the
 * returned texture through a unique_ptr and read it with texelAt. The small cases expect exact
 * bytes. Where the inputs are mixed or random, decode turns the result back into numbers that are
 * compared within a few 127ths.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "textures/Texture.h"
#include "textures/gl/NormalMaps.h"

namespace {

using Texel = std::vector<int>;

// Texels go in row by row, starting at x 0, y 0. The loop runs over the list and not over the
// image, so the list may hold at most width * height entries, with four values in each.
std::unique_ptr<Texture> rgbaImage(int width, int height, const std::vector<Texel>& texels) {
    std::unique_ptr<Texture> image(new Texture(width, height, 4, 1));
    for (size_t i = 0; i < texels.size(); ++i) {
        for (int c = 0; c < 4; ++c) {
            image->getData()[i * 4 + c] = static_cast<uint8_t>(texels[i][c]);
        }
    }
    return image;
}

Texel texelAt(const Texture& map, int x, int y) {
    const uint8_t* p = map.getData() + (y * map.getWidth() + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Byte 127 is exactly 0, 0 is -1 and 254 is 1, so 255 decodes to slightly more than 1 (about
// 1.008). The cases below that need an exact zero or unit sum therefore use 127 and 254.
float decode(int byte) {
    return byte / 127.0f - 1.0f;
}

// Maps -1 to 1 and 1 to 255. The cast drops the fraction, so decode(encode(v)) is never below v
// and at most 1/127 above it: 0 becomes 128, which decodes to 1/127. The tolerances further down
// come from this lean.
int encode(double v) {
    return static_cast<int>(v * 127 + 128);
}

const Texel upNormal = {128, 128, 255, 255};

TEST(DownsampleNormalMap, FourAlignedNormalsRenormalizeWithOpaqueAlpha) {
    std::unique_ptr<Texture> source = rgbaImage(2, 2, {upNormal, upNormal, upNormal, upNormal});
    std::unique_ptr<Texture> level(downsampleNormalMap(source.get(), 1, 1));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->getWidth(), 1);
    EXPECT_EQ(level->getHeight(), 1);
    EXPECT_EQ(level->getNumComponents(), 4);
    EXPECT_EQ(texelAt(*level, 0, 0), (Texel{128, 128, 254, 255}));
}

TEST(DownsampleNormalMap, SourceAlphaDoesNotReachTheResult) {
    // Same directions as the test above with alpha 0, so the equal expectation shows that the
    // result's alpha comes from the summed direction alone.
    const Texel clearUp = {128, 128, 255, 0};
    std::unique_ptr<Texture> source = rgbaImage(2, 2, {clearUp, clearUp, clearUp, clearUp});
    std::unique_ptr<Texture> level(downsampleNormalMap(source.get(), 1, 1));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(texelAt(*level, 0, 0), (Texel{128, 128, 254, 255}));
}

TEST(DownsampleNormalMap, CancellingNormalsPointUpWithZeroAlpha) {
    // +X and -X twice each: the decoded sum is exactly zero.
    const Texel plusX = {254, 127, 127, 255};
    const Texel minusX = {0, 127, 127, 255};
    std::unique_ptr<Texture> source = rgbaImage(2, 2, {plusX, minusX, minusX, plusX});
    std::unique_ptr<Texture> level(downsampleNormalMap(source.get(), 1, 1));
    ASSERT_NE(level, nullptr);
    // A zero sum has no direction to scale to unit length, so the result is a fixed straight-up
    // normal, and alpha 0 tells it apart from a real one.
    EXPECT_EQ(texelAt(*level, 0, 0), (Texel{128, 128, 255, 0}));
}

TEST(DownsampleNormalMap, AlphaIsOpaqueUnlessTheScaledLengthIsBelowOne) {
    // Only red varies; green and blue sum to 508, which decodes to exactly 0. A red sum of 572
    // leaves a length of about 0.504 (63.75 times that is 32.1), a sum of 509 one of 1/127 (scaled,
    // 0.502): both still above the cancelling limit, so both point along +X.
    struct Case {
        const char* name;
        int reds[4];
        Texel expected;
    };
    const Case cases[] = {{"nearly cancelling", {254, 0, 254, 64}, {255, 128, 128, 255}},
                          {"all but cancelling", {255, 0, 254, 0}, {255, 128, 128, 0}}};
    for (const Case& c : cases) {
        std::vector<Texel> texels;
        for (int red : c.reds) {
            texels.push_back({red, 127, 127, 255});
        }
        std::unique_ptr<Texture> source = rgbaImage(2, 2, texels);
        std::unique_ptr<Texture> level(downsampleNormalMap(source.get(), 1, 1));
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(texelAt(*level, 0, 0), c.expected) << c.name;
    }
}

TEST(DownsampleNormalMap, EachBlockLandsOnItsOwnTexel) {
    // Four blocks of a 4 x 4 map, each of one direction, so a mixed-up block shows.
    const Texel px = {255, 128, 128, 255};
    const Texel py = {128, 255, 128, 255};
    const Texel mz = {128, 128, 1, 255};
    const Texel pz = upNormal;
    std::unique_ptr<Texture> source = rgbaImage(4, 4,
                                                {px, px, py, py,  //
                                                 px, px, py, py,  //
                                                 mz, mz, pz, pz,  //
                                                 mz, mz, pz, pz});
    std::unique_ptr<Texture> level(downsampleNormalMap(source.get(), 2, 2));
    ASSERT_NE(level, nullptr);
    const Texel got[] = {texelAt(*level, 0, 0), texelAt(*level, 1, 0), texelAt(*level, 0, 1),
                         texelAt(*level, 1, 1)};
    // A block's own axis drops from 255 to 254, as in the aligned case. The -Z block gives 129 in
    // red and green: 0.00787 divided by its length of 0.9922 is 0.00794, and times 127 plus 128
    // that is 129.008, just past the next whole number.
    EXPECT_EQ(got[0], (Texel{254, 128, 128, 255}));
    EXPECT_EQ(got[1], (Texel{128, 254, 128, 255}));
    EXPECT_EQ(got[2], (Texel{129, 129, 1, 255}));
    EXPECT_EQ(got[3], (Texel{128, 128, 254, 255}));
}

TEST(DownsampleNormalMap, SingleRowAndColumnPairTexelsWithThemselves) {
    // +X and +Z averaged: the renormalized half-way direction, whichever axis has size 1.
    const Texel px = {255, 128, 128, 255};
    struct Shape {
        int width, height;
    };
    for (Shape shape : {Shape{2, 1}, Shape{1, 2}}) {
        // Pairing a texel with itself counts both texels twice, which renormalizing cancels. The
        // sum is in proportion to (1.016, 0.016, 1.016), so red and blue come out as 0.707 * 127 +
        // 128 = 217.
        std::unique_ptr<Texture> source = rgbaImage(shape.width, shape.height, {px, upNormal});
        std::unique_ptr<Texture> level(downsampleNormalMap(source.get(), 1, 1));
        ASSERT_NE(level, nullptr);
        const Texel t = texelAt(*level, 0, 0);
        // Decoding and encoding each lean up to 1/127 toward +1.
        const double half = std::sqrt(0.5);
        EXPECT_NEAR(decode(t[0]), half, 2.5 / 127);
        EXPECT_NEAR(decode(t[1]), 0.0, 2.5 / 127);
        EXPECT_NEAR(decode(t[2]), half, 2.5 / 127);
        EXPECT_EQ(t[0], t[2]);
        EXPECT_EQ(t[3], 255);
    }
}

TEST(DownsampleNormalMap, OddSizesDropTheBlocksWithoutAPlace) {
    // 3 x 3 into 1 x 1: only the first 2 x 2 block counts; the last row and column are ignored.
    const Texel odd = {1, 1, 128, 255};
    std::unique_ptr<Texture> source =
        rgbaImage(3, 3, {upNormal, upNormal, odd, upNormal, upNormal, odd, odd, odd, odd});
    std::unique_ptr<Texture> level(downsampleNormalMap(source.get(), 1, 1));
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(texelAt(*level, 0, 0), (Texel{128, 128, 254, 255}));
}

TEST(DownsampleNormalMap, AveragesOfRandomNormalsStayUnitAndPointBetween) {
    // A fixed seed repeats the same normals on each run with the same C library, so a failure can
    // be reproduced.
    srand(7);
    const int size = 16;
    std::vector<Texel> texels;
    std::vector<double> directions;
    for (int i = 0; i < size * size; ++i) {
        // Upper-hemisphere normals, as a surface's normals are.
        double v[3] = {rand() / (double)RAND_MAX - 0.5, rand() / (double)RAND_MAX - 0.5, 1.0};
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        texels.push_back(
            {encode(v[0] / length), encode(v[1] / length), encode(v[2] / length), 255});
        for (double c : v) {
            // The exact direction is kept beside the rounded texel, three doubles per texel in the
            // same order, so the expected mean is free of the source's byte rounding.
            directions.push_back(c / length);
        }
    }
    std::unique_ptr<Texture> source = rgbaImage(size, size, texels);
    std::unique_ptr<Texture> level(downsampleNormalMap(source.get(), size / 2, size / 2));
    ASSERT_NE(level, nullptr);
    for (int y = 0; y < size / 2; ++y) {
        for (int x = 0; x < size / 2; ++x) {
            double mean[3] = {0, 0, 0};
            for (int i : {0, 1}) {
                for (int j : {0, 1}) {
                    // Index of the first component of source texel (2x + i, 2y + j). For x 1, y 2,
                    // i 1, j 0 that is (4 * 16 + 3) * 3 = 201.
                    const size_t at = ((2 * y + j) * size + 2 * x + i) * 3;
                    for (int c = 0; c < 3; ++c) {
                        mean[c] += directions[at + c];
                    }
                }
            }
            // The sum is not divided by four, since dividing by its length removes that factor
            // too.
            const double length =
                std::sqrt(mean[0] * mean[0] + mean[1] * mean[1] + mean[2] * mean[2]);
            const Texel t = texelAt(*level, x, y);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(decode(t[c]), mean[c] / length, 3.0 / 127) << x << "," << y;
            }
            EXPECT_EQ(t[3], 255);
        }
    }
}

TEST(DownsampleNormalMap, RefusesWhatItCannotReadOrMake) {
    EXPECT_EQ(downsampleNormalMap(nullptr, 1, 1), nullptr);
    // Three bytes per texel: reading four would run past the end of the pixels.
    std::unique_ptr<Texture> rgb(new Texture(2, 2, 3, 1));
    EXPECT_EQ(downsampleNormalMap(rgb.get(), 1, 1), nullptr);
    std::unique_ptr<Texture> source = rgbaImage(2, 2, {upNormal, upNormal, upNormal, upNormal});
    EXPECT_EQ(downsampleNormalMap(source.get(), 0, 1), nullptr);
    // At four bytes per texel this level would take 1.6 GB.
    EXPECT_EQ(downsampleNormalMap(source.get(), 20000, 20000), nullptr);
}

}  // namespace
