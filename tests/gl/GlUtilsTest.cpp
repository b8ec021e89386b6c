/*
 * Tests the GL helpers by setting up known state, calling them, and reading back state or pixels.
 * Each test starts from the fixture, which makes the context, loads the entry points and clears
 * the window to black. The drawing tests bind a small texture with distinct texels, draw it
 * between startOrtho and endOrtho, and compare the lower left corner of the window pixel by pixel.
 * They read one column and one row more than the quad covers, so a quad that is too large also
 * fails.
 */
#include "gl/GlUtils.h"

#include "gl/GlEntryPoints.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "gl/Extensions.h"
#include "support/GlTestContext.h"

namespace {

using Rgba = std::array<unsigned char, 4>;
using Rgb = std::array<unsigned char, 3>;

class GlUtilsTest : public testing::Test {
  protected:
    void SetUp() override {
        makeGlTestContext();
        loadGlEntryPoints();
        // The drawing tests size their projection from this viewport, so that one unit is one
        // pixel. It has to be at least 9 x 9 pixels for the largest area read back.
        glGetIntegerv(GL_VIEWPORT, viewport);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // Tightly packed rows are needed by readPixels: 9 RGB pixels take 27 bytes, which the
        // default alignment of 4 would pad to 28, shifting later rows and writing past the vector.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
    }

    int width() const { return viewport[2]; }
    int height() const { return viewport[3]; }

    GLint viewport[4] = {};
};

GLint integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

std::array<GLfloat, 16> matrix(GLenum name) {
    std::array<GLfloat, 16> m{};
    glGetFloatv(name, m.data());
    return m;
}

// Column-major, as GL reports matrices.
std::array<GLfloat, 16> expectedOrtho(int w, int h) {
    // Maps 0..w and 0..h to -1..1. For 320 x 200 the scales are 0.00625 and 0.01, so x = 320 gives
    // 320 * 0.00625 - 1 = 1 and x = 0 gives -1. The -1 in the third column flips z.
    return {2.0f / w, 0, 0, 0, 0, 2.0f / h, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
}

std::array<GLfloat, 16> identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

void expectMatrixNear(const std::array<GLfloat, 16>& actual,
                      const std::array<GLfloat, 16>& expected) {
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "element " << i;
    }
}

// RGB only: the window may have no alpha channel.
std::vector<Rgb> readPixels(int w, int h) {
    std::vector<Rgb> pixels(static_cast<size_t>(w * h));
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

Rgb rgbOf(const Rgba& color) {
    return {color[0], color[1], color[2]};
}

// Gives each position its own colour as long as the sums fit a byte, which holds for x up to 4 and
// y up to 3. Texel (1, 1) is 90, 90, 77, and x = 5 would wrap, since 40 + 250 is 290.
Rgba texel(int x, int y) {
    return {static_cast<unsigned char>(40 + 50 * x), static_cast<unsigned char>(30 + 60 * y), 77,
            255};
}

// A texture of w x h distinct texels, nearest filtering, replacing the fragment colour.
GLuint makeTexture(GLenum target, int w, int h) {
    std::vector<Rgba> texels;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            texels.push_back(texel(x, y));
        }
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(target, name);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(target, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(target);
    return name;
}

}  // namespace

TEST_F(GlUtilsTest, InitGlStateSetsTheInitialState) {
    // A clear colour unlike the expected one and another depth function make sure the checks below
    // see what initGlState sets, not values left from before.
    glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    glDepthFunc(GL_LESS);
    initGlState();
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(std::vector<GLfloat>(clear, clear + 4), (std::vector<GLfloat>{0, 0, 0, 1}));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(integer(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(integer(GL_POLYGON_SMOOTH_HINT), GL_NICEST);
    EXPECT_EQ(integer(GL_PERSPECTIVE_CORRECTION_HINT), GL_NICEST);
}

TEST_F(GlUtilsTest, StartOrthoPushesAPixelProjectionAndEndOrthoRestores) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A projection and a modelview other than identity are needed here, or a lost matrix could not
    // be told from a restored one.
    glFrustum(-1, 1, -1, 1, 1, 10);
    std::array<GLfloat, 16> projection = matrix(GL_PROJECTION_MATRIX);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    std::array<GLfloat, 16> modelview = matrix(GL_MODELVIEW_MATRIX);
    // The fixture turned depth testing off, so it is turned on to make both the switch-off and the
    // restore visible.
    glEnable(GL_DEPTH_TEST);
    GLint projectionDepth = integer(GL_PROJECTION_STACK_DEPTH);
    GLint modelviewDepth = integer(GL_MODELVIEW_STACK_DEPTH);

    startOrtho(320, 200);
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(integer(GL_PROJECTION_STACK_DEPTH), projectionDepth + 1);
    EXPECT_EQ(integer(GL_MODELVIEW_STACK_DEPTH), modelviewDepth + 1);
    expectMatrixNear(matrix(GL_PROJECTION_MATRIX), expectedOrtho(320, 200));
    expectMatrixNear(matrix(GL_MODELVIEW_MATRIX), identity());
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_EQ(depthMask, GL_FALSE);

    // Leaves the wrong matrix mode on purpose: endOrtho must pop both stacks whatever mode is
    // current, and end in modelview mode.
    glMatrixMode(GL_PROJECTION);
    endOrtho();
    EXPECT_EQ(integer(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(integer(GL_PROJECTION_STACK_DEPTH), projectionDepth);
    EXPECT_EQ(integer(GL_MODELVIEW_STACK_DEPTH), modelviewDepth);
    expectMatrixNear(matrix(GL_PROJECTION_MATRIX), projection);
    expectMatrixNear(matrix(GL_MODELVIEW_MATRIX), modelview);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_EQ(depthMask, GL_TRUE);
    // An unbalanced pop would leave a stack underflow error here.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlUtilsTest, DrawQuadSpreadsTheTextureOverTheQuad) {
    const int size = 8;  // pixels; each of the 2 x 2 texels covers 4 x 4 of them
    GLuint texture = makeTexture(GL_TEXTURE_2D, 2, 2);
    startOrtho(width(), height());
    drawQuad(size, size);
    endOrtho();
    std::vector<Rgb> pixels = readPixels(size + 1, size + 1);
    for (int y = 0; y <= size; ++y) {
        for (int x = 0; x <= size; ++x) {
            // With 8 pixels over 2 texels, x = 3 falls in texel 0 and x = 4 in texel 1. Pixels
            // with x or y equal to 8 lie outside the quad and keep the clear colour.
            Rgb expected = x < size && y < size ? rgbOf(texel(x / 4, y / 4)) : Rgb{0, 0, 0};
            EXPECT_EQ(pixels[static_cast<size_t>(y * (size + 1) + x)], expected)
                << "pixel " << x << "," << y;
        }
    }
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &texture);
}

// Rectangle textures take coordinates in texels, not in 0..1, so pixel (4, 2) must show texel (4,
// 2) with no scaling. The uneven size of 5 x 3 also exposes swapped axes.
TEST_F(GlUtilsTest, DrawRectQuadAddressesRectangleTexelsByPixel) {
    ASSERT_TRUE(hasGlExtension("GL_ARB_texture_rectangle"));
    const int w = 5;
    const int h = 3;
    GLuint texture = makeTexture(GL_TEXTURE_RECTANGLE_ARB, w, h);
    startOrtho(width(), height());
    drawRectQuad(w, h);
    endOrtho();
    std::vector<Rgb> pixels = readPixels(w + 1, h + 1);
    for (int y = 0; y <= h; ++y) {
        for (int x = 0; x <= w; ++x) {
            Rgb expected = x < w && y < h ? rgbOf(texel(x, y)) : Rgb{0, 0, 0};
            EXPECT_EQ(pixels[static_cast<size_t>(y * (w + 1) + x)], expected)
                << "pixel " << x << "," << y;
        }
    }
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
    glDeleteTextures(1, &texture);
}
