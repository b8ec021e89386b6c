/*
 * Runs the texture-creating functions against a real OpenGL context and reads the results back. A
 * test writes an image file into its own temporary directory, passes the path to a create function
 * and inspects the texture that the call leaves bound to GL_TEXTURE_2D; a returned 0 means
 * failure. The helpers query that binding rather than a texture name, so checks must follow the
 * call they belong to before another texture is bound. Mipmapped normal maps get renormalized
 * levels, while maps that carry height in alpha get OpenGL's own averages.
 */
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/GlTestContext.h"
#include "support/TestFiles.h"
#include "tests/textures/CreationImageFiles.h"
#include "textures/Texture.h"
#include "textures/gl/NormalMaps.h"

using namespace imagefiles;

namespace {

using Bytes = std::vector<uint8_t>;

// GoogleTest makes a new fixture object for each test, so dir is new each time and file names such
// as h.bmp can be used again in another test.
class NormalMapTextures : public ::testing::Test {
  protected:
    void SetUp() override {
        // The context has to come first, because OpenGL calls need a current one. OpenGL state and
        // error flags outlast a single test: LevelSizesHalveDownToOne changes the unpack
        // alignment, and an old error would fail a later glGetError check.
        makeGlTestContext();
        restoreDefaultUnpacking();
        clearGlErrors();
    }

    // Reads the binding of the active texture unit. Comparing it with a returned name shows that
    // the create function left its texture bound.
    GLuint bound2D() {
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        return static_cast<GLuint>(bound);
    }

    // With mipmaps the minifying filter blends between levels; without them it must not use levels
    // at all, since a texture that lacks them would be incomplete and could not be sampled.
    void expectRepeatingWithFilters(bool mipmap) {
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_REPEAT);
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), GL_REPEAT);
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER),
                  mipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    }

    std::string bmp(const std::string& name, int width, int height, int components,
                    const Bytes& pixels) {
        std::string path = dir.file(name);
        writeBmp(path, width, height, components, pixels);
        return path;
    }

    // A DDS image with only an 8-bit alpha channel: the one kind of file that loads with a single
    // component.
    std::string alphaOnlyDds(const std::string& name, int width, int height, const Bytes& alpha) {
        DdsFields fields;
        fields.width = width;
        fields.height = height;
        fields.pixelFlags = 0x2;
        fields.bitCount = 8;
        fields.masks[0] = fields.masks[1] = fields.masks[2] = 0;
        fields.masks[3] = 0xFF;
        // Rows are padded to a multiple of 4 bytes in the file.
        const int rowBytes = (width + 3) / 4 * 4;
        // A 2 x 2 image has rowBytes (2 + 3) / 4 * 4 = 4 and a payload of 8 bytes, where the last
        // two of each row stay 0 as padding.
        Bytes payload(rowBytes * height, 0);
        for (int y = 0; y < height; ++y) {
            // Reads width bytes per row, so alpha must hold width * height tightly packed values.
            std::copy_n(alpha.begin() + y * width, width, payload.begin() + y * rowBytes);
        }
        std::string path = dir.file(name);
        writeDds(path, fields, payload);
        return path;
    }

    TempDir dir;
};

const Bytes upNormal = {128, 128, 255};

TEST_F(NormalMapTextures, WithoutMipmapsTheImageIsUploadedUnchanged) {
    // The third texel, (10, 20, 30), decodes to a length of about 1.5, so renormalizing level 0
    // would change it. Rows are 6 bytes, not a multiple of OpenGL's default unpack alignment of 4,
    // so an alignment that did not match the image's rows would shift the second one.
    const Bytes pixels = {128, 128, 255, 255, 128, 128, 10, 20, 30, 128, 1, 128};
    // The temporary path string lives until the end of the full expression, so its c_str() stays
    // valid during the call. The same pattern is used throughout these tests.
    const GLuint name = createNormalMap(false, bmp("n.bmp", 2, 2, 3, pixels).c_str());
    ASSERT_NE(name, 0u);
    EXPECT_EQ(bound2D(), name);
    expectRepeatingWithFilters(false);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    EXPECT_EQ(definedLevels(GL_TEXTURE_2D), 1);
    EXPECT_EQ(readRgb(GL_TEXTURE_2D, 0), pixels);
    // An RGB upload into GL_RGBA8 is opaque.
    const Bytes rgba = readRgba(GL_TEXTURE_2D, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rgba[i * 4 + 3], 255);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(NormalMapTextures, MipLevelsAreRenormalizedNotAveraged) {
    const GLuint name =
        createNormalMap(true, bmp("up.bmp", 2, 2, 3, solid(2, 2, upNormal)).c_str());
    ASSERT_NE(name, 0u);
    expectRepeatingWithFilters(true);
    ASSERT_EQ(definedLevels(GL_TEXTURE_2D), 2);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 1, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    EXPECT_EQ(readRgba(GL_TEXTURE_2D, 0), solid(2, 2, {128, 128, 255, 255}));
    // Plain averaging would keep 255; the renormalized sum of the decoded normals gives 254.
    EXPECT_EQ(readRgba(GL_TEXTURE_2D, 1), (Bytes{128, 128, 254, 255}));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(NormalMapTextures, LevelSizesHalveDownToOne) {
    struct Case {
        int width, height;
        std::vector<std::pair<int, int>> levels;
    };
    // Each side is halved with the remainder dropped and stops at 1 while the other goes on: 5 x 3
    // becomes 2 x 1, then 1 x 1.
    const Case cases[] = {{4, 1, {{4, 1}, {2, 1}, {1, 1}}},
                          {1, 1, {{1, 1}}},
                          {5, 3, {{5, 3}, {2, 1}, {1, 1}}},
                          {2, 8, {{2, 8}, {1, 4}, {1, 2}, {1, 1}}}};
    for (const Case& c : cases) {
        std::unique_ptr<Texture> image(new Texture(c.width, c.height, 4, 1));
        const Bytes up = solid(c.width, c.height, {128, 128, 255, 255});
        std::copy(up.begin(), up.end(), image->getData());
        GLuint name = 0;
        // A new name per case, because levels left from a larger case would be counted by
        // definedLevels. Unlike the create functions, uploadNormalMap is given only a target, so
        // the texture must be bound before the call.
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        uploadNormalMap(GL_TEXTURE_2D, true, image.get());
        ASSERT_EQ(definedLevels(GL_TEXTURE_2D), static_cast<int>(c.levels.size()))
            << c.width << " x " << c.height;
        for (size_t level = 0; level < c.levels.size(); ++level) {
            EXPECT_EQ(levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH),
                      c.levels[level].first);
            EXPECT_EQ(levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT),
                      c.levels[level].second);
        }
        // The image stays the caller's and unchanged.
        EXPECT_TRUE(std::equal(up.begin(), up.end(), image->getData()));
    }
}

TEST_F(NormalMapTextures, AlphaOfTheImageIsKeptAtLevelZeroOnly) {
    const Bytes pixels = {128, 128, 255, 10, 128, 128, 255, 20,
                          128, 128, 255, 30, 128, 128, 255, 40};
    ASSERT_NE(createNormalMap(true, bmp("a.bmp", 2, 2, 4, pixels).c_str()), 0u);
    EXPECT_EQ(readRgba(GL_TEXTURE_2D, 0), pixels);
    // The mean of the four alphas would be 25; 255 shows that the level's alpha comes from the
    // summed normals instead.
    EXPECT_EQ(readRgba(GL_TEXTURE_2D, 1), (Bytes{128, 128, 254, 255}));
}

TEST_F(NormalMapTextures, SingleComponentImageWithMipmapsIsWidenedAsGrey) {
    // Equal values make the check independent of the row order in the file.
    const Bytes alpha = {100, 100, 100, 100};
    ASSERT_NE(createNormalMap(true, alphaOnlyDds("grey.dds", 2, 2, alpha).c_str()), 0u);
    ASSERT_EQ(definedLevels(GL_TEXTURE_2D), 2);
    EXPECT_EQ(readRgba(GL_TEXTURE_2D, 0), solid(2, 2, {100, 100, 100, 255}));
    // (100, 100, 100) decodes to about (-0.21, -0.21, -0.21): renormalized, each is -1/sqrt(3).
    EXPECT_EQ(readRgba(GL_TEXTURE_2D, 1), (Bytes{54, 54, 54, 255}));
}

TEST_F(NormalMapTextures, SingleComponentImageWithoutMipmapsIsUploadedAsAlpha) {
    const Bytes alpha = {7, 77};
    ASSERT_NE(createNormalMap(false, alphaOnlyDds("grey.dds", 2, 1, alpha).c_str()), 0u);
    // Without mipmaps no level has to be computed from normals, so the single channel is not
    // widened: it reads back as alpha with black colour, unlike the grey of the test above.
    EXPECT_EQ(readRgba(GL_TEXTURE_2D, 0), (Bytes{0, 0, 0, 7, 0, 0, 0, 77}));
}

TEST_F(NormalMapTextures, CompressedImagesAreRefused) {
    DdsFields fields;
    fields.width = 4;
    fields.height = 4;
    fields.pixelFlags = 0x4;
    std::copy_n("DXT1", 4, fields.fourCC);
    fields.bitCount = 0;
    fields.masks[0] = fields.masks[1] = fields.masks[2] = 0;
    const std::string path = dir.file("blocks.dds");
    // One 4 x 4 DXT1 block takes 8 bytes, so the payload is complete and the file is not refused
    // for being short.
    writeDds(path, fields, Bytes(8, 0x55));
    // The binding is recorded rather than assumed to be 0, as an earlier test may have left a
    // texture bound.
    GLint before = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &before);
    EXPECT_EQ(createNormalMap(false, path.c_str()), 0u);
    EXPECT_EQ(createNormalMap(true, path.c_str()), 0u);
    EXPECT_EQ(createNormalMapFromHeightMap(true, path.c_str(), 1.0f), 0u);
    EXPECT_EQ(createNormalHeightMap(true, path.c_str(), 1.0f), 0u);
    // Refused before any texture name is made.
    EXPECT_EQ(bound2D(), static_cast<GLuint>(before));
}

TEST_F(NormalMapTextures, MissingFilesGiveZeroWithTheLoadersMessage) {
    const std::string path = dir.file("absent.tga");
    using Create = GLuint (*)(const std::string&);
    // Lambdas without captures convert to plain function pointers, which lets creators with
    // different parameters share one loop.
    const Create creators[] = {
        [](const std::string& p) { return createNormalMap(true, p.c_str()); },
        [](const std::string& p) { return createNormalMapFromHeightMap(true, p.c_str(), 2.0f); },
        [](const std::string& p) { return createNormalHeightMap(false, p.c_str(), 2.0f); }};
    for (Create create : creators) {
        // Capturing starts again for each creator, so each must print the message itself. The
        // checks are EXPECT and not ASSERT so that the capture is always ended before the next one
        // starts.
        testing::internal::CaptureStderr();
        EXPECT_EQ(create(path), 0u);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot load \"" + path + "\"\n");
    }
}

TEST_F(NormalMapTextures, HeightImageGivesTheWorkedNormalsAndRenormalizedLevels) {
    const Bytes steps = {0, 0, 0, 255, 255, 255};
    const GLuint name =
        createNormalMapFromHeightMap(true, bmp("h.bmp", 2, 1, 3, steps).c_str(), 1.0f);
    ASSERT_NE(name, 0u);
    EXPECT_EQ(bound2D(), name);
    expectRepeatingWithFilters(true);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
    ASSERT_EQ(definedLevels(GL_TEXTURE_2D), 2);
    EXPECT_EQ(readRgba(GL_TEXTURE_2D, 0), (Bytes{128, 217, 217, 255, 128, 38, 217, 255}));
    // The two normals lean in opposite directions along x: their sum points almost straight up.
    EXPECT_EQ(readRgba(GL_TEXTURE_2D, 1), (Bytes{129, 128, 254, 255}));
}

TEST_F(NormalMapTextures, ScaleSetsTheSteepness) {
    const Bytes steps = {0, 0, 0, 255, 255, 255};
    const std::string path = bmp("h.bmp", 2, 1, 3, steps);
    ASSERT_NE(createNormalMapFromHeightMap(false, path.c_str(), 0.0f), 0u);
    EXPECT_EQ(definedLevels(GL_TEXTURE_2D), 1);
    expectRepeatingWithFilters(false);
    EXPECT_EQ(readRgba(GL_TEXTURE_2D, 0), solid(2, 1, {128, 128, 255, 255}));
    // Scale 1000: the normals lie almost flat along the x axis.
    ASSERT_NE(createNormalMapFromHeightMap(false, path.c_str(), 1000.0f), 0u);
    // Green is just short of 1 and -1, so 254.99 and 1.00006 truncate to 254 and 1; blue is 0.001
    // * 127 + 128, which stays at 128.
    EXPECT_EQ(readRgba(GL_TEXTURE_2D, 0), (Bytes{128, 254, 128, 255, 128, 1, 128, 255}));
}

TEST_F(NormalMapTextures, HeightIsTheIntegerMeanOfRedGreenAndBlue) {
    // (10 + 20 + 40) / 3 = 23; the alpha of a 32-bit image plays no part. 764 / 3 is 254.67, which
    // the integer division truncates to 254.
    struct Case {
        int components;
        Bytes pixel;
        int height;
    };
    for (const Case& c : {Case{3, {10, 20, 40}, 23}, Case{4, {10, 20, 40, 200}, 23},
                          Case{3, {255, 255, 254}, 254}}) {
        // Component count and height together give each case its own file. A single colour has no
        // slopes, so the scale of 5 has no effect and only alpha shows the height.
        const std::string path =
            bmp("h" + std::to_string(c.height) + "-" + std::to_string(c.components) + ".bmp", 2, 2,
                c.components, solid(2, 2, c.pixel));
        ASSERT_NE(createNormalHeightMap(false, path.c_str(), 5.0f), 0u);
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
        EXPECT_EQ(readRgba(GL_TEXTURE_2D, 0),
                  solid(2, 2, {128, 128, 255, static_cast<uint8_t>(c.height)}));
    }
}

TEST_F(NormalMapTextures, SingleComponentHeightsAreTakenAsTheyAre) {
    const Bytes heights = {0, 255};
    ASSERT_NE(createNormalHeightMap(false, alphaOnlyDds("h.dds", 2, 1, heights).c_str(), 1.0f), 0u);
    // The normals are those of the 0, 255 step worked above, and alpha keeps both heights,
    // including 0.
    EXPECT_EQ(readRgba(GL_TEXTURE_2D, 0), (Bytes{128, 217, 217, 0, 128, 38, 217, 255}));
}

TEST_F(NormalMapTextures, GreyPngFromPillowIsReadBottomRowFirst) {
    // The picture's top row is (0, 255), its bottom row (255, 0). Every texel differs from both
    // neighbours by a full step, so each normal is (+-1, -+1, 1) / sqrt(3): bytes 201 and 54, with
    // the sign of each texel's own height. Read top row first, the two rows would trade places.
    const std::string path = dir.file("heights.png");
    // The code stands in double quotes for the shell and in single quotes for Python, so the path
    // may contain neither kind.
    const std::string code =
        "from PIL import Image; Image.frombytes('L', (2, 2), bytes([0, 255, "
        "255, 0])).save('" +
        path + "')";
    ASSERT_EQ(runCommand("/usr/bin/python3 -c \"" + code + "\"").status, 0);
    ASSERT_NE(createNormalHeightMap(false, path.c_str(), 1.0f), 0u);
    // The first texel is the bottom left one, height 255. Both neighbours are a full step lower,
    // so red is 0.577 * 127 + 128 = 201 and green, which is negated, is 54.
    EXPECT_EQ(readRgba(GL_TEXTURE_2D, 0), (Bytes{201, 54, 201, 255, 54, 201, 201, 0,  //
                                                 54, 201, 201, 0, 201, 54, 201, 255}));
    ASSERT_NE(createNormalMapFromHeightMap(false, path.c_str(), 1.0f), 0u);
    // Same normals, but this function leaves the alpha opaque.
    EXPECT_EQ(readRgba(GL_TEXTURE_2D, 0), (Bytes{201, 54, 201, 255, 54, 201, 201, 255,  //
                                                 54, 201, 201, 255, 201, 54, 201, 255}));
}

TEST_F(NormalMapTextures, NormalHeightMapLevelsAreOpenGLsAverages) {
    // Heights rising along a row of 4; level 1 is OpenGL's box filter of level 0.
    const Bytes heights = {0, 0, 0, 80, 80, 80, 160, 160, 160, 240, 240, 240};
    const GLuint name =
        createNormalHeightMap(true, bmp("ramp.bmp", 4, 1, 3, heights).c_str(), 4.0f);
    ASSERT_NE(name, 0u);
    expectRepeatingWithFilters(true);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_GENERATE_MIPMAP), GL_TRUE);
    ASSERT_EQ(definedLevels(GL_TEXTURE_2D), 3);
    const Bytes top = readRgba(GL_TEXTURE_2D, 0);
    const Bytes half = readRgba(GL_TEXTURE_2D, 1);
    // The sizes are asserted before the loop so that it cannot index past a short read.
    ASSERT_EQ(top.size(), 16u);
    ASSERT_EQ(half.size(), 8u);
    for (int x = 0; x < 2; ++x) {
        for (int c = 0; c < 4; ++c) {
            // Texels 2x and 2x + 1 of level 0 make texel x of level 1. For x 1 the alphas are 160
            // and 240, mean 200. The tolerance of 1 covers this integer division and OpenGL's own
            // rounding. Renormalizing would not fit here, as alpha holds a height.
            const int mean = (top[8 * x + c] + top[8 * x + 4 + c]) / 2;
            EXPECT_NEAR(half[4 * x + c], mean, 1) << "texel " << x << " component " << c;
        }
    }
    EXPECT_EQ(top[3], 0);
    EXPECT_EQ(top[15], 240);
}

TEST_F(NormalMapTextures, NormalHeightMapWithoutMipmapsLeavesGenerationOff) {
    ASSERT_NE(
        createNormalHeightMap(false, bmp("flat.bmp", 2, 2, 3, solid(2, 2, upNormal)).c_str(), 1.0f),
        0u);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_GENERATE_MIPMAP), GL_FALSE);
    EXPECT_EQ(definedLevels(GL_TEXTURE_2D), 1);
    expectRepeatingWithFilters(false);
}

}  // namespace
