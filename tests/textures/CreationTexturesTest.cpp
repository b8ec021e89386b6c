/*
 * Exercises the creation functions for 2D, 1D and rectangle textures, and loading into a texture
 * that is already bound. Most tests write a small BMP with known pixels, create a texture from it
 * and query the target it is left bound to for wrapping, filters, levels and texels. The picture
 * is 3 pixels wide on purpose: its rows are not a multiple of 4 bytes and its width is not a power
 * of two, so unpack alignment and mipmap scaling both matter. Failure tests capture stderr around
 * the call, because a failed load prints a message there.
 */
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/GlTestContext.h"
#include "support/TestFiles.h"
#include "tests/textures/CreationImageFiles.h"
#include "textures/gl/TextureCreation.h"

using namespace imagefiles;

namespace {

class TextureCreation : public ::testing::Test {
  protected:
    void SetUp() override {
        makeGlTestContext();
        restoreDefaultUnpacking();
        clearGlErrors();
    }

    // A 3 x 2 picture of six different colours, bottom row first.
    std::string writeSixColours(const std::string& name) {
        // The path is returned by value, so callers can use c_str() on it directly inside the
        // creation call; the temporary string lives until that call is over.
        std::string path = dir.file(name);
        writeBmp(path, 3, 2, 3, sixColours);
        return path;
    }

    // Two rows of 9 bytes, the first being the bottom row. Six different colours reveal a flipped,
    // shifted or channel-swapped upload.
    const std::vector<uint8_t> sixColours = {255, 0,  0,  0,  255, 0,  0,   0,   255,
                                             10,  20, 30, 40, 50,  60, 200, 100, 50};
    TempDir dir;
};

struct FilterCase {
    // Becomes the last part of the test's name, so it must be unique and consist of letters,
    // digits or underscores.
    const char* name;
    bool mipmap;
    GLint minFilter;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs each of its TEST_P bodies once per FilterCase on top of the TextureCreation fixture.
class MipmapFlag : public TextureCreation, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(MipmapFlag, RepeatsAndFiltersLinearly) {
    const GLuint name = createTexture2D(GetParam().mipmap, writeSixColours("six.bmp").c_str());
    ASSERT_NE(name, 0u);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), name);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), GL_REPEAT);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GetParam().minFilter);
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // SetUp put the alignment at 4, so the value 1 comes from the creation function, which leaves
    // it set on return.
    EXPECT_EQ(alignment, 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Creation, MipmapFlag,
                         ::testing::Values(FilterCase{"Plain", false, GL_LINEAR},
                                           FilterCase{"Mipmapped", true, GL_LINEAR_MIPMAP_LINEAR}),
                         [](const ::testing::TestParamInfo<FilterCase>& param) {
                             return param.param.name;
                         });

TEST_F(TextureCreation, Texture2DWithoutMipmapsIsOneRgbLevel) {
    ASSERT_NE(createTexture2D(false, writeSixColours("six.bmp").c_str()), 0u);
    EXPECT_EQ(definedLevels(GL_TEXTURE_2D), 1);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 3);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), 2);
    EXPECT_EQ(readRgb(GL_TEXTURE_2D, 0), sixColours);
    // The component count is handed on as the internal format.
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), 3);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE), 0);
}

TEST_F(TextureCreation, Texture2DWithMipmapsHasEveryLevel) {
    // 3 x 2 is not a power of two: GLU scales it to 4 x 2 before building 4 x 2, 2 x 1, 1 x 1.
    ASSERT_NE(createTexture2D(true, writeSixColours("six.bmp").c_str()), 0u);
    const int levels = definedLevels(GL_TEXTURE_2D);
    // The checks below query level levels - 1, which must be a real level beyond the base.
    ASSERT_GE(levels, 2);
    // Ending in a 1 x 1 level means the chain is complete; a mipmapping filter cannot sample an
    // incomplete one.
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, levels - 1, GL_TEXTURE_WIDTH), 1);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, levels - 1, GL_TEXTURE_HEIGHT), 1);
}

TEST_F(TextureCreation, Texture2DOfA32BitImageKeepsAlpha) {
    // The two alpha values, 4 and 253, differ from each other and from full opacity, so a dropped
    // or constant alpha cannot pass.
    const std::vector<uint8_t> pixels = {1, 2, 3, 4, 250, 251, 252, 253};
    writeBmp(dir.file("alpha.bmp"), 2, 1, 4, pixels);
    ASSERT_NE(createTexture2D(false, dir.file("alpha.bmp").c_str()), 0u);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), 4);
    EXPECT_EQ(readRgba(GL_TEXTURE_2D, 0), pixels);
}

TEST_F(TextureCreation, MissingFileGivesZeroWithTheLoadersMessage) {
    const std::string path = dir.file("absent.bmp");
    testing::internal::CaptureStderr();
    const GLuint name = createTexture2D(false, path.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(name, 0u);
    EXPECT_EQ(err, "Cannot load \"" + path + "\"\n");
}

TEST_F(TextureCreation, FileThatIsNoImageGivesZero) {
    writeFileText(dir.file("junk.bmp"), "this is not a bitmap");
    // Each failing load prints to stderr; one capture around all three calls keeps that out of the
    // test output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(createTexture2D(true, dir.file("junk.bmp").c_str()), 0u);
    EXPECT_EQ(createTexture1D(true, dir.file("junk.bmp").c_str()), 0u);
    EXPECT_EQ(createRectTexture(dir.file("junk.bmp").c_str()), 0u);
    testing::internal::GetCapturedStderr();
}

TEST_P(MipmapFlag, Texture1DTakesTheBottomRowAndRepeats) {
    const GLuint name = createTexture1D(GetParam().mipmap, writeSixColours("six.bmp").c_str());
    ASSERT_NE(name, 0u);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_1D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), name);
    EXPECT_EQ(texParameter(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S), GL_REPEAT);
    // T has no effect on a 1D texture, and GL_REPEAT is also what GL starts with.
    EXPECT_EQ(texParameter(GL_TEXTURE_1D, GL_TEXTURE_WRAP_T), GL_REPEAT);
    EXPECT_EQ(texParameter(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(texParameter(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER), GetParam().minFilter);
    if (GetParam().mipmap) {
        // GLU scales the width of 3 to 4, then builds 4, 2 and 1.
        EXPECT_EQ(definedLevels(GL_TEXTURE_1D), 3);
    } else {
        EXPECT_EQ(definedLevels(GL_TEXTURE_1D), 1);
        EXPECT_EQ(levelParameter(GL_TEXTURE_1D, 0, GL_TEXTURE_WIDTH), 3);
        // The first 9 bytes are the three pixels of the bottom row; the second row of the picture
        // must not appear.
        EXPECT_EQ(readRgb(GL_TEXTURE_1D, 0),
                  std::vector<uint8_t>(sixColours.begin(), sixColours.begin() + 9));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureCreation, RectTextureClampsWithoutMipLevels) {
    const GLuint name = createRectTexture(writeSixColours("six.bmp").c_str());
    ASSERT_NE(name, 0u);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), name);
    // Rectangle textures accept neither repeating wrap modes nor mipmapping filters, so clamping
    // and a plain minification filter are required here.
    EXPECT_EQ(texParameter(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S), GL_CLAMP);
    EXPECT_EQ(texParameter(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T), GL_CLAMP);
    EXPECT_EQ(texParameter(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(texParameter(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(levelParameter(GL_TEXTURE_RECTANGLE_ARB, 0, GL_TEXTURE_WIDTH), 3);
    EXPECT_EQ(levelParameter(GL_TEXTURE_RECTANGLE_ARB, 0, GL_TEXTURE_HEIGHT), 2);
    // A rectangle texture keeps its 3 x 2 size, so the texels come back unscaled and can be
    // compared exactly.
    EXPECT_EQ(readRgb(GL_TEXTURE_RECTANGLE_ARB, 0), sixColours);
}

TEST_F(TextureCreation, LoadTextureIntoTargetUploadsAndSetsMinification) {
    GLuint name = 0;
    glGenTextures(1, &name);
    // loadTextureIntoTarget is handed a target and no name, so the caller has to generate and bind
    // the texture beforehand.
    glBindTexture(GL_TEXTURE_2D, name);
    ASSERT_TRUE(loadTextureIntoTarget(GL_TEXTURE_2D, true, writeSixColours("six.bmp").c_str()));
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_GE(definedLevels(GL_TEXTURE_2D), 2);

    testing::internal::CaptureStderr();
    // Passes false on purpose: had the failed call still set a filter, it would now be GL_LINEAR
    // and the check below would notice.
    EXPECT_FALSE(loadTextureIntoTarget(GL_TEXTURE_2D, false, dir.file("absent.bmp").c_str()));
    testing::internal::GetCapturedStderr();
    // The failed load leaves the texture as it was.
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
}

}  // namespace
